/*
 * Drives the path bar's row of folder levels through a real control and checks the titles,
 * chevrons, clicks, keys and menus that result. A typical test makes folders under temp, points
 * the window's states at one of them with goTo, and then either shows the whole bar with showBar
 * or makes a bare PathController on the same states. Navigation is read back from
 * states->replacePath(), which has to be cleared before a second request can be told from the
 * first. Rows, menus and chevron answers arrive later through the event loop, so a wait or a
 * signal spy stands between an action and its check. The splitting of a location into levels is
 * also tested directly, by calling buildPathComps.
 */
#include "PathBarFixture.h"

#include "views/pathbar/PathComponents.h"

#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/listing/FolderListing.h"
#include "model/utilities/PathHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>

#include <thread>

TEST_F(PathBarFixture, theRowShowsEveryLevelFromTheRootAndOnlyTheNewestLocation)
{
    temp.mkdir(QStringLiteral("Users/ann/Documents"));
    temp.mkdir(QStringLiteral("Other"));
    goTo(temp.filePath(QStringLiteral("Users/ann/Documents")));
    showBar();
    // The root has no name of its own in a split path, so its title is put in front by hand:
    // /tmp/t/Users would give the root title, "tmp", "t" and "Users".
    QStringList expected = {rootFolderTitle()};
    for (const QString& part :
        temp.filePath(QStringLiteral("Users/ann/Documents")).split('/', Qt::SkipEmptyParts))
        expected << part;
    EXPECT_EQ(titles(), expected);

    // Two locations in a row: only the second one's components are installed.
    QSignalSpy installed(control(), &MyPathControl::componentsInstalled);
    goTo(temp.filePath(QStringLiteral("Users")));
    goTo(temp.filePath(QStringLiteral("Other")));
    waitForRow();
    // The row for "Other" is already there. The extra time lets a late result for "Users" arrive,
    // which would otherwise raise the count to 2 unseen.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(titles().last(), QStringLiteral("Other"));
}

// A window opening on a folder has its row from its first frame: the levels built ahead, off the
// interface thread, are installed at once by the bar of their location, and by no later bar.
TEST_F(PathBarFixture, levelsBuiltAheadAreShownAtOnceByTheBarOfTheirLocation)
{
    temp.mkdir(QStringLiteral("Users/ann"));
    const QString folder = temp.filePath(QStringLiteral("Users/ann"));
    // Builds the levels of `prepared` ahead, opens a bar on `folder` and reads its row without
    // turning the event loop. Titles can then come only from the levels built ahead, and an empty
    // list means that the bar did not take them. The titles are copied out before the bar goes
    // away with the call.
    const auto shownAtOnce = [&](const QString& prepared) {
        // The join finishes the levels before the bar is made and keeps the captured reference
        // valid for as long as the thread runs.
        std::thread([&] { preparePathComps(fileURL(prepared, true)); }).join();
        goTo(folder);
        PathController bar(states.get());
        QStringList shown;
        for (const auto& cell : bar.pathControl()->cell().components())
            shown << cell->title();
        return shown;
    };
    const QStringList shown = shownAtOnce(folder);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), rootFolderTitle());
    EXPECT_EQ(shown.last(), QStringLiteral("ann"));
    // The chevron of the last level is known ahead too: a folder without subfolders has none.
    std::thread([&] { preparePathComps(fileURL(folder, true)); }).join();
    goTo(folder);
    PathController bar(states.get());
    ASSERT_FALSE(bar.pathControl()->cell().components().empty());
    // Comparing with a filled optional also fails when the answer is still unknown, so this checks
    // that the chevron was decided ahead and not merely that none is drawn.
    EXPECT_EQ(bar.pathControl()->cell().components().back()->hasSubDirs, std::optional<bool>(false));
    // The levels belong to "Users" while the bar opens on "Users/ann". The row has to start empty
    // then, since showing them would give the window the wrong location.
    EXPECT_TRUE(shownAtOnce(temp.filePath(QStringLiteral("Users"))).isEmpty());
    // What was built ahead serves one bar only.
    std::thread([&] { preparePathComps(fileURL(folder, true)); }).join();
    goTo(folder);
    PathController first(states.get());
    // Same folder and same states as the first bar, but the first one has used up the levels, so
    // this row starts empty and has to be built in the usual way.
    PathController second(states.get());
    EXPECT_FALSE(first.pathControl()->cell().components().empty());
    EXPECT_TRUE(second.pathControl()->cell().components().empty());
}

