// "kuruten3 --help" and "--version" answer on the terminal and exit, before
// the window, the database, the supervisor or the single-instance check.
#include "program_fixture.h"
#include "env_test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

namespace {
struct TCase
{
    const char* Arg;
    const char* Lang;
    const char* Expected; // in the output
    const char* Absent;   // not in the output
};

class CommandLineInfo : public ::testing::TestWithParam<TCase>
{
};

TEST_P(CommandLineInfo, PrintsAndExitsWithoutStarting)
{
    const TCase& c = GetParam();
    ProgramTest::TSession session;
    QProcessEnvironment env = session.Env();
    // No display at all: a window would make the program fail.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", c.Lang);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestEnv::ProgramPath(), {c.Arg});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QString::fromUtf8(c.Expected))) << out.toStdString();
    if (*c.Absent) {
        EXPECT_FALSE(out.contains(QString::fromUtf8(c.Absent))) << out.toStdString();
    }
    // Neither the settings, the log nor the database were touched.
    EXPECT_FALSE(QDir(session.Root + "/hoshiba/common").exists());
    EXPECT_TRUE(QDir(session.Root + "/hoshiba/kuruten3/log").isEmpty());
    EXPECT_TRUE(QDir(session.Root + "/rt").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineInfo,
    ::testing::Values(TCase{"--help", "ja_JP.UTF-8", "使い方: kuruten3", "Usage:"},
                      TCase{"--help", "ja_JP.UTF-8", "kuruten:Dial?TelNo=", ""},
                      TCase{"--help", "ja_JP.UTF-8", "--import-postal", ""},
                      TCase{"--help", "C.UTF-8", "Usage: kuruten3", "使い方"},
                      TCase{"--help", "en_US.UTF-8", "kuruten:IncAcceptCall", ""},
                      TCase{"--version", "ja_JP.UTF-8", "kuruten3 3.", ""},
                      TCase{"--version", "C", "kuruten3 3.", ""}));
} // namespace
