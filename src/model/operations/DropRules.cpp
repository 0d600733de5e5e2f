/*
 * Decides what a drop of files does (move, copy, link, reorder or nothing) and starts the drops
 * made on the file table. For the sidebar, examineDraggedURLs gathers the facts about the dragged
 * items, and dropOperationFor and validateSidebarDrop decide from those facts. For the table,
 * planFileDrop checks the target and asks tableDropAction for the action, then performFileDrop
 * carries the plan out. Both ways compare volumes by the numbers dropFolderDevice gives, and a
 * volume it can't tell counts as a different one.
 */
#include "model/operations/DropRules.h"

#include "model/archives/ArchiveFormat.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/Volumes.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

// The number means something only when compared with another result of this function, as it is
// either a device number or a hash. Empty when the volume doesn't respond or the path can't be
// read.
std::optional<quint64> dropFolderDevice(const QString& path)
{
    // Asked before stat, which can block for a long time on a network mount whose server is gone.
    if (!volumeIsResponsive(path))
        return std::nullopt;
    struct stat info;
    if (::stat(encodedFileName(path).constData(), &info) != 0)
        return std::nullopt;
    // gvfs serves every share as a folder of one FUSE mount: each share is a volume of its own, so
    // a drag from one share to another copies as between any two servers.
    if (const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
        mount && mount->fileSystemType == u"fuse.gvfsd-fuse") {
        // For a mount at /run/user/1000/gvfs and a path /run/user/1000/gvfs/shareA/docs, this is
        // "shareA/docs" and the share is "shareA". Every folder below shareA so gets the same
        // number.
        const QString below
            = QDir(QDir::cleanPath(mount->mountPoint)).relativeFilePath(QDir::cleanPath(path));
        const QString share = below.section(u'/', 0, 0);
        // The mount point itself gives ".", which names no share, so it keeps the plain device
        // number. The hash seed is fixed, so that two calls for one share agree.
        if (!share.isEmpty() && share != u"." && share != u"..")
            return quint64(qHashMulti(0, quint64(info.st_dev), share));
    }
    return quint64(info.st_dev);
}

// Keeps the order of the URLs and leaves out those that aren't local. An item on a volume that
// doesn't respond is still listed, but only with what its path tells: no device, and its own path
// as the resolved one.
std::vector<SidebarDraggedItem> examineDraggedURLs(const QList<QUrl>& urls)
{
    std::vector<SidebarDraggedItem> items;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        SidebarDraggedItem item;
        item.path = QDir::cleanPath(localFilePath(url));
        item.resolvedPath = item.path;
        item.parentPath = QFileInfo(item.path).path();
        if (volumeIsResponsive(item.path)) {
            // A link to a folder is dropped as a folder; the link itself is what moves.
            item.isFolder = pathIsFolder(item.path);
            // Empty when the path can't be resolved, as for a broken link; the item's own path
            // then stands in.
            const QString resolved = canonicalFilePath(item.path);
            if (!resolved.isEmpty())
                item.resolvedPath = resolved;
            // The device of the folder that holds the item, not of the item: a dragged link may
            // point to another volume, yet moving it only moves the entry in its folder.
            item.device = dropFolderDevice(item.parentPath);
        }
        items.push_back(item);
    }
    return items;
}

// The modifiers narrow the allowed actions instead of overriding them: Ctrl with Copy and Move
// allowed gives Copy, but with only Move allowed nothing is left and the drop is refused.
SidebarDropOperation dropOperationFor(Qt::KeyboardModifiers modifiers, Qt::DropActions allowed,
    const std::vector<SidebarDraggedItem>& items, std::optional<quint64> destinationDevice,
    qint64 dropOperationSetting)
{
    // The user's wish first: Ctrl copies, Shift moves, both link (the desktop's convention).
    const Qt::KeyboardModifiers wish = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
    if (wish == (Qt::ControlModifier | Qt::ShiftModifier))
        allowed &= Qt::LinkAction;
    else if (wish == Qt::ControlModifier)
        allowed &= Qt::CopyAction;
    else if (wish == Qt::ShiftModifier)
        allowed &= Qt::MoveAction;
    if (allowed == Qt::IgnoreAction)
        return SidebarDropOperation::None;
    // A single action left over is taken as it is, so a move asked for with Shift stays a move
    // even across volumes.
    if (allowed == Qt::CopyAction)
        return SidebarDropOperation::Copy;
    if (allowed == Qt::LinkAction)
        return SidebarDropOperation::Link;
    if (allowed == Qt::MoveAction)
        return SidebarDropOperation::Move;
    if (!(allowed & Qt::MoveAction))
        return allowed & Qt::CopyAction ? SidebarDropOperation::Copy : SidebarDropOperation::Link;
    // One item from elsewhere makes the whole drop a copy: devices 5, 5 and 7 dropped on device 5
    // are all copied. An unknown device on either side does the same.
    if ((allowed & Qt::CopyAction) && dropOperationSetting == 2) {
        for (const SidebarDraggedItem& item : items) {
            if (!item.device || !destinationDevice || *item.device != *destinationDevice)
                return SidebarDropOperation::Copy;
        }
    }
    return SidebarDropOperation::Move;
}

