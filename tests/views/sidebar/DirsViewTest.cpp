/*
 * Drives the sidebar as the rest of the window does: a test writes a request into the shared
 * `states`, or a chain into `navigation`, and lets the event loop carry it out. Navigation
 * finishes later, so the tests poll with `waitUntil` for the expected current folder before
 * checking selection, history or signals. Tests that navigate after the start location has settled
 * wait for `homeNode()` first, so that the start cannot be mistaken for a result. Folders are made
 * on disk under `temp`, whose path is also the root of the home section's keys.
 */
#include "SidebarFixture.h"

#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"

#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "views/pathbar/PathBarInput.h"

#include <QDir>

#include <QSignalSpy>

#include <sys/stat.h>

namespace {

// Keeps the list's order, so comparing the result checks the order of the history as well as its
// contents.
QStringList keysOf(const QList<DirItemPtr>& nodes)
{
    QStringList keys;
    for (const DirItemPtr& node : nodes)
        keys << node->key();
    return keys;
}

} // namespace

TEST_F(SidebarFixture, appendPathSelectsTheNodeInsideTheSectionAndHistoryWalksBackAndForth)
{
    temp.mkdir(QStringLiteral("A/B/C"));
    temp.mkdir(QStringLiteral("D"));
    showSidebar();
    // The conditions below dereference `currDir()`, so they rely on a current folder having been
    // set by this point.
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    const QString home = QStringLiteral("home:") + temp.path();

    states->setAppendPath(temp.filePath(QStringLiteral("A/B/C")));
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("A/B/C")); }));
    EXPECT_EQ(states->currDir()->key(), home + QStringLiteral("/A/B/C"));
    // An empty path shows that the request was used up and will not be carried out a second time.
    EXPECT_TRUE(states->appendPath().isEmpty());
    // Its row is shown and selected: the ancestors were expanded.
    const QModelIndexList selected = outline()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model()->node(selected.first()), states->currDir());

    states->setAppendPath(temp.filePath(QStringLiteral("D")));
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("D")); }));
    // The most recent place comes first: going home, A/B/C, D leaves A/B/C ahead of home.
    EXPECT_EQ(keysOf(states->navBack()), (QStringList {home + "/A/B/C", home}));
    EXPECT_TRUE(states->navFwd().isEmpty());

    states->setNavigateBack(true);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("A/B/C")); }));
    // Going back moves one entry across: A/B/C leaves the back list to become current, and D, the
    // folder just left, goes onto the forward list.
    EXPECT_EQ(keysOf(states->navBack()), QStringList {home});
    EXPECT_EQ(keysOf(states->navFwd()), QStringList {home + "/D"});

    states->setNavigateFwd(true);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("D")); }));
    EXPECT_TRUE(states->navFwd().isEmpty());

    // D lies directly in the temporary folder, so one step up lands on the home node itself.
    states->setNavigateUp(true);
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    EXPECT_FALSE(states->navigateUp());
    // The remembered location is the id chain, written as a JSON array.
    EXPECT_EQ(navigation->lastDirPathIds(), encodeDirIdChain({home}));
}

TEST_F(SidebarFixture, navigationToAMissingFolderFailsWithoutMovingTheWindow)
{
    temp.mkdir(QStringLiteral("Here"));
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    QSignalSpy failed(navigation.get(), &WindowNavigation::navigationFailed);
    // The second spelling goes through a folder that exists and out again. It must be reported in
    // its cleaned form, so both rounds expect the same path ending in Gone.
    for (const QString& path :
        {temp.filePath(QStringLiteral("Gone")), temp.filePath(QStringLiteral("Here/../Gone"))}) {
        states->setReplacePath(path);
        ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
        // `takeFirst` also empties the spy, so the wait in the next round needs a fresh signal and
        // cannot pass on this one.
        EXPECT_EQ(failed.takeFirst().at(0).toString(), temp.filePath(QStringLiteral("Gone")));
        EXPECT_EQ(states->currDir(), homeNode());
        EXPECT_TRUE(states->replacePath().isEmpty());
    }
}

// A key none of whose ancestors is in the tree, down to its section's root, leaves the selection
// alone instead of walking up from the root for ever.
TEST_F(SidebarFixture, expandingAPathOutsideTheTreeEndsAtTheSectionsRoot)
{
    showSidebar();
    const QModelIndexList before = outline()->selectionModel()->selectedRows();
    // The keys cover an unknown section with a path, that section's bare root, a key with no
    // section prefix, and one with a whole URL after its prefix. Shortening any of them has to
    // come to an end.
    for (const char* key : {"nowhere:/a/b", "nowhere:/", "/", "nd:smb://server/share/x"}) {
        SCOPED_TRACE(key);
        // The call returning at all is half of the check, as an endless walk would hang here.
        view->controller()->expandPath(QString::fromLatin1(key));
        EXPECT_EQ(outline()->selectionModel()->selectedRows(), before);
    }
}