TEST_F(PathBarFixture, theRootAloneIsTitledWithTheStartupVolume)
{
    goTo(QStringLiteral("/"));
    showBar();
    // Waits for exactly one component, because "/" splits into no further parts.
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 1; }));
    EXPECT_EQ(titles(), QStringList {rootFolderTitle()});
    // Both sides of the comparison above come from rootFolderTitle(), so an empty title would pass
    // it. This check rules that out.
    EXPECT_FALSE(rootFolderTitle().isEmpty());
}

TEST_F(PathBarFixture, deviceRootsAreTitledFromTheirURLWhenNotConnected)
{
    // The host becomes the first level and each part of the path one more, so this URL gives
    // three. No device with this identifier is connected here, which leaves the host itself as the
    // title.
    const QList<PathComp> comps = buildPathComps(QUrl(QStringLiteral("idevice://00008110abc/DCIM/100APPLE")));
    ASSERT_EQ(comps.size(), 3);
    EXPECT_EQ(comps[0].title, QStringLiteral("00008110abc"));
    EXPECT_EQ(comps[1].title, QStringLiteral("DCIM"));
    EXPECT_EQ(comps[2].title, QStringLiteral("100APPLE"));
    // Without a host there is nothing to take a title from, so a general one is used. value(0)
    // gives a default component for an empty list, which turns a missing level into a failed
    // comparison instead of an abort.
    EXPECT_EQ(
        buildPathComps(QUrl(QStringLiteral("idevice:///"))).value(0).title, QStringLiteral("iOS Device"));
}

// Every level of a device location names the device's own folder, whatever its name holds.
TEST_F(PathBarFixture, deviceLevelsKeepTheirNamesByteForByte)
{
    // A percent sign without hex digits after it and the noncharacter U+FFFF are both easily
    // changed when a path is encoded into a URL and decoded again.
    const QString name = QStringLiteral("nm%") + QChar(0xFFFF);
    const QList<PathComp> comps = buildPathComps(*deviceEntryURL(
        QStringLiteral("00008110abc"), QStringLiteral("/DCIM/") + name + QStringLiteral("/x")));
    // The device root, "DCIM", the odd name and "x". Each level's path is read back with
    // devicePathOf below, so a name damaged at one level would also show in the levels under it.
    ASSERT_EQ(comps.size(), 4);
    EXPECT_EQ(devicePathOf(comps[1].url), QStringLiteral("/DCIM"));
    EXPECT_EQ(devicePathOf(comps[2].url), QStringLiteral("/DCIM/") + name);
    EXPECT_EQ(devicePathOf(comps[3].url), QStringLiteral("/DCIM/") + name + QStringLiteral("/x"));
    EXPECT_EQ(comps[2].url.host(), QStringLiteral("00008110abc"));
}

TEST_F(PathBarFixture, aDeviceRootShowsThePictureOfItsKind)
{
    auto pad = std::make_shared<ConnectedIDevice>();
    pad->udid = QStringLiteral("00008110pad");
    pad->displayName = QStringLiteral("Al's iPad");
    pad->productType = QStringLiteral("iPad13,1");
    // The manager is shared by the whole process, so the device has to be taken out again before
    // the test ends. The level finds it through the udid, which is the host of the URL.
    IDeviceManager::shared().deviceConnected(pad);
    EXPECT_EQ(buildPathComps(QUrl(QStringLiteral("idevice://00008110pad/DCIM"))).value(0).icon.name(),
        QStringLiteral(":/devices/ipad.svg"));
    // Serves as cleanup and also sets up the second half, where the same URL is built with the
    // device gone.
    IDeviceManager::shared().deviceDisconnected("00008110pad");
    // Not connected: its kind is not known, and it shows a phone.
    EXPECT_EQ(buildPathComps(QUrl(QStringLiteral("idevice://00008110pad/"))).value(0).icon.name(),
        QStringLiteral(":/devices/iphone.svg"));
}

