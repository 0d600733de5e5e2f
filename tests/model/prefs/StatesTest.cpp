/*
 * Puts window states on hand-made folder nodes and checks two things: the options then in force
 * and the keys written to a store that lasts for one test. startAt() places a state in a folder.
 * Setters on the state then change `applied`, a stored default or a folder's own entry, depending
 * on where the window is. The loading of a folder is played by Window::show(). The menu tests add
 * a mirror that reaches the state through the global keyWindowStates(), so that reference has to
 * be set before a menu choice can act on a window.
 */
#include "model/prefs/States.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/WindowFolders.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/PrefsTestSupport.h"
#include "model/utilities/SharedObjects.h"
#include "support/TestUtils.h"

#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// What kind of node this is comes from the arguments, not from the disk, so a plain temporary
// directory can stand for a remote folder. The name is what follows the last slash: "/x/docs"
// gives "docs", while "/x/docs/" would give an empty name.
DirItemPtr folderNode(const QString& path, bool isArchive = false, const QString& nodeType = {})
{
    DirItem::Init init;
    init.path = path;
    init.name = QFileInfo(path).fileName();
    init.children = DirItemList{};
    init.isArchive = isArchive;
    init.nodeType = nodeType;
    return DirItem::create(init);
}

// A window state over a store of its own, showing `dir`.
struct Window
{
    // Whatever a test wants the window to start with must be in the store before this runs,
    // because an existing state does not pick up defaults stored later.
    explicit Window(Preferences& prefs, const DirItemPtr& dir)
        : states(prefs)
    {
        startAt(states, dir);
    }
    // The file view container loads a folder.
    void show(const DirItemPtr& dir)
    {
        // The folder changes first and the options follow. Between the two lines `applied` still
        // describes the previous folder, the gap in which mixedListingsAndRefreshWhileLoading
        // stops.
        setCurrentFolder(states, dir);
        states.applied = states.viewOptions(folderFactsOf(*dir));
    }
    States states;
};

} // namespace

// GoogleTest builds a new fixture for each test, so no stored key or folder entry carries over
// from one test to the next.
class StatesTest : public ::testing::Test
{
protected:
    TestStore store;
    // Declared after the store it is built on: members are destroyed in reverse order, so the
    // store outlives the preferences.
    Preferences prefs{store.defaults};
    TempDir tree;
    QString path(const char* relative) { return tree.mkdir(QString::fromLatin1(relative)); }
};

TEST_F(StatesTest, aFirstWindowOnAFreshAccountShowsATableByName)
{
    const DirItemPtr dir = folderNode(path("docs"));
    States states(prefs);
    startAt(states, dir);
    EXPECT_EQ(states.applied.view, FileViewType::Table);
    EXPECT_EQ(states.applied.sorting, FileSortType::Name);
    EXPECT_EQ(states.applied.sortOrder, FileOrderType::Ascending);
    EXPECT_TRUE(states.applied.foldersFirst);
    EXPECT_FALSE(states.applied.showHiddenFiles);
    EXPECT_FALSE(states.applied.showThumbnails);
    EXPECT_TRUE(states.showSidebar.value() && states.showPathBar.value() && states.showStatusBar.value()
                && states.showActionToolbar.value());
    // Thumbnails have one default per view kind: on for icons and gallery, off for the list. The
    // table's is seen above in `applied`.
    EXPECT_TRUE(states.showThumbnailsForView(FileViewType::Icons));
    EXPECT_TRUE(states.showThumbnailsForView(FileViewType::Gallery));
    EXPECT_FALSE(states.showThumbnailsForView(FileViewType::List));
    EXPECT_EQ(states.applied.dirURL, dir->destinationUrl);
    // Starting a window only reads. A default written back here could no longer be told from a
    // choice the user made.
    EXPECT_TRUE(store.defaults.keys().isEmpty());
}

