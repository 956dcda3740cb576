// SIP messages built from the grammar with random variations, thousands of
// them over UDP and over TCP to a real engine on loopback: it stays alive and
// answering, and every call it accepts reaches the pipeline once. By hand:
// KURUTEN_FUZZ_SEED and KURUTEN_FUZZ_COUNT (messages per transport).
#include "sip_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <random>

namespace {

// Builds messages the way the grammar allows, then sometimes the way it
// does not: every part is picked from good and bad choices.
class TSipMessageMaker
{
public:
    // Keeps the ports as text, since every message splices them in. Only the peer port is used for
    // hosts the engine might answer to; the engine port goes into Request-URI and To.
    TSipMessageMaker(unsigned seed, int enginePort, int peerPort)
        : FRandom(seed), FEnginePort(QByteArray::number(enginePort)), FPeerPort(QByteArray::number(peerPort))
    {
    }

    // The INVITEs among the messages carry a From number of their own.
    static QString Number(int index) { return QStringLiteral("05%1").arg(index, 8, 10, QLatin1Char('0')); }

    QByteArray Make(int index, const QByteArray& transport)
    {
        // FIndex goes into branch, tag and Call-ID values, so the answers to a message can be
        // matched to its index.
        FIndex = QByteArray::number(index);
        // One message in five is a status line rather than a request, though the method is still
        // drawn so that the random stream advances the same way.
        const bool response = Chance(20);
        const QByteArray method = Method();
        QByteArray start;
        if (response) start = "SIP/2.0 " + Status();
        else start = method + ' ' + RequestUri() + (Chance(98) ? " SIP/2.0" : One({" SIP/3.0", "", " SIP/2.0 x"}));

        std::vector<std::pair<QByteArray, QByteArray>> headers; // name, value
        // 3% of messages carry 1 to 40 Via values, the rest 1 to 3.
        const int vias = Chance(3) ? Pick(40) + 1 : Pick(3) + 1;
        QByteArrayList viaValues;
        // Only the top Via uses the transport the message really travels on; the lower ones name
        // any transport.
        for (int i = 0; i < vias; ++i) viaValues << Via(i == 0 ? transport : One({"UDP", "TCP", "TLS"}), i == 0);
        // Half the time each Via gets its own header line, otherwise all values share one line,
        // separated by commas.
        if (Chance(50)) {
            for (const QByteArray& v : viaValues) headers.push_back({Name("Via", "v"), v});
        } else {
            headers.push_back({Name("Via", "v"), viaValues.join(Chance(50) ? ", " : ",")});
        }
        const QByteArray number = Number(index).toLatin1();
        // !Chance(2) keeps a header 98% of the time, so its absence is tried now and then.
        if (!Chance(2)) headers.push_back({Name("From", "f"), FromValue(number)});
        if (!Chance(2)) headers.push_back({Name("To", "t"), ToValue(response)});
        if (!Chance(2)) headers.push_back({Name("Call-ID", "i"), CallId()});
        const QByteArray cseqMethod = response ? Method() : Chance(95) ? method : Method();
        if (!Chance(2)) headers.push_back({Name("CSeq", "CSeq"), CSeqNumber() + One({" ", "  ", "\t"}) + cseqMethod});
        if (!Chance(5)) headers.push_back({Name("Max-Forwards", "Max-Forwards"), Numeric(70, 255)});
        // INVITEs almost always carry a Contact, other methods 40% of the time.
        if (method == "INVITE" ? !Chance(5) : Chance(40)) headers.push_back({Name("Contact", "m"), Contact()});
        for (int k = Pick(6); k > 0; --k) headers.push_back(Extra());
        // 2% of messages get 100 to 159 extra headers, to exercise header-count limits.
        if (Chance(2)) // many headers
            for (int k = 0; k < 100 + Pick(60); ++k) headers.push_back({"X-Many-" + QByteArray::number(k), "1"});
        // The shuffle draws from FRandom, so even the header order is reproducible from the seed.
        if (Chance(10)) std::shuffle(headers.begin(), headers.end(), FRandom);

        QByteArray body, type;
        Body(method, &body, &type);
        if (!type.isEmpty()) headers.push_back({Name("Content-Type", "c"), type});
        // Content-Length is left out only on UDP, 8% of the time; over TCP it is always written.
        // The length is correct 90% of the time; otherwise it is a bad value, sometimes with a
        // trailing space.
        if (!Chance(8) || transport != "UDP")
            headers.push_back({Name("Content-Length", "l"), Chance(90) ? QByteArray::number(body.size())
                                                                      : One({"0", "-1", "99999", "1000000", "x",
                                                                             "4294967296", ""}) + QByteArray(Chance(50) ? "" : " ")});
        // A second, correct Content-Length turns up in 2% of messages.
        if (Chance(2)) headers.push_back({"Content-Length", QByteArray::number(body.size())});

        QByteArray m = start + "\r\n";
        for (const auto& [name, value] : headers) {
            QByteArray v = value;
            // Line folding: the first space in a value becomes CRLF plus whitespace, so the value
            // spans two lines.
            if (Chance(3) && v.contains(' ')) v.replace(v.indexOf(' '), 1, One({"\r\n ", "\r\n\t", "\r\n  "}));
            // ": " is used 90% of the time; otherwise any of the four separators is picked
            // uniformly.
            m += name + One({": ", ":", " : ", ":\t"}, 90) + v + "\r\n";
        }
        m += "\r\n" + body;
        // BadBytes runs last, so its damage can fall anywhere, the body included.
        return BadBytes(m);
    }

