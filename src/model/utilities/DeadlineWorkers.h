#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Blocking reads that may hang for good (a file on a dead share) run here, at most `width` at once.
// A read still running at its deadline is abandoned: its thread is left to end on its own and no
// longer counts against the width, so reads stuck for good never keep later ones from running.
// Any thread.
class DeadlineWorkers
{
public:
    using Clock = std::chrono::steady_clock;

    explicit DeadlineWorkers(int width);

    // Runs `work` on a worker thread and waits for it until `deadline`. True when it finished in
    // time; false when it was still waiting for a worker or still running then (a waiting one never
    // starts). Whatever `work` touches must outlive a false answer.
    bool run(std::function<void()> work, Clock::time_point deadline);

    // Abandoned work that has not ended yet.
    int abandonedRunning() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs `work` on a new thread and waits at most `timeout` for it; false when it did not finish in
// time (the thread is left to finish on its own).
bool runWithDeadline(std::function<void()> work, int timeoutMs);
