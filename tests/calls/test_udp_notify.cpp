// LAN notification on real UDP sockets. Every datagram goes to 127.0.0.1:
// the server endpoints always have UDP/BROADCAST_ADDRESS set to loopback.
#include "udp_notify_u.h"

#include "calls_test_util.h"
#include "cp932_u.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <memory>
#include <stdexcept>

namespace {
// Every bind and send in these tests uses loopback, so no datagram leaves the machine.
const QHostAddress kLoopback(QHostAddress::LocalHost);

// Host-order value for TNetIfEntry. Text that is not an IPv4 address gives 0.
quint32 Ip(const char* dotted)
{
    return QHostAddress(QString::fromLatin1(dotted)).toIPv4Address();
}

// A port that is free on loopback right now.
int FreePort()
{
    // Port 0 lets the system pick a free port. The probe is closed when it goes out of scope,
    // which leaves the port free for the caller to bind.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(kLoopback, 0));
    return probe.localPort();
}

// The broadcast address defaults to loopback. An empty one makes the endpoint work the address out
// from the interface list.
void MakeServer(TSettings& s, int clientPort, int serverPort, const QString& broadcast = QStringLiteral("127.0.0.1"))
{
    s.LanMode = true;
    s.ClientMode = false;
    s.UdpClientPort = clientPort;
    s.UdpServerPort = serverPort;
    s.UdpBroadcastAddress = broadcast;
}

// Ports pair up crosswise. The server binds UdpClientPort and sends to UdpServerPort, while the
// client binds UdpServerPort and would send to UdpClientPort.
void MakeClient(TSettings& s, int clientPort, int serverPort)
{
    s.LanMode = true;
    s.ClientMode = true;
    s.UdpClientPort = clientPort;
    s.UdpServerPort = serverPort;
    s.UdpBroadcastAddress.clear();
}

// Configured like a server but with LanMode off. It binds the same way, yet OnlyAServerSends shows
// it sends nothing.
void MakeStandAlone(TSettings& s, int clientPort, int serverPort)
{
    MakeServer(s, clientPort, serverPort);
    s.LanMode = false;
}

// What a client endpoint raised, as text, in order.
void Record(TUdpNotify& endpoint, QStringList& events)
{
    // Each signal becomes one text in arrival order: TEL|number|second item|port, or
    // OTH|flags|CustTel|CustNo|ActNo. The events list must outlive the endpoint's connections.
    QObject::connect(&endpoint, &TUdpNotify::TelNoticeReceived, [&events](const QString& t, const QString& l, int p) {
        events << QStringLiteral("TEL|%1|%2|%3").arg(t, l).arg(p);
    });
    QObject::connect(&endpoint, &TUdpNotify::RefreshNoticeReceived, [&events](const TUpTable& up) {
        events << QStringLiteral("OTH|%1|%2|%3|%4").arg(up.FlagText(), up.CustTel).arg(up.CustNo).arg(up.ActNo);
    });
}

// Receives raw datagrams on a loopback port.
struct TRawReceiver
{
    // Collects every datagram on readyRead. A failed bind is reported but the test goes on.
    QUdpSocket Socket;
    QList<QNetworkDatagram> Got;
    TRawReceiver(int port)
    {
        EXPECT_TRUE(Socket.bind(kLoopback, quint16(port)));
        QObject::connect(&Socket, &QUdpSocket::readyRead, [this] {
            while (Socket.hasPendingDatagrams()) Got << Socket.receiveDatagram();
        });
    }
};
} // namespace

