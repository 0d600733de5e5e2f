/*
 * Decides whether a cell shows a thumbnail and gathers the missing ones into batches. A paint
 * calls requestThumbnail, which claims the item and queues it; a queued call then hands the whole
 * batch to the loader, and an arriving picture repaints its cell. The painted rows travel with the
 * batch, so that an arrival can find its item near where it was painted. The eviction helper reads
 * the grid's items and visible records through callbacks.
 */
#include "views/grid/CollectionController.h"

#include "model/files/CloudState.h"
#include "model/listing/FileRowModel.h"
#include "model/listing/ViewThumbnails.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/ThumbnailEviction.h"
#include "views/grid/MyCollectionView.h"

#include <memory>
#include <mutex>

namespace {

bool needsDownload(const FileItem& item)
{
    return item.cloudState == CloudState::NotDownloaded || item.cloudState == CloudState::Downloading;
}

bool thumbnailsShown(const States* states)
{
    return !states || (!states->applied.isRemote && states->applied.showThumbnails);
}

} // namespace

CollectionController::CollectionController(MyCollectionView* view)
    : QObject(view)
    , m_view(view)
{
    m_eviction = new ThumbnailEviction(view, slot, true,
        {[this] { return m_view->rows()->items(); },
            [this](const QRect& band) {
                // The layout works in content coordinates, so the scroll offset is added: a band
                // at 100 in a grid scrolled by 500 asks for the items at 600.
                const QRectF area = QRectF(band).translated(0, m_view->verticalOffset());
                const FileListDataSource& source = m_view->dataSource();
                QList<FileItemPtr> shown;
                for (const GridLayout::Run& run : m_view->layout().itemsIn(area)) {
                    for (int i = 0; i < run.count; ++i) {
                        if (const auto row = source.row({run.section, run.firstItem + i}))
                            if (FileItemPtr item = m_view->rows()->itemAtRow(*row))
                                shown.append(std::move(item));
                    }
                }
                return shown;
            },
            [this] { return thumbnailsShown(m_view->states()); }});
}

bool CollectionController::wantsThumbnail(const FileItem& item) const
{
    // Null states count as no here, although thumbnailsShown by itself answers yes to them.
    if (needsDownload(item) || !m_view->states() || !thumbnailsShown(m_view->states()))
        return false;
    if (item.isDirectory) {
        const qint64 folders = Preferences::shared().folderThumbnails();
        return folders == 2 || folders == 3;
    }
    return !item.isApp && !item.isSymlink && !item.isAlias;
}

const QImage* CollectionController::requestThumbnail(const FileItemPtr& item, int row)
{
    if (!wantsThumbnail(*item))
        return nullptr;
    if (item->thumbnail(64))
        return &*item->thumbnail(64);
    {
        // Check and claim share one lock, so that two requesters cannot both take the slot. The
        // claim also keeps repeated paints from queueing the item again while its picture is on
        // the way.
        const std::lock_guard guard(thumbnailClaimLock());
        if (item->thumbnailsClaimed.contains(slot))
            return nullptr;
        item->thumbnailsClaimed.insert(slot);
    }
    item->dropThumbnail(slot);
    ++m_loadsStarted;
    // The start is posted only when the list grows from empty to one: twenty cells asking in one
    // paint give one start with twenty items.
    m_requested.append(item);
    m_requestedRows.insert(item.get(), row);
    // Requests made outside a paint start on the next turn.
    if (m_requested.size() == 1)
        QMetaObject::invokeMethod(this, &CollectionController::startRequestedLoads, Qt::QueuedConnection);
    return nullptr;
}

void CollectionController::startRequestedLoads()
{
    const QPointer<CollectionController> self(this);
    // Both containers are emptied before the load, so a request made from here on opens a new
    // batch and posts its own start. The rows are shared because two callbacks read them, possibly
    // after this call has returned.
    const auto rows = std::make_shared<const QHash<const FileItem*, int>>(std::exchange(m_requestedRows, {}));
    ViewThumbnails::load(
        std::exchange(m_requested, {}), slot, thumbnailsShown(m_view->states()), this,
        [self, rows](const FileItem& shown) {
            return self && self->m_view->rows()->rowForItemAround(shown, rows->value(&shown)).has_value();
        },
        [self, rows](const FileItemPtr& loaded) {
            if (self)
                self->thumbnailArrived(loaded, rows->value(loaded.get()));
        });
}

void CollectionController::thumbnailArrived(const FileItemPtr& item, int requestedAt)
{
    if (!item->thumbnail(64))
        return;
    FileRowModel* rows = m_view->rows();
    // Far from where it was painted it is off the screen, and paints its picture when it comes back.
    const std::optional<int> row = rows->rowForItemAround(*item, requestedAt);
    if (!row)
        return;
    // The list may have been read again meanwhile: the record now shown takes the picture.
    const FileItemPtr shown = rows->itemAtRow(*row);
    // Only an empty slot is filled; a picture the new record already has stays.
    if (shown && shown != item && !shown->thumbnail(64))
        *shown->editThumbnail(64) = item->thumbnail(64);
    m_view->viewport()->update(m_view->visualRect(rows->index(*row, 0)));
}

int CollectionController::evictThumbnails()
{
    return m_eviction->evictNow();
}
