/*
 * Checks two rows of the folder tree's settings against the preferences behind them, in both
 * directions: stored values must show in the row, and using the row's controls must change what is
 * stored.
 */
#include "settings/FolderTreeTab.h"

#include "SettingsFixture.h"
#include "settings/SettingsWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

// Two settings stand for the three truncation choices: what each stored pair shows, and what each
// choice stores.
TEST(FolderTreeTab, theTruncationChoiceStandsForTwoSettings)
{
    struct Row
    {
        bool hScroll;
        bool atEnd;
        int shown;
    };
    // While horizontal scrolling is on, the second setting makes no difference: both pairs give
    // choice 0.
    const Row stored[] = {{true, true, 0}, {true, false, 0}, {false, false, 1}, {false, true, 2}};
    for (const Row& row : stored) {
        TestSettings settings;
        settings.prefs.setShowTreeHScroll(row.hScroll);
        settings.prefs.setTruncateFoldersAtEnd(row.atEnd);
        EXPECT_EQ(truncationChoice(settings.prefs), row.shown);
    }
    // One row fewer than above: choice 0 always stores true for both, so the pair true and false
    // is never written by the picker.
    const Row chosen[] = {{true, true, 0}, {false, false, 1}, {false, true, 2}};
    for (const Row& row : chosen) {
        TestSettings settings;
        // Starts from the opposite of both expected values, so a choice that wrote only one
        // setting would fail. Choice 1, for example, has to turn true and true into false and
        // false.
        settings.prefs.setShowTreeHScroll(!row.hScroll);
        settings.prefs.setTruncateFoldersAtEnd(!row.atEnd);
        SettingsWindow window(settings.prefs);
        window.selectTab(1);
        auto* picker = window.page(1)->findChild<QComboBox*>(QStringLiteral("truncateFoldersPicker"));
        ASSERT_TRUE(picker);
        const int index = picker->findData(row.shown);
        picker->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the
        // user, so the test emits it itself.
        emit picker->activated(index);
        EXPECT_EQ(settings.prefs.showTreeHScroll(), row.hScroll) << row.shown;
        EXPECT_EQ(settings.prefs.truncateFoldersAtEnd(), row.atEnd) << row.shown;
    }
}

// The Home folder row: "~" while none is chosen, the relaunch note only while the chosen one differs
// from the one this run started with, and Reset clears it.
TEST(FolderTreeTab, theHomeFolderRowTellsWhenARelaunchIsNeeded)
{
    TestSettings settings;
    // Makes "none chosen" the home folder this run started with. The note is then hidden at first,
    // shows for "/srv/home", and hides again once Reset empties the path.
    settings.prefs.oldHomePath = QString();
    SettingsWindow window(settings.prefs);
    window.show();
    window.selectTab(1);
    QWidget* page = window.page(1);
    auto* name = page->findChild<QLabel*>(QStringLiteral("homeFolderName"));
    auto* relaunch = page->findChild<QLabel*>(QStringLiteral("relaunchNote"));
    auto* reset = page->findChild<QPushButton*>(QStringLiteral("resetHomeFolderButton"));
    ASSERT_TRUE(name && relaunch && reset);
    EXPECT_EQ(name->text(), QStringLiteral("~"));
    EXPECT_TRUE(relaunch->isHidden());
    EXPECT_FALSE(reset->isEnabled());
    // Set while the window is open: the row must follow the preference without being rebuilt.
    settings.prefs.setHomePath(QStringLiteral("/srv/home"));
    EXPECT_EQ(name->text(), QStringLiteral("/srv/home"));
    EXPECT_FALSE(relaunch->isHidden());
    reset->click();
    EXPECT_TRUE(settings.prefs.homePath().isEmpty());
    EXPECT_TRUE(relaunch->isHidden());
}
