// The LAN role: the same database work against a real Firebird server on
// localhost. Skipped without a server unless KURUTEN_REQUIRE_FB_SERVER=1.
#include "cp932_u.h"
#include "db_start_u.h"
#include "db_test_util.h"
#include "fb_backup_u.h"

#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpSocket>
#include <QUuid>
#include <unistd.h>

namespace {
bool PortOpen()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), 3050);
    return s.waitForConnected(500);
}

// Runs scripts/firebird-server.sh from the source tree with one action word, forwards the script's
// output to the test's own channels, and waits up to 60 seconds. The result is the script's exit
// code, or -1 when QProcess reports a crash exit, so callers compare it with 0.
int Script(const char* action)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(TestEnv::SourceDir() + QStringLiteral("/scripts/firebird-server.sh"), {QString::fromLatin1(action)});
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

class TServer : public TDbFixture
{
protected:
    // The base fixture is set up first, then the cross-process lock is taken. A stale lock time of
    // 0 keeps a held lock from being taken over because of its age, and tryLock waits up to ten
    // minutes for another test process to release it; the test fails if it cannot get the lock.
    void SetUp() override
    {
        TDbFixture::SetUp();
        // Server tests run one at a time (one of them restarts the server).
        FLock.setStaleLockTime(0);
        ASSERT_TRUE(FLock.tryLock(600000));
    }
    // Steps run in this order for a reason. The module is reset first, before any server database
    // from NewName is dropped. The base teardown follows, and the lock is released last, so the
    // next waiting process starts only after this test's databases are gone.
    void TearDown() override
    {
        FDm.reset();
        for (const QString& n : FDbs) DbTest::DropDatabase(n);
        TDbFixture::TearDown();
        FLock.unlock();
    }
    QString NewName()
    {
        // The name has the form "localhost:<ServerFolder>/<first 12 hex digits of a fresh
        // UUID>.fdb". It is recorded before it is returned, so TearDown drops it even when the
        // test fails halfway.
        FDbs << QStringLiteral("localhost:") + DbTest::ServerFolder() + QStringLiteral("/") +
                    QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".fdb");
        return FDbs.last();
    }
    // A current database on the server, opened as a client copy.
    void UseCurrentOnServer()
    {
        // Creates a server database holding the current base tables. It then points the KURUTEN_DB
        // section at that database with LAN and CLIENT both set to "1", so the start routine
        // connects as a client copy.
        const QString name = NewName();
        DbTest::CreateDatabase(name, TdmCmn::BaseTableStatements());
        SetIni(QStringLiteral("KURUTEN_DB"), QStringLiteral("DB_PATH"), name);
        SetIni(QStringLiteral("KURUTEN_DB"), QStringLiteral("LAN"), QStringLiteral("1"));
        SetIni(QStringLiteral("KURUTEN_DB"), QStringLiteral("CLIENT"), QStringLiteral("1"));
        // An ASSERT inside this void helper only leaves the helper; the calling test carries on
        // after a failed connection. Clearing Rec->Shown afterwards means later checks see only
        // the messages the test itself causes.
        ASSERT_TRUE(ConnectDatabaseAtStart(NewDm(), *Settings));
        Rec->Shown.clear();
    }

    // A fixed path under /tmp, so every test process on this machine competes for the same lock.
    QLockFile FLock{QStringLiteral("/tmp/kuruten-fbserver-tests.lock")};
    QStringList FDbs;
};

TEST_F(TServer, UpgradesEarlierDatabaseOnTheServer)
{
    REQUIRE_FB_SERVER();
    // CheckUpgradeOf gets a name that is recorded for TearDown but has not been created yet.
    CheckUpgradeOf(NewName());
}

TEST_F(TServer, RecordsAndCp932ThroughTheServer)
{
    REQUIRE_FB_SERVER();
    UseCurrentOnServer();
    EXPECT_FALSE(Dm().UsesDefaultDatabase());
    // The name mixes half-width katakana, kanji, a circled digit, a wave character and a single
    // quote. It exercises both the CP932 conversion and the quoting of text sent to the server.
    const QString name = QStringLiteral("ﾀﾞﾐｰ髙①～'");
    ASSERT_TRUE(Dm().InsertTels({QStringLiteral("0312345678"), QString(), name, QString()}));
    Dm().sqlWork.SQL = QStringLiteral("select CALLER from TELS");
    Dm().sqlWork.Open();
    // The raw bytes of CALLER are compared with Cp932::Encode of the name, not the decoded text.
    // This shows the column holds CP932 bytes rather than a lossless Unicode round trip.
    EXPECT_EQ(Dm().sqlWork.FieldByName(QStringLiteral("CALLER")).AsBytes(), Cp932::Encode(name));
    Dm().sqlWork.Close();
    TdmCmn::TLog log;
    log.DT_FROM = QDateTime::currentDateTime();
    log.TEL_NO = QStringLiteral("0312345678");
    log.TEL_TYPE = QStringLiteral("着信");
    const int no = Dm().InsertLog(log);
    // The memo contains a quote and is read back through a separate Scalar query, so the update
    // must have quoted it correctly.
    Dm().UpdateTelMemo(no, QStringLiteral("折り返し'要"));
    EXPECT_EQ(Scalar(QStringLiteral("select TEL_MEMO from LOG where LOG_NO = %1").arg(no)), QStringLiteral("折り返し'要"));
    TAccount a;
    a.UserId = QStringLiteral("200");
    a.SipProxy = QStringLiteral("127.0.0.1");
    Dm().ReplaceAccount(a);
    // A 61-character UserId must make ReplaceAccount throw EDbError. GetAccount then still returns
    // "200", which shows the failed replace left the earlier row in place.
    a.UserId = QString(61, QLatin1Char('x'));
    EXPECT_THROW(Dm().ReplaceAccount(a), EDbError);
    ASSERT_TRUE(Dm().GetAccount(a));
    EXPECT_EQ(a.UserId, QStringLiteral("200"));
}

