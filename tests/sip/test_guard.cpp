// What the network may send to the SIP port: the datagrams that crashed the
// stack are dropped before it reads them, good ones pass, and a run of
// mutated messages leaves the engine alive with every accepted call in the
// pipeline once.
#include "sip_fixture.h"
#include "sip_guard_u.h"

#include <QRegularExpression>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <random>
#include <set>

namespace {

// Builds a UDP INVITE whose SDP offers PCMA and PCMU on audio port 9000. callId is also the branch
// suffix and the From tag suffix, so each id is its own transaction. Content-Length is computed
// from the SDP and always matches. extraHeaders goes in just before Content-Type.
QByteArray Invite(int port, const QString& callId, const QByteArray& from, const QByteArray& extraHeaders = {})
{
    const QByteArray sdp = "v=0\r\no=u 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                           "m=audio 9000 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\n";
    return "INVITE sip:100@127.0.0.1:" + QByteArray::number(port) +
           " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK" + callId.toLatin1() + ";rport\r\nFrom: " + from +
           ";tag=a" + callId.toLatin1() + "\r\nTo: <sip:100@127.0.0.1:" + QByteArray::number(port) +
           ">\r\nCall-ID: " + callId.toLatin1() + "\r\nCSeq: 1 INVITE\r\nContact: <sip:caller@127.0.0.1:9>\r\n" +
           "Max-Forwards: 70\r\n" + extraHeaders + "Content-Type: application/sdp\r\nContent-Length: " +
           QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp;
}

// Content-Length is added only when there is a body, so a bodiless request has none. For example,
// body "hello" gives "Content-Length: 5", which cases below rewrite to 3 or 1111.
QByteArray OptionsRequest(const QByteArray& extraHeaders = {}, const QByteArray& body = {})
{
    QByteArray m = "OPTIONS sip:100@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bKo1;rport\r\n"
                   "From: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:100@127.0.0.1>\r\nCall-ID: opt1\r\nCSeq: 1 OPTIONS\r\n"
                   "Max-Forwards: 70\r\n" +
                   extraHeaders;
    if (!body.isEmpty()) m += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return m + "\r\n" + body;
}

// The same message as it comes over TCP.
QByteArray Tcp(QByteArray m)
{
    // Only the Via transport token changes; the rest of the message stays the same.
    return m.replace("SIP/2.0/UDP", "SIP/2.0/TCP");
}

// An INVITE as PBXs send it: several Vias, routes, identities, timers.
// Only read by the pre-read's function, never sent; its addresses stay on
// loopback all the same.
const QByteArray kPbxInvite =
    "INVITE sip:100@127.0.0.20:5060;transport=udp SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.11:5060;branch=z9hG4bK3a1b;received=127.0.0.11;rport=5060\r\n"
    "Via: SIP/2.0/UDP 127.0.0.5:5080;branch=z9hG4bK99, SIP/2.0/TCP [2001:db8::5]:5060;branch=z9hG4bKx;ttl=16\r\n"
    "Record-Route: <sip:127.0.0.11;lr>, <sip:127.0.0.5;lr;ftag=abc>\r\n"
    "Max-Forwards: 69\r\n"
    "From: \"0312345678\" <sip:0312345678@pbx.example.co.jp>;tag=as5f2\r\n"
    "To: <sip:100@127.0.0.20>\r\n"
    "Contact: <sip:0312345678@127.0.0.11:5060>;expires=3600\r\n"
    "Call-ID: 4c2e1f@127.0.0.11\r\n"
    "CSeq: 102 INVITE\r\n"
    "User-Agent: Asterisk PBX 18.10.0\r\n"
    "Date: Sun, 13 Dec 2026 09:15:00 GMT\r\n"
    "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, SUBSCRIBE, NOTIFY, INFO, PUBLISH, MESSAGE\r\n"
    "Supported: replaces, timer\r\n"
    "Session-Expires: 1800;refresher=uac\r\n"
    "Min-SE: 90\r\n"
    "P-Asserted-Identity: \"0312345678\" <sip:0312345678@pbx.example.co.jp>\r\n"
    "Privacy: none\r\n"
    "Expires: 180\r\n"
    "Content-Length: 0\r\n\r\n";

// A 200 answer to a REGISTER. Response cases start from it, rewriting its status line, CSeq method
// or Via transport.
const QByteArray kRegisterOk = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKr1;rport=5060\r\n"
                               "From: <sip:100@127.0.0.1>;tag=c1\r\nTo: <sip:100@127.0.0.1>;tag=d\r\n"
                               "Call-ID: r1\r\nCSeq: 2 REGISTER\r\nContact: <sip:100@127.0.0.1:5060>;expires=3600\r\n"
                               "Content-Length: 0\r\n\r\n";

} // namespace

