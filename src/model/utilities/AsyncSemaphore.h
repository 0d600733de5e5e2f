#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>
#include <mutex>

class DispatchQueue;

// Bounds how many pieces of background work run a section at once. A waiter does not hold a thread:
// it hands over a continuation that runs on its own queue once it holds a permit. Waiters of higher
// priority go first; among equal priorities the oldest (first in, first out) or the newest (last in,
// first out) goes first.
//
// Every method may be called from any thread. Each completed wait is paired with exactly one
// signal, also on error paths; `run` does that pairing.
class AsyncSemaphore
{
public:
    using Continuation = std::function<void()>;

    AsyncSemaphore(int permits, bool lifo);
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    // Runs `continuation` on `queue` once a permit is held (at once, queued, when one is free).
    void wait(int priority, DispatchQueue& queue, Continuation continuation);
    // Blocks the calling worker thread until it holds a permit; never call it on the main thread.
    void waitBlocking(int priority);
    // Releases a permit, or hands it straight to the first waiter in line.
    void signal();

    // Waits, runs `work` on `queue`, and signals after it, whether it returns or throws.
    void run(int priority, DispatchQueue& queue, Continuation work);

    // Free permits; negative never. For diagnostics and tests.
    int count() const;
    int waiterCount() const;

private:
    struct Waiter
    {
        int priority;
        std::function<void()> resume;
    };

    void enqueue(Waiter waiter);

    mutable std::mutex m_lock;
    int m_count;
    bool m_lifo;
    // Descending priority (first in, first out) or ascending (last in, first out); see enqueue.
    std::deque<Waiter> m_waiters;
};

// The status of one item of a work list.
enum class QueueItemStatus { pending, active, done, skipped, cancelled };