// Interface lists given to the pure rule: nothing here opens a socket or
// sends anything. The interfaces are loopback ones (the rule passes over
// 127.0.0.1 alone); "255.255.255.255" is only the rule's answer when no
// interface qualifies.
TEST(BroadcastAddress, FirstUpInterfaceOtherThan127001GivesItsDirectedBroadcast)
{
    struct TCase
    {
        QList<TNetIfEntry> List;
        QString Expected;
    };
    const QString none = QStringLiteral("255.255.255.255");
    const TCase cases[] = {
        {{}, none},
        {{{true, Ip("127.0.0.1"), Ip("255.0.0.0")}}, none},
        {{{true, Ip("127.0.0.1"), Ip("255.0.0.0")}, {true, Ip("127.0.1.23"), Ip("255.255.255.0")}},
         QStringLiteral("127.0.1.255")},
        {{{false, Ip("127.0.0.5"), Ip("255.0.0.0")}, {true, Ip("127.16.3.4"), Ip("255.255.0.0")},
          {true, Ip("127.9.9.9"), Ip("255.255.255.0")}},
         QStringLiteral("127.16.255.255")},
        {{{false, Ip("127.0.0.5"), Ip("255.0.0.0")}}, none},
        {{{true, Ip("127.1.2.3"), Ip("255.255.255.252")}}, QStringLiteral("127.1.2.3")},
        {{{true, Ip("127.1.2.3"), Ip("255.255.255.255")}}, QStringLiteral("127.1.2.3")},
        {{{true, Ip("127.1.2.3"), Ip("0.0.0.0")}}, none},
        {{{true, Ip("127.0.1.1"), Ip("255.0.0.0")}}, QStringLiteral("127.255.255.255")},
    };
    for (const TCase& c : cases) EXPECT_EQ(BroadcastAddressOf(c.List), c.Expected) << c.Expected.toStdString();
}

