/*
 * Runs blocking work on detached threads while the caller waits on a condition variable up to a
 * deadline. The bounded form queues a job, starts it when there is room, and on a timeout moves it
 * from the running count to the abandoned one, which frees its place. Threads share ownership of
 * the state they report to, so they may finish after the caller has gone.
 */
#include "model/utilities/DeadlineWorkers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct DeadlineWorkers::State : std::enable_shared_from_this<DeadlineWorkers::State>
{
    // One piece of work; a job of the state itself, so that the state's members need no type of an
    // anonymous namespace.
    struct DeadlineJob
    {
        std::function<void()> work;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };

    int width = 1;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int running = 0; // started, not ended and not abandoned
    int abandonedRunning = 0;
    std::deque<std::shared_ptr<DeadlineJob>> waiting;

    // Starts waiting jobs while there is room. With `mutex` held.
    void startWaiting()
    {
        while (running < width && !waiting.empty()) {
            std::shared_ptr<DeadlineJob> job = std::move(waiting.front());
            waiting.pop_front();
            // A job given up while still in line was never counted as running, so it is dropped
            // here without touching either count.
            if (job->abandoned)
                continue;
            job->started = true;
            ++running;
            // The thread holds the state itself, so the state survives the DeadlineWorkers object
            // while work is still running.
            std::thread([self = shared_from_this(), job] { self->runJob(job); }).detach();
        }
    }

    void runJob(const std::shared_ptr<DeadlineJob>& job)
    {
        try {
            job->work();
        } catch (...) {
            // The caller learns nothing but that the work ended; a throwing read has no answer.
        }
        std::lock_guard lock(mutex);
        job->done = true;
        // Frees what the work captured before the mutex is released, so a caller that gets true
        // finds those captures already gone.
        job->work = nullptr;
        // run has already moved an abandoned job out of `running`; lowering that count again would
        // let too many jobs start.
        if (job->abandoned)
            --abandonedRunning;
        else
            --running;
        startWaiting();
        // Callers share one condition and each waits for its own job, so waking just one could
        // wake the wrong one.
        changed.notify_all();
    }
};

DeadlineWorkers::DeadlineWorkers(int width)
    : m_state(std::make_shared<State>())
{
    m_state->width = std::max(1, width);
}

bool DeadlineWorkers::run(std::function<void()> work, Clock::time_point deadline)
{
    auto job = std::make_shared<State::DeadlineJob>();
    job->work = std::move(work);
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    state.waiting.push_back(job);
    state.startWaiting();
    if (state.changed.wait_until(lock, deadline, [&] { return job->done; }))
        return true;
    job->abandoned = true;
    // With width 2 and two stuck jobs, giving one up leaves `running` at 1, and the next waiting
    // job starts at once.
    if (job->started) {
        --state.running;
        ++state.abandonedRunning;
        state.startWaiting();
    }
    return false;
}

int DeadlineWorkers::abandonedRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->abandonedRunning;
}

bool runWithDeadline(std::function<void()> work, int timeoutMs)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // Owned by both sides, as a late thread still locks and sets it after the caller has returned
    // false.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        work();
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    return shared->done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->finished; });
}
