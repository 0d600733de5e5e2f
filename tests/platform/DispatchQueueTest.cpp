/*
 * Runs DispatchQueue through its public calls: order on serial queues, overlap and barriers on
 * concurrent ones, delays, the main queue, and the life of queues and their threads. The tests
 * post lambdas that record into locals captured by reference, then wait for the work before they
 * check the record. Work of a test's own queue runs on other threads, so its records are atomics,
 * are guarded by a mutex, or are left to the queue's own ordering. Main-queue work runs on the
 * test's thread, which therefore waits with waitUntil rather than blocking.
 */
#include "platform/DispatchQueue.h"

#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

TEST(DispatchQueue, serialQueueKeepsOrderUnderLoadFromManyThreads)
{
    DispatchQueue queue(QStringLiteral("test.serial"));
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    // One list per producer, since the producers interleave freely and only the order within each
    // one is promised. The outer vector keeps its size, so the items can index it while others are
    // still being posted.
    std::vector<std::vector<int>> seen(producers);
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.async([&, p, i] {
                    // An item that overlapped another would find the counter already at 1 and read
                    // 2 here.
                    const int now = ++concurrent;
                    maxConcurrent = std::max(maxConcurrent.load(), now);
                    seen[p].push_back(i); // no lock: the queue runs one item at a time
                    --concurrent;
                });
            }
        });
    }
    // Joining comes first: only then are all 16000 items posted. An idle wait before that could
    // end in a gap between two items.
    for (auto& thread : threads)
        thread.join();
    queue.waitUntilIdle();
    EXPECT_EQ(maxConcurrent.load(), 1);
    for (int p = 0; p < producers; ++p) {
        // A fatal check, because the loop below would index past the end if an item had been lost.
        ASSERT_EQ(seen[p].size(), size_t(perProducer));
        for (int i = 0; i < perProducer; ++i)
            ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
}

TEST(DispatchQueue, serialQueueRunsOnOneThreadThatIsNotTheCaller)
{
    DispatchQueue queue(QStringLiteral("test.thread"));
    // Filled by the queue's items without a lock and read only after the idle wait.
    std::set<std::thread::id> ids;
    for (int i = 0; i < 50; ++i)
        queue.async([&] { ids.insert(std::this_thread::get_id()); });
    queue.waitUntilIdle();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(*ids.begin(), std::this_thread::get_id());
}

TEST(DispatchQueue, syncWaitsReturnsErrorsAndRunsInlineOnItsOwnQueue)
{
    DispatchQueue queue(QStringLiteral("test.sync"));
    int value = 0;
    // The sleep keeps this item unfinished when sync is called. In the right order value goes 0,
    // 1, 10; if sync overtook the item, it would go 0, 0, 1.
    queue.async([&] {
        std::this_thread::sleep_for(20ms);
        value = 1;
    });
    queue.sync([&] { value *= 10; });
    EXPECT_EQ(value, 10);

    // sync has a waiting caller, so the exception thrown in the item comes out of the call itself.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);

    bool nested = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { nested = true; }); // would deadlock if it waited on itself
    });
    EXPECT_TRUE(nested);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, anExceptionInAsyncWorkDoesNotStopTheQueue)
{
    DispatchQueue queue(QStringLiteral("test.throw"));
    std::atomic<bool> ranAfter{false};
    // An exception that leaves a thread's function ends the whole process, so the queue has to
    // catch this one for the second item to run.
    queue.async([] { throw std::runtime_error("escaped"); });
    queue.async([&] { ranAfter = true; });
    queue.waitUntilIdle();
    EXPECT_TRUE(ranAfter);
}