TEST(SipDatagramFaultTest, DropsWhatCrashedTheStackAndPassesGoodMessages)
{
    // Fault is the exact reason SipDatagramFault returns; an empty string means the datagram
    // passes.
    struct Case { const char* Name; QByteArray Datagram; const char* Fault; };
    // Some counts in the names can be traced. "33 Vias" is the request's own Via plus 32 repeated
    // ones. "OPTIONSOPTIONSOPT" is 7 + 7 + 3 = 17 characters. 2147483648 is 2^31.
    const Case cases[] = {
        // Good messages pass (empty fault).
        {"INVITE", Invite(5060, "c1", "\"0312345678\" <sip:caller@127.0.0.1>"), ""},
        {"OPTIONS", OptionsRequest(), ""},
        {"REGISTER answer", kRegisterOk, ""},
        {"compact headers", "BYE sip:100@127.0.0.1 SIP/2.0\r\nv: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bKb\r\n"
                            "f: <sip:x@127.0.0.1>;tag=1\r\nt: <sip:100@127.0.0.1>;tag=2\r\ni: b1\r\nCSeq: 3 BYE\r\n"
                            "Max-Forwards: 70\r\nl: 0\r\n\r\n", ""},
        {"folded header", OptionsRequest("Subject: a long\r\n  subject\r\n"), ""},
        {"UTF-8 display name", Invite(5060, "c2", "\"田中商事 営業部\" <sip:0312345678@127.0.0.1>"), ""},
        {"a PBX's INVITE", kPbxInvite, ""},
        {"reliable provisional answer", QByteArray(kRegisterOk).replace("200 OK", "183 Session Progress")
                                            .replace("2 REGISTER", "2 INVITE").replace("Contact", "RSeq: 1\r\nContact"), ""},
        {"PRACK", QByteArray(OptionsRequest("RAck: 1 102 INVITE\r\n")).replace("OPTIONS", "PRACK"), ""},
        {"lower-case transport, IPv6 sender", QByteArray(OptionsRequest()).replace("UDP 127.0.0.1:9", "udp [::1]:5060"), ""},
        {"Via without port", QByteArray(OptionsRequest()).replace("127.0.0.1:9", "pbx.local"), ""},
        {"503 with Retry-After", QByteArray(kRegisterOk).replace("200 OK", "503 Service Unavailable")
                                     .replace("Contact", "Retry-After: 120\r\nContact"), ""},
        {"Retry-After with a comment the stack leaves out", QByteArray(kRegisterOk).replace("200 OK", "486 Busy Here")
                                     .replace("Contact", "Retry-After: 120 (in a meeting);duration=60\r\nContact"), ""},
        // The stack's triggers.
        {"keep-alive", "\r\n\r\n", "keep-alive"},
        {"header-less response", "SIP/2.0 200 OK\r\n\r\n", "no Via"},
        {"line that is not a header", OptionsRequest(";;;\r\n"), "line without header name"},
        {"multipart without boundary", OptionsRequest("Content-Type: multipart/mixed\r\n", "hello there"), "multipart body"},
        {"body longer than said", OptionsRequest("Content-Type: text/plain\r\n", "hello").replace("Length: 5", "Length: 3"),
         "Content-Length does not match the body"},
        {"body shorter than said", OptionsRequest("Content-Type: text/plain\r\n", "hello").replace("Length: 5", "Length: 1111"),
         "Content-Length does not match the body"},
        {"body without length", OptionsRequest().append("v=0\r\n"), "body without Content-Length"},
        // Other ways to leave the stack's reader in the middle of a message.
        {"no end of headers", "OPTIONS sip:a SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9\r\n", "no end of headers"},
        {"bare LF", QByteArray(OptionsRequest()).replace("\r\nCSeq", "\nCSeq"), "bare LF"},
        {"NUL byte", QByteArray(OptionsRequest()).replace("opt1", QByteArray("op\0t", 4)), "control character"},
        {"bad request line", QByteArray(OptionsRequest()).replace("SIP/2.0\r\nVia", "SIP/2<>.0\r\nVia"), "bad request line"},
        {"two From headers", OptionsRequest("From: <sip:y@127.0.0.1>;tag=2\r\n"), "not one from header"},
        {"CSeq of another method", QByteArray(OptionsRequest()).replace("1 OPTIONS", "1 INVITE"), "CSeq of another method"},
        {"encoded body", OptionsRequest("Content-Encoding: deflate\r\nContent-Type: text/plain\r\n", "xx"), "encoded body"},
        // Well formed to the eye, not to the stack's parser (the reason phrase is missing).
        {"status line without reason", QByteArray(kRegisterOk).replace("200 OK", "200"), "not a SIP message"},
        {"empty", QByteArray(), "empty"},
        // Read by the stack in ways that stop it.
        {"INVITE naming TCP over UDP", Tcp(Invite(5060, "c3", "<sip:x@127.0.0.1>")), "Via of another transport"},
        {"answer naming TLS over UDP", QByteArray(kRegisterOk).replace("UDP", "TLS"), "Via of another transport"},
        {"Via of SCTP below is fine, on top it is not",
         QByteArray(OptionsRequest()).replace("SIP/2.0/UDP", "SIP/2.0/SCTP"), "Via of another transport"},
        {"method of 17 characters", QByteArray(OptionsRequest()).replace("OPTIONS", "OPTIONSOPTIONSOPT"), "method too long"},
        {"Via without host", QByteArray(OptionsRequest()).replace("SIP/2.0/UDP 127.0.0.1:9", "SIP/2.0/UDP"), "bad Via"},
        {"Via host out of range", QByteArray(OptionsRequest()).replace("127.0.0.1:9", "999.0.0.1:9"), "bad Via host"},
        {"Via port out of range", QByteArray(OptionsRequest()).replace("127.0.0.1:9", "127.0.0.1:70000"), "bad Via port"},
        {"Via port of 20 digits", QByteArray(OptionsRequest()).replace("127.0.0.1:9", "127.0.0.1:99999999999999999999"),
         "bad Via port"},
        {"Via received not an address", QByteArray(OptionsRequest()).replace(";rport", ";received=pbx;rport"),
         "bad Via received"},
        {"Via rport out of range", QByteArray(OptionsRequest()).replace(";rport", ";rport=0"), "bad Via rport"},
        {"Via branch twice", QByteArray(OptionsRequest()).replace(";rport", ";branch=z9hG4bKb"), "Via parameter twice"},
        {"33 Vias", OptionsRequest(QByteArray("Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bKv\r\n").repeated(32)),
         "too many Via"},
        {"CSeq past 2^31", QByteArray(OptionsRequest()).replace("1 OPTIONS", "2147483648 OPTIONS"), "bad CSeq"},
        {"Max-Forwards past 255", QByteArray(OptionsRequest()).replace("Forwards: 70", "Forwards: 1000"),
         "bad Max-Forwards"},
        {"INVITE without Max-Forwards", QByteArray(Invite(5060, "c4", "<sip:x@127.0.0.1>")).replace("Max-Forwards: 70\r\n", ""),
         "no Max-Forwards"},
        {"INVITE without Contact", QByteArray(Invite(5060, "c5", "<sip:x@127.0.0.1>")).replace("Contact: <sip:caller@127.0.0.1:9>\r\n", ""),
         "no Contact"},
        {"Expires of 11 digits", OptionsRequest("Expires: 99999999999\r\n"), "bad expires"},
        {"negative Expires", OptionsRequest("Expires: -1\r\n"), "bad expires"},
        {"Session-Expires not a number", OptionsRequest("Session-Expires: soon\r\n"), "bad session-expires"},
        {"RSeq of 0", OptionsRequest("RSeq: 0\r\n"), "bad RSeq"},
        {"RAck without method", OptionsRequest("RAck: 1 2\r\n"), "bad RAck"},
        {"Retry-After not a number", OptionsRequest("Retry-After: later\r\n"), "bad Retry-After"},
        {"Date the stack's sscanf misreads", OptionsRequest("Date: Sunday, 13-Dec-2026 09:15:00 GMT\r\n"), "bad Date"},
        {"two Expires", OptionsRequest("Expires: 1\r\nExpires: 2\r\n"), "more than one expires header"},
        {"Call-ID with a space", QByteArray(OptionsRequest()).replace("Call-ID: opt1", "Call-ID: opt 1"), "bad Call-ID"},
        {"From without tag", QByteArray(OptionsRequest()).replace(">;tag=1", ">"), "from the stack reads in part"},
        {"Contact cut short", OptionsRequest("Contact: <sip:a@127.0.0.1>, <sip:\r\n"), "contact the stack does not read"},
        {"Route the stack drops", OptionsRequest("Route: <>\r\n"), "route the stack does not read"},
        {"Content-Type without subtype", OptionsRequest("Content-Type: text\r\n", "hello"), "bad Content-Type"},
        {"header of 5000 bytes", OptionsRequest("Subject: " + QByteArray(5000, 'a') + "\r\n"), "header too long"},
        {"129 lines", OptionsRequest(QByteArray("X-A: 1\r\n").repeated(125)), "too many header lines"},
        {"SIP MESSAGE", QByteArray(OptionsRequest("Content-Type: text/plain\r\n", "hi")).replace("OPTIONS", "MESSAGE"),
         "method the phone does not serve"},
        {"SUBSCRIBE", QByteArray(OptionsRequest("Event: presence\r\n")).replace("OPTIONS", "SUBSCRIBE"),
         "method the phone does not serve"},
        {"Replaces without tags", OptionsRequest("Replaces: abc@127.0.0.1\r\n"), "bad Replaces"},
        {"empty Event", QByteArray(OptionsRequest("Event:\r\n")).replace("OPTIONS", "NOTIFY"), "empty event"},
        {"empty Subject", OptionsRequest("Subject:\r\n"), "empty subject"},
        {"empty Supported", OptionsRequest("Supported:\r\n"), ""},
        {"request URI without host", QByteArray(OptionsRequest()).replace("sip:100@127.0.0.1 SIP", "sip:@ SIP"),
         "bad request URI"},
        {"To without host", QByteArray(OptionsRequest()).replace("To: <sip:100@127.0.0.1>", "To: <sip:100@>"),
         "to the stack does not read"},
        {"OPTIONS to the host alone", QByteArray(OptionsRequest()).replace("sip:100@127.0.0.1 SIP", "sip:127.0.0.1:5060 SIP"), ""},
        {"request URI of no scheme the phone takes", QByteArray(OptionsRequest()).replace("sip:100@", "http://"),
         "bad request URI"},
    };
    // Each datagram is judged alone, with no state kept between calls. The reason is compared as
    // exact text, so rewording a reason breaks this test and the log checks further down.
    for (const auto& c : cases)
        EXPECT_EQ(SipDatagramFault(c.Datagram).toStdString(), c.Fault) << c.Name;
}