// One endpoint per role on fresh ports. The interface list is injected so the worked-out address
// is known and stays on loopback.
TEST(UdpNotify, SetsUpTheEndpointForEachRole)
{
    TCallsTestEnv env;
    // A second loopback address stands for the LAN card: a worked-out
    // address stays on loopback too.
    const QList<TNetIfEntry> lan = {{true, Ip("127.0.0.1"), Ip("255.0.0.0")},
                                    {true, Ip("127.0.1.23"), Ip("255.255.255.0")}};
    struct TCase
    {
        const char* Name;
        std::function<void(TSettings&, int, int)> Setup;
        std::function<QList<TNetIfEntry>()> Interfaces;
        bool Client;
        QString Host;
        QStringList Lines;
    };
    const TCase cases[] = {
        {"client", MakeClient, [&] { return lan; }, true, QString(),
         {"TfrmMain.InitNMUDP", "InitNMUDP Client"}},
        {"server, configured address", [](TSettings& s, int c, int v) { MakeServer(s, c, v); },
         [&] { return lan; }, false, "127.0.0.1",
         {"TfrmMain.InitNMUDP", "InitNMUDP Server", "★NMUDP1.RemoteHost2=127.0.0.1"}},
        {"server, worked out", [](TSettings& s, int c, int v) { MakeServer(s, c, v, QString()); },
         [&] { return lan; }, false, "127.0.1.255",
         {"TfrmMain.InitNMUDP", "InitNMUDP Server", "★NMUDP1.RemoteHost1=127.0.1.255"}},
        {"server, no interface list",
         [](TSettings& s, int c, int v) { MakeServer(s, c, v, QString()); },
         []() -> QList<TNetIfEntry> { throw std::runtime_error("no list"); }, false, QString(),
         {"TfrmMain.InitNMUDP", "InitNMUDP Server", "★NMUDP1.RemoteHost3="}},
        {"stand-alone", MakeStandAlone, [&] { return lan; }, false, "127.0.0.1",
         {"TfrmMain.InitNMUDP", "InitNMUDP Server", "★NMUDP1.RemoteHost2=127.0.0.1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int clientPort = FreePort(), serverPort = FreePort();
        auto settings = env.OtherSettings();
        c.Setup(*settings, clientPort, serverPort);
        // Only the log lines written by InitNMUDP are compared.
        const int before = env.LogLines().size();
        TUdpNotify endpoint(*settings, nullptr, c.Interfaces);
        endpoint.InitNMUDP();
        EXPECT_EQ(env.LogLines().mid(before), c.Lines);
        EXPECT_EQ(endpoint.Receiving(), c.Client);
        // The crosswise pairing: a client listens on serverPort and points at clientPort, and a
        // server does the reverse.
        EXPECT_EQ(endpoint.LocalPort(), c.Client ? serverPort : clientPort);
        EXPECT_EQ(endpoint.RemotePort(), c.Client ? clientPort : serverPort);
        EXPECT_EQ(endpoint.RemoteHost(), c.Host);
        EXPECT_TRUE(c.Host.isEmpty() || QHostAddress(c.Host).isLoopback()) << "tests send to loopback only";
    }
}

TEST(UdpNotify, ServerSendsTheCallNoticeFromItsPortAndTheClientSplitsIt)
{
    TCallsTestEnv env;
    const int clientPort = FreePort(), serverPort = FreePort();
    auto serverSettings = env.OtherSettings();
    auto clientSettings = env.OtherSettings();
    MakeServer(*serverSettings, clientPort, serverPort);
    MakeClient(*clientSettings, clientPort, serverPort);
    TUdpNotify server(*serverSettings);
    // Held by pointer so it can be destroyed midway, which frees serverPort for the raw socket.
    auto client = std::make_unique<TUdpNotify>(*clientSettings);
    server.InitNMUDP();
    client->InitNMUDP();
    QStringList events;
    Record(*client, events);

    const QString notice = TUdpNotify::TelNotice(QStringLiteral("0312345678"), QStringLiteral("1523"), 1);
    // "TEL", the number, then the second item and the port after commas.
    EXPECT_EQ(notice, QStringLiteral("TEL0312345678,1523,1"));
    server.UpdateTelIvent(notice);
    ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"TEL|0312345678|1523|1"});
    for (const char* line : {"TfrmMain.UpdateTelIvent", "UpdateTelIvent: SendBuffer=TEL0312345678,1523,1",
                             "TfrmMain.NMUDP1DataReceived", "MSG_TEL_HEAD"})
        EXPECT_TRUE(env.Logged(QString::fromUtf8(line))) << line;

    // On the wire: exactly the 20 bytes, from the server's CLIENT_PORT.
    client.reset(); // frees the port for a raw look at the bytes
    QUdpSocket raw;
    ASSERT_TRUE(raw.bind(kLoopback, quint16(serverPort)));
    server.UpdateTelIvent(notice);
    ASSERT_TRUE(WaitFor([&] { return raw.hasPendingDatagrams(); }));
    const QNetworkDatagram d = raw.receiveDatagram();
    EXPECT_EQ(d.data(), QByteArray("TEL0312345678,1523,1"));
    EXPECT_EQ(d.data().size(), 20);
    // The server sends from its own bound port, the settings' CLIENT_PORT.
    EXPECT_EQ(d.senderPort(), clientPort);
}

