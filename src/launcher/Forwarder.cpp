// "arvenzo" runs this when an instance holds the instance lock (or the help is asked for): it hands
// the request to the running instance over the session bus and ends, having loaded no more than Qt
// Core and D-Bus. With no instance on the bus after all (it quit meanwhile) it becomes the full
// program, which checks again, since two starts may race.

#include "app/AppBus.h"
#include "app/AppRequests.h"
#include "launcher/ProgramPath.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// The exit status of handing the command line to the running instance; none when no instance runs
// (or there is no session bus) or the full program is to judge the arguments.
std::optional<int> forwardToRunningInstance(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    const CommandLineRequests commandLine
        = parseCommandLine(commandLineArguments(argc, argv), workingFolder());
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
    char program[4096];
    if (!programBeside("arvenzo-app", program, sizeof program)) {
        std::fprintf(stderr, "arvenzo: the program arvenzo-app is not installed beside the launcher\n");
        return 127;
    }
    ::execv(program, arguments.data());
    std::fprintf(stderr, "arvenzo: cannot start %s: %s\n", program, std::strerror(errno));
    return 127;
}