TEST_F(StatesTest, aFreshWindowStartsAtTheTreesOwnHomeRoot)
{
    States states(prefs);
    startAt(states);
    ASSERT_TRUE(states.currDir());
    DirItemPtr home;
    // The expected node is looked up by its type, not by a fixed path, so the test holds for
    // whatever home directory it runs under.
    for (const DirItemPtr& root : DirTree::shared().allData)
        if (root->nodeType == QLatin1String("home"))
            home = root;
    ASSERT_TRUE(home);
    EXPECT_EQ(states.currDir()->path, home->path);
    // The spelling matters as well as the place: a home path with a trailing slash would not equal
    // the path of the tree's root.
    EXPECT_FALSE(states.currDir()->path.endsWith(u'/'));
    EXPECT_EQ(states.currDir()->key(), home->key());
}

TEST_F(StatesTest, aStoredViewKindReachesWindowsOpenedAfterwardsOnly)
{
    const DirItemPtr dir = folderNode(path("docs"));
    // This window has to exist before the writes below; it stands for the one that must keep its
    // old values.
    States open(prefs);
    startAt(open, dir);
    States writer(prefs);
    startAt(writer, dir);
    writer.showStatusBar.setValue(false);
    writer.setViewType(FileViewType::Gallery);
    // Enumerations are stored by case name, plain switches as booleans.
    EXPECT_EQ(store.defaults.object(QStringLiteral("fileView")).toString(), QStringLiteral("Gallery"));
    EXPECT_FALSE(store.defaults.object(QStringLiteral("showStatusBar")).toBool());
    // Both windows share one store, yet this one keeps the values it started with.
    EXPECT_TRUE(open.showStatusBar.value());
    EXPECT_EQ(open.fileView1.value(), FileViewType::Table);
    States later(prefs);
    startAt(later, dir);
    EXPECT_FALSE(later.showStatusBar.value());
    EXPECT_EQ(later.applied.view, FileViewType::Gallery);
    EXPECT_TRUE(later.applied.showThumbnails); // the gallery's own thumbnail default
}

TEST_F(StatesTest, inheritedEntriesApplyBelowAndAreChangedThroughTheDescendant)
{
    prefs.setInheritSorting(true);
    const DirItemPtr parent = folderNode(path("photos"));
    // Two levels below the entry, with nothing remembered for "photos/2024", so the search has to
    // pass over a folder that has no entry.
    const DirItemPtr child = folderNode(path("photos/2024/march"));
    Window window(prefs, parent);
    // No entry exists yet, so this goes to the stored default. That is why sorting1 is DateCreated
    // at the end.
    window.states.setSorting(FileSortType::DateCreated);
    // Turns the options in force into an entry for the parent folder.
    window.states.rememberCurrentFolder(true);
    EXPECT_TRUE(window.states.folderRemembered());

    window.show(child);
    EXPECT_EQ(window.states.applied.sorting, FileSortType::DateCreated);
    EXPECT_EQ(window.states.inheritedSortingSource(), parent->destinationUrl);
    // The child has no entry of its own, so the change lands in the one it inherits from. The map
    // still holding one entry shows that none was made for the child.
    window.states.setSorting(FileSortType::Size);
    EXPECT_EQ(prefs.folderSorting().value(parent->destinationUrl).sorting, FileSortType::Size);
    EXPECT_EQ(prefs.folderSorting().size(), 1);
    EXPECT_EQ(window.states.sorting1.value(), FileSortType::DateCreated); // the stored default stayed

    // An entry for "/" is never inherited.
    FolderSorting rootEntry;
    rootEntry.view = FileViewType::List;
    // Sets the map as a whole, which leaves "/" as the one ancestor of the child with an entry.
    // The lookup must then find nothing.
    prefs.setFolderSorting({{QUrl::fromLocalFile(QStringLiteral("/")), rootEntry}});
    EXPECT_EQ(window.states.inheritedSortingURL(folderFactsOf(*child)), std::nullopt);
}