TEST_F(PathBarFixture, clicksGoToAncestorsAndTheCurrentFolderOpensTheTypedPath)
{
    temp.mkdir(QStringLiteral("Users/ann/Documents"));
    goTo(temp.filePath(QStringLiteral("Users/ann/Documents")));
    showBar();

    // A click on an ancestor only records the wanted path in replacePath. The row still shows
    // "Documents" afterwards, which the later clicks rely on.
    click(titlePoint(QStringLiteral("ann")));
    EXPECT_EQ(states->replacePath(), temp.filePath(QStringLiteral("Users/ann")));

    // Pressed on one component and released on another: nothing, and no highlight stays.
    states->setReplacePath(QString());
    // Press and release are sent apart so that the state between them can be seen: the press
    // highlights, and only a release on the same component counts as a click.
    QTest::mousePress(control(), Qt::LeftButton, Qt::NoModifier, titlePoint(QStringLiteral("Users")));
    EXPECT_TRUE(component(QStringLiteral("Users"))->highlighted);
    QTest::mouseRelease(control(), Qt::LeftButton, Qt::NoModifier, titlePoint(QStringLiteral("ann")));
    EXPECT_TRUE(states->replacePath().isEmpty());
    for (const auto& cell : control()->cell().components())
        EXPECT_FALSE(cell->highlighted);

    click(titlePoint(QStringLiteral("Documents")));
    ASSERT_TRUE(waitUntil([&] { return field()->isVisible() && field()->hasFocus(); }));
    // The text ends in a slash, so that the next name can be typed straight after it.
    EXPECT_EQ(field()->text(), temp.filePath(QStringLiteral("Users/ann/Documents/")));
    EXPECT_TRUE(states->replacePath().isEmpty());
}

TEST_F(PathBarFixture, aClickOnTheEmptyPartOpensTheTypedPathInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        temp.mkdir(QStringLiteral("A"));
        goTo(temp.filePath(QStringLiteral("A")));
        showBar(1200, direction);
        const QRectF last = rectOf(QStringLiteral("A"));
        // The row ends on the right when it runs left to right and on the left otherwise, so the
        // empty point lies 40 pixels beyond that end.
        const QPoint empty(
            direction == Qt::LeftToRight ? qRound(last.right()) + 40 : qRound(last.left()) - 40, 10);
        // Makes sure the point really misses every component. Otherwise the click could open the
        // field by landing on the current folder.
        ASSERT_EQ(control()->cell().hitTest(empty), nullptr);
        click(empty);
        ASSERT_TRUE(waitUntil([&] { return field()->isEditing(); }));
        QTest::keyClick(field(), Qt::Key_Escape);
        EXPECT_FALSE(field()->isVisible());
        // Drops this round's window before showBar makes the one for the other direction.
        window.reset();
    }
}

// With the keyboard the arrows move towards the root the way the row runs (leftwards, rightwards
// right to left), Home and End go to its ends, and Return on the current folder opens the typed
// path as a click does.
TEST_F(PathBarFixture, theArrowsFollowTheRowInBothDirectionsAndReturnOpensAsAClick)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        temp.mkdir(QStringLiteral("Users/ann/Documents"));
        goTo(temp.filePath(QStringLiteral("Users/ann/Documents")));
        showBar(1200, direction);
        EXPECT_EQ(control()->focusPolicy(), Qt::TabFocus);
        // Focus is given in code because the policy is TabFocus, under which a click does not
        // bring it. The frame then starts on the current folder, the last component.
        control()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return control()->hasFocus(); }));
        // value() gives an empty string for an index outside the row, so a lost frame fails the
        // comparison instead of stopping the run.
        const auto framed = [&] { return titles().value(control()->focusedComponent()); };
        EXPECT_EQ(framed(), QStringLiteral("Documents"));
        const Qt::Key towardsRoot = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key away = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        QTest::keyClick(control(), towardsRoot);
        EXPECT_EQ(framed(), QStringLiteral("ann"));
        QTest::keyClick(control(), Qt::Key_Home);
        EXPECT_EQ(control()->focusedComponent(), 0);
        // The frame is already at the root. A further step stays at 0 and does not wrap round to
        // the current folder; the step after End checks the same for the other end.
        QTest::keyClick(control(), towardsRoot);
        EXPECT_EQ(control()->focusedComponent(), 0);
        QTest::keyClick(control(), Qt::Key_End);
        QTest::keyClick(control(), away);
        EXPECT_EQ(framed(), QStringLiteral("Documents"));
        QTest::keyClick(control(), towardsRoot);
        QTest::keyClick(control(), Qt::Key_Return);
        EXPECT_EQ(states->replacePath(), temp.filePath(QStringLiteral("Users/ann")));
        states->setReplacePath(QString());
        // Return on "ann" left the frame there, so one step away from the root brings it back to
        // "Documents". Space then has to do what Return does on the current folder.
        QTest::keyClick(control(), away);
        QTest::keyClick(control(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return field()->isEditing(); }));
        QTest::keyClick(field(), Qt::Key_Escape);
        window.reset();
    }
}

