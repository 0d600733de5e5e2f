/*
 * Drives browser windows through simulated keys, clicks and direct calls, and checks how tabs,
 * windows, key state, history and stored sizes respond. Work that finishes later, such as listing
 * a folder or going back, is polled with waitUntil, while a plain expectation right after a call
 * demands that the effect is already there. Folders are made under the temp directory before a
 * window goes to them. ASSERT macros guard what the following lines index or dereference, since a
 * failed one leaves the test at once, whereas EXPECT lets it go on.
 */
#include "WindowFixture.h"

#include "model/files/FileList.h"
#include "views/area/FilesView.h"
#include "views/menus/CommandRouter.h"

#include <QLineEdit>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>

namespace {

TEST_F(WindowFixture, tabsOpenAndCloseAndTheBarShowsFromTwoTabsOn)
{
    BrowserWindow* window = openWindow();
    // A Qt shortcut with window context matches only while its window is active, so activation
    // comes before the key clicks.
    activate(window);
    EXPECT_EQ(window->tabCount(), 1);
    EXPECT_FALSE(window->tabBar()->isVisible());

    // Ctrl+T, as the shortcut table gives "newTab".
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(window->tabCount(), 2);
    EXPECT_TRUE(window->tabBar()->isVisible());
    EXPECT_EQ(window->currentIndex(), 1);
    // The tab exists as soon as the key is handled, but its folder may arrive later. The label is
    // compared with the folder name only after that.
    ASSERT_TRUE(waitUntil([&] { return statesOf(window)->currDir() != nullptr; }));
    EXPECT_EQ(window->tabBar()->tabText(1), window->contentAt(1)->folderName());
    // Each tab has its own state and its own toolbar; the window shows the current tab's.
    EXPECT_NE(statesOf(window, 0), statesOf(window, 1));
    // In Qt, isVisible() is true only if the widget and all its ancestors up to the window are
    // shown, so this also depends on tab 1 being the shown page.
    EXPECT_TRUE(window->contentAt(1)->toolbar()->isVisible());
    EXPECT_FALSE(window->contentAt(0)->toolbar()->isVisible());

    // Ctrl+W is Close Window, which closes only the current tab of a window with several.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(window->tabCount(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->tabBar()->isVisible());
    EXPECT_TRUE(window->contentAt(0)->toolbar()->isVisible());
}

// A window opening on a folder reads it while it is built, before it shows: its first rows may then
// be in its first frame. A window opened without one lists when it shows.
TEST_F(WindowFixture, aWindowOpeningOnAFolderListsItBeforeItShows)
{
    temp.write(QStringLiteral("Start/one.txt"), "1");
    temp.write(QStringLiteral("Start/two.txt"), "2");
    // Both ways of opening run through the same steps: true passes the path of Start, false passes
    // a null string.
    for (const bool onFolder : {true, false}) {
        auto* window = new BrowserWindow(*group);
        group->adoptWindow(window);
        ContentView* tab
            = window->addTab(std::nullopt, -1, onFolder ? temp.filePath(QStringLiteral("Start")) : QString());
        auto* files = tab->findChild<FilesView*>();
        ASSERT_TRUE(files);
        if (onFolder)
            EXPECT_TRUE(waitUntil([&] { return !files->isLoading() && files->fileList()->count() == 2; }));
        else
            EXPECT_FALSE(files->isLoading());
        // In the folder case this comes after the wait, so the event loop has run and both rows
        // are in the list while the window is still hidden.
        EXPECT_FALSE(window->isVisible());
        delete window;
    }
}

TEST_F(WindowFixture, theKeyWindowIsTheCurrentTabOfTheActiveWindow)
{
    BrowserWindow* a = openWindow();
    a->addTab();
    BrowserWindow* b = openWindow();
    b->addTab();
    // Counts key tabs over both windows. Comparing keyWindowStates() alone would miss an old tab
    // whose own flag was never cleared when the key moved on.
    const auto keyCount = [&] {
        int count = 0;
        for (BrowserWindow* w : {a, b}) {
            for (int i = 0; i < w->tabCount(); ++i)
                count += statesOf(w, i)->isKeyWindow() ? 1 : 0;
        }
        return count;
    };

    activate(a);
    // Each window got a second tab after opening, and that tab is current, hence index 1 here and
    // for b below.
    EXPECT_EQ(keyWindowStates(), statesOf(a, 1));
    a->setCurrentIndex(0);
    EXPECT_EQ(keyWindowStates(), statesOf(a, 0));
    EXPECT_TRUE(statesOf(a, 0)->isKeyWindow());
    EXPECT_EQ(keyCount(), 1);

    activate(b);
    EXPECT_EQ(keyWindowStates(), statesOf(b, 1));
    EXPECT_TRUE(statesOf(b, 1)->isKeyWindow());
    EXPECT_FALSE(statesOf(a, 0)->isKeyWindow());
    EXPECT_EQ(keyCount(), 1);

    // Closing the key tab gives the key window to the tab that becomes current.
    b->closeTab(1);
    EXPECT_EQ(keyWindowStates(), statesOf(b, 0));
    // A window the key window moves to while another keeps the menus (the preview) changes nothing.
    QWidget preview;
    // Set before the preview is shown and activated, so the property is already in place when the
    // focus change is handled.
    preview.setProperty("keepsKeyWindow", true);
    preview.show();
    preview.activateWindow();
    QApplication::setActiveWindow(&preview);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    EXPECT_EQ(keyWindowStates(), statesOf(b, 0));
}

TEST_F(WindowFixture, duplicateTabAndWindowOpenAtTheSameFolder)
{
    temp.mkdir(QStringLiteral("Projects/Notes"));
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(goTo(statesOf(window), QStringLiteral("Projects/Notes")));
    // Title and colour are set before the click, so that the duplicate has something to carry
    // besides the folder.
    window->contentAt(0)->setTabTitle(QStringLiteral("Notes, drafts"));
    window->contentAt(0)->setTabColor(6);

    auto* duplicateTab
        = qobject_cast<QToolButton*>(window->contentAt(0)->toolbar()->itemWidget("duplicatetab"));
    ASSERT_NE(duplicateTab, nullptr);
    QTest::mouseClick(duplicateTab, Qt::LeftButton);
    ASSERT_EQ(window->tabCount(), 2);
    EXPECT_EQ(window->currentIndex(), 1);
    const QString path = temp.filePath(QStringLiteral("Projects/Notes"));
    // The null test comes first because the new tab may not have a folder yet when polling starts.
    ASSERT_TRUE(waitUntil(
        [&] { return statesOf(window, 1)->currDir() && statesOf(window, 1)->currDir()->path == path; }));
    EXPECT_EQ(window->contentAt(1)->tabTitle(), QStringLiteral("Notes, drafts"));
    EXPECT_EQ(window->contentAt(1)->tabColor(), 6);
    // The hand-over fields are left as they were.
    EXPECT_FALSE(DirTree::shared().pendingDirIds.has_value());

    // Taken from the duplicate's toolbar, as tab 1 is now the current tab and the toolbar of tab 0
    // is hidden.
    auto* duplicateWindow
        = qobject_cast<QToolButton*>(window->contentAt(1)->toolbar()->itemWidget("duplicatewindow"));
    ASSERT_NE(duplicateWindow, nullptr);
    QTest::mouseClick(duplicateWindow, Qt::LeftButton);
    ASSERT_EQ(group->windows().size(), 2);
    BrowserWindow* second = group->windows().last();
    EXPECT_EQ(second->tabCount(), 1);
    ASSERT_TRUE(
        waitUntil([&] { return statesOf(second)->currDir() && statesOf(second)->currDir()->path == path; }));
}

// A window made from several tab descriptions (a tab set, a duplicate): each tab carries its own
// folder, title and path before it is first shown, and shows that folder when it is.
TEST_F(WindowFixture, eachTabOfAWindowMadeFromDescriptionsCarriesItsOwnFolderBeforeItShows)
{
    const QStringList folders {
        QStringLiteral("Alpha"), QStringLiteral("Beta/Notes"), QStringLiteral("Gamma")};
    // Each folder gets one file named after its last path part, so a listing shows which folder it
    // came from: "Beta/Notes" gets "Beta/Notes/in Notes.txt".
    for (const QString& folder : folders)
        temp.write(folder + QStringLiteral("/in ") + folder.section(u'/', -1) + QStringLiteral(".txt"), "x");
    BrowserWindow* source = openWindow();
    QList<TabSpec> specs;
    // One source tab visits the folders in turn, and its description is taken at each stop, so
    // specs[i] belongs to folders[i].
    for (const QString& folder : folders) {
        ASSERT_TRUE(goTo(statesOf(source), folder));
        specs << source->contentAt(0)->tabSpec();
    }
    // Only the third description is given a title here. The bar still shows the folder name
    // "Gamma" for it, and the title appears in the tooltip.
    specs[2].title = QStringLiteral("Third");

    BrowserWindow* window = group->newWindow(specs);
    ASSERT_EQ(window->tabCount(), 3);
    EXPECT_EQ(window->currentIndex(), 0);
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        const QString path = temp.filePath(folders[tab]);
        // Not polled, unlike elsewhere: every tab, including the two that are not current, must
        // have its folder by the time newWindow returns.
        ASSERT_TRUE(statesOf(window, tab)->currDir());
        EXPECT_EQ(statesOf(window, tab)->currDir()->path, path);
        EXPECT_EQ(window->tabBar()->tabText(tab), folders[tab].section(u'/', -1));
        EXPECT_EQ(window->contentAt(tab)->tabSpec().ids, specs[tab].ids);
    }
    EXPECT_EQ(window->contentAt(2)->tabTitle(), QStringLiteral("Third"));
    EXPECT_EQ(window->tabBar()->tabToolTip(2), QStringLiteral("Third"));

