/*
 * Hands out a fixed stock of permits and keeps a sorted line of callers that found none free. Each
 * waiter is stored as a closure: one kind posts a continuation to a queue, the other wakes a
 * blocked thread, so a release needs no knowledge of which it serves. The count and the line share
 * one mutex, and a closure is run only after that mutex is released.
 */
#include "model/utilities/AsyncSemaphore.h"

#include "platform/DispatchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <memory>

AsyncSemaphore::AsyncSemaphore(int permits, bool lifo)
    : m_count(permits)
    , m_lifo(lifo)
{ }

void AsyncSemaphore::enqueue(Waiter waiter)
{
    const int p = waiter.priority;
    // With priorities 5, 3, 1 in line, a new 3 goes before the 1, giving 5, 3, 3, 1; signal takes
    // from the front, so the older 3 goes first.
    if (!m_lifo) {
        // Descending priority; equal priorities keep their arrival order.
        if (m_waiters.empty() || m_waiters.back().priority >= p) {
            m_waiters.push_back(std::move(waiter));
            return;
        }
        auto at = std::find_if(
            m_waiters.begin(), m_waiters.end(), [p](const Waiter& w) { return w.priority < p; });
        m_waiters.insert(at, std::move(waiter));
    } else {
        // Ascending priority; the last of the list is resumed first.
        if (m_waiters.empty() || m_waiters.back().priority <= p) {
            m_waiters.push_back(std::move(waiter));
            return;
        }
        // With 1, 2, 2 in line, a new 1 lands before the first 2 and after the older 1; as signal
        // takes from the back, the newer 1 goes before the older.
        auto at = std::find_if(
            m_waiters.begin(), m_waiters.end(), [p](const Waiter& w) { return w.priority > p; });
        m_waiters.insert(at, std::move(waiter));
    }
}

void AsyncSemaphore::wait(int priority, DispatchQueue& queue, Continuation continuation)
{
    std::unique_lock guard(m_lock);
    if (m_count - 1 >= 0) {
        --m_count;
        guard.unlock();
        queue.async(std::move(continuation));
        return;
    }
    // Only a reference to the queue is kept, so the queue must outlive the wait.
    enqueue({priority, [&queue, continuation = std::move(continuation)]() mutable {
                 queue.async(std::move(continuation));
             }});
}

void AsyncSemaphore::waitBlocking(int priority)
{
    std::unique_lock guard(m_lock);
    if (m_count - 1 >= 0) {
        --m_count;
        return;
    }
    struct Handoff
    {
        std::mutex lock;
        std::condition_variable ready;
        bool granted = false;
    };
    // Shared with the closure, so the mutex and condition stay alive until the signalling thread
    // has left them, even if the waiter has already returned.
    auto handoff = std::make_shared<Handoff>();
    enqueue({priority, [handoff] {
                 std::lock_guard g(handoff->lock);
                 handoff->granted = true;
                 handoff->ready.notify_one();
             }});
    // Released before blocking, since signal needs this mutex to reach the waiter. A grant that
    // arrives before the wait below is kept in `granted` and not lost.
    guard.unlock();
    std::unique_lock wait(handoff->lock);
    handoff->ready.wait(wait, [&] { return handoff->granted; });
}

void AsyncSemaphore::signal()
{
    std::function<void()> resume;
    {
        std::lock_guard guard(m_lock);
        if (m_waiters.empty()) {
            ++m_count;
            return;
        }
        if (m_lifo) {
            resume = std::move(m_waiters.back().resume);
            m_waiters.pop_back();
        } else {
            resume = std::move(m_waiters.front().resume);
            m_waiters.pop_front();
        }
    }
    // The permit passes straight to the waiter; the count stays as it is.
    resume();
}

void AsyncSemaphore::run(int priority, DispatchQueue& queue, Continuation work)
{
    // The bare `this` means the semaphore must outlive work that is queued or running.
    wait(priority, queue, [this, work = std::move(work)] {
        struct SignalOnExit
        {
            AsyncSemaphore* semaphore;
            ~SignalOnExit() { semaphore->signal(); }
        } signalOnExit {this};
        work();
    });
}

int AsyncSemaphore::count() const
{
    std::lock_guard guard(m_lock);
    return m_count;
}

int AsyncSemaphore::waiterCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_waiters.size());
}
