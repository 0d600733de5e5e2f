/*
 * Builds rows of path components from plain titles, lays them out, and checks the result through
 * drawnRects, hitTest and pointIsOnChevron; the last test paints a row into an image and counts
 * dark pixels. The tests call layout before they ask for rectangles, because drawnRects holds
 * positions by component pointer from the latest layout. Expected numbers come from the measured
 * component widths or from the frame, so they hold for whatever font the application has.
 */
#include "views/pathbar/MyPathCell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

// A row of components with known titles; sizes come from the measured titles.
MyPathCell rowOf(const QStringList& titles)
{
    MyPathCell cell;
    std::vector<std::unique_ptr<MyPathComponentCell>> cells;
    // Each title becomes a folder directly under the root, so "Users" and "ann" are siblings here
    // and not nested. Only the titles and their order matter to the layout checks.
    for (const QString& title : titles)
        cells.push_back(std::make_unique<MyPathComponentCell>(
            QUrl::fromLocalFile(QLatin1Char('/') + title), title, QIcon()));
    cell.setComponents(std::move(cells));
    return cell;
}

// Looks the component up by its pointer. A component without an entry gives an empty rectangle
// instead of an error, while an index past the end is not checked.
QRectF rectAt(const MyPathCell& cell, size_t index)
{
    return cell.drawnRects().value(cell.components()[index].get());
}

} // namespace

TEST(MyPathCell, anEmptyRowLaysOutAndDrawsNothing)
{
    MyPathCell cell;
    const QFontMetricsF metrics(QApplication::font());
    cell.layout(QRectF(0, 0, 300, 26), QRectF(), false, metrics);
    EXPECT_TRUE(cell.drawnRects().isEmpty());
    EXPECT_EQ(cell.hitTest(QPointF(10, 10)), nullptr);
}

TEST(MyPathCell, rowsLieFromTheLeadingEdgeAndTheLastComponentGetsSixMore)
{
    const QFontMetricsF metrics(QApplication::font());
    for (const bool rtl : {false, true}) {
        MyPathCell cell = rowOf({"root", "Users", "ann"});
        const QRectF frame(0, 0, 600, 26);
        cell.layout(frame, QRectF(), rtl, metrics);
        ASSERT_EQ(cell.drawnRects().size(), 3);
        // The edge starts at the frame's leading side and moves on by each rectangle, so a gap or
        // an overlap between neighbours fails. With widths 50, 60 and 46 the left edges are 0, 50
        // and 110 in left-to-right, and the right edges are 600, 550 and 490 in right-to-left.
        qreal edge = rtl ? frame.right() : frame.left();
        for (size_t i = 0; i < 3; ++i) {
            const QRectF rect = rectAt(cell, i);
            // The size is read without a check for an empty value, so it must have been measured
            // by now. The extra 6 goes to the last component alone, here index 2.
            const qreal width = cell.components()[i]->cachedSize()->width() + (i == 2 ? 6 : 0);
            EXPECT_DOUBLE_EQ(rect.width(), width);
            EXPECT_DOUBLE_EQ(rtl ? rect.right() : rect.left(), edge) << i << (rtl ? " rtl" : " ltr");
            edge = rtl ? rect.left() : rect.right();
        }
    }
}

TEST(MyPathCell, aRowTooWideKeepsItsEndVisibleAndCutsItsStartInBothDirections)
{
    const QFontMetricsF metrics(QApplication::font());
    QStringList titles;
    // Forty titles need to average only a little over 10 units each to exceed the visible 400,
    // which makes the row too wide in any ordinary font.
    for (int i = 0; i < 40; ++i)
        titles << QStringLiteral("Folder %1").arg(i);
    for (const bool rtl : {false, true}) {
        MyPathCell cell = rowOf(titles);
        const QRectF frame(0, 0, 2000, 26);
        // The visible part, 100 to 500, lies well inside the frame of 0 to 2000. Aligning the row
        // to the frame instead would put the last component at the wrong edge and fail: it must
        // end at 500 in left-to-right and begin at 100 in right-to-left.
        const QRectF visible(100, 0, 400, 26);
        cell.layout(frame, visible, rtl, metrics);
        const QRectF last = rectAt(cell, 39);
        const QRectF first = rectAt(cell, 0);
        if (!rtl) {
            EXPECT_DOUBLE_EQ(last.right(), visible.right());
            EXPECT_LT(first.left(), visible.left());
        } else {
            EXPECT_DOUBLE_EQ(last.left(), visible.left());
            EXPECT_GT(first.right(), visible.right());
        }
        // A press on a visible component finds that component.
        const QPointF onLast = last.center();
        EXPECT_EQ(cell.hitTest(onLast), cell.components()[39].get());
    }
}

