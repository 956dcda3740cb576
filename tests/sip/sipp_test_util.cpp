/*
 * Support for the SIP tests: finding free local UDP and RTP port blocks, polling a condition while
 * letting the Qt event loop run, and building a throwaway CA and server certificate with openssl.
 * TTlsFront runs socat as a TLS listener that forwards to a plain TCP port. TSipp writes a
 * scenario into its own directory under TestEnv::Root and picks its ports in the constructor.
 * Start retries with fresh ports, Finish waits for the exit code, and Trace and Output read the
 * logs left in that directory. Both wrappers kill a child still running when they are destroyed.
 */
#include "sipp_test_util.h"

#include "env_test_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

namespace SipTest {

int FreeUdpPort()
{
    // Binding port 0 lets the system choose a port. The socket closes on return, so the port is
    // only likely to still be free, and a failed bind yields 0.
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

int FreeRtpPort()
{
    // sipp binds audio RTP/RTCP at p and p + 1 and video at p + 2 and p + 3.
    for (int i = 0; i < 100; ++i) {
        // Clearing the low two bits aligns p to a multiple of four, e.g. 50007 becomes 50004. All
        // four ports p..p+3 are then test-bound, and ports of 1024 or below are rejected. After
        // 100 failed tries the result is 0.
        const int p = FreeUdpPort() & ~3;
        QUdpSocket s[4];
        bool free = p > 1024;
        for (int k = 0; k < 4 && free; ++k) free = s[k].bind(QHostAddress::LocalHost, quint16(p + k));
        if (free) return p;
    }
    return 0;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is checked before any wait, so a true condition returns at once. Between
    // checks, a local event loop runs for 5 ms so that timers, signals and process state can move
    // on.
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool MakeCertificates(const QString& dir)
{
    QDir().mkpath(dir);
    // Each openssl step runs in dir with a 30 s limit and counts only on a normal exit with code
    // 0. The && chain stops at the first failing step.
    auto run = [&dir](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    // The stack matches the host against DNS names only, even for an address.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // Makes a self-signed CA and an unencrypted server key with a request, then signs the request
    // with the extension file. The certificates are valid for two days.
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=kuruten test CA",
                "-keyout", "ca.key", "-out", "ca.pem"}) &&
           run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out",
                "server.csr"}) &&
           run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                "2", "-extfile", "server.ext", "-out", "server.pem"});
}

} // namespace SipTest

TTlsFront::TTlsFront(const QString& certDir) : FCertDir(certDir)
{
    // The probe listener closes when the constructor ends, freeing the port for socat to take in
    // Start.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    FPort = probe.serverPort();
}

TTlsFront::~TTlsFront()
{
    // Kills socat if it is still running, so no listener outlives the test.
    if (FProc && FProc->state() != QProcess::NotRunning) {
        FProc->kill();
        FProc->waitForFinished(5000);
    }
}

bool TTlsFront::Start(int tcpPort)
{
    FProc = std::make_unique<QProcess>();
    FProc->setProcessChannelMode(QProcess::MergedChannels);
    FProc->setStandardOutputFile(FCertDir + QStringLiteral("/socat.log"));
    // socat accepts TLS on FPort with the server certificate, forks per connection without
    // checking client certificates, and forwards each connection to plain TCP on tcpPort. Its
    // output goes to socat.log.
    FProc->start(QStringLiteral("socat"),
                 {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2/server.pem,key=%2/server.key,"
                                 "verify=0")
                      .arg(FPort)
                      .arg(FCertDir),
                  QStringLiteral("TCP:127.0.0.1:%1").arg(tcpPort)});
    if (!FProc->waitForStarted(5000)) return false;
    // Waits until FPort can no longer be bound, meaning socat is listening, or until socat has
    // exited. Success is then judged by whether the process is still running.
    SipTest::WaitFor([this] {
        QTcpServer probe;
        return !probe.listen(QHostAddress::LocalHost, FPort) || FProc->state() == QProcess::NotRunning;
    }, 5000);
    return FProc->state() == QProcess::Running;
}

