/*
 * Checks a counting semaphore whose waiters are closures started on a dispatch queue, and one
 * thread that blocks instead. The ordering tests first use up the single permit with an empty
 * closure, line the recorders up behind it and only then signal, so the resume order comes from
 * the semaphore and not from timing. Results are read once the queue is idle or the thread is
 * joined.
 */
#include "model/utilities/AsyncSemaphore.h"

#include "platform/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waiters that record the order in which they get the permit.
struct Order
{
    std::mutex lock;
    std::vector<int> resumed;
    void add(int who)
    {
        std::lock_guard guard(lock);
        resumed.push_back(who);
    }
};

// Signals once for each queued waiter, so `waiters` must match the number lined up: fewer would
// leave some unresumed, more would leave permits in the count. The result is read without the
// lock, which relies on the queue being idle by then.
std::vector<int> resumeAll(AsyncSemaphore& semaphore, DispatchQueue& queue, Order& order, int waiters)
{
    for (int i = 0; i < waiters; ++i)
        semaphore.signal();
    queue.waitUntilIdle();
    return order.resumed;
}

} // namespace

TEST(AsyncSemaphoreTest, equalPrioritiesResumeInArrivalOrderOrItsReverse)
{
    for (bool lifo : {false, true}) {
        DispatchQueue queue(QStringLiteral("semaphore-test"));
        AsyncSemaphore semaphore(1, lifo);
        Order order;
        // Takes the only permit. Without it the first recorder would get through at once and never
        // take part in the ordering.
        semaphore.wait(0, queue, [] {});
        for (int who = 1; who <= 3; ++who)
            semaphore.wait(0, queue, [&order, who] { order.add(who); });
        EXPECT_EQ(semaphore.waiterCount(), 3);
        EXPECT_EQ(resumeAll(semaphore, queue, order, 3),
            lifo ? std::vector<int>({3, 2, 1}) : std::vector<int>({1, 2, 3}));
        EXPECT_EQ(semaphore.count(), 0) << "permits went straight to the waiters";
    }
}

TEST(AsyncSemaphoreTest, higherPriorityArrivingLastGoesFirst)
{
    for (bool lifo : {false, true}) {
        DispatchQueue queue(QStringLiteral("semaphore-test"));
        AsyncSemaphore semaphore(1, lifo);
        Order order;
        semaphore.wait(0, queue, [] {});
        semaphore.wait(1, queue, [&order] { order.add(1); });
        semaphore.wait(1, queue, [&order] { order.add(2); });
        semaphore.wait(5, queue, [&order] { order.add(3); });
        semaphore.wait(3, queue, [&order] { order.add(4); });
        // Priority decides first, 5 before 3 before 1. `lifo` only settles the tie between the two
        // waiters of priority 1.
        EXPECT_EQ(resumeAll(semaphore, queue, order, 4),
            lifo ? std::vector<int>({3, 4, 2, 1}) : std::vector<int>({3, 4, 1, 2}));
    }
}

TEST(AsyncSemaphoreTest, signalWithoutWaiterLetsTheNextWaitThrough)
{
    DispatchQueue queue(QStringLiteral("semaphore-test"));
    AsyncSemaphore semaphore(0, false);
    std::atomic<int> ran = 0;
    semaphore.wait(0, queue, [&] { ++ran; });
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 0) << "no permit at creation";
    EXPECT_EQ(semaphore.waiterCount(), 1);
    semaphore.signal();
    // The first signal goes to the queued closure and leaves the count at 0; this one finds nobody
    // waiting and is kept, so the count is 1.
    semaphore.signal();
    EXPECT_EQ(semaphore.count(), 1);
    semaphore.wait(0, queue, [&] { ++ran; });
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(semaphore.count(), 0);
}

TEST(AsyncSemaphoreTest, runBoundsConcurrencyAndReleasesOnThrow)
{
    DispatchQueue pool(QStringLiteral("semaphore-pool"), DispatchQueue::Kind::Concurrent, 8);
    AsyncSemaphore semaphore(2, false);
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    std::atomic<int> finished = 0;
    for (int i = 0; i < 20; ++i) {
        semaphore.run(0, pool, [&, i] {
            const int now = ++running;
            int seen = most.load();
            // A failed exchange reloads `seen`, so the loop ends once the recorded maximum is at
            // least `now`. A plain store could overwrite a higher value from another thread.
            while (now > seen && !most.compare_exchange_weak(seen, now)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            ++finished;
            // Throws for 0, 3, ... 18, seven of the 20, and only after `finished` is counted, so
            // the loop below still reaches 20.
            if (i % 3 == 0)
                throw std::runtime_error("work failed");
        });
    }
    pool.waitUntilIdle();
    while (finished < 20)
        pool.waitUntilIdle();
    EXPECT_LE(most, 2);
    EXPECT_EQ(semaphore.count(), 2) << "every permit came back, also from failed work";
}

TEST(AsyncSemaphoreTest, blockingWaitHoldsAThreadUntilSignalled)
{
    AsyncSemaphore semaphore(0, false);
    std::atomic<bool> through = false;
    std::thread worker([&] {
        semaphore.waitBlocking(0);
        through = true;
    });
    // Once the worker is registered as a waiter, a false `through` means it is blocked, not merely
    // that it has yet to start.
    while (semaphore.waiterCount() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(through);
    semaphore.signal();
    worker.join();
    EXPECT_TRUE(through);
}

TEST(QueueItemStatusTest, casesKeepTheirOrder)
{
    EXPECT_LT(static_cast<int>(QueueItemStatus::pending), static_cast<int>(QueueItemStatus::active));
    EXPECT_LT(static_cast<int>(QueueItemStatus::done), static_cast<int>(QueueItemStatus::skipped));
    // Pins the number itself, so a case inserted before `cancelled` fails here.
    EXPECT_EQ(static_cast<int>(QueueItemStatus::cancelled), 4);
}
