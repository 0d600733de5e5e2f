/*
 * Checks how sidebar nodes get their children. Some tests call loadChildren directly and look at
 * the list it returns; others go through populateNode or repopulateNode of the shared tree, wait
 * until the node is idle and then read its state and the calls the recording view kept. The
 * children are optional, and the difference counts: no list means nothing to expand, while an
 * empty list still gives the node a disclosure. The fixture supplies a fresh tree over a temporary
 * home folder for each test.
 */
#include "DirTreeFixture.h"
#include "model/utilities/SharedObjects.h"

#include "model/devices/IDeviceManager.h"
#include "model/dirs/DirPopulation.h"
#include "model/dirs/LinkTargetProbes.h"
#include "platform/FileSystem.h"
#include "support/FolderAfcClient.h"

#include <stdexcept>

#include <sys/stat.h>

using DirPopulationTest = DirTreeFixture;

namespace {

// A missing list and an empty one both give an empty result, so tests that depend on the
// difference look at `children` itself.
QStringList childNames(const DirItemPtr& node)
{
    QStringList result;
    if (node->children) {
        for (const DirItemPtr& child : *node->children)
            result << child->originalName;
    }
    return result;
}

} // namespace

TEST_F(DirPopulationTest, childrenAreFoldersArchivesAndLinksInChildOrder)
{
    temp.mkdir("Work/photos 10");
    temp.mkdir("Work/photos 9");
    temp.mkdir("Work/.cache");
    temp.mkdir("Work/Alpha/inner");
    temp.write("Work/notes.txt");
    temp.write("Work/bundle.zip");
    const QString target = temp.mkdir("Elsewhere");
    temp.symlink(target, "Work/shortcut");
    // A link to itself cannot be resolved, so it must drop out of the listing, as the plain file
    // notes.txt does.
    temp.symlink(temp.filePath("Work/loop"), "Work/loop");
    const DirItemPtr node = folderNode(temp.filePath("Work"));

    const std::optional<DirItemList> children = loadChildren(node, ChildOrderSettings::current());
    ASSERT_TRUE(children);
    node->children = children;
    // Numbers are compared by value, which puts 9 before 10, and the hidden folder goes last.
    EXPECT_EQ(childNames(node),
        QStringList({"Alpha", "bundle.zip", "photos 9", "photos 10", "shortcut", ".cache"}));

    const DirItemPtr link = (*children)[4];
    // The node takes the path of the target, but its prefix and originalUrl come from the link's
    // own place. A target reached by two links therefore gives two distinct prefixes.
    EXPECT_EQ(link->path, target);
    EXPECT_EQ(link->prefix, hashPrefix(fileURL(temp.filePath("Work/shortcut"), true)));
    EXPECT_EQ(link->customIcon, QString("arrowshape.turn.up.forward"));
    EXPECT_EQ(link->originalUrl, fileURL(temp.filePath("Work/shortcut"), true));
    // Alpha has something to expand, photos 9 has not.
    EXPECT_TRUE((*children)[0]->children.has_value());
    // The listing looks one level ahead: Alpha holds "inner" and gets a list, while the empty
    // "photos 9" gets none.
    EXPECT_FALSE((*children)[2]->children.has_value());
    EXPECT_TRUE((*children)[1]->isArchive);
    EXPECT_FALSE((*children)[1]->children.has_value());
    // The prefix is polled for because it may enter the tree's table after loadChildren has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return DirTree::shared().prefixes.contains(link->prefix); }));
}

