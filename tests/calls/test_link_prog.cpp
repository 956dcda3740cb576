// The external program link against the receiving program on a private Xvfb
// with jwm: each entry type as a table of cases, the end requests, and the
// faults (a program that is not there, a window that never answers, a text
// folder that does not exist, numbers with shell characters).
#include "clock_u.h"
#include "db_test_util.h"
#include "template_db_test_util.h"
#include "link_prog_u.h"
#include "link_receiver_test_util.h"
#include "x_display_test_util.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// Handed to RunTestsOnPrivateDisplay in main. SetUp skips every LinkProg test while it is false,
// before any database is made.
bool gHaveX = false;

// The warning expected whenever a program cannot be started: a missing or non-executable path, and
// also a URL that the shell refuses to open.
const QString kStartFailed = QStringLiteral("プログラムの起動に失敗しました。");

// Each test gets a fresh copy of the template database, a temporary folder, one output file for
// the receiver programs and a new TLinkProg. Every row a test adds to INTERFACE is read by the
// link when ExecCustProg runs.
class LinkProg : public TDbFixture
{
protected:
    void SetUp() override
    {
        if (!gHaveX) GTEST_SKIP() << "no X display could be started (Xvfb, jwm)";
        TDbFixture::SetUp();
        // The template is copied over the default database file before the embedded database is
        // chosen, so each test starts from the same rows.
        TemplateDb::CopyTo(Settings->DefaultDatabaseFile());
        UseCurrentEmbedded();
        // The receiver programs write tagged lines (PID, ARGS, COPYDATA, MESSAGE, CLOSED) into
        // this file, and Received reads them back by tag. Tests that need a second receiver give
        // it its own file.
        Out = Dir.filePath("receiver.txt");
        Received = std::make_unique<TLinkReceiverFile>(Out);
        // Built last, once Dm and Settings point at this test's database.
        Link = std::make_unique<TLinkProg>(Dm(), *Settings);
    }
    void TearDown() override
    {
        // Received and Link are released before the base TearDown, so neither outlives the
        // database and settings it was built on. Dir goes with the fixture object afterwards.
        Received.reset();
        Link.reset();
        TDbFixture::TearDown();
    }

    // One INTERFACE row. The defaults describe EXE entry 1 with empty texts, zero requests and
    // every flag off, so a case names only what it changes.
    struct TEntry
    {
        int No = 1;
        QString Type = "EXE";
        QString ExecPath = {};
        QString Command = {};
        QString Caption = {};
        QString TextPath = {};
        int StartReq = 0, EndReq = 0;
        bool EveryClose = false, TextPort = false, TextDt = false;
    };
    // QString::arg fills the lowest free markers first, so each call takes the next numbers. No
    // goes to %1, the six quoted strings to %2–%7, StartReq to %8, EndReq to %9 and the three
    // flags to %10–%12. IF_NAME is always "連携" plus the number, which the menu test reads back.
    void Add(const TEntry& e)
    {
        Dm().ExecSql(QString("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE, EXEC_PATH, COMMAND, CAPTION, TEXT_PATH, "
                             "START_REQ, END_REQ, EVERY_CLOSE, TEXT_PORT, TEXT_DT) values (%1, %2, %3, %4, %5, %6, %7, %8, "
                             "%9, %10, %11, %12)")
                         .arg(e.No)
                         .arg(SqlQuote(QString("連携%1").arg(e.No)), SqlQuote(e.Type), SqlQuote(e.ExecPath),
                              SqlQuote(e.Command), SqlQuote(e.Caption), SqlQuote(e.TextPath))
                         .arg(e.StartReq)
                         .arg(e.EndReq)
                         .arg(SqlFlag(e.EveryClose), SqlFlag(e.TextPort), SqlFlag(e.TextDt)));
    }
    // The receiving program with this test's output file, as a command line.
    QString Command(const QString& title) const
    {
        // The trailing blank keeps the case's own command text a separate word. With "--tel="
        // after it and the number appended by the link, the receiver's ARGS line holds
        // "--tel=0312345678".
        return QString("--title \"%1\" --out \"%2\" ").arg(title, Out);
    }
    // A script that starts the receiver with its options and then the
    // arguments it is given.
    QString Script(const QString& path, const QString& title) const
    {
        // The script execs the receiver with a fixed title and output file and passes on "$@"
        // unchanged, so whatever the link gives the script reaches the receiver's ARGS line.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QString("#!/bin/sh\nexec '%1' --title '%2' --out '%3' \"$@\"\n")
                    .arg(TLinkReceiverFile::Program(), title, Out)
                    .toUtf8());
        f.close();
        // Owner-only read, write and execute. Without ExeOwner the link could not start the
        // script.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Until no window carries the title (a copy that was just ended).
    static void WaitGone(const QString& title)
    {
        // Polls every 20 ms for at most 5 s. Running out of time does not fail the test here. The
        // wait keeps the next case from finding the ended copy still open and treating it as
        // running.
        TXWindows x;
        QElapsedTimer t;
        t.start();
        while (x.FindWindow(title) && t.elapsed() < 5000) QThread::msleep(20);
    }
    QStringList Captions() const
    {
        // The captions of the windows TLinkProg remembers having reached, in its own order. These
        // are the windows SendEndReq addresses.
        QStringList out;
        for (const auto& w : Link->NotifiedWindows()) out << w.Caption;
        return out;
    }
    QString FileText(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<none>");
    }