TEST_F(PathBarFixture, theChevronMenuListsVisibleSubfoldersAndArchivesInFileNameOrder)
{
    temp.mkdir(QStringLiteral("Work/Item 10"));
    temp.mkdir(QStringLiteral("Work/item 2"));
    temp.mkdir(QStringLiteral("Work/.secret"));
    temp.mkdir(QStringLiteral("Work/Listed"));
    // The .hidden file names "Listed", which keeps that folder out of the menu just as the leading
    // dot keeps out ".secret".
    temp.write(QStringLiteral("Work/.hidden"), "Listed\n");
    temp.write(QStringLiteral("Work/Backups.zip"), "PK");
    temp.write(QStringLiteral("Work/notes.txt"), "x");
    goTo(temp.filePath(QStringLiteral("Work")));
    showBar();
    // hasSubDirs has no value until the folder has been looked at, so dereferencing it has to wait
    // for the answer.
    ASSERT_TRUE(waitUntil([&] { return component(QStringLiteral("Work"))->hasSubDirs.has_value(); }));
    EXPECT_TRUE(*component(QStringLiteral("Work"))->hasSubDirs);

    QSignalSpy shown(control(), &MyPathControl::chevronMenuShown);
    click(chevronPoint(QStringLiteral("Work")));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    auto* menu = shown.first().first().value<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Case is ignored and numbers compare by value, so 2 comes before 10. A plain comparison of
    // characters would put "Item 10" first, since "I" sorts before "i". The text file is left out
    // because it cannot be entered.
    EXPECT_EQ(menuTitles(menu), (QStringList {"Backups.zip", "item 2", "Item 10"}));
    // No component is highlighted by a chevron press.
    for (const auto& cell : control()->cell().components())
        EXPECT_FALSE(cell->highlighted);

    // Index 2 is "Item 10" in the order checked above.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(states->replacePath(), temp.filePath(QStringLiteral("Work/Item 10")));
    menu->close();
}