TEST(SipStreamStateTest, WholeMessagesPassPartsWaitTheRestEnds)
{
    const QByteArray options = Tcp(OptionsRequest());
    // Pending is what a TCP connection has buffered. State says whether to read it (Ready), wait
    // for more (Incomplete) or end the connection (Bad). Fault uses the same reasons as the
    // datagram check.
    struct Case { const char* Name; QByteArray Pending; TSipStream State; const char* Fault; };
    const Case cases[] = {
        {"one message", options, TSipStream::Ready, ""},
        {"two messages and keep-alives", "\r\n\r\n" + options + "\r\n" + options, TSipStream::Ready, ""},
        {"headers still arriving", options.left(40), TSipStream::Incomplete, ""},
        {"body still arriving", Tcp(OptionsRequest("Content-Type: text/plain\r\n", "hello")).chopped(2),
         TSipStream::Incomplete, ""},
        {"header-less response", "SIP/2.0 200 OK\r\n\r\n", TSipStream::Bad, "no Via"},
        {"a good message, then junk", options + "hello\r\n\r\n", TSipStream::Bad, "bad request line"},
        {"multipart", Tcp(OptionsRequest("Content-Type: multipart/mixed\r\n", "hello there")), TSipStream::Bad,
         "multipart body"},
        {"a message naming UDP", OptionsRequest(), TSipStream::Bad, "Via of another transport"},
    };
    for (const auto& c : cases) {
        QString fault;
        // The fault is written through the pointer; it stays empty unless the state is Bad.
        EXPECT_EQ(SipStreamState(c.Pending, &fault), c.State) << c.Name;
        EXPECT_EQ(fault, QString::fromUtf8(c.Fault)) << c.Name;
    }
}

