/*
 * Starts the change monitor on first demand, lets that start be postponed, and keeps the last
 * failure text for observers. Direct, released and repeated starts all go through runStart, which
 * signals only when the outcome differs from the stored one.
 */
#include "app/ChangeMonitorStatus.h"

#include "model/dirs/DirMonitor2.h"
#include "platform/FileSystem.h"
#include "platform/Diagnostics.h"

#include <QUrl>

#include <cstdio>
#include <utility>

// Allocated once and never deleted, so it stays valid during static destruction.
ChangeMonitorStatus& ChangeMonitorStatus::shared()
{
    static ChangeMonitorStatus* status = new ChangeMonitorStatus;
    return *status;
}

void ChangeMonitorStatus::ensureStarted()
{
    if (m_started)
        return;
    m_started = true;
    if (m_held) {
        DirMonitor2::setStartWaiting(true);
        return;
    }
    runStart();
}

void ChangeMonitorStatus::holdStart()
{
    if (!m_started)
        m_held = true;
}

void ChangeMonitorStatus::releaseStart()
{
    // A hold is only ever taken before the start was asked for: a start asked for since waits.
    if (!std::exchange(m_held, false) || !m_started)
        return;
    runStart();
    DirMonitor2::setStartWaiting(false);
}

void ChangeMonitorStatus::retry()
{
    if (!m_started || !m_failure)
        return;
    runStart();
}

void ChangeMonitorStatus::runStart()
{
    std::optional<QString> failure;
    if (m_starter)
        failure = m_starter();
    else
        failure = DirMonitor2::makeShared(localFileURL(QStringLiteral("/"))).start();
    if (failure)
        writeDiagnostic(QStringLiteral("ChangeMonitorStatus.start: ") + *failure);
    // A retry that fails with the same text emits nothing; one that succeeds has no text, differs
    // from the stored failure and so clears it with a signal.
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

void ChangeMonitorStatus::setStarterForTesting(Starter starter)
{
    m_starter = std::move(starter);
}

void ChangeMonitorStatus::resetForTesting()
{
    m_starter = nullptr;
    if (std::exchange(m_held, false) && m_started)
        DirMonitor2::setStartWaiting(false);
    m_started = false;
    if (m_failure) {
        m_failure.reset();
        emit failureChanged();
    }
}
