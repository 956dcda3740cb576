#include "supervisor_u.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kChildMark = "KURUTEN_SUPERVISED";
constexpr const char* kRestartMark = "KURUTEN_RESTARTED_AFTER";
constexpr const char* kBeatMark = "KURUTEN_HEARTBEAT_FD";
constexpr const char* kRowMark = "KURUTEN_RESTARTS_IN_A_ROW";
// A run shorter than this counts as failing soon after its start.
constexpr int kQuickRunMs = 30000;

volatile sig_atomic_t gStopSignal = 0;
volatile pid_t gChild = 0;
QString gRestartReason;
int gRestartsInARow = 0;
int gBeatFd = -1;

void OnStop(int sig)
{
    gStopSignal = sig;
    if (gChild > 0) ::kill(gChild, sig);
}

// Signals that end the program on purpose: never a reason to start it again.
bool Deliberate(int sig)
{
    return sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGPIPE;
}

long long NowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int EnvMs(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return *end == 0 && n > 0 && n < INT_MAX ? static_cast<int>(n) : fallback;
}

struct TTimes
{
    int FirstDelay = EnvMs("KURUTEN_RESTART_DELAY_MS", 2000);
    int MaxDelay = EnvMs("KURUTEN_RESTART_DELAY_MAX_MS", 60000);
    // A start may block its thread a long while (a database server that
    // does not answer, a new database being created) before its first beat.
    int StartSilence = EnvMs("KURUTEN_HEARTBEAT_START_MS", 300000);
    int Silence = EnvMs("KURUTEN_HEARTBEAT_TIMEOUT_MS", 20000);
    int KillGrace = EnvMs("KURUTEN_HEARTBEAT_KILL_MS", 5000);
};