    // Shown, a tab lists its own folder.
    window->setCurrentIndex(2);
    auto* files = window->contentAt(2)->findChild<FilesView*>();
    ASSERT_TRUE(files);
    // The count is tested first, since value(0) of an empty list gives a default entry that must
    // not be dereferenced.
    EXPECT_TRUE(waitUntil([&] {
        return files->fileList()->count() == 1
            && files->fileList()->filtered().value(0)->fullFileName == QStringLiteral("in Gamma.txt");
    }));
    EXPECT_EQ(statesOf(window, 2)->currDir()->path, temp.filePath(folders[2]));
    // The tab is at the folder's own node, the one its sidebar selects.
    WindowNavigation* navigation = window->contentAt(2)->navigation();
    ASSERT_TRUE(navigation);
    // The last condition compares node pointers, not paths: two nodes with an equal path would not
    // satisfy it.
    EXPECT_TRUE(waitUntil([&] {
        return navigation->selection() && navigation->selection()->path == temp.filePath(folders[2])
            && statesOf(window, 2)->currDir() == navigation->selection();
    })) << (navigation->selection() ? navigation->selection()->path.toStdString() : std::string("none"));
}

TEST_F(WindowFixture, aTabMovedToANewWindowKeepsItsStateAndHistory)
{
    temp.mkdir(QStringLiteral("A"));
    BrowserWindow* window = openWindow();
    window->addTab();
    ASSERT_TRUE(waitUntil([&] { return statesOf(window, 1)->currDir() != nullptr; }));
    // This pointer is kept across the move. Comparing it with the new window's state afterwards
    // shows that the same object went along, rather than a copy built from the folder.
    States* moving = statesOf(window, 1);
    ASSERT_TRUE(goTo(moving, QStringLiteral("A")));
    ASSERT_FALSE(moving->navBack().isEmpty());

    window->moveTabToNewWindow(1);
    EXPECT_EQ(window->tabCount(), 1);
    ASSERT_EQ(group->windows().size(), 2);
    BrowserWindow* other = group->windows().last();
    ASSERT_EQ(other->tabCount(), 1);
    EXPECT_EQ(statesOf(other), moving);
    EXPECT_FALSE(moving->navBack().isEmpty());
    EXPECT_TRUE(other->contentAt(0)->toolbar()->isVisible());
    // Going back still works in its new window.
    moving->setNavigateBack(true);
    // The tab went from the temp root to A, so one step back ends at the temp root.
    EXPECT_TRUE(waitUntil([&] { return moving->currDir()->path == temp.path(); }));
}

