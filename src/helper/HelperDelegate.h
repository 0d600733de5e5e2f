#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <mutex>

// Counts the helper's callers and ends the process when it has been idle long enough. A caller
// counts from its first request until its unique name leaves the bus; the exit is armed when no
// caller is left and no request runs, and a new request cancels it. Lives on the main thread;
// `requestDidEnd` may be called from any thread.
class HelperDelegate : public QObject
{
    Q_OBJECT

public:
    HelperDelegate(const QDBusConnection& bus, std::chrono::milliseconds idleInterval, QObject* parent = nullptr);

    // A request of `caller` begins: counts the caller in and cancels a pending exit. Main thread.
    void cancelIdleExit(const QString& caller);
    // A request has ended (its reply sent or dropped). Any thread.
    void requestDidEnd();
    // Whether `caller` is still on the bus as far as the helper knows.
    bool isCaller(const QString& caller) const;

    int activeConnections() const;

signals:
    // The helper has been idle for the whole interval.
    void idleExpired();

private:
    void connectionDidEnd(const QString& caller);
    void scheduleIdleExit();
    void idleTimerFired();
    bool isIdleLocked() const;

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QTimer m_idleExit;
    // Guards the caller set and the running count; never held during a bus call or a file operation.
    mutable std::mutex m_stateLock;
    QSet<QString> m_callers;
    int m_running = 0;
};
