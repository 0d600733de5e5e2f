#include "views/shelf/ShelfFlap.h"
#include "model/shelf/ShelfStore.h"
#include "views/shelf/FlapShape.h"
#include "views/shelf/ShelfPanel.h"

#include "model/prefs/Preferences.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;

TEST(FlapShape, theOutlineTapersToARoundedFreeSideAndMirrorsAndInsets)
{
    struct Case
    {
        const char* name;
        FlapShape shape;
        QRectF rect;
        QPointF start;
        QRectF bounds;
        QList<QPointF> inside;
        QList<QPointF> outside;
    };
    const QRectF tab(0, 0, 20, 100);
    const Case cases[] {
        // The upper slanted edge runs from (20, 0) toward (0, 11.55): at x = 10 it is at y = 5.77.
        {"plain", {}, tab, {20, 0}, tab, {{19, 1}, {1, 50}, {10, 7}, {19, 99}},
            {{10, 4.5}, {0.5, 12}, {10, 95.5}}},
        {"mirrored", {.mirrored = true}, tab, {0, 0}, tab, {{1, 1}, {19, 50}, {10, 7}},
            {{10, 4.5}, {19.5, 12}}},
        {"inset", FlapShape {}.insetBy(0.25), tab, {19.75, 0.25}, tab.adjusted(0.25, 0.25, -0.25, -0.25),
            {{19.5, 50}}, {{19.9, 50}, {0.1, 50}}},
        {"inset twice", FlapShape {}.insetBy(0.25).insetBy(0.5), tab, {19.25, 0.75},
            tab.adjusted(0.75, 0.75, -0.75, -0.75), {}, {{19.5, 50}}},
        // Too low for a taper: a rectangle with its free-side corners rounded.
        {"low", {}, QRectF(0, 0, 20, 16), {20, 0}, QRectF(0, 0, 20, 16),
            {{19.5, 0.5}, {19.5, 15.5}, {8, 0.5}}, {{0.5, 0.5}, {0.5, 15.5}}},
        {"no taper", {.taper = 0}, tab, {20, 0}, tab, {{19.5, 0.5}, {8, 0.5}}, {{0.5, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = c.shape.outline(c.rect);
        EXPECT_NEAR(path.elementAt(0).x, c.start.x(), 1e-9);
        EXPECT_NEAR(path.elementAt(0).y, c.start.y(), 1e-9);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.bounds.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.bounds.top(), 1e-6);
        EXPECT_NEAR(bounds.right(), c.bounds.right(), 1e-6);
        EXPECT_NEAR(bounds.bottom(), c.bounds.bottom(), 1e-6);
        for (const QPointF& point : c.inside)
            EXPECT_TRUE(path.contains(point)) << point.x() << "," << point.y();
        for (const QPointF& point : c.outside)
            EXPECT_FALSE(path.contains(point)) << point.x() << "," << point.y();
    }
}

TEST(FlapShape, aTangentArcMeetsBothLinesAtTheRadius)
{
    // A right-angled corner at (10, 0) rounded by 4: the arc runs from (6, 0) to (10, 4).
    QPainterPath path;
    path.moveTo(0, 0);
    addTangentArc(path, {10, 0}, {10, 10}, 4);
    EXPECT_NEAR(path.currentPosition().x(), 10, 1e-6);
    EXPECT_NEAR(path.currentPosition().y(), 4, 1e-6);
    // Past the straight part the path keeps the radius from the arc's centre (6, 4).
    for (const double percent : {0.6, 0.75, 0.9}) {
        const QPointF point = path.pointAtPercent(percent);
        EXPECT_NEAR(std::hypot(point.x() - 6, point.y() - 4), 4, 1e-2) << percent;
    }
    EXPECT_NEAR(path.boundingRect().right(), 10, 1e-6);
    // Points in one line: a plain line to the corner.
    QPainterPath straight;
    straight.moveTo(0, 0);
    addTangentArc(straight, {5, 0}, {10, 0}, 4);
    EXPECT_EQ(straight.currentPosition(), QPointF(5, 0));
}

namespace {

struct FlapWindow
{
    TempDir dir;
    ShelfStore store {ShelfStore::Options {.latency = 50ms, .followVolumes = false}};
    UndoManager undo;
    QWidget window;
    QWidget* area = new QWidget(&window);
    QWidget* files = new QWidget(area);
    ShelfPanel* panel = new ShelfPanel(
        store, [this] { return &undo; }, &window);
    std::unique_ptr<ShelfFlap> flap;

    // Unsettled: shown, with nothing after the show run yet (what a window's first frame draws).
    explicit FlapWindow(bool settled = true, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        window.setLayoutDirection(direction);
        auto* row = new QHBoxLayout(area);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(files, 1);
        area->setGeometry(0, 0, 800, 500);
        window.resize(800, 500);
        flap = std::make_unique<ShelfFlap>(store, area, panel);
        window.show();
        if (settled)
            QApplication::processEvents();
    }
};

} // namespace

// The tab is on the trailing edge as soon as the window shows, and follows a resize at once: nothing
// draws it where it was made.
TEST(ShelfFlap, theTabIsOnItsEdgeFromTheWindowsFirstFrame)
{
    FlapWindow w(false);
    EXPECT_EQ(w.flap->geometry(), QRect(780, 200, 20, 100));
    w.area->resize(600, 300);
    EXPECT_EQ(w.flap->geometry(), QRect(580, 100, 20, 100));
}

// Closed, the tab sits on the trailing edge at mid-height; open, on the panel's leading side. A click
// released outside it does nothing.
TEST(ShelfFlap, aClickOpensAndClosesThePanelAndTheTabFollowsItsEdge)
{
    FlapWindow w;
    EXPECT_EQ(w.flap->geometry(), QRect(780, 200, 20, 100));
    EXPECT_EQ(w.flap->toolTip(), "Show the Shelf");
    QTest::mouseClick(w.flap.get(), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_TRUE(w.flap->isOpen());
    EXPECT_FALSE(w.flap->isSpringLoaded());
    EXPECT_TRUE(w.panel->isVisible());
    EXPECT_TRUE(waitUntil([&] { return w.flap->geometry() == QRect(500, 200, 20, 100); }));
    EXPECT_EQ(w.flap->toolTip(), "Hide the Shelf");

    QTest::mousePress(w.flap.get(), Qt::LeftButton, {}, QPoint(10, 50));
    QTest::mouseRelease(w.flap.get(), Qt::LeftButton, {}, QPoint(-40, 50));
    EXPECT_TRUE(w.flap->isOpen());
    QTest::mouseClick(w.flap.get(), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_FALSE(w.flap->isOpen());
    EXPECT_TRUE(waitUntil([&] { return w.flap->geometry() == QRect(780, 200, 20, 100); }));
}

// The panel slides in over the files' trailing 280 px and out again, the tab on its leading side
// all the way; a click during a slide turns it back. The files keep their width.
TEST(ShelfFlap, thePanelSlidesInOverTheFilesAndOutAgain)
{
    FlapWindow w;
    QSignalSpy finished(w.flap.get(), &ShelfFlap::slideFinished);
    w.flap->toggle();
    EXPECT_TRUE(w.flap->isSliding());
    EXPECT_TRUE(w.panel->isVisible());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10s));
    EXPECT_FALSE(w.flap->isSliding());
    EXPECT_EQ(w.flap->panelShownWidth(), ShelfFlap::panelWidth);
    EXPECT_EQ(w.panel->geometry(), QRect(520, 0, 280, 500));
    EXPECT_EQ(w.flap->geometry(), QRect(500, 200, 20, 100));
    EXPECT_EQ(w.files->width(), 800);

    // Turned back halfway out: it slides in again from where it was.
    w.flap->toggle();
    ASSERT_TRUE(waitUntil([&] { return w.flap->panelShownWidth() < ShelfFlap::panelWidth; }, 10s));
    w.flap->toggle();
    ASSERT_TRUE(waitUntil([&] { return !w.flap->isSliding(); }, 10s));
    EXPECT_TRUE(w.flap->isOpen());
    EXPECT_EQ(w.panel->geometry(), QRect(520, 0, 280, 500));

    finished.clear();
    w.flap->toggle();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10s));
    EXPECT_FALSE(w.panel->isVisible());
    EXPECT_EQ(w.flap->panelShownWidth(), 0);
    EXPECT_EQ(w.flap->geometry(), QRect(780, 200, 20, 100));

    // Hidden with the shelf while open, it comes back open, at once.
    w.flap->toggle();
    w.flap->setShelfShown(false);
    EXPECT_FALSE(w.flap->isVisible());
    EXPECT_FALSE(w.panel->isVisible());
    w.flap->setShelfShown(true);
    EXPECT_TRUE(w.panel->isVisible());
    EXPECT_EQ(w.panel->geometry(), QRect(520, 0, 280, 500));
}