TEST(UdpNotify, ClientHandlesEveryKindOfDatagram)
{
    TCallsTestEnv env;
    const int clientPort = FreePort(), serverPort = FreePort();
    MakeClient(env.Settings(), clientPort, serverPort);
    TUdpNotify client(env.Settings());
    client.InitNMUDP();
    QStringList events;
    Record(client, events);
    QUdpSocket sender;

    // "TEL" plus these 60 digits is 63 bytes. The client reads only 40, so 37 digits remain and
    // the comma and later items are lost.
    const QByteArray digits60(60, '7');
    struct TCase
    {
        QByteArray Datagram;
        QStringList Expected;
    };
    // Items split on blanks and commas, and quotes group them. A missing port reads as 0 and a
    // non-number as -1. OTH needs exactly nine flags, or all are zero. Any other head, lower case
    // or a leading NUL raises nothing.
    const TCase cases[] = {
        {"TEL0312345678,1523,1", {"TEL|0312345678|1523|1"}},
        {"TEL,1523,1", {"TEL||1523|1"}},                           // withheld number
        {"TEL", {"TEL|||0"}},                                     // every item missing
        {"TEL0312345678,1523", {"TEL|0312345678|1523|0"}},        // port missing
        {"TEL0312345678,1523,x", {"TEL|0312345678|1523|-1"}},     // port not a number
        {"TEL  03 1234 ,99,1  ", {"TEL|03|1234|99"}},             // a space splits the number
        {"TEL03,45,12,1", {"TEL|03|45|12"}},                      // so does a comma
        {"TEL\"03 12\",5,2", {"TEL|03 12|5|2"}},                  // quotes group
        {"TEL" + Cp932::Encode(QStringLiteral("ヤマダ")) + ",7,1", {"TEL|ヤマダ|7|1"}},
        {"TEL" + digits60 + ",1,1", {"TEL|" + QString(37, QLatin1Char('7')) + "||0"}}, // 40 bytes read
        {"OTH110000001", {"OTH|110000001||-1|-1"}},
        {"OTH11000000", {"OTH|000000000||-1|-1"}},                // eight flags: nothing
        {"OTH1100000011", {"OTH|000000000||-1|-1"}},              // ten flags: nothing
        {QByteArray("OTH000100001\0junk", 17), {"OTH|000100001||-1|-1"}}, // text ends at NUL
        {"OTH" + QByteArray(100, '1'), {"OTH|000000000||-1|-1"}}, // 37 characters after cut
        {QByteArray(), {}},
        {"XYZ0312345678,1,1", {}},
        {"tel0312345678,1,1", {}},
        {QByteArray("\0TEL1,2,3", 9), {}},
        {QByteArray("\xff\x81\x00\x80\xfe\x9f TEL", 11), {}},
        {QByteArray(4000, 'A'), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Datagram.left(50).toHex().toStdString());
        events.clear();
        // The whole datagram must go out. The empty one writes 0 bytes.
        ASSERT_EQ(sender.writeDatagram(c.Datagram, kLoopback, quint16(serverPort)), c.Datagram.size());
        // Datagrams on loopback arrive in order: the sentinel closes the case.
        sender.writeDatagram("TELsentinel,0,0", kLoopback, quint16(serverPort));
        // Loopback keeps order, so once the sentinel is seen every event from the case has
        // arrived.
        ASSERT_TRUE(WaitFor([&] { return events.contains(QStringLiteral("TEL|sentinel|0|0")); }));
        // The sentinel's own event is dropped so only the case's events are compared.
        events.removeAll(QStringLiteral("TEL|sentinel|0|0"));
        EXPECT_EQ(events, c.Expected);
    }
    // At least one datagram with a foreign head was logged as such.
    EXPECT_TRUE(env.Logged(QStringLiteral("MSG_NOT_TEL_HEAD")));

    // A double-byte character cut at byte 40 is not a crash.
    events.clear();
    QString many;
    // Nineteen two-byte characters make 38 bytes after "TEL". The 40-byte read keeps 37 of them:
    // 18 whole characters and half of the 19th, so only the first 18 are checked.
    for (int i = 0; i < 19; ++i) many += QStringLiteral("ア");
    sender.writeDatagram("TEL" + Cp932::Encode(many), kLoopback, quint16(serverPort));
    ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }));
    EXPECT_TRUE(events.first().startsWith(QStringLiteral("TEL|") + many.left(18))) << events.first().toStdString();
}

