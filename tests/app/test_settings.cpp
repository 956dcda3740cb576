/*
 * Checks how TSettings turns INI text under a fresh data root into typed fields and folders. Each
 * test writes its INI text, or none, through Load and then reads the fields back. A number that is
 * absent, empty or unparsable falls back to its default, a flag is on only when its value is "1",
 * and the role comes from the KURUTEN_DB section. Other tests cover the autostart entry behind
 * Startup, writes that reach the file at once, byte-exact keeping of undecodable bytes, the error
 * for a data root that cannot be created, and the modes of log folders and files.
 */
#include "autostart_u.h"
#include "cp932_u.h"
#include "errors_u.h"
#include "ini_file_u.h"
#include "log_u.h"
#include "settings_u.h"
#include "env_test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {
// Fixed host values, so the results do not depend on the machine running the tests.
TEnvValues TestEnvValues()
{
    TEnvValues e;
    e.gComputerName = "PC01";
    e.gIpAddress = "127.0.0.1";
    e.gWindowsUserName = "USER";
    e.gExeDir = "/opt/kuruten3/";
    return e;
}

// Settings over a fresh data root whose INI holds the given text.
std::unique_ptr<TSettings> Load(const QByteArray& ini)
{
    const QString root = TestEnv::FreshDataRoot();
    auto s = std::make_unique<TSettings>(root, TestEnvValues());
    // The INI can only be written once its folder exists, and the file has to be in place before
    // Initialize reads it.
    QDir().mkpath(s->DataFolder());
    // A null array means no file at all, which is how the defaults test runs. The "" used in
    // RoleTable is not null, so it still creates an empty file.
    if (!ini.isNull()) {
        QFile f(s->SettingsFile());
        f.open(QIODevice::WriteOnly);
        f.write(ini);
    }
    // Fields are only meaningful after this call, which also creates the data, log, rec, play and
    // work folders.
    s->Initialize();
    return s;
}
} // namespace

TEST(Settings, MissingFileGivesEveryDefaultAndCreatesFolders)
{
    auto s = Load(QByteArray());
    for (const QString& f : {s->DataFolder(), s->LogFolder(), s->RecFolder(), s->PlayFolder(), s->WorkFolder()})
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    // Defaults are kept in memory only, so no INI file is written when none existed.
    EXPECT_FALSE(QFileInfo::exists(s->SettingsFile()));
    EXPECT_EQ(s->Role(), TRole::StandAlone);
    // With no DB_PATH, the database is KURUDB.FDB inside the shared folder.
    EXPECT_EQ(s->DatabasePathInUse(), s->SharedFolder() + "/KURUDB.FDB");
    EXPECT_EQ(s->UdpServerPort, 5601);
    EXPECT_EQ(s->UdpClientPort, 5600);
    EXPECT_FALSE(s->LinkEnabled);
    EXPECT_EQ(s->LinkIfNo, 1);
    EXPECT_EQ(s->LinkTableName, "CUSTOMER");
    EXPECT_EQ(s->LinkCustTelFName, "CUST_TEL_NON");
    EXPECT_TRUE(s->Bring);
    EXPECT_TRUE(s->ShowBalloon);
    EXPECT_TRUE(s->KeepAlive);
    EXPECT_TRUE(s->BannerStretch);
    EXPECT_EQ(s->GJouchuIdx, 0);
    EXPECT_EQ(s->SpeakSpeed, 140);
    EXPECT_EQ(s->SpeakFoot, QStringLiteral("、です"));
    EXPECT_EQ(s->WatchIntervalSec, 3900);
    EXPECT_EQ(s->UnknownName, QStringLiteral("発信者不明"));
    EXPECT_EQ(s->UnknownKana, QStringLiteral("はっしんしゃふめい"));
    EXPECT_EQ(s->KanaLabel("x"), QStringLiteral("顧客カナ"));
}

