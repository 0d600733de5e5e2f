/*
 * Drives browser windows through their per-window States and checks where the view options end up:
 * in the group's one MenuState, in the shared Preferences keyed by folder URL, and on the
 * toolbar's remember button. Effects expected within the call are checked directly, while later
 * ones are polled with waitUntil or given a short spin of the event loop. Preferences outlive a
 * single window, so the tests that remember a folder also forget it again.
 */
#include "WindowFixture.h"

#include <QToolButton>

namespace {

TEST_F(WindowFixture, onlyTheKeyWindowsOptionsReachTheMenuMirror)
{
    BrowserWindow* a = openWindow();
    BrowserWindow* b = openWindow();
    activate(a);
    MenuState& menu = group->menuState();
    States* key = statesOf(a);
    States* background = statesOf(b);

    key->setSorting(FileSortType::Kind);
    ASSERT_TRUE(waitUntil([&] { return menu.sorting() == FileSortType::Kind; }));
    key->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return menu.viewAsList(); }));
    EXPECT_FALSE(menu.viewAsIcons());
    EXPECT_FALSE(menu.viewAsTable());
    EXPECT_FALSE(menu.viewAsGallery());

    background->applied.sorting = FileSortType::Size;
    background->sendChange();
    // waitUntil cannot prove that nothing happens: its condition already holds and it would return
    // at once. A fixed spin gives a wrong update time to arrive.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(menu.sorting(), FileSortType::Kind);

    // A remote folder's options never show thumbnails in the mirror.
    key->applied.isRemote = true;
    key->applied.showThumbnails = true;
    key->applied.volumeID = QStringLiteral("unresolved:/mnt/x");
    key->sendChange();
    // No wait here, so the mirror has to be up to date by the time sendChange() returns.
    EXPECT_FALSE(menu.showThumbnails());
    EXPECT_FALSE(menu.canCalcFolderSizes());
    EXPECT_TRUE(menu.calcFolderSizesPerVolume());
}

TEST_F(WindowFixture, aSortByFolderIsUndoneAtTheNextChangeOfViewKind)
{
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    states->setSorting(FileSortType::Name);
    states->setSortOrder(FileOrderType::Ascending);
    // Lets Name ascending settle before the folder sort replaces it, as this is the pair that must
    // come back.
    spinEventLoop(std::chrono::milliseconds(20));

    states->setSorting(FileSortType::Folder);
    states->setSortOrder(FileOrderType::Descending);
    spinEventLoop(std::chrono::milliseconds(20));
    states->setViewType(FileViewType::Gallery);
    ASSERT_TRUE(waitUntil([&] { return states->applied.sorting == FileSortType::Name; }));
    // The order returns with the key: Name ascending, then Folder descending, then the switch to
    // Gallery gives Name ascending again.
    EXPECT_EQ(states->applied.sortOrder, FileOrderType::Ascending);

    // Another key in between clears the memory: nothing comes back.
    states->setSorting(FileSortType::Folder);
    spinEventLoop(std::chrono::milliseconds(20));
    states->setSorting(FileSortType::Size);
    spinEventLoop(std::chrono::milliseconds(20));
    // Gallery to Table is a real change of view kind, so a leftover memory would show here by
    // replacing Size.
    states->setViewType(FileViewType::Table);
    spinEventLoop(std::chrono::milliseconds(30));
    EXPECT_EQ(states->applied.sorting, FileSortType::Size);
}

TEST_F(WindowFixture, theRememberSwitchStoresTheKeyFoldersOptionsAndOtherWindowsFollow)
{
    temp.mkdir(QStringLiteral("Photos"));
    BrowserWindow* a = openWindow();
    BrowserWindow* b = openWindow();
    ASSERT_TRUE(goTo(statesOf(a), QStringLiteral("Photos")));
    ASSERT_TRUE(goTo(statesOf(b), QStringLiteral("Photos")));
    activate(a);
    const QUrl folder = statesOf(a)->currDir()->destinationUrl;
    MenuState& menu = group->menuState();
    Preferences& preferences = Preferences::shared();

    menu.setFolderRemembered(true);
    // The store and the key window must follow within the setter; the other window may catch up
    // through the event loop.
    EXPECT_TRUE(preferences.folderSorting().contains(folder));
    EXPECT_TRUE(statesOf(a)->folderRemembered());
    EXPECT_TRUE(waitUntil([&] { return statesOf(b)->folderRemembered(); }));

    menu.setFolderRemembered(false);
    EXPECT_FALSE(preferences.folderSorting().contains(folder));
    EXPECT_TRUE(waitUntil([&] { return !statesOf(b)->folderRemembered(); }));
}

TEST_F(WindowFixture, theToolbarsRememberButtonWorksOnItsOwnWindowAndShowsItsState)
{
    temp.mkdir(QStringLiteral("Music"));
    // The test never calls activate() itself: the button is expected to work through this window's
    // own States.
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Music")));
    auto* remember = qobject_cast<QToolButton*>(window->contentAt(0)->toolbar()->itemWidget("remember"));
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(remember->property("rememberState").toString(), QStringLiteral("none"));
    QTest::mouseClick(remember, Qt::LeftButton);
    EXPECT_TRUE(Preferences::shared().folderSorting().contains(states->currDir()->destinationUrl));
    // Waiting for the new state before the second click keeps the two toggles apart.
    EXPECT_TRUE(waitUntil([&] { return remember->property("rememberState").toString() == QStringLiteral("remembered"); }));
    QTest::mouseClick(remember, Qt::LeftButton);
    EXPECT_FALSE(Preferences::shared().folderSorting().contains(states->currDir()->destinationUrl));
    EXPECT_TRUE(waitUntil([&] { return remember->property("rememberState").toString() == QStringLiteral("none"); }));
    // While searching the button is off.
    states->setIsSearching(true);
    EXPECT_FALSE(remember->isEnabled());
}

} // namespace
