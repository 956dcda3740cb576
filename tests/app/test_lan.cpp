// A server copy and a client copy sharing one database on the local Firebird
// server; call and refresh notices travel on loopback only.
#include "call_journal_u.h"
#include "clock_u.h"
#include "db_test_util.h"
#include "dm_cmn_u.h"
#include "frm_main_u.h"
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <unistd.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace ProgramTest;

namespace {
// Builds the settings-file text for one copy: the database path, then CLIENT=1 only for a client
// copy (still inside the KURUTEN_DB section), then a UDP section whose broadcast address is
// loopback. For example, LanIni("localhost:/d/lan.fdb", 40001, 40002, true) gives
// DB_PATH=localhost:/d/lan.fdb, CLIENT=1, CLIENT_PORT=40001 and SERVER_PORT=40002.
QByteArray LanIni(const QString& db, int clientPort, int serverPort, bool client)
{
    QByteArray ini = QStringLiteral("[KURUTEN_DB]\nDB_PATH=%1\n").arg(db).toUtf8();
    if (client) ini += "CLIENT=1\n";
    ini += QStringLiteral("[UDP]\nBROADCAST_ADDRESS=127.0.0.1\nCLIENT_PORT=%1\nSERVER_PORT=%2\n")
               .arg(clientPort)
               .arg(serverPort)
               .toUtf8();
    return ini;
}

int ServerScript(const char* action)
{
    // QProcess::execute blocks until the script ends and returns its exit code, or -2 if it could
    // not start and -1 if it crashed.
    return QProcess::execute(TestEnv::SourceDir() + "/scripts/firebird-server.sh", {QString::fromLatin1(action)});
}

// Whatever happens in a test that stops the server, it is running afterwards.
struct TServerStartedAtEnd
{
    // The exit code is ignored here, so a start that fails during clean-up does not fail the test.
    ~TServerStartedAtEnd() { ServerScript("start"); }
};
} // namespace