TEST(Settings, RoleTable)
{
    struct Case { const char* ini; TRole role; };
    // DB_PATH alone gives Server. CLIENT=1 gives Client, but only while LAN is on. An explicit
    // LAN=0 overrides DB_PATH, and LAN=true counts as off, so even with DB_PATH the role stays
    // StandAlone.
    const Case cases[] = {
        {"", TRole::StandAlone},
        {"[KURUTEN_DB]\nDB_PATH=srv:/db/KURUDB.FDB\n", TRole::Server},          // DB_PATH alone: LAN on
        {"[KURUTEN_DB]\nDB_PATH=srv:/db/KURUDB.FDB\nLAN=0\n", TRole::StandAlone},
        {"[KURUTEN_DB]\nDB_PATH=srv:/db/KURUDB.FDB\nCLIENT=1\n", TRole::Client},
        {"[KURUTEN_DB]\nLAN=1\nCLIENT=1\n", TRole::Client},
        {"[KURUTEN_DB]\nLAN=0\nCLIENT=1\n", TRole::StandAlone},                  // client needs LAN
        {"[KURUTEN_DB]\nLAN=true\nDB_PATH=x\n", TRole::StandAlone},              // only "1" is on
    };
    // Each case loads again, so it sees only its own INI.
    for (const Case& c : cases) EXPECT_EQ(Load(c.ini)->Role(), c.role) << c.ini;
}

TEST(Settings, ValuesThatAreNotWhatTheyShouldBe)
{
    // Every value here is malformed or unusual. An unparsable number keeps its default, while a
    // number too large for 32 bits still reads whole into the 64-bit AudioInVol.
    auto s = Load("[BASIC]\nJOUCHU=abc\nBRING=true\nSHOW_BALLOON=0\n"
                  "[LINK]\nENABLED=0\nAUTO_LAUNCH=1\nIF_NO=x\n"
                  "[UDP]\nSERVER_PORT=\nCLIENT_PORT=port\n"
                  "[SPEAK]\nSPEED=fast\nFOOT=\n"
                  "[SIP]\nAUDIO_OUT_VOL=loud\nAUDIO_IN_VOL=9999999999\n"
                  "[WATCH]\nINTERVAL_SEC=\n[CUST_FRAME]\nACT_WIDTH=wide\n[COMMON]\nKANA_TYPE=7\nDEBUG=0\n");
    EXPECT_EQ(s->GJouchuIdx, 0);
    EXPECT_FALSE(s->Bring);           // "true" is not "1"
    EXPECT_FALSE(s->ShowBalloon);
    EXPECT_FALSE(s->LinkAutoLaunch);  // only read while the link is enabled
    // IF_NO=x keeps the default of 1.
    EXPECT_EQ(s->LinkIfNo, 1);
    EXPECT_EQ(s->UdpServerPort, 5601);
    EXPECT_EQ(s->UdpClientPort, 5600);
    EXPECT_EQ(s->SpeakSpeed, 140);
    EXPECT_EQ(s->SpeakFoot, QString());  // present and empty stays empty
    EXPECT_EQ(s->AudioOutVol, 0);
    EXPECT_EQ(s->AudioInVol, 9999999999LL);
    EXPECT_EQ(s->WatchIntervalSec, 3900);
    // A KANA_TYPE outside 0 to 2 returns the label passed in unchanged and turns kana input off.
    EXPECT_EQ(s->ActWidth, 0);
    EXPECT_EQ(s->KanaLabel(QStringLiteral("元")), QStringLiteral("元"));
    EXPECT_EQ(s->KanaInputMode(), TKanaMode::None);
}

TEST(Settings, KanaTypeTable)
{
    // KANA_TYPE picks both the customer kana label and the input mode. The defaults test shows
    // that an absent key behaves like "0".
    const std::pair<const char*, std::pair<QString, TKanaMode>> cases[] = {
        {"0", {QStringLiteral("顧客カナ"), TKanaMode::FullKatakana}},
        {"1", {QStringLiteral("顧客かな"), TKanaMode::Hiragana}},
        {"2", {QStringLiteral("顧客ｶﾅ"), TKanaMode::HalfKatakana}},
    };
    for (const auto& [v, expected] : cases) {
        auto s = Load(QByteArray("[COMMON]\nKANA_TYPE=") + v + "\n");
        EXPECT_EQ(s->KanaLabel("x"), expected.first);
        EXPECT_EQ(s->KanaInputMode(), expected.second);
    }
}

