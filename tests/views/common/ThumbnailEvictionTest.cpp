#include "views/common/ThumbnailEviction.h"

#include "support/TestUtils.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

// Turns the event loop one turn at a time until `condition` holds: a pass a few turns long would
// end inside one of waitUntil's longer waits.
bool turnUntil(const std::function<bool()>& condition)
{
    for (int turns = 0; turns < 5000; ++turns) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return condition();
}

struct Scrolled
{
    Scrolled()
    {
        area.resize(200, 200);
        auto* content = new QWidget;
        content->resize(200, 20'000);
        area.setWidget(content);
        area.show();
        QApplication::processEvents();
        // The rows of a large folder: one shown, the rest far away (no record needed for them).
        items.resize(6 * ThumbnailEviction::itemsPerTurn);
        items[0] = shown;
    }
    QScrollArea area;
    FileItemPtr shown
        = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/eviction/shown")));
    QList<FileItemPtr> items;
    int passesAsked = 0;
    ThumbnailEviction eviction {&area, 16, true,
        {[this] {
             ++passesAsked;
             return items;
         },
            [this](const QRect&) { return QList<FileItemPtr> {shown}; }}};
};

} // namespace

// After a scroll, the pass over the items goes a part a turn and ends by itself; a scroll during it
// ends it and starts the wait again, and the pass after that one looks at every item too.
TEST(ThumbnailEviction, aPassGoesAPartATurnAndAScrollEndsIt)
{
    using namespace std::chrono_literals;
    Scrolled s;
    QScrollBar* bar = s.area.verticalScrollBar();
    bar->setValue(100);
    ASSERT_TRUE(turnUntil([&] { return s.eviction.isPassing(); }));
    EXPECT_EQ(s.passesAsked, 1);
    // A turn later it is still under way: one turn does not take the whole list.
    QApplication::processEvents();
    EXPECT_TRUE(s.eviction.isPassing());
    bar->setValue(200);
    EXPECT_FALSE(s.eviction.isPassing());
    ASSERT_TRUE(turnUntil([&] { return s.eviction.isPassing(); }));
    EXPECT_EQ(s.passesAsked, 2);
    EXPECT_TRUE(waitUntil([&] { return !s.eviction.isPassing(); }, 5s));
    // At once, for a caller that asks: nothing here has a picture to drop.
    EXPECT_EQ(s.eviction.evictNow(), 0);
    EXPECT_FALSE(s.eviction.isPassing());
}
