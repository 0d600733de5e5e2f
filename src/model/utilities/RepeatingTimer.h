#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QTimer;

// A timer that calls its handler on the main thread once per period and can be suspended and
// resumed any number of times (the progress of a file operation pushes its counters with one).
// Resuming a running timer and suspending a stopped one do nothing, so owners may call either
// repeatedly. The underlying timer is made at the first resume; the first tick comes one period
// after that resume. After the timer is gone its handler never runs again. Main thread.
class RepeatingTimer
{
public:
    enum class State { suspended, resumed };

    explicit RepeatingTimer(double timeInterval);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    const double timeInterval;
    // What each tick calls; may be set or changed at any time, the next tick uses the new one.
    std::function<void()> eventHandler;

    void resume();
    void suspend();

    State state() const { return m_state; }
    // Whether the underlying timer exists yet (it does from the first resume on).
    bool hasSource() const { return m_timer != nullptr; }
    // How often the underlying timer was started and stopped; they always alternate.
    int sourceResumes() const { return m_sourceResumes; }
    int sourceSuspends() const { return m_sourceSuspends; }

private:
    void tick();

    std::unique_ptr<QTimer> m_timer;
    State m_state = State::suspended;
    int m_sourceResumes = 0;
    int m_sourceSuspends = 0;
    // Shared with the tick connection, so a tick queued before the release finds it empty.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
