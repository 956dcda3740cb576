// The real program in two processes: single instance and hand-off.
#include "db_test_util.h"
#include "program_fixture.h"
#include "single_instance_u.h"
#include "startup_u.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ProgramTest;

TEST(Process, SecondStartHandsOverOrWarns)
{
    TSession s;
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForLog("TfrmMain.FormCreate"));
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));

    // A plain number, "/S" in any letter case.
    EXPECT_EQ(s.Run({"/S", "0312345678"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0312345678 LogNo= PortNo=1 CalledReadName="));

    // Not a hand-off: no parameters, or three.
    EXPECT_EQ(s.Run({}), 1);
    EXPECT_EQ(s.Run({"/s", "0312345678", "extra"}), 1);
    EXPECT_EQ(s.Messages().count(QStringLiteral("warning\tくるてんはすでに実行しています。")), 2);

    // Commands, odd texts and a 5000-byte number: the first copy keeps running.
    EXPECT_EQ(s.Run({"/s", "kuruten:unknown?x=1"}), 0);
    EXPECT_EQ(s.Run({"/s", "03'12 34\"56"}), 0);
    EXPECT_EQ(s.Run({"/s", QString(5000, QChar('9'))}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=03'12 34\"56 LogNo="));
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=" + QString(4096, QChar('9')) + " LogNo="));

    // A peer that sends garbage, and one that sends nothing, are dropped.
    const QString sock = s.Root + "/rt/" + TSingleInstance::InstanceName("kuruten3") + ".sock";
    {
        QLocalSocket garbage;
        garbage.connectToServer(sock);
        ASSERT_TRUE(garbage.waitForConnected(2000));
        garbage.write("this is not a packet at all");
        garbage.waitForBytesWritten(1000);
        garbage.waitForDisconnected(5000);
    }
    {
        QLocalSocket silent;
        silent.connectToServer(sock);
        ASSERT_TRUE(silent.waitForConnected(2000));
        EXPECT_TRUE(silent.waitForDisconnected(TSingleInstance::kIdleMs + 3000));
    }
    EXPECT_TRUE(s.WaitForLog("hand-off packet malformed"));
    EXPECT_EQ(s.Run({"/s", "0399999999"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0399999999 "));
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
}

TEST(Process, KilledCopyDoesNotBlockTheNextStart)
{
    TSession s;
    // The program itself is killed: a supervisor would start it again, and
    // its child dies only after the supervisor is gone.
    s.Extra.insert("KURUTEN_NO_SUPERVISOR", "1");
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));
    first->kill(); // SIGKILL: no clean-up at all
    first->waitForFinished(5000);

    auto second = s.Start();
    QThread::msleep(300);
    EXPECT_TRUE(s.WaitForLog("TfrmMain.ReadRegistry"));
    EXPECT_EQ(s.Run({"/s", "0311112222"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0311112222 "));
    EXPECT_FALSE(s.Messages().contains(QStringLiteral("すでに実行しています")));
    Stop(*second);
}

TEST(Process, AcknowledgedHandOffIsWrittenAfterACrash)
{
    TSession s;
    // Killed for good: no supervisor starts it again behind the test's back.
    s.Extra.insert("KURUTEN_NO_SUPERVISOR", "1");
    // Calls are taken and acknowledged, never run: the crash comes between.
    s.Extra.insert("KURUTEN_HOLD_CALLS", "1");
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForLog("TfrmMain.FormCreate"));
    // The first right away (it may come during the start), the second once up.
    ASSERT_EQ(s.Run({"/s", "0311112222"}), 0);
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));
    ASSERT_EQ(s.Run({"/s", "0322223333"}), 0);
    first->kill(); // SIGKILL right after the acknowledgement
    first->waitForFinished(5000);
    EXPECT_FALSE(s.LogText().contains("LogNo1="));

    s.Extra.remove("KURUTEN_HOLD_CALLS");
    for (int start = 2; start <= 3; ++start) {
        auto next = s.Start();
        ASSERT_TRUE(s.WaitForLogCount("Soft Phone Ver. ", start, 30000));
        Stop(*next);
    }
    EXPECT_EQ(s.LogText().count("TCallRecorder: 待っていた通話を記録しました"), 2);

    TEnvValues env{"PC01", "127.0.0.1", "TESTER", TestEnv::SourceDir() + "/resources/"};
    TSettings settings(s.Root, env);
    settings.Initialize();
    TdmCmn dm(settings);
    ASSERT_TRUE(dm.OpenDatabase());
    // Each once, in the order they came.
    EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0311112222' and TEL_TYPE = '着信'"), "1");
    EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0322223333' and TEL_TYPE = '着信'"), "1");
    EXPECT_EQ(DbTest::Scalar(dm, "select first 1 TEL_NO from LOG order by LOG_NO"), "0311112222");
    EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG"), "2");
    dm.CloseDatabase();
}

TEST(Process, HandleThatIsNotANumberIsAnError)
{
    TSession s;
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));
    QFile ini(s.DataFolder() + "/kuruten3.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(TestEnv::LoopbackUdpIni() + "[HANDLE]\nMAIN_FORM=not-a-number\n");
    ini.close();
    EXPECT_EQ(s.Run({"/s", "0312345678"}), 1);
    EXPECT_TRUE(s.Messages().contains(QStringLiteral("error\tくるてんのハンドルを取得できませんでした。")));
    Stop(*first);
}

TEST(Process, UnusableDataRootEndsTheStartWithAClearError)
{
    TSession s;
    QDir(s.Root + "/hoshiba").removeRecursively();
    QFile blocker(s.Root + "/hoshiba");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(s.Run({}), 2);
    EXPECT_TRUE(s.Messages().contains(s.Root + "/hoshiba")) << s.Messages().toStdString();
}

TEST(Process, StartThatFailsAtTheDatabaseWritesNothing)
{
    TSession s(TestEnv::LoopbackUdpIni() + "[KURUTEN_DB]\nDB_PATH=/nonexistent/folder/KURUDB.FDB\nLAN=0\n");
    EXPECT_EQ(s.Run({}), 1);
    EXPECT_TRUE(s.Messages().contains(QStringLiteral("error\tデータベースへの接続に失敗しました。")))
        << s.Messages().toStdString();
    EXPECT_TRUE(s.Messages().contains(QStringLiteral("kuruten3.iniファイルの設定を確認してください。")));
    QFile ini(s.DataFolder() + "/kuruten3.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("AUDIO_OUT_VOL"));
    EXPECT_FALSE(QFileInfo::exists(s.Root + "/cfg/hoshiba/kuruten3.conf"));
}

TEST(Process, TwoParametersWithoutARunningCopy)
{
    // With sign-in required they are a user ID and a password: unknown here.
    {
        TSession s(TestEnv::LoopbackUdpIni() + "[BASIC]\nLOGIN_AUTH=1\n");
        EXPECT_EQ(s.Run({"/s", "0312345678"}), 1);
        EXPECT_TRUE(s.Messages().contains(
            QStringLiteral("warning\tユーザIDかパスワードが無効です。もしくは有効期限が過ぎています。")));
        EXPECT_TRUE(s.LogText().contains("reboot Halt"));
        EXPECT_FALSE(QFileInfo::exists(s.Root + "/cfg/hoshiba/kuruten3.conf"));
    }
    // Without sign-in the program starts normally and the number is not a call.
    {
        TSession s;
        auto p = s.Start({"/s", "0312345678"});
        ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));
        QThread::msleep(300);
        EXPECT_FALSE(s.LogText().contains("★TelReceiveProc"));
        Stop(*p);
    }
}

TEST(Process, CopyStartedHiddenStillSetsUpItsSoftphone)
{
    TSession s(TestEnv::LoopbackUdpIni() + "[BASIC]\nJOUCHU=1\nJOUCHU_KIDOU=1\n");
    auto p = s.Start();
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. "));
    // No account yet: the first-show step asks for the communication settings.
    QElapsedTimer t;
    t.start();
    while (!s.Messages().contains(QStringLiteral("通信のための設定されていません")) && t.elapsed() < 15000)
        QThread::msleep(50);
    EXPECT_TRUE(s.Messages().contains(QStringLiteral("通信のための設定されていません")));
    EXPECT_TRUE(s.LogText().contains("LoadSIPAccount"));
    Stop(*p);
}

namespace {
const QString kNoAccountBox = QStringLiteral("通信のための設定されていません");

// Lines of the message log that begin so.
qsizetype Lines(const TSession& s, const QString& head)
{
    const QStringList lines = s.Messages().split('\n');
    return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(head); });
}

// The program under its supervisor pid; 0 when there is none (yet).
qint64 ChildOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts).value(0).toLongLong();
}

