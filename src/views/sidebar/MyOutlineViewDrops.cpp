// Dragging sidebar rows out and dropping onto them.

#include "platform/FileSystem.h"
#include "views/sidebar/MyOutlineView.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/FavoritesOrder.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "model/operations/PasteIntoFolder.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "views/common/ItemDrag.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

#include <algorithm>

namespace {

// A device item travels by its device URL, everything else by its own location.
QUrl dragURLOf(const DirItem& node)
{
    return node.destinationUrl.scheme() == QLatin1String("idevice") ? node.destinationUrl : node.originalUrl;
}

std::optional<QString> favoritesFolderPath()
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    return folder ? std::optional<QString>(urlPath(*folder)) : std::nullopt;
}

// Whether a dragged item may go to the Trash: never the root, a volume's top (its folder lies on
// another file system), the home folder or a folder holding it, or the favourites folder.
bool sidebarDropMayTrash(const SidebarDraggedItem& item)
{
    const std::optional<QString> favorites = favoritesFolderPath();
    if (item.path == QLatin1String("/") || (favorites && item.path == QDir::cleanPath(*favorites)))
        return false;
    for (const QString& home : {Preferences::shared().homePath(), QDir::homePath()}) {
        if (!home.isEmpty()
            && (isSameOrInsidePath(QDir::cleanPath(home), item.path)
                || isSameOrInsidePath(QDir::cleanPath(home), item.resolvedPath)))
            return false;
    }
    const std::optional<quint64> own = dropFolderDevice(item.path);
    return !item.isFolder || (own && item.device && *own == *item.device);
}

// Accepts the drop with the action, or refuses it when the action is to ignore it.
void settleDrop(QDropEvent& event, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction) {
        event.ignore();
        return;
    }
    event.setDropAction(action);
    event.accept();
}

} // namespace

struct MyOutlineView::DropPlace
{
    QModelIndex row;
    SidebarDropContext context;
    SidebarDropDecision decision;
    // The actions the drag's source allows.
    Qt::DropActions allowed;
};

void MyOutlineView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // One row below the top level; favourites only while they may be rearranged.
    if (rows.size() != 1 || !rows.first().parent().isValid())
        return;
    const DirItemPtr dragged = nodeAt(rows.first());
    if (!dragged || dragged->isCategory || dragged->isNonEnumerable || dragged->isSearchNode)
        return;
    const DirItemPtr draggedParent = dragged->parentNode();
    const std::optional<QString> favoritesFolder = favoritesFolderPath();
    if (!Preferences::shared().reorderFavorites()
        && (draggedParent ? std::optional<QString>(draggedParent->path) : std::nullopt) == favoritesFolder)
        return;
    const QList<QUrl> urls {dragURLOf(*dragged)};
    TreeViewDataSource* source = dataSource();
    if (source)
        source->isDraggingFavorite
            = (draggedParent ? std::optional<QString>(draggedParent->path) : std::nullopt) == favoritesFolder;
    QMimeData* data = dragData(*dragged);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    setItemDragPicture(*drag, *this, {rows.first()});
    drag->exec(supportedActions, Qt::MoveAction);
    if (source)
        source->isDraggingFavorite = false;
}

QMimeData* MyOutlineView::dragData(const DirItem& node)
{
    const QUrl url = dragURLOf(node);
    if (url.scheme() != QLatin1String("idevice")) {
        auto* data = new QMimeData;
        data->setUrls({url});
        return data;
    }
    // A device folder reaches another program as a local copy, written when that program takes the
    // drop; a whole device is no item to copy that way, and goes to this program's windows alone.
    const QString path = url.path();
    if (path.isEmpty() || path == QLatin1String("/"))
        return Pasteboard::makeMimeData({url}, false);
    return Pasteboard::makeDragData({url});
}

MyOutlineView::DropPlace MyOutlineView::dropPlaceAt(const QPoint& position, const QMimeData* data,
    Qt::KeyboardModifiers modifiers, Qt::DropActions allowed) const
{
    DropPlace place;
    place.allowed = allowed;
    const QModelIndex index = indexAt(position);
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return place;
    const Preferences& preferences = Preferences::shared();
    SidebarDropContext& c = place.context;
    c.favoritesPath = favoritesFolderPath();
    c.reorderFavorites = preferences.reorderFavorites();
    c.hasDeviceItems = data->hasFormat(QString::fromLatin1(Pasteboard::deviceURLType));
    c.target = node;
    c.parent = node->parentNode();
    place.row = index;
    // Between two favourites: the drop lands among them.
    const QRect rect = visualRect(index);
    const bool nearEdge
        = position.y() < rect.top() + rect.height() / 4 || position.y() > rect.bottom() - rect.height() / 4;
    if (c.reorderFavorites && nearEdge && c.parent && c.favoritesPath && c.parent->path == *c.favoritesPath) {
        c.target = c.parent;
        c.parent = c.target->parentNode();
        c.childIndex = index.row() + (position.y() > rect.center().y() ? 1 : 0);
        place.row = index.parent();
    }
    c.folderOperation = dropOperationFor(modifiers, allowed, m_draggedItems,
        dropFolderDevice(urlPath(c.target->destinationUrl)), preferences.dropOperation());
    place.decision = validateSidebarDrop(c, m_draggedItems);
    return place;
}