    QTemporaryDir Dir;
    QString Out;
    std::unique_ptr<TLinkReceiverFile> Received;
    std::unique_ptr<TLinkProg> Link;
};
} // namespace

TEST_F(LinkProg, ExeStartsTheProgramWithTheNumberOrSendsItToItsWindow)
{
    // Pids counts PID lines in Out, so a receiver started before the call counts too. In "running,
    // close and restart" that gives 2: the pre-started copy and the one started after it closed.
    // An empty Args or CopyData means that tag is not checked.
    const struct
    {
        const char* Why;
        bool Running;
        bool EveryClose;
        const char* Command; // after the receiver's options
        const char* Number;
        int Pids;            // receivers that ran
        const char* Args;    // of the last start
        const char* CopyData;
        bool Closed;
    } cases[] = {
        {"not running: started with the number", false, false, "--tel=", "0312345678", 1, "--tel=0312345678", "", false},
        {"a blank after the command: its own argument", false, false, "-n ", "0312345678", 1, "-n\t0312345678", "", false},
        {"shell characters stay one argument", false, false, "", "; touch /tmp/kuruten-pwned `id` $(id)", 1,
         "; touch /tmp/kuruten-pwned `id` $(id)", "", false},
        {"running: the number by copy-data, nothing started", true, false, "--tel=", "0312345678", 1, "", "1\t0312345678",
         false},
        {"running, close and restart", true, true, "--tel=", "0312345678", 2, "--tel=0312345678", "", true},
    };
    // Each case clears Out, the INTERFACE rows, the shown messages and the remembered windows, so
    // the counts below start from zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        QFile::remove(Out);
        Dm().ExecSql("delete from INTERFACE");
        const QString title = "顧客台帳";
        // EndReq 5 is expected back below as EndMessage 1029. In every pairing in this file the
        // expected message is the stored request number plus 1024; for example, the later EndReq 9
        // comes back as 1033.
        Add({.No = 3, .Type = "EXE", .ExecPath = TLinkReceiverFile::Program(),
             .Command = Command(title) + QString::fromUtf8(c.Command), .Caption = title, .EndReq = 5,
             .EveryClose = c.EveryClose});
        std::unique_ptr<TLinkReceiver> running;
        // The pre-started receiver writes to the same Out, so the link finds its window by the
        // title and either sends to it or closes it.
        if (c.Running) {
            running = std::make_unique<TLinkReceiver>(Out, title);
            ASSERT_TRUE(running->Start());
        }
        Rec->Shown.clear();
        Link->ClearNotifiedWindows();
        Link->ExecCustProg(3, QString::fromUtf8(c.Number), 1);
        // No case shows a message box, whether the program is started or the number is sent to its
        // window.
        EXPECT_TRUE(Rec->Shown.empty());
        EXPECT_EQ(Captions(), QStringList{title});
        EXPECT_EQ(Link->NotifiedWindows()[0].EndMessage, 1029u);
        // Waiting for every PID first means all receivers are up before their ARGS or COPYDATA
        // lines are read.
        ASSERT_TRUE(Received->WaitForCount("PID", c.Pids));
        if (*c.CopyData) {
            ASSERT_TRUE(Received->WaitForCount("COPYDATA", 1));
            EXPECT_EQ(Received->Lines("COPYDATA"), QStringList{QString::fromUtf8(c.CopyData)});
        }
        if (*c.Args) {
            ASSERT_TRUE(Received->WaitForCount("ARGS", c.Pids));
            EXPECT_EQ(Received->Lines("ARGS").last(), QString::fromUtf8(c.Args));
        }
        if (c.Closed) {
            EXPECT_TRUE(Received->WaitForCount("CLOSED", 1));
        }
        // An exact count after the waits: for the copy-data case, a start on top of the copy-data
        // would leave two PID lines.
        EXPECT_EQ(Received->Lines("PID").size(), c.Pids);
        // Kills the receivers the link started, closes the pre-started one and waits for the title
        // to go, so the next case starts with no such window.
        Received->KillAll();
        running.reset();
        WaitGone(title);
    }
    // The number with shell characters reached the receiver as one literal argument, so the touch
    // it contains never ran.
    EXPECT_FALSE(QFile::exists("/tmp/kuruten-pwned"));
}

