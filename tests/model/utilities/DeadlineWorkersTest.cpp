#include "model/utilities/DeadlineWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Work that stays stuck, as a read on a dead share does, until the test lets it go.
struct StuckReads
{
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return free; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        free = true;
        released.notify_all();
    }
};

} // namespace

// Reads stuck past their deadline give their place up: work after them still runs, however many
// are stuck.
TEST(DeadlineWorkers, readsStuckPastTheirDeadlineNeverHoldUpLaterOnes)
{
    auto stuck = std::make_shared<StuckReads>();
    DeadlineWorkers workers(2);
    std::vector<std::thread> callers;
    std::atomic<int> answeredInTime {0};
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&, stuck] {
            if (workers.run([stuck] { stuck->wait(); }, DeadlineWorkers::Clock::now() + 100ms))
                ++answeredInTime;
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(answeredInTime.load(), 0);
    // The first two are stuck for good; the third gave up waiting, or started once a place was free.
    EXPECT_GE(workers.abandonedRunning(), 2);

    bool ran = false;
    EXPECT_TRUE(workers.run([&] { ran = true; }, DeadlineWorkers::Clock::now() + 60s));
    EXPECT_TRUE(ran);

    stuck->release();
}

TEST(DeadlineWorkers, workThatEndsInTimeAnswersAndAThrowingOneEndsQuietly)
{
    DeadlineWorkers workers(1);
    int value = 0;
    EXPECT_TRUE(workers.run([&] { value = 42; }, DeadlineWorkers::Clock::now() + 60s));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(workers.run([] { throw std::runtime_error("unreadable"); }, DeadlineWorkers::Clock::now() + 60s));
    EXPECT_EQ(workers.abandonedRunning(), 0);
}
