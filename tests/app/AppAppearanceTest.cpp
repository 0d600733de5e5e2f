#include "app/AppAppearance.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

// The portal's color-scheme (0 no preference, 1 dark, 2 light) counts only while the user left the
// choice to the system.
TEST(AppAppearance, aChosenSchemeWinsOverTheDesktopsPreference)
{
    struct Row
    {
        AppColorScheme scheme;
        std::optional<uint> portal;
        std::optional<bool> dark;
    };
    const Row rows[] = {
        {AppColorScheme::Light, 1u, false},
        {AppColorScheme::Dark, 2u, true},
        {AppColorScheme::Dark, std::nullopt, true},
        {AppColorScheme::None, 1u, true},
        {AppColorScheme::None, 2u, false},
        {AppColorScheme::None, 0u, std::nullopt},
        {AppColorScheme::None, 7u, std::nullopt},
        {AppColorScheme::None, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AppAppearance::darkness(row.scheme, row.portal), row.dark)
            << int(row.scheme) << " " << row.portal.value_or(99);
}

// Choosing Dark in the settings turns the open windows dark at once; Light turns them light.
TEST(AppAppearance, theStoredChoiceTakesEffectAtOnce)
{
    Preferences& preferences = Preferences::shared();
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    AppAppearance::install();
    preferences.setPreferredScheme(AppColorScheme::Dark);
    EXPECT_TRUE(waitUntil([] { return isDarkAppearance(); }));
    preferences.setPreferredScheme(AppColorScheme::Light);
    EXPECT_TRUE(waitUntil([] { return !isDarkAppearance(); }));
    preferences.setPreferredScheme(AppColorScheme::None);
    spinEventLoop(std::chrono::milliseconds(50));
    // The tests after this one draw with the style they started with.
    QApplication::setStyle(QStyleFactory::create(style));
    QApplication::setPalette(palette);
}
