/*
 * Checks the geometry GridLayout computes for a sectioned grid, and at the end how CollectionItem
 * breaks a long name into lines. Each layout test builds an Input, passes it to prepare() and then
 * queries the result, so prepare() has to come before any query. Rectangles and scroll positions
 * share content coordinates, with y growing downwards from the top of the first section. Expected
 * values are mostly written as sums of insets, rows, gaps and headers, so a changed metric in
 * input() must be carried into them.
 */
#include "views/grid/GridLayout.h"
#include "views/grid/CollectionItem.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

using Path = GridLayout::IndexPath;

// Items 96 × 113 with gaps of 12 and insets of 16.
GridLayout::Input input(double width, std::vector<int> counts, double header = 0)
{
    GridLayout::Input in;
    in.viewportWidth = width;
    in.itemSize = {96, 113};
    in.spacing = 12;
    in.inset = 16;
    // Zero means sections without headers, which also leaves nothing to pin.
    in.headerHeight = header;
    in.sectionCounts = std::move(counts);
    return in;
}

} // namespace

TEST(GridLayout, columnCountFollowsTheWidth)
{
    struct Case
    {
        double width;
        int columns;
    };
    // (width − 32 + 12) ÷ (96 + 12), at least one.
    for (const Case& c :
        {Case {0, 1}, Case {100, 1}, Case {236, 2}, Case {235, 1}, Case {560, 5}, Case {1600, 14}}) {
        // 236 gives 216 ÷ 108, exactly two columns, while 235 falls just short and drops to one.
        // Width 0 gives a negative quotient, which the minimum of one catches.
        GridLayout layout;
        layout.prepare(input(c.width, {10}));
        EXPECT_EQ(layout.columnCount(), c.columns) << c.width;
    }
}

TEST(GridLayout, fullRowsReachBothInsetsAndLaterRowsKeepTheColumns)
{
    GridLayout layout;
    layout.prepare(input(560, {7}));
    ASSERT_EQ(layout.columnCount(), 5);
    const QRectF first = *layout.itemRect({0, 0});
    const QRectF fifth = *layout.itemRect({0, 4});
    EXPECT_EQ(first.topLeft(), QPointF(16, 16));
    // Five items and four gaps take 5 × 96 + 4 × 12 = 528, exactly the width between the insets.
    EXPECT_DOUBLE_EQ(fifth.right(), 560 - 16);
    // Item 6 sits under item 1, one row of 113 and a gap of 12 lower.
    const QRectF sixth = *layout.itemRect({0, 6});
    EXPECT_DOUBLE_EQ(sixth.left(), layout.itemRect({0, 1})->left());
    EXPECT_DOUBLE_EQ(sixth.top(), 16 + 113 + 12);
    EXPECT_DOUBLE_EQ(layout.contentSize().height(), 16 + 2 * 113 + 12 + 16);
    // One past the last item, a section that does not exist and a negative index all give an empty
    // optional. The dereferences elsewhere rely on valid paths.
    EXPECT_FALSE(layout.itemRect({0, 7}));
    EXPECT_FALSE(layout.itemRect({1, 0}));
    EXPECT_FALSE(layout.itemRect({0, -1}));
}

TEST(GridLayout, rightToLeftStartsRowsAtTheRight)
{
    GridLayout::Input in = input(560, {3});
    in.rightToLeft = true;
    GridLayout layout;
    layout.prepare(in);
    EXPECT_DOUBLE_EQ(layout.itemRect({0, 0})->right(), 560 - 16);
    EXPECT_LT(layout.itemRect({0, 1})->left(), layout.itemRect({0, 0})->left());
}

TEST(GridLayout, eachGroupStartsARowUnderItsHeader)
{
    GridLayout layout;
    layout.prepare(input(560, {3, 0, 6}, 24));
    const auto& sections = layout.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_DOUBLE_EQ(sections[0].bottom, 24 + 16 + 113 + 16);
    // An empty group keeps its header and insets.
    EXPECT_DOUBLE_EQ(sections[1].bottom - sections[1].top, 24 + 32);
    EXPECT_DOUBLE_EQ(layout.itemRect({2, 0})->top(), sections[2].top + 24 + 16);
    EXPECT_DOUBLE_EQ(layout.headerRect(2)->top(), sections[2].top);
}

