// Preloaded into the program by a test: makes the supervised program (not
// its supervisor) misbehave on request.
//   KURUTEN_TEST_CRASHES=N with KURUTEN_TEST_CRASH_COUNT_FILE: the first N
//     starts die of SIGSEGV before the program runs (one byte per start).
//   SIGRTMIN+5 sent to the main thread: it spins for ever in the handler,
//     as a main thread caught in a parser loop would, while every other
//     thread runs on.
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
void Spin(int)
{
    volatile bool spinning = true;
    while (spinning) {
    }
}

void CrashWhileCounting()
{
    const char* counter = std::getenv("KURUTEN_TEST_CRASH_COUNT_FILE");
    const char* limit = std::getenv("KURUTEN_TEST_CRASHES");
    if (!counter || !limit) return;
    long crashes = 0;
    if (FILE* f = std::fopen(counter, "rb")) {
        while (std::fgetc(f) != EOF) ++crashes;
        std::fclose(f);
    }
    if (crashes >= std::atol(limit)) return;
    if (FILE* f = std::fopen(counter, "ab")) {
        std::fputc('x', f);
        std::fclose(f);
    }
    std::raise(SIGSEGV);
}

[[gnu::constructor]] void Register()
{
    if (!std::getenv("KURUTEN_SUPERVISED")) return;
    struct sigaction sa = {};
    sa.sa_handler = Spin;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGRTMIN + 5, &sa, nullptr);
    CrashWhileCounting();
}
} // namespace
