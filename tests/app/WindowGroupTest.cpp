#include "WindowFixture.h"

#include "model/dirs/MonitorServices.h"

// The window group made at start installs the change monitor's rules: a change notice refreshes the
// group's menu mirror (once the open menu closes) and has a window that shows item information
// describe its selection again, leaving other windows alone.
TEST_F(WindowFixture, changeNoticesReachTheMenuMirrorAndWindowsShowingItemInformation)
{
    BrowserWindow* showing = openWindow();
    BrowserWindow* plain = openWindow();
    States* showingStates = showing->contentAt(0)->states();
    States* plainStates = plain->contentAt(0)->states();
    // The switch is a stored setting: later windows must not inherit it.
    struct ForgetSwitch
    {
        ~ForgetSwitch() { Preferences::shared().storage().remove(QStringLiteral("showQuickLook")); }
    } forget;
    showingStates->setShowFileInfo(true);
    for (States* states : {showingStates, plainStates})
        states->setSelectionNeedsUpdate(false);
    MenuState& menus = group->menuState();
    menus.setUpdaterBacking(false);
    const MonitorServices& services = MonitorServices::shared();
    ASSERT_TRUE(services.menuRule && services.ownerRule);

    services.menuRule();
    EXPECT_TRUE(menus.updaterBacking());
    menus.setUpdaterBacking(false);
    menus.menuBeganTracking();
    services.menuRule();
    EXPECT_TRUE(menus.pendingUpdate());
    EXPECT_FALSE(menus.updaterBacking());
    menus.menuEndedTracking();
    EXPECT_TRUE(waitUntil([&] { return menus.updaterBacking(); }));

    // The info panel answers the raised flag at once and lowers it again: count the changes.
    int showingChanges = 0;
    int plainChanges = 0;
    QObject::connect(
        showingStates, &States::selectionNeedsUpdateChanged, showingStates, [&] { ++showingChanges; });
    QObject::connect(plainStates, &States::selectionNeedsUpdateChanged, plainStates, [&] { ++plainChanges; });
    for (States* states : {showingStates, plainStates})
        services.ownerRule(states);
    EXPECT_GT(showingChanges, 0);
    EXPECT_EQ(plainChanges, 0);
}