TEST(Settings, StartupFlagNeedsTheAutostartFile)
{
    auto s = Load("[BASIC]\nSTARTUP=1\n");
    EXPECT_FALSE(s->Startup); // the entry was never made (or was deleted by hand)
    // The entry is created under StartupFolder, and StartupShortcutPath points into the autostart
    // folder of XDG_CONFIG_HOME.
    ASSERT_TRUE(Autostart::CreateShortcut(QCoreApplication::applicationFilePath(), TSettings::StartupFolder(), ""));
    EXPECT_TRUE(QFileInfo::exists(s->StartupShortcutPath()));
    EXPECT_TRUE(s->StartupShortcutPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));
    // Startup is rebuilt from the entry's presence when settings are loaded, not when the file
    // appears, so the flag only turns true after this reload.
    s->LoadSettings();
    EXPECT_TRUE(s->Startup);
    Autostart::DeleteShortcut(QCoreApplication::applicationFilePath(), TSettings::StartupFolder());
    // Once the entry is deleted, the flag turns off again even though the INI still says
    // STARTUP=1.
    s->LoadSettings();
    EXPECT_FALSE(s->Startup);
}

TEST(Settings, WriteGoesStraightToTheFile)
{
    auto s = Load(QByteArray());
    s->WriteText("HANDLE", "MAIN_FORM", "42");
    s->WriteFlag("COMMON", "DEBUG", false);
    // A separate reader on the same path sees both values at once, which shows that writes are not
    // held back until a later save. False is stored as "0".
    TIniFile raw(s->SettingsFile());
    EXPECT_EQ(raw.ReadString("HANDLE", "MAIN_FORM"), "42");
    EXPECT_EQ(raw.ReadString("COMMON", "DEBUG"), "0");
    EXPECT_EQ(s->ReadInt("HANDLE", "MAIN_FORM", -1), 42);
}

