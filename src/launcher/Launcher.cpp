// The program users and other programs start as "arvenzo". With Arvenzo Pro already running it hands
// the request over the session bus and ends, having loaded no more than Qt Core and D-Bus; otherwise
// it becomes the full program, which checks again (two starts may race) and opens its window.

#include "app/AppBus.h"
#include "app/AppRequests.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The full program: beside the launcher in the build tree, in a folder of its own when installed.
std::string fullProgramPath()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string folder(self, size_t(length));
    folder.erase(folder.rfind('/'));
    for (const std::string& candidate :
        {folder + "/arvenzo-app", folder + "/" ARVENZO_INSTALLED_PROGRAM_FOLDER "/arvenzo-app"}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// The exit status of handing the command line to the running instance; none when no instance runs
// (or there is no session bus) or the full program is to judge the arguments.
std::optional<int> forwardToRunningInstance(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    const CommandLineRequests commandLine = parseCommandLine(commandLineArguments(argc, argv), workingFolder());
    // Arguments for Qt itself, and mistakes, are the full program's to take or report.
    if (!commandLine.error.isEmpty())
        return std::nullopt;
    if (commandLine.showHelp) {
        std::fputs(qPrintable(commandLineHelp()), stdout);
        return 0;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names || !names->isServiceRegistered(QLatin1String(AppBus::serviceName)).value())
        return std::nullopt;
    return AppBus::forwardRequests(bus, commandLine.requests);
}

} // namespace

int main(int argc, char** argv)
{
    // The full program gets the arguments as they came, whatever Qt makes of them here.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    if (const std::optional<int> status = forwardToRunningInstance(argc, argv))
        return *status;
    const std::string program = fullProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "arvenzo: the program arvenzo-app is not installed beside the launcher\n");
        return 127;
    }
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "arvenzo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