// A drag resting on the closed tab opens the panel, which closes by itself once the drag has left the
// tab and the list; one that leaves at once opens nothing; a click makes the panel stay.
TEST(ShelfFlap, aDragRestingOnTheTabOpensThePanelUntilItLeaves)
{
    FlapWindow w;
    w.flap->setTargeted(true);
    w.flap->setTargeted(false);
    spinEventLoop(std::chrono::milliseconds(ShelfFlap::springLoadDelay + 200));
    EXPECT_FALSE(w.flap->isOpen());

    w.flap->setTargeted(true);
    ASSERT_TRUE(waitUntil([&] { return w.flap->isOpen(); }));
    EXPECT_TRUE(w.flap->isSpringLoaded());
    // Straight into the list: it stays open while the drag is there.
    w.flap->setDragOverList(true);
    w.flap->setTargeted(false);
    spinEventLoop(std::chrono::milliseconds(ShelfFlap::collapseDelay + 200));
    EXPECT_TRUE(w.flap->isOpen());
    w.flap->setDragOverList(false);
    ASSERT_TRUE(waitUntil([&] { return !w.flap->isOpen(); }));
    EXPECT_FALSE(w.flap->isSpringLoaded());

    // Opened by a drag and then clicked twice: open for good.
    w.flap->setTargeted(true);
    ASSERT_TRUE(waitUntil([&] { return w.flap->isOpen(); }));
    w.flap->toggle();
    EXPECT_FALSE(w.flap->isOpen());
    w.flap->toggle();
    w.flap->setTargeted(false);
    spinEventLoop(std::chrono::milliseconds(ShelfFlap::collapseDelay + 200));
    EXPECT_TRUE(w.flap->isOpen());
    // Over an open panel a drag schedules nothing.
    w.flap->setTargeted(true);
    w.flap->setTargeted(false);
    spinEventLoop(std::chrono::milliseconds(ShelfFlap::collapseDelay + 200));
    EXPECT_TRUE(w.flap->isOpen());
}