// Two separate processes share one database through the local server, and the test follows a call
// and a memo change from the server copy to the client copy.
TEST(Lan, ServerCallAndMemoChangeReachTheClient)
{
    REQUIRE_FB_SERVER();
    // The "localhost:" prefix reaches the database through the running server, so both processes
    // can open it at the same time.
    const QString db = QStringLiteral("localhost:") + DbTest::ServerFolder() + QStringLiteral("/lan.fdb");
    DbTest::CreateDatabase(db, TdmCmn::BaseTableStatements());
    const int clientPort = TestEnv::FreeUdpPort(); // the server copy sends from here
    const int serverPort = TestEnv::FreeUdpPort(); // clients listen here

    // Both copies get the same two ports; only the last argument makes the second one a client.
    TSession server(LanIni(db, clientPort, serverPort, false));
    TSession client(LanIni(db, clientPort, serverPort, true));
    auto serverProc = server.Start();
    // Waits up to 30 s for the startup banner; on failure, the session's message log is printed
    // with the assertion.
    ASSERT_TRUE(server.WaitForLog("Soft Phone Ver. ", 30000)) << server.Messages().toStdString();
    EXPECT_TRUE(server.LogText().contains("(ｻｰﾊﾞｰ)"));
    auto clientProc = client.Start();
    ASSERT_TRUE(client.WaitForLog("Soft Phone Ver. ", 30000)) << client.Messages().toStdString();
    // This line shows that the client copy set up its UDP side in client mode.
    ASSERT_TRUE(client.LogText().contains("InitNMUDP Client"));

    // A number handed to the server: logged there, shown on the client.
    ASSERT_EQ(server.Run({"/s", "0312345678"}), 0);
    ASSERT_TRUE(server.WaitForLog("LogNo1="));
    // Takes the first digit run after "LogNo1=" anywhere in the server log; this is the only call
    // so far, so it is this call's number, e.g. "LogNo1=17" gives "17".
    const QRegularExpression logNoRe("LogNo1=(\\d+)");
    const QString logNo = logNoRe.match(server.LogText()).captured(1);
    // captured(1) is empty when nothing matched, which would make every later query meaningless.
    ASSERT_FALSE(logNo.isEmpty());
    // The client must log the same number, the server's log number and port 1, which proves the
    // notice crossed loopback between the processes.
    ASSERT_TRUE(client.WaitForLog("★TelReceiveProc TelNo=0312345678 LogNo=" + logNo + " PortNo=1"));
    EXPECT_TRUE(client.WaitForLog("MSG_TEL_HEAD"));

    // A number handed to the client is not processed there.
    ASSERT_EQ(client.Run({"/s", "0399999999"}), 0);
    EXPECT_TRUE(client.WaitForLog(QStringLiteral("OnDemoActivate: clientのため処理抜ける")));

    // A memo change made on a server copy reloads the client's history.
    {
        // A third copy runs inside the test process on the server session's root, so it can call
        // form methods directly.
        TSettings settings(server.Root, TEnvValues{"SRV2", "127.0.0.1", "TESTER", "/tmp/"});
        settings.Initialize();
        TLog log(settings.LogFolder(), "SRV2");
        // This is reset to null before the log leaves scope, so the current-log pointer never
        // refers to a destroyed object.
        TLog::SetCurrent(&log);
        TMsgRecorder rec(mbNo);
        TAppState state;
        TdmCmn dm(settings);
        {
            TfrmMain frm(settings, state, dm);
            ASSERT_TRUE(frm.FormCreate());
            // Exactly one row means only the server's call was written; the number handed to the
            // client added nothing.
            EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG"), "1"); // the client wrote no row
            EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from TELS"), "1");
            // The count is taken before the edit, so the wait below reacts only to notices that
            // come after it.
            const qsizetype before = client.LogText().count("MSG_NOT_TEL_HEAD");
            // The responder fills the memo dialog and presses OK. It is cleared right after the
            // edit, so later dialogs are not answered automatically.
            Msg::SetDialogResponder([](QDialog& dlg) {
                dlg.findChild<QPlainTextEdit*>("mmoMemo")->setPlainText(QStringLiteral("折り返し電話"));
                dlg.findChild<QPushButton*>("btnOk")->click();
                return dlg.result();
            });
            frm.EditCallMemo(logNo, QString());
            Msg::SetDialogResponder({});
            EXPECT_EQ(DbTest::Scalar(dm, "select TEL_MEMO from LOG where LOG_NO = " + logNo), QStringLiteral("折り返し電話"));
            // Polls every 50 ms for up to 15 s until the client has logged one more notice than
            // before.
            QElapsedTimer t;
            t.start();
            while (client.LogText().count("MSG_NOT_TEL_HEAD") == before && t.elapsed() < 15000) QThread::msleep(50);
            EXPECT_GT(client.LogText().count("MSG_NOT_TEL_HEAD"), before);
        }
        // The database is closed only after the inner block has destroyed the form that uses it.
        dm.CloseDatabase();
        TLog::SetCurrent(nullptr);
    }
    // The client reloads its history after the notice (it may still be at it).
    auto tail = [&] { return client.LogText().mid(client.LogText().lastIndexOf("MSG_NOT_TEL_HEAD")); };
    // tail() keeps the client log from the last notice onward, so the reload lines it checks must
    // come after that notice, not from startup.
    QElapsedTimer reload;
    reload.start();
    while (!tail().contains("TfraCust.MakeLogGrid end") && reload.elapsed() < 15000) QThread::msleep(50);
    EXPECT_TRUE(tail().contains("TfrmMain.RefreshTables begin"));
    EXPECT_TRUE(tail().contains("TfraCust.MakeLogGrid end"));

    // The client is stopped before the server, then the shared database is dropped.
    Stop(*clientProc);
    Stop(*serverProc);
    DbTest::DropDatabase(db);
}