class GuardTest : public TSipFixture
{
protected:
    // Each test starts online without registration on UDP, with Peer bound to a free loopback
    // port.
    void SetUp() override
    {
        TSipFixture::SetUp();
        Settings->KeepAlive = false;
        Row = AccountRow(QStringLiteral("127.0.0.1:5999"), false);
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(Peer.bind(QHostAddress::LocalHost, 0));
        // Requests name port 9 in their Via but carry rport, so answers go back to Peer's real
        // source port and are collected in Answers.
        QObject::connect(&Peer, &QUdpSocket::readyRead, [this] {
            while (Peer.hasPendingDatagrams()) Answers << QString::fromUtf8(Peer.receiveDatagram().data());
        });
    }
    void Send(const QByteArray& d) { Peer.writeDatagram(d, QHostAddress::LocalHost, EnginePort()); }
    // The engine still answers: a fresh OPTIONS gets its 200.
    bool Answers200To(const QString& callId)
    {
        // A fresh Call-ID and branch make each probe a new transaction rather than a
        // retransmission of an earlier one. WaitFor scans every answer received so far.
        Send(QByteArray(OptionsRequest()).replace("opt1", callId.toLatin1()).replace("z9hG4bKo1", "z9hG4bK" + callId.toLatin1()));
        return SipTest::WaitFor([&] {
            for (const QString& a : Answers)
                if (a.startsWith("SIP/2.0 200") && a.contains("Call-ID: " + callId)) return true;
            return false;
        }, 5000);
    }

