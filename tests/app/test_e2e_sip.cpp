// The main window with its softphone on loopback: a registrar and a caller
// from sipp, a call that rings, enters the pipeline and is answered or
// rejected from the window's buttons.
#include "db_test_util.h"
#include "dm_cmn_u.h"
#include "frm_main_u.h"
#include "log_u.h"
#include "scenarios_test_util.h"
#include "settings_u.h"
#include "single_instance_u.h"
#include "sipp_test_util.h"
#include "softphone_u.h"
#include "env_test_util.h"
#include "vaxsip_agent_u.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QUdpSocket>
#include <memory>

using Scenario::TUacEnd;

namespace {
// A fresh data root with the loopback settings, a detailed log and recorded
// boxes (questions answered No).
struct TE2eSession
{
    TE2eSession()
    {
        const QString root = TestEnv::FreshDataRoot();
        // XDG_CONFIG_HOME is set before anything reads configuration, so per-user settings that
        // the window writes during the test land under the fresh root and not in the user's own
        // config folder.
        qputenv("XDG_CONFIG_HOME", (root + "/cfg").toUtf8());
        TEnvValues env{"PC01", "127.0.0.1", "TESTER", TestEnv::SourceDir() + "/resources/"};
        Settings = std::make_unique<TSettings>(root, env);
        // The data folder must exist before the ini is opened for writing, because QFile::open
        // does not create missing folders.
        QDir().mkpath(Settings->DataFolder());
        QFile ini(Settings->SettingsFile());
        ini.open(QIODevice::WriteOnly);
        ini.write(TestEnv::LoopbackUdpIni());
        ini.close();
        // Initialize runs only after the loopback ini has been written, so it reads those values
        // and not an empty file.
        Settings->Initialize();
        Log = std::make_unique<TLog>(Settings->LogFolder(), "PC01");
        // The session's log is made current so that code logging through the current log writes to
        // this session's file.
        TLog::SetCurrent(Log.get());
        // Any box that offers No is answered No, and every other box is answered OK; for example,
        // a Yes/No question gets No and an error box with only OK gets OK.
        Boxes.Decide = [](const TMsgRequest& r) { return (r.Buttons & mbNo) ? int(mbNo) : int(mbOK); };
    }
    // The destructor body runs before the members are destroyed, so the current log is cleared
    // while Log still exists and nothing writes through it afterwards.
    ~TE2eSession() { TLog::SetCurrent(nullptr); }
    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TLog> Log;
    TMsgRecorder Boxes;
};
} // namespace

