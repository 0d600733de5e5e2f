/*
 * Checks which operation a drop on the sidebar leads to, and what data a drag out of it carries.
 * The decision tests call plain functions on nodes and items made by hand, so their paths need not
 * exist. dropOperationFor picks an operation from the keys, the offered actions and the volumes,
 * while validateSidebarDrop keeps, changes or refuses the one in its context according to the
 * target. Two further tests use real folders: one sends drag events to the outline's viewport, the
 * other builds the data of a device folder. These two change shared settings and put them back at
 * their end.
 */
#include "SidebarFixture.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "model/devices/IDeviceManager.h"
#include "model/operations/DropRules.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"
#include "views/sidebar/MyOutlineView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

namespace {

// The children are an empty list, set explicitly. Nothing is read from the disk, and the flags
// that make a node special are set by each test.
DirItemPtr folderNode(const QString& path, const QString& prefix = QStringLiteral("home:"))
{
    return DirItem::create({.path = path, .prefix = prefix, .children = DirItemList()});
}

// The parent is what stands before the last slash: "/fav/Work" gives "/fav", the favourites path
// that onto() sets, which makes the item a favourite. Device 1 is the volume the operation test
// compares with.
SidebarDraggedItem dragged(const QString& path, bool isFolder = true)
{
    SidebarDraggedItem item;
    item.path = path;
    item.resolvedPath = path;
    item.parentPath = path.left(path.lastIndexOf(QLatin1Char('/')));
    item.isFolder = isFolder;
    item.device = 1;
    return item;
}

// A context for a drop on the row itself. Move is the operation an ordinary folder would get, so a
// result of Copy, Link or None shows that the target changed it.
SidebarDropContext onto(const DirItemPtr& target)
{
    SidebarDropContext c;
    c.target = target;
    c.favoritesPath = QStringLiteral("/fav");
    c.folderOperation = SidebarDropOperation::Move;
    return c;
}

} // namespace

