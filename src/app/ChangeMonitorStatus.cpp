#include "app/ChangeMonitorStatus.h"

#include "model/dirs/DirMonitor2.h"
#include "platform/FileSystem.h"
#include "platform/Diagnostics.h"

#include <QUrl>

#include <cstdio>
#include <utility>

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
        m_startWaiting = true;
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
    m_held = false;
    if (!std::exchange(m_startWaiting, false))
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
    m_started = false;
    m_held = false;
    if (std::exchange(m_startWaiting, false))
        DirMonitor2::setStartWaiting(false);
    if (m_failure) {
        m_failure.reset();
        emit failureChanged();
    }
}