TEST(EndToEnd, SipCallReachesTheScreenAndTheDatabase)
{
    TE2eSession session;
    TSettings& settings = *session.Settings;

    // The registrar takes user 100 with password secret, the same credentials as the account
    // stored below, so that registration can succeed.
    TSipp registrar(Scenario::Registrar("100", "secret"), QString(), 3);
    ASSERT_TRUE(registrar.Start());

    // State and dm are declared outside the window's scope, so the window is destroyed first and
    // dm.CloseDatabase runs only after it.
    TAppState state;
    TdmCmn dm(settings);
    {
        TfrmMain frm(settings, state, dm);
        // The SipStart fields are set before FormCreate so that they are already in place when it
        // runs.
        frm.SipStart.DnsServers = {"127.0.0.1"};
        frm.SipStart.BindToListenAddress = true;
        frm.SipStart.UseFiles = true;
        ASSERT_TRUE(frm.FormCreate());
        TAccount account;
        account.UserId = "100";
        account.Password = "secret";
        account.SipProxy = registrar.Address();
        account.RegistProxy = true;
        account.Codecs = "2,3";
        // The account must be in the database before the first show, which loads it and registers.
        dm.ReplaceAccount(account);
        // The number is stored with a name, so the first call should show that name instead of the
        // unknown caller's text.
        ASSERT_TRUE(dm.InsertTels({"0312345678", "0312345678", QStringLiteral("山田商店"), QStringLiteral("やまだ")}));

        auto* status = frm.findChild<QLabel*>("stbPanel1");
        frm.show(); // first show: load the account, register
        // WaitFor polls until the status panel reads online; on failure, the text actually seen is
        // printed.
        ASSERT_TRUE(SipTest::WaitFor([&] { return status->text() == QStringLiteral("オンライン"); }))
            << status->text().toStdString();
        EXPECT_TRUE(frm.findChild<QLabel*>("stbPanel2")->text().contains(" / OCX ver. liblinphone"));
        // Callers are sent to the first engine object's own listen port on loopback.
        const QString engine = QStringLiteral("127.0.0.1:%1").arg(frm.Phone()->gVaxObjects[0]->ListenPort());

        // A call that is answered from the window and ended by the caller.
        {
            TSipp caller(Scenario::Uac(TUacEnd::ExpectAnswerThenBye, QStringLiteral("0312345678"), "caller"), engine);
            ASSERT_TRUE(caller.Start());
            auto* name = frm.findChild<QLabel*>("pnlCallName");
            ASSERT_TRUE(SipTest::WaitFor([&] { return name->text() == QStringLiteral("山田商店"); }));
            EXPECT_EQ(frm.findChild<QLineEdit*>("edtCall")->text(), "0312345678");
            // These rows are checked while the call still rings, so LOG is written before the call
            // is answered.
            EXPECT_EQ(DbTest::Scalar(dm, "select TEL_TYPE from LOG where TEL_NO = '0312345678'"), QStringLiteral("着信"));
            EXPECT_EQ(DbTest::Scalar(dm, "select PORT_NO from LOG where TEL_NO = '0312345678'"), "1");
            EXPECT_EQ(frm.findChild<QListWidget*>("lbxIncomTel")->count(), 1);
            auto* dial = frm.findChild<QPushButton*>("btnDial");
            // While a call rings, the dial button carries the answer caption, and clicking it
            // answers.
            EXPECT_EQ(dial->text(), QStringLiteral("受話(&C)"));
            dial->click();
            ASSERT_TRUE(SipTest::WaitFor([&] { return status->text() == QStringLiteral("通話中"); }));
            // Finish waits for the sipp scenario to end; its output is printed if the scenario
            // failed.
            EXPECT_TRUE(caller.Finish()) << caller.Output().toStdString();
            ASSERT_TRUE(SipTest::WaitFor([&] { return status->text() == QStringLiteral("オンライン"); }));
            // After the caller hangs up, the newest history row shows the stored customer name in
            // column 4.
            EXPECT_EQ(frm.findChild<QTableWidget*>("sgdLog")->item(0, 4)->text(), QStringLiteral("山田商店"));
        }
        // Builds a hand-off packet carrying the command as UTF-8 and passes it straight to
        // OnDemoActivate, with no transport in between.
        auto handOff = [&frm](const QString& text) {
            THandOffPacket p;
            p.DwData = 1;
            p.Data = text.toUtf8();
            frm.OnDemoActivate(p);
        };
        // A call from an unknown number, rejected by a hand-off command.
        {
            TSipp caller(Scenario::Uac(TUacEnd::ExpectReject, QString(), "0399990000"), engine);
            ASSERT_TRUE(caller.Start());
            ASSERT_TRUE(SipTest::WaitFor([&] {
                return frm.findChild<QLabel*>("pnlCallName")->text() == QStringLiteral("発信者不明");
            }));
            // The number was unknown, so exactly one TELS row was added for it while it rang.
            EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from TELS where TEL_NO = '0399990000'"), "1");
            handOff("kuruten:HangUp");
            EXPECT_TRUE(caller.Finish()) << caller.Output().toStdString();
            // A rejected call leaves no entry in the incoming list.
            EXPECT_EQ(frm.findChild<QListWidget*>("lbxIncomTel")->count(), 0);
        }
        // A call answered by a hand-off command; the caller hangs up.
        {
            TSipp caller(Scenario::Uac(TUacEnd::ExpectAnswerThenBye, QString(), "0311110000"), engine);
            ASSERT_TRUE(caller.Start());
            ASSERT_TRUE(SipTest::WaitFor([&] { return frm.findChild<QListWidget*>("lbxIncomTel")->count() == 1; }));
            // The prefix here is upper case while the reject above used lower case; both are
            // expected to work.
            handOff("KURUTEN:IncAcceptCall");
            ASSERT_TRUE(SipTest::WaitFor([&] { return status->text() == QStringLiteral("通話中"); }));
            EXPECT_TRUE(caller.Finish()) << caller.Output().toStdString();
            ASSERT_TRUE(SipTest::WaitFor([&] { return status->text() == QStringLiteral("オンライン"); }));
        }
        // Answered and rejected calls alike are logged as incoming: three in all.
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_TYPE = '着信'"), "3");
        // FormDestroy is called explicitly before the window leaves its scope.
        frm.FormDestroy();
    }
    dm.CloseDatabase();
}