TEST_F(PathBarFixture, aFolderWithoutSubfoldersHasNoChevronAndItsZoneIsPlainTitle)
{
    temp.mkdir(QStringLiteral("Leaf"));
    temp.write(QStringLiteral("Leaf/file.txt"), "x");
    goTo(temp.filePath(QStringLiteral("Leaf")));
    showBar();
    ASSERT_TRUE(waitUntil([&] { return component(QStringLiteral("Leaf"))->hasSubDirs.has_value(); }));
    EXPECT_FALSE(*component(QStringLiteral("Leaf"))->hasSubDirs);
    QSignalSpy shown(control(), &MyPathControl::chevronMenuShown);
    click(chevronPoint(QStringLiteral("Leaf")));
    // A press there is a press on the current folder: the typed path opens.
    ASSERT_TRUE(waitUntil([&] { return field()->isEditing(); }));
    // Read after the field has opened, when the click has been dealt with, so a menu asked for by
    // the press would not be missed merely because it was checked too early.
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(PathBarFixture, aFolderThatCannotBeListedGivesAnEmptyChevronMenu)
{
    temp.mkdir(QStringLiteral("Gone/Inner"));
    goTo(temp.filePath(QStringLiteral("Gone")));
    showBar();
    QSignalSpy shown(control(), &MyPathControl::chevronMenuShown);
    // Removed only after the row is up, so the component still exists while listing its folder
    // fails.
    QDir(temp.filePath(QStringLiteral("Gone"))).removeRecursively();
    // Called directly, so the test does not depend on whether the row still has a chevron for a
    // folder that is gone. The menu is shown even then, with no entries.
    control()->showChevronMenu(
        rectOf(QStringLiteral("Gone")), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Gone"))));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    auto* menu = shown.first().first().value<QMenu*>();
    EXPECT_TRUE(menu->actions().isEmpty());
    menu->close();
}

TEST_F(PathBarFixture, theContextMenuFollowsItsTargetAndTheBarsPlace)
{
    temp.mkdir(QStringLiteral("ann/Documents"));
    temp.write(QStringLiteral("ann/Documents/Backups.zip"), "PK");
    goTo(temp.filePath(QStringLiteral("ann/Documents")));
    showBar();
    QSignalSpy shown(control(), &MyPathControl::contextMenuShown);

    control()->showContextMenu(titlePoint(QStringLiteral("ann")));
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    // takeFirst empties the spy, so the next wait for a count of 1 sees the next menu and not this
    // one.
    auto* menu = shown.takeFirst().first().value<QMenu*>();
    EXPECT_EQ(menuTitles(menu),
        (QStringList {"Go to Folder", "-", "Open With", "Open in New Window", "Open in New Tab", "-",
            QString::fromUtf8("Copy “ann” as Path"), "-", "Open Terminal at Folder"}));
    EXPECT_TRUE(component(QStringLiteral("ann"))->highlighted);
    menu->close();
    EXPECT_FALSE(component(QStringLiteral("ann"))->highlighted);

    // Copy as Path puts the target's path, as text and nothing else.
    control()->copyPath();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), temp.filePath(QStringLiteral("ann")));
    EXPECT_FALSE(copied->hasUrls());

    // Without a target, the bar's own items; the move item names the other end.
    for (const qint64 position : {2, 1}) {
        Preferences::shared().setPathBarPosition(position);
        // Measured after the position is set, so the point lies past the end of the row as it
        // stands in this round.
        const QRectF last = rectOf(QStringLiteral("Documents"));
        control()->showContextMenu(QPoint(qRound(last.right()) + 30, 10));
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        menu = shown.takeFirst().first().value<QMenu*>();
        EXPECT_EQ(menuTitles(menu),
            (QStringList {"Copy Path", "Go to Folder", "-", position == 1 ? "Move to Bottom" : "Move to Top",
                "Show as Path String", "Hide Path Bar"}));
        menu->close();
    }
    // The last menu was opened on the empty part and so left no target, which makes the copy fall
    // back to the current folder.
    control()->copyPath();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), temp.filePath(QStringLiteral("ann/Documents")));

    // A right click on a chevron shows no menu.
    control()->showContextMenu(chevronPoint(QStringLiteral("ann")));
    // An absent menu gives no signal to wait for, so a fixed time is allowed for one to appear.
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(PathBarFixture, theBarsItemsWriteTheSettingsAndTheWindowsSwitch)
{
    temp.mkdir(QStringLiteral("A"));
    goTo(temp.filePath(QStringLiteral("A")));
    showBar();
    control()->moveToTop();
    // 1 stands for the top and 2 for the bottom, the same numbers the context menu test sets.
    EXPECT_EQ(Preferences::shared().pathBarPosition(), 1);
    control()->moveToBottom();
    EXPECT_EQ(Preferences::shared().pathBarPosition(), 2);
    control()->pathString();
    EXPECT_EQ(Preferences::shared().pathBar(), 1);
    // Switched on first, so that hiding has something to change.
    states->showPathBar.setValue(true);
    control()->hidePathBar();
    EXPECT_FALSE(states->showPathBar.value());
    // The fallback passed here is true, so reading false proves that the value was written and is
    // not just missing.
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("showPathBar"), true));
    // Hiding reached the standard defaults and not just this window, so the switch is put back on
    // before the test ends.
    states->showPathBar.setValue(true);
}