    // The same over a connection of its own (the engine listening on TCP).
    bool TcpOptionsAnswered(const QByteArray& callId)
    {
        // A new connection for each probe. Reading stops at the first blank line, so only the
        // answer's headers are checked.
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(EnginePort()));
        if (!peer.waitForConnected(3000)) return false;
        peer.write(QByteArray(OptionsRequest()).replace("opt1", callId).replace("UDP 127.0.0.1:9", "TCP 127.0.0.1:9"));
        QByteArray answer;
        SipTest::WaitFor([&] {
            answer += peer.readAll();
            return answer.contains("\r\n\r\n");
        }, 5000);
        return answer.startsWith("SIP/2.0 200") && answer.contains("Call-ID: " + callId);
    }

    // Rejects what rings, so calls never fill every slot.
    void RejectRinging()
    {
        // Each hang-up rejects the call that rings. The cap of 20 ends the loop even if the call
        // id never clears.
        for (int k = 0; k < 20 && !Phone->FIcomingCallId.isEmpty(); ++k) Phone->btnHangUpClick();
    }

    QUdpSocket Peer;
    QStringList Answers;
};

TEST_F(GuardTest, TriggersFromOneSenderLeaveTheEngineAnswering)
{
    // Each crashed the stack when sent from one address in this order.
    const std::vector<std::vector<QByteArray>> triggers = {
        {"SIP/2.0 200 OK\r\n\r\n", "\r\n\r\n"},
        {"SIP/2.0 999 X\r\n\r\n", "hello\r\n\r\n"},
        {OptionsRequest(";;;\r\n"), "\r\n\r\n"},
        {OptionsRequest("Content-Type: multipart/mixed\r\n", "hello there")},
        // Well formed, read by handlers of the stack this phone never set up.
        {QByteArray(OptionsRequest("Content-Type: text/plain\r\n", "hi")).replace("OPTIONS", "MESSAGE")},
        {QByteArray(OptionsRequest("Event: presence\r\n")).replace("OPTIONS", "SUBSCRIBE")},
        {QByteArray(OptionsRequest("Event:\r\nSubscription-State: active\r\n")).replace("OPTIONS", "NOTIFY")},
        {Invite(5060, "subject", "<sip:0311115555@127.0.0.1:9>", "Subject:\r\n")},
        {Invite(5060, "nohost", "<sip:0311114444@127.0.0.1:9>").replace("INVITE sip:100@127.0.0.1:5060", "INVITE sip:@")},
        {Invite(5060, "rp1", "<sip:0311112222@127.0.0.1:9>", "Replaces: abc@127.0.0.1\r\n")},
        {Invite(5060, "rp2", "<sip:0311113333@127.0.0.1:9>", "Replaces: abc@127.0.0.1;to-tag=1;from-tag=2\r\n")},
    };
    int n = 0;
    for (const auto& sequence : triggers) {
        for (const QByteArray& d : sequence) Send(d);
        // The probes are numbered alive1, alive2 and so on, so each one matches only its own
        // answer.
        EXPECT_TRUE(Answers200To(QStringLiteral("alive%1").arg(++n))) << n;
    }
    // The log line holds the reason, the sender as address:port, and the start of the datagram
    // with CR and LF written as \r\n.
    EXPECT_TRUE(LogText().contains(QStringLiteral("SIPメッセージを破棄しました: no Via 送信元=127.0.0.1:%1 "
                                                  "先頭=SIP/2.0 200 OK\\r\\n\\r\\n")
                                       .arg(Peer.localPort())));
    EXPECT_TRUE(LogText().contains("SIPメッセージを破棄しました: multipart body"));
}