// Files dropped on the tab join the end of the shelf, those already on it once; the source's link
// is preferred, then copy. A drag with no items is refused.
TEST(ShelfFlap, itemsDroppedOnTheTabJoinTheShelf)
{
    FlapWindow w;
    const QUrl a = localFileURL(w.dir.write("a.txt", "x"));
    const QUrl b = localFileURL(w.dir.write("b.txt", "x"));
    w.store.add({a});
    w.store.waitUntilIdle();
    std::unique_ptr<QMimeData> data(Pasteboard::makeDragData({a, b}));
    const QPoint at(10, 50);
    struct Case
    {
        Qt::DropActions offered;
        Qt::DropAction answer;
    };
    for (const Case& c : {Case {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
             Case {Qt::CopyAction | Qt::MoveAction, Qt::CopyAction}, Case {Qt::MoveAction, Qt::MoveAction}}) {
        QDragEnterEvent enter(at, c.offered, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(w.flap.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), c.answer);
        EXPECT_TRUE(w.flap->isTargeted());
        QDragLeaveEvent leave;
        QApplication::sendEvent(w.flap.get(), &leave);
        EXPECT_FALSE(w.flap->isTargeted());
    }
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w.flap.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w.flap.get(), &move);
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w.flap.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&] {
        w.store.waitUntilIdle();
        return w.store.entries().size() == 2;
    }));
    EXPECT_EQ(w.store.entries()[1]->url(), b);

    QMimeData nothing;
    nothing.setText("words");
    QDragEnterEvent refused(at, Qt::CopyAction, &nothing, Qt::LeftButton, {});
    refused.setAccepted(false);
    QApplication::sendEvent(w.flap.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(w.flap->isTargeted());
}

