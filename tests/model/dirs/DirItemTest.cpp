/*
 * Checks what a DirItem derives from its path, prefix, parent and section: ids, URLs, volume
 * identity, visibility, tags, icon and colour. Most tests build nodes on real folders in a
 * temporary directory, through folderNode() or DirItem::create(), and compare the derived values
 * at once. Tag and icon tests first write extended attributes, so they need a file system that
 * keeps them. Only the test of populating a node depends on the event loop and the recording view.
 */
#include "DirTreeFixture.h"

#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "platform/Trash.h"

#include <unistd.h>

using DirItemTest = DirTreeFixture;

TEST_F(DirItemTest, copyIsEqualAndPrefixesTellPlacesApart)
{
    const QString folder = temp.mkdir("Projects");
    const DirItemPtr node = folderNode(folder);
    const DirItemPtr copy = node->copy();
    EXPECT_EQ(*node, *copy);
    EXPECT_EQ(node->id(), copy->id());
    EXPECT_EQ(node->children, copy->children);

    // The same folder under another section prefix is another place, so its id must differ.
    const DirItemPtr favourite = folderNode(folder, "favorites:");
    EXPECT_NE(node->id(), favourite->id());
    // The id is computed from prefix plus path alone, so it comes out the same each time such a
    // node is made.
    EXPECT_EQ(node->id(), stableUUIDForString("home:" + folder));
}

TEST_F(DirItemTest, oneFolderAtTwoPlacesHasOneIdAndTwoChainIds)
{
    const QString shared = temp.mkdir("a/shared");
    const DirItemPtr a = folderNode(temp.filePath("a"));
    const DirItemPtr b = folderNode(temp.mkdir("b"));
    const DirItemPtr first = folderNode(shared, "home:", a);
    const DirItemPtr second = folderNode(shared, "home:", b);
    EXPECT_EQ(first->id(), second->id());
    EXPECT_NE(first->chainId(), second->chainId());
    // The chain id hashes the parent's key, a character 1 and the node's own key. The separator
    // keeps pairs apart that would otherwise join to the same text, such as "ab" + "c" and "a" +
    // "bc".
    EXPECT_EQ(first->chainId(), stableUUIDForString(a->key() + QChar(1) + first->key()));
}

TEST_F(DirItemTest, remotenessComesFromTheRemoteSection)
{
    const DirItemPtr remote
        = DirItem::create({.path = "https://dav.example.com/files", .prefix = "1:", .nodeType = "remote"});
    // Only the top node has the remote type. The deepest of the three levels below has to find it
    // through its parents.
    DirItemList chain = {remote};
    for (int level = 0; level < 3; ++level)
        chain.push_back(
            DirItem::create({.path = "/x" + QString::number(level), .prefix = "1:", .parent = chain.back()}));
    EXPECT_TRUE(chain.back()->isRemote());
    const DirItemPtr share
        = DirItem::create({.path = "smb://server/share", .prefix = "2:", .nodeType = "nd"});
    // A share in the nd section is not remote in this sense, although it has a server address.
    EXPECT_FALSE(share->isRemote());
}

TEST_F(DirItemTest, volumeIdentities)
{
    const DirItemPtr device = DirItem::create({.prefix = "idevice-00008030-ABC:", .nodeType = "idevice"});
    // The udid is taken from the prefix without its final colon and lower-cased. QUrl lower-cases
    // hosts as well, so node and URL yield the same identity.
    EXPECT_EQ(device->volumeID(), QString("idevice:00008030-abc"));
    EXPECT_EQ(volumeIDForURL(QUrl("idevice://00008030-ABC/DCIM")), device->volumeID());

    const DirItemPtr share = DirItem::create({.path = "/mnt/share", .prefix = "3:", .nodeType = "nd"});
    // With no creation date known, the address the share is mounted from identifies it,
    // lower-cased including its path.
    share->remountUrl = QUrl("smb://server/Share");
    EXPECT_EQ(share->volumeID(), QString("share:smb://server/share"));
    // A creation date takes precedence over the address. It is written as seconds since the start
    // of 2001 UTC, so 2 January 2001 gives one day, 86400.
    share->rootCreated = QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(share->volumeID(), QString("share:share@86400.000000"));

    // With neither date nor address, the path is the last resort.
    const DirItemPtr unknown = DirItem::create({.path = "/mnt/other", .prefix = "4:", .nodeType = "nd"});
    EXPECT_EQ(unknown->volumeID(), QString("share:/mnt/other"));

    // Whatever lies below the volume's own folder is cut off, so each path on an unmounted volume
    // gives one key.
    EXPECT_EQ(unresolvedVolumeKey("/Volumes/Backup/Photos/2020"), QString("unresolved:/Volumes/Backup"));
    EXPECT_EQ(unresolvedVolumeKey("/Volumes/Backup"), QString("unresolved:/Volumes/Backup"));
    // A folder on the root file system has no volume identity of its own.
    EXPECT_EQ(volumeIDForURL(QUrl::fromLocalFile(temp.path())), std::nullopt);
}