// The test stops the database server under a running in-process copy and checks that calls are
// retried, journaled and later written in order.
TEST(Lan, CallSurvivesALostServerConnection)
{
    REQUIRE_FB_SERVER();
    // The server script needs root to stop and start the server, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "restarting the server needs root";
    const QString db = QStringLiteral("localhost:") + DbTest::ServerFolder() + QStringLiteral("/lost.fdb");
    DbTest::CreateDatabase(db, TdmCmn::BaseTableStatements());
    const QString root = TestEnv::FreshDataRoot();
    // Config written per user goes under the fresh root instead of the real home.
    qputenv("XDG_CONFIG_HOME", (root + "/cfg").toUtf8());
    TSettings settings(root, TEnvValues{"SRV", "127.0.0.1", "TESTER", "/tmp/"});
    QDir().mkpath(settings.DataFolder());
    {
        // The scope closes the file so its content is written before Initialize reads it.
        QFile ini(settings.SettingsFile());
        ini.open(QIODevice::WriteOnly);
        // Two fresh ports that nobody listens on; this test checks no notices.
        ini.write(LanIni(db, TestEnv::FreeUdpPort(), TestEnv::FreeUdpPort(), false));
    }
    settings.Initialize();
    TLog log(settings.LogFolder(), "SRV");
    TLog::SetCurrent(&log);
    TMsgRecorder boxes(mbNo);
    TAppState state;
    TdmCmn dm(settings);
    auto script = [](const char* action) {
        return QProcess::execute(TestEnv::SourceDir() + "/scripts/firebird-server.sh", {action});
    };
    {
        TfrmMain frm(settings, state, dm);
        ASSERT_TRUE(frm.FormCreate());
        // Boxes from startup are cleared, so the checks below report only boxes raised by calls.
        boxes.Shown.clear(); // questions of the schema upgrade

        // Restarted under the running program: one reconnection, one retry, the call goes through.
        ASSERT_EQ(script("stop"), 0);
        // The restart happens after FormCreate, so the program's open connection is stale when the
        // call arrives.
        ASSERT_EQ(script("start"), 0);
        frm.TelReceiveProc("0311112222", "", 1, "");
        // A count of exactly one shows that the retry did not write the call twice.
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0311112222'"), "1");
        for (const auto& b : boxes.Shown) ADD_FAILURE() << b.Text.toStdString();

        // Down for good: the retry fails too; the call waits in the journal, no box.
        TServerStartedAtEnd guard;
        // The guard is declared after the form, so it is destroyed first and the server is started
        // again even if an assertion returns early.
        ASSERT_EQ(script("stop"), 0);
        frm.SubmitIncomingCall("0322223333", "", 1, "");
        // logText reopens and rereads the whole current log file on each poll.
        QFile f(log.CurrentFile());
        QElapsedTimer t;
        t.start();
        auto logText = [&] {
            f.open(QIODevice::ReadOnly);
            const QByteArray all = f.readAll();
            f.close();
            return QString::fromUtf8(all);
        };
        // The wait runs this thread's events in 50 ms slices, so queued work in this process can
        // go on while the test waits.
        while (!logText().contains("データベースの再接続を待って記録します TelNo=0322223333") && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(logText().contains("データベースの再接続を待って記録します TelNo=0322223333"));
        for (const auto& b : boxes.Shown) ADD_FAILURE() << b.Text.toStdString();
        // The number is still shown to the user although it is not in the database yet.
        EXPECT_EQ(frm.findChild<QLineEdit*>("edtCall")->text(), "0322223333");

        // Back again: the waiting call goes in by itself, then the next one.
        ASSERT_EQ(script("start"), 0);
        // This wait has no assertion of its own; the row checks below fail if the reconnection
        // never came.
        t.restart();
        while (!logText().contains("TCallRecorder: データベースに再接続しました") && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        frm.TelReceiveProc("0344445555", "", 1, "");
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0322223333'"), "1");
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0344445555'"), "1");
        // A lower LOG_NO for the journaled call shows that it was written before the call that
        // came after the reconnection.
        EXPECT_LT(DbTest::Scalar(dm, "select LOG_NO from LOG where TEL_NO = '0322223333'").toInt(),
                  DbTest::Scalar(dm, "select LOG_NO from LOG where TEL_NO = '0344445555'").toInt());
    }
    dm.CloseDatabase();
    TLog::SetCurrent(nullptr);
    DbTest::DropDatabase(db);
}

// Five calls arrive while the server is down. The test checks that they are shown, journaled
// without boxes or notices, and then written with their arrival times, in order and once each.
TEST(Lan, CallsDuringAServerOutageAreKeptAndWrittenInOrderWhenItReturns)
{
    REQUIRE_FB_SERVER();
    if (geteuid() != 0) GTEST_SKIP() << "stopping the server needs root";
    const QString db = QStringLiteral("localhost:") + DbTest::ServerFolder() + QStringLiteral("/outage.fdb");
    DbTest::CreateDatabase(db, TdmCmn::BaseTableStatements());
    const int clientPort = TestEnv::FreeUdpPort();
    const int serverPort = TestEnv::FreeUdpPort();
    // A client's ear for the server copy's notices.
    QUdpSocket ear;
    // This socket listens on the port where clients listen, so it receives the server copy's
    // notices.
    ASSERT_TRUE(ear.bind(QHostAddress::LocalHost, quint16(serverPort)));
    QStringList notices;
    // The slot runs only while events are processed, which waitFor does; each datagram is kept as
    // Latin-1 text.
    QObject::connect(&ear, &QUdpSocket::readyRead, [&] {
        while (ear.hasPendingDatagrams()) notices << QString::fromLatin1(ear.receiveDatagram().data());
    });

    const QString root = TestEnv::FreshDataRoot();
    qputenv("XDG_CONFIG_HOME", (root + "/cfg").toUtf8());
    TSettings settings(root, TEnvValues{"SRV", "127.0.0.1", "TESTER", "/tmp/"});
    QDir().mkpath(settings.DataFolder());
    {
        QFile ini(settings.SettingsFile());
        ini.open(QIODevice::WriteOnly);
        ini.write(LanIni(db, clientPort, serverPort, false));
    }
    settings.Initialize();
    TLog log(settings.LogFolder(), "SRV");
    TLog::SetCurrent(&log);
    TMsgRecorder boxes(mbNo);
    TAppState state;
    TdmCmn dm(settings);
    // t0 is 08:00:00 today, the arrival time of the first call.
    const QDateTime t0(QDate::currentDate(), QTime(8, 0, 0));
    const QStringList numbers{"0311110001", "0311110002", "0311110003", "0311110004", "0311110005"};
    {
        // Declared before the form, the guard is destroyed after it, so the server starts again
        // once the form is gone.
        TServerStartedAtEnd guard;
        TfrmMain frm(settings, state, dm);
        ASSERT_TRUE(frm.FormCreate());
        boxes.Shown.clear();
        // waitFor processes events until cond holds or ms have passed, then returns cond's final
        // value.
        auto waitFor = [](auto cond, int ms) {
            QElapsedTimer t;
            t.start();
            while (!cond() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return cond();
        };
        auto* status = frm.findChild<QLabel*>("stbDbState");
        // While the database is reachable, the status label either does not exist yet or is
        // hidden.
        EXPECT_TRUE(status == nullptr || status->isHidden());

        ASSERT_EQ(ServerScript("stop"), 0);
        {
            // Each call arrives at its own time, one after the other.
            TClockOverride clock(t0);
            for (int i = 0; i < numbers.size(); ++i) {
                // Calls are stamped 10 s apart: i=0..4 gives 08:00:00, 08:00:10, up to 08:00:40.
                clock.Set(t0.addSecs(10 * i));
                frm.SubmitIncomingCall(numbers[i], "", 1, "");
            }
            // The last number in edtCall is taken as the sign that all five submissions were
            // handled.
            ASSERT_TRUE(waitFor([&] { return frm.findChild<QLineEdit*>("edtCall")->text() == numbers.last(); }, 60000));
        }
        // Shown as usual, one status, no box, nothing sent yet.
        EXPECT_EQ(frm.findChild<QLabel*>("pnlCallName")->text(), settings.UnknownName);
        // The label is looked up again, because it may have been created only after the outage
        // began.
        status = frm.findChild<QLabel*>("stbDbState");
        ASSERT_NE(status, nullptr);
        EXPECT_FALSE(status->isHidden());
        EXPECT_EQ(status->text(), QStringLiteral("データベースに接続できません。再接続中…"));
        for (const auto& b : boxes.Shown) ADD_FAILURE() << b.Text.toStdString();
        // No TEL notice may be sent for a call before it has a row.
        EXPECT_TRUE(notices.filter(QRegularExpression("^TEL")).isEmpty());
        {
            QFile journal(TCallJournal::PathFor(settings));
            ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
            // Records after the first are counted by "\nQ\t"; five calls give four matches plus
            // one.
            EXPECT_EQ(journal.readAll().count("\nQ\t") + 1, numbers.size());
        }

        // The server returns: the calls go in by themselves, in order, once each.
        ASSERT_EQ(ServerScript("start"), 0);
        ASSERT_TRUE(waitFor([&] { return status->isHidden(); }, 60000));
        // At least one TEL notice per call must arrive within 10 s after the reconnection.
        ASSERT_TRUE(waitFor([&] { return notices.filter(QRegularExpression("^TEL")).size() >= numbers.size(); }, 10000));
        for (const auto& b : boxes.Shown) ADD_FAILURE() << b.Text.toStdString();
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG"), QString::number(numbers.size()));
        int previous = 0;
        for (int i = 0; i < numbers.size(); ++i) {
            SCOPED_TRACE(numbers[i].toStdString());
            const QString where = " from LOG where TEL_NO = '" + numbers[i] + "'";
            EXPECT_EQ(DbTest::Scalar(dm, "select count(*)" + where), "1");
            // The time it came in, not the time it was written.
            EXPECT_EQ(DbTest::Scalar(dm, "select DT_FROM" + where),
                      DbTest::Scalar(dm, "select cast(" + SqlDateTime(t0.addSecs(10 * i)) +
                                             " as timestamp) from RDB$DATABASE"));
            const int logNo = DbTest::Scalar(dm, "select LOG_NO" + where).toInt();
            // Strictly rising LOG_NO values show the calls were written in arrival order.
            EXPECT_GT(logNo, previous);
            previous = logNo;
            // A notice has the form TEL, then number, comma, LOG_NO, comma, port 1; for example
            // "TEL0311110003,3,1".
            EXPECT_TRUE(notices.contains("TEL" + numbers[i] + "," + QString::number(logNo) + ",1"))
                << notices.join(' ').toStdString();
        }
        QFile journal(TCallJournal::PathFor(settings));
        // An empty journal means that every waiting call was removed once it was written.
        EXPECT_EQ(journal.size(), 0);

        // Business as usual afterwards.
        frm.TelReceiveProc("0399990000", "", 1, "");
        // A new call after the outage is written directly.
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0399990000'"), "1");
    }
    // The form was destroyed at the block end, and the guard after it, so the server is running
    // again before the database is closed and dropped.
    dm.CloseDatabase();
    TLog::SetCurrent(nullptr);
    DbTest::DropDatabase(db);
}
