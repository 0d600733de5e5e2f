/*
 * Checks on a worker thread that lowering the priority for bulk work raises its nice value by 5,
 * capped at 19, that a second call changes nothing, and that the calling thread keeps its value.
 */
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

int niceOfThisThread()
{
    // -1 is a valid nice value too, so only errno, cleared beforehand, tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    EXPECT_EQ(errno, 0);
    return nice;
}

} // namespace

TEST(ThreadPriority, bulkWorkLowersItsOwnThreadOnceAndLeavesTheOthers)
{
    const int callerBefore = niceOfThisThread();
    int before = 0;
    int lowered = 0;
    int again = 0;
    std::thread worker([&] {
        before = niceOfThisThread();
        ThreadPriority::lowerForBulkWork();
        lowered = niceOfThisThread();
        ThreadPriority::lowerForBulkWork();
        again = niceOfThisThread();
    });
    worker.join();
    EXPECT_EQ(lowered, std::min(before + 5, 19));
    // Already at the lowest priority, it stays there.
    if (before < 19)
        EXPECT_GT(lowered, before);
    EXPECT_EQ(again, lowered);
    EXPECT_EQ(niceOfThisThread(), callerBefore);
}
