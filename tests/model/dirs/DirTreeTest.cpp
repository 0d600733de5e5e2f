/*
 * Checks how the shared DirTree keeps its list of roots, its table of prefixes and the views it
 * reports to. Most tests take the tree from DirTree::shared(), change its state or the
 * preferences, and then read the roots, the prefixes or the calls that the fixture's view has
 * recorded. Part of the tree's work runs from the event loop, so its effects are read after
 * spinEventLoop or waitUntil. A test that needs the tree under another home sets that first and
 * then calls resetShared, so that the next shared() makes a new one.
 */
#include "DirTreeFixture.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"
#include "MonitorTestSupport.h"

#include "model/dirs/SystemHelpers.h"

#include <QFileInfo>

using DirTreeTest = DirTreeFixture;

namespace {

// Makes a root whose prefix is the hash of its own folder's URL. The prefix is not entered in the
// tree's table; a test that looks it up there has to insert it.
DirItemPtr root(const QString& nodeType, const QString& name, const QString& path)
{
    return DirItem::create(
        {.path = path, .prefix = hashPrefix(QUrl::fromLocalFile(path)), .name = name, .nodeType = nodeType});
}

// Turns the roots into plain text in list order, so that one comparison checks both which roots
// there are and how they are sorted.
QStringList names(const DirItemList& nodes)
{
    QStringList result;
    for (const DirItemPtr& node : nodes)
        result << node->description();
    return result;
}

} // namespace

TEST_F(DirTreeTest, creationMakesTheHomeRootOverTheHomeSetting)
{
    DirTree& tree = DirTree::shared();
    ASSERT_EQ(tree.allData.size(), 1u);
    // The key is the prefix followed by the path, and the table leads from the prefix back to the
    // folder.
    EXPECT_EQ(tree.allData[0]->key(), "home:" + temp.path());
    EXPECT_EQ(tree.allData[0]->nodeType, QString("home"));
    EXPECT_EQ(tree.prefixes.value("home:"), tree.homeDir);
    EXPECT_EQ(urlPath(tree.homeDir), temp.path());

    // The setting is emptied before the reset, because the new tree has to start under it. Without
    // a home setting the tree falls back to the user's own folder.
    Preferences::shared().setHomePath(QString());
    DirTree::resetShared();
    EXPECT_EQ(DirTree::shared().homeDir, DirTree::shared().userDir);
}

TEST_F(DirTreeTest, rebuildOrdersSectionsThenNames)
{
    DirTree& tree = DirTree::shared();
    tree.allData.push_back(root("ed", "Disk 10", "/mnt/d10"));
    tree.allData.push_back(root("nd", "Server", "/mnt/s"));
    tree.allData.push_back(root("ed", "Disk 2", "/mnt/d2"));
    // "nd" is missing from the given order, so Server goes last. Inside "ed" the numbers in the
    // names are compared as numbers: 2 comes before 10, where plain text order would put "Disk 10"
    // first.
    tree.rebuild({"ed", "home"});
    EXPECT_EQ(names(tree.allData), QStringList({"Disk 2", "Disk 10", "Home", "Server"}));
    // Read before the event loop runs, so rebuild has to make this call itself; the complete
    // refresh gets 10 ms to arrive.
    EXPECT_EQ(view->count("reloadKeepingSelection"), 1);
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(view->count("refresh(false)"), 1);

    // The same order again: the sidebars get the roots but no complete reload.
    view->calls.clear();
    tree.rebuild({"ed", "home"});
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(view->count("reloadKeepingSelection"), 1);
    EXPECT_EQ(view->count("refresh(false)"), 0);
}

TEST_F(DirTreeTest, hiddenSectionsAreNotMatched)
{
    DirTree& tree = DirTree::shared();
    EXPECT_EQ(tree.matchRootSections(tree.allData, temp.path()).size(), 1u);
    // The same roots are matched again without a rebuild or a reset, so the preference has to be
    // read at the time of matching.
    Preferences::shared().setShowHome(false);
    EXPECT_TRUE(tree.matchRootSections(tree.allData, temp.path()).empty());
}

TEST_F(DirTreeTest, listingRequestsSkipNodesThatAreBusyForbiddenOrListed)
{
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    // A forbidden root must not start listing, even when it is asked to list again.
    home->isForbidden = true;
    tree.repopulateNode(tree.allData, home->key(), true);
    EXPECT_FALSE(home->isPopulating());

    home->isForbidden = false;
    // From here the root counts as listed, and an unforced request must leave it alone.
    home->populated = true;
    tree.populateNode(tree.allData, home->key(), false, false, false);
    EXPECT_FALSE(home->isPopulating());
    // Asked with force, a listed node is taken (its rows refresh) and the population returns at once.
    tree.populateNode(tree.allData, home->key(), true, false, false);
    EXPECT_FALSE(home->isPopulating());
    spinEventLoop(std::chrono::milliseconds(20));
    // The calls are not cleared between the requests, so this is the total for the whole test.
    EXPECT_EQ(view->count("updateDisclosure"), 2);
}

