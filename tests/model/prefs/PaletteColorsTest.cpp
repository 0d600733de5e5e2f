/*
 * Checks the two colour tables by position, comparing fixed entries in their light and dark forms
 * and the theme-following ones with the application's current palette.
 */
#include "model/prefs/PaletteColors.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(PaletteColors, eighteenColoursWithClearFirstAndThemeFollowingTextAndAccent)
{
    const auto& table = paletteColors();
    // Compares addresses, so a table rebuilt with equal colours would fail.
    EXPECT_EQ(&table, &paletteColors()) << "built once";
    EXPECT_EQ(table[0].current().alpha(), 0);
    EXPECT_EQ(table[5].resolved(false), QColor(255, 59, 48)); // red
    EXPECT_NE(table[5].resolved(true), table[5].resolved(false));
    EXPECT_EQ(table[3].resolved(true), table[3].resolved(false)) << "magenta never changes";
    EXPECT_EQ(table[17].current(), QGuiApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(table[1].current(), QGuiApplication::palette().color(QPalette::WindowText));
}

TEST(PaletteColors, themedTableTakesTheThemeColourAtEntryZero)
{
    // The default theme colour is the accent colour.
    const auto& themed = themedPaletteColors();
    EXPECT_EQ(themed[0].current(), paletteColors()[17].current());
    // Starts at 1 because entry 0 is the one that is replaced; the rest must keep their light
    // colours.
    for (size_t i = 1; i < themed.size(); ++i)
        EXPECT_EQ(themed[i].light, paletteColors()[i].light) << i;
}