void PauseMs(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (!gStopSignal && ::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

std::string Seconds(int ms)
{
    char text[32];
    if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

struct TEnd
{
    int Status = 0;
    int SilentMs = 0; // > 0: ended by the supervisor, silent that long
};

// Waits for the child to end, reading its beats from beatFd (-1: none).
// A child silent too long is asked to end, then killed.
TEnd Watch(pid_t child, int& beatFd, const TTimes& times)
{
    const long long started = NowMs();
    long long lastBeat = -1;
    long long termSent = -1;
    bool killed = false;
    TEnd end;
    for (;;) {
        const pid_t r = ::waitpid(child, &end.Status, WNOHANG);
        if (r == child) return end;
        if (r < 0 && errno != EINTR) {
            end.Status = 0; // not ours to wait for any more: treat as ended
            return end;
        }
        const long long now = NowMs();
        long long next = now + 500; // waitpid again at least this often
        if (beatFd >= 0 && termSent < 0) {
            const long long since = lastBeat < 0 ? started : lastBeat;
            const long long limit = since + (lastBeat < 0 ? times.StartSilence : times.Silence);
            if (now >= limit) {
                end.SilentMs = lastBeat < 0 ? times.StartSilence : times.Silence;
                std::fprintf(stderr, "kuruten3: no answer for %s; ending it\n", Seconds(end.SilentMs).c_str());
                ::kill(child, SIGTERM);
                termSent = now;
            } else {
                next = std::min(next, limit);
            }
        }
        if (termSent >= 0 && !killed) {
            if (now >= termSent + times.KillGrace) {
                ::kill(child, SIGKILL);
                killed = true;
            } else {
                next = std::min(next, termSent + times.KillGrace);
            }
        }
        pollfd p{beatFd, POLLIN, 0};
        const int n = ::poll(&p, beatFd >= 0 ? 1 : 0, static_cast<int>(std::max(1LL, next - now)));
        if (n > 0 && beatFd >= 0) {
            char buf[64];
            const ssize_t got = ::read(beatFd, buf, sizeof buf);
            if (got > 0) {
                lastBeat = NowMs();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The child closed its end: it beats no more (a task without
                // a window, or on its way out) or it is gone.
                ::close(beatFd);
                beatFd = -1;
            }
        }
    }
}

} // namespace

namespace Supervisor {

int Run(int argc, char** argv)
{
    (void)argc;
    if (const char* reason = std::getenv(kRestartMark)) gRestartReason = QString::fromLocal8Bit(reason);
    if (const char* row = std::getenv(kRowMark)) gRestartsInARow = std::atoi(row);
    if (std::getenv(kChildMark)) {
        // The program itself. Whatever it starts later (a restart it asks
        // for) is supervised afresh, and never inherits the beat socket.
        if (const char* fd = std::getenv(kBeatMark)) {
            char* end = nullptr;
            const long n = std::strtol(fd, &end, 10);
            if (*end == 0 && n > 2 && n < INT_MAX && ::fcntl(int(n), F_SETFD, FD_CLOEXEC) == 0) {
                gBeatFd = int(n);
                ::fcntl(gBeatFd, F_SETFL, ::fcntl(gBeatFd, F_GETFL) | O_NONBLOCK);
            }
        }
        ::unsetenv(kChildMark);
        ::unsetenv(kRestartMark);
        ::unsetenv(kRowMark);
        ::unsetenv(kBeatMark);
        return -1;
    }
    if (const char* off = std::getenv("KURUTEN_NO_SUPERVISOR"); off && std::string(off) == "1") return -1;

    struct sigaction sa = {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);

    const TTimes times;
    std::string lastReason;
    int quickFailures = 0;
    for (;;) {
        int beat[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, beat) != 0) beat[0] = beat[1] = -1;
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            if (beat[0] >= 0) {
                ::close(beat[0]);
                ::close(beat[1]);
            }
            return -1; // run unsupervised in this process
        }
        if (child == 0) {
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &dfl, nullptr);
            // Dies with the supervisor, as a killed program would.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            ::setenv(kChildMark, "1", 1);
            if (beat[1] >= 0) {
                const int fd = ::dup(beat[1]); // without close-on-exec
                if (fd >= 0) ::setenv(kBeatMark, std::to_string(fd).c_str(), 1);
            }
            if (!lastReason.empty()) {
                ::setenv(kRestartMark, lastReason.c_str(), 1);
                ::setenv(kRowMark, std::to_string(quickFailures).c_str(), 1);
            }
            ::execv("/proc/self/exe", argv);
            ::_exit(127);
        }
        if (beat[1] >= 0) ::close(beat[1]);
        gChild = child;
        if (gStopSignal) ::kill(child, gStopSignal); // arrived before gChild was set
        const long long started = NowMs();
        const TEnd end = Watch(child, beat[0], times);
        if (beat[0] >= 0) ::close(beat[0]);
        gChild = 0;
        if (end.SilentMs == 0) {
            if (WIFEXITED(end.Status)) return WEXITSTATUS(end.Status);
            const int sig = WTERMSIG(end.Status);
            if (gStopSignal || Deliberate(sig)) return 128 + sig;
        }
        if (gStopSignal) return 128 + gStopSignal;

        quickFailures = NowMs() - started < kQuickRunMs ? quickFailures + 1 : 1;
        // 2 s, 4 s, 8 s ... up to a minute while the starts keep failing.
        long long delay = times.FirstDelay;
        for (int i = 1; i < quickFailures && delay < times.MaxDelay; ++i) delay *= 2;
        const int delayMs = static_cast<int>(std::min<long long>(delay, times.MaxDelay));
        if (end.SilentMs > 0) {
            lastReason = "hang " + std::to_string((end.SilentMs + 999) / 1000);
            std::fprintf(stderr, "kuruten3: ended for not answering for %s; starting it again in %s\n",
                         Seconds(end.SilentMs).c_str(), Seconds(delayMs).c_str());
        } else {
            const int sig = WTERMSIG(end.Status);
            lastReason = "signal " + std::to_string(sig);
            std::fprintf(stderr, "kuruten3: ended by signal %d; starting it again in %s\n", sig,
                         Seconds(delayMs).c_str());
        }
        PauseMs(delayMs);
        if (gStopSignal) return 128 + gStopSignal;
    }
}

QString RestartReason()
{
    return gRestartReason;
}

int RestartsInARow()
{
    return gRestartReason.isEmpty() ? 0 : gRestartsInARow;
}

void StartHeartbeat(QObject* owner)
{
    if (gBeatFd < 0) return;
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (gBeatFd < 0) return;
        // A full socket (the supervisor stopped reading) drops the beat; a
        // gone supervisor raises no SIGPIPE.
        const char beat = 1;
        [[maybe_unused]] const auto n = ::send(gBeatFd, &beat, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
    timer->start(1000);
}

void StopHeartbeat()
{
    if (gBeatFd < 0) return;
    ::close(gBeatFd);
    gBeatFd = -1;
}

} // namespace Supervisor

#else // A Windows build would use a job object; until then it runs unsupervised.

namespace Supervisor {
int Run(int, char**) { return -1; }
QString RestartReason() { return {}; }
int RestartsInARow() { return 0; }
void StartHeartbeat(QObject*) {}
void StopHeartbeat() {}
}

#endif