TEST_F(DirTreeTest, coalescedRefreshFoldsCalls)
{
    DirTree& tree = DirTree::shared();
    // The three calls come before the event loop gets a turn and have to share one refresh(true).
    // The pending flag must be down again when that refresh is done.
    tree.coalescedRefresh();
    tree.coalescedRefresh();
    tree.coalescedRefresh();
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(view->count("refresh(true)"), 1);
    EXPECT_FALSE(tree.pendingIDeviceTreeUpdate);
}

TEST_F(DirTreeTest, removeShareRootsTakesPlaceholdersAndTheMountedRoot)
{
    DirTree& tree = DirTree::shared();
    const QUrl share("smb://server/share");
    // The share is in the list twice, in two forms: a placeholder whose path and prefix come from
    // the share's URL, and a mounted root with a local path that is tied to the share only by its
    // remountUrl. Removal has to find both, which leaves the home root alone.
    const DirItemPtr placeholder
        = DirItem::create({.path = share.toString(), .prefix = hashPrefix(share), .nodeType = "nd"});
    placeholder->isUnmounted = true;
    const DirItemPtr mounted = root("nd", "share", "/mnt/share");
    mounted->remountUrl = share;
    tree.allData.push_back(placeholder);
    tree.allData.push_back(mounted);
    tree.prefixes.insert(hashPrefix(share), share);
    tree.prefixes.insert(hashPrefix(mounted->destinationUrl), mounted->destinationUrl);

    tree.removeShareRoots(share);
    EXPECT_TRUE(waitUntil([&] { return !tree.reconnectablesScanInFlight; }));
    EXPECT_EQ(tree.allData.size(), 1u);
    EXPECT_FALSE(tree.prefixes.contains(hashPrefix(share)));
    // The test's own pointer keeps the removed node alive, so its URL can still be read here.
    EXPECT_FALSE(tree.prefixes.contains(hashPrefix(mounted->destinationUrl)));
    EXPECT_EQ(view->count("refresh(true)"), 1);

    view->calls.clear();
    // A share without roots must not disturb the views at all.
    tree.removeShareRoots(QUrl("smb://other/x"));
    EXPECT_TRUE(view->calls.isEmpty());
}

TEST_F(DirTreeTest, forgetHashPrefixKeepsPlainFoldersAndTheDriveItself)
{
    DirTree& tree = DirTree::shared();
    const QString plain = temp.mkdir("plain");
    // The drive's folder and an app's folder lie side by side under Mobile Documents and differ
    // only in the container's name. The first prefix must stay and the second must go.
    const QString drive = temp.mkdir("Library/Mobile Documents/com~apple~CloudDocs/Documents");
    const QString app = temp.mkdir("Library/Mobile Documents/iCloud~x~y/Documents");
    for (const QString& path : {plain, drive, app})
        tree.prefixes.insert(hashPrefix(QUrl::fromLocalFile(path)), QUrl::fromLocalFile(path));
    const QString link = temp.symlink(plain, "link");
    // The key is the hash of the link's own path while the value is the folder it points to.
    // Forgetting the link must therefore drop this entry and leave the one under the folder's own
    // hash.
    tree.prefixes.insert(hashPrefix(QUrl::fromLocalFile(link)), QUrl::fromLocalFile(plain));

    for (const QString& path : {plain, drive, app, link})
        tree.forgetHashPrefix(QUrl::fromLocalFile(path));
    EXPECT_TRUE(tree.prefixes.contains(hashPrefix(QUrl::fromLocalFile(plain))));
    EXPECT_TRUE(tree.prefixes.contains(hashPrefix(QUrl::fromLocalFile(drive))));
    EXPECT_FALSE(tree.prefixes.contains(hashPrefix(QUrl::fromLocalFile(app))));
    EXPECT_FALSE(tree.prefixes.contains(hashPrefix(QUrl::fromLocalFile(link))));
}