TEST_F(DirItemTest, virtualNodesGetPrefixURLsAndReadNothing)
{
    const DirItemPtr colour = DirItem::create({.prefix = "tag6:"});
    EXPECT_EQ(colour->destinationUrl, QUrl("tag6:///"));
    EXPECT_TRUE(colour->tags.isEmpty());
    EXPECT_FALSE(colour->xattrsPending);

    // A space cannot occur in a scheme, so a text tag's prefix goes into the path under the fixed
    // scheme texttag.
    const DirItemPtr text = DirItem::create({.prefix = "tag-Work item:"});
    EXPECT_EQ(text->destinationUrl.scheme(), QString("texttag"));
    EXPECT_EQ(text->destinationUrl.path(), QString("/tag-Work item:"));

    // Tags that differ only in case lead to places of their own.
    const QStringList prefixes {"tag-Work:", "tag-work:", "tag-WORK:", "tag-Ünïcode:", "tag-ünïcode:"};
    QSet<QUrl> destinations;
    for (const QString& prefix : prefixes) {
        const DirItemPtr node = DirItem::create({.prefix = prefix});
        EXPECT_TRUE(node->destinationUrl.isValid()) << qPrintable(prefix);
        destinations.insert(node->destinationUrl);
    }
    EXPECT_EQ(destinations.size(), prefixes.size());
}

TEST_F(DirItemTest, hiddenChildrenAndVisibleRoots)
{
    const QString hidden = temp.mkdir(".config");
    const QString listed = temp.mkdir("Listed");
    // The .hidden file names entries of its folder to be hidden, so Listed is hidden without a
    // leading dot.
    temp.write(".hidden", "Listed\n");
    const DirItemPtr root = folderNode(hidden);
    // The same .config folder is shown as a root and hidden under a parent: a place put into the
    // sidebar itself must stay visible.
    EXPECT_FALSE(root->isHidden);
    const DirItemPtr parent = folderNode(temp.path());
    EXPECT_TRUE(folderNode(hidden, "home:", parent)->isHidden);
    EXPECT_TRUE(folderNode(listed, "home:", parent)->isHidden);
    EXPECT_FALSE(folderNode(temp.mkdir("Shown"), "home:", parent)->isHidden);
}

TEST_F(DirItemTest, documentContainersFollowTheSetting)
{
    const QString container = temp.mkdir("Library/Mobile Documents/iCloud~com~example~Notes/Documents");
    // Has the same layout as the container above, but its folder name marks the drive itself,
    // which does not count as a container.
    const QString drive = temp.mkdir("Library/Mobile Documents/com~apple~CloudDocs/Documents");
    EXPECT_TRUE(folderNode(container)->isDocumentContainer);
    EXPECT_EQ(folderNode(container)->iconName(), QString("suitcase"));
    EXPECT_FALSE(folderNode(drive)->isDocumentContainer);
    Preferences::shared().setContainersInICloud(false);
    EXPECT_FALSE(folderNode(container)->isDocumentContainer);
}