TEST(UdpNotify, OnlyAServerSends)
{
    TCallsTestEnv env;
    const int clientPort = FreePort(), serverPort = FreePort();
    // Listens where a server, the stand-alone endpoint and the redirected client would all send.
    TRawReceiver receiver(serverPort);
    auto standAloneSettings = env.OtherSettings();
    auto clientSettings = env.OtherSettings();
    auto serverSettings = env.OtherSettings();
    MakeStandAlone(*standAloneSettings, FreePort(), serverPort);
    MakeClient(*clientSettings, FreePort(), FreePort());
    // The client's remote port is the receiver's, should it ever send.
    clientSettings->UdpClientPort = serverPort;
    MakeServer(*serverSettings, clientPort, serverPort);
    TUdpNotify standAlone(*standAloneSettings), client(*clientSettings), server(*serverSettings);
    standAlone.InitNMUDP();
    client.InitNMUDP();
    server.InitNMUDP();

    standAlone.UpdateTelIvent(QStringLiteral("TEL0312345678,1,1"));
    client.UpdateTelIvent(TUpTable().ToNotice());
    // Both calls log their entry line, yet neither logs a SendBuffer line.
    EXPECT_EQ(env.LogLines().count(QStringLiteral("TfrmMain.UpdateTelIvent")), 2);
    EXPECT_FALSE(env.LoggedStartingWith(QStringLiteral("UpdateTelIvent: SendBuffer=")));

    TUpTable up;
    up.UpUser = true;
    server.UpdateTelIvent(up.ToNotice());
    // Loopback keeps order, so a stray datagram from the earlier calls would be ahead of the
    // server's. The first one must therefore be the server's own.
    ASSERT_TRUE(WaitFor([&] { return !receiver.Got.isEmpty(); }));
    // The server's notice is the first and only datagram that arrived.
    EXPECT_EQ(receiver.Got.first().data(), QByteArray("OTH000100000"));
    EXPECT_EQ(receiver.Got.size(), 1);
}

TEST(UdpNotify, SendCutsAt256BytesWithoutSplittingACharacter)
{
    TCallsTestEnv env;
    const int clientPort = FreePort(), serverPort = FreePort();
    TRawReceiver receiver(serverPort);
    MakeServer(env.Settings(), clientPort, serverPort);
    TUdpNotify server(env.Settings());
    server.InitNMUDP();

    QString kana;
    for (int i = 0; i < 200; ++i) kana += QStringLiteral("ア");
    const QString texts[] = {QStringLiteral("TEL") + QString(300, QLatin1Char('9')), QStringLiteral("TEL") + kana};
    // 300 nines are cut to 253 after "TEL", making 256 bytes. 200 two-byte characters would split
    // one at byte 256, so the cut stops at 126 characters, which gives 3 + 252 = 255 bytes.
    const QByteArray expected[] = {"TEL" + QByteArray(253, '9'), "TEL" + Cp932::Encode(kana.left(126))};
    for (const QString& t : texts) server.UpdateTelIvent(t);
    ASSERT_TRUE(WaitFor([&] { return receiver.Got.size() == 2; }));
    EXPECT_EQ(receiver.Got[0].data(), expected[0]);
    EXPECT_EQ(receiver.Got[0].data().size(), 256);
    EXPECT_EQ(receiver.Got[1].data(), expected[1]);
    EXPECT_EQ(receiver.Got[1].data().size(), 255);
    // The log shows the text as it was sent after the cut.
    EXPECT_TRUE(env.Logged(QStringLiteral("UpdateTelIvent: SendBuffer=TEL") + kana.left(126)));
}

