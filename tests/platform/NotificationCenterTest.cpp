/*
 * Checks who receives a posted notification, on which thread and until when. A post from the main
 * thread runs the observers before it returns, while posts from another thread wait until the main
 * thread handles its events. Each test has its own center, so no observer or count carries over to
 * the next.
 */
#include "platform/NotificationCenter.h"

#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(NotificationCenter, deliversByNameWithUserInfoAndStopsAfterRemoval)
{
    NotificationCenter center;
    QStringList received;
    const auto token = center.addObserver(QStringLiteral("IDeviceConnected"), nullptr,
                                          [&](const Notification& n) {
                                              received << n.userInfo.value(QStringLiteral("udid")).toString();
                                          });
    center.post(QStringLiteral("IDeviceConnected"), {{QStringLiteral("udid"), QStringLiteral("abc")}});
    center.post(QStringLiteral("IDeviceDisconnected"), {{QStringLiteral("udid"), QStringLiteral("other")}});
    EXPECT_EQ(received, QStringList{QStringLiteral("abc")}); // delivered before post returned

    center.removeObserver(token);
    center.post(QStringLiteral("IDeviceConnected"), {{QStringLiteral("udid"), QStringLiteral("late")}});
    EXPECT_EQ(received.size(), 1);
}

TEST(NotificationCenter, anEmptyNameObservesEverythingAndObjectsFilter)
{
    NotificationCenter center;
    QObject a, b;
    int all = 0, onlyA = 0;
    center.addObserver({}, nullptr, [&](const Notification&) { ++all; });
    // The last argument limits this observer to posts made with that object, on top of the name.
    center.addObserver(QStringLiteral("x"), nullptr, [&](const Notification&) { ++onlyA; }, &a);
    center.post(QStringLiteral("x"), {}, &a);
    center.post(QStringLiteral("x"), {}, &b);
    center.post(QStringLiteral("y"));
    // The unnamed observer counts x from a, x from b and y without an object; only the first of
    // these matches both x and a.
    EXPECT_EQ(all, 3);
    EXPECT_EQ(onlyA, 1);
}

TEST(NotificationCenter, postsFromOtherThreadsArriveOnTheMainThread)
{
    NotificationCenter center;
    int count = 0;
    bool allOnMain = true;
    center.addObserver(QStringLiteral("galleryStepLeft"), nullptr, [&](const Notification&) {
        allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        ++count;
    });
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i)
            center.post(QStringLiteral("galleryStepLeft"));
    });
    // After the join all ten posts have been made, so a count of 0 means they are queued, not
    // still to come.
    poster.join();
    EXPECT_EQ(count, 0); // not yet: delivery goes through the main queue
    ASSERT_TRUE(waitUntil([&] { return count == 10; }));
    EXPECT_TRUE(allOnMain);
}

TEST(NotificationCenter, observersGoWithTheirContextAndMayRemoveThemselves)
{
    NotificationCenter center;
    int fromContext = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("n"), context.get(), [&](const Notification&) { ++fromContext; });
    center.post(QStringLiteral("n"));
    // Destroying the context ends the observation without a call to removeObserver, so the second
    // post leaves the count at 1.
    context.reset();
    center.post(QStringLiteral("n"));
    EXPECT_EQ(fromContext, 1);

    int once = 0, second = 0;
    // Both tokens are declared ahead of the observers because the first callback captures them by
    // reference and reads them only when it runs, after other has been set.
    NotificationCenter::Token first = 0;
    NotificationCenter::Token other = 0;
    first = center.addObserver(QStringLiteral("m"), nullptr, [&](const Notification&) {
        ++once;
        center.removeObserver(first);
        center.removeObserver(other); // removed during delivery: not called this time
    });
    other = center.addObserver(QStringLiteral("m"), nullptr, [&](const Notification&) { ++second; });
    // The first post calls the observer added first, which removes itself and the one still
    // waiting its turn; the second post finds neither, leaving once at 1 and second at 0.
    center.post(QStringLiteral("m"));
    center.post(QStringLiteral("m"));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(second, 0);
}