void MyOutlineView::setDropTarget(const QModelIndex& index)
{
    if (QModelIndex(m_dropTarget) == index)
        return;
    if (m_dropTarget.isValid())
        viewport()->update(visualRect(m_dropTarget).adjusted(-indentation() * 32, 0, width(), 0));
    m_dropTarget = index;
    if (index.isValid())
        viewport()->update(visualRect(index).adjusted(-indentation() * 32, 0, width(), 0));
}

void MyOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entries of an archive are written out only when a folder's row needs their copies.
    m_draggedItems = ArchiveEntriesMimeData::of(event->mimeData())
        ? std::vector<SidebarDraggedItem>()
        : examineDraggedURLs(event->mimeData()->urls());
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

std::optional<Qt::DropAction> MyOutlineView::archiveEntriesDrop(const QDropEvent* event, bool drop)
{
    const ArchiveEntriesMimeData* entries = ArchiveEntriesMimeData::of(event->mimeData());
    if (!entries)
        return std::nullopt;
    const DirItemPtr node = nodeAt(indexAt(event->position().toPoint()));
    if (node && !node->isCategory && node->isInTrash) {
        if (!entries->mayLeaveArchive() || !(event->possibleActions() & Qt::CopyAction))
            return Qt::IgnoreAction;
        if (drop)
            entries->setTakenByTrash();
        return Qt::CopyAction;
    }
    if (node && node->isArchive && node->destinationUrl.isLocalFile()) {
        if (node->isReadOnlyArchive || !global || !(event->possibleActions() & Qt::CopyAction)
            || node->destinationUrl.adjusted(QUrl::StripTrailingSlash)
                == entries->archiveUrl().adjusted(QUrl::StripTrailingSlash))
            return Qt::IgnoreAction;
        if (drop)
            FileOperation::create(global)->receivePromisedFilesIntoArchive(
                entries->promises(), node->destinationUrl, QString());
        return Qt::CopyAction;
    }
    // Other rows take copies of the entries, written now.
    if (m_draggedItems.empty())
        m_draggedItems = examineDraggedURLs(event->mimeData()->urls());
    return std::nullopt;
}

void MyOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    if (const std::optional<Qt::DropAction> entries = archiveEntriesDrop(event, false)) {
        QTreeView::dragMoveEvent(event);
        setDropTarget(*entries == Qt::IgnoreAction ? QModelIndex() : indexAt(event->position().toPoint()));
        settleDrop(*event, *entries);
        return;
    }
    const QPoint position = event->position().toPoint();
    const DropPlace place
        = dropPlaceAt(position, event->mimeData(), event->modifiers(), event->possibleActions());
    // While a favourite is dragged no row opens under the pointer.
    const TreeViewDataSource* source = dataSource();
    setAutoExpandDelay(source && source->isDraggingFavorite ? -1 : 700);
    QTreeView::dragMoveEvent(event);
    const std::optional<Qt::DropAction> action = carriedOutAction(place);
    if (!action) {
        setDropTarget({});
        event->ignore();
        return;
    }
    setDropTarget(place.row);
    event->setDropAction(*action);
    event->accept();
}

void MyOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget({});
    QTreeView::dragLeaveEvent(event);
}

