// Preloaded into the program by a test: stands for a library whose exit
// handler aborts (the sound stack's can). Only in the supervised program,
// not in its supervisor.
#include <cstdlib>

namespace {
void AbortAtExit()
{
    std::abort();
}

[[gnu::constructor]] void Register()
{
    if (std::getenv("KURUTEN_SUPERVISED")) std::atexit(AbortAtExit);
}
} // namespace