namespace {

// Counts the events of one type a widget receives.
struct EventCounter : QObject
{
    explicit EventCounter(QEvent::Type counted)
        : type(counted)
    { }
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
};

int lightness(const QImage& image, const QPoint& point)
{
    return image.pixelColor(point).lightness();
}

} // namespace

// The tab casts a shadow on the files toward them, and its first paint lays out no hidden widget of
// the window (a graphics effect on the tab would send every one its pending size, menus included).
TEST(ShelfFlap, theTabsShadowFallsOnTheFilesAndItsFirstPaintLaysOutNoHiddenWidget)
{
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "right to left" : "left to right");
        FlapWindow w(false, mirrored ? Qt::RightToLeft : Qt::LeftToRight);
        auto* hidden = new QWidget(&w.window);
        hidden->hide();
        hidden->setGeometry(10, 10, 120, 80);
        EventCounter resizes(QEvent::Resize);
        hidden->installEventFilter(&resizes);
        EventCounter paints(QEvent::Paint);
        w.flap->installEventFilter(&paints);
        ASSERT_TRUE(waitUntil([&] { return paints.count > 0; }));
        EXPECT_EQ(resizes.count, 0);

        const QImage frame = w.window.grab().toImage();
        const QRect tab = w.flap->geometry();
        // Beside the middle of the tab's free side, darker than the files further out.
        const int free = mirrored ? tab.right() + 2 : tab.left() - 2;
        const int far = mirrored ? tab.right() + 14 : tab.left() - 14;
        EXPECT_LT(lightness(frame, QPoint(free, tab.center().y())),
            lightness(frame, QPoint(far, tab.center().y())));
        // The shadow takes no click: the files beside the tab get it.
        EXPECT_EQ(w.window.childAt(QPoint(free, tab.center().y())), w.files);
    }
}

// The tab's picture is drawn once for each look and copied after: a change of what it shows draws it
// again, and the look it had before comes back as it was.
TEST(ShelfFlap, itsPictureFollowsEachChangeOfItsLook)
{
    FlapWindow w;
    const QImage closed = w.flap->grab().toImage();
    EXPECT_EQ(w.flap->grab().toImage(), closed);
    w.flap->setTargeted(true);
    const QImage targeted = w.flap->grab().toImage();
    EXPECT_NE(targeted, closed);
    w.flap->setTargeted(false);
    EXPECT_EQ(w.flap->grab().toImage(), closed);
    // The chevron turns when the panel opens.
    w.flap->toggle();
    const QImage open = w.flap->grab().toImage();
    EXPECT_NE(open, closed);
    EXPECT_NE(open, targeted);
    QPalette dark = w.flap->palette();
    dark.setColor(QPalette::Window, Qt::black);
    w.flap->setPalette(dark);
    EXPECT_NE(w.flap->grab().toImage(), open);
}
