#include "shell_u.h"

#include "log_u.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
Shell::TResponder gResponder;
std::function<void(const QString&)> gOpenFailed;

using TEnded = std::function<void(int status)>;

// A started program stays this process's child until it ends; it is
// collected then, so that it leaves no zombie behind. ended (main thread
// only) gets its wait status.
void CollectWhenEnded(pid_t pid, TEnded whenEnded = {})
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    QCoreApplication* app = QCoreApplication::instance();
    if (fd >= 0 && app && QThread::currentThread() == app->thread()) {
        auto* ended = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, fd, pid, whenEnded] {
            int status = 0;
            const bool collected = ::waitpid(pid, &status, WNOHANG) == pid;
            if (collected && whenEnded) whenEnded(status);
            ended->setEnabled(false);
            ::close(fd);
            ended->deleteLater();
        });
        return;
    }
    if (fd >= 0) ::close(fd);
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// posix_spawn, not fork: a fork copies the page tables of this large
// process (twice for a detached start) before the program even starts. The
// program runs in a session of its own, as a detached start does.
bool Spawn(const QString& program, const QStringList& arguments, const QString& workDir, qint64* pid,
           TEnded whenEnded = {})
{
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty()) path = found;
    }
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(arguments.size()) + 1);
    bytes.push_back(QFile::encodeName(path));
    for (const QString& a : arguments) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // ignored here, not in the program
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    const QByteArray dir = QFile::encodeName(workDir);
    if (!workDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t child = -1;
    const int rc = posix_spawn(&child, bytes.front().constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (pid) *pid = -1;
        return false;
    }
    CollectWhenEnded(child, std::move(whenEnded));
    if (pid) *pid = child;
    return true;
}
} // namespace

namespace Shell {
bool OpenUrl(const QUrl& url)
{
    if (gResponder) return gResponder({TShellRequest::TKind::OpenUrl, url, {}, {}, {}});
    // xdg-open is run here rather than through Qt so that its answer is
    // seen: it starts whether or not a program for the URL exists.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QCoreApplication* app = QCoreApplication::instance();
    if (opener.isEmpty() || !app || QThread::currentThread() != app->thread()) {
        const bool ok = QDesktopServices::openUrl(url);
        if (!ok) Log::Always(QStringLiteral("Shell.OpenUrl failed: ") + url.toString());
        return ok;
    }
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    const bool ok = Spawn(opener, {target}, QString(), nullptr, [target](int status) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        Log::Always(QStringLiteral("Shell.OpenUrl failed: %1 (xdg-open %2)")
                        .arg(target, WIFEXITED(status) ? QStringLiteral("exit %1").arg(WEXITSTATUS(status))
                                                       : QStringLiteral("signal %1").arg(WTERMSIG(status))));
        if (gOpenFailed)
            gOpenFailed(QStringLiteral("%1 を開けませんでした。開くプログラム（ブラウザーなど）が見つからないか、"
                                       "起動に失敗しました。")
                            .arg(target));
    });
    if (!ok) Log::Always(QStringLiteral("Shell.OpenUrl failed: ") + url.toString());
    return ok;
}

void SetOpenFailedHandler(std::function<void(const QString& message)> handler)
{
    gOpenFailed = std::move(handler);
}

bool OpenFile(const QString& path, QString* missing)
{
    if (OpenUrl(QUrl::fromLocalFile(path))) return true;
    if (missing) {
        // Files open through xdg-open (package xdg-utils).
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            *missing = QStringLiteral("xdg-open（パッケージ xdg-utils）が見つかりません。");
        else
            *missing = QStringLiteral("%1 を開くプログラムが見つかりません。").arg(path);
    }
    return false;
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& workDir, qint64* pid)
{
    if (gResponder) return gResponder({TShellRequest::TKind::StartProgram, {}, program, arguments, workDir});
    const bool ok = Spawn(program, arguments, workDir, pid);
    if (!ok) Log::Always(QStringLiteral("Shell.StartProgram failed: ") + program);
    return ok;
}

void SetResponder(TResponder responder)
{
    gResponder = std::move(responder);
}
} // namespace Shell