TEST_F(SidebarFixture, aFolderOfThousandsOfChildrenShowsExpandsAndSelectsThem)
{
    // One more than the limit, the smallest number of children for which a collapsed folder puts
    // off making their nodes.
    const int count = int(childrenMadeWhileCollapsed) + 1;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Many/item %1").arg(i);
        // Even numbers become folders and odd ones zip files, so item 0 and item 500 are folders
        // while item 1 is an archive.
        if (i % 2 == 0)
            temp.mkdir(name);
        else
            temp.write(name + QStringLiteral(".zip"));
    }
    showSidebar();
    states->setAppendPath(temp.filePath(QStringLiteral("Many")));
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("Many")); }));
    const DirItemPtr many = states->currDir();
    // Selected and drawn, not expanded: its disclosure, and no node for each child yet.
    ASSERT_TRUE(
        waitUntil([&] { return !many->isPopulating() && (many->populated || many->childrenDeferred); }));
    // The three checks belong together: children are known to exist, which gives the row its
    // disclosure, yet the model holds no rows for them.
    EXPECT_FALSE(many->populated);
    EXPECT_TRUE(model()->hasChildren(rowOf(many)));
    EXPECT_EQ(model()->rowCount(rowOf(many)), 0);

    // Expanding is what asks for the postponed nodes; they arrive later, hence the wait for the
    // full count.
    outline()->expand(rowOf(many));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount(rowOf(many)) == count; }));
    EXPECT_EQ(rowNames(rowOf(many)).constFirst(), QStringLiteral("item 0"));
    EXPECT_TRUE(model()->node(model()->index(1, 0, rowOf(many)))->isArchive);

    const QString child = temp.filePath(QStringLiteral("Many/item 500"));
    states->setAppendPath(child);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == child; }));
    const QModelIndexList selected = outline()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model()->node(selected.first()), states->currDir());
}

TEST_F(SidebarFixture, selectingASectionHeaderSelectsTheHomeFolderInstead)
{
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    DirTree& tree = DirTree::shared();
    tree.addSectionRoots();
    view->controller()->refresh(true);
    // The tags section is a header: it cannot be clicked into the selection.
    const DirItemPtr tags = findDirItem(tree.allData, stableUUIDForString(QStringLiteral("tags:")));
    ASSERT_TRUE(tags);
    const QModelIndex row = model()->indexOf(tags);
    ASSERT_TRUE(row.isValid());
    EXPECT_FALSE(model()->flags(row).testFlag(Qt::ItemIsSelectable));
    // Setting the request directly goes round the item flags, which only restrain selection
    // through the view.
    states->setNavigateToDirItem(tags);
    // Waits for the request to be cleared, not for the current folder: that is already home, so
    // waiting on it would pass before anything was handled.
    ASSERT_TRUE(waitUntil([&] { return !states->navigateToDirItem(); }));
    EXPECT_EQ(states->currDir(), homeNode());
}

TEST_F(SidebarFixture, chainsAreReadInTheJsonAndTheOlderCommaForm)
{
    temp.mkdir(QStringLiteral("Old/Place"));
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    const QString home = QStringLiteral("home:") + temp.path();
    // The older form joins the ids with a comma, from the root down: home, then home/Old. The last
    // id is the folder to open, and setting the chain is enough to start the navigation.
    navigation->setLastDirPathIds(home + QLatin1Char(',') + home + QStringLiteral("/Old"));
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("Old")); }));
    navigation->setLastDirPathIds(encodeDirIdChain({home, home + "/Old", home + "/Old/Place"}));
    ASSERT_TRUE(
        waitUntil([&] { return states->currDir()->path == temp.filePath(QStringLiteral("Old/Place")); }));
}

// A folder whose name is not UTF-8 is shown, opened from its path (as a table row opens it), and
// reopened from the remembered chain: its name keeps its bytes all the way.
TEST_F(SidebarFixture, aFolderNamedInAnotherEncodingOpensAndReopens)
{
    // A lone 0xE9 byte at the end of a name is not valid UTF-8. The folder is made with the system
    // call so that exactly these bytes reach the disk, with no conversion from a `QString`.
    const QByteArray raw = encodedFileName(temp.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((raw + "/inner").constData(), 0755), 0);
    const QString folder = decodedFileName(raw);
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));

    states->setAppendPath(folder);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == folder; }));
    // Encoding the node's path again must give the original bytes; a replacement character put in
    // while decoding would show up here.
    EXPECT_EQ(encodedFileName(states->currDir()->path), raw);
    states->setAppendPath(folder + QStringLiteral("/inner"));
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == folder + QStringLiteral("/inner"); }));

    // The chain follows the current folder, so it has to be copied before going home overwrites
    // it. Going home also makes the last wait prove a real reopening.
    const QString chain = navigation->lastDirPathIds();
    states->setReplacePath(temp.path());
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    navigation->setLastDirPathIds(chain);
    ASSERT_TRUE(waitUntil([&] { return states->currDir()->path == folder + QStringLiteral("/inner"); }));
}