TEST_F(PathBarFixture, openInNewWindowHandsOnTheApplicationsOwnURL)
{
    temp.mkdir(QStringLiteral("A/B"));
    goTo(temp.filePath(QStringLiteral("A/B")));
    showBar();
    // This local spy hides the fixture's own `window` for the rest of the test. Both spies must
    // exist before the actions run, as they record only later signals.
    QSignalSpy window(control(), &MyPathControl::openInNewWindowRequested);
    QSignalSpy tab(control(), &MyPathControl::openInNewTabRequested);
    // Stands in for opening the context menu on "A". Both actions below work on this target and
    // not on the current folder "A/B".
    control()->setTargetUrl(QUrl::fromLocalFile(temp.filePath(QStringLiteral("A"))));
    control()->openNewWin();
    control()->openNewTab();
    ASSERT_EQ(window.count(), 1);
    // A new window receives the path under the application's own scheme, while a new tab receives
    // the plain file URL wrapped in an optional.
    EXPECT_EQ(window.first().first().toUrl().scheme(), QStringLiteral("arvenzo"));
    EXPECT_EQ(window.first().first().toUrl().path(), temp.filePath(QStringLiteral("A")));
    ASSERT_EQ(tab.count(), 1);
    EXPECT_EQ(tab.first().first().value<std::optional<QUrl>>(),
        QUrl::fromLocalFile(temp.filePath(QStringLiteral("A"))));
}

TEST_F(PathBarFixture, theChevronFollowsSubfoldersMadeInTheCurrentFolder)
{
    temp.mkdir(QStringLiteral("Empty"));
    goTo(temp.filePath(QStringLiteral("Empty")));
    showBar();
    // Waits for a definite false first. Otherwise the true expected later could come from the
    // first look at the folder and would prove nothing about following changes.
    ASSERT_TRUE(waitUntil(
        [&] { return component(QStringLiteral("Empty"))->hasSubDirs == std::optional<bool>(false); }));
    temp.mkdir(QStringLiteral("Empty/New"));
    // The change monitoring marks the folder's monitor.
    FolderMonitor2* watching = nullptr;
    // Finds the monitor registered for this folder by its exact URL, so the URL has to be built
    // the same way as the registered one. Marking it by hand keeps the test independent of when
    // the system reports the change.
    for (const MonitorRegistration& entry : monitorRegistry()) {
        if (entry.url == fileURL(temp.filePath(QStringLiteral("Empty")), true))
            watching = entry.monitor;
    }
    ASSERT_NE(watching, nullptr);
    watching->incrementFolderDidChange();
    EXPECT_TRUE(waitUntil(
        [&] { return component(QStringLiteral("Empty"))->hasSubDirs == std::optional<bool>(true); }));
}

// A window opening on a folder reads it once: its bar's chevron takes the answer of the window's own
// read instead of reading the folder beside it, and reads it itself again after a change.
TEST_F(PathBarFixture, theChevronTakesTheAnswerOfTheWindowsOwnReadUntilTheFolderChanges)
{
    const QString folder = temp.mkdir(QStringLiteral("Quiet"));
    const QUrl url = fileURL(folder, true);
    // With the levels built ahead, the bar has its last component at once, so the pointer taken
    // below needs no wait.
    std::thread([&] { preparePathComps(url); }).join();
    goTo(folder);
    PathController bar(states.get());
    MyPathComponentCell* last = bar.pathControl()->cell().lastComponent();
    ASSERT_NE(last, nullptr);
    // The window shows, and its read begins, on the turn its bar was made.
    const quint64 read = states->beginFolderRead(url);
    // Set up before the read ends, so that the answer cannot slip past the spy.
    QSignalSpy answered(bar.pathControl(), &MyPathControl::subfolderTestAnswered);
    // The read found a subfolder that has gone since: a look of the bar's own would find none.
    states->endFolderRead(read, true);
    ASSERT_TRUE(waitUntil([&] { return answered.count() > 0; }));
    EXPECT_EQ(last->hasSubDirs, std::optional<bool>(true));
    // Gives a look of the bar's own time to finish. It would find "Quiet" empty and turn the
    // answer to false.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(last->hasSubDirs, std::optional<bool>(true));

    FolderMonitor2* watching = nullptr;
    for (const MonitorRegistration& entry : monitorRegistry()) {
        // The owner is compared as well, so that a monitor held by someone else for the same
        // folder is not the one marked.
        if (entry.url == url && entry.owner == states.get())
            watching = entry.monitor;
    }
    ASSERT_NE(watching, nullptr);
    watching->incrementFolderDidChange();
    // After the change the bar looks for itself, finds no subfolder and drops the true it had been
    // told.
    EXPECT_TRUE(waitUntil([&] { return last->hasSubDirs == std::optional<bool>(false); }));
}