// The order of the tests matters, as the first that applies decides: reordering favorites, targets
// that take nothing, the Trash, archives, and last the plain folders.
SidebarDropDecision validateSidebarDrop(
    const SidebarDropContext& c, const std::vector<SidebarDraggedItem>& items)
{
    SidebarDropDecision decision;
    if (!c.target)
        return decision;
    const DirItem& t = *c.target;
    const QString ownFolder = QFileInfo(urlPath(t.originalUrl)).path();
    const QString destination = urlPath(t.destinationUrl);
    // A favorite is a row whose own entry lies directly in the favorites folder, wherever it
    // leads; the root is the row that leads to that folder. Hence one test uses originalUrl and
    // the other destinationUrl.
    const bool isFavorite = c.favoritesPath && ownFolder == *c.favoritesPath;
    const bool isFavoritesRoot = c.favoritesPath && destination == *c.favoritesPath;
    bool skipBetweenRowsTest = false;

    if (c.reorderFavorites && (isFavorite || isFavoritesRoot)) {
        const bool favoritesDrag
            = std::any_of(items.begin(), items.end(), [&](const SidebarDraggedItem& item) {
                  // The favorites folder itself is excluded because isSameOrInsidePath also
                  // accepts equal paths, and dragging that folder is no reordering.
                  return item.path != *c.favoritesPath && isSameOrInsidePath(item.path, *c.favoritesPath);
              });
        if (favoritesDrag) {
            // An index of -1 means a drop on the row itself, any other a drop between its
            // children. Only the root's children can be reordered.
            if (c.childIndex != -1) {
                decision.operation
                    = isFavoritesRoot ? SidebarDropOperation::Private : SidebarDropOperation::None;
                return decision;
            }
            // A drop on a favorite becomes a drop into its parent at that row's index: with A, B
            // and C shown, dropping on B gives index 1. The index stays -1 if the row isn't found
            // among the children.
            if (isFavorite && c.parent) {
                int position = -1;
                if (c.parent->children) {
                    const auto& siblings = *c.parent->children;
                    for (size_t i = 0; i < siblings.size(); ++i) {
                        if (siblings[i]->id() == t.id()) {
                            position = int(i);
                            break;
                        }
                    }
                }
                decision.operation = SidebarDropOperation::Private;
                decision.retargetedParent = c.parent;
                decision.retargetedIndex = position;
                return decision;
            }
            skipBetweenRowsTest = true;
        }
    }
    if (!skipBetweenRowsTest && c.childIndex != -1)
        return decision;
    if (t.isNonEnumerable || t.isSearchNode || t.nodeType == QLatin1String("searches") || t.isUnmounted)
        return decision;
    // Only the Trash row itself takes items, always as a move whatever the modifiers asked for;
    // folders inside it take none.
    if (t.isInTrash) {
        if (t.nodeType == QLatin1String("trash"))
            decision.operation = SidebarDropOperation::Move;
        return decision;
    }
    if (t.isApp || t.isPackage)
        return decision;
    if ((t.isArchive || !c.hasDeviceItems) && c.hasFilePromises) {
        decision.operation = SidebarDropOperation::Copy;
        return decision;
    }
    // Archives take copies whatever folderOperation says, so the dragged originals stay in place.
    if (t.isArchive && !t.isReadOnlyArchive) {
        decision.operation = SidebarDropOperation::Copy;
        return decision;
    }
    bool inside = false;
    bool allFolders = true;
    for (const SidebarDraggedItem& item : items) {
        // Both paths are needed: with /home/u/link leading to /data and a destination of /data/x,
        // only the resolved path shows that the folder would go into itself. Items lying directly
        // in the favorites folder are refused here too.
        if (isSameOrInsidePath(destination, item.resolvedPath) || isSameOrInsidePath(destination, item.path)
            || (c.favoritesPath && item.parentPath == *c.favoritesPath)) {
            inside = true;
            break;
        }
        if (!item.isFolder)
            allFolders = false;
    }
    // Favorites are links to folders, so a single file among the items refuses the whole drop.
    if (isFavoritesRoot) {
        decision.operation = !inside && allFolders ? SidebarDropOperation::Link : SidebarDropOperation::None;
        return decision;
    }
    decision.operation = inside ? SidebarDropOperation::None : c.folderOperation;
    return decision;
}