// Well-formed requests of every method the phone serves, out of any dialog
// and with the headers each may carry, leave it answering.
TEST_F(GuardTest, ServedMethodsOutOfDialogLeaveTheEngineAnswering)
{
    struct Case { const char* Method; QByteArray Headers; QByteArray Body; };
    const Case cases[] = {
        {"NOTIFY", "Event: message-summary\r\nContent-Type: application/simple-message-summary\r\n",
         "Messages-Waiting: yes\r\nVoice-Message: 2/8 (0/2)\r\n"},
        {"NOTIFY", "Event: check-sync\r\n", {}},
        {"NOTIFY", "Event: refer;id=1\r\nSubscription-State: active;expires=60\r\nContent-Type: message/sipfrag\r\n",
         "SIP/2.0 200 OK\r\n"},
        {"NOTIFY", "Event: dialog\r\nSubscription-State: terminated;reason=noresource\r\n", {}},
        {"NOTIFY", "Subscription-State: active\r\n", {}},
        {"REFER", "Refer-To: <sip:200@127.0.0.1>\r\nReferred-By: <sip:x@127.0.0.1>\r\nContact: <sip:x@127.0.0.1:9>\r\n", {}},
        {"REFER", "Refer-To: <sip:200@127.0.0.1?Replaces=abc%40h%3Bto-tag%3D1%3Bfrom-tag%3D2>\r\n", {}},
        {"REFER", {}, {}},
        {"INFO", "Content-Type: application/dtmf-relay\r\n", "Signal=5\r\nDuration=160\r\n"},
        {"INFO", {}, {}},
        {"UPDATE", "Contact: <sip:x@127.0.0.1:9>\r\nContent-Type: application/sdp\r\n", "v=0\r\n"},
        {"PRACK", "RAck: 1 1 INVITE\r\n", {}},
        {"BYE", {}, {}},
        {"CANCEL", {}, {}},
        {"ACK", {}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QByteArray id = "m" + QByteArray::number(++n);
        // Each request gets its own id as both Call-ID and branch suffix, and the probe that
        // follows uses served1, served2 and so on.
        QByteArray m = QByteArray(OptionsRequest(c.Headers, c.Body)).replace("OPTIONS", c.Method).replace("opt1", id)
                           .replace("z9hG4bKo1", "z9hG4bK" + id);
        // A request with no body has just one blank line, so this puts an explicit Content-Length:
        // 0 just before it.
        if (c.Body.isEmpty()) m.replace("\r\n\r\n", "\r\nContent-Length: 0\r\n\r\n");
        Send(m);
        EXPECT_TRUE(Answers200To(QStringLiteral("served%1").arg(n))) << c.Method << ' ' << n;
    }
}

TEST_F(GuardTest, DroppedMessagesWriteOneRateLimitedLineAndNoParserErrors)
{
    // Thirty identical drops in well under a minute. The log must hold exactly kLinesPerMinute
    // lines for them, and none from the stack's parser, since the message never reaches it.
    for (int i = 0; i < 30; ++i) Send(OptionsRequest("Route: <>\r\n"));
    EXPECT_TRUE(Answers200To(QStringLiteral("after-routes")));
    const QString log = LogText();
    EXPECT_EQ(log.count(QStringLiteral("SIPメッセージを破棄しました: route the stack does not read")),
              TSipInputGuard::kLinesPerMinute);
    EXPECT_FALSE(log.contains(QStringLiteral("parser error"))) << log.toStdString();
}

TEST_F(GuardTest, TriggersOverTcpEndTheirConnectionAndTheEngineAnswers)
{
    // Reconnects with transport=tcp, so the engine listens on TCP at EnginePort.
    Row = AccountRow(QStringLiteral("127.0.0.1:5999;transport=tcp"), false);
    ASSERT_TRUE(Connect());
    const std::vector<std::vector<QByteArray>> triggers = {
        {"SIP/2.0 200 OK\r\n\r\n", "hello\r\n\r\n"},
        {OptionsRequest(";;;\r\n"), "junk\r\n\r\n"},
        {OptionsRequest("Content-Type: multipart/mixed\r\n", "hello there")},
    };
    int n = 0;
    for (const auto& sequence : triggers) {
        // A connection for each sequence. The parts are written separately, 100 ms apart, so they
        // arrive as separate reads.
        QTcpSocket attacker;
        attacker.connectToHost(QHostAddress::LocalHost, quint16(EnginePort()));
        ASSERT_TRUE(attacker.waitForConnected(3000));
        for (const QByteArray& part : sequence) {
            attacker.write(part);
            attacker.waitForBytesWritten(1000);
            SipTest::WaitFor([] { return false; }, 100);
        }
        // Its connection is ended; the engine goes on answering.
        EXPECT_TRUE(SipTest::WaitFor([&] { return attacker.state() != QAbstractSocket::ConnectedState; }, 3000)) << n;
        EXPECT_TRUE(TcpOptionsAnswered(QByteArray("tcp-alive") + QByteArray::number(++n))) << n;
    }
    // Senders on TCP are logged with a tcp: prefix before the address.
    EXPECT_TRUE(LogText().contains("SIPメッセージを破棄しました: no Via 送信元=tcp:127.0.0.1:"));
}

// The stack answers a request on the transport its top Via names. An INVITE
// that names one the engine does not listen on left its transaction without
// a channel, and the INVITE's retransmission was then answered through it.
TEST_F(GuardTest, InviteNamingAnotherTransportIsDroppedAndItsRetransmissionToo)
{
    // A UDP datagram whose Via names TCP, sent three times 600 ms apart the way retransmissions
    // come. None may reach the pipeline.
    const QByteArray invite =
        Invite(EnginePort(), QStringLiteral("via-tcp"), "<sip:0398765432@127.0.0.1:9>").replace("SIP/2.0/UDP", "SIP/2.0/TCP");
    for (int i = 0; i < 3; ++i) {
        Send(invite);
        SipTest::WaitFor([] { return false; }, 600);
    }
    EXPECT_TRUE(Answers200To(QStringLiteral("after-via-tcp")));
    EXPECT_TRUE(Submits.empty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("SIPメッセージを破棄しました: Via of another transport")));
}

