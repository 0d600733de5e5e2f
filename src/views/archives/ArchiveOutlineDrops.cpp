// Entries dragged out of the archive outline, and files dropped into it.

#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/States.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/operations/FileOperation.h"
#include "platform/UniformType.h"
#include "views/common/ItemDrag.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

#include <algorithm>

bool ArchiveOutlineView::acceptsDropOf(const QMimeData* data) const
{
    if (!data || !m_global || !m_global->currDir())
        return false;
    const DirItemPtr& dir = m_global->currDir();
    if (dir->isReadOnlyArchive || dir->isInTrash || m_global->isSearching() || m_global->isQuerying)
        return false;
    // Entries of another archive's outline are received as promises; this outline's own are
    // refused, and so is an entries type that did not come from inside the application.
    // A drag of nothing but symbolic links has nothing to add; the listing knows the entries' kinds.
    if (const ArchiveEntriesMimeData* entries = ArchiveEntriesMimeData::of(data)) {
        const QList<MutableArchiveItemPtr>& items = entries->items();
        return !entries->isFrom(dataSource())
            && std::any_of(items.cbegin(), items.cend(), [](const MutableArchiveItemPtr& item) {
                   return item && item->contentType != UniformType::symbolicLink();
               });
    }
    if (data->hasFormat(QString::fromLatin1(ArchiveEntriesMimeData::entriesType)) || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty()
        && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

ArchiveOutlineView::RowGap ArchiveOutlineView::rowGapAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return RowGap::none;
    // The edges as the item views find them for their drop indicator.
    const QRect rect = visualRect(index);
    const int margin = std::clamp(qRound(qreal(rect.height()) / 5.5), 2, 12);
    const bool above = viewportPoint.y() - rect.top() < margin;
    const bool below = !above && rect.bottom() - viewportPoint.y() < margin;
    if (!above && !below)
        return RowGap::none;
    // Under an open folder the gap lies between the folder and its first entry; the edges of a
    // folder's entries are gaps between them, never the top level.
    const bool last = !index.parent().isValid() && index.row() == model()->rowCount() - 1;
    if (below && last && !(isExpanded(index) && model()->hasChildren(index)))
        return RowGap::afterLast;
    return RowGap::between;
}

std::optional<QString> ArchiveOutlineView::dropDestination(
    const QMimeData* data, const QPoint& viewportPoint) const
{
    if (!acceptsDropOf(data))
        return std::nullopt;
    switch (rowGapAt(viewportPoint)) {
    case RowGap::between:
        return std::nullopt;
    case RowGap::afterLast:
        return QString();
    case RowGap::none:
        break;
    }
    // Onto a folder entry: inside it; onto a file: beside it, in its folder; elsewhere: the top level.
    MutableArchiveItemPtr item = itemAt(indexAt(viewportPoint));
    while (item && !item->isDirectory) {
        const QModelIndex above = dataSource()->indexOfPath(item->path).parent();
        item = itemAt(above);
    }
    return item ? item->path : QString();
}

void ArchiveOutlineView::showDropTarget(const std::optional<QString>& destination, const QPoint&)
{
    const QModelIndex row
        = destination && !destination->isEmpty() ? dataSource()->indexOfPath(*destination) : QModelIndex();
    if (m_dropTarget != QPersistentModelIndex(row)) {
        m_dropTarget = row;
        viewport()->update();
    }
    // The whole archive is the target when the files go to its top level.
    setTarget(destination && destination->isEmpty());
}

void ArchiveOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDropOf(event->mimeData())) {
        event->ignore();
        return;
    }
    // Taken even where this point refuses the drop, so that the moves that follow decide.
    dragMoveEvent(event);
    event->accept();
}

void ArchiveOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool accepted = acceptsDropOf(event->mimeData());
    if (accepted && rowGapAt(point) == RowGap::between) {
        // No drop between two rows: no row is lit, the whole-archive border stays as it was.
        if (m_dropTarget.isValid()) {
            m_dropTarget = QPersistentModelIndex();
            viewport()->update();
        }
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const std::optional<QString> destination
        = accepted ? dropDestination(event->mimeData(), point) : std::nullopt;
    showDropTarget(destination, point);
    if (!destination) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ArchiveOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropTarget(std::nullopt, {});
    QTreeView::dragLeaveEvent(event);
}

void ArchiveOutlineView::dropEvent(QDropEvent* event)
{
    const std::optional<QString> destination
        = dropDestination(event->mimeData(), event->position().toPoint());
    showDropTarget(std::nullopt, {});
    if (!destination) {
        event->ignore();
        return;
    }
    if (const ArchiveEntriesMimeData* entries = ArchiveEntriesMimeData::of(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        FileOperation::create(m_global)->receivePromisedFilesIntoArchive(
            entries->promises(), archiveUrl(), *destination);
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    const std::optional<QUrl> parent = commonParentURL(urls);
    if (!parent) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    FileOperation::create(m_global)->addDroppedFilesToArchive(urls, *parent, archiveUrl(), *destination);
}

void ArchiveOutlineView::startDrag(Qt::DropActions)
{
    if (m_global && m_global->isSearching())
        return;
    const QList<MutableArchiveItemPtr> selected = selectedArchiveItems();
    const QModelIndex pressed = indexAt(m_pressPoint);
    QList<MutableArchiveItemPtr> items = selected;
    if (pressed.isValid() && !isRowOfIndexSelected(pressed)) {
        // An unselected row goes alone, and only when picked up by its name.
        if (pressed.column() != ArchiveDataSource::NameColumn)
            return;
        items = {itemAt(pressed)};
    }
    if (items.isEmpty())
        return;
    QModelIndexList indexes;
    for (const MutableArchiveItemPtr& item : std::as_const(items))
        indexes.append(dataSource()->indexOfPath(item->path));
    QMimeData* data = dataSource()->mimeData(indexes);
    if (!data)
        return;
    const QPointer<ArchiveEntriesMimeData> entries = qobject_cast<ArchiveEntriesMimeData*>(data);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    setItemDragPicture(*drag, *this, indexes, dragPictureRows);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (entries)
        draggingSessionEnded(*entries);
}

ItemDragPicture ArchiveOutlineView::dragPicture(const QModelIndexList& indexes) const
{
    return itemDragPicture(*this, indexes, dragPictureRows);
}

void ArchiveOutlineView::draggingSessionEnded(const ArchiveEntriesMimeData& data)
{
    // The archive the entries came from, even when the window has gone elsewhere meanwhile.
    if (!data.isTakenByTrash() || !data.mayLeaveArchive() || !m_global)
        return;
    const QStringList paths = data.entryPaths();
    if (!paths.isEmpty())
        FileOperation::create(m_global)->moveArchiveEntriesToTrash(paths, data.archiveUrl());
}