TEST_F(DirPopulationTest, archivesSearchesAndEmptyFoldersHaveNoChildren)
{
    const DirItemPtr archive = DirItem::create({.path = temp.mkdir("fake.zip"), .prefix = "home:"});
    EXPECT_FALSE(loadChildren(archive, ChildOrderSettings::current()).has_value());
    const DirItemPtr plain = folderNode(temp.mkdir("plain"));
    temp.write("plain/readme.txt");
    // The folder is not empty on disk, but a text file makes no node, so there is nothing to
    // expand.
    EXPECT_FALSE(loadChildren(plain, ChildOrderSettings::current()).has_value());

    const QString searches = temp.mkdir("Library/Saved Searches");
    const DirItemPtr searchRoot
        = DirItem::create({.path = searches, .prefix = "searches:", .nodeType = "searches"});
    const auto none = loadChildren(searchRoot, ChildOrderSettings::current());
    ASSERT_TRUE(none);
    // Unlike a plain folder, the searches root keeps a list even with nothing in it.
    EXPECT_TRUE(none->empty());
    temp.write("Library/Saved Searches/b 10.savedSearch");
    temp.write("Library/Saved Searches/b 9.savedSearch");
    temp.write("Library/Saved Searches/other.txt");
    const auto found = loadChildren(searchRoot, ChildOrderSettings::current());
    ASSERT_TRUE(found && found->size() == 2);
    // The suffix is cut from the shown name, other.txt is left out, and 9 again comes before 10.
    EXPECT_EQ(*(*found)[0]->name, QString("b 9"));
    EXPECT_TRUE((*found)[0]->isSearchNode);
}

TEST_F(DirPopulationTest, favouritesFollowTheUsersOrderAndCarryNoLinkSymbol)
{
    const QString favourites = temp.mkdir("Favorites");
    const QString a = temp.mkdir("targets/A");
    const QString b = temp.mkdir("targets/B");
    const QString c = temp.mkdir("targets/C");
    temp.symlink(a, "Favorites/A");
    temp.symlink(b, "Favorites/B");
    temp.symlink(c, "Favorites/C");
    workingFolders().setFavoritesFolderURL(fileURL(favourites, true));
    Preferences::shared().setReorderFavorites(true);
    // The order names C and A but not B. The named ones come first as listed, and B follows them.
    Preferences::shared().setFavoritesOrder(
        QList<QUrl> {fileURL(favourites + "/C", true), fileURL(favourites + "/A", true)});

    const DirItemPtr root
        = DirItem::create({.path = favourites, .prefix = "favorites:", .nodeType = "favorites"});
    root->children = loadChildren(root, ChildOrderSettings::current());
    EXPECT_EQ(childNames(root), QStringList({"C", "A", "B"}));
    EXPECT_EQ((*root->children)[0]->customIcon, std::nullopt);
}

TEST_F(DirPopulationTest, populationAppliesOnceAndReloadsTheSidebars)
{
    temp.mkdir("Work/One");
    temp.mkdir("Empty");
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    tree.populateNode(tree.allData, home->key(), false, false, false);
    ASSERT_TRUE(waitForIdle(home));
    EXPECT_TRUE(home->populated);
    EXPECT_EQ(childNames(home), QStringList({"Empty", "Work"}));
    EXPECT_TRUE(view->calls.contains("reloadItem(" + home->key() + ",children)"));

    // Index 0 is "Empty", which sorts before "Work".
    const DirItemPtr empty = (*home->children)[0];
    tree.populateNode(tree.allData, empty->key(), false, false, false);
    ASSERT_TRUE(waitForIdle(empty));
    // Populated without a list means that the folder was read and held nothing to show, which
    // differs from a folder not yet read.
    EXPECT_TRUE(empty->populated);
    EXPECT_FALSE(empty->children.has_value());

    // A vanished folder stays unlisted and can be asked again.
    const DirItemPtr gone = folderNode(temp.filePath("Gone"), "home:", home);
    home->children->push_back(gone);
    tree.populateNode(tree.allData, gone->key(), false, true, false);
    ASSERT_TRUE(waitForIdle(gone));
    EXPECT_FALSE(gone->populated);
}