// The INVITE's transaction keeps its connection; when that closes while the
// call rings, the stack keeps the transaction without one, and the same
// INVITE on a new connection was answered through none.
TEST_F(GuardTest, SameInviteOnASecondConnectionIsDroppedAndTheEngineAnswers)
{
    Row = AccountRow(QStringLiteral("127.0.0.1:5999;transport=tcp"), false);
    ASSERT_TRUE(Connect());
    // The same INVITE (same Call-ID and branch) sent on two connections. The first is submitted
    // and the second dropped, so exactly one entry is expected.
    const QByteArray invite = Invite(EnginePort(), QStringLiteral("two-conn"), "<sip:0398765432@127.0.0.1:9>")
                                  .replace("SIP/2.0/UDP", "SIP/2.0/TCP");
    for (int i = 0; i < 2; ++i) {
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(EnginePort()));
        ASSERT_TRUE(peer.waitForConnected(3000));
        peer.write(invite);
        peer.waitForBytesWritten(1000);
        SipTest::WaitFor([] { return false; }, 600);
    }
    EXPECT_TRUE(TcpOptionsAnswered("after-two-conn"));
    ASSERT_EQ(Submits.size(), 1u);
    EXPECT_EQ(Submits[0].TelNo, QStringLiteral("0398765432"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("SIPメッセージを破棄しました: INVITE again on another connection")));
}

namespace {
// Mutations that found the stack's triggers: lines dropped, doubled or
// replaced, bytes flipped, cut short, line breaks and lengths broken.
class TMutator
{
public:
    // A fixed seed makes each run send the same mutated messages.
    explicit TMutator(unsigned seed) : FRandom(seed) {}

    // Applies one to three rounds, each picking one of nine changes to the message as it stands.
    QByteArray Mutate(QByteArray m)
    {
        const int rounds = Pick(3) + 1;
        for (int r = 0; r < rounds; ++r) {
            // Splitting on LF leaves each line's CR in place, and joining with LF restores CRLF.
            QList<QByteArray> lines = m.split('\n');
            switch (Pick(9)) {
            // The index is 1 + Pick(size - 1), which is never 0, so the start line stays; messages
            // of two lines or fewer are left alone.
            case 0: if (lines.size() > 2) lines.removeAt(1 + Pick(lines.size() - 1)); m = lines.join('\n'); break;
            case 1: if (lines.size() > 2) { const int i = 1 + Pick(lines.size() - 1); lines.insert(i, lines[i]); }
                    m = lines.join('\n'); break;
            // Keeps 0 to size bytes, so the result may be empty.
            case 2: m.truncate(Pick(m.size() + 1)); break;
            // Overwrites one to five random bytes with random values; stops early on an empty
            // message.
            case 3: for (int k = Pick(5) + 1; k > 0 && !m.isEmpty(); --k) m[Pick(m.size())] = char(Pick(256)); break;
            case 4: if (lines.size() > 2) { const int i = 1 + Pick(lines.size() - 1);
                        const qsizetype colon = lines[i].indexOf(':');
                        // The header name and colon stay, the value becomes junk, and '\r' is
                        // added back so the line still ends in CRLF. Lines with no colon, or with
                        // one at position 0, are left as they are.
                        if (colon > 0) lines[i] = lines[i].left(colon + 1) + ' ' + Junk() + '\r'; }
                    m = lines.join('\n'); break;
            // Inserts a header right after the start line, so a message of only one line still
            // gets a header.
            case 5: lines.insert(1, Header() + ": " + Junk() + '\r'); m = lines.join('\n'); break;
            case 6: m.replace("\r\n", "\n"); break;
            // Only the start line is replaced; the rest of the message stays.
            case 7: lines[0] = StartLine() + '\r'; m = lines.join('\n'); break;
            default: m.insert(Pick(m.size() + 1), Junk()); break;
            }
        }
        return m;
    }

private:
    // Returns a value in [0, n), and 0 when n ≤ 0, so an empty message still gets position 0.
    int Pick(qsizetype n) { return n <= 0 ? 0 : int(FRandom() % quint32(n)); }
    QByteArray Junk()
    {
        // Values chosen to break parsing: empty, unmatched brackets and quotes, out-of-range
        // numbers, stray CRLFs, transport tokens and multipart types.
        static const char* junk[] = {"", " ", ";;;", "<>", "<sip:>", "\"", "sip:@", "999999999999999999999", "-1",
                                     "multipart/mixed", "multipart/mixed;boundary=", "\r\n", "\r\n\r\n", "a;b=\"",
                                     "SIP/2.0/UDP", "0", "deflate", "chunked", "<sip:a@b>;tag=", "[", "65536"};
        return junk[Pick(std::size(junk))];
    }
    QByteArray Header()
    {
        // Includes the compact names l and v, so compact headers get broken too.
        static const char* names[] = {"Via", "From", "To", "Call-ID", "CSeq", "Contact", "Content-Length",
                                      "Content-Type", "Max-Forwards", "Content-Encoding", "Record-Route", "Route",
                                      "Expires", "Event", "Require", "Supported", "Transfer-Encoding", "l", "v"};
        return names[Pick(std::size(names))];
    }
    QByteArray StartLine()
    {
        static const char* lines[] = {"SIP/2.0 200 OK", "SIP/2.0 100 Trying", "SIP/2.0 999 X", "SIP/2.0 180",
                                      "INVITE sip:x SIP/2.0", "ACK sip:100@127.0.0.1 SIP/2.0", "CANCEL sip:a SIP/2.0",
                                      "PRACK sip:a SIP/2.0", "NOTIFY sip:a SIP/2.0", "SIP/2.0 401 Unauthorized"};
        return lines[Pick(std::size(lines))];
    }
    std::mt19937 FRandom;
};
} // namespace