TEST_F(DirTreeTest, handOverChainsSurviveCommasAndReadTheOldForm)
{
    // The second and third keys contain a comma, so a chain that was simply joined and split at
    // commas would come back with five parts instead of three.
    const QStringList keys = {"home:/home/al", "home:/home/al/a,b", "home:/home/al/a,b/c"};
    const QString stored = encodeDirIdChain(keys);
    EXPECT_EQ(decodeDirIdChain(stored), keys);
    // A string in the old form has plain commas between its keys and must still be read.
    EXPECT_EQ(decodeDirIdChain("home:/x,home:/x/y"), QStringList({"home:/x", "home:/x/y"}));
    // Empty input gives an empty list, not a list with one empty key.
    EXPECT_TRUE(decodeDirIdChain(QString()).isEmpty());
}

// The roots over folders join only when their folders can be used; Favorites comes first. The
// user's home is one of the test's own, with or without the cloud folders.
TEST_F(DirTreeTest, sectionRootsOverFoldersJoinWhenTheirFoldersCanBeUsed)
{
    // The folders are relative to the case's temporary folder, and the types are the expected
    // roots in their exact order.
    struct Case
    {
        const char* what;
        QStringList folders;
        bool favorites;
        QStringList types;
    };
    const QString cloudDocs = QStringLiteral("user/Library/Mobile Documents/com~apple~CloudDocs");
    const QString cloudStorage = QStringLiteral("user/Library/CloudStorage");
    const QList<Case> cases {
        {"no cloud folders", {}, true,
            {"favorites", "home", "recent", "tags", "ratings", "searches", "trash"}},
        {"both cloud folders", {cloudDocs, cloudStorage}, true,
            {"favorites", "home", "icloud", "cs", "recent", "tags", "ratings", "searches", "trash"}},
        {"no favourites folder", {cloudStorage}, false,
            {"home", "cs", "recent", "tags", "ratings", "searches", "trash"}},
    };
    // HOME belongs to the whole process, so it is put back after the loop. The loop uses only
    // EXPECT checks, which do not return early, so a failed case still gets there.
    const QByteArray savedHome = qgetenv("HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        home.mkdir(QStringLiteral("user"));
        for (const QString& folder : c.folders)
            home.mkdir(folder);
        // HOME and the Favorites folder have to be in place before the reset, since the new tree
        // is made under them. Favorites lies beside the user's folder, not inside it.
        qputenv("HOME", QFile::encodeName(home.filePath(QStringLiteral("user"))));
        workingFolders().setFavoritesFolderURL(c.favorites
                ? std::optional<QUrl>(fileURL(home.mkdir(QStringLiteral("Favorites")), true))
                : std::nullopt);
        DirTree::resetShared();
        DirTree& tree = DirTree::shared();
        tree.addSectionRoots();
        EXPECT_TRUE(tree.populated);
        QStringList types;
        for (const DirItemPtr& node : tree.allData)
            types << node->nodeType;
        EXPECT_EQ(types, c.types);
        // The folder sections are known by their prefixes and are listed at once.
        EXPECT_EQ(tree.prefixes.contains(QStringLiteral("favorites:")), c.favorites);
        // The listing ends later, so it is waited for. Favorites is the first root whenever it is
        // there, which is why front() is the right node.
        if (c.favorites)
            EXPECT_TRUE(waitUntil([&] { return tree.allData.front()->populated; }));
        // Deferred work gets its turn and the tree is dropped while the temporary folder still
        // exists; the folder goes at the end of this pass.
        spinEventLoop(std::chrono::milliseconds(20));
        DirTree::resetShared();
    }
    qputenv("HOME", savedHome);
    workingFolders().setFavoritesFolderURL(std::nullopt);
}

TEST_F(DirTreeTest, sectionRootsAndTagNodes)
{
    DirTree& tree = DirTree::shared();
    tree.addSectionRoots();
    EXPECT_TRUE(tree.populated);

    const DirItemPtr tags = findDirItem(tree.allData, stableUUIDForString("tags:"));
    ASSERT_TRUE(tags && tags->children);
    // The seven built-in tags run from number 6 to number 1, in an order of their own.
    ASSERT_EQ(tags->children->size(), 7u);
    EXPECT_EQ(tags->children->front()->tagNumber, 6);
    EXPECT_EQ(tags->children->back()->tagNumber, 1);
    EXPECT_EQ(tags->children->front()->key(), QString("tag6:"));

    const DirItemPtr ratings = findDirItem(tree.allData, stableUUIDForString("ratings:"));
    ASSERT_TRUE(ratings && ratings->children);
    // The second rating stands for two stars of five.
    EXPECT_EQ(*(*ratings->children)[1]->name, QString::fromUtf8("★★☆☆☆"));

    TagTables::textTags() = {"Work"};
    // The children are renewed on the same tags node, so the pointer found earlier sees them. A
    // text tag follows the seven numbered ones, and its key carries its name instead of a number.
    tree.rebuildTagNodes();
    ASSERT_EQ(tags->children->size(), 8u);
    EXPECT_EQ(tags->children->back()->key(), QString("tag-Work:"));
    EXPECT_EQ(*tags->children->back()->name, QString(QChar(0x25CF)) + QChar(0x2002) + "Work");
    // The table of text tags is shared, so the entry must not stay for other tests.
    TagTables::textTags().clear();
    spinEventLoop(std::chrono::milliseconds(10));
    EXPECT_EQ(view->count("refresh(false)"), 1);
}

