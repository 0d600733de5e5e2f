/*
 * Runs a handler from a QTimer that is made at the first resume and then reused, with the state
 * deciding whether a resume or suspend reaches it.
 */
#include "model/utilities/RepeatingTimer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

RepeatingTimer::RepeatingTimer(double timeInterval)
    : timeInterval(timeInterval)
{
}

RepeatingTimer::~RepeatingTimer()
{
    *m_alive = false;
    if (m_timer)
        m_timer->stop();
    eventHandler = nullptr;
}

void RepeatingTimer::resume()
{
    if (m_state == State::resumed)
        return;
    m_state = State::resumed;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setTimerType(Qt::PreciseTimer);
        const double milliseconds = std::isfinite(timeInterval) ? timeInterval * 1000.0 : 0.0;
        // Keeps the cast within int and the period at 1 ms or more: 0.25 s gives 250, zero or
        // infinity gives 1.
        m_timer->setInterval(static_cast<int>(std::clamp(milliseconds, 1.0, 2147483647.0)));
        m_timer->callOnTimeout([this, alive = m_alive] {
            if (*alive)
                tick();
        });
    }
    m_timer->start();
    ++m_sourceResumes;
}

void RepeatingTimer::suspend()
{
    if (m_state == State::suspended)
        return;
    m_state = State::suspended;
    // The timer exists here, since only resume() leaves the suspended state.
    m_timer->stop();
    ++m_sourceSuspends;
}

void RepeatingTimer::tick()
{
    if (eventHandler)
        eventHandler();
}