TEST_F(LinkProg, AMissingOrNotExecutableProgramIsReportedAndNotRemembered)
{
    // An empty file with default permissions and no execute bit, which makes it the
    // existing-but-not-executable case.
    QFile plain(Dir.filePath("plain.txt"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    // A path that does not exist, a plain file and an empty path.
    for (const QString& path : {Dir.filePath("no-such-program"), plain.fileName(), QString()}) {
        SCOPED_TRACE(path.toStdString());
        Dm().ExecSql("delete from INTERFACE");
        Add({.No = 1, .Type = "EXE", .ExecPath = path, .Command = "--tel=", .Caption = "存在しない"});
        Rec->Shown.clear();
        Link->ExecCustProg(1, "0312345678", 1);
        ASSERT_EQ(Rec->Shown.size(), 1u);
        EXPECT_EQ(Rec->Shown[0].Text, kStartFailed);
        EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Warning);
        // A failed start leaves no remembered window, so SendEndReq would not address it later.
        EXPECT_TRUE(Link->NotifiedWindows().isEmpty());
    }
}

TEST_F(LinkProg, ARepresentativeNumberOfThePhoneBookGoesOut)
{
    // The phone book maps 0312340002 to the representative number 0312340000.
    Dm().ExecSql("insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME) values ('0312340002', '0312340000', "
                 "'営業部', 'えいぎょうぶ')");
    // The receiver is already running, so the number goes by copy-data, and the line carries the
    // representative number rather than the dialed one.
    TLinkReceiver r(Out, "代表");
    ASSERT_TRUE(r.Start());
    Add({.No = 1, .Type = "EXE", .ExecPath = TLinkReceiverFile::Program(), .Caption = "代表"});
    Link->ExecCustProg(1, "0312340002", 1);
    ASSERT_TRUE(r.WaitForCount("COPYDATA", 1));
    EXPECT_EQ(r.Lines("COPYDATA"), QStringList{"1\t0312340000"});
}

TEST_F(LinkProg, AWindowThatNeverAnswersIsLeftAfterTheBoundAndLogged)
{
    TLinkReceiver r(Out, "応答しない");
    // --no-answer makes the receiver take the copy-data without answering. The link gives up after
    // the 5000 ms named in the log line, logs it and goes on without a box.
    ASSERT_TRUE(r.Start({"--no-answer"}));
    Add({.No = 1, .Type = "EXE", .ExecPath = TLinkReceiverFile::Program(), .Caption = "応答しない"});
    // Called once with the result dropped, so the later call is read as covering only what
    // ExecCustProg logged.
    NewLogLines();
    Link->ExecCustProg(1, "0312345678", 1);
    EXPECT_TRUE(r.WaitForCount("COPYDATA", 1));
    EXPECT_TRUE(NewLogLines().contains("TfrmMain.ExecCustProg 応答しない が 5000 ms 以内に応答しませんでした。続行します。"));
    EXPECT_EQ(Captions(), QStringList{"応答しない"});
    EXPECT_TRUE(Rec->Shown.empty());
}

TEST_F(LinkProg, TxtWritesTheNumberUnderEachNameRuleAndNudgesOrStartsTheProgram)
{
    // A fixed clock makes the time part of the file name known: 2024-01-31 17:45:02.123 is written
    // as 20240131174502123.
    TClockOverride clock(QDateTime(QDate(2024, 1, 31), QTime(17, 45, 2, 123)));
    const QString folder = Dir.filePath("link");
    QDir().mkpath(folder);
    const struct
    {
        bool Port, Time;
        int PortNo;
        // The name comes from TextPath's "tel.txt". With TextPort the port is added after "tel",
        // and with TextDt "_" and the time follow. For example, port 1 with both flags gives
        // tel1_20240131174502123.txt, and port 0 gives tel0.txt.
        const char* File;
    } names[] = {
        {true, true, 1, "tel1_20240131174502123.txt"},
        {false, true, 1, "tel_20240131174502123.txt"},
        {true, false, 1, "tel1.txt"},
        {true, false, 0, "tel0.txt"}, // a launch by hand
        {false, false, 1, "tel.txt"},
    };
    // The program is not running: started with the command alone.
    for (const auto& n : names) {
        SCOPED_TRACE(n.File);
        QFile::remove(Out);
        Dm().ExecSql("delete from INTERFACE");
        Add({.No = 2, .Type = "TXT", .ExecPath = TLinkReceiverFile::Program(), .Command = Command("受付") + "--read",
             .Caption = "受付", .TextPath = folder + "/tel.txt", .StartReq = 7, .TextPort = n.Port, .TextDt = n.Time});
        Link->ExecCustProg(2, "0312345678", n.PortNo);
        // The file holds just the number and CRLF.
        EXPECT_EQ(FileText(folder + "/" + n.File), "0312345678\r\n");
        ASSERT_TRUE(Received->WaitForCount("ARGS", 1));
        // Started with the command alone: the number goes by the file, never as an argument.
        EXPECT_EQ(Received->Lines("ARGS"), QStringList{"--read"});
        Received->KillAll();
        WaitGone("受付");
        // Removed so the next name rule's file is the only one checked.
        QFile::remove(folder + "/" + n.File);
    }
    // Running: the start message; with close-and-restart: closed and started.
    for (const bool everyClose : {false, true}) {
        SCOPED_TRACE(everyClose ? "close and restart" : "running");
        QFile::remove(Out);
        Dm().ExecSql("delete from INTERFACE");
        Add({.No = 2, .Type = "TXT", .ExecPath = TLinkReceiverFile::Program(), .Command = Command("受付") + "--read",
             .Caption = "受付", .TextPath = folder + "/tel.txt", .StartReq = 7, .EveryClose = everyClose});
        TLinkReceiver r(Out, "受付");
        ASSERT_TRUE(r.Start());
        Link->ExecCustProg(2, "0312345678", 1);
        EXPECT_EQ(FileText(folder + "/tel.txt"), "0312345678\r\n");
        if (everyClose) {
            EXPECT_TRUE(r.WaitForCount("CLOSED", 1));
            ASSERT_TRUE(r.WaitForCount("ARGS", 2));
            EXPECT_EQ(r.Lines("ARGS").last(), "--read");
        } else {
            ASSERT_TRUE(r.WaitForCount("MESSAGE", 1));
            EXPECT_EQ(r.Lines("MESSAGE"), QStringList{"1031\t0\t0"});
            // One PID line: nothing new was started in the running case.
            EXPECT_EQ(r.Lines("PID").size(), 1);
        }
        r.KillAll();
        WaitGone("受付");
    }
}

// A missing path gives a warning. A missing folder gives an error naming the path after CRLF, and
// the link does not create the folder.
TEST_F(LinkProg, TxtWithoutAPathOrIntoAMissingFolderLaunchesNothing)
{
    const struct
    {
        const char* Why;
        QString Path;
        TMsgKind Kind;
        QString Text;
    } cases[] = {
        {"no path", "", TMsgKind::Warning, "テキスト出力先を設定してください。"},
        {"missing folder", Dir.filePath("no/such/folder/tel.txt"), TMsgKind::Error,
         "テキストファイルを書き込めませんでした。\r\n" + Dir.filePath("no/such/folder/tel.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        Dm().ExecSql("delete from INTERFACE");
        Add({.No = 2, .Type = "TXT", .ExecPath = TLinkReceiverFile::Program(), .Command = Command("受付"),
             .Caption = "受付", .TextPath = c.Path});
        Rec->Shown.clear();
        // Created before the call, so any open or start the link asks the shell for is caught in
        // Requests.
        TShellRecorder shell;
        Link->ExecCustProg(2, "0312345678", 1);
        ASSERT_EQ(Rec->Shown.size(), 1u);
        EXPECT_EQ(Rec->Shown[0].Kind, c.Kind);
        EXPECT_EQ(Rec->Shown[0].Text, c.Text);
        EXPECT_TRUE(shell.Requests.empty());
        // Nothing is launched in either case: no shell request and no remembered window.
        EXPECT_TRUE(Link->NotifiedWindows().isEmpty());
    }
}

TEST_F(LinkProg, UrlOpensTheAddressWithTheNumberThroughTheShellOrTheProgram)
{
    const struct
    {
        const char* Number;
        // The number is percent-encoded as UTF-8 and appended to Command. Blanks become %20, and
        // &, = and # are escaped, so a number cannot add query items or a fragment.
        const char* Url;
    } cases[] = {
        {"0312345678", "https://crm.example.jp/search?tel=0312345678"},
        {"03 1234 5678", "https://crm.example.jp/search?tel=03%201234%205678"},
        {"山田&x=1#a", "https://crm.example.jp/search?tel=%E5%B1%B1%E7%94%B0%26x%3D1%23a"},
    };
    // No ExecPath, so the address is opened through the shell's OpenUrl request.
    Add({.No = 4, .Type = "URL", .Command = "https://crm.example.jp/search?tel="});
    for (const auto& c : cases) {
        TShellRecorder shell;
        Link->ExecCustProg(4, QString::fromUtf8(c.Number), 1);
        ASSERT_EQ(shell.Requests.size(), 1u);
        EXPECT_EQ(shell.Requests[0].Kind, TShellRequest::TKind::OpenUrl);
        EXPECT_EQ(shell.Requests[0].Url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.Url));
    }
    // The captionless URL entry is remembered once across the three calls.
    EXPECT_EQ(Captions(), QStringList{""}); // remembered once, never sent to
    {
        // With the recorder constructed with false, the open is expected to fail and show the
        // start-failure warning.
        TShellRecorder refused(false);
        Link->ExecCustProg(4, "0312345678", 1);
        EXPECT_TRUE(Rec->Saw(kStartFailed));
    }
    // With a program: the program (here found in the program's own folder
    // by its bare name) gets the address.
    const QString script = QFileInfo(Script(Settings->Env().gExeDir + QString("kuruten-browser-%1.sh").arg(getpid()), "ブラウザ")).fileName();
    Dm().ExecSql("update INTERFACE set EXEC_PATH = " + SqlQuote(script));
    Link->ExecCustProg(4, "0312345678", 1);
    ASSERT_TRUE(Received->WaitForCount("ARGS", 1));
    // The script passes the whole address as its only argument.
    EXPECT_EQ(Received->Lines("ARGS"), QStringList{"https://crm.example.jp/search?tel=0312345678"});
    // gExeDir lies outside Dir, so the script is removed by hand.
    QFile::remove(Settings->Env().gExeDir + script);
}

// Checked for every entry type and for both a call (port 1) and a launch by hand (port 0). In each
// case nothing may be sent: no shell request, no text file and no remembered window, and the log
// names the number that would have gone out.
TEST_F(LinkProg, ANumberBeginningWithADashGoesToNoProgram)
{
    // Through the phone book too: its representative number is what goes out.
    Dm().ExecSql("insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME) values ('0312340002', '-oX=1', "
                 "'営業部', 'えいぎょうぶ')");
    // In the TXT case this file must never appear.
    const QString text = Dir.filePath("tel.txt");
    const struct
    {
        const char* Why;
        TEntry Entry;
        const char* Number;
        const char* Sent; // what the log names
    } cases[] = {
        {"EXE without a command: it would be the first argument", {.Type = "EXE", .ExecPath = "/bin/echo"},
         "--output=/tmp/x", "--output=/tmp/x"},
        {"EXE after an option", {.Type = "EXE", .ExecPath = "/bin/echo", .Command = "--tel="}, "-1", "-1"},
        {"leading blanks", {.Type = "EXE", .ExecPath = "/bin/echo", .Command = "-n "}, "  -v", "  -v"},
        {"TXT", {.Type = "TXT", .ExecPath = "/bin/echo", .TextPath = text}, "-h", "-h"},
        {"URL through a program", {.Type = "URL", .ExecPath = "/bin/echo"}, "-e", "-e"},
        {"URL in the browser", {.Type = "URL", .Command = "https://crm.example.jp/?tel="}, "-e", "-e"},
        {"the phone book's representative number", {.Type = "EXE", .ExecPath = "/bin/echo"}, "0312340002", "-oX=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        Dm().ExecSql("delete from INTERFACE");
        Add(c.Entry);
        for (const int portNo : {1, 0}) {
            Rec->Shown.clear();
            Link->ClearNotifiedWindows();
            TShellRecorder shell;
            NewLogLines();
            Link->ExecCustProg(1, QString::fromUtf8(c.Number), portNo);
            EXPECT_TRUE(shell.Requests.empty());
            EXPECT_FALSE(QFile::exists(text));
            EXPECT_TRUE(Link->NotifiedWindows().isEmpty());
            EXPECT_TRUE(NewLogLines().contains(
                "TfrmMain.ExecCustProg 番号が「-」で始まるため外部プログラムに渡しません: TelNo=" + QString::fromUtf8(c.Sent)));
            if (portNo == 0) { // by hand: the user is told why nothing starts
                ASSERT_EQ(Rec->Shown.size(), 1u);
                EXPECT_EQ(Rec->Shown[0].Kind, TMsgKind::Warning);
                EXPECT_EQ(Rec->Shown[0].Text, QStringLiteral("「-」で始まる番号は外部プログラムに渡せません。"));
            } else { // on a call: no box for the caller to raise
                EXPECT_TRUE(Rec->Shown.empty());
            }
        }
    }
    // A dash further in is an ordinary number.
    Dm().ExecSql("delete from INTERFACE");
    // All defaults: EXE entry 1 with no command, so the number alone would be the program's
    // argument.
    Add({.Type = "EXE", .ExecPath = "/bin/echo"});
    TShellRecorder shell;
    Link->ExecCustProg(1, "03-1234-5678", 1);
    ASSERT_EQ(shell.Requests.size(), 1u);
    // While a TShellRecorder is alive the start is caught as a request, here with the number as
    // the only argument.
    EXPECT_EQ(shell.Requests[0].Arguments, QStringList{"03-1234-5678"});
}

TEST_F(LinkProg, NoEntryUnderTheNumberAsksForTheSettings)
{
    int opened = 0;
    Link->OnSettingsRequested = [&opened] { ++opened; };
    // -1 stands for no entry: one message, one request for the settings and no window remembered.
    Link->ExecCustProg(-1, "0312345678", 1);
    EXPECT_TRUE(Rec->Saw("起動プログラムを設定してください。"));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Link->NotifiedWindows().isEmpty());
}

TEST_F(LinkProg, EndRequestsGoOnceToEveryRememberedWindowThatIsStillOpen)
{
    TLinkReceiver a(Out, "連携A");
    ASSERT_TRUE(a.Start());
    TLinkReceiver b(Dir.filePath("b.txt"), "連携B");
    ASSERT_TRUE(b.Start());
    // Only a reader of c.txt: no window exists until the link starts entry 3, whose command points
    // its receiver at this file.
    TLinkReceiverFile c(Dir.filePath("c.txt"));
    Add({.No = 1, .Type = "EXE", .ExecPath = TLinkReceiverFile::Program(), .Caption = "連携A", .EndReq = 9});
    // A TXT entry with StartReq 1, so running B first gets 1025 on the call and 1032 from
    // SendEndReq.
    Add({.No = 2, .Type = "TXT", .ExecPath = TLinkReceiverFile::Program(), .Caption = "連携B",
         .TextPath = Dir.filePath("tel.txt"), .StartReq = 1, .EndReq = 8});
    Add({.No = 3, .Type = "EXE", .ExecPath = TLinkReceiverFile::Program(),
         .Command = QString("--title 閉じた --out \"%1\" ").arg(c.Out), .Caption = "閉じた", .EndReq = 7});
    Link->ExecCustProg(1, "0312345678", 1);
    // The same entry and window again: its copy-data arrives twice, but the window is remembered
    // once.
    Link->ExecCustProg(1, "0312345679", 1); // the same window: remembered once
    Link->ExecCustProg(2, "0312345678", 1);
    Link->ExecCustProg(3, "0312345678", 1); // started, then gone before the end
    ASSERT_TRUE(c.WaitForCount("PID", 1));
    // Entry 3's window goes away before SendEndReq, yet it stays in the list of remembered
    // windows.
    c.KillAll();
    WaitGone("閉じた");
    EXPECT_EQ(Captions(), QStringList({"連携A", "連携B", "閉じた"}));
    NewLogLines();
    Link->SendEndReq();
    EXPECT_TRUE(a.WaitForCount("MESSAGE", 1));
    EXPECT_TRUE(b.WaitForCount("MESSAGE", 2)); // the start message, then the end
    EXPECT_EQ(a.Lines("COPYDATA"), QStringList({"1\t0312345678", "1\t0312345679"}));
    EXPECT_EQ(a.Lines("MESSAGE"), QStringList{"1033\t0\t0"});
    EXPECT_EQ(b.Lines("MESSAGE"), QStringList({"1025\t0\t0", "1032\t0\t0"}));
    const QStringList log = NewLogLines();
    EXPECT_TRUE(log.contains("TfrmMain.SendEndReq"));
    // The closed window is not sent to. The log names it with wk=0 and the message 1031 that
    // EndReq 7 would have given.
    EXPECT_TRUE(log.contains("SendEndReq Caption=閉じた wk=0 EndReq=1031"));
}

TEST_F(LinkProg, TheMenuListsTheEntriesAndMarksTheChosenOne)
{
    // Inserted out of number order. The menu lists entries by IF_NO, with the own-customer action
    // last.
    Add({.No = 2, .Type = "URL", .Command = "https://a.example/"});
    Add({.No = 1, .Type = "EXE", .ExecPath = "/bin/true"});
    Add({.No = 5, .Type = "TXT", .ExecPath = "/bin/true"});
    const struct
    {
        bool Enabled;
        int IfNo;
        const char* Default;
    } cases[] = {{true, 2, "mnuIf2"}, {true, 9, ""}, {false, 2, ""}};
    QMenu menu;
    QList<int> launched;
    int own = 0;
    Link->SetLinkMenu(menu, [&](int no) { launched << no; }, [&] { ++own; });
    QStringList names;
    for (QAction* a : menu.actions()) names << a->objectName() + "=" + a->text();
    EXPECT_EQ(names, QStringList({"mnuIf1=連携1", "mnuIf2=連携2", "mnuIf5=連携5", "mnuOwnCust=くるてんの顧客情報"}));
    // Index 2 is mnuIf5 and index 3 the own-customer action, so launch gets 5 and own gets one
    // call.
    menu.actions()[2]->trigger();
    menu.actions()[3]->trigger();
    EXPECT_EQ(launched, QList<int>{5});
    EXPECT_EQ(own, 1);
    // Enabled with an existing number marks mnuIf2. A number without an entry, or linking turned
    // off, leaves no default, so a default set by an earlier case does not stay.
    for (const auto& c : cases) {
        Settings->LinkEnabled = c.Enabled;
        Settings->LinkIfNo = c.IfNo;
        Link->SetLinkMenuDefault(menu);
        EXPECT_EQ(menu.defaultAction() ? menu.defaultAction()->objectName() : QString(), QString(c.Default));
    }
}

int main(int argc, char** argv)
{
    return RunTestsOnPrivateDisplay(argc, argv, gHaveX);
}