// Stops the program with SIGTERM; true when it then ended by itself with 0.
bool StopsCleanly(QProcess& p, int ms = 60000)
{
    p.terminate();
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

TEST(Process, HandOffThatOpensABoxIsAnsweredAndTheCopyLivesOn)
{
    // Every box stays open 5 s, longer than a silent peer may take.
    TSession s;
    s.Extra["KURUTEN_MSG_HOLD_MS"] = "5000";
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForMessage("closed\t" + kNoAccountBox, 30000)) << s.Messages().toStdString();

    // Without a registration a dial ends in a box saying the phone is
    // offline; a hang-up without a call does nothing.
    const struct { const char* Command; bool Box; } commands[] = {
        {"kuruten:HangUp", false},
        {"kuruten:Dial?TelNo=0312345678", true},
    };
    auto shown = [&s] { return Lines(s, "error\t") + Lines(s, "warning\t"); };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.Command);
        const qsizetype boxes = shown();
        const qsizetype closed = Lines(s, "closed\t");
        EXPECT_EQ(s.Run({"/s", c.Command}), 0);
        ASSERT_EQ(first->state(), QProcess::Running);
        if (!c.Box) {
            EXPECT_EQ(shown(), boxes) << s.Messages().toStdString();
            continue;
        }
        // The sender had its answer while the box was still open.
        EXPECT_GT(shown(), boxes) << s.Messages().toStdString();
        EXPECT_EQ(Lines(s, "closed\t"), closed);
        ASSERT_TRUE(TSession::WaitUntil([&] { return Lines(s, "closed\t") > closed; }, 20000));
        ASSERT_EQ(first->state(), QProcess::Running);
    }
    // The copy goes on taking hand-offs.
    EXPECT_EQ(s.Run({"/s", "0312345678"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0312345678 "));
    EXPECT_TRUE(StopsCleanly(*first));
}

TEST(Process, StopSignalWhileABoxIsOpenEndsTheProgram)
{
    // Boxes stay open: a box during the start (the new database's question),
    // at the window's first show, and in the message loop (a copy started
    // hidden asks for the missing account from there).
    struct Case
    {
        const char* name;
        QByteArray ini;
        bool databaseExists;
        QString box;
    };
    const Case cases[] = {
        {"during the start", QByteArray(), false, QStringLiteral("info\t対応内容登録が機能追加されました。")},
        {"at the first show", QByteArray(), true, "error\t" + kNoAccountBox},
        {"in the message loop", "[BASIC]\nJOUCHU=1\nJOUCHU_KIDOU=1\n", true, "error\t" + kNoAccountBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSession s(TestEnv::LoopbackUdpIni() + c.ini);
        if (c.databaseExists) {
            auto first = s.Start();
            ASSERT_TRUE(s.WaitForLog("LoadSIPAccount", 60000));
            ASSERT_TRUE(StopsCleanly(*first));
        }
        s.Extra["KURUTEN_MSG_HOLD_MS"] = "600000";
        const qsizetype shutdowns = s.LogText().count("TfrmMain.HeapFreeProc");
        const qsizetype asked = Lines(s, c.box);
        auto p = s.Start();
        ASSERT_TRUE(s.WaitUntil([&] { return Lines(s, c.box) > asked; }, 60000)) << s.Messages().toStdString();
        EXPECT_TRUE(StopsCleanly(*p, 20000));
        // The box closed and the normal shutdown ran.
        EXPECT_EQ(Lines(s, "closed\t"), 1) << s.Messages().toStdString();
        EXPECT_EQ(s.LogText().count("TfrmMain.HeapFreeProc"), shutdowns + 1);
        EXPECT_TRUE(QFileInfo::exists(s.Root + "/cfg/hoshiba/kuruten3.conf"));
    }
}

TEST(Process, StopSignalAtAnyMomentOfTheStartEndsCleanly)
{
    // The moments: as the program's first line is written, while the
    // database is being created, while the window is set up, just before the
    // message loop. (Earlier, while the system still loads the program, the
    // system's own default ends it: nothing has been written then.)
    const char* moments[] = {"GTelDbPath=", "CREATE TABLE", "TfrmMain.InitNMUDP", "Soft Phone Ver. "};
    for (const char* moment : moments) {
        SCOPED_TRACE(moment);
        TSession s;
        auto p = s.Start();
        ASSERT_TRUE(s.WaitUntil([&] { return s.LogText().contains(QString::fromLatin1(moment)); }, 60000));
        EXPECT_TRUE(StopsCleanly(*p)) << s.LogText().right(2000).toStdString();
        EXPECT_FALSE(s.LogText().contains("InitTables error"));

        // Nothing was left half-written: the next start runs and logs a call.
        const qsizetype started = s.LogText().count("Soft Phone Ver. ");
        auto again = s.Start();
        ASSERT_TRUE(s.WaitForLogCount("Soft Phone Ver. ", started + 1, 60000)) << s.Messages().toStdString();
        EXPECT_EQ(s.Run({"/s", "0312345678"}), 0);
        EXPECT_TRUE(s.WaitForLog("LogNo1="));
        EXPECT_FALSE(s.Messages().contains(QStringLiteral("データベースへの接続に失敗しました")));
        EXPECT_TRUE(StopsCleanly(*again));
    }
}

TEST(Process, WithoutASessionFolderTheLockAndSocketArePrivate)
{
    TSession s;
    const QString tmp = s.Root + "/tmp";
    QDir().mkpath(tmp);
    ::chmod(QFile::encodeName(tmp).constData(), 01777);
    s.Removed << "XDG_RUNTIME_DIR";
    s.Extra["TMPDIR"] = tmp;
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. ", 60000));
    const QString dir = tmp + "/kuruten3-" + QString::number(::geteuid());
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + TSingleInstance::InstanceName("kuruten3") + ".sock"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + TSingleInstance::InstanceName("kuruten3") + ".lock"));
    // Nothing of ours directly in the shared folder.
    EXPECT_EQ(QDir(tmp).entryList({"kuruten3*"}, QDir::AllEntries | QDir::System), QStringList{dir.mid(tmp.size() + 1)});
    EXPECT_EQ(s.Run({"/s", "0312345678"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0312345678 "));
    EXPECT_TRUE(StopsCleanly(*first));
}

TEST(Process, FailedRestartIsAnExecErrorNotACrash)
{
    TMsgRecorder boxes;
    const QString dir = TestEnv::FreshDataRoot();
    QFile notExecutable(dir + "/kuruten3");
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    struct Case { QString exe; int code; };
    const Case cases[] = {{dir + "/missing/kuruten3", ENOENT}, {dir + "/kuruten3", EACCES}};
    for (const Case& c : cases) {
        bool started = true;
        EXPECT_NO_THROW(started = RestartProgram(c.exe, {"admin", "secret"}));
        EXPECT_FALSE(started);
        EXPECT_TRUE(boxes.Saw(QStringLiteral("Exec Error %1").arg(c.code))) << c.exe.toStdString();
    }
}

TEST(Process, WithoutANotificationAreaASecondStartRaisesTheRunningWindow)
{
    // Offscreen there is no notification area: the resident copy that starts
    // hidden could not be reached otherwise.
    TSession s(TestEnv::LoopbackUdpIni() + "[BASIC]\nJOUCHU=1\nJOUCHU_KIDOU=1\n");
    auto first = s.Start();
    ASSERT_TRUE(s.WaitForMessage(kNoAccountBox, 60000)) << s.Messages().toStdString();
    EXPECT_FALSE(s.LogText().contains("TfrmMain.Open1Click end"));
    EXPECT_EQ(s.Run({}), 1);
    EXPECT_TRUE(s.Messages().contains(QStringLiteral("warning\tくるてんはすでに実行しています。")));
    EXPECT_TRUE(s.WaitForLog("TfrmMain.Open1Click end"));
    EXPECT_TRUE(StopsCleanly(*first));
}

TEST(Process, AProgramThatEndedNormallyIsNotStartedAgainWhateverALibraryDoesAtExit)
{
    // A library's exit handler that aborts would look like a crash to the
    // supervisor, which would start the program again after its user ended it.
    TSession s;
    s.Extra["LD_PRELOAD"] = ABORT_AT_EXIT_LIB;
    auto p = s.Start();
    ASSERT_TRUE(s.WaitForLog("LoadSIPAccount", 60000));
    const qint64 program = ChildOf(p->processId());
    ASSERT_GT(program, 0);
    // The program alone ends normally, its supervisor is not told.
    ::kill(pid_t(program), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(s.LogText().count("TfrmMain.HeapFreeProc"), 1);
}

TEST(Process, AProgramThatStopsAnsweringIsEndedAndStartedAgain)
{
    TSession s;
    s.Extra["LD_PRELOAD"] = MISBEHAVING_LIB;
    s.Extra["KURUTEN_HEARTBEAT_TIMEOUT_MS"] = "10000";
    s.Extra["KURUTEN_HEARTBEAT_KILL_MS"] = "2000";
    s.Extra["KURUTEN_RESTART_DELAY_MS"] = "100";
    auto p = s.Start();
    ASSERT_TRUE(s.WaitForMessage(kNoAccountBox, 60000)) << s.Messages().toStdString();
    QThread::msleep(1500); // the message loop has beaten by now
    const qint64 hung = ChildOf(p->processId());
    ASSERT_GT(hung, 0);
    // Its main thread spins; its other threads and its signal handler for
    // SIGTERM still run, so nothing of it looks dead.
    ASSERT_EQ(::syscall(SYS_tgkill, pid_t(hung), pid_t(hung), SIGRTMIN + 5), 0);

    const QString why = QStringLiteral("前回のくるてん３は 10 秒間応答しなかったため終了させました。自動で起動し直しました。");
    ASSERT_TRUE(s.WaitForLog(why, 60000)) << s.LogText().right(2000).toStdString();
    EXPECT_NE(ChildOf(p->processId()), hung);
    EXPECT_NE(::kill(pid_t(hung), 0), 0); // ended, not left spinning
    // The user is told once, after the window came up again.
    ASSERT_TRUE(s.WaitForMessage("warning\t" + why, 30000)) << s.Messages().toStdString();
    EXPECT_EQ(Lines(s, "warning\t" + why), 1);
    EXPECT_EQ(s.Run({"/s", "0312345678"}), 0);
    EXPECT_TRUE(s.WaitForLog("★TelReceiveProc TelNo=0312345678 "));
    EXPECT_TRUE(StopsCleanly(*p));
}

TEST(Process, TheSupervisorNeverGivesUpButWaitsLongerBetweenStarts)
{
    // Seven starts in a row die at once; the eighth runs.
    TSession s;
    s.Extra["LD_PRELOAD"] = MISBEHAVING_LIB;
    s.Extra["KURUTEN_TEST_CRASHES"] = "7";
    s.Extra["KURUTEN_TEST_CRASH_COUNT_FILE"] = s.Root + "/crashes";
    s.Extra["KURUTEN_RESTART_DELAY_MS"] = "100";
    s.Extra["KURUTEN_RESTART_DELAY_MAX_MS"] = "800";
    QProcess p;
    p.setProcessEnvironment(s.Env());
    p.setStandardErrorFile(s.Root + "/stderr.txt");
    p.start(TestEnv::ProgramPath(), {});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(s.WaitForLog("Soft Phone Ver. ", 60000));
    EXPECT_EQ(QFileInfo(s.Root + "/crashes").size(), 7);

    // Every restart is on the supervisor's standard error, the waits growing
    // to their longest and staying there.
    QFile errors(s.Root + "/stderr.txt");
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    QStringList waits;
    for (const QString& line : QString::fromUtf8(errors.readAll()).split('\n'))
        if (line.startsWith("kuruten3: ended by signal 11; starting it again in "))
            waits << line.mid(line.lastIndexOf(" in ") + 4);
    EXPECT_EQ(waits, QStringList({"0.1 s", "0.2 s", "0.4 s", "0.8 s", "0.8 s", "0.8 s", "0.8 s"}));
    // The program's own log and the user hear of it once.
    const QString why = QStringLiteral("前回のくるてん３は異常終了しました（signal 11）。自動で起動し直しました。");
    EXPECT_EQ(s.LogText().count(why), 1);
    EXPECT_TRUE(s.LogText().contains(QStringLiteral("起動直後の終了が 7 回続きました。")));
    ASSERT_TRUE(s.WaitForMessage("warning\t" + why, 30000)) << s.Messages().toStdString();
    EXPECT_EQ(Lines(s, "warning\t" + why), 1);
    EXPECT_TRUE(StopsCleanly(p));
}

TEST(Process, StopSignalWhileTheSignInWindowIsOpenEndsTheProgram)
{
    // A shutdown, Ctrl+C, a session that ends; the first start makes the
    // database, the later ones open the one it left.
    TSession s(TestEnv::LoopbackUdpIni() + "[BASIC]\nLOGIN_AUTH=1\n");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const qsizetype asked = s.LogText().count("TfrmMain.LoginCheck begin");
        const qsizetype ends = s.LogText().count("TfrmMain.FormDestroy");
        auto p = s.Start();
        ASSERT_TRUE(s.WaitForLogCount("TfrmMain.LoginCheck begin", asked + 1, 60000)) << s.Messages().toStdString();
        QThread::msleep(300); // the window is up
        ::kill(pid_t(p->processId()), sig);
        if (!p->waitForFinished(20000)) {
            p->kill();
            p->waitForFinished(5000);
            FAIL() << "still running: " << s.LogText().right(2000).toStdString();
        }
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(s.LogText().count("TfrmMain.FormDestroy"), ends + 1); // the orderly end ran
        EXPECT_FALSE(s.Messages().contains(QStringLiteral("データベースへの接続に失敗しました")));
    }
}
