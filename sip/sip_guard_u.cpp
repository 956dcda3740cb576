#include "sip_guard_u.h"

#include <belle-sip/belle-sip.h>

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cctype>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

constexpr int kMaxDatagram = 65535;
// Enough for a burst; whatever is left is looked at before the next step.
constexpr int kMaxDropsPerSocket = 256;
const QString kKeepAlive = QStringLiteral("keep-alive");

bool TokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("-.!%*_+`'~").contains(c);
}

bool Token(QByteArrayView s)
{
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!TokenChar(c)) return false;
    return true;
}

// Header names in lower case, compact forms spelled out.
QByteArray HeaderName(QByteArray name)
{
    static const QHash<QByteArray, QByteArray> compact = {
        {"i", "call-id"},        {"m", "contact"},      {"e", "content-encoding"}, {"l", "content-length"},
        {"c", "content-type"},   {"f", "from"},         {"t", "to"},               {"v", "via"},
        {"k", "supported"},      {"s", "subject"},      {"o", "event"},            {"r", "refer-to"},
        {"b", "referred-by"},    {"x", "session-expires"}, {"u", "allow-events"},
    };
    name = name.toLower();
    return compact.value(name, name);
}

// Sizes no phone or PBX comes near; what is larger only costs the stack.
constexpr int kMaxHead = 16384;
constexpr int kMaxLines = 128;
constexpr int kMaxLine = 4096;
constexpr int kMaxVias = 32;
constexpr int kMaxMethod = 16;
constexpr qint64 kMaxInt = 0x7fffffff; // what the stack's atoi still reads

const QString kTok = QStringLiteral("[!%*+.0-9A-Z_`a-z'~-]+");
const QString kQuoted = QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"");
// ";name[=value]" parameters, the spaces the grammar allows around them.
const QString kParams = QStringLiteral("(?:[ \\t]*;[ \\t]*%1(?:[ \\t]*=[ \\t]*(?:%1|%2|\\[[0-9A-Fa-f:.]+\\]))?)*")
                            .arg(kTok, kQuoted);

QRegularExpression Exact(const QString& pattern)
{
    return QRegularExpression(QStringLiteral("^(?:%1)$").arg(pattern));
}

bool Matches(const QRegularExpression& re, QByteArrayView value)
{
    return re.match(QString::fromLatin1(value.data(), value.size())).hasMatch();
}

// A number of at most ten digits no larger than max.
bool Number(QByteArrayView value, qint64 max, qint64 min = 0)
{
    if (value.isEmpty() || value.size() > 10) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    const qint64 n = value.toByteArray().toLongLong();
    return n >= min && n <= max;
}

bool Ipv4(QByteArrayView host)
{
    static const QRegularExpression re = Exact(QStringLiteral("(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"
                                                              "(?:\\.(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}"));
    return Matches(re, host);
}

bool Ipv6(QByteArrayView host)
{
    static const QRegularExpression chars = Exact(QStringLiteral("[0-9A-Fa-f]{0,4}(?::[0-9A-Fa-f]{0,4}){2,7}"
                                                                 "(?::[0-9.]{7,15})?|[0-9A-Fa-f:]{2,30}:[0-9.]{7,15}"));
    if (!Matches(chars, host)) return false;
    QHostAddress a;
    return a.setAddress(QString::fromLatin1(host.data(), host.size())) &&
           a.protocol() == QAbstractSocket::IPv6Protocol;
}

// A host as the stack's grammar reads it: a name (its last label two
// characters at least, not all digits), an IPv4 address or a bracketed IPv6.
bool Host(QByteArrayView host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return Ipv6(host.sliced(1, host.size() - 2));
    if (Ipv4(host)) return true;
    static const QRegularExpression name = Exact(QStringLiteral(
        "(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)*"
        "(?=[A-Za-z0-9-]*[A-Za-z])[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])\\.?"));
    return host.size() <= 253 && Matches(name, host);
}

bool Port(QByteArrayView port)
{
    return port.size() <= 5 && Number(port, 65535, 1);
}

// The elements of a comma-separated header value (commas in quotes and
// angle brackets are part of an element).
QList<QByteArray> SplitList(const QByteArray& value)
{
    QList<QByteArray> items;
    QByteArray item;
    bool quoted = false, escaped = false;
    int angle = 0;
    for (char c : value) {
        if (quoted) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            --angle;
        } else if (c == ',' && angle == 0) {
            items.append(item.trimmed());
            item.clear();
            continue;
        }
        item += c;
    }
    items.append(item.trimmed());
    return items;
}

