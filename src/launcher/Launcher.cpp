// The program users and other programs start as "arvenzo". It loads the C library alone, so that a
// start pays nothing before the full program: with no instance holding the instance lock it becomes
// arvenzo-app at once, which asks the bus itself, and the folder it names is read meanwhile.
// Otherwise, and for the help text, which needs no display, arvenzo-forward hands the start over the
// session bus.

#include "launcher/ProgramPath.h"
#include "platform/HandedFolderRead.h"
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    char lock[4096];
    const bool alone = !asksForHelp(argc, argv) && InstanceLock::lockPath(lock, sizeof lock)
        && !InstanceLock::isHeld(lock);
    const char* name = alone ? "arvenzo-app" : "arvenzo-forward";
    char program[4096];
    if (!programBeside(name, program, sizeof program)) {
        std::fprintf(stderr, "arvenzo: the program %s is not installed beside the launcher\n", name);
        return 127;
    }
    // A folder named alone is read while the program loads.
    if (alone && argc == 2 && argv[1][0] == '/')
        HandedFolderRead::start(argv[1]);
    ::execv(program, argv);
    std::fprintf(stderr, "arvenzo: cannot start %s: %s\n", program, std::strerror(errno));
    return 127;
}