TEST_F(GuardTest, MutatedMessagesLeaveTheEngineAliveAndEveryAcceptedCallLoggedOnce)
{
    // 300 mutated messages. Every tenth iteration (i = 0, 10, …, 290) also sends a good INVITE,
    // giving 30 good calls.
    constexpr int kMutated = 300;
    constexpr int kCallEvery = 10;
    TMutator mutator(14);
    std::set<QString> callers; // the good calls, one number each
    int sent = 0;
    for (int i = 0; i < kMutated; ++i) {
        const QString id = QStringLiteral("fz%1").arg(i);
        const QByteArray templates[] = {
            Invite(EnginePort(), id, "\"0312345678\" <sip:caller@127.0.0.1:9>"),
            QByteArray(OptionsRequest()).replace("opt1", id.toLatin1()),
            QByteArray(kRegisterOk).replace("r1", id.toLatin1()),
            "SIP/2.0 200 OK\r\n\r\n",
            "CANCEL sip:100@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK" + id.toLatin1() +
                "\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\nTo: <sip:100@127.0.0.1>\r\nCall-ID: " + id.toLatin1() +
                "\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
        };
        // The five templates are used in turn (i % 5), so each one is mutated 60 times.
        Send(mutator.Mutate(templates[i % std::size(templates)]));
        ++sent;
        if (i % kCallEvery == 0) {
            // Each good caller gets its own number, e.g. i = 20 gives "061000020".
            const QString number = QStringLiteral("06%1").arg(1000000 + i);
            callers.insert(number);
            Send(Invite(EnginePort(), QStringLiteral("good%1").arg(i), QStringLiteral("<sip:%1@127.0.0.1:9>").arg(number).toLatin1()));
        }
        // Pumps events for 5 ms, then rejects whatever rings, so calls do not pile up in the line
        // slots.
        SipTest::WaitFor([] { return false; }, 5);
        RejectRinging();
    }
    // One more second for late messages, then a last reject.
    SipTest::WaitFor([] { return false; }, 1000);
    RejectRinging();
    EXPECT_TRUE(Answers200To(QStringLiteral("after-fuzz")));

    // Every call the engine accepted (answered 180) reached the pipeline once.
    std::set<QString> rang;
    // A mutated INVITE may also be accepted. So the submit count is compared with the distinct
    // Call-IDs of 180 answers, not with the good callers alone.
    const QRegularExpression callId(QStringLiteral("Call-ID: *(\\S+)"));
    for (const QString& a : Answers)
        if (a.startsWith("SIP/2.0 180")) rang.insert(callId.match(a).captured(1));
    EXPECT_EQ(Submits.size(), rang.size());
    std::multiset<QString> submitted;
    for (const auto& s : Submits) submitted.insert(s.TelNo);
    // Each good caller must reach the pipeline exactly once, whatever else the mutated messages
    // did.
    for (const QString& number : callers) EXPECT_EQ(submitted.count(number), 1u) << number.toStdString();
    EXPECT_GT(LogText().count("SIPメッセージを破棄しました"), 0);
    EXPECT_EQ(sent, kMutated);
}