TEST_F(StatesTest, archivesSortByTheirOwnDefaultsAndAreNeverGrouped)
{
    const DirItemPtr archive = folderNode(tree.write(QStringLiteral("a.zip")), true);
    Window window(prefs, archive);
    window.states.setSorting(FileSortType::Size);
    // Archives keep their sort key in a default of their own, so ordering one by size leaves
    // ordinary folders sorted by name.
    EXPECT_EQ(window.states.sortingArchive.value(), FileSortType::Size);
    EXPECT_EQ(window.states.sorting1.value(), FileSortType::Name);
    // Inside an archive the request is dropped entirely: it neither shows in the window nor
    // reaches the default for other folders.
    window.states.setGrouping(FileGroupType::Kind);
    EXPECT_EQ(window.states.applied.grouping, FileGroupType::None);
    EXPECT_EQ(window.states.grouping1.value(), FileGroupType::None);
}

TEST_F(StatesTest, unsetEntryMembersFallBackToTheStoredValuesExceptTheMetadataKey)
{
    const DirItemPtr dir = folderNode(path("music"));
    FolderSorting entry;
    // Just the view is chosen; the optional members stay absent, and they are what the fallback is
    // about.
    entry.view = FileViewType::List;
    prefs.setFolderSortingEntry(dir->destinationUrl, entry);
    store.defaults.set(QStringLiteral("dateOnly"), true);
    store.defaults.set(QStringLiteral("grouping"), QStringLiteral("Size"));
    // Stored on purpose, so that the empty result below proves the key is not taken from the
    // defaults. With nothing stored, the check would pass either way.
    store.defaults.setJson(QStringLiteral("metadataSortKey1"), QStringLiteral("kMDItemAuthors"));
    States states(prefs);
    startAt(states, dir);
    EXPECT_EQ(states.applied.view, FileViewType::List);
    EXPECT_TRUE(states.applied.dateOnly);
    EXPECT_EQ(states.applied.grouping, FileGroupType::Size);
    EXPECT_EQ(states.applied.metadataSortKey, std::nullopt);
}

TEST_F(StatesTest, switchingViewKindWithoutEntryTakesThatKindsThumbnailDefault)
{
    Window window(prefs, folderNode(path("docs")));
    window.states.setViewType(FileViewType::Icons);
    EXPECT_TRUE(window.states.applied.showThumbnails);
    // Going back to the table shows that the flag is worked out anew at each switch and not left
    // over from the icons.
    window.states.setViewType(FileViewType::Table);
    EXPECT_FALSE(window.states.applied.showThumbnails);
}

TEST_F(StatesTest, remoteFoldersIgnoreThumbnailAndSupplementToggles)
{
    Window window(prefs, folderNode(path("share"), false, QStringLiteral("remote")));
    // Stops the test here if the node does not count as remote, since the checks below would then
    // mean nothing.
    ASSERT_TRUE(window.states.applied.isRemote);
    window.states.setShowThumbnails(true);
    window.states.setShowSupplement(true);
    EXPECT_FALSE(window.states.applied.showThumbnails || window.states.applied.showSupplement);
    // The refused toggle must not be stored either, or it would turn up later as the table default
    // of local folders.
    EXPECT_FALSE(store.defaults.contains(QStringLiteral("showThumbnailsTable")));
}

TEST_F(StatesTest, folderSizesFollowTheVolumeIdentity)
{
    Window window(prefs, folderNode(path("docs")));
    // Set by hand, so the result does not depend on the volume that holds the temporary folder.
    window.states.applied.volumeID = QStringLiteral("vol-1");
    // The duplicate is deliberate: switching off has to remove both copies, turning vol-1, vol-2,
    // vol-1 into vol-2 alone.
    prefs.setCalcFolderSizesVolumes({QStringLiteral("vol-1"), QStringLiteral("vol-2"), QStringLiteral("vol-1")});
    window.states.setCalcFolderSizes(false);
    EXPECT_EQ(prefs.calcFolderSizesVolumes(), QStringList{QStringLiteral("vol-2")});
    // Switching on twice adds the volume once, at the end of the list.
    window.states.setCalcFolderSizes(true);
    window.states.setCalcFolderSizes(true);
    EXPECT_EQ(prefs.calcFolderSizesVolumes(), (QStringList{QStringLiteral("vol-2"), QStringLiteral("vol-1")}));
    // With an id of this form, asking for no folder sizes leaves them on. The menu shows the same
    // state as ticked but not changeable.
    window.states.applied.volumeID = QStringLiteral("unresolved:/media/x");
    window.states.setCalcFolderSizes(false);
    EXPECT_TRUE(window.states.applied.calcFolderSizes);
}