// Returns the new order and leaves the given list alone; empty when the dragged path isn't in it.
std::optional<QList<QUrl>> reorderedFavorites(const QList<QUrl>& shown, const QString& draggedPath, int index)
{
    QList<QUrl> order = shown;
    qsizetype from = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (urlPath(order[i]) == draggedPath) {
            from = i;
            break;
        }
    }
    if (from < 0)
        return std::nullopt;
    const QUrl moved = order.takeAt(from);
    // The index counts rows before the removal, so it drops by one when the item came from above:
    // in A, B, C, D, moving A to index 3 gives B, C, A, D, while moving D to 1 gives A, D, B, C.
    // The clamp turns -1 into the front.
    qsizetype to = from < index ? index - 1 : index;
    to = std::clamp<qsizetype>(to, 0, order.size());
    order.insert(to, moved);
    return order;
}

// An empty result means there is nothing usable to paste or drop, and planFileDrop then refuses.
QList<QUrl> pastedFileURLs(const QMimeData* data)
{
    QList<QUrl> urls;
    for (const QUrl& url : Pasteboard::fileURLs(data)) {
        // Only absolute local paths name something to paste; a relative or foreign entry is refused.
        if (!url.isLocalFile() || !localFilePath(url).startsWith(u'/'))
            continue;
        urls.append(url);
    }
    return urls;
}

// A modifier is a demand, not a hint: Ctrl when only Move is possible gives no action rather than
// a move. Alt alone also asks for a link here, unlike in dropOperationFor.
std::optional<Qt::DropAction> tableDropAction(
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers, qint64 dropOperation, bool acrossVolumes)
{
    std::optional<Qt::DropAction> wanted;
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if ((control && shift) || modifiers.testFlag(Qt::AltModifier))
        wanted = Qt::LinkAction;
    else if (control)
        wanted = Qt::CopyAction;
    else if (shift)
        wanted = Qt::MoveAction;
    if (wanted)
        return possible.testFlag(*wanted) ? wanted : std::nullopt;
    if (possible.testFlag(Qt::CopyAction) && dropOperation == 2 && acrossVolumes)
        return Qt::CopyAction;
    if (possible.testFlag(Qt::MoveAction))
        return Qt::MoveAction;
    if (possible.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    if (possible.testFlag(Qt::LinkAction))
        return Qt::LinkAction;
    return std::nullopt;
}

// The place counts as well as the suffix: a .desktop file outside the standard applications
// folders, such as one in a downloads folder, is not accepted.
bool isLaunchableApplication(const QString& path)
{
    if (!path.endsWith(QLatin1String(".desktop")))
        return false;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (isSameOrInsidePath(path, folder) && QDir::cleanPath(path) != QDir::cleanPath(folder))
            return true;
    }
    return false;
}

namespace {

// An archive whose format this build can write takes dropped items as entries.
bool archiveTakesDroppedEntries(const QUrl& url)
{
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(url);
    return format && !ArchiveFormats::isReadOnly(*format) && canCreateArchive(*format);
}

} // namespace