TEST_F(DirItemTest, tagAttributeGivesTagsColoursAndLabel)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()));
    const QString folder = temp.mkdir("Tagged");
    // A tag is stored as its name, a newline and its colour number; Project has no colour. Red and
    // Rouge share number 6, so the colour appears once while both names are kept.
    writeTags(folder, {"Red\n6", "Rouge\n6", "Project"});
    const DirItem::XattrValues values = readXattrValues(QUrl::fromLocalFile(folder), std::nullopt, false);
    EXPECT_EQ(values.tags, QStringList({"Red\n6", "Rouge\n6", "Project"}));
    EXPECT_EQ(values.colorTagNumbers, QList<qint64>({6}));
    EXPECT_EQ(values.colorTags.size(), 1);
    EXPECT_EQ(values.labelNumber, 6);

    writeTags(folder, {"Blue\n4", "Red\n6"});
    // The second argument is the label already known. 2 is not among the colours 4 and 6, so the
    // last tag's colour, 6, is taken; 4 is among them and stays.
    EXPECT_EQ(readXattrValues(QUrl::fromLocalFile(folder), 2, false).labelNumber, 6);
    EXPECT_EQ(readXattrValues(QUrl::fromLocalFile(folder), 4, false).labelNumber, 4);
    writeTags(folder, {"Project"});
    // With no coloured tag there is nothing to contradict the known label, so 2 stays.
    EXPECT_EQ(readXattrValues(QUrl::fromLocalFile(folder), 2, false).labelNumber, 2);

    // A malformed attribute reads as no tags.
    ExtendedAttributes::set(folder, TagTables::userTagsAttributeName, "junk");
    EXPECT_TRUE(readXattrValues(QUrl::fromLocalFile(folder), std::nullopt, false).tags.isEmpty());

    // The sidebar reads tags within the same bounds as the file list.
    QStringList many;
    // Must stay above TagVocabulary::maximumTagCount, or the cut would not be exercised. The first
    // tags are kept, in their order.
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("t%1").arg(i);
    writeTags(folder, many);
    EXPECT_EQ(readXattrValues(QUrl::fromLocalFile(folder), std::nullopt, false).tags,
        many.first(TagVocabulary::maximumTagCount));
}

TEST_F(DirItemTest, ownIconComesAndGoesButCreatorsIconStays)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()));
    const QString folder = temp.mkdir("Iconic");
    const QByteArray json = R"({"sym":"star"})";
    // Written before the node is made, because creation is when the node reads its icon here.
    ExtendedAttributes::set(folder, "com.apple.icon.folder#S", json);
    const DirItemPtr node = folderNode(folder);
    EXPECT_EQ(node->customIcon, QString("star"));
    EXPECT_TRUE(node->isIconCustomized);

    // Empty values stand for an attribute that has gone, so the icon that came from it goes too.
    node->applyXattrValues({}, true);
    EXPECT_EQ(node->customIcon, std::nullopt);

    // This icon was passed in by the creator and does not come from the attribute, so the same
    // empty values leave it alone.
    const DirItemPtr given
        = DirItem::create({.path = folder, .prefix = "home:", .customIcon = QString("network")});
    given->applyXattrValues({}, true);
    EXPECT_EQ(given->customIcon, QString("network"));
}

TEST_F(DirItemTest, iconNames)
{
    const DirItemPtr parent = folderNode(temp.path());
    struct Case
    {
        QString name;
        // Known folder names are matched with regard to case: Documents has its own icon, while
        // documents is a plain folder.
        QString icon;
    } cases[] = {{"Documents", "doc.on.doc"}, {"documents", "folder"}, {"Music", "music.note.list"},
        {"DCIM", "photo"}, {"Україна", "tryzub"}, {"Plain", "folder"}};
    for (const Case& c : cases)
        EXPECT_EQ(folderNode(temp.mkdir(c.name), "home:", parent)->iconName(), c.icon) << qPrintable(c.name);

    // Being an app outranks the file extension: pack.zip gets shippingbox, while an ordinary zip
    // gets doc.zipper.
    const DirItemPtr archive
        = DirItem::create({.path = temp.write("pack.zip"), .prefix = "home:", .isApp = true});
    EXPECT_EQ(archive->iconName(), QString("shippingbox"));
    EXPECT_EQ(
        DirItem::create({.path = temp.write("b.zip"), .prefix = "home:"})->iconName(), QString("doc.zipper"));
    const DirItemPtr rating = DirItem::create({.prefix = "rating2:"});
    rating->isRatingNode = true;
    EXPECT_EQ(rating->iconName(), QString());
    // The path does not exist, so the icon follows from the name alone.
    const DirItemPtr home = DirItem::create({.path = "/nowhere", .prefix = "x:", .name = QString("Home")});
    EXPECT_EQ(home->iconName(), QString("house"));
    // An icon given at creation wins over whatever the folder would otherwise show.
    const DirItemPtr given
        = DirItem::create({.path = temp.path(), .prefix = "x:", .customIcon = QString("network")});
    EXPECT_EQ(given->iconName(), QString("network"));
}

