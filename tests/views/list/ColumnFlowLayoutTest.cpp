#include "views/list/ColumnFlowLayout.h"

#include <gtest/gtest.h>

namespace {

// Items 20 high, room for `usable` points of rows (the insets of 12 come on top).
ColumnFlowLayout::Input input(double usable, std::vector<int> counts)
{
    ColumnFlowLayout::Input in;
    in.viewportWidth = 300;
    in.viewportHeight = usable + 24;
    in.itemHeight = 20;
    in.sectionCounts = std::move(counts);
    in.preferredWidth = [](ColumnFlowLayout::IndexPath path) { return 50.0 + path.item; };
    return in;
}

} // namespace

TEST(ColumnFlowLayout, fillsColumnsTopToBottomThenToTheRight)
{
    ColumnFlowLayout flow;
    flow.prepare(input(95, {10}));
    ASSERT_EQ(flow.itemsPerColumn(), 4);
    ASSERT_EQ(flow.columns().size(), 3u);
    EXPECT_EQ(flow.columns()[2].count, 2);
    // A column is as wide as its widest item; the next starts a gap of 16 after it.
    EXPECT_EQ(flow.columns()[0].width, 53);
    EXPECT_EQ(flow.columns()[2].width, 59);
    EXPECT_EQ(flow.columns()[1].x, 12 + 53 + 16);
    EXPECT_EQ(flow.contentSize().width(), std::max(12 + 53 + 16 + 57 + 16 + 59 + 12, 300));
    // Item 5 is the second row of the second column.
    const QRectF rect = *flow.itemRect({0, 5});
    EXPECT_EQ(rect.left(), flow.columns()[1].x);
    EXPECT_EQ(rect.top(), 12 + flow.lineSpacing() + 20);
    EXPECT_EQ(rect.width(), 55);
    EXPECT_EQ(flow.itemAt(rect.center()), (ColumnFlowLayout::IndexPath {0, 5}));
    // Beside a narrower item of a wider column there is no item.
    EXPECT_FALSE(flow.itemAt(QPointF(rect.right() + 1, rect.center().y())));
    EXPECT_FALSE(flow.itemRect({0, 10}));
}

TEST(ColumnFlowLayout, rowsSpreadOverTheHeightUnlessTheGapsGetWide)
{
    struct Case
    {
        double usable;
        int rows;
        double gap;
    };
    for (const Case& c : {Case {85, 3, 12.5}, Case {64, 2, 1.5}, Case {10, 1, 1.5}, Case {0, 1, 1.5}}) {
        ColumnFlowLayout flow;
        flow.prepare(input(c.usable, {5}));
        EXPECT_EQ(flow.itemsPerColumn(), c.rows) << c.usable;
        EXPECT_DOUBLE_EQ(flow.lineSpacing(), c.gap) << c.usable;
    }
}

TEST(ColumnFlowLayout, anEmptyFolderIsAsWideAsTheViewport)
{
    ColumnFlowLayout flow;
    flow.prepare(input(100, {}));
    EXPECT_TRUE(flow.columns().empty());
    EXPECT_EQ(flow.contentSize(), QSizeF(300, 100));
    EXPECT_FALSE(flow.itemAt(QPointF(20, 20)));
}

TEST(ColumnFlowLayout, eachGroupStartsAColumnUnderItsHeader)
{
    ColumnFlowLayout::Input in = input(95, {2, 3});
    in.headerHeight = 30;
    ColumnFlowLayout flow;
    flow.prepare(in);
    // Room for 3 rows under the header, but the second group still starts a column of its own.
    ASSERT_EQ(flow.itemsPerColumn(), 3);
    ASSERT_EQ(flow.columns().size(), 2u);
    EXPECT_TRUE(flow.columns()[1].isSectionStart);
    EXPECT_EQ(flow.columns()[1].section, 1);
    EXPECT_EQ(flow.headerRect(1), QRectF(flow.columns()[1].x, 0, flow.columns()[1].width, 26));
    EXPECT_EQ(flow.itemRect({1, 0})->top(), 30);
    EXPECT_FALSE(flow.headerRect(2));
}