TEST(GridLayout, pinnedHeadersHoldTheTopUntilTheirSectionEnds)
{
    GridLayout layout;
    layout.prepare(input(560, {12, 5}, 24));
    // Twelve items in five columns make three rows, so the first section ends at 24 + 16 + 3 × 113
    // + 2 × 12 + 16 = 419.
    const double end = layout.sections()[0].bottom;
    struct Case
    {
        int section;
        double scrollY;
        double top;
    };
    // At scroll 409 only 10 of the first section remain, so its header of 24 is pushed up to 395
    // instead of staying at 409. The second header rests at 419 until the scroll passes it, then
    // follows: at 459 it is at 459.
    for (const Case& c : {Case {0, 0, 0}, Case {0, 100, 100}, Case {0, end - 10, end - 24}, Case {1, 50, end},
             Case {1, end + 40, end + 40}}) {
        EXPECT_DOUBLE_EQ(layout.pinnedHeaderRect(c.section, c.scrollY)->top(), c.top)
            << c.section << " at " << c.scrollY;
    }
    GridLayout plain;
    plain.prepare(input(560, {12}));
    EXPECT_FALSE(plain.pinnedHeaderRect(0, 0));
}

TEST(GridLayout, itemsInARectangleComeRowByRowAndHitsFindTheirItem)
{
    GridLayout layout;
    layout.prepare(input(560, {12, 5}, 24));
    // A band through the second row of the first group, over columns 2 and 3.
    const QRectF second = *layout.itemRect({0, 6});
    const QRectF third = *layout.itemRect({0, 7});
    // Both centres have the same y, so the rectangle between them has no height and QRectF counts
    // it as empty. One unit above and below makes it a real band.
    const auto runs
        = layout.itemsIn(QRectF(second.center(), third.center()).normalized().adjusted(0, -1, 0, 1));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].firstItem, 6);
    EXPECT_EQ(runs[0].count, 2);
    // The whole content gives every item once.
    int total = 0;
    // A run covers neighbouring items, so the counts are summed: 12 + 5 = 17.
    for (const auto& run : layout.itemsIn(QRectF(QPointF(0, 0), layout.contentSize())))
        total += run.count;
    EXPECT_EQ(total, 17);
    EXPECT_EQ(layout.itemAt(layout.itemRect({1, 3})->center()), (Path {1, 3}));
    // Between two items, and beside the last one of a short row, there is none.
    EXPECT_FALSE(layout.itemAt(QPointF(second.right() + 2, second.center().y())));
    EXPECT_FALSE(
        layout.itemAt(QPointF(layout.itemRect({1, 4})->right() + 50, layout.itemRect({1, 4})->center().y())));
}

TEST(GridLayout, aReflowKeepsTheChosenPlaceWithinTheContent)
{
    GridLayout layout;
    layout.prepare(input(560, {100}));
    const double height = layout.contentSize().height();
    EXPECT_DOUBLE_EQ(layout.clampedScrollY(500, 400), 500);
    EXPECT_DOUBLE_EQ(layout.clampedScrollY(height, 400), height - 400);
    EXPECT_DOUBLE_EQ(layout.clampedScrollY(-20, 400), 0);
    // Wider: fewer rows, and the same place when it is still inside.
    layout.prepare(input(1200, {100}));
    // Ten columns instead of five turn 20 rows into 10 and the height from 2520 into 1270. The
    // furthest scroll is then 870, so 500 still fits.
    EXPECT_LT(layout.contentSize().height(), height);
    EXPECT_DOUBLE_EQ(layout.clampedScrollY(500, 400), 500);
}

TEST(GridLayout, aHundredThousandItemsLayOutWithoutAFrameEach)
{
    GridLayout layout;
    layout.prepare(input(1000, {100000}));
    // Nine columns fit, and 99999 is 9 × 11111, so the last item stands alone at the start of its
    // row.
    const QRectF last = *layout.itemRect({0, 99999});
    EXPECT_DOUBLE_EQ(last.bottom() + 16, layout.contentSize().height());
    EXPECT_EQ(layout.itemAt(last.center()), (Path {0, 99999}));
}

// A name wraps between words, and where a word must break, before its extension rather than
// inside it.
TEST(GridLayout, namesBreakBetweenWordsAndKeepTheirExtensionWhole)
{
    const QFont font = CollectionItem::nameFont(false);
    const QFontMetricsF metrics(font);
    const struct
    {
        QString name;
        QString widthOf;
        QStringList lines;
    } cases[] = {
        {"holiday_photos_2024_summer.jpeg", "holiday_photos_2024_summer.j", {"holiday_photos_2024_summer", ".jpeg"}},
        {"annual report.pdf", "annual report.p", {"annual", "report.pdf"}},
        {"notes.txt", "notes.txt", {"notes.txt"}},
    };
    for (const auto& c : cases) {
        // Measuring with the item's own font keeps the cases independent of the installed fonts.
        // The first width has room for ".j", so a plain character break would split the extension;
        // the extra unit absorbs rounding.
        const double width = metrics.horizontalAdvance(c.widthOf) + 1;
        EXPECT_EQ(CollectionItem::shownName(c.name, font, width, 0, 0).lines, c.lines) << c.name.toStdString();
    }
}