TEST_F(DirItemTest, colourIndexFromTheSectionOrder)
{
    QList<TreeOrderItem2> order = Preferences::shared().treeOrder();
    // The other sections are set to 0, so a 5 can only have come from home.
    for (TreeOrderItem2& item : order)
        item.colorIndex = item.id == "home" ? 5 : 0;
    Preferences::shared().setTreeOrder(order);
    const DirItemPtr root = DirItem::create({.path = temp.path(), .prefix = "home:", .nodeType = "home"});
    const DirItemPtr child = folderNode(temp.mkdir("c"), "home:", root);
    EXPECT_EQ(root->colorIndex(), 5);
    EXPECT_EQ(child->colorIndex(), 0);
    Preferences::shared().setFoldersInheritColor(true);
    // The same child node answers 5 once the setting is on, so the index is worked out on each
    // call and not kept from creation.
    EXPECT_EQ(child->colorIndex(), 5);
    EXPECT_EQ(DirItem::create({.prefix = "y:", .nodeType = "nosuchsection"})->colorIndex(), 0);
}

TEST_F(DirItemTest, finishingAPopulationRefreshesRowsThenRunsTheListingAskedForMeanwhile)
{
    temp.mkdir("Work/One");
    const DirItemPtr node = folderNode(temp.filePath("Work"));
    node->populated = true;
    DirTree::shared().allData.push_back(node);
    // Marks the node as expanded in the recording view, the state in which its rows would be on
    // show.
    view->expanded.insert(node->key());

    node->setIsPopulating(true);
    // Starting twice updates the disclosure twice and reloads no rows; the reload belongs to the
    // end of a population.
    node->setIsPopulating(true);
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(view->count("updateDisclosure"), 2);
    EXPECT_EQ(view->count("reloadPreservingExpansion"), 0);

    // Stands for a listing asked for while one was running. Ending the population has to clear the
    // flag and start that listing, or the child One would never be found.
    node->repopulateWhenDone = true;
    node->setIsPopulating(false);
    // The listing asked for may end, and reload the rows again, before the wait looks.
    ASSERT_TRUE(waitUntil([&] { return view->count("reloadPreservingExpansion") >= 1; }));
    EXPECT_FALSE(node->repopulateWhenDone);
    // The new listing finds the folder's child and applies it.
    ASSERT_TRUE(
        waitUntil([&] { return node->children && node->children->size() == 1 && !node->isPopulating(); }));
    // Once for the population that finished, once for the listing it ran.
    EXPECT_LE(view->count("reloadPreservingExpansion"), 2);
}

// A Trash's folder opened by its path is the Trash, with what is inside it; a folder that only has
// "Trash" in its name is not.
TEST_F(DirItemTest, aTrashFolderOpenedByItsPathIsInTheTrash)
{
    // Only the path is set, with no prefix or section, so the answer has to come from the path
    // itself.
    const auto at = [](const QString& path) {
        DirItem::Init init;
        init.path = path;
        return DirItem::create(init)->isInTrash;
    };
    // A volume's Trash is named for the user in one of two forms, .Trash-uid or .Trash/uid; both
    // are tried with the uid running the test.
    const QString uid = QString::number(::getuid());
    EXPECT_TRUE(at(Trash::homeTrashFilesPath()));
    EXPECT_TRUE(at(Trash::homeTrashFilesPath() + QStringLiteral("/old folder")));
    EXPECT_TRUE(at(QStringLiteral("/media/usb/.Trash-") + uid + QStringLiteral("/files/a")));
    EXPECT_TRUE(at(QStringLiteral("/media/usb/.Trash/") + uid + QStringLiteral("/files")));
    // The info folder lies beside files in the Trash and holds none of its contents.
    EXPECT_FALSE(at(Trash::homeTrashDirectory() + QStringLiteral("/info")));
    EXPECT_FALSE(at(QStringLiteral("/home/someone/Trash files")));
    // "filesX" begins with "files" but is another folder, so whole path components have to be
    // compared, not just leading text.
    EXPECT_FALSE(at(QStringLiteral("/media/usb/.Trash-") + uid + QStringLiteral("/filesX")));
}
