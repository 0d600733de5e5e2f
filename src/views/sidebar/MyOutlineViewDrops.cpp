// Dragging sidebar rows out and dropping onto them.

#include "views/sidebar/MyOutlineView.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/FavoritesOrder.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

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

} // namespace

struct MyOutlineView::DropPlace
{
    QModelIndex row;
    SidebarDropContext context;
    SidebarDropDecision decision;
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
    auto* data = new QMimeData;
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QRect cell = visualRect(rows.first());
    if (!cell.isEmpty()) {
        // The row itself, as the user sees it, is the drag image.
        QPixmap image = viewport()->grab(cell);
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(24, cell.height() / 2));
    }
    drag->exec(supportedActions, Qt::MoveAction);
    if (source)
        source->isDraggingFavorite = false;
}

MyOutlineView::DropPlace MyOutlineView::dropPlaceAt(
    const QPoint& position, const QMimeData* data, Qt::KeyboardModifiers modifiers, Qt::DropActions allowed) const
{
    DropPlace place;
    const QModelIndex index = indexAt(position);
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return place;
    const Preferences& preferences = Preferences::shared();
    SidebarDropContext& c = place.context;
    c.favoritesPath = favoritesFolderPath();
    c.reorderFavorites = preferences.reorderFavorites();
    c.hasDeviceItems = data->hasFormat(QStringLiteral("application/x-arvenzo-idevice-url"));
    c.target = node;
    c.parent = node->parentNode();
    place.row = index;
    // Between two favourites: the drop lands among them.
    const QRect rect = visualRect(index);
    const bool nearEdge = position.y() < rect.top() + rect.height() / 4 || position.y() > rect.bottom() - rect.height() / 4;
    if (c.reorderFavorites && nearEdge && c.parent && c.favoritesPath && c.parent->path == *c.favoritesPath) {
        c.target = c.parent;
        c.parent = c.target->parentNode();
        c.childIndex = index.row() + (position.y() > rect.center().y() ? 1 : 0);
        place.row = index.parent();
    }
    c.folderOperation = dropOperationFor(modifiers, allowed, m_draggedItems,
        deviceOfFolder(urlPath(c.target->destinationUrl)), preferences.dropOperation());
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
    m_draggedItems = examineDraggedURLs(event->mimeData()->urls());
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MyOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint position = event->position().toPoint();
    const DropPlace place
        = dropPlaceAt(position, event->mimeData(), event->modifiers(), event->possibleActions());
    // While a favourite is dragged no row opens under the pointer.
    const TreeViewDataSource* source = dataSource();
    setAutoExpandDelay(source && source->isDraggingFavorite ? -1 : 700);
    QTreeView::dragMoveEvent(event);
    // Only what this sidebar carries out itself is offered: rearranging the favourites.
    const bool carriedOut = place.decision.operation == SidebarDropOperation::Private;
    if (!carriedOut) {
        setDropTarget({});
        event->ignore();
        return;
    }
    setDropTarget(place.row);
    event->setDropAction(Qt::MoveAction);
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
    const DropPlace place = dropPlaceAt(
        event->position().toPoint(), event->mimeData(), event->modifiers(), event->possibleActions());
    const QList<QUrl> urls = event->mimeData()->urls();
    if (place.decision.operation != SidebarDropOperation::Private || urls.isEmpty()) {
        event->ignore();
        return;
    }
    // Rearranging the favourites: the first dragged favourite moves to its new place.
    const DirItemPtr root = place.decision.retargetedParent ? place.decision.retargetedParent : place.context.target;
    const int index = place.decision.retargetedParent ? place.decision.retargetedIndex : place.context.childIndex;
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