const QRegularExpression& ViaPattern()
{
    static const QRegularExpression re = Exact(
        QStringLiteral("SIP[ \\t]*/[ \\t]*2\\.0[ \\t]*/[ \\t]*(%1)[ \\t]+(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)"
                       "(?::([0-9]+))?(%2)[ \\t]*")
            .arg(kTok, kParams));
    return re;
}

QByteArray ViaTransport(const QByteArray& via)
{
    return ViaPattern().match(QString::fromLatin1(via)).captured(1).toLatin1();
}

QString ViaFault(const QByteArray& via)
{
    const auto m = ViaPattern().match(QString::fromLatin1(via));
    if (!m.hasMatch()) return QStringLiteral("bad Via");
    if (!Host(m.captured(2).toLatin1())) return QStringLiteral("bad Via host");
    if (m.hasCaptured(3) && !Port(m.captured(3).toLatin1())) return QStringLiteral("bad Via port");
    // The parameters the stack reads a value of.
    static const QRegularExpression param(QStringLiteral("[ \\t]*;[ \\t]*(%1)(?:[ \\t]*=[ \\t]*(%2|%1|\\[[0-9A-Fa-f:.]+\\]))?")
                                              .arg(kTok, kQuoted));
    QSet<QByteArray> seen;
    for (auto it = param.globalMatch(m.captured(4)); it.hasNext();) {
        const auto p = it.next();
        const QByteArray name = p.captured(1).toLower().toLatin1();
        const QByteArray value = p.captured(2).toLatin1();
        const bool hasValue = p.hasCaptured(2);
        if (seen.contains(name)) return QStringLiteral("Via parameter twice");
        seen.insert(name);
        if (name == "branch" && (!hasValue || value.startsWith('"'))) return QStringLiteral("bad Via branch");
        if (name == "received" && !(Ipv4(value) || Ipv6(value) || (value.startsWith('[') && Host(value))))
            return QStringLiteral("bad Via received");
        if (name == "rport" && hasValue && !Port(value)) return QStringLiteral("bad Via rport");
        if (name == "ttl" && !Number(value, 255)) return QStringLiteral("bad Via ttl");
        if (name == "maddr" && !Host(value)) return QStringLiteral("bad Via maddr");
    }
    return {};
}