// A sort by deletion date or former place, chosen in the Trash, orders the other folders by name.
TEST_F(StatesTest, aSortOnlyTheTrashHasOrdersOtherFoldersByName)
{
    const QString trashFiles = Trash::homeTrashFilesPath();
    // The Trash folder may not exist yet under the home directory in use; mkpath also succeeds
    // when it does.
    QDir().mkpath(trashFiles);
    const DirItemPtr trash = folderNode(trashFiles);
    const DirItemPtr docs = folderNode(path("docs"));
    Window window(prefs, trash);
    window.show(trash);
    for (const FileSortType sorting : {FileSortType::DateDeleted, FileSortType::OriginalLocation}) {
        window.states.setSorting(sorting);
        // viewOptions() computes the options for a given folder without moving the window, so both
        // folders can be compared while the window stays in the Trash.
        EXPECT_EQ(window.states.viewOptions(folderFactsOf(*trash)).sorting, sorting);
        EXPECT_EQ(window.states.viewOptions(folderFactsOf(*docs)).sorting, FileSortType::Name);
    }
    // An ordinary key chosen in the Trash does carry over. The fallback to the name is limited to
    // the two keys above.
    window.states.setSorting(FileSortType::Size);
    EXPECT_EQ(window.states.viewOptions(folderFactsOf(*docs)).sorting, FileSortType::Size);
}

TEST_F(StatesTest, mixedListingsAndRefreshWhileLoading)
{
    const DirItemPtr tag = folderNode(path("tagged"));
    tag->isTagNode = true;
    Window window(prefs, folderNode(path("docs")));
    EXPECT_TRUE(window.states.viewOptions(folderFactsOf(*tag)).mixesVolumes);
    window.states.setIsSpotlightSearching(true);
    // The current folder is a plain one, so the flag can come from the running search alone.
    EXPECT_TRUE(window.states.viewOptions(folderFactsOf(*window.states.currDir())).mixesVolumes);

    // While the next folder loads, the options in force stay those of the previous one.
    const FolderViewOptions before = window.states.applied;
    // Just the first half of Window::show(): the folder is new, the options are not. A refresh at
    // this point must not compute options for a folder that is still loading.
    setCurrentFolder(window.states, folderNode(path("next")));
    window.states.refreshAppliedOptions();
    EXPECT_EQ(window.states.applied, before);
}

TEST_F(StatesTest, theArchivePasswordGoesWhenTheWindowLeavesTheArchive)
{
    const QString zip = tree.write(QStringLiteral("secret.zip"));
    Window window(prefs, folderNode(zip, true));
    window.states.archiveURL = QUrl::fromLocalFile(zip);
    window.states.setArchivePasswordValue(QStringLiteral("hunter2"));
    // Still below the archive's path, so this counts as staying inside and the password is kept.
    window.show(folderNode(zip + QStringLiteral("/inner"), true));
    EXPECT_EQ(window.states.archivePasswordValue(), QStringLiteral("hunter2"));
    // Leaving drops the password and the archive's URL together.
    window.show(folderNode(path("docs")));
    EXPECT_TRUE(window.states.archivePasswordValue().isEmpty());
    EXPECT_EQ(window.states.archiveURL, std::nullopt);
}

TEST_F(StatesTest, keyWindowReferenceDoesNotKeepAStateAlive)
{
    // Held by pointer so that the state can be destroyed in mid-test.
    auto states = std::make_unique<States>(prefs);
    startAt(*states, folderNode(path("docs")));
    keyWindowStates() = states.get();
    states.reset();
    // The global reference turns null by itself when its state is destroyed, so a closed window
    // leaves no dangling pointer behind.
    EXPECT_TRUE(keyWindowStates().isNull());
}