TEST(SidebarDrops, dropsOnRowsFollowTheTarget)
{
    const DirItemPtr plain = folderNode(QStringLiteral("/home/ann/Work"));
    // The root of the Trash and a folder inside it are both marked as in the Trash. Only the root
    // has the node type "trash", and that decides whether a drop is taken.
    const DirItemPtr trashRoot
        = folderNode(QStringLiteral("/home/ann/.local/share/Trash/files"), QStringLiteral("trash:"));
    trashRoot->isInTrash = true;
    trashRoot->nodeType = QStringLiteral("trash");
    const DirItemPtr inTrash
        = folderNode(QStringLiteral("/home/ann/.local/share/Trash/files/x"), QStringLiteral("trash:"));
    inTrash->isInTrash = true;
    const DirItemPtr search = folderNode(QStringLiteral("/s"));
    search->isSearchNode = true;
    const DirItemPtr unmounted = folderNode(QStringLiteral("smb://host/share"));
    unmounted->isUnmounted = true;
    const DirItemPtr app = folderNode(QStringLiteral("/opt/App"));
    app->isApp = true;
    const DirItemPtr archive = folderNode(QStringLiteral("/home/ann/a.zip"));
    archive->isArchive = true;
    const DirItemPtr readOnly = folderNode(QStringLiteral("/home/ann/r.rar"));
    readOnly->isArchive = true;
    readOnly->isReadOnlyArchive = true;
    const DirItemPtr favoritesRoot = folderNode(QStringLiteral("/fav"), QStringLiteral("favorites:"));
    // "Workshop" starts with the same letters as "Work" but does not lie inside it. Comparing
    // paths without the slash would take this for a drop of a folder into itself.
    const DirItemPtr similar = folderNode(QStringLiteral("/home/ann/Workshop"));
    const DirItemPtr inner = folderNode(QStringLiteral("/home/ann/Work/inner"));

    const auto folders = std::vector {dragged(QStringLiteral("/home/ann/Work"))};
    const auto files = std::vector {dragged(QStringLiteral("/home/ann/notes.txt"), false)};
    const auto other = std::vector {dragged(QStringLiteral("/tmp/Other"))};
    const auto favorite = std::vector {dragged(QStringLiteral("/fav/Work"))};

    struct Case
    {
        const char* name;
        DirItemPtr target;
        std::vector<SidebarDraggedItem> items;
        SidebarDropOperation expected;
    };
    // Each case starts from Move. A writable archive turns it into Copy and the favourites turn it
    // into Link, but for folders only: the same drop with a file is refused.
    const std::vector<Case> cases = {
        {"plain folder", plain, other, SidebarDropOperation::Move},
        {"folder onto itself", plain, folders, SidebarDropOperation::None},
        {"folder into its own subfolder", inner, folders, SidebarDropOperation::None},
        {"sibling whose name begins alike", similar, folders, SidebarDropOperation::Move},
        {"Trash root", trashRoot, other, SidebarDropOperation::Move},
        {"inside the Trash", inTrash, other, SidebarDropOperation::None},
        {"saved search", search, other, SidebarDropOperation::None},
        {"unmounted share", unmounted, other, SidebarDropOperation::None},
        {"application", app, other, SidebarDropOperation::None},
        {"writable archive", archive, other, SidebarDropOperation::Copy},
        {"read-only archive", readOnly, other, SidebarDropOperation::Move},
        {"folders onto the favourites", favoritesRoot, other, SidebarDropOperation::Link},
        {"a file onto the favourites", favoritesRoot, files, SidebarDropOperation::None},
        {"a favourite onto a folder", plain, favorite, SidebarDropOperation::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateSidebarDrop(onto(c.target), c.items).operation, c.expected) << c.name;

    // Between rows nothing lands, and without a row neither.
    SidebarDropContext between = onto(plain);
    between.childIndex = 0;
    EXPECT_EQ(validateSidebarDrop(between, other).operation, SidebarDropOperation::None);
    // A default context has no target, so the function must cope with a null node.
    EXPECT_EQ(validateSidebarDrop(SidebarDropContext {}, other).operation, SidebarDropOperation::None);
}

TEST(SidebarDrops, favouritesRearrangeWhenTheSettingIsOn)
{
    const DirItemPtr root = folderNode(QStringLiteral("/fav"), QStringLiteral("favorites:"));
    DirItemList children;
    for (const char* name : {"A", "B", "C"}) {
        const DirItemPtr child
            = folderNode(QStringLiteral("/data/") + QLatin1String(name), QStringLiteral("favorites:"));
        // The path leads to the folder itself, such as /data/A, while originalUrl is the entry in
        // the favourites folder, /fav/A. Rearranging goes by the entry, which is why the dragged
        // path is /fav/C.
        child->originalUrl = QUrl::fromLocalFile(QStringLiteral("/fav/") + QLatin1String(name));
        child->parent = root;
        children.push_back(child);
    }
    root->children = children;
    const auto draggedC = std::vector {dragged(QStringLiteral("/fav/C"))};

    SidebarDropContext onA = onto(children[0]);
    onA.parent = root;
    onA.reorderFavorites = true;
    const SidebarDropDecision decision = validateSidebarDrop(onA, draggedC);
    // A drop on A's row is turned into a drop between rows: the parent becomes the favourites root
    // and the index becomes 0, A's own place, so the item lands before A.
    EXPECT_EQ(decision.operation, SidebarDropOperation::Private);
    EXPECT_EQ(decision.retargetedParent, root);
    EXPECT_EQ(decision.retargetedIndex, 0);

    SidebarDropContext betweenFavorites = onto(root);
    betweenFavorites.reorderFavorites = true;
    // Index 1 is the gap between A and B. Plain folders refuse a drop between rows, but the
    // favourites root takes it for rearranging.
    betweenFavorites.childIndex = 1;
    EXPECT_EQ(validateSidebarDrop(betweenFavorites, draggedC).operation, SidebarDropOperation::Private);

    // With the setting off a favourite dropped on a favourite is refused like any drop of a favourite.
    onA.reorderFavorites = false;
    EXPECT_EQ(validateSidebarDrop(onA, draggedC).operation, SidebarDropOperation::None);

    QList<QUrl> shown;
    for (const DirItemPtr& child : children)
        shown << child->originalUrl;
    // C moved to index 0 turns A, B, C into C, A, B.
    const std::optional<QList<QUrl>> order = reorderedFavorites(shown, QStringLiteral("/fav/C"), 0);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, (QList<QUrl> {shown[2], shown[0], shown[1]}));
    // The index counts places in the list before the entry is taken out. For A, 3 means after the
    // last entry, which gives B, C, A. Once A is gone the list holds only two, so the place to
    // insert at is 2.
    EXPECT_EQ(*reorderedFavorites(shown, QStringLiteral("/fav/A"), 3),
        (QList<QUrl> {shown[1], shown[2], shown[0]}));
    // A path that is not among the shown favourites gives no order at all, not an unchanged one,
    // so the caller can tell that there is nothing to store.
    EXPECT_FALSE(reorderedFavorites(shown, QStringLiteral("/fav/Z"), 0));
}