// Values the stack (and the phone above it) read as numbers or by pattern.
QString ValueFaults(const QHash<QByteArray, QList<QByteArray>>& headers, const QByteArray& method)
{
    auto one = [&](const char* name) -> const QByteArray* {
        const auto it = headers.constFind(name);
        return it == headers.constEnd() || it->isEmpty() ? nullptr : &it->first();
    };
    for (const char* name : {"max-forwards", "expires", "min-expires", "session-expires", "min-se", "retry-after",
                             "rseq", "rack", "date", "content-type", "event", "subscription-state", "replaces",
                             "refer-to", "referred-by", "user-agent"})
        if (headers.value(name).size() > 1) return QStringLiteral("more than one %1 header").arg(QLatin1String(name));

    // What the stack answers 400 to without them.
    if (QByteArrayList{"INVITE", "ACK", "BYE", "CANCEL", "REGISTER"}.contains(method) && !one("max-forwards"))
        return QStringLiteral("no Max-Forwards");
    if (method == "INVITE" && !one("contact")) return QStringLiteral("no Contact");

    static const QRegularExpression callId =
        Exact(QStringLiteral("[A-Za-z0-9.!%*_+`'~()<>:\\\\\"/\\[\\]?{}-]{1,200}"
                             "(?:@[A-Za-z0-9.!%*_+`'~()<>:\\\\\"/\\[\\]?{}-]{1,200})?"));
    if (!Matches(callId, *one("call-id"))) return QStringLiteral("bad Call-ID");
    if (const QByteArray* v = one("max-forwards"); v && !(v->size() <= 3 && Number(*v, 255)))
        return QStringLiteral("bad Max-Forwards");
    for (const char* name : {"expires", "min-expires"})
        if (const QByteArray* v = one(name); v && !Number(*v, kMaxInt))
            return QStringLiteral("bad %1").arg(QLatin1String(name));
    static const QRegularExpression delta = Exact(QStringLiteral("([0-9]{1,10})(%1)").arg(kParams));
    for (const char* name : {"session-expires", "min-se"})
        if (const QByteArray* v = one(name)) {
            const auto m = delta.match(QString::fromLatin1(*v));
            if (!m.hasMatch() || !Number(m.captured(1).toLatin1(), kMaxInt))
                return QStringLiteral("bad %1").arg(QLatin1String(name));
        }
    if (const QByteArray* v = one("retry-after")) {
        static const QRegularExpression re = Exact(QStringLiteral("([0-9]{1,10})(?:[ \\t]*\\([^()]*\\))?(%1)").arg(kParams));
        const auto m = re.match(QString::fromLatin1(*v));
        if (!m.hasMatch() || !Number(m.captured(1).toLatin1(), kMaxInt)) return QStringLiteral("bad Retry-After");
    }
    if (const QByteArray* v = one("rseq"); v && !Number(*v, kMaxInt, 1)) return QStringLiteral("bad RSeq");
    if (const QByteArray* v = one("rack")) {
        static const QRegularExpression re = Exact(QStringLiteral("([0-9]{1,10})[ \\t]+([0-9]{1,10})[ \\t]+(%1)").arg(kTok));
        const auto m = re.match(QString::fromLatin1(*v));
        if (!m.hasMatch() || !Number(m.captured(1).toLatin1(), kMaxInt, 1) || !Number(m.captured(2).toLatin1(), kMaxInt))
            return QStringLiteral("bad RAck");
    }
    if (const QByteArray* v = one("date")) {
        // Read back with sscanf("%3c,%d %16s %d %d:%d:%d").
        static const QRegularExpression re = Exact(QStringLiteral(
            "(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
            "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT"));
        if (!Matches(re, *v)) return QStringLiteral("bad Date");
    }
    if (const QByteArray* v = one("replaces")) {
        // The phone looks the replaced dialog up by both tags.
        static const QRegularExpression re = Exact(QStringLiteral("[^;\\s]+(%1)").arg(kParams));
        static const QRegularExpression tags(
            QStringLiteral("(?=.*;[ \\t]*to-tag[ \\t]*=[ \\t]*%1)(?=.*;[ \\t]*from-tag[ \\t]*=[ \\t]*%1)").arg(kTok),
            QRegularExpression::CaseInsensitiveOption);
        if (!Matches(re, *v) || !tags.match(QString::fromLatin1(*v)).hasMatch()) return QStringLiteral("bad Replaces");
    }
    if (const QByteArray* v = one("content-type")) {
        static const QRegularExpression re = Exact(QStringLiteral("%1[ \\t]*/[ \\t]*%1(%2)").arg(kTok, kParams));
        if (!Matches(re, *v)) return QStringLiteral("bad Content-Type");
    }
    return {};
}

// The stack's parser complains of every error in the stack's log: here,
// where the message is only looked at, each dropped message would write
// lines past the rate-limited one.
class TQuietStack
{
public:
    TQuietStack() : FMask(bctbx_get_log_level_mask(BELLE_SIP_LOG_DOMAIN))
    {
        bctbx_set_log_level_mask(BELLE_SIP_LOG_DOMAIN, FMask & BCTBX_LOG_FATAL);
    }
    ~TQuietStack() { bctbx_set_log_level_mask(BELLE_SIP_LOG_DOMAIN, FMask); }
    TQuietStack(const TQuietStack&) = delete;
    TQuietStack& operator=(const TQuietStack&) = delete;

private:
    unsigned FMask;
};

// A URI the phone can take apart: a SIP URI has a host ("sip:@" has none,
// and the phone makes a std::string of it).
bool UriWhole(const belle_sip_uri_t* uri, const belle_generic_uri_t* absolute)
{
    if (uri) {
        const char* host = belle_sip_uri_get_host(uri);
        return host && *host;
    }
    // The stack keeps a SIP URI it cannot read as any other URI.
    const char* scheme = absolute ? belle_generic_uri_get_scheme(absolute) : nullptr;
    return scheme && qstricmp(scheme, "sip") != 0 && qstricmp(scheme, "sips") != 0;
}

// Headers the stack reads with a parser of their own, and what each element
// must have for the stack to use it.
enum class TTyped { Plain, Address, Contact, Via, From, Accept, Reason };

