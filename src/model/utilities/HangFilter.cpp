/*
 * Lets an event through unless its first exception is an AppHang, then drops a hang while a modal
 * or a menu is open, and last compares the uptime with the one recordLaunchUptime stored. Without
 * a stored launch the hang is sent.
 */
#include "model/utilities/HangFilter.h"

#include "model/utilities/ModalDepth.h"
#include "model/utilities/SharedObjects.h"

#include <ctime>

std::mutex& launchTimeLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<double>& launchUptime()
{
    static std::optional<double> uptime;
    return uptime;
}

void recordLaunchUptime(double uptime)
{
    std::lock_guard guard(launchTimeLock());
    launchUptime() = uptime;
}

double systemUptime()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool appHangFilter(const ReportEvent& event)
{
    // A negative time tells the other overload to read the clock itself, once no earlier test has
    // decided.
    return appHangFilter(event, -1);
}

bool appHangFilter(const ReportEvent& event, double now)
{
    if (event.exceptions.isEmpty())
        return true;
    const std::optional<QString>& mechanism = event.exceptions.first().mechanism;
    if (!mechanism || *mechanism != QLatin1String("AppHang"))
        return true;
    {
        std::lock_guard guard(modalDepthLock());
        if (modalDepthCounter() >= 1)
            return false;
    }
    // Alerts counted through the older counter too.
    if (modalAlertDepth() >= 1)
        return false;
    if (!menuTrackingSet().isEmpty())
        return false;
    std::lock_guard guard(launchTimeLock());
    if (!launchUptime())
        return true;
    // With a launch at uptime 100.0, a hang at 106.4 is dropped and one at 106.5 is sent.
    const double uptime = now >= 0 ? now : systemUptime();
    return uptime - *launchUptime() >= 6.5;
}
