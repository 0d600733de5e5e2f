/*
 * Emits idleExpired once no caller is left on the bus and no request has run for the whole
 * interval. cancelIdleExit and requestDidEnd belong in pairs, one of each per request, or the
 * running count never returns to zero. Idleness is tested again when the timer is armed and when
 * it fires, because a request may have begun in between.
 */
#include "helper/HelperDelegate.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

HelperDelegate::HelperDelegate(
    const QDBusConnection& bus, std::chrono::milliseconds idleInterval, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_watcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
{
    m_idleExit.setSingleShot(true);
    m_idleExit.setInterval(idleInterval);
    connect(&m_idleExit, &QTimer::timeout, this, &HelperDelegate::idleTimerFired);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &HelperDelegate::connectionDidEnd);
    // Anyone may start the helper through the bus without asking it anything; it does not linger then.
    m_idleExit.start();
}

void HelperDelegate::cancelIdleExit(const QString& caller)
{
    bool isNew = false;
    {
        std::lock_guard lock(m_stateLock);
        ++m_running;
        // A request with an empty caller name counts as running, but there is no name to watch.
        if (!caller.isEmpty() && !m_callers.contains(caller)) {
            m_callers.insert(caller);
            isNew = true;
        }
    }
    m_idleExit.stop();
    if (!isNew)
        return;
    m_watcher.addWatchedService(caller);
    // A caller that left before the watch began is never reported by the watcher: ask the bus.
    auto* check = new QDBusPendingCallWatcher(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), caller), this);
    connect(check, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // A failed call proves nothing about the caller, so only a clear "no owner" counts it out.
        if (reply.isValid() && !reply.value())
            connectionDidEnd(caller);
    });
}

void HelperDelegate::requestDidEnd()
{
    bool idle = false;
    {
        std::lock_guard lock(m_stateLock);
        --m_running;
        idle = isIdleLocked();
    }
    // The timer may only be started on this object's thread, and this may be another one, so the
    // call is queued.
    if (idle)
        QMetaObject::invokeMethod(this, &HelperDelegate::scheduleIdleExit, Qt::QueuedConnection);
}

bool HelperDelegate::isCaller(const QString& caller) const
{
    std::lock_guard lock(m_stateLock);
    return m_callers.contains(caller);
}

int HelperDelegate::activeConnections() const
{
    std::lock_guard lock(m_stateLock);
    return int(m_callers.size());
}

void HelperDelegate::connectionDidEnd(const QString& caller)
{
    bool idle = false;
    {
        std::lock_guard lock(m_stateLock);
        // The watcher and the NameHasOwner reply can both report the same departure; the second
        // one stops here.
        if (!m_callers.remove(caller))
            return;
        idle = isIdleLocked();
    }
    m_watcher.removeWatchedService(caller);
    if (idle)
        scheduleIdleExit();
}

void HelperDelegate::scheduleIdleExit()
{
    {
        std::lock_guard lock(m_stateLock);
        if (!isIdleLocked())
            return;
    }
    // A countdown already under way keeps its start time.
    if (!m_idleExit.isActive())
        m_idleExit.start();
}

void HelperDelegate::idleTimerFired()
{
    {
        std::lock_guard lock(m_stateLock);
        if (!isIdleLocked())
            return;
    }
    emit idleExpired();
}

// Call with m_stateLock held; the mutex is not recursive, so this cannot take it itself.
bool HelperDelegate::isIdleLocked() const
{
    return m_callers.isEmpty() && m_running == 0;
}
