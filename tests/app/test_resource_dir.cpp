// The sounds and help are found beside the program in a build folder and
// under <prefix>/share/kuruten3/ when the program is installed in <prefix>/bin/.
#include "resource_dir_u.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {
struct TLayout
{
    const char* Name;
    QStringList Folders;  // made below the temporary root
    const char* ExeDir;   // relative to the root
    const char* Expected; // relative to the root
};

class ResourceDirFor : public ::testing::TestWithParam<TLayout>
{
};

TEST_P(ResourceDirFor, FindsTheFolderOfItsLayout)
{
    const TLayout& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const QString& f : c.Folders) ASSERT_TRUE(QDir().mkpath(root.path() + "/" + f));
    const QString base = root.path() + "/";
    EXPECT_EQ(ResourceDir::For(base + c.ExeDir), base + c.Expected) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourceDirFor,
    ::testing::Values(TLayout{"build folder", {"build/app/main/wav", "build/app/main/help"}, "build/app/main/",
                              "build/app/main/"},
                      TLayout{"installed", {"usr/bin", "usr/share/kuruten3/wav", "usr/share/kuruten3/help"},
                              "usr/bin/", "usr/share/kuruten3/"},
                      TLayout{"help only beside", {"opt/k/help", "opt/share/kuruten3"}, "opt/k/", "opt/k/"},
                      TLayout{"nothing", {"x/bin"}, "x/bin/", "x/bin/"}),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param.Name);
        n.replace(' ', '_');
        return n.toStdString();
    });
} // namespace