QString TypedHeaderFault(const QByteArray& name, const QByteArray& value)
{
    static const QHash<QByteArray, TTyped> typed = {
        {"contact", TTyped::Contact},        {"from", TTyped::From},
        {"to", TTyped::Address},              {"diversion", TTyped::Address},
        {"call-id", TTyped::Plain},           {"retry-after", TTyped::Plain},
        {"content-length", TTyped::Plain},    {"content-type", TTyped::Plain},
        {"cseq", TTyped::Plain},              {"route", TTyped::Address},
        {"record-route", TTyped::Address},    {"via", TTyped::Via},
        {"session-expires", TTyped::Plain},   {"authorization", TTyped::Plain},
        {"proxy-authorization", TTyped::Plain}, {"www-authenticate", TTyped::Plain},
        {"proxy-authenticate", TTyped::Plain}, {"max-forwards", TTyped::Plain},
        {"user-agent", TTyped::Plain},        {"expires", TTyped::Plain},
        {"allow", TTyped::Plain},             {"subscription-state", TTyped::Plain},
        {"service-route", TTyped::Address},   {"refer-to", TTyped::Address},
        {"referred-by", TTyped::Address},     {"replaces", TTyped::Plain},
        {"date", TTyped::Plain},              {"p-preferred-identity", TTyped::Address},
        {"privacy", TTyped::Plain},           {"event", TTyped::Plain},
        {"supported", TTyped::Plain},         {"require", TTyped::Plain},
        {"content-disposition", TTyped::Plain}, {"accept", TTyped::Accept},
        {"reason", TTyped::Reason},           {"authentication-info", TTyped::Plain},
    };
    const QByteArray canonical = HeaderName(name);
    const auto it = typed.constFind(canonical);
    if (it == typed.constEnd()) return {};
    const TTyped kind = *it;
    const bool list = kind == TTyped::Via || kind == TTyped::Contact || kind == TTyped::Accept ||
                      kind == TTyped::Reason || canonical.endsWith("route");
    const TQuietStack quiet;
    belle_sip_object_pool_t* pool = belle_sip_object_pool_push();
    belle_sip_header_t* header = belle_sip_header_create(name.constData(), value.constData());
    // Headers the stack may leave out without harm (and that servers write
    // in forms its grammar lacks, "Retry-After: 120 (in a meeting)").
    static const QSet<QByteArray> optional = {"retry-after", "user-agent", "allow", "supported", "require",
                                              "privacy", "accept", "reason", "content-disposition",
                                              "authentication-info"};
    QString fault;
    if (!header && !optional.contains(canonical))
        fault = QStringLiteral("%1 the stack does not read").arg(QString::fromLatin1(canonical));
    int count = 0;
    for (belle_sip_header_t* h = header; h && fault.isEmpty(); h = belle_sip_header_get_next(h)) {
        ++count;
        bool whole = true;
        switch (kind) {
        case TTyped::Via: {
            auto* via = reinterpret_cast<belle_sip_header_via_t*>(h);
            whole = belle_sip_header_via_get_host(via) && belle_sip_header_via_get_transport(via) &&
                    belle_sip_header_via_get_protocol(via);
            break;
        }
        case TTyped::Contact:
            if (belle_sip_header_contact_is_wildcard(reinterpret_cast<belle_sip_header_contact_t*>(h))) break;
            [[fallthrough]];
        case TTyped::From:
        case TTyped::Address: {
            auto* address = reinterpret_cast<belle_sip_header_address_t*>(h);
            whole = UriWhole(belle_sip_header_address_get_uri(address), belle_sip_header_address_get_absolute_uri(address));
            if (kind == TTyped::From) {
                const char* tag = belle_sip_header_from_get_tag(reinterpret_cast<belle_sip_header_from_t*>(h));
                whole = whole && tag && *tag;
            }
            break;
        }
        case TTyped::Accept:
            whole = belle_sip_header_accept_get_type(reinterpret_cast<belle_sip_header_accept_t*>(h));
            break;
        case TTyped::Reason:
            whole = belle_sip_header_reason_get_protocol(reinterpret_cast<belle_sip_header_reason_t*>(h));
            break;
        case TTyped::Plain:
            break;
        }
        if (!whole) fault = QStringLiteral("%1 the stack reads in part").arg(QString::fromLatin1(canonical));
    }
    if (fault.isEmpty() && header && list && count != SplitList(value).size())
        fault = QStringLiteral("%1 the stack reads in part").arg(QString::fromLatin1(canonical));
    belle_sip_object_unref(pool); // frees the parsed headers
    return fault;
}