void MyOutlineView::dropEvent(QDropEvent* event)
{
    setDropTarget({});
    if (const std::optional<Qt::DropAction> entries = archiveEntriesDrop(event, true)) {
        settleDrop(*event, *entries);
        return;
    }
    const DropPlace place = dropPlaceAt(
        event->position().toPoint(), event->mimeData(), event->modifiers(), event->possibleActions());
    const QList<QUrl> urls = event->mimeData()->urls();
    const std::optional<Qt::DropAction> action = carriedOutAction(place);
    if (!action || urls.isEmpty()) {
        event->ignore();
        return;
    }
    if (place.decision.operation != SidebarDropOperation::Private) {
        if (!dropIntoFolder(place))
            event->ignore();
        else {
            event->setDropAction(*action);
            event->accept();
        }
        return;
    }
    // Rearranging the favourites: the first dragged favourite moves to its new place.
    const DirItemPtr root
        = place.decision.retargetedParent ? place.decision.retargetedParent : place.context.target;
    const int index
        = place.decision.retargetedParent ? place.decision.retargetedIndex : place.context.childIndex;
    QList<QUrl> shown;
    if (TreeViewDataSource* source = dataSource()) {
        for (const TreeViewItem& item : source->visibleChildren({root, root->parent}))
            shown << item.value->originalUrl;
    }
    const std::optional<QList<QUrl>> order = reorderedFavorites(shown, urlPath(urls.first()), index);
    if (!order) {
        event->ignore();
        return;
    }
    Preferences::shared().setFavoritesOrder(rebuildFavoritesOrder(*order));
    DirTree::shared().refreshFavorites();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

std::optional<Qt::DropAction> MyOutlineView::carriedOutAction(const DropPlace& place) const
{
    const DirItemPtr& target = place.context.target;
    switch (place.decision.operation) {
    case SidebarDropOperation::Private:
        return Qt::MoveAction;
    case SidebarDropOperation::Copy:
    case SidebarDropOperation::Move:
        // Into local folders only; other programs' promised files are not received.
        if (!global || !target || !target->destinationUrl.isLocalFile() || place.context.hasFilePromises
            || m_draggedItems.empty())
            return std::nullopt;
        // A writable archive takes copies of the items as new entries, only when the source lets
        // them be copied.
        if (target->isArchive) {
            if (target->isReadOnlyArchive || !(place.allowed & Qt::CopyAction))
                return std::nullopt;
            return Qt::CopyAction;
        }
        if (target->isInTrash
            && !std::all_of(m_draggedItems.begin(), m_draggedItems.end(), sidebarDropMayTrash))
            return std::nullopt;
        return place.decision.operation == SidebarDropOperation::Copy ? Qt::CopyAction : Qt::MoveAction;
    case SidebarDropOperation::Link:
        if (!global || !target || !target->destinationUrl.isLocalFile() || target->isArchive
            || target->isInTrash || place.context.hasFilePromises || m_draggedItems.empty())
            return std::nullopt;
        // On the Favorites section the drop makes favourites, links too. A source that offers no
        // link is told of a copy, never of a move, after which it could remove its items.
        if (place.context.favoritesPath && urlPath(target->destinationUrl) == *place.context.favoritesPath
            && !(place.allowed & Qt::LinkAction))
            return place.allowed & Qt::CopyAction ? std::optional<Qt::DropAction>(Qt::CopyAction)
                                                  : std::nullopt;
        return Qt::LinkAction;
    default:
        // A drag never deletes.
        return std::nullopt;
    }
}

bool MyOutlineView::dropIntoFolder(const DropPlace& place)
{
    const DirItemPtr target = place.context.target;
    const QUrl folder = target->destinationUrl;
    const QString destination = QDir::cleanPath(urlPath(folder));
    // A drop on the Trash's node moves the items into the Trash, with their records and undo.
    if (target->isInTrash) {
        QList<QUrl> urls;
        for (const SidebarDraggedItem& item : m_draggedItems)
            urls.append(localFileURL(item.path));
        FileOperation::create(global)->moveToTrash(urls);
        return true;
    }
    if (target->isArchive) {
        QList<QUrl> urls;
        for (const SidebarDraggedItem& item : m_draggedItems)
            urls.append(localFileURL(item.path));
        const std::optional<QUrl> parent = commonParentURL(urls);
        if (!parent)
            return false;
        FileOperation::create(global)->addEntriesToArchive(urls, *parent, folder, QString());
        return true;
    }
    if (place.decision.operation == SidebarDropOperation::Link) {
        QList<QUrl> urls;
        for (const SidebarDraggedItem& item : m_draggedItems)
            urls.append(localFileURL(item.path));
        // Folders dropped on the Favorites section become favourites: links, never the items moved.
        if (place.context.favoritesPath && destination == QDir::cleanPath(*place.context.favoritesPath))
            addFoldersToFavorites(global, urls);
        else
            transferIntoFolder(global, urls, folder, linkDropTransfer());
        return true;
    }
    const bool copy = place.decision.operation == SidebarDropOperation::Copy;
    PairList pairs;
    for (const SidebarDraggedItem& item : m_draggedItems) {
        // Moving an item to the folder it is in changes nothing.
        if (!copy && item.parentPath == destination)
            continue;
        const QUrl source = localFileURL(item.path);
        pairs.append(Pair {source, transferPairInto(source, folder).second});
    }
    if (pairs.isEmpty())
        return false;
    if (copy)
        FileOperation::create(global)->copy(pairs);
    else
        FileOperation::create(global)->move(pairs);
    return true;
}
