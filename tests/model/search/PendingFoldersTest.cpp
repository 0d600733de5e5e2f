#include "model/search/PendingFolders.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <thread>

// A thread that asks for a folder while another still reads one waits for the folders that one may
// find, instead of ending its part of the walk: the walk stays spread over its threads.
TEST(PendingFolders, aThreadWaitsForTheFoldersAnotherIsStillReading)
{
    PendingFolders pending;
    const TaskHandle task;
    pending.push({{QStringLiteral("/root"), 1}});
    ASSERT_EQ(pending.next(task)->first, QStringLiteral("/root"));

    std::optional<PendingFolders::Folder> second;
    std::thread other([&] { second = pending.next(task); });
    const bool waited = waitUntil([&] { return pending.waiting() == 1; });
    pending.push({{QStringLiteral("/root/a"), 1}, {QStringLiteral("/root/b"), 1}});
    pending.done();
    other.join();
    ASSERT_TRUE(waited);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, QStringLiteral("/root/b"));

    // The last folder read ends the walk for every thread, and so does a cancelled task.
    EXPECT_EQ(pending.next(task)->first, QStringLiteral("/root/a"));
    std::optional<PendingFolders::Folder> after = PendingFolders::Folder();
    std::thread last([&] { after = pending.next(task); });
    ASSERT_TRUE(waitUntil([&] { return pending.waiting() == 1; }));
    pending.done();
    pending.done();
    last.join();
    EXPECT_FALSE(after);
    EXPECT_FALSE(pending.next(task));

    pending.push({{QStringLiteral("/other"), 1}});
    task.cancel();
    EXPECT_FALSE(pending.next(task));
}