// The stack's own parser: the message must come out whole, as the kind of
// message it was checked as. A message it reads only in part is what
// corrupts its state.
QString StackParseFault(const QByteArray& head, bool request)
{
    const TQuietStack quiet;
    belle_sip_object_pool_t* pool = belle_sip_object_pool_push();
    size_t read = 0;
    belle_sip_message_t* message = belle_sip_message_parse_raw(head.constData(), head.size(), &read);
    QString fault;
    if (!message) fault = QStringLiteral("not a SIP message");
    else if (read != static_cast<size_t>(head.size())) fault = QStringLiteral("headers read in part");
    else if (belle_sip_message_is_request(message) != request) fault = QStringLiteral("not a SIP message");
    else if (request && !UriWhole(belle_sip_request_get_uri(BELLE_SIP_REQUEST(message)),
                                  belle_sip_request_get_absolute_uri(BELLE_SIP_REQUEST(message))))
        fault = QStringLiteral("bad request URI");
    else if (!belle_sip_message_get_header_by_type(message, belle_sip_header_via_t) ||
             !belle_sip_message_get_header_by_type(message, belle_sip_header_from_t) ||
             !belle_sip_message_get_header_by_type(message, belle_sip_header_to_t) ||
             !belle_sip_message_get_header_by_type(message, belle_sip_header_call_id_t) ||
             !belle_sip_message_get_header_by_type(message, belle_sip_header_cseq_t))
        fault = QStringLiteral("headers the stack does not read");
    belle_sip_object_unref(pool); // frees the parsed message
    return fault;
}

QString Printable(QByteArrayView bytes)
{
    QString text;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r') text += QStringLiteral("\\r");
        else if (u == '\n') text += QStringLiteral("\\n");
        else if (u < 0x20 || u >= 0x7f) text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else text += QLatin1Char(c);
    }
    return text;
}