TEST_F(WindowFixture, goCommandsActOnTheKeyTabAndAreEnabledByItsHistory)
{
    temp.mkdir(QStringLiteral("A"));
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    EXPECT_FALSE(CommandRouter::validate(Command::goBack, window));
    ASSERT_TRUE(goTo(states, QStringLiteral("A")));
    EXPECT_TRUE(CommandRouter::validate(Command::goBack, window));
    auto* back = window->contentAt(0)->toolbar()->itemWidget("nav-back");
    // The command is valid as soon as the history has an entry, while the button is allowed to
    // catch up later and is therefore polled.
    ASSERT_TRUE(waitUntil([&] { return back->isEnabled(); }));
    // Ctrl+[ goes back.
    QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.path(); }));
    EXPECT_TRUE(waitUntil([&] { return !back->isEnabled(); }));
    // Going back from A leaves A ahead in the history, which is what enables going forward.
    EXPECT_TRUE(CommandRouter::validate(Command::goForward, window));
}

TEST_F(WindowFixture, newWindowsOpenAtTheStoredSizeAndResizingStoresItOnceSettled)
{
    // Stored before the window is opened, because the size is expected to be in effect as soon as
    // openWindow returns.
    Preferences::shared().setStoredWindowWidth(900);
    Preferences::shared().setStoredWindowHeight(640);
    BrowserWindow* window = openWindow();
    EXPECT_EQ(window->size(), QSize(900, 640));
    spinEventLoop(std::chrono::milliseconds(20));
    window->resize(1111, 700);
    // Only the width is polled. The height is read straight after, so both values must have been
    // stored by the time the new width can be seen.
    EXPECT_TRUE(waitUntil([] { return Preferences::shared().storedWindowWidth() == 1111.0; }));
    EXPECT_EQ(Preferences::shared().storedWindowHeight(), 700.0);

    // Unusable stored sizes give the defaults.
    for (const double bad : {-20.0, 100.0}) {
        // A negative width and a positive but too small one are both replaced on reading:
        // windowWidth() returns 1000 for -20 and for 100.
        Preferences::shared().setStoredWindowWidth(bad);
        EXPECT_EQ(Preferences::shared().windowWidth(), 1000.0);
    }
}

} // namespace
