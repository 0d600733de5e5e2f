#pragma once

#include "platform/CrashReporter.h"

#include <mutex>
#include <optional>

// Hang reports the user would not call hangs: taken while a modal alert or a menu is open, or in
// the first 6.5 seconds after launch.

// The system uptime (seconds) when the application launched; none before. Guarded by
// `launchTimeLock`.
std::mutex& launchTimeLock();
std::optional<double>& launchUptime();
// Records the launch under the lock.
void recordLaunchUptime(double uptime);

// Seconds since the system started (CLOCK_BOOTTIME, like the system uptime). Any thread.
double systemUptime();

// The before-send filter: false drops the event. Only hang events are ever dropped. Any thread;
// the two locks are never held together.
bool appHangFilter(const ReportEvent& event);
bool appHangFilter(const ReportEvent& event, double now);