TEST(SidebarDrops, operationComesFromTheKeysTheSourceAndTheVolumes)
{
    // The item lies on volume 1. In the calls below the fourth argument is the target's volume and
    // the last one is the "dropOperation" setting.
    const auto sameVolume = std::vector {dragged(QStringLiteral("/a/x"))};
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    EXPECT_EQ(dropOperationFor({}, all, sameVolume, 1, 1), SidebarDropOperation::Move);
    EXPECT_EQ(dropOperationFor(Qt::ControlModifier, all, sameVolume, 1, 1), SidebarDropOperation::Copy);
    EXPECT_EQ(dropOperationFor(Qt::ShiftModifier, all, sameVolume, 1, 1), SidebarDropOperation::Move);
    EXPECT_EQ(dropOperationFor(Qt::ControlModifier | Qt::ShiftModifier, all, sameVolume, 1, 1),
        SidebarDropOperation::Link);
    // With no key held, the choice falls back to what the source offers. With Shift held, Move is
    // asked for outright, and a source that offers only Copy gets a refusal instead of another
    // operation.
    EXPECT_EQ(dropOperationFor({}, Qt::CopyAction, sameVolume, 1, 1), SidebarDropOperation::Copy);
    EXPECT_EQ(
        dropOperationFor(Qt::ShiftModifier, Qt::CopyAction, sameVolume, 1, 1), SidebarDropOperation::None);
    // With "dropOperation" 2 an item from another volume is copied; an unknown volume counts as another.
    EXPECT_EQ(dropOperationFor({}, all, sameVolume, 2, 2), SidebarDropOperation::Copy);
    EXPECT_EQ(dropOperationFor({}, all, sameVolume, std::nullopt, 2), SidebarDropOperation::Copy);
    // The setting 2 changes nothing within a volume: item and target are both on 1, so it stays a
    // move.
    EXPECT_EQ(dropOperationFor({}, all, sameVolume, 1, 2), SidebarDropOperation::Move);
}

