/*
 * Checks the colour pickers through the widgets themselves: circles are collected from the open
 * popup, clicked with simulated mouse presses, and the chosen index is then read back from both
 * the change signal and the widget. The popup has to be opened before its circles can be found.
 * One test covers the plain functions that derive an outline colour and bring a stored number into
 * the palette's range.
 */
#include "sheets/ColorPalettes.h"

#include "model/prefs/PaletteColors.h"
#include "support/TestUtils.h"

#include <QGridLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<CircleButton*> gridCircles(ColorPalette& palette)
{
    // Without a popup the list is empty rather than a null access, so a palette that failed to
    // open shows up as a wrong count in the caller.
    return palette.popup() ? palette.popup()->findChildren<CircleButton*>() : QList<CircleButton*>();
}

TEST(ColorPalettes, GridHoldsTheRowsTheChoiceAllows)
{
    struct Case
    {
        bool choosingTheme;
        int bound;
        int circles;
        int firstIndex;
        // The index of the checked circle, or -1 when no circle is checked.
        int ringed;
    };
    // Choosing for the theme leaves out indices 0 to 2, so 18 circles become 15 and the first cell
    // holds index 3. A bound value of 0 or 2 then has no circle to ring, while 99 is ringed as 17,
    // the last index.
    for (const Case& c : {Case {false, 0, 18, 0, 0}, Case {true, 0, 15, 3, -1}, Case {true, 2, 15, 3, -1},
             Case {true, 12, 15, 3, 12}, Case {false, 99, 18, 0, 17}}) {
        ColorPalette palette(c.choosingTheme, c.bound);
        palette.openPopup();
        const QList<CircleButton*> circles = gridCircles(palette);
        ASSERT_EQ(circles.size(), c.circles);
        auto* grid = static_cast<QGridLayout*>(palette.popup()->layout());
        int first = -1;
        int ringed = -1;
        for (CircleButton* circle : circles) {
            int row = 0, column = 0, rows = 0, columns = 0;
            // The grid is asked where each circle sits, because the order in which findChildren
            // returns them says nothing about their cells.
            grid->getItemPosition(grid->indexOf(circle), &row, &column, &rows, &columns);
            if (row == 0 && column == 0)
                first = circle->colorIndex();
            if (circle->isChecked())
                ringed = circle->colorIndex();
        }
        EXPECT_EQ(first, c.firstIndex);
        EXPECT_EQ(ringed, c.ringed) << "bound " << c.bound;
        if (!c.choosingTheme) {
            // Index 1 and 2 sit after two empty cells.
            int row = 0, column = 0, rows = 0, columns = 0;
            for (CircleButton* circle : circles)
                if (circle->colorIndex() == 1)
                    grid->getItemPosition(grid->indexOf(circle), &row, &column, &rows, &columns);
            // Index 0 takes column 0 and the empty cells take columns 1 and 2, which puts index 1
            // in column 3.
            EXPECT_EQ(column, 3);
        }
        palette.popup()->close();
    }
}

TEST(ColorPalettes, ClickingAColourWritesItAndKeepsTheGridOpen)
{
    ColorPalette palette(false, 5);
    palette.show();
    int written = -1;
    QObject::connect(&palette, &ColorPalette::colorIndexChanged, [&](int index) { written = index; });
    QTest::mouseClick(&palette, Qt::LeftButton);
    ASSERT_TRUE(palette.popup() && palette.popup()->isVisible());
    for (CircleButton* circle : gridCircles(palette))
        if (circle->colorIndex() == 12) {
            QTest::mouseClick(circle, Qt::LeftButton);
            break;
        }
    EXPECT_EQ(written, 12);
    EXPECT_EQ(palette.colorIndex(), 12);
    ASSERT_TRUE(palette.popup() && palette.popup()->isVisible());
    // The circles are looked up afresh after the click, so the check holds whether or not the
    // palette rebuilt its grid.
    for (CircleButton* circle : gridCircles(palette))
        EXPECT_EQ(circle->isChecked(), circle->colorIndex() == 12);
    QTest::qWait(200);
    keepScreenshot(palette.popup()->grab().toImage(), QStringLiteral("colour-palette-grid"));
}

TEST(ColorPalettes, SmallPaletteInItsOrder)
{
    SmallColorPalette palette({0, 6, 7}, 6);
    const QList<QAbstractButton*> circles = palette.circles();
    ASSERT_EQ(circles.size(), 3);
    EXPECT_EQ(static_cast<SmallCircleButton*>(circles[0])->colorIndex(), 0);
    EXPECT_TRUE(circles[1]->isChecked());
    int written = -1;
    QObject::connect(&palette, &SmallColorPalette::colorIndexChanged, [&](int number) { written = number; });
    palette.show();
    QTest::mouseClick(circles[0], Qt::LeftButton);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(circles[0]->isChecked());
    // 42 is not among 0, 6 and 7, so even the circle checked by the click before has to lose its
    // ring.
    palette.setColorIndex(42);
    for (QAbstractButton* circle : circles)
        EXPECT_FALSE(circle->isChecked()) << "a number the row lacks rings no circle";
}

TEST(ColorPalettes, OutlinesAreDarkerAndStoredIndicesAreBounded)
{
    const QColor red = QColor::fromHsvF(0, 1, 0.9);
    EXPECT_NEAR(ColorCircles::outlineColor(red).valueF(), 0.75, 0.01);
    EXPECT_EQ(ColorCircles::outlineColor(red).hsvHue(), red.hsvHue());
    // A negative number reads as the last index, 17, and not as 0. The value 1 << 40 has only
    // zeros in its low 32 bits, so cutting it to an int before the range check would give 0
    // instead of 17.
    for (const auto& [stored, read] :
        std::vector<std::pair<qint64, int>> {{-1, 17}, {0, 0}, {17, 17}, {18, 17}, {1LL << 40, 17}})
        EXPECT_EQ(paletteIndex(stored), read) << stored;
}

} // namespace