TEST(Settings, AFileWithBytesWithoutACharacterStillStartsAndKeepsThem)
{
    // What the start writes (the main window's handle) must not trip over
    // bytes elsewhere, nor change them.
    const auto sj = [](const char* utf8) { return Cp932::Encode(QString::fromUtf8(utf8)); };
    // Two bytes that decode to no character. They are placed in a comment, in a value, in the
    // rewritten value and, as a single trailing byte, at the end of the file.
    const QByteArray bad = "\x86\xEF";
    // This section is encoded correctly, so UnknownName shows that the rest of the file still
    // decodes around the bad bytes.
    const QByteArray caller = "[CALLER]\r\nUNKNOWN_NAME=" + sj("不明な番号") + "\r\n";
    const struct
    {
        const char* Why;
        QByteArray Ini; // "MAIN_FORM=1" is the line the start rewrites
    } cases[] = {
        {"in a comment", caller + ";" + sj("古い設定") + bad + "\r\n[BASIC]\r\nBRING=0\r\n[HANDLE]\r\nMAIN_FORM=1\r\n"},
        {"in a value read at start", caller + "[BASIC]\r\nBRING=0\r\n[SPEAK]\r\nFOOT=" + bad + "\r\n[HANDLE]\r\nMAIN_FORM=1\r\n"},
        {"in the value the start rewrites", caller + "[BASIC]\r\nBRING=0\r\n[HANDLE]\r\nMAIN_FORM=1" + bad + "\r\n"},
        {"a lone lead byte at the end", caller + "[BASIC]\r\nBRING=0\r\n[HANDLE]\r\nMAIN_FORM=1\r\nX=\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        std::unique_ptr<TSettings> s;
        // Loading must not throw, wherever the bad bytes sit.
        ASSERT_NO_THROW(s = Load(c.Ini));
        EXPECT_EQ(s->UnknownName, QStringLiteral("不明な番号"));
        EXPECT_FALSE(s->Bring);
        ASSERT_NO_THROW(s->WriteText("HANDLE", "MAIN_FORM", "4242"));
        QFile f(s->SettingsFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray expected = c.Ini;
        // The expected file is the input with only the text from MAIN_FORM=1 up to its CR
        // replaced. For example, MAIN_FORM=1 followed by the bad bytes becomes MAIN_FORM=4242, and
        // the bytes vanish along with the old value.
        const qsizetype at = expected.indexOf("MAIN_FORM=1");
        const qsizetype end = expected.indexOf('\r', at);
        expected.replace(at, end - at, "MAIN_FORM=4242");
        // The last case ends with no line break, and the rewritten file ends with CRLF, so the
        // expected bytes gain one.
        if (!expected.endsWith('\n')) expected += "\r\n";
        EXPECT_EQ(f.readAll(), expected);
        EXPECT_EQ(s->ReadInt("HANDLE", "MAIN_FORM", 0), 4242);
    }
}

TEST(Settings, UncreatableDataRootIsAnErrorNamingTheFolder)
{
    // A plain file where the data root should be: no folder can be made below it.
    const QString root = TestEnv::FreshDataRoot() + "/file";
    QFile f(root);
    f.open(QIODevice::WriteOnly);
    f.close();
    // Initialize has to create folders below root, which cannot work because root is a plain file.
    // The error message must name the folder it failed to create, which is root plus /hoshiba.
    TSettings s(root, TestEnvValues());
    try {
        s.Initialize();
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message.contains(root + "/hoshiba")) << e.Message.toStdString();
    }
}

TEST(Settings, LogFolderAndFilesAreForTheUserUnlessTheDataRootIsShared)
{
    // Returns the permission bits including setgid, or -1 if stat fails, so a missing path can
    // never match an expected mode.
    const auto mode = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    struct Case
    {
        const char* name;
        bool shared;        // the data root is a group's folder (2770)
        bool earlierFiles;  // a log folder and file left world-readable by an earlier version
        int folderMode, fileMode;
    };
    // A private root gives owner-only modes, 0700 for the folder and 0600 for files. A root with
    // group mode 02770 makes the log folder 02770 and its files 0660.
    const Case cases[] = {
        {"private, new", false, false, 0700, 0600},
        {"private, earlier files", false, true, 0700, 0600},
        {"shared by a group", true, false, 02770, 0660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnv::FreshDataRoot();
        if (c.shared) {
            // This mode on the root is what SharedDataRoot is expected to report as shared.
            ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 02770), 0);
        }
        TSettings s(root, TestEnvValues());
        const QString old = s.LogFolder() + "/log_PC01_20240101_000000.txt";
        if (c.earlierFiles) {
            ASSERT_TRUE(QDir().mkpath(s.LogFolder()));
            ::chmod(QFile::encodeName(s.LogFolder()).constData(), 0755);
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("0312345678\r\n");
            f.close();
            ::chmod(QFile::encodeName(old).constData(), 0644);
        }
        // The log is current while Initialize runs and is written to afterwards, so the checks
        // cover both the folder and the file the write creates.
        TLog log(s.LogFolder(), "PC01");
        TLog::SetCurrent(&log);
        s.Initialize();
        log.WriteAlways("TfrmMain.FormCreate");
        TLog::SetCurrent(nullptr);
        EXPECT_EQ(s.SharedDataRoot(), c.shared);
        EXPECT_EQ(mode(s.LogFolder()), c.folderMode);
        EXPECT_EQ(mode(log.CurrentFile()), c.fileMode);
        if (c.earlierFiles) {
            // The planted world-readable file ends up with the same mode as a new file.
            EXPECT_EQ(mode(old), c.fileMode);
        }
        if (c.shared) {
            EXPECT_EQ(mode(s.DataFolder()), 02770); // every user of the group writes here
        }
    }
}