TEST(ColumnFlowLayout, rightToLeftStartsAtTheRightEdgeAndAlignsItemsRight)
{
    ColumnFlowLayout::Input in = input(45, {4});
    in.rightToLeft = true;
    ColumnFlowLayout flow;
    flow.prepare(in);
    ASSERT_EQ(flow.columns().size(), 2u);
    EXPECT_EQ(flow.columns()[0].x + flow.columns()[0].width, 300 - 12);
    EXPECT_LT(flow.columns()[1].x, flow.columns()[0].x);
    EXPECT_EQ(flow.itemRect({0, 0})->right(), 300 - 12);
    EXPECT_EQ(flow.columnsIn(0, 300), std::pair(0, 2));
    EXPECT_EQ(flow.itemAt(flow.itemRect({0, 1})->center()), (ColumnFlowLayout::IndexPath {0, 1}));
}

TEST(ColumnFlowLayout, aFixedWidthMeasuresNoItem)
{
    ColumnFlowLayout::Input in = input(45, {1000});
    in.fixedItemWidth = 220;
    in.preferredWidth = [](ColumnFlowLayout::IndexPath) -> double {
        ADD_FAILURE() << "measured";
        return 0;
    };
    ColumnFlowLayout flow;
    flow.prepare(in);
    EXPECT_EQ(flow.columns().size(), 500u);
    EXPECT_EQ(flow.itemRect({0, 999})->width(), 220);
    EXPECT_EQ(flow.columnsIn(12 + 236 * 10, 12 + 236 * 10 + 100), std::pair(10, 11));
}

TEST(ColumnFlowLayout, leftAndRightKeepTheRowAcrossShortColumnsAndGroups)
{
    using Path = ColumnFlowLayout::IndexPath;
    struct Case
    {
        std::vector<int> counts;
        Path from;
        int direction;
        int row;
        std::optional<Path> expected;
    };
    // Columns of 10 rows.
    const Case cases[] = {
        // Row 7 of column 0 to row 7 of column 1, or the last of a column of 4, and back to row 7.
        {{30}, {0, 7}, +1, 7, Path {0, 17}},
        {{14}, {0, 7}, +1, 7, Path {0, 13}},
        {{14}, {0, 13}, -1, 7, Path {0, 7}},
        // Past the ends of an ungrouped list: nothing.
        {{14}, {0, 13}, +1, 7, std::nullopt},
        {{14}, {0, 3}, -1, 3, std::nullopt},
        // From a group's last column into the next group holding items, skipping an empty one.
        {{14, 0, 25}, {0, 12}, +1, 2, Path {2, 2}},
        {{14, 0, 1}, {0, 12}, +1, 2, Path {2, 0}},
        // From a group's first column back into the remembered row of the previous group's last one.
        {{25, 0, 5}, {2, 3}, -1, 3, Path {0, 23}},
        {{22, 5}, {1, 4}, -1, 4, Path {0, 21}},
        {{0, 5}, {1, 4}, -1, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnFlowLayout::horizontalNeighbour(c.counts, 10, c.from, c.direction, c.row), c.expected)
            << "from " << c.from.section << "/" << c.from.item << " direction " << c.direction;
    }
}