TEST_F(DirPopulationTest, boundedPopulationOfACollapsedParentListsNothing)
{
    temp.mkdir("Work/One");
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    const DirItemPtr work = folderNode(temp.filePath("Work"), "home:", home);
    home->children = DirItemList {work};
    // The last argument asks for the bounded kind of population, which looks at whether the parent
    // is expanded. The same call is repeated below once home's key is in the view's expanded set,
    // and then it lists.
    tree.populateNode(tree.allData, work->key(), false, false, true);
    ASSERT_TRUE(waitForIdle(work));
    EXPECT_FALSE(work->populated);

    view->expanded.insert(home->key());
    tree.populateNode(tree.allData, work->key(), false, false, true);
    ASSERT_TRUE(waitForIdle(work));
    EXPECT_TRUE(work->populated);
    EXPECT_EQ(childNames(work), QStringList({"One"}));
}

TEST_F(DirPopulationTest, aDrawnFolderOfThousandsOfChildrenMakesTheirNodesWhenItExpands)
{
    // Folders and archives in turn, one more than a collapsed row makes nodes for, and a folder of
    // exactly that many.
    const auto fill = [&](const QString& folder, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1/item %2").arg(folder).arg(i);
            if (i % 2 == 0)
                temp.mkdir(name);
            else
                temp.write(name + QStringLiteral(".zip"));
        }
        // The text file makes no node and must not count. If it did, "Exact" would be one over the
        // limit and would be deferred as well.
        temp.write(folder + QStringLiteral("/notes.txt"));
    };
    fill(QStringLiteral("Many"), childrenMadeWhileCollapsed + 1);
    fill(QStringLiteral("Exact"), childrenMadeWhileCollapsed);
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    const DirItemPtr many = folderNode(temp.filePath("Many"), "home:", home);
    const DirItemPtr exact = folderNode(temp.filePath("Exact"), "home:", home);
    home->children = DirItemList {exact, many};
    // Without this the bounded calls below would list nothing, since the parent would count as
    // collapsed.
    view->expanded.insert(home->key());

    const auto expectDeferred = [&] {
        EXPECT_FALSE(many->populated);
        EXPECT_TRUE(many->childrenDeferred);
        // The list must be present though empty: it gives the row its disclosure, and so the user
        // a way to expand it.
        EXPECT_TRUE(many->children && many->children->empty());
    };
    // Drawn: a disclosure and no nodes; drawn again or told of a change, still none.
    tree.populateNode(tree.allData, many->key(), false, false, true);
    ASSERT_TRUE(waitForIdle(many));
    expectDeferred();
    EXPECT_TRUE(view->calls.contains("reloadItem(" + many->key() + ",children)"));
    tree.populateNode(tree.allData, many->key(), false, false, true);
    ASSERT_TRUE(waitForIdle(many));
    expectDeferred();
    temp.mkdir("Many/item new");
    tree.repopulateNode(tree.allData, many->key(), true);
    ASSERT_TRUE(waitForIdle(many));
    expectDeferred();

    // Expanded: every child, in child order.
    tree.populateNode(tree.allData, many->key(), false, true, false);
    ASSERT_TRUE(waitForIdle(many));
    EXPECT_TRUE(many->populated);
    EXPECT_FALSE(many->childrenDeferred);
    const QStringList names = childNames(many);
    // The limit plus one came from fill and one more is "item new", made while the node was
    // deferred. So expanding reads the folder afresh.
    ASSERT_EQ(names.size(), qsizetype(childrenMadeWhileCollapsed + 2));
    EXPECT_EQ(names.mid(0, 4), QStringList({"item 0", "item 1.zip", "item 2", "item 3.zip"}));
    EXPECT_EQ(names.last(), QString("item new"));
    EXPECT_TRUE((*many->children)[1]->isArchive);

    // The same bounded call as for "Many", but at the limit itself: the nodes are made straight
    // away, so the limit is inclusive.
    tree.populateNode(tree.allData, exact->key(), false, false, true);
    ASSERT_TRUE(waitForIdle(exact));
    EXPECT_TRUE(exact->populated);
    EXPECT_FALSE(exact->childrenDeferred);
    EXPECT_EQ(childNames(exact).size(), qsizetype(childrenMadeWhileCollapsed));
}