TEST_F(TServer, TwoCopiesRegisterTheSameNumber)
{
    REQUIRE_FB_SERVER();
    UseCurrentOnServer();
    // A second TdmCmn built from the same settings acts as the other copy. Neither copy finds the
    // number before the first insert.
    TdmCmn other(*Settings);
    TTels t;
    EXPECT_FALSE(Dm().GetTels(QStringLiteral("0312345678"), t));
    EXPECT_FALSE(other.GetTels(QStringLiteral("0312345678"), t));
    EXPECT_TRUE(Dm().InsertTels({QStringLiteral("0312345678"), QString(), QStringLiteral("先"), QString()}));
    // The second copy is refused by the key and reads the row instead.
    EXPECT_FALSE(other.InsertTels({QStringLiteral("0312345678"), QString(), QStringLiteral("後"), QString()}));
    ASSERT_TRUE(other.GetTels(QStringLiteral("0312345678"), t));
    // The second copy reads back the caller name written by the first copy, not its own.
    EXPECT_EQ(t.CALLER, QStringLiteral("先"));
}

TEST_F(TServer, ReconnectsAfterTheServerWasRestarted)
{
    REQUIRE_FB_SERVER();
    // Stopping and starting the server through the script needs root, so the test skips otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "restarting the server needs root";
    UseCurrentOnServer();
    TTels t;
    EXPECT_FALSE(Dm().GetTels(QStringLiteral("1"), t));
    ASSERT_EQ(Script("stop"), 0);
    // If the port still answers after the stop, the server was not under the script's control. The
    // test skips before the start action rather than restart a server it did not stop.
    if (PortOpen()) GTEST_SKIP() << "the server was not started by scripts/firebird-server.sh; not restarting it";
    ASSERT_EQ(Script("start"), 0);

    // The next operation fails on the dead attachment; the error goes to
    // the handler, which reconnects; later operations work.
    QString message;
    // The first call on the old attachment must throw. ADD_FAILURE records a test failure when it
    // returns instead, and the message is kept for the reconnect below.
    try {
        Dm().GetTels(QStringLiteral("1"), t);
        ADD_FAILURE() << "no error after the restart";
    } catch (const EDbError& e) {
        message = e.Message;
    }
    // Both words, "Error" and "connection", must appear in the error text. The full message is
    // printed on failure.
    EXPECT_TRUE(message.contains(QLatin1String("Error")) && message.contains(QLatin1String("connection")))
        << message.toStdString();
    // After the handler gets the message and reconnects, an insert and a read on the same module
    // must both succeed.
    Dm().ReDBConnect(message);
    EXPECT_TRUE(Dm().InsertTels({QStringLiteral("1"), QString(), QStringLiteral("x"), QString()}));
    EXPECT_TRUE(Dm().GetTels(QStringLiteral("1"), t));
}

TEST_F(TServer, BackupCopiesTheServersFileWhereItIs)
{
    REQUIRE_FB_SERVER();
    // Copying the server's database file needs root, so the test skips otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "reading the server's database file needs root";
    UseCurrentOnServer();
    for (int i = 0; i < 3; ++i) {
        TdmCmn::TLog log;
        log.DT_FROM = QDateTime::currentDateTime();
        log.TEL_NO = QStringLiteral("0312345678");
        log.TEL_TYPE = QStringLiteral("着信");
        Dm().InsertLog(log);
    }
    const QString target = TestEnv::FreshDataRoot() + QStringLiteral("/KURUDB.FDB");
    // The copy is taken from the module's live attachment into a fresh local data folder. The
    // three LOG rows inserted above are what the copy is later counted for.
    FbBackup::CopyDatabase(Dm().IBDatabase1, target);
    // The lock is ended on the server, and the copy opens here on its own.
    EXPECT_EQ(Scalar(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE")), QStringLiteral("0"));
    // The file path is taken out of the "host:path" name. No ".delta" file may remain beside the
    // server's database after the copy.
    const QString file = FbBackup::TDbName::Parse(Dm().DatabaseName()).Path;
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".delta")));
    TFbDatabase copy;
    copy.DatabaseName = target;
    // The copy is opened with the live database's connection parameters, and its LOG count must
    // equal the three rows inserted before the copy.
    copy.Params = Dm().IBDatabase1.Params;
    TFbTransaction tr(copy);
    TFbQuery q(copy, tr);
    q.SQL = QStringLiteral("select count(*) from LOG");
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 3);
    q.Close();
    copy.Close();
}
