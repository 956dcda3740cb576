#include "command_line_u.h"
#include "fb_u.h"
#include "startup_u.h"
#include "supervisor_u.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Asked from a terminal or a package's check: nothing else starts.
    if (const int rc = CommandLineInfo(argc, argv); rc >= 0) return rc;
    // A crashed program is started again (supervisor_u.h).
    if (const int rc = Supervisor::Run(argc, argv); rc >= 0) return rc;
    const int rc = KurutenMain(argc, argv);
    // Everything of the program is closed and written by now. The libraries'
    // own exit handlers are skipped: the sound stack's can abort on its way
    // out, and a program ending in an abort would be started again.
    TFbDatabase::ShutdownEngine();
    std::fflush(nullptr);
    ::_exit(rc);
}