TEST_F(DirTreeTest, dayChangeMarksEveryRegistrationOnceAndTellsTheOwners)
{
    MonitorTestState state;
    QObject owner;
    // One monitor is registered with an owner and the other twice without one, so the counts show
    // whether each registration is marked.
    FolderMonitor2 shown, twice;
    shown.url = folderUrl(temp.path());
    twice.url = folderUrl(temp.path() + "/sub");
    shown.registerMonitor(&owner);
    twice.registerMonitor(nullptr);
    twice.registerMonitor(nullptr);
    {
        // A monitor gone before the blocks run is skipped.
        FolderMonitor2 gone;
        gone.url = folderUrl(temp.path());
        gone.registerMonitor(nullptr);
        DirTree::shared().dayChanged();
    }
    spinEventLoop(std::chrono::milliseconds(50));
    // One registration gives 1 and two give 2, while only the real owner is told and the null ones
    // leave no entry.
    EXPECT_EQ(shown.folderDidChange(), 1);
    EXPECT_EQ(twice.folderDidChange(), 2);
    EXPECT_EQ(state.ownersTold, QList<QObject*> {&owner});

    // The timer's check reloads once per new day.
    DirTree& tree = DirTree::shared();
    // Today brings no reload, the first check for tomorrow brings one, and the repeated check
    // brings none, so the count goes from 1 to 2.
    tree.checkDay(QDate::currentDate());
    tree.checkDay(QDate::currentDate().addDays(1));
    tree.checkDay(QDate::currentDate().addDays(1));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(shown.folderDidChange(), 2);
}

// Windows inside a location that goes away move to the home folder, or to "/" when home goes too;
// a sibling whose name only begins the same stays, and removing "/" moves nobody.
TEST_F(DirTreeTest, windowsLeaveARemovedLocation)
{
    const QString home = temp.path();
    const QString volume = home + "/vol";
    RecordingTreeView sibling;
    DirTree::shared().addOutlineView(sibling);

    view->currentFolder = QUrl::fromLocalFile(volume + "/a/b");
    sibling.currentFolder = QUrl::fromLocalFile(volume + "X");
    // Every path begins with "/", so without its own rule this removal would move both windows.
    leaveRemovedLocation(QUrl::fromLocalFile("/"));
    EXPECT_TRUE(view->calls.isEmpty());

    // The trailing slash must not matter: "vol/" still covers "vol/a/b" and still leaves "volX"
    // out.
    leaveRemovedLocation(QUrl::fromLocalFile(volume + "/"));
    EXPECT_EQ(view->calls, QStringList({"clearSelection", "replacePath(" + home + ")"}));
    EXPECT_TRUE(sibling.calls.isEmpty());

    // The parent of the home folder goes, and the home folder with it, so both windows can only go
    // to "/".
    leaveRemovedLocation(QUrl::fromLocalFile(QFileInfo(home).path()));
    EXPECT_EQ(view->calls.last(), "replacePath(/)");
    EXPECT_EQ(sibling.calls.last(), "replacePath(/)");
}

TEST(DirTreeDay, checksRunJustPastMidnightAndAtLeastHourly)
{
    const QDate day(2026, 3, 14);
    const struct
    {
        QTime now;
        qint64 seconds;
    } cases[] = {
        {QTime(23, 59, 0), 61},
        {QTime(23, 59, 59, 500), 1},
        {QTime(10, 0), 3600},
        {QTime(23, 30), 1801},
    };
    for (const auto& c : cases) {
        // The delay runs to one second past midnight but is at most an hour. From 23:59:00 that is
        // 60 + 1 = 61 seconds and from 23:30 it is 1801, while 10:00 is cut to 3600. The count is
        // in milliseconds, and the tolerance of 0.6 leaves room for the half second in the
        // 23:59:59.5 case.
        const auto delay = DirTree::delayUntilDayCheck(QDateTime(day, c.now));
        EXPECT_NEAR(double(delay.count()) / 1000.0, double(c.seconds), 0.6) << c.now.toString().toStdString();
    }
}