// A refused plan may still carry sources, a destination or an action, so callers must go by its
// kind alone.
FileDropPlan planFileDrop(const States* states, const FileItemPtr& item, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers)
{
    FileDropPlan plan;
    if (!states || !states->currDir())
        return plan;
    plan.sources = pastedFileURLs(data);
    if (plan.sources.isEmpty())
        return plan;
    // An item that takes the items as they are: an application opens them, an archive copies them in.
    const auto copyOntoRow = [&](FileDropPlan::Kind kind) {
        plan.kind = kind;
        plan.item = item;
        plan.destination = item->url;
        plan.action = Qt::CopyAction;
        return plan;
    };
    // An application that may not be launched refuses the drop outright instead of letting it fall
    // through to the shown folder.
    if (item && item->isApp && item->url.isLocalFile()) {
        if (!isLaunchableApplication(item->path()))
            return plan;
        return copyOntoRow(FileDropPlan::Application);
    }
    if (item && !item->isDirectory && item->url.isLocalFile() && archiveTakesDroppedEntries(item->url)) {
        // Items go into an archive as copies, never the archive into itself.
        if (!(possible & Qt::CopyAction) || plan.sources.contains(item->url)
            || !commonParentURL(plan.sources))
            return plan;
        return copyOntoRow(FileDropPlan::ArchiveItem);
    }
    if (item && item->isDirectory && item->url.isLocalFile()) {
        plan.kind = FileDropPlan::FolderItem;
        plan.item = item;
        plan.destination = item->url;
    } else {
        // Reached with no row under the pointer, but also over a plain file, so dropping on such a
        // file means dropping into the folder shown.
        const DirItemPtr& dir = states->currDir();
        // Search results and folders inside the Trash take no drops; non-local folders neither.
        if (states->isSearching() || states->isQuerying || dir->isInTrash || dir->isArchive
            || !dir->destinationUrl.isLocalFile())
            return plan;
        plan.kind = FileDropPlan::ShownFolder;
        plan.destination = dir->destinationUrl;
    }
    const QString destination = localFilePath(plan.destination);
    bool acrossVolumes = false;
    const qint64 preference = Preferences::shared().dropOperation();
    // Volumes are looked up only for this setting, the one case in which tableDropAction uses the
    // answer; other settings are spared the file system calls for each source.
    if (preference == 2) {
        const std::optional<quint64> target = dropFolderDevice(destination);
        for (const QUrl& url : std::as_const(plan.sources)) {
            const std::optional<quint64> from = dropFolderDevice(QFileInfo(localFilePath(url)).path());
            acrossVolumes = acrossVolumes || !from || !target || *from != *target;
        }
    }
    const std::optional<Qt::DropAction> action
        = tableDropAction(possible, modifiers, preference, acrossVolumes);
    if (!action) {
        plan.kind = FileDropPlan::None;
        return plan;
    }
    plan.action = *action;
    // Links may be made anywhere; the rest is tested again with links resolved at the drop.
    if (plan.action == Qt::LinkAction)
        return plan;
    bool allHere = true;
    for (const QUrl& url : std::as_const(plan.sources)) {
        const QString path = localFilePath(url);
        // A folder never goes into itself or below itself.
        if (isSameOrInsidePath(destination, path)) {
            plan.kind = FileDropPlan::None;
            return plan;
        }
        // One source from another folder is enough to keep the move: /a/x and /b/y dropped on /a
        // go on, /a/x alone does not. A copy into the same folder is also let through.
        allHere = allHere && QDir::cleanPath(QFileInfo(path).path()) == QDir::cleanPath(destination);
    }
    // Moving items to where they already are changes nothing.
    if (allHere && plan.action == Qt::MoveAction)
        plan.kind = FileDropPlan::None;
    return plan;
}

// True means the work was handed on, not that it succeeded; false means nothing was started.
bool performFileDrop(States* states, const FileDropPlan& plan)
{
    if (plan.kind == FileDropPlan::None || !states || plan.sources.isEmpty())
        return false;
    if (plan.kind == FileDropPlan::Application) {
        // Copied because the block may run after this call has returned, when the plan it refers
        // to may be gone.
        const QList<QUrl> urls = plan.sources;
        const QUrl application = plan.destination;
        // Starting the application reads its entry and starts a process: not on this thread.
        DispatchQueue::global().async([urls, application] {
            // Caught inside the block, since an exception thrown on the queue can't reach the
            // caller of this function.
            try {
                Workspace::openURLs(urls, application);
            } catch (const std::exception& error) {
                showError(error);
            }
        });
    } else if (plan.kind == FileDropPlan::ArchiveItem) {
        // Dereferencing the common parent relies on planFileDrop, which refuses an archive drop
        // when the sources have none; a plan built in another way must keep to that.
        FileOperation::create(states)->addEntriesToArchive(
            plan.sources, *commonParentURL(plan.sources), plan.destination, QString());
    } else {
        const FolderTransfer kind = plan.action == Qt::LinkAction ? linkDropTransfer()
            : plan.action == Qt::CopyAction                       ? FolderTransfer::Copy
                                                                  : FolderTransfer::Move;
        transferIntoFolder(states, plan.sources, plan.destination, kind);
    }
    return true;
}