TEST(DispatchQueue, concurrentQueueRunsItemsInParallelAndBarriersAlone)
{
    DispatchQueue queue(QStringLiteral("test.concurrent"), DispatchQueue::Kind::Concurrent, 4);
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> barrierSawOthers{false};
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    int beforeAtBarrier = -1;
    int afterAtBarrier = -1;
    auto work = [&](std::atomic<int>& counter) {
        return [&] {
            const int now = ++running;
            int expected = maxRunning.load();
            // Raises maxRunning to now without losing a higher value. A failed exchange reloads
            // expected: with now at 3 and another worker storing 4 meanwhile, expected becomes 4
            // and the loop ends.
            while (now > expected && !maxRunning.compare_exchange_weak(expected, now)) {
            }
            ++counter;
            --running;
        };
    };
    // The first two items wait for each other: they end only when two workers run at once, however
    // slowly the machine starts them.
    std::mutex meeting;
    std::condition_variable met;
    int arrived = 0;
    bool bothRan = true;
    for (int i = 0; i < 2; ++i) {
        queue.async([&] {
            ++running;
            std::unique_lock lock(meeting);
            ++arrived;
            met.notify_all();
            // Waiting releases the lock, which lets the other item in to raise arrived. The
            // predicate covers a notification sent before this wait began, and the time limit
            // turns a missing second worker into a failed check instead of a hang.
            if (!met.wait_for(lock, 60s, [&] { return arrived == 2; }))
                bothRan = false;
            lock.unlock();
            // Stores a plain 2 instead of reading running: both items were inside at once, but the
            // other may already have lowered the counter by now.
            int expected = maxRunning.load();
            while (2 > expected && !maxRunning.compare_exchange_weak(expected, 2)) {
            }
            ++before;
            --running;
        });
    }
    for (int i = 0; i < 14; ++i)
        queue.async(work(before));
    // The barrier stands between 2 + 14 = 16 earlier items and 16 later ones, so it must see
    // before at 16 and after at 0. Each item lowers running last, so a count of zero means that
    // none is still at work.
    queue.barrierAsync([&] {
        if (running.load() != 0)
            barrierSawOthers = true;
        beforeAtBarrier = before.load();
        afterAtBarrier = after.load();
    });
    for (int i = 0; i < 16; ++i)
        queue.async(work(after));
    queue.waitUntilIdle();
    EXPECT_TRUE(bothRan);
    EXPECT_GT(maxRunning.load(), 1);
    EXPECT_LE(maxRunning.load(), 4);
    EXPECT_FALSE(barrierSawOthers.load());
    EXPECT_EQ(beforeAtBarrier, 16);
    EXPECT_EQ(afterAtBarrier, 0);
    EXPECT_EQ(after.load(), 16);
}

TEST(DispatchQueue, asyncAfterRunsNoEarlierThanItsDelayAndInDueOrder)
{
    DispatchQueue queue(QStringLiteral("test.after"));
    std::mutex mutex;
    std::vector<int> order;
    // Taken before anything is posted, so the time spent posting can only lengthen the measured
    // delay.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstAt{};
    // The item due later is posted first, so the order 1, 2 can come only from the due times.
    queue.asyncAfter(120ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
    });
    queue.asyncAfter(40ms, [&] {
        std::lock_guard lock(mutex);
        firstAt = std::chrono::steady_clock::now() - start;
        order.push_back(1);
    });
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 2;
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(firstAt, 40ms);
}

TEST(DispatchQueue, delayedWorkOfADestroyedQueueIsDropped)
{
    std::atomic<bool> ran{false};
    {
        DispatchQueue queue(QStringLiteral("test.dropped"));
        queue.asyncAfter(30ms, [&] { ran = true; });
    }
    // Waits well past the 30 ms delay, so an item that outlived its queue would have set ran by
    // now.
    spinEventLoop(80ms);
    EXPECT_FALSE(ran.load());
}

TEST(DispatchQueue, mainQueueRunsOnTheGuiThreadFromAnyThread)
{
    auto& main = DispatchQueue::main();
    EXPECT_TRUE(main.isCurrent());
    std::atomic<bool> onGuiThread{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(main.isCurrent());
        main.async([&] {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            done = true;
        });
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(onGuiThread.load());

    // A worker waiting on the main queue gets its answer while the main thread spins its loop.
    std::atomic<int> answer{0};
    std::thread asker([&] { main.sync([&] { answer = 42; }); });
    // Spinning must come before the join: asker ends only after its sync has been answered, and
    // this thread gives the answer.
    ASSERT_TRUE(waitUntil([&] { return answer.load() == 42; }));
    asker.join();

    bool delayed = false;
    main.asyncAfter(20ms, [&] { delayed = true; });
    // Nothing has spun the loop since the post, and the item can run only on this thread, so a
    // plain bool is enough.
    EXPECT_FALSE(delayed);
    EXPECT_TRUE(waitUntil([&] { return delayed; }));
}

// What the user waits to see goes ahead of the main queue's waiting work, from any thread, in the order
// it came; runWaitingFirst runs it at once and leaves the rest waiting.
TEST(DispatchQueue, firstWorkGoesAheadOfTheMainQueuesWaitingWork)
{
    auto& main = DispatchQueue::main();
    std::vector<QString> ran;
    main.async([&] { ran.push_back(QStringLiteral("waiting 1")); });
    main.async([&] { ran.push_back(QStringLiteral("waiting 2")); });
    main.asyncFirst([&] { ran.push_back(QStringLiteral("first 1")); });
    std::thread worker([&] { main.asyncFirst([&] { ran.push_back(QStringLiteral("first 2")); }); });
    // Joined before the loop spins, so all four items are waiting before the first one runs.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<QString> {"first 1", "first 2", "waiting 1", "waiting 2"}));

    ran.clear();
    main.async([&] { ran.push_back(QStringLiteral("waiting")); });
    main.asyncFirst([&] { ran.push_back(QStringLiteral("first")); });
    main.runWaitingFirst();
    EXPECT_EQ(ran, std::vector<QString> {"first"});
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.back(), QStringLiteral("waiting"));
}