// A folder whose section is hidden, or a volume gone with its section, has no ancestor in the tree:
// the selection stays where it is instead of the walk circling at the section's root.
TEST_F(SidebarFixture, aKeyWithNoAncestorInTheTreeLeavesTheSelectionAlone)
{
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    const QModelIndexList before = outline()->selectionModel()->selectedRows();
    // The first key shares the home section's prefix, but none of its shortened forms, such as
    // home:/nowhere, is the home root's key, which holds the temporary folder's path.
    for (const QString& key : {QStringLiteral("home:/nowhere/at/all"), QStringLiteral("nd:/share/folder"),
             QStringLiteral("nd:/")}) {
        view->controller()->expandPath(key);
        EXPECT_EQ(outline()->selectionModel()->selectedRows(), before) << key.toStdString();
    }
}

// The Trash's folder typed into the location field, as "trash:" or by its path, opens the sidebar's
// Trash, not a hidden folder of the home folder.
TEST_F(SidebarFixture, theTrashTypedInAnyFormOpensTheSidebarsTrash)
{
    const QString trashFiles = Trash::homeTrashFilesPath();
    // The folder must exist on disk before it is navigated to, since a missing one fails to open.
    QDir().mkpath(trashFiles);
    DirTree::shared().addSectionRoots();
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    DirItemPtr trash;
    for (const DirItemPtr& root : DirTree::shared().allData)
        if (root->nodeType == QLatin1String("trash"))
            trash = root;
    ASSERT_TRUE(trash);
    // The last form steps out of the folder and back in, so it names the same place only once the
    // path is cleaned.
    for (const QString& typed : {QStringLiteral("trash:///"), QStringLiteral("trash:"), trashFiles,
             trashFiles + QStringLiteral("/"), trashFiles + QStringLiteral("/../files")}) {
        SCOPED_TRACE(typed.toStdString());
        const PathBarTarget target = evaluatePathBarText(typed, temp.path(), QDir::homePath(), {});
        ASSERT_TRUE(target.valid);
        states->setReplacePath(target.resolvedPath);
        // Compares nodes, not paths: a node for the same folder reached through the home section
        // would have the right path and still be wrong.
        ASSERT_TRUE(waitUntil([&] { return states->currDir() == trash; }));
        const QModelIndexList selected = outline()->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(model()->node(selected.first()), trash);
        // Leaves the Trash between rounds; otherwise the next round's wait would be met at once by
        // the previous result.
        states->setReplacePath(temp.path());
        ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    }
}

TEST_F(SidebarFixture, aNodesDisclosureIsRepaintedWhenItsLookForChildrenEnds)
{
    QDir(temp.path()).mkpath(QStringLiteral("Inside"));
    showSidebar();
    const QModelIndex home = rowOf(homeNode());
    ASSERT_TRUE(home.isValid());
    // Where the disclosure is drawn: in the indentation, left of the row's own rect.
    const QRect cell = outline()->visualRect(home);
    // Half an indentation left of the cell is the middle of the disclosure's column: with a cell
    // starting at 20 and an indentation of 20, x is 10.
    const QPoint disclosure(cell.left() - outline()->indentation() / 2, cell.center().y());
    // A point left of the viewport could never be part of a painted region, and the final wait
    // would fail for the wrong reason.
    ASSERT_GE(disclosure.x(), 0);

    struct Painted : QObject
    {
        // Adds up the areas of all paint events, as the repaint may come in several pieces.
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            // Returning false lets the event go on to the viewport, so watching does not stop the
            // painting.
            return false;
        }
    } painted;
    // Lets paints still pending from showing the window finish before the filter is installed; one
    // of them could cover the disclosure and satisfy the check without `updateDisclosure`.
    spinEventLoop(std::chrono::milliseconds(50));
    outline()->viewport()->installEventFilter(&painted);
    view->controller()->updateDisclosure(homeNode());
    EXPECT_TRUE(waitUntil([&] { return painted.region.contains(disclosure); }));
    // The filter is a local object, so it is taken off before it goes out of scope.
    outline()->viewport()->removeEventFilter(&painted);
}