TEST(EndToEnd, CallerWithALongDisplayNameIsLoggedByNumberAndShownByName)
{
    TE2eSession session;
    TSettings& settings = *session.Settings;
    TMsgRecorder& boxes = session.Boxes;

    TAppState state;
    TdmCmn dm(settings);
    {
        TfrmMain frm(settings, state, dm);
        frm.SipStart.DnsServers = {"127.0.0.1"};
        frm.SipStart.BindToListenAddress = true;
        frm.SipStart.UseFiles = true;
        ASSERT_TRUE(frm.FormCreate());
        TAccount account;
        account.UserId = "100";
        account.Password = "secret";
        account.SipProxy = "127.0.0.1:5999";
        account.RegistProxy = false;
        account.Codecs = "2,3";
        dm.ReplaceAccount(account);
        frm.show();
        ASSERT_TRUE(SipTest::WaitFor([&] { return frm.Phone()->gVaxObjects[0]->VaxIsLineOpen(0); }));
        const QString engine = QStringLiteral("127.0.0.1:%1").arg(frm.Phone()->gVaxObjects[0]->ListenPort());

        // A PBX that forwards from the main line puts the caller's name there.
        const QString name = QStringLiteral("田中商事 営業部 山田太郎様 (代表番号からの転送)");
        // The Cancel scenario gives up while the call is still ringing, so no answer is needed.
        TSipp caller(Scenario::Uac(TUacEnd::Cancel, name, "0312345678"), engine);
        ASSERT_TRUE(caller.Start());
        auto* shown = frm.findChild<QLabel*>("pnlCallName");
        // The long display name must be shown whole, not cut.
        ASSERT_TRUE(SipTest::WaitFor([&] { return shown->text() == name; })) << shown->text().toStdString();
        EXPECT_EQ(frm.findChild<QLineEdit*>("edtCall")->text(), "0312345678");
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0312345678'"), "1");
        // The number keys the LOG row, and the full display name is stored as the caller in TELS.
        EXPECT_EQ(DbTest::Scalar(dm, "select CALLER from TELS where TEL_NO = '0312345678'"), name);
        EXPECT_TRUE(caller.Finish()) << caller.Output().toStdString();
        // The call must have passed without any error box.
        for (const auto& b : boxes.Shown) EXPECT_NE(b.Kind, TMsgKind::Error) << b.Text.toStdString();
        frm.FormDestroy();
    }
    dm.CloseDatabase();
}

// A saved server that does not answer: the window is up and takes calls at
// once; the failure is said in the status and in one box naming the settings.
TEST(EndToEnd, ASilentSipServerNeitherHoldsTheWindowNorLosesACall)
{
    TE2eSession session;
    TSettings& settings = *session.Settings;
    TMsgRecorder& boxes = session.Boxes;
    QUdpSocket silent; // takes the REGISTERs and never answers
    // Binding to port 0 lets the system pick a free port; localPort then gives it for the account.
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));

    TAppState state;
    TdmCmn dm(settings);
    {
        TfrmMain frm(settings, state, dm);
        frm.SipStart.DnsServers = {"127.0.0.1"};
        frm.SipStart.BindToListenAddress = true;
        frm.SipStart.UseFiles = true;
        ASSERT_TRUE(frm.FormCreate());
        // The registration wait is lowered after FormCreate and before show, so the failed attempt
        // ends well within the 10 second wait below.
        frm.Phone()->RegisterWaitMs = 1500;
        TAccount account;
        account.UserId = "100";
        account.Password = "secret";
        account.SipProxy = QStringLiteral("127.0.0.1:%1").arg(silent.localPort());
        account.RegistProxy = true;
        account.Codecs = "2,3";
        dm.ReplaceAccount(account);

        auto* status = frm.findChild<QLabel*>("stbPanel1");
        frm.show();
        // Boxes from the first show are dropped, so that the count below covers only the
        // registration failure.
        boxes.Shown.clear(); // the first start's own question
        // Right after show, registration is still in progress: show does not wait for the server.
        EXPECT_TRUE(frm.Phone()->Connecting(0));
        EXPECT_EQ(status->text(), QStringLiteral("接続中…"));
        // A call handed over meanwhile goes through at once.
        frm.TelReceiveProc("0312345678", "", 1, "");
        // The call is logged while the phone is still connecting, so a pending registration does
        // not delay the pipeline.
        EXPECT_EQ(DbTest::Scalar(dm, "select count(*) from LOG where TEL_NO = '0312345678'"), "1");
        EXPECT_TRUE(frm.Phone()->Connecting(0));
        // Any box shown up to this point fails the test.
        for (const auto& b : boxes.Shown) ADD_FAILURE() << b.Text.toStdString();

        ASSERT_TRUE(SipTest::WaitFor([&] { return !frm.Phone()->Connecting(0); }, 10000));
        EXPECT_EQ(status->text(), QStringLiteral("接続できませんでした"));
        // Exactly one box reports the failure, not one per attempt.
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgKind::Error);
        EXPECT_TRUE(boxes.Shown[0].Text.startsWith("接続できませんでした。")) << boxes.Shown[0].Text.toStdString();
        EXPECT_TRUE(boxes.Shown[0].Text.contains("通信設定"));
        frm.FormDestroy();
    }
    dm.CloseDatabase();
}