TEST(UdpNotify, FailedSendIsWrittenEvenWithoutTheDetailedLog)
{
    TCallsTestEnv env(false);
    const int clientPort = FreePort(), serverPort = FreePort();
    TRawReceiver receiver(serverPort);
    struct TCase
    {
        QString Host;
        int RemotePort;
        QString Text;
    };
    // A host that does not resolve, remote port 0, a character outside the encoding, and an empty
    // host with no interface list.
    const TCase cases[] = {
        {QStringLiteral("no.such.host.invalid"), serverPort, QStringLiteral("TEL1,2,1")},
        {QStringLiteral("127.0.0.1"), 0, QStringLiteral("TEL1,2,1")},
        {QStringLiteral("127.0.0.1"), serverPort, QStringLiteral("TEL") + QChar(0x00E9) + QStringLiteral(",2,1")},
        {QString(), serverPort, QStringLiteral("TEL1,2,1")},
    };
    for (const TCase& c : cases) {
        auto settings = env.OtherSettings();
        MakeServer(*settings, clientPort, c.RemotePort, c.Host);
        // An empty address stays empty when the interface list cannot be read.
        TUdpNotify server(*settings, nullptr, []() -> QList<TNetIfEntry> { throw std::runtime_error("none"); });
        server.InitNMUDP();
        const int before = env.LogLines().size();
        server.UpdateTelIvent(c.Text);
        const QStringList lines = env.LogLines().mid(before);
        // Exactly one line: with the detailed log off, only the error is written.
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("NMUDP1.SendBuffer Error:"))) << lines.first().toStdString();
    }
    // The failed sends put nothing on the wire.
    auto settings = env.OtherSettings();
    MakeServer(*settings, clientPort, serverPort);
    TUdpNotify server(*settings);
    server.InitNMUDP();
    server.UpdateTelIvent(QStringLiteral("TELlast,1,1"));
    ASSERT_TRUE(WaitFor([&] { return !receiver.Got.isEmpty(); }));
    // The cases aimed at serverPort left nothing there, so the first datagram received is this
    // one.
    EXPECT_EQ(receiver.Got.first().data(), QByteArray("TELlast,1,1"));
}

TEST(UdpNotify, PortThatCannotBeBoundIsWrittenAndTheStartGoesOn)
{
    TCallsTestEnv env(false);
    // Any IPv4 address and no sharing, so a later bind of this port on loopback fails too.
    QUdpSocket holder; // bound without sharing: nobody else gets the port
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    // A port in use, one above 65535 and 0: each counts as a bind failure.
    for (int port : {int(holder.localPort()), 70000, 0}) {
        auto settings = env.OtherSettings();
        MakeClient(*settings, FreePort(), port);
        TUdpNotify client(*settings);
        const int before = env.LogLines().size();
        client.InitNMUDP();
        const QStringList lines = env.LogLines().mid(before);
        ASSERT_EQ(lines.size(), 1) << port;
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("NMUDP1.Bind Error:"))) << lines.first().toStdString();
        EXPECT_FALSE(client.Receiving());
        // After a failed bind the endpoint neither receives nor reports a local port, and
        // InitNMUDP returns normally.
        EXPECT_EQ(client.LocalPort(), 0);
    }
}

TEST(UdpNotify, BroadcastAddressMayBeAHostNameLookedUpOnceAtStart)
{
    TCallsTestEnv env;
    const int clientPort = FreePort(), serverPort = FreePort();
    auto serverSettings = env.OtherSettings();
    auto clientSettings = env.OtherSettings();
    // "localhost" comes from the hosts file: no name server is asked.
    MakeServer(*serverSettings, clientPort, serverPort, QStringLiteral("localhost"));
    MakeClient(*clientSettings, clientPort, serverPort);
    TUdpNotify server(*serverSettings);
    TUdpNotify client(*clientSettings);
    server.InitNMUDP();
    client.InitNMUDP();
    // RemoteHost keeps the name as configured, and RemoteAddress holds the address it was looked
    // up to in InitNMUDP.
    EXPECT_EQ(server.RemoteHost(), QStringLiteral("localhost"));
    EXPECT_EQ(server.RemoteAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(env.Logged(QStringLiteral("★NMUDP1.RemoteHost2=localhost")));
    EXPECT_TRUE(env.Logged(QStringLiteral("NMUDP1.RemoteHost localhost=127.0.0.1")));
    QStringList events;
    Record(client, events);
    server.UpdateTelIvent(TUdpNotify::TelNotice(QStringLiteral("0312345678"), QStringLiteral("7"), 1));
    ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"TEL|0312345678|7|1"});
    // The send to the looked-up address went through without an error line.
    EXPECT_FALSE(env.LoggedStartingWith(QStringLiteral("NMUDP1.SendBuffer Error:")));
}