    // Takes the Mersenne Twister output modulo n; n of zero or less gives 0, so picks from empty
    // ranges stay in bounds.
    int Pick(qsizetype n) { return n <= 0 ? 0 : int(FRandom() % quint32(n)); }
    // Pick(100) lies in 0..99, so Chance(5) is true for 5 of the 100 values.
    bool Chance(int percent) { return Pick(100) < percent; }

private:
    // The first choice mostly (first percent of the time), any other else.
    QByteArray One(std::initializer_list<QByteArray> choices, int first = 0)
    {
        const auto* begin = choices.begin();
        // With first=90, choice 0 comes back 90% of the time directly, and the remaining 10% still
        // pick uniformly among all choices, choice 0 included.
        if (first > 0 && Chance(first)) return begin[0];
        return begin[Pick(qsizetype(choices.size()))];
    }

    QByteArray Token(int max)
    {
        static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.!%*_+`'~";
        QByteArray t;
        // sizeof chars - 1 leaves out the terminating NUL. Tokens are 1 to max characters long.
        for (int n = Pick(max) + 1; n > 0; --n) t += chars[Pick(sizeof chars - 1)];
        return t;
    }

    QByteArray Method()
    {
        // 5% of the time the method is a random token or "INVITE" repeated 2 to 5 times.
        if (Chance(5)) return Chance(50) ? Token(24) : QByteArray("INVITE").repeated(Pick(4) + 2);
        // "INVITE" is listed three times, which gives it 3 of the 17 entries.
        return One({"INVITE", "INVITE", "INVITE", "OPTIONS", "BYE", "CANCEL", "ACK", "NOTIFY", "INFO", "MESSAGE",
                    "UPDATE", "PRACK", "SUBSCRIBE", "REFER", "REGISTER", "PUBLISH", "invite"});
    }

    QByteArray Status()
    {
        QByteArray code = One({"100", "180", "183", "200", "202", "301", "401", "407", "481", "486", "487", "491",
                               "500", "503", "603"});
        // Rarely the code is any number from 100 to 699, and even more rarely (2%) it is not a
        // valid three-digit code at all.
        if (Chance(5)) code = QByteArray::number(100 + Pick(600));
        if (Chance(2)) code = One({"999", "99", "1000", "-1", "abc"});
        // The reason phrase is " OK" 70% of the time, whatever the code.
        return code + One({" OK", " Ringing", " Session Progress", " 失敗", "", " "}, 70);
    }

    // Every host an answer could be sent to is on this machine or can never
    // resolve (.invalid; the engine's DNS server is loopback as well).
    QByteArray Host(bool good)
    {
        // A good host is always the IPv4 loopback.
        if (good) return "127.0.0.1";
        return One({"127.0.0.1", "[::1]", "pbx.invalid", "localhost", "999.1.1.1", "", "a", "127.1", "[::1",
                    "xn--eckwd4c7c.invalid", "-bad-.host", "127.0.0.1.", "[::1%lo]"});
    }

    QByteArray Port(bool good)
    {
        // A good port points answers at the test's own peer socket.
        if (good) return ":" + FPeerPort;
        return One({"", ":5060", ":9", ":0", ":65536", ":99999999999", ":", ":-1", ":5060a"});
    }

    QByteArray Via(const QByteArray& transport, bool top)
    {
        // The top Via is good 75% of the time; lower ones 90%.
        const bool good = top ? Chance(75) : Chance(90);
        QByteArray t = transport;
        if (!good && Chance(40)) t = One({"UDP", "TCP", "TLS", "SCTP", "WS", "WSS", "udp", "tcp", "X", ""});
        // Even a bad Via keeps a good host or port half the time, so a single part of it is often
        // the only broken one.
        QByteArray v = One({"SIP/2.0/", "SIP/2.0/", "SIP / 2.0 / ", "SIP/2.1/", "sip/2.0/"}, 95) + t + ' ' +
                       Host(good || Chance(50)) + Port(good || Chance(50));
        // Most branches use the magic cookie and contain the index, followed by a random token.
        if (Chance(95)) v += ";branch=" + One({"z9hG4bK", "z9hG4bK", "", "x"}, 90) + "b" + FIndex + Token(6);
        if (Chance(70)) v += One({";rport", ";rport=5060", ";rport=0", ";rport=99999", ";rport=x"}, 80);
        if (Chance(10)) v += One({";received=127.0.0.1", ";received=::1", ";received=host", ";received=", ";ttl=16",
                                  ";ttl=999", ";maddr=127.0.0.2", ";maddr=", ";x", ";x=\"y,z\"", ";=", ";;"});
        return v;
    }

    QByteArray RequestUri()
    {
        const QByteArray host = "127.0.0.1:" + FEnginePort;
        // Pick(10) gives two odd cases at 10% each; the other 80% get the ordinary URI.
        switch (Pick(10)) {
        case 0: return One({"sips:100@" + host, "tel:+81312345678", "sip:[::1]", "sip:100@" + host + ";transport=tcp"});
        case 1: return One({"http://x", "sip:", "sip:@", "<sip:100@127.0.0.1>", "sip:100@127.0.0.1:99999", "*"});
        default: return "sip:100@" + host;
        }
    }

    QByteArray DisplayName(const QByteArray& number)
    {
        // Case 1 and the default both give the quoted number, so that form comes out 3 times in 8.
        switch (Pick(8)) {
        case 0: return "";
        case 1: return "\"" + number + "\" ";
        case 2: return "\"田中商事 営業部\" ";
        case 3: return "Tanaka ";
        case 4: return "\"a \\\"quoted\\\" name\" ";
        // The broken names include an unclosed quote, invalid UTF-8 bytes and a 300-character
        // name.
        case 5: return One({"\"unterminated ", "\"\" ", "\"\xff\xfe\" ", "\"" + QByteArray(300, 'n') + "\" "});
        default: return "\"" + number + "\" ";
        }
    }

    QByteArray FromValue(const QByteArray& number)
    {
        // The number is usually the sender's own, so ExpectEveryCallOnce can count submits per
        // message.
        QByteArray v = DisplayName(number) + (Chance(95) ? "<sip:" + number + "@127.0.0.1>" : One({"<sip:>", "<", "sip:x@y;tag=1", "<tel:" + number + ">"}));
        if (Chance(92)) v += ";tag=" + One({"f", "", "\"q\""}, 95) + FIndex;
        return v;
    }

    QByteArray ToValue(bool response)
    {
        QByteArray v = "<sip:100@127.0.0.1:" + FEnginePort + ">";
        if (Chance(3)) v = One({"<sip:100@127.0.0.1", "sip:100@127.0.0.1 junk", "\"x <sip:100@127.0.0.1>"});
        // Responses usually carry a To tag; a request carries one only 8% of the time.
        if (response ? Chance(70) : Chance(8)) v += ";tag=t" + FIndex;
        return v;
    }

    QByteArray CallId()
    {
        if (Chance(5)) return One({"", "a b", "x@", "@", "a@b@c", QByteArray(300, 'c')});
        // "fz" plus the index keeps fuzz Call-IDs apart from the "good…" ids of the ordinary calls
        // and the OPTIONS probes.
        return "fz" + FIndex + "-" + Token(8) + (Chance(50) ? "@127.0.0.1" : "");
    }

    QByteArray CSeqNumber()
    {
        // Edge values include zero, the 31-bit limit and one past it, an empty value and
        // non-integers.
        if (Chance(5)) return One({"0", "-1", "2147483647", "2147483648", "99999999999", "", "1.5", "x"});
        return QByteArray::number(Pick(1000) + 1);
    }

    QByteArray Numeric(int good, int max)
    {
        // 92% of the time the value is 1..good. For example, Numeric(70, 255) gives "1" to "70",
        // or else a bad value such as "x", sometimes followed by "256".
        if (Chance(92)) return QByteArray::number(Pick(good) + 1);
        return One({"0", "-1", "", "x", "99999999999", "2147483648"}) +
               (Chance(50) ? QByteArray() : QByteArray::number(max + 1));
    }

    QByteArray Contact()
    {
        // 8% of Contacts are broken or a wildcard.
        if (Chance(8)) return One({"*", "<", "<sip:>", "sip:a@b, <", "<sip:a@127.0.0.1>;expires=x", "\"x\""});
        QByteArray c = "<sip:caller@127.0.0.1:" + FPeerPort + ">";
        if (Chance(20)) c += One({";expires=3600", ";+sip.instance=\"<urn:uuid:1>\"", ";q=0.5"});
        if (Chance(10)) c += ", <sip:second@127.0.0.1>";
        return c;
    }

    std::pair<QByteArray, QByteArray> Extra()
    {
        switch (Pick(22)) {
        case 0: return {"Expires", Numeric(3600, 2147483647)};
        case 1: return {Name("Session-Expires", "x"), Numeric(1800, 2147483647) + One({"", ";refresher=uac", ";x"})};
        case 2: return {"Min-SE", Numeric(90, 2147483647)};
        case 3: return {"Retry-After", Numeric(120, 2147483647) + One({"", " (busy)", ";duration=10"})};
        case 4: return {"RSeq", Numeric(100, 2147483647)};
        case 5: return {"RAck", Numeric(100, 2147483647) + " " + CSeqNumber() + " " + One({"INVITE", "", "1"}, 80)};
        case 6: return {Name("Event", "o"), One({"presence", "refer;id=1", "", ";"}, 70)};
        case 7: return {"Subscription-State", One({"active;expires=60", "terminated;reason=timeout", "", "x;expires=y"}, 70)};
        case 8: return {"Allow", One({"INVITE, ACK, BYE, CANCEL, OPTIONS", ",,", ""}, 80)};
        case 9: return {Name("Supported", "k"), One({"replaces, timer", "100rel", ",", ""}, 70)};
        case 10: return {"Require", One({"100rel", "timer", "unknown-ext", ""}, 60)};
        case 11: return {"Date", One({"Sun, 13 Dec 2026 09:15:00 GMT", "Sunday, 13-Dec-26 09:15:00 GMT",
                                      "Sun, 99 Xyz 2026 99:99:99 GMT", "", "Sun,"}, 70)};
        case 12: return {"User-Agent", One({"Asterisk PBX 18", "Yealink SIP-T46S", "", "(a (b"}, 70)};
        case 13: return {"Record-Route", One({"<sip:127.0.0.1;lr>", "<sip:127.0.0.1;lr>, <sip:127.0.0.2;lr>",
                                              "<sip:", "<>", "sip:x;lr"}, 70)};
        case 14: return {"Route", One({"<sip:127.0.0.1;lr>", "<", "junk"}, 70)};
        case 15: return {Name("Refer-To", "r"), One({"<sip:200@127.0.0.1>", "<sip:200@127.0.0.1?Replaces=x>", "<"}, 70)};
        case 16: return {"Replaces", One({"abc@127.0.0.1;to-tag=1;from-tag=2", "abc", ";;"}, 70)};
        case 17: return {"P-Asserted-Identity", One({"\"0312345678\" <sip:0312345678@127.0.0.1>", "<tel:+81312345678>", "<"}, 70)};
        case 18: return {"Privacy", One({"none", "id", "", ";;"}, 70)};
        case 19: return {"Reason", One({"Q.850;cause=16", "SIP;cause=200;text=\"Call completed elsewhere\"", "x", ""}, 60)};
        case 20: return {Name("Subject", "s"), One({"hello", "", "件名", QByteArray(5000, 's')}, 80)};
        default: return {"X-" + Token(10), Token(30)};
        }
    }

    void Body(const QByteArray& method, QByteArray* body, QByteArray* type)
    {
        const QByteArray sdp = "v=0\r\no=u 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                               "m=audio 9000 RTP/AVP 8 0 101\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                               "a=fmtp:101 0-15\r\na=sendrecv\r\n";
        // An INVITE draws 0–9, so it always lands in one of the listed cases; other methods draw
        // 0–19, so about half get no body at all.
        switch (method == "INVITE" ? Pick(10) : Pick(20)) {
        case 0: case 1: case 2: case 3: case 4: case 5:
            // In cases 0–5 only an INVITE gets the SDP; other methods leave the case with no body.
            if (method == "INVITE") {
                *body = sdp;
                *type = "application/sdp";
            }
            return;
        case 6: // SDP broken in one place
            *body = sdp;
            // Pattern and replacement are drawn independently, so "v=0" might become "m=audio
            // 99999999". A pattern is always present in the SDP, so exactly one spot changes.
            body->replace(One({"rtpmap:8 PCMA/8000", "m=audio 9000", "c=IN IP4 127.0.0.1", "v=0"}),
                          One({"rtpmap:99999999999 X/-1", "m=audio 99999999", "c=IN IP4 999.1.1.1", "v=", "a=rtpmap:",
                               "m=audio 9000 RTP/AVP"}));
            *type = "application/sdp";
            return;
        case 7:
            *body = "hello";
            *type = One({"text/plain", "text", "/", "application/sdp", "message/sipfrag"});
            return;
        case 8:
            *type = One({"multipart/mixed;boundary=b", "multipart/mixed", "multipart/mixed;boundary="});
            *body = "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n";
            return;
        case 9:
            // 1 to 200 random bytes, NUL included.
            for (int n = Pick(200) + 1; n > 0; --n) *body += char(Pick(256));
            *type = "application/octet-stream";
            return;
        default:
            return;
        }
    }

    QByteArray Name(const char* full, const char* compact)
    {
        // The compact form comes 10% of the time; CSeq and Max-Forwards pass their full name as
        // both forms.
        QByteArray n = Chance(10) ? QByteArray(compact) : QByteArray(full);
        if (Chance(5)) n = n.toLower();
        if (Chance(3)) n = n.toUpper();
        return n;
    }

    QByteArray BadBytes(QByteArray m)
    {
        // Pick(40) makes each of the seven corruptions 1 in 40, so most messages pass through
        // unchanged.
        switch (Pick(40)) {
        // Inserts one of six control or high bytes, NUL among them, at a random offset.
        case 0: m.insert(Pick(m.size()), "\0\r\n\x7f\xff\t"[Pick(6)]); break;
        // Pick(m.size()) is below the size, so the message is always shortened, possibly to empty.
        case 1: m.truncate(Pick(m.size())); break;
        case 2: m.replace("\r\n", "\n"); break;
        case 3: m.prepend(One({"\r\n", "\r\n\r\n", " ", "junk\r\n"})); break;
        case 4: m.append(One({"\r\n", "trailing", "\r\n\r\n"})); break;
        // The start line always ends in CRLF, so the insert lands right after it.
        case 5: m.insert(m.indexOf("\r\n") + 2, ";;;\r\n"); break;
        // The long header is 4000 to 23999 bytes of 'x'.
        case 6: m.insert(m.indexOf("\r\n") + 2, "X-Long: " + QByteArray(Pick(20000) + 4000, 'x') + "\r\n"); break;
        default: break;
        }
        return m;
    }

    // The one source of randomness, shared by every pick and by the shuffle; the whole run follows
    // from the constructor's seed.
    std::mt19937 FRandom;
    QByteArray FEnginePort, FPeerPort, FIndex;
};

void Pump(int ms)
{
    // Spins the event loop for ms so sockets and the engine, which runs in this thread, make
    // progress.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Per transport; a longer run by hand sets KURUTEN_FUZZ_COUNT.
int Count()
{
    bool ok = false;
    const int count = qEnvironmentVariable("KURUTEN_FUZZ_COUNT").toInt(&ok);
    // Falls back to 2500 when the variable is unset, not a number, zero or negative.
    return ok && count > 0 ? count : 2500;
}

unsigned Seed()
{
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("KURUTEN_FUZZ_SEED").toUInt(&ok);
    // Any value that parses, 0 included, replaces the fixed default seed.
    return ok ? seed : 20261213u;
}

// The INVITE every phone sends, from the peer.
QByteArray GoodInvite(int enginePort, int peerPort, const QByteArray& transport, const QString& callId,
                      const QString& number)
{
    const QByteArray sdp = "v=0\r\no=u 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                           "m=audio 9000 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\n";
    const QByteArray id = callId.toLatin1(), port = QByteArray::number(enginePort), peer = QByteArray::number(peerPort);
    // Content-Length is computed from the SDP, so this message is always well formed for the given
    // transport.
    return "INVITE sip:100@127.0.0.1:" + port + " SIP/2.0\r\nVia: SIP/2.0/" + transport + " 127.0.0.1:" + peer +
           ";branch=z9hG4bK" + id + ";rport\r\nFrom: <sip:" + number.toLatin1() + "@127.0.0.1>;tag=a" + id +
           "\r\nTo: <sip:100@127.0.0.1:" + port + ">\r\nCall-ID: " + id + "\r\nCSeq: 1 INVITE\r\nContact: <sip:caller@127.0.0.1:" +
           peer + ">\r\nMax-Forwards: 70\r\nContent-Type: application/sdp\r\nContent-Length: " +
           QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp;
}

QByteArray OptionsFrom(const QByteArray& transport, int peerPort, const QString& callId)
{
    const QByteArray id = callId.toLatin1();
    return "OPTIONS sip:100@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/" + transport + " 127.0.0.1:" +
           QByteArray::number(peerPort) + ";branch=z9hG4bK" + id + ";rport\r\nFrom: <sip:x@127.0.0.1>;tag=1\r\n"
           "To: <sip:100@127.0.0.1>\r\nCall-ID: " + id + "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

class GuardFuzzTest : public TSipFixture
{
protected:
    // Roughly one ordinary call per this many fuzz messages.
    static constexpr int kGoodCallEvery = 100;  // an ordinary call among them
    static constexpr qint64 kPhaseMs = 75000;   // in CI sending stops by then, whatever the count

    void SetUp() override
    {
        TSipFixture::SetUp();
        // Set after the fixture's own SetUp, so it overrides the fixture default.
        Settings->KeepAlive = false;
    }

    // Rejects what rings, so calls never fill every slot.
    void RejectRinging()
    {
        // Bounded at 20 hangups, so the loop cannot spin forever if a hangup leaves FIcomingCallId
        // set.
        for (int k = 0; k < 20 && !Phone->FIcomingCallId.isEmpty(); ++k) Phone->btnHangUpClick();
    }

    // What came back, by Call-ID: the status lines.
    void Collect(const QByteArray& data)
    {
        // Matches the full or compact Call-ID header at the start of the text or after a CRLF, in
        // any case, with spaces allowed around the colon.
        static const QRegularExpression callId(QStringLiteral("(?:^|\\r\\n)(?:Call-ID|i) *: *(\\S+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // A UDP datagram holds one message; the TCP handler puts a NUL before each status line so
        // that a stream splits here the same way.
        for (const QByteArray& message : data.split('\0')) {
            // Requests coming from the engine are skipped; only responses are recorded.
            if (!message.startsWith("SIP/2.0 ")) continue;
            // With no Call-ID found, the line is filed under an empty id.
            const QString id = callId.match(QString::fromLatin1(message)).captured(1);
            Answers[id] << QString::fromLatin1(message.left(message.indexOf("\r\n")));
        }
    }
    bool Answered(const QString& id, const QString& status)
    {
        // Polls until a status line beginning with the wanted code has arrived for id, within the
        // limit of 5000.
        return SipTest::WaitFor([&] {
            for (const QString& line : Answers.value(id))
                if (line.startsWith(QStringLiteral("SIP/2.0 ") + status)) return true;
            return false;
        }, 5000);
    }

    // An ordinary call: it rings (and is then rejected) or, while a call
    // from the fuzz still holds the line, is turned away busy and tried
    // again. Gives the number when it rang.
    bool GoodCall(const std::function<void(const QByteArray&, int)>& send, int peerPort, const QByteArray& transport,
                  int index)
    {
        // "06" plus eight digits keeps these numbers apart from the fuzz messages' "05" numbers in
        // ExpectEveryCallOnce.
        const QString number = QStringLiteral("06%1").arg(index, 8, 10, QLatin1Char('0'));
        for (int attempt = 0; attempt < 10; ++attempt) {
            RejectRinging();
            // Each attempt gets a fresh Call-ID, so stale answers to an earlier attempt do not
            // count.
            const QString id = QStringLiteral("good%1-%2").arg(index).arg(attempt);
            send(GoodInvite(EnginePort(), peerPort, transport, id, number), peerPort);
            QString status;
            SipTest::WaitFor([&] {
                for (const QString& line : Answers.value(id))
                    if (!line.startsWith(QStringLiteral("SIP/2.0 100"))) status = line;
                return !status.isEmpty();
            }, 5000);
            // Only 180 counts as ringing; any other final status, or none within the wait, leads
            // to another try after 200 of pumping.
            if (status.startsWith(QStringLiteral("SIP/2.0 180"))) {
                Good << number;
                RejectRinging();
                return true;
            }
            std::cout << id.toStdString() << ": " << status.toStdString() << "\n";
            Pump(200);
        }
        return false;
    }

    // No call reached the pipeline twice, each good call reached it, and
    // so did every call that rang.
    void ExpectEveryCallOnce()
    {
        std::map<QString, int> count;
        for (const auto& s : Submits) ++count[s.TelNo];
        for (const auto& [number, n] : count) {
            // Only numbers from this test are checked: "05" for fuzz, "06" for ordinary calls.
            if (number.startsWith(QStringLiteral("05")) || number.startsWith(QStringLiteral("06"))) {
                EXPECT_EQ(n, 1) << number.toStdString();
            }
        }
        // count[number] inserts zero for a number that never reached the pipeline, so the check
        // fails instead of the lookup.
        for (const QString& number : Good) EXPECT_EQ(count[number], 1) << number.toStdString();
        size_t rang = 0;
        for (const QStringList& lines : Answers)
            if (std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("SIP/2.0 180"); }))
                ++rang;
        // Counts Call-IDs that got a 180; every ring must have at least one submit behind it.
        EXPECT_LE(rang, Submits.size());
    }

    // Status lines by Call-ID, filled by Collect from both transports.
    QHash<QString, QStringList> Answers;
    QStringList Good; // the numbers of the ordinary calls that rang
};

TEST_F(GuardFuzzTest, GeneratedMessagesOverUdpLeaveTheEngineAnsweringAndEveryCallOnce)
{
    // The account row points the engine at port 5999 over UDP.
    Row = AccountRow(QStringLiteral("127.0.0.1:5999"), false);
    ASSERT_TRUE(Connect());
    QUdpSocket peer;
    // Port 0 lets the OS choose; that port goes into the good Vias and Contacts.
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) Collect(peer.receiveDatagram().data());
    });
    auto send = [&](const QByteArray& d) { peer.writeDatagram(d, QHostAddress::LocalHost, quint16(EnginePort())); };
    // The peer port argument is ignored, since every datagram leaves from the one peer socket.
    auto sendGood = [&](const QByteArray& d, int) { send(d); };

    TSipMessageMaker maker(Seed(), EnginePort(), peer.localPort());
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    // The time cap stops the loop only when KURUTEN_FUZZ_COUNT is unset; a manual count always
    // runs to the end.
    for (; sent < Count() && (clock.elapsed() < kPhaseMs || qEnvironmentVariableIsSet("KURUTEN_FUZZ_COUNT")); ++sent) {
        send(maker.Make(sent, "UDP"));
        // sent starts at 0, so an ordinary call follows the very first message and then every
        // 100th.
        if (sent % kGoodCallEvery == 0) {
            Pump(20); // alone, so that no full socket buffer loses it
            EXPECT_TRUE(GoodCall(sendGood, peer.localPort(), "UDP", sent)) << sent;
        }
        // A 1 ms pump per message lets the engine read and answer as the messages arrive.
        Pump(1);
        RejectRinging();
    }
    // Gives the engine time to answer anything still queued before the checks.
    Pump(1000);
    RejectRinging();
    std::cout << "seed " << Seed() << ": " << sent << " messages over UDP in " << clock.elapsed() << " ms, "
              << Submits.size() << " calls\n";
    // The time cap must still leave at least 1000 messages.
    EXPECT_GE(sent, 1000);

    // Alive and answering.
    send(OptionsFrom("UDP", peer.localPort(), QStringLiteral("after-udp-fuzz")));
    EXPECT_TRUE(Answered(QStringLiteral("after-udp-fuzz"), QStringLiteral("200")));
    // Index 99999999 gives the number "0699999999", which no call in the loop uses.
    EXPECT_TRUE(GoodCall(sendGood, peer.localPort(), "UDP", 99999999));
    ExpectEveryCallOnce();
    // The expected text is a Japanese log line; finding it confirms that at least one message was
    // dropped and logged.
    EXPECT_TRUE(LogText().contains(QStringLiteral("SIPメッセージを破棄しました")));
}

TEST_F(GuardFuzzTest, GeneratedMessagesOverTcpLeaveTheEngineAnsweringAndEveryCallOnce)
{
    // The same account, now with transport=tcp.
    Row = AccountRow(QStringLiteral("127.0.0.1:5999;transport=tcp"), false);
    ASSERT_TRUE(Connect());
    // Each connection carries a few messages; a few stay open at a time.
    std::deque<std::unique_ptr<QTcpSocket>> open;
    // Opens a connection and waits until it is connected; returns nullptr after the wait of 15000.
    auto connection = [&]() -> QTcpSocket* {
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::readyRead, [this, raw] {
            // Answers on a stream: split at each status line.
            QByteArray data = raw->readAll();
            // QByteArray("\0SIP/2.0 ", 9) keeps the leading NUL that a C string would cut off, so
            // Collect sees each status line as its own piece.
            data.replace("SIP/2.0 ", QByteArray("\0SIP/2.0 ", 9));
            Collect(data);
        });
        raw->connectToHost(QHostAddress::LocalHost, quint16(EnginePort()));
        // The engine accepts while this waits (the same thread runs it).
        if (!SipTest::WaitFor([raw] { return raw->state() == QAbstractSocket::ConnectedState; }, 15000)) return nullptr;
        open.push_back(std::move(s));
        while (open.size() > 12) open.pop_front();
        return raw;
    };

    // An ordinary call comes on a connection of its own, its Via naming it.
    auto sendGood = [&](const QByteArray& invite, int) {
        if (QTcpSocket* g = connection())
            g->write(QByteArray(invite).replace("127.0.0.1:0;", "127.0.0.1:" + QByteArray::number(g->localPort()) + ';'));
    };
    // Seed()+1 keeps the TCP messages different from the UDP ones. Port 9 goes into the good Vias
    // and Contacts rather than any socket of the test.
    TSipMessageMaker maker(Seed() + 1, EnginePort(), 9);
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (sent < Count() && (clock.elapsed() < kPhaseMs || qEnvironmentVariableIsSet("KURUTEN_FUZZ_COUNT"))) {
        QTcpSocket* c = connection();
        ASSERT_TRUE(c) << "connection " << sent;
        QByteArray stream;
        // Writes 1 to 4 messages on one connection as a single stream, stopping mid-batch once
        // Count() is reached.
        for (int k = maker.Pick(4) + 1; k > 0 && sent < Count(); --k) stream += maker.Make(sent++, "TCP");
        c->write(stream);
        // True only when sent is 1 or an exact multiple of 100 after the batch. For example, 200
        // gives 2 against 1, while a batch that moves sent from 98 to 101 gives 1 against 1.
        if (sent / kGoodCallEvery != (sent - 1) / kGoodCallEvery || sent == 1) {
            Pump(20);
            EXPECT_TRUE(GoodCall(sendGood, 0, "TCP", sent)) << sent;
        }
        Pump(2);
        RejectRinging();
    }
    Pump(1500);
    RejectRinging();
    // Closes every fuzz connection before the final checks, then pumps so the engine sees them
    // close.
    open.clear();
    Pump(500);
    std::cout << "seed " << Seed() + 1 << ": " << sent << " messages over TCP in " << clock.elapsed() << " ms, "
              << Submits.size() << " calls\n";
    EXPECT_GE(sent, 1000);

    QTcpSocket* c = connection();
    ASSERT_TRUE(c);
    // The OPTIONS Via names this connection's local port.
    c->write(OptionsFrom("TCP", c->localPort(), QStringLiteral("after-tcp-fuzz")));
    EXPECT_TRUE(Answered(QStringLiteral("after-tcp-fuzz"), QStringLiteral("200")));
    EXPECT_TRUE(GoodCall(sendGood, 0, "TCP", 99999999));
    ExpectEveryCallOnce();
    EXPECT_TRUE(LogText().contains(QStringLiteral("SIPメッセージを破棄しました")));
}

} // namespace