TEST(MyPathCell, aComponentWiderThanTheBarIsNarrowedToIt)
{
    const QFontMetricsF metrics(QApplication::font());
    // 300 letters cannot fit in 200 units, so the last component has to give up width and fill the
    // bar from 0 to 200. The visible rectangle is empty here, and the frame sets the limits.
    MyPathCell cell = rowOf({"root", QString(300, QLatin1Char('n'))});
    cell.layout(QRectF(0, 0, 200, 26), QRectF(), false, metrics);
    const QRectF last = rectAt(cell, 1);
    EXPECT_DOUBLE_EQ(last.left(), 0);
    EXPECT_DOUBLE_EQ(last.right(), 200);
}

TEST(MyPathCell, theChevronZoneSitsAtTheTrailingEndUnlessTheFolderHasNoSubfolders)
{
    const QFontMetricsF metrics(QApplication::font());
    struct Case
    {
        bool rtl;
        std::optional<bool> hasSubDirs;
        qreal offset; // from the zone's edge: right edge in left-to-right, left edge in right-to-left
        bool onChevron;
    };
    // The zone is given by distance from the trailing edge: 5 to 16 hit and 4 and 17 miss in
    // left-to-right, 2 to 13 hit and 14 misses in right-to-left. With a right edge at 120, x from
    // 104 to 115 is on the chevron. A pending answer counts like a yes; a no removes the zone.
    const Case cases[] = {
        {false, std::nullopt, 9, true},
        {false, true, 5, true},
        {false, true, 16, true},
        {false, true, 17, false},
        {false, true, 4, false},
        {false, false, 9, false},
        {true, std::nullopt, 9, true},
        {true, true, 2, true},
        {true, true, 13, true},
        {true, true, 14, false},
        {true, false, 9, false},
    };
    for (const Case& test : cases) {
        MyPathCell cell = rowOf({"root", "ann"});
        cell.layout(QRectF(0, 0, 500, 26), QRectF(), test.rtl, metrics);
        MyPathComponentCell* last = cell.components()[1].get();
        // Set after the layout on purpose: the hit test must follow the current answer without a
        // new layout.
        last->hasSubDirs = test.hasSubDirs;
        const QRectF rect = rectAt(cell, 1);
        const qreal x = test.rtl ? rect.left() + test.offset : rect.right() - test.offset;
        EXPECT_EQ(cell.pointIsOnChevron(last, x, test.rtl), test.onChevron)
            << (test.rtl ? "rtl " : "ltr ") << test.offset;
    }
}

TEST(MyPathCell, chevronsAreDrawnWhileTheAnswerIsPendingAndHiddenWhenItIsNo)
{
    const QFontMetricsF metrics(QApplication::font());
    auto inkInChevronZone = [&](std::optional<bool> hasSubDirs) {
        MyPathCell cell = rowOf({"ann"});
        cell.components()[0]->hasSubDirs = hasSubDirs;
        cell.layout(QRectF(0, 0, 300, 26), QRectF(), false, metrics);
        QImage image(300, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        PathDrawStyle style;
        style.font = QApplication::font();
        style.textColor = Qt::black;
        style.chevron = chevronImage(Qt::black, false, 1.0);
        cell.draw(painter, QRectF(0, 0, 300, 26), style);
        painter.end();
        const QRectF rect = rectAt(cell, 0);
        int ink = 0;
        // Counts dark pixels in the eight columns from 13 to 6 units before the right edge. With
        // the edge at 80 these are x 67 to 74. The image starts out white, so ink there was
        // painted by the cell.
        for (int x = qRound(rect.right() - 13); x < qRound(rect.right() - 5); ++x) {
            for (int y = 0; y < 26; ++y)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return ink;
    };
    EXPECT_GT(inkInChevronZone(std::nullopt), 0);
    EXPECT_GT(inkInChevronZone(true), 0);
    EXPECT_EQ(inkInChevronZone(false), 0);
}