// What the window's read of a folder tells the chevron, for each kind of entry that makes one.
TEST_F(PathBarFixture, theWindowsReadTellsTheChevronOfEachKindOfFolder)
{
    // Each case names its folder, fills it with one entry and says whether that entry should give
    // a chevron. The name also labels a failure.
    const struct
    {
        const char* name;
        std::function<void(const QString&)> fill;
        bool chevron;
    } cases[] = {
        {"files", [&](const QString& f) { temp.write(f + QStringLiteral("/a.txt")); }, false},
        {"subfolder", [&](const QString& f) { temp.mkdir(f + QStringLiteral("/zz")); }, true},
        {"archive", [&](const QString& f) { temp.write(f + QStringLiteral("/b.tar.gz")); }, true},
        {"link to folder",
            [&](const QString& f) {
                // The linked folder is made beside the case's folder and not in it, so the link is
                // the only thing there that can give the chevron.
                temp.symlink(temp.mkdir(QStringLiteral("target")), f + QStringLiteral("/l"));
            },
            true},
        {"broken link",
            [&](const QString& f) {
                // Nothing named "gone" is made, so the link leads nowhere and must not count as a
                // folder.
                temp.symlink(temp.filePath(QStringLiteral("gone")), f + QStringLiteral("/l"));
            },
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString relative = QString::fromLatin1(c.name);
        const QString folder = temp.mkdir(relative);
        // Puts a plain file in each folder, so that no case is answered merely by the folder being
        // empty or not.
        temp.write(relative + QStringLiteral("/readme"));
        c.fill(relative);
        std::thread([&] { preparePathComps(fileURL(folder, true)); }).join();
        goTo(folder);
        PathController bar(states.get());
        QSignalSpy answered(bar.pathControl(), &MyPathControl::subfolderTestAnswered);
        // Made after the bar and the spy, so that the bar is already there to hear the answer when
        // the read begins.
        FolderListing listing(states.get());
        listing.start();
        // Waits for the listing to finish as well as for an answer, so that the value checked is
        // settled and the listing is not torn down in the middle of its read.
        ASSERT_TRUE(waitUntil([&] { return answered.count() > 0 && !listing.isLoading(); }));
        EXPECT_EQ(bar.pathControl()->cell().lastComponent()->hasSubDirs, std::optional<bool>(c.chevron));
    }
}

// The Trash's folder, reached by its path, is the Trash: one level titled "Trash", then its folders.
TEST(PathControlTrash, theTrashsFolderIsOneLevelTitledTrash)
{
    const QString files = Trash::homeTrashFilesPath();
    // mkpath makes the missing parents too, so this works whether or not the account already has a
    // Trash folder.
    QDir().mkpath(files + QStringLiteral("/old project"));
    const QList<PathComp> comps = buildPathComps(localFileURL(files + QStringLiteral("/old project")));
    // The real path has many more parts. All those up to the Trash's files folder fold into one
    // level, which keeps that folder's URL so that a click on it can go there.
    ASSERT_EQ(comps.size(), 2);
    EXPECT_EQ(comps.at(0).title, QStringLiteral("Trash"));
    EXPECT_EQ(comps.at(0).url, localFileURL(files));
    EXPECT_EQ(comps.at(1).title, QStringLiteral("old project"));
    EXPECT_EQ(buildPathComps(localFileURL(files)).size(), 1);
    // Beside the Trash, paths are laid out as ever.
    EXPECT_GT(buildPathComps(localFileURL(QDir::homePath())).size(), 1);
}