QString AddressText(const sockaddr_storage& a)
{
    QHostAddress host(reinterpret_cast<const sockaddr*>(&a));
    int port = 0;
    if (a.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
    else if (a.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
    return QStringLiteral("%1:%2").arg(host.toString()).arg(port);
}

} // namespace

namespace {
QString MessageFault(const QByteArray& datagram, QByteArrayView transport, QByteArray* inviteKey);
}

QString SipDatagramFault(const QByteArray& datagram, QByteArrayView transport)
{
    return MessageFault(datagram, transport, nullptr);
}

namespace {

QString MessageFault(const QByteArray& datagram, QByteArrayView transport, QByteArray* inviteKey)
{
    if (datagram.isEmpty()) return QStringLiteral("empty");
    if (datagram.size() > kMaxDatagram) return QStringLiteral("too large");
    if (datagram.count('\r') + datagram.count('\n') == datagram.size()) return kKeepAlive;

    const qsizetype end = datagram.indexOf("\r\n\r\n");
    if (end < 0) return QStringLiteral("no end of headers");
    if (end + 4 > kMaxHead) return QStringLiteral("headers too long");
    const QByteArray head = datagram.left(end + 4);
    const qsizetype bodySize = datagram.size() - head.size();
    for (qsizetype i = 0; i < end + 2; ++i) {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c == '\r') {
            if (head[i + 1] != '\n') return QStringLiteral("bare CR");
        } else if (c == '\n') {
            if (i == 0 || head[i - 1] != '\r') return QStringLiteral("bare LF");
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            return QStringLiteral("control character");
        }
    }

    // Lines of the header part (every line break is CR LF, checked above).
    QList<QByteArray> lines;
    for (qsizetype from = 0; from <= end;) {
        const qsizetype to = head.indexOf("\r\n", from);
        lines.append(head.sliced(from, to - from));
        from = to + 2;
    }
    if (lines.size() > kMaxLines) return QStringLiteral("too many header lines");
    const QByteArray& start = lines[0];
    QByteArray method;
    if (start.startsWith("SIP/2.0 ")) {
        static const QRegularExpression status(QStringLiteral("^SIP/2\\.0 [1-6][0-9][0-9]( [^\\x00-\\x1f]*)?$"));
        if (!status.match(QString::fromLatin1(start)).hasMatch()) return QStringLiteral("bad status line");
    } else {
        const QList<QByteArray> parts = start.split(' ');
        if (parts.size() != 3 || !Token(parts[0]) || parts[2] != "SIP/2.0") return QStringLiteral("bad request line");
        // The stack looks for the start of a message with "%16s %*s %9s" at
        // every offset of what it has read: a longer method is not found at
        // the start, and the search costs it the square of the length.
        if (parts[0].size() > kMaxMethod) return QStringLiteral("method too long");
        // A phone's requests. The stack's handlers of the others read what
        // this phone never set up (a SIP MESSAGE its chat database, a
        // SUBSCRIBE headers it did not check).
        static const QByteArrayList served = {"INVITE", "ACK", "BYE", "CANCEL", "OPTIONS", "PRACK",
                                              "UPDATE", "INFO", "NOTIFY", "REFER"};
        if (!served.contains(parts[0])) return QStringLiteral("method the phone does not serve");
        static const QRegularExpression uri(
            QStringLiteral("^(?:[Ss][Ii][Pp][Ss]?|[Tt][Ee][Ll]):[\\x21-\\x7e]+$"));
        if (!uri.match(QString::fromLatin1(parts[1])).hasMatch()) return QStringLiteral("bad request URI");
        method = parts[0];
    }

    QHash<QByteArray, QList<QByteArray>> headers;
    QList<std::pair<QByteArray, QByteArray>> written; // name as written, value unfolded
    QByteArray current;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        if (l.startsWith(' ') || l.startsWith('\t')) {
            if (current.isEmpty()) return QStringLiteral("continuation without header");
            headers[current].last() += ' ' + l.trimmed();
            written.last().second += ' ' + l.trimmed();
            if (written.last().second.size() > kMaxLine) return QStringLiteral("header too long");
            continue;
        }
        if (l.size() > kMaxLine) return QStringLiteral("header too long");
        const qsizetype colon = l.indexOf(':');
        if (colon <= 0) return QStringLiteral("line without header name");
        const QByteArray name = l.left(colon).trimmed();
        if (!Token(name)) return QStringLiteral("bad header name");
        current = HeaderName(name);
        headers[current].append(l.mid(colon + 1).trimmed());
        written.append({name, l.mid(colon + 1).trimmed()});
    }

    if (headers.value("via").isEmpty()) return QStringLiteral("no Via");
    for (const char* name : {"from", "to", "call-id", "cseq"})
        if (headers.value(name).size() != 1) return QStringLiteral("not one %1 header").arg(QLatin1String(name));
    static const QRegularExpression cseq(QStringLiteral("^([0-9]{1,10}) +([!%*+.0-9A-Z_`a-z'~-]+)$"));
    const auto seq = cseq.match(QString::fromLatin1(headers.value("cseq").first()));
    if (!seq.hasMatch() || seq.captured(1).toLongLong() > 0x7fffffff) return QStringLiteral("bad CSeq");
    if (!method.isEmpty() && seq.captured(2).toLatin1() != method) return QStringLiteral("CSeq of another method");

    // Every Via, and the top one names the transport the message came on:
    // the stack answers a request on the transport its Via names, and one it
    // does not listen on leaves the request's transaction without a channel,
    // which its retransmission is then answered through.
    QList<QByteArray> vias;
    for (const QByteArray& value : headers.value("via")) vias += SplitList(value);
    if (vias.size() > kMaxVias) return QStringLiteral("too many Via");
    for (const QByteArray& via : vias) {
        const QString why = ViaFault(via);
        if (!why.isEmpty()) return why;
    }
    if (ViaTransport(vias.first()).compare(transport.toByteArray(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Via of another transport");

    // Headers the stack's typed parsers read (most with atoi or sscanf):
    // their values must be what those parsers expect, in range.
    const QString why = ValueFaults(headers, method);
    if (!why.isEmpty()) return why;

    // The body must be exactly what Content-Length says: the stack reads a
    // datagram as part of a stream and would wait for the rest, or take
    // what follows as the next message.
    const QList<QByteArray> length = headers.value("content-length");
    if (length.size() > 1) return QStringLiteral("more than one Content-Length");
    if (length.isEmpty()) {
        if (bodySize != 0) return QStringLiteral("body without Content-Length");
    } else {
        bool ok = false;
        const int n = length.first().size() <= 5 ? length.first().toInt(&ok) : -1;
        if (!ok || n < 0 || !std::all_of(length.first().begin(), length.first().end(), ::isdigit))
            return QStringLiteral("bad Content-Length");
        if (n != bodySize) return QStringLiteral("Content-Length does not match the body");
    }
    // Bodies this phone never needs and the stack's readers of which crash.
    const QList<QByteArray> type = headers.value("content-type");
    if (type.size() > 1) return QStringLiteral("more than one Content-Type");
    if (!type.isEmpty() && type.first().trimmed().toLower().startsWith("multipart"))
        return QStringLiteral("multipart body");
    if (headers.contains("content-encoding") || headers.contains("transfer-encoding"))
        return QStringLiteral("encoded body");

    // A header the stack's parser does not take is left out of the message
    // without a word (a request without its Via or CSeq), or, for a list,
    // kept in part (a Via without a host).
    // The stack hands a header's text to the phone as a C string, which is
    // null for an empty value, and the phone makes a std::string of it (an
    // exception no one catches: an empty Subject or Event). Only lists the
    // phone reads as parsed headers may be empty.
    static const QSet<QByteArray> mayBeEmpty = {"allow", "supported"};
    for (const auto& [name, value] : written)
        if (value.isEmpty() && !mayBeEmpty.contains(HeaderName(name)))
            return QStringLiteral("empty %1").arg(QString::fromLatin1(HeaderName(name)));
    for (const auto& [name, value] : written) {
        const QString dropped = TypedHeaderFault(name, value);
        if (!dropped.isEmpty()) return dropped;
    }
    // And the stack's parser must read the whole header part: what it
    // leaves is taken for the start of the next message.
    const QString parse = StackParseFault(head, !method.isEmpty());
    if (parse.isEmpty() && inviteKey && method == "INVITE") {
        // How the stack tells the INVITE's transaction (the branch, or for
        // a pre-RFC 3261 sender what that branch stands for).
        static const QRegularExpression branch(QStringLiteral(";[ \\t]*branch[ \\t]*=[ \\t]*(%1)").arg(kTok),
                                               QRegularExpression::CaseInsensitiveOption);
        const QByteArray b = branch.match(QString::fromLatin1(vias.first())).captured(1).toLatin1();
        *inviteKey = b.startsWith("z9hG4bK") ? b
                                             : headers.value("call-id").first() + '|' + seq.captured(1).toLatin1() +
                                                   '|' + headers.value("from").first() + '|' +
                                                   headers.value("to").first() + '|' + b;
    }
    return parse;
}

} // namespace

TSipStream SipStreamState(const QByteArray& pending, QString* fault, QByteArrayView transport, QByteArrayList* invites)
{
    auto bad = [fault](const QString& why) {
        if (fault) *fault = why;
        return TSipStream::Bad;
    };
    // The stack reads up to its buffer's size at once; more is an abuse.
    if (pending.size() > kMaxDatagram - 1) return bad(QStringLiteral("too much at once"));
    static const QRegularExpression length(
        QStringLiteral("^(?:content-length|l)[ \t]*:[ \t]*([0-9]{1,5})[ \t]*\r$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    qsizetype pos = 0;
    while (pos < pending.size()) {
        if (pending[pos] == '\r' || pending[pos] == '\n') {
            ++pos; // keep-alive and its answer
            continue;
        }
        const qsizetype end = pending.indexOf("\r\n\r\n", pos);
        if (end < 0)
            return pending.size() - pos > kMaxHead ? bad(QStringLiteral("headers too long")) : TSipStream::Incomplete;
        const QByteArray head = pending.mid(pos, end + 4 - pos);
        const auto m = length.match(QString::fromLatin1(head));
        const qsizetype size = head.size() + (m.hasMatch() ? m.captured(1).toInt() : 0);
        if (pos + size > pending.size()) return TSipStream::Incomplete;
        QByteArray invite;
        const QString why = MessageFault(pending.mid(pos, size), transport, &invite);
        if (!why.isEmpty()) return bad(why);
        if (invites && !invite.isEmpty()) invites->append(invite);
        pos += size;
    }
    return TSipStream::Ready;
}

void TSipInputGuard::WatchStreams(std::vector<int> fds)
{
    // A connection still waiting for the rest of a message keeps its clock.
    std::vector<qint64> since(fds.size(), 0);
    for (size_t i = 0; i < fds.size(); ++i)
        for (size_t j = 0; j < FStreams.size(); ++j)
            if (FStreams[j] == fds[i]) since[i] = FIncompleteSince[j];
    FStreams = std::move(fds);
    FIncompleteSince = std::move(since);
}

void TSipInputGuard::Clear()
{
    FFds.clear();
    FStreams.clear();
    FIncompleteSince.clear();
    FHold = false;
    FHeldSince = 0;
}

// True while the connection's last message is still arriving.
bool TSipInputGuard::SweepStream(int fd, qint64 now)
{
    const size_t index = static_cast<size_t>(std::find(FStreams.begin(), FStreams.end(), fd) - FStreams.begin());
    qint64& since = FIncompleteSince[index];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLERR | POLLHUP)) || !(p.revents & POLLIN)) {
        since = 0;
        return false;
    }
    const ssize_t n = ::recv(fd, FBuffer.data(), FBuffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) { // the peer closed, or an error: the stack's to see
        since = 0;
        return false;
    }
    const QByteArray pending(FBuffer.constData(), static_cast<qsizetype>(n));
    QString fault;
    QByteArrayList invites;
    TSipStream state = SipStreamState(pending, &fault, "TCP", &invites);
    if (state == TSipStream::Ready && !SameConnection(invites, fd, now)) {
        state = TSipStream::Bad;
        fault = QStringLiteral("INVITE again on another connection");
    }
    if (state == TSipStream::Incomplete) {
        if (since == 0) since = now;
        // Nor do several connections, one after another, hold the stack
        // longer in a row: each would starve it for all the others.
        if (now - since <= kStreamWaitMs && (FHeldSince == 0 || now - FHeldSince <= kStreamWaitMs)) return true;
        state = TSipStream::Bad;
        fault = QStringLiteral("message not completed");
    }
    since = 0;
    if (state == TSipStream::Ready) return false;
    // Nothing of it reaches the stack: it finds the connection closed.
    while (::recv(fd, FBuffer.data(), FBuffer.size(), MSG_DONTWAIT) > 0) {
    }
    ::shutdown(fd, SHUT_RDWR);
    ++FDropped;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len);
    Report(QStringLiteral("tcp:") + AddressText(peer), fault, pending.left(60));
    return false;
}