// Favourites are rearranged by dragging one onto another's row: it lands before that one.
TEST_F(SidebarFixture, droppingAFavouriteOnAnotherPutsItFirst)
{
    // The favourites are links to folders kept elsewhere, so rearranging them concerns the links.
    // The favourites folder must exist before the first link is made in it.
    for (const char* name : {"A", "B", "C"}) {
        temp.mkdir(QStringLiteral("data/") + QLatin1String(name));
        temp.mkdir(QStringLiteral("Favorites"));
        ASSERT_TRUE(QFile::link(temp.filePath(QStringLiteral("data/") + QLatin1String(name)),
            temp.filePath(QStringLiteral("Favorites/")) + QLatin1String(name)));
    }
    // The order matters: the setting and the folder come first, then the tree is reset so that its
    // section roots are built from them, and only then is the sidebar shown.
    Preferences::shared().setReorderFavorites(true);
    workingFolders().setFavoritesFolderURL(QUrl::fromLocalFile(temp.filePath(QStringLiteral("Favorites"))));
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    showSidebar();
    // The root is found by its id, which is derived from the prefix and the path together. Both
    // must be spelled exactly as the tree spells them, or nothing is found.
    const DirItemPtr root = findDirItem(DirTree::shared().allData,
        stableUUIDForString(QStringLiteral("favorites:") + temp.filePath(QStringLiteral("Favorites"))));
    ASSERT_TRUE(root);
    outline()->expand(rowOf(root));
    ASSERT_TRUE(waitUntil([&] { return rowNames(rowOf(root)).size() == 3; }));
    // The starting order is read from the view and not assumed, so the test does not depend on how
    // the folder happens to be listed.
    const QStringList before = rowNames(rowOf(root));
    const QModelIndex first = model()->index(0, 0, rowOf(root));

    // The events only borrow this data, so it must outlive all three of them and is deleted by the
    // test at the end.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(temp.filePath(QStringLiteral("Favorites/")) + before.last())});
    const QPoint target = outline()->visualRect(first).center();
    // A drop is the end of a sequence, so the viewport gets enter, move and drop in that order, at
    // the same point, with the same actions offered.
    QDragEnterEvent enter(target, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(outline()->viewport(), &enter);
    QDragMoveEvent move(target, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(outline()->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(target), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(outline()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The dragged last row must come first and the other two keep their order: rows A, B, C become
    // C, A, B.
    EXPECT_TRUE(waitUntil([&] {
        return rowNames(rowOf(root)) == QStringList {before.last(), before.first(), before.at(1)};
    }));

    delete data;
    // Preferences and working folders are shared by the whole process, so the keys and the folder
    // are cleared for the tests that follow.
    Preferences::shared().storage().remove(QStringLiteral("reorderFavorites"));
    Preferences::shared().storage().remove(QStringLiteral("favoritesOrder"));
    workingFolders().setFavoritesFolderURL(std::nullopt);
}

// A device folder dragged from the sidebar reaches another program as a local copy of the folder,
// written when that program asks for files; a whole device goes to this program's windows alone.
TEST(SidebarDrags, aDeviceFolderCarriesALocalCopyAndAWholeDeviceNoFile)
{
    const QString udid = QStringLiteral("00008030-00DD");
    TempDir phone;
    TempDir work;
    phone.write("DCIM/100APPLE/IMG_1.JPG", "1");
    // An ordinary temporary folder plays the phone's storage, so the device path /DCIM/100APPLE
    // stands for the folder of that name inside it.
    auto afc = std::make_shared<FolderAfcClient>(phone.path());
    auto device = std::make_shared<ConnectedIDevice>();
    device->udid = udid;
    device->afc = afc;
    IDeviceManager::shared().deviceConnected(device);
    // Read before the folder is replaced, so that the end of the test can restore it. set() takes
    // all three folders at once, so the two that do not change are passed back as they are.
    const std::optional<QUrl> saved = workingFolders().appWorkFolderURL();
    workingFolders().set(workingFolders().privateTrashFolderURL(), localFileURL(work.path()),
        workingFolders().favoritesFolderURL());
    // The writer has to be in place before the data is asked for its URLs, because it is what
    // makes the local files.
    Pasteboard::setPromiseWriter(writeDeviceItemsForDrop);

    DirItemPtr folder
        = DirItem::create({.prefix = "dev:", .name = QStringLiteral("100APPLE"), .nodeType = "idevice"});
    folder->destinationUrl = QUrl(QStringLiteral("idevice://") + udid + QStringLiteral("/DCIM/100APPLE"));
    // dragData hands over a plain pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(MyOutlineView::dragData(*folder));
    // This program's own reading of the data gives the device address itself and not a local copy.
    EXPECT_EQ(Pasteboard::itemURLs(data.get()), QList<QUrl> {folder->destinationUrl});
    // This is the request another program would make, and it sets off the copying. The result must
    // be one local folder with the device folder's name and its contents.
    const QList<QUrl> files = data->urls();
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(files[0].isLocalFile()) << files[0].toString().toStdString();
    EXPECT_EQ(QFileInfo(localFilePath(files[0])).fileName(), QStringLiteral("100APPLE"));
    EXPECT_EQ(fileContents(localFilePath(files[0]) + QStringLiteral("/IMG_1.JPG")), "1");
    // Reading from a device can be slow, so the copying must not call the device on the main
    // thread, even though the request for the URLs was made there.
    EXPECT_FALSE(afc->calledOnMainThread);

    DirItemPtr whole
        = DirItem::create({.prefix = "dev:", .name = QStringLiteral("Phone"), .nodeType = "idevice"});
    // An address with nothing after the slash means the device as a whole. Its data must not even
    // list the URI format, while this program can still read the address from it.
    whole->destinationUrl = QUrl(QStringLiteral("idevice://") + udid + QStringLiteral("/"));
    std::unique_ptr<QMimeData> wholeData(MyOutlineView::dragData(*whole));
    EXPECT_FALSE(wholeData->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(Pasteboard::itemURLs(wholeData.get()), QList<QUrl> {whole->destinationUrl});

    // Writer, work folder and device are all registered with shared objects, so each is taken back
    // before the temporary folders go away at the end of the test.
    Pasteboard::setPromiseWriter(nullptr);
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
    IDeviceManager::shared().deviceDisconnected(udid);
}
