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

    // Makes and starts the monitor the first time; later calls do nothing.
    void ensureStarted();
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
    std::optional<QString> m_failure;
};