TEST(ColumnFlowLayout, columnsNotMeasuredYetTakeTheMeasuredOnesMeanWidthUntilMeasured)
{
    // Four rows a column, 12 items: items of the first column are measured, the rest not yet.
    std::vector<double> widths(12, -1);
    for (int i = 0; i < 4; ++i)
        widths[size_t(i)] = 40 + i;
    struct Case
    {
        bool rightToLeft;
    };
    for (const Case& c : {Case {false}, Case {true}}) {
        ColumnFlowLayout::Input in = input(95, {12});
        in.rightToLeft = c.rightToLeft;
        in.estimatedWidth = 100;
        std::vector<double> measured = widths;
        in.preferredWidth
            = [&measured](ColumnFlowLayout::IndexPath path) { return measured[size_t(path.item)]; };
        ColumnFlowLayout flow;
        flow.prepare(in);
        ASSERT_EQ(flow.columns().size(), 3u);
        EXPECT_FALSE(flow.isMeasured());
        EXPECT_TRUE(flow.columns()[0].measured);
        EXPECT_FALSE(flow.columns()[1].measured);
        // The estimate is the measured columns' mean, whole points.
        EXPECT_EQ(flow.columns()[0].width, 43);
        EXPECT_EQ(flow.columns()[1].width, 43);
        // An item not measured yet fills its column.
        EXPECT_EQ(flow.itemRect({0, 5})->width(), 43);
        const double firstEdge = flow.leadingEdge(0);
        const double secondEdge = flow.leadingEdge(1);

        // The middle column measured: the one before stays, the one after moves by the difference.
        for (int i = 4; i < 8; ++i)
            measured[size_t(i)] = 70;
        flow.remeasure(1, 2);
        EXPECT_TRUE(flow.columns()[1].measured);
        EXPECT_EQ(flow.columns()[1].width, 70);
        EXPECT_EQ(flow.leadingEdge(0), firstEdge) << c.rightToLeft;
        EXPECT_EQ(flow.leadingEdge(1), secondEdge) << c.rightToLeft;
        EXPECT_EQ(flow.columns()[2].width, std::ceil((43.0 + 70) / 2));
        EXPECT_FALSE(flow.isMeasured());
        for (int i = 8; i < 12; ++i)
            measured[size_t(i)] = 30 + i;
        flow.remeasure(2, 3);
        EXPECT_TRUE(flow.isMeasured());

        // The same as a layout of the measured widths made at once.
        ColumnFlowLayout whole;
        whole.prepare(in);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(flow.columns()[k].x, whole.columns()[k].x);
            EXPECT_EQ(flow.columns()[k].width, whole.columns()[k].width);
        }
        EXPECT_EQ(flow.contentSize(), whole.contentSize());
    }
}

TEST(ColumnFlowLayout, withNothingMeasuredColumnsTakeTheGivenEstimate)
{
    ColumnFlowLayout::Input in = input(95, {9});
    in.estimatedWidth = 77;
    in.preferredWidth = [](ColumnFlowLayout::IndexPath) { return -1.0; };
    ColumnFlowLayout flow;
    flow.prepare(in);
    ASSERT_EQ(flow.columns().size(), 3u);
    for (const ColumnFlowLayout::Column& column : flow.columns())
        EXPECT_EQ(column.width, 77);
    // Told that nothing is measured, it lays out the same without asking, and asks when remeasuring.
    int asked = 0;
    std::vector<double> widths(9, -1);
    ColumnFlowLayout::Input told = in;
    told.nothingMeasured = true;
    told.preferredWidth = [&](ColumnFlowLayout::IndexPath path) {
        ++asked;
        return widths[size_t(path.item)];
    };
    ColumnFlowLayout unasked;
    unasked.prepare(told);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(unasked.columns().size(), flow.columns().size());
    for (size_t k = 0; k < flow.columns().size(); ++k) {
        EXPECT_FALSE(unasked.columns()[k].measured);
        EXPECT_EQ(unasked.columns()[k].x, flow.columns()[k].x);
        EXPECT_EQ(unasked.columns()[k].width, flow.columns()[k].width);
    }
    EXPECT_EQ(unasked.contentSize(), flow.contentSize());
    const ColumnFlowLayout::Column second = unasked.columns()[1];
    for (int i = second.firstItem; i < second.firstItem + second.count; ++i)
        widths[size_t(i)] = 60;
    unasked.remeasure(1, 2);
    EXPECT_EQ(asked, second.count);
    EXPECT_TRUE(unasked.columns()[1].measured);
    EXPECT_EQ(unasked.columns()[1].width, 60);
    // A fixed width needs no measuring.
    in.fixedItemWidth = 120;
    flow.prepare(in);
    EXPECT_TRUE(flow.isMeasured());
    EXPECT_EQ(flow.columns()[1].width, 120);
}
