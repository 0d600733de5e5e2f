/*
 * Covers finding or creating single tree nodes for a path, on disk and on devices, and applying
 * answers that arrive later from background probes. The tests build small trees by hand on the
 * DirTreeFixture, call one function, and then check both the nodes and the requests recorded by
 * the view. Those recorded calls matter as much as the nodes, because a needless reload would
 * count as a failure. Where a probe runs in the background, the test waits for its pending flag or
 * recorded call first.
 */
#include "DirTreeFixture.h"

#include "model/dirs/ExpandabilityProbes.h"
#include "model/dirs/PathResolution.h"

using PathResolutionTest = DirTreeFixture;

TEST_F(PathResolutionTest, ensurePathRefusesWhatIsNoFolderOrArchive)
{
    temp.mkdir("Work/real");
    temp.write("Work/notes.txt");
    temp.write("Work/pack.zip");
    temp.symlink(temp.filePath("Work/real"), "Work/link");
    const DirItemPtr work = folderNode(temp.filePath("Work"));
    // The link is refused although it points to a real folder, and "a/b" because a name has to be
    // a single component.
    for (const char* name : {"", ".", "..", "link", "notes.txt", "missing", "a/b"})
        EXPECT_EQ(ensurePath(work, QString::fromUtf8(name)), nullptr) << name;
    EXPECT_NE(ensurePath(work, "pack.zip"), nullptr);

    const DirItemPtr archive = DirItem::create({.path = temp.filePath("Work/pack.zip"), .prefix = "home:"});
    EXPECT_EQ(ensurePath(archive, "x"), nullptr);
    // The folder "real" does exist, so only this flag can account for the refusal.
    work->isNonEnumerable = true;
    EXPECT_EQ(ensurePath(work, "real"), nullptr);
}

TEST_F(PathResolutionTest, ensurePathInsertsInOrderOnceAndProbes)
{
    temp.mkdir("Work/b");
    temp.mkdir("Work/d");
    temp.mkdir("Work/c");
    const DirItemPtr work = folderNode(temp.filePath("Work"));
    // With b and d in place, c has to land at index 1 to keep the order.
    work->children = DirItemList {folderNode(temp.filePath("Work/b"), "home:", work),
        folderNode(temp.filePath("Work/d"), "home:", work)};
    const DirItemPtr c = ensurePath(work, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*work->children)[1], c);
    EXPECT_EQ(ensurePath(work, "c"), c);
    EXPECT_EQ(work->children->size(), 3u);
    // Two calls have been made, but only the one that inserted the node reloads the parent.
    EXPECT_EQ(view->count("reloadItem(" + work->key()), 1);
    // The probe finds the new folder empty: it loses its child list and its parent is reloaded.
    EXPECT_TRUE(c->expandabilityPending);
    ASSERT_TRUE(waitUntil([&] { return !c->expandabilityPending; }));
    EXPECT_FALSE(c->children.has_value());
    EXPECT_EQ(view->count("reloadItem(" + work->key()), 2);
}

TEST_F(PathResolutionTest, documentContainerGetsAHashPrefix)
{
    const QString docs = temp.mkdir("Library/Mobile Documents/iCloud~x~y/Documents");
    const DirItemPtr container = folderNode(temp.filePath("Library/Mobile Documents/iCloud~x~y"));
    const DirItemPtr made = ensurePath(container, "Documents");
    ASSERT_NE(made, nullptr);
    // The container's Documents folder does not inherit its parent's prefix. It gets one computed
    // from its own URL, which must also be entered in the tree's prefixes, and its id is built
    // from that new prefix followed by the path.
    EXPECT_EQ(made->prefix, hashPrefix(made->destinationUrl));
    EXPECT_EQ(DirTree::shared().prefixes.value(made->prefix), made->destinationUrl);
    EXPECT_EQ(made->id(), stableUUIDForString(made->prefix + docs));
}

TEST_F(PathResolutionTest, deviceNodesAreFoundOrMadeWithoutLeavingTheirFolder)
{
    DirTree& tree = DirTree::shared();
    const DirItemPtr root
        = DirItem::create({.prefix = "idevice-U1:", .children = DirItemList(), .nodeType = "idevice"});
    tree.allData.push_back(root);

    const DirItemPtr dcim = dirItemChildForPath(root, true, "DCIM");
    ASSERT_NE(dcim, nullptr);
    EXPECT_EQ(dcim->path, QString("/DCIM"));
    // The URL's host, U1, comes from the root's prefix "idevice-U1:".
    EXPECT_EQ(dcim->destinationUrl, QUrl("idevice://U1/DCIM"));
    EXPECT_EQ(dirItemChildForPath(root, true, "DCIM"), dcim);
    // DCIM exists under this root, yet it is not returned when the flag is false. Nor does the
    // flag make a device child under the home node below.
    EXPECT_EQ(dirItemChildForPath(root, false, "DCIM"), nullptr);
    EXPECT_EQ(dirItemChildForPath(root, true, "a/b"), nullptr);
    EXPECT_EQ(dirItemChildForPath(tree.allData[0], true, "DCIM"), nullptr);

    EXPECT_EQ(dirItemForPathControl("U1", "/"), root);
    // Repeated slashes count as one. The existing DCIM node is reused as the parent and only
    // 100APPLE is new.
    const DirItemPtr deep = dirItemForPathControl("U1", "//DCIM//100APPLE");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->key(), QString("idevice-U1:/DCIM/100APPLE"));
    EXPECT_EQ(deep->parentNode(), dcim);
    // Dot components are refused rather than resolved, so a path can't climb out of the device's
    // root.
    EXPECT_EQ(dirItemForPathControl("U1", "/DCIM/../etc"), nullptr);
    EXPECT_EQ(dirItemForPathControl("U1", "/./x"), nullptr);
    EXPECT_EQ(dirItemForPathControl("U2", "/DCIM"), nullptr);
}