TEST_F(DirPopulationTest, populatingAPopulatedNodeOnlyClearsTheFlag)
{
    const DirItemPtr node = folderNode(temp.mkdir("x"));
    node->populated = true;
    node->setIsPopulating(true);
    populateChildren(node, false, false);
    // The flag is checked without waiting, so it must be cleared before the call returns. A flag
    // left set would look like a load that never ends.
    EXPECT_FALSE(node->isPopulating());
}

TEST_F(DirPopulationTest, deviceFoldersComeFromTheFileServiceAndBadNamesAreRefused)
{
    auto service = std::make_shared<FolderAfcClient>(temp.mkdir("phone"));
    temp.mkdir("phone/DCIM/100APPLE");
    temp.mkdir("phone/Books");
    temp.write("phone/file.jpg");
    // A name holding "/" would reach a real folder deeper down: it is refused all the same.
    service->listAlso("/", {"DCIM/100APPLE", QString("nul") + QChar(0) + "x"});
    IDeviceManager::shared().deviceConnected(std::make_shared<ConnectedIDevice>(
        ConnectedIDevice {"UDID1", "Phone", service, {}, IDeviceConnectionType::usb, {}}));

    const DirItemPtr root = DirItem::create({.prefix = "idevice-UDID1:", .nodeType = "idevice"});
    const auto children = loadChildren(root, ChildOrderSettings::current());
    ASSERT_TRUE(children);
    // Books and DCIM remain. file.jpg is no folder, and the two extra names are refused, one for
    // its slash and one for its null character.
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0]->path, QString("/Books"));
    EXPECT_EQ((*children)[1]->destinationUrl, QUrl("idevice://UDID1/DCIM"));

    const DirItemPtr books = (*children)[0];
    EXPECT_FALSE(loadChildren(books, ChildOrderSettings::current()).has_value());
    const DirItemPtr missing = DirItem::create({.path = "/Nope", .prefix = "idevice-UDID1:", .parent = root});
    // A folder that cannot be read throws, while the empty Books above returns no list. The caller
    // can thus tell a failure from an empty folder.
    EXPECT_THROW(loadChildren(missing, ChildOrderSettings::current()), AfcError);

    IDeviceManager::shared().deviceDisconnected("UDID1");
    // Once the device is gone the result is no list, not an exception.
    EXPECT_FALSE(loadChildren(root, ChildOrderSettings::current()).has_value());
}

TEST_F(DirPopulationTest, unreadableAndNonUTF8EntriesKeepTheTreeCorrect)
{
    const QString folder = temp.mkdir("odd");
    // A name that is not UTF-8 keeps its bytes, so its node leads back to the folder.
    const QByteArray raw = encodedFileName(folder) + "/bad\xff\xfe";
    // The system call takes the bytes as they are. 0xff and 0xfe occur nowhere in valid UTF-8, so
    // the name would not survive an ordinary conversion through text.
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    temp.mkdir("odd/good");
    const DirItemPtr node = folderNode(folder);
    node->children = loadChildren(node, ChildOrderSettings::current());
    EXPECT_EQ(childNames(node), QStringList({decodedFileName("bad\xff\xfe"), "good"}));
    // The decoded name has to encode back to the very same bytes; otherwise the node's path would
    // lead to no folder.
    EXPECT_EQ(encodedFileName(node->children->front()->path), raw);

    // Opening a file as a folder fails, and that is reported in a field of its own, apart from the
    // answer for a folder without children.
    EXPECT_TRUE(folderHasChildren(fileURL(temp.write("not-a-folder"), true)).openFailed);
}
