#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The application's one change monitor as the windows see it: it is made and started by the first
// window that comes on screen; while it is down every window shows why, and any of them can try to
// start it again. Main thread.
class ChangeMonitorStatus : public QObject
{
    Q_OBJECT

public:
    static ChangeMonitorStatus& shared();

    // Makes and starts the monitor the first time; later calls do nothing. While the start is held,
    // it waits for the release.
    void ensureStarted();
    // Holds the start until releaseStart(): watching a large folder has the kernel walk its cached
    // entries with the folder locked, which the examination of its first rows would wait for.
    void holdStart();
    void releaseStart();
    // Tries to start a monitor that failed; nothing while it runs.
    void retry();
    bool started() const { return m_started; }
    // The system's text for the last failure; none while the monitor runs (or before the start).
    const std::optional<QString>& failure() const { return m_failure; }

    // Replaces how the monitor is started (tests make it fail); answers the failure text or none.
    using Starter = std::function<std::optional<QString>()>;
    void setStarterForTesting(Starter starter);
    void resetForTesting();

signals:
    void failureChanged();

private:
    ChangeMonitorStatus() = default;
    void runStart();

    Starter m_starter;
    bool m_started = false;
    // Taken only before the start was asked for; a start asked for while held waits for the release.
    bool m_held = false;
    std::optional<QString> m_failure;
};