TSipp::TSipp(const QString& scenarioXml, const QString& remote, int calls, QStringList extra)
    : FCalls(calls), FRemote(remote), FExtra(std::move(extra))
{
    // Ten characters of a UUID give each instance its own directory for the scenario and logs.
    FDir = TestEnv::Root() + QStringLiteral("/sipp-") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    QDir().mkpath(FDir);
    QFile f(FDir + QStringLiteral("/scenario.xml"));
    f.open(QIODevice::WriteOnly);
    f.write(scenarioXml.toUtf8());
    f.close();
    FPort = SipTest::FreeUdpPort();
    // The SIP port was free only while it was probed: keep it out of the media ports.
    do FMediaPort = SipTest::FreeRtpPort();
    while (FPort >= FMediaPort && FPort <= FMediaPort + 3);
}

TSipp::~TSipp()
{
    if (FProc && FProc->state() != QProcess::NotRunning) {
        FProc->kill();
        FProc->waitForFinished(5000);
    }
}

bool TSipp::Start()
{
    // A port probed free can be taken by another test's process before sipp
    // binds it: sipp then ends at once, and other ports are tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (StartOnce()) return true;
        // New ports are picked the same way as in the constructor, keeping the SIP port out of the
        // four media ports.
        FPort = SipTest::FreeUdpPort();
        do FMediaPort = SipTest::FreeRtpPort();
        while (FPort >= FMediaPort && FPort <= FMediaPort + 3);
    }
    return false;
}

bool TSipp::StartOnce()
{
    // The signalling and media sockets stay on the loopback address. A timeout after 40 s counts
    // as an error, and messages and errors are traced to msg.log and err.log in the instance
    // directory.
    QStringList args = {QStringLiteral("-sf"), FDir + QStringLiteral("/scenario.xml"),
                        QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-p"), QString::number(FPort),
                        QStringLiteral("-mi"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-mp"), QString::number(FMediaPort),
                        QStringLiteral("-m"), QString::number(FCalls),
                        QStringLiteral("-timeout"), QStringLiteral("40s"),
                        QStringLiteral("-timeout_error"),
                        QStringLiteral("-nostdin"),
                        QStringLiteral("-trace_msg"), QStringLiteral("-message_file"), FDir + QStringLiteral("/msg.log"),
                        QStringLiteral("-trace_err"), QStringLiteral("-error_file"), FDir + QStringLiteral("/err.log")};
    // Extra arguments come before the remote address, which, when given, is the last argument.
    args << FExtra;
    if (!FRemote.isEmpty()) args << FRemote;
    // Each attempt replaces the previous process object.
    FProc = std::make_unique<QProcess>();
    FProc->setWorkingDirectory(FDir);
    FProc->setProcessChannelMode(QProcess::MergedChannels);
    FProc->setStandardOutputFile(FDir + QStringLiteral("/out.log"));
    FProc->start(QStringLiteral("sipp"), args);
    if (!FProc->waitForStarted(5000)) return false;
    // Ready once its SIP port is taken.
    SipTest::WaitFor([this] {
        if (FProc->state() == QProcess::NotRunning) return true;
        // The port is probed with a TCP listener when Tcp() is true, and with a UDP bind
        // otherwise.
        if (Tcp()) {
            QTcpServer probe;
            return !probe.listen(QHostAddress::LocalHost, FPort);
        }
        QUdpSocket probe;
        return !probe.bind(QHostAddress::LocalHost, FPort);
    }, 5000);
    return FProc->state() == QProcess::Running;
}

bool TSipp::Finish(int timeoutMs)
{
    // Returns false if sipp was never started. A process still running at the timeout is killed
    // and counts as failure. Otherwise FExit keeps the exit code, and success needs a normal exit
    // with code 0.
    if (!FProc) return false;
    SipTest::WaitFor([this] { return FProc->state() == QProcess::NotRunning; }, timeoutMs);
    if (FProc->state() != QProcess::NotRunning) {
        FProc->kill();
        FProc->waitForFinished(5000);
        return false;
    }
    FExit = FProc->exitCode();
    return FProc->exitStatus() == QProcess::NormalExit && FExit == 0;
}

QString TSipp::Trace() const
{
    // A missing msg.log yields an empty string.
    QFile f(FDir + QStringLiteral("/msg.log"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

QString TSipp::Output() const
{
    QString all;
    // Only the last 3000 characters of each log are kept and appended, out.log first; a log that
    // cannot be opened is skipped.
    for (const char* name : {"/out.log", "/err.log"}) {
        QFile f(FDir + QLatin1String(name));
        if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll()).right(3000);
    }
    return all;
}