TEST_F(PathResolutionTest, requestRepopulationFollowsThePopulatedTree)
{
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    const DirItemPtr child = folderNode(temp.mkdir("a"), "home:", home);
    home->children = DirItemList {child};
    // A node already being populated is not started a second time; the request is remembered in
    // repopulateWhenDone.
    child->setIsPopulating(true);
    requestRepopulation(tree.allData, child->key());
    EXPECT_TRUE(child->repopulateWhenDone);

    child->setIsPopulating(false);
    child->repopulateWhenDone = false;
    child->isForbidden = true;
    requestRepopulation(tree.allData, child->key());
    EXPECT_FALSE(child->isPopulating());

    // Below an empty child list nothing is searched.
    const DirItemPtr below = folderNode(temp.mkdir("a/b"), "home:", child);
    // The forbidden flag is cleared first, so that only the empty child list can keep the node
    // from being found. The node below names child as its parent, but child doesn't list it.
    child->isForbidden = false;
    child->children = DirItemList();
    requestRepopulation(tree.allData, below->key());
    EXPECT_FALSE(below->isPopulating());
    spinEventLoop(std::chrono::milliseconds(20));
}

TEST_F(PathResolutionTest, sectionsShowPathsBelowThemAsWholeComponents)
{
    const QUrl al = QUrl::fromLocalFile("/home/al");
    EXPECT_TRUE(sectionShowsPath("1a:", al, "/home/al"));
    EXPECT_TRUE(sectionShowsPath("1a:", al, "/home/al/Documents"));
    EXPECT_FALSE(sectionShowsPath("1a:", al, "/home/alice"));
    EXPECT_TRUE(sectionShowsPath("1a:", QUrl::fromLocalFile("/"), "/etc"));
    Preferences::shared().setShowFavorites(false);
    EXPECT_FALSE(sectionShowsPath("favorites:", al, "/home/al/x"));
    // Of the three sections, favorites covers the path but was hidden above, and 2b: lies
    // elsewhere, which leaves home:.
    const QMap<QString, QUrl> prefixes
        = {{"favorites:", al}, {"home:", al}, {"2b:", QUrl::fromLocalFile("/srv")}};
    EXPECT_EQ(prefixesShowingPath(prefixes, "/home/al/x").keys(), QStringList({"home:"}));
}

TEST_F(PathResolutionTest, expandabilityAnswersApplyOncePerNode)
{
    const DirItemPtr parent = folderNode(temp.path());
    const DirItemPtr withZip = folderNode(temp.mkdir("z"), "home:", parent);
    temp.write("z/a.zip");
    const DirItemPtr populated = folderNode(temp.mkdir("p"), "home:", parent);
    populated->populated = true;
    for (const DirItemPtr& node : {withZip, populated})
        node->expandabilityPending = true;
    // The first answer for a node clears its pending flag, so the second one for withZip, which
    // would take its child list away, is ignored. The populated node keeps its children and is not
    // marked forbidden, even though its answer reports a refusal. Three answers therefore give two
    // disclosure updates.
    applyExpandabilityResults({{withZip, true, false}, {populated, false, true}, {withZip, false, false}});
    EXPECT_TRUE(withZip->children.has_value());
    EXPECT_TRUE(populated->children.has_value());
    EXPECT_FALSE(populated->isForbidden);
    EXPECT_EQ(view->count("updateDisclosure"), 2);
    EXPECT_EQ(view->count("reloadItem"), 0);

    const DirItemPtr refused = folderNode(temp.mkdir("r"), "home:", parent);
    refused->expandabilityPending = true;
    // The same refusal on a node that isn't populated does count: the node loses its child list
    // and the parent is reloaded.
    applyExpandabilityResults({{refused, false, true}});
    EXPECT_TRUE(refused->isForbidden);
    EXPECT_FALSE(refused->children.has_value());
    EXPECT_EQ(view->count("reloadItem(" + parent->key()), 1);
}

TEST_F(PathResolutionTest, deferredAttributesReloadOnlyChangedRows)
{
    const DirItemPtr same = folderNode(temp.mkdir("same"));
    const DirItemPtr tagged = folderNode(temp.mkdir("tagged"));
    same->xattrsPending = true;
    tagged->xattrsPending = true;
    DirItem::XattrValues values;
    values.tags = {"Work"};
    view->position = 42;
    // Empty values change nothing on the first node, so its row isn't reloaded. The second, empty
    // result for the tagged node comes after its pending flag was cleared and must not wipe the
    // tag.
    applyXattrResults({{same, {}}, {tagged, values}, {tagged, {}}});
    EXPECT_FALSE(same->xattrsPending);
    EXPECT_EQ(tagged->tags, QStringList({"Work"}));
    EXPECT_EQ(view->count("reloadItem"), 1);
    EXPECT_TRUE(view->calls.contains("reloadItem(" + tagged->key() + ",row)"));
    // The scroll position of 42 is put back later than the reload, so the test has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return view->count("restoreScroll(42)") == 1; }));
}