// Gives the menu tests a suite name of their own on the same fixture.
class MenuStateTest : public StatesTest
{
};

TEST_F(MenuStateTest, choosingAViewKindClearsTheOthersAndSwitchesTheKeyWindow)
{
    States states(prefs);
    startAt(states, folderNode(path("docs")));
    // Needed before the menu is used: its setters find the window to change through this
    // reference.
    keyWindowStates() = &states;
    MenuState menu;
    menu.syncFromStates(states);
    EXPECT_TRUE(menu.viewAsTable());
    menu.setViewAsGallery(true);
    EXPECT_FALSE(menu.viewAsIcons() || menu.viewAsList() || menu.viewAsTable());
    EXPECT_EQ(states.applied.view, FileViewType::Gallery);
    // Clearing the chosen kind empties the mirror but names no other kind, so the window stays in
    // the gallery.
    menu.setViewAsGallery(false);
    EXPECT_FALSE(menu.viewAsIcons() || menu.viewAsList() || menu.viewAsTable() || menu.viewAsGallery());
    EXPECT_EQ(states.applied.view, FileViewType::Gallery);
    keyWindowStates() = nullptr;
}

TEST_F(MenuStateTest, aSyncWritesNothingBackAndReflectsRemoteAndVolumeFacts)
{
    States states(prefs);
    startAt(states, folderNode(path("share"), false, QStringLiteral("remote")));
    // Written straight into `applied`, past the setter that refuses it for remote folders. The
    // false seen below is therefore the menu's own answer.
    states.applied.showThumbnails = true;
    states.applied.volumeID = QStringLiteral("unresolved:/net/x");
    keyWindowStates() = &states;
    MenuState menu;
    menu.syncFromStates(states);
    EXPECT_FALSE(menu.showThumbnails());
    EXPECT_TRUE(menu.calcFolderSizesPerVolume());
    EXPECT_FALSE(menu.canCalcFolderSizes());
    // Syncing sets the mirror without the effect of a user's choice, so nothing may reach the
    // store.
    EXPECT_TRUE(store.defaults.keys().isEmpty());
    EXPECT_FALSE(menu.isSyncing());
    keyWindowStates() = nullptr;
}

TEST_F(MenuStateTest, withoutAKeyWindowOnlyTheMirrorChangesAndRefreshesWaitForClosedMenus)
{
    keyWindowStates() = nullptr;
    // A centre of its own, so the tracking notices posted here reach this menu and no other
    // listener.
    NotificationCenter center;
    MenuState menu(center);
    int refreshes = 0;
    QObject::connect(&menu, &MenuState::updaterBackingChanged, [&] { ++refreshes; });
    menu.setShowPackages(true);
    EXPECT_EQ(refreshes, 1);
    // With no key window there is no state to write through, so the switch changes the mirror and
    // signals once, but stores nothing.
    EXPECT_FALSE(store.defaults.contains(QStringLiteral("showAppDirectories")));

    center.post(QString::fromLatin1(MenuState::menuDidBeginTracking));
    // While a menu is open the request is just noted, so the count stays at 1.
    menu.requestRefresh();
    EXPECT_TRUE(menu.pendingUpdate());
    EXPECT_EQ(refreshes, 1);
    center.post(QString::fromLatin1(MenuState::menuDidEndTracking));
    // One end more than there were beginnings: the depth must stop at 0 and not go to -1, which
    // would upset the count for the next menu.
    center.post(QString::fromLatin1(MenuState::menuDidEndTracking));
    EXPECT_EQ(menu.menuTrackingDepth(), 0);
    EXPECT_TRUE(waitUntil([&] { return refreshes == 2; }));
    // Gives a surplus refresh time to arrive; without the wait, a second one caused by the extra
    // end notice would go unseen.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(refreshes, 2);
}