// An INVITE's transaction keeps the connection it came on; when that one
// closes while the call rings, the stack keeps the transaction without one
// and answers the INVITE's next copy through none. No client sends the same
// INVITE on a second connection.
bool TSipInputGuard::SameConnection(const QByteArrayList& invites, int fd, qint64 now)
{
    if (invites.isEmpty()) return true;
    struct stat st{};
    const quint64 connection = ::fstat(fd, &st) == 0 ? st.st_ino : 0;
    for (const QByteArray& key : invites) {
        const auto it = FInvites.constFind(key);
        if (it != FInvites.constEnd() && it->Connection != connection) return false;
    }
    if (FInvites.size() > kInvitesKept) {
        for (auto it = FInvites.begin(); it != FInvites.end();)
            it = now - it->Seen > kInviteKeptMs ? FInvites.erase(it) : std::next(it);
        if (FInvites.size() > kInvitesKept) FInvites.clear();
    }
    for (const QByteArray& key : invites) FInvites[key] = {connection, now};
    return true;
}

int TSipInputGuard::Sweep()
{
    if (FFds.empty() && FStreams.empty()) return 0;
    if (FBuffer.size() != kMaxDatagram + 1) FBuffer.resize(kMaxDatagram + 1);
    int dropped = FDropped;
    FHold = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int fd : FStreams)
        if (SweepStream(fd, now)) FHold = true;
    if (!FHold) FHeldSince = 0;
    else if (FHeldSince == 0) FHeldSince = now;
    for (int fd : FFds) {
        for (int i = 0; i < kMaxDropsPerSocket; ++i) {
            // A pending error (an ICMP "port unreachable" from the proxy) is
            // the stack's to read: reading anything now would clear it.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLERR) || !(p.revents & POLLIN)) break;
            sockaddr_storage from{};
            socklen_t fromLen = sizeof from;
            // MSG_TRUNC: the datagram's real length, even past the buffer.
            const ssize_t n = ::recvfrom(fd, FBuffer.data(), FBuffer.size(), MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) break; // nothing waiting, or an error the stack handles itself
            const QString fault = n > kMaxDatagram
                                      ? QStringLiteral("too large")
                                      : SipDatagramFault(QByteArray(FBuffer.constData(), static_cast<qsizetype>(n)), "UDP");
            if (fault.isEmpty()) break;
            char one;
            ::recv(fd, &one, 1, MSG_DONTWAIT); // reading any part takes the whole datagram
            ++FDropped;
            if (fault != kKeepAlive)
                Report(AddressText(from), fault, QByteArray(FBuffer.constData(), std::min<qsizetype>(n, 60)));
        }
    }
    return FDropped - dropped;
}

void TSipInputGuard::Report(const QString& from, const QString& fault, const QByteArray& head)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - FMinuteStart >= 60000) {
        FMinuteStart = now;
        FLinesThisMinute = 0;
    }
    if (FLinesThisMinute >= kLinesPerMinute) {
        ++FUnreported;
        return;
    }
    ++FLinesThisMinute;
    QString line = QStringLiteral("SIPメッセージを破棄しました: %1 送信元=%2 先頭=%3").arg(fault, from, Printable(head));
    if (FUnreported > 0) line += QStringLiteral(" (ほかに %1 件を記録せずに破棄)").arg(FUnreported);
    FUnreported = 0;
    if (OnDrop) OnDrop(line);
}