// Work put behind the paints by work that changed a window runs once the window is painted, behind
// the other items waiting then.
TEST(DispatchQueue, workBehindPaintsRunsOnceTheChangeItFollowsIsPainted)
{
    struct Painted : QWidget
    {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    Painted window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first paint has to be over, or it could be taken for the one that update() asks for
    // below.
    ASSERT_TRUE(waitUntil([&] { return window.paints > 0; }));

    auto& main = DispatchQueue::main();
    std::vector<QString> ran;
    int paintsBefore = 0;
    main.asyncFirst([&] {
        paintsBefore = window.paints;
        // update() only schedules a paint, so the count can rise only after this item has returned
        // to the loop.
        window.update();
        ran.push_back(QStringLiteral("changed"));
        // Posted ahead of "waiting" yet expected after it, which tells this call from a plain
        // async.
        main.asyncBehindPaints([&] {
            ran.push_back(window.paints > paintsBefore ? QStringLiteral("behind, painted")
                                                       : QStringLiteral("behind, not painted"));
        });
        main.async([&] { ran.push_back(QStringLiteral("waiting")); });
    });
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<QString> {"changed", "waiting", "behind, painted"}));
}

// Background work that ends while the process quits posts its answer when no application is left.
TEST(DispatchQueueDeathTest, workPostedToTheMainQueueAfterTheApplicationEndedIsDropped)
{
    // The threadsafe style starts the test program afresh for the child, rather than going on in a
    // fork that keeps only the calling thread.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in the child process, so the parent keeps its application. Exit code 0 means
    // that both items were dropped and 3 that one ran; sync also has to return, or the child would
    // never reach the exit.
    EXPECT_EXIT(
        {
            QCoreApplication::instance()->~QCoreApplication();
            bool ran = false;
            DispatchQueue::main().async([&] { ran = true; });
            DispatchQueue::main().sync([&] { ran = true; });
            std::fflush(stdout);
            std::_Exit(ran ? 3 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DispatchQueue, aQueueCanBeDestroyedByItsOwnItem)
{
    auto* queue = new DispatchQueue(QStringLiteral("test.self"));
    std::atomic<bool> done{false};
    // The delete happens on the queue's own thread, so the destructor must not wait for the item
    // that called it. The lambda still uses its capture afterwards, so the running item has to
    // outlive the queue; done proves that the delete returned.
    queue->async([&] {
        delete queue;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
}

namespace {

// Gives an empty array once the thread has ended, as its directory is then gone. Trimming removes
// the newline that the kernel puts after the name in comm.
QByteArray threadFile(pid_t tid, const char* name)
{
    QFile file(QStringLiteral("/proc/self/task/%1/%2").arg(tid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

// Threads carry their queue's name and end when the queue has been idle a while; work after that
// gets a thread again.
TEST(DispatchQueue, threadsAreNamedAfterTheirQueueAndEndWhenIdle)
{
    // The expected name is the part after the label's last dot, cut to the 15 bytes Linux allows.
    // "monitorReachability" has 19 bytes and loses four; in the last case each é takes two bytes,
    // so five "é-" pairs make exactly 15.
    const struct
    {
        QString label;
        QByteArray name;
    } cases[] = {
        {QStringLiteral("com.quenlith.arvenzo-pro.user-defaults"), "user-defaults"},
        {QStringLiteral("com.quenlith.arvenzo.thumbnail-store"), "thumbnail-store"},
        {QStringLiteral("monitorReachability"), "monitorReachabi"},
        {QStringLiteral("com.quenlith.arvenzo.é-é-é-é-é-é"), "é-é-é-é-é-"},
    };
    for (const auto& c : cases) {
        DispatchQueue queue(c.label);
        pid_t tid = 0;
        queue.sync([&tid] { tid = ::gettid(); });
        EXPECT_EQ(threadFile(tid, "comm"), c.name) << c.label.toStdString();
    }

    DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo.idle-test"), DispatchQueue::Kind::Concurrent, 4);
    std::set<pid_t> workers;
    std::mutex mutex;
    for (int i = 0; i < 8; ++i)
        queue.async([&] {
            // Keeps each worker busy for a moment, so that the waiting items call for further
            // threads.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard lock(mutex);
            workers.insert(::gettid());
        });
    queue.waitUntilIdle();
    ASSERT_FALSE(workers.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Compares the name as well as the id, because the kernel may give an ended thread's id to a
    // new one.
    const auto anyAlive = [&] {
        return std::any_of(workers.begin(), workers.end(),
            [](pid_t tid) { return threadFile(tid, "comm") == "idle-test"; });
    };
    while (anyAlive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(anyAlive()) << "idle threads are still there";
    std::atomic<bool> ran = false;
    queue.sync([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}
