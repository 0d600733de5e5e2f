/*
 * Covers the name search panel: the places it offers, the searches it asks for, its running state
 * and its notice. The panel does not search by itself here; it emits searchRequested() and
 * stopRequested(), which the tests record with signal spies. The window's state is in States,
 * while hiding the notice for good is kept in the shared preferences and so affects panels of
 * other windows.
 */
#include "views/search/SearchPanel.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

class SearchPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preference is shared by the whole process. It is reset before and after each test,
        // so one that hides the notice for good does not change the next.
        Preferences::shared().setHideExhaustiveSearchWarningForever(false);
        folder = DirItem::create({.path = temp.path()});
        setCurrentFolder(states, folder);
        // Comma and semicolon both separate terms, so this text holds three: "a", "b" and "c".
        states.setSearchString(QStringLiteral("a, b;c"));
    }
    void TearDown() override { Preferences::shared().setHideExhaustiveSearchWarningForever(false); }

    TempDir temp;
    States states {Preferences::shared()};
    DirItemPtr folder;
};

TEST_F(SearchPanelTest, showingThePanelListsItsPlacesAndSearchesTheWindowsFolder)
{
    SearchPanel panel(&states, true);
    // The spy is connected before onAppear(), which sends the first request during the call.
    QSignalSpy requests(&panel, &SearchPanel::searchRequested);
    panel.onAppear();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.first().first().value<DirItemPtr>(), folder);
    // An assertion and not an expectation, since the two lines after it index into the list.
    ASSERT_GE(panel.locations().size(), 2u);
    EXPECT_EQ(panel.locations()[0], folder);
    EXPECT_EQ(panel.locations()[1], SearchPanel::thisMacLocation());
    EXPECT_EQ(panel.locationPicker()->count(), int(panel.locations().size()));
    EXPECT_EQ(states.searchDir, folder);
    // The terms in bold, each quoted.
    const QString text = panel.termsLabel()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Name containing ")));
    EXPECT_EQ(text.count(QStringLiteral("<b>")), 3);

    // Choosing the whole computer searches it.
    panel.locationPicker()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), so the user's choice is completed by hand.
    emit panel.locationPicker()->activated(1);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.last().first().value<DirItemPtr>(), SearchPanel::thisMacLocation());
}

TEST_F(SearchPanelTest, aRunningSearchLocksThePickerAndHidesTheNotice)
{
    SearchPanel panel(&states, true);
    panel.onAppear();
    panel.setSearchInProgress(true);
    EXPECT_FALSE(panel.locationPicker()->isEnabled());
    EXPECT_TRUE(panel.notice()->isHidden());
    EXPECT_TRUE(panel.restartButton()->isHidden());
    EXPECT_FALSE(panel.stopButton()->isHidden());
    QSignalSpy stops(&panel, &SearchPanel::stopRequested);
    panel.stopButton()->click();
    EXPECT_EQ(stops.count(), 1);
    // The stop button ends the running state in the panel at once, without waiting for a reply to
    // stopRequested(), and the notice comes back.
    EXPECT_FALSE(panel.searchInProgress());
    EXPECT_FALSE(panel.notice()->isHidden());

    // A device location has no switch to the metadata search.
    DirItemPtr device = DirItem::create({.path = temp.path(), .prefix = QStringLiteral("idevice-0001")});
    panel.setSearchDir(device);
    EXPECT_TRUE(panel.switchButton()->isHidden());
    panel.setSearchDir(folder);
    EXPECT_FALSE(panel.switchButton()->isHidden());
    // A window without a metadata search has nothing to switch to.
    SearchPanel alone(&states, false);
    alone.onAppear();
    EXPECT_TRUE(alone.switchButton()->isHidden());
}

TEST_F(SearchPanelTest, theNoticeHidesForTheWindowOrForGood)
{
    SearchPanel panel(&states, true);
    panel.onAppear();
    // The notice's buttons are looked up by their visible text, so a changed label needs a change
    // here.
    const auto buttonNamed = [&](const QString& text) {
        for (QPushButton* button : panel.notice()->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return static_cast<QPushButton*>(nullptr);
    };
    buttonNamed(QStringLiteral("OK"))->click();
    EXPECT_TRUE(panel.notice()->isHidden());
    EXPECT_FALSE(Preferences::shared().hideExhaustiveSearchWarningForever());

    // A second States stands for another window. "OK" was remembered for the first window alone,
    // so the notice must still appear in this one.
    States other(Preferences::shared());
    setCurrentFolder(other, folder);
    SearchPanel second(&other, true);
    second.onAppear();
    EXPECT_FALSE(second.notice()->isHidden());
    for (QPushButton* button : second.notice()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Don’t show again"))
            button->click();
    }
    EXPECT_TRUE(second.notice()->isHidden());
    EXPECT_TRUE(Preferences::shared().hideExhaustiveSearchWarningForever());

    // Switching to the metadata search leaves the name search.
    states.setIsSearching(true);
    panel.switchButton()->click();
    EXPECT_FALSE(states.isSearching());
    EXPECT_TRUE(states.isSpotlightSearching());
    EXPECT_TRUE(states.searchWithSpotlight());
}

} // namespace
