#include "views/grid/CollectionController.h"

#include "model/files/CloudState.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/grid/MyCollectionView.h"
#include "views/common/ThumbnailEviction.h"
#include "model/listing/ViewThumbnails.h"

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
    if (needsDownload(item) || !m_view->states() || !thumbnailsShown(m_view->states()))
        return false;
    if (item.isDirectory) {
        const qint64 folders = Preferences::shared().folderThumbnails();
        return folders == 2 || folders == 3;
    }
    return !item.isApp && !item.isSymlink && !item.isAlias;
}

const QImage* CollectionController::requestThumbnail(const FileItemPtr& item)
{
    if (!wantsThumbnail(*item))
        return nullptr;
    if (item->thumbnail64)
        return &*item->thumbnail64;
    {
        const std::lock_guard guard(thumbnailClaimLock());
        if (item->thumbnailsClaimed.contains(slot))
            return nullptr;
        item->thumbnailsClaimed.insert(slot);
    }
    item->dropThumbnail(slot);
    ++m_loadsStarted;
    m_requested.append(item);
    // Requests made outside a paint start on the next turn.
    if (m_requested.size() == 1)
        QMetaObject::invokeMethod(this, &CollectionController::startRequestedLoads, Qt::QueuedConnection);
    return nullptr;
}

void CollectionController::startRequestedLoads()
{
    const QPointer<CollectionController> self(this);
    ViewThumbnails::load(
        std::exchange(m_requested, {}), slot, thumbnailsShown(m_view->states()), this,
        [self](const FileItem& shown) { return self && self->m_view->rows()->rowForItem(shown).has_value(); },
        [self](const FileItemPtr& loaded) {
            if (self)
                self->thumbnailArrived(loaded);
        });
}

void CollectionController::thumbnailArrived(const FileItemPtr& item)
{
    if (!item->thumbnail64)
        return;
    FileRowModel* rows = m_view->rows();
    const std::optional<int> row = rows->rowForItem(*item);
    if (!row)
        return;
    // The list may have been read again meanwhile: the record now shown takes the picture.
    const FileItemPtr shown = rows->itemAtRow(*row);
    if (shown && shown != item && !shown->thumbnail64)
        shown->thumbnail64 = item->thumbnail64;
    m_view->viewport()->update(m_view->visualRect(rows->index(*row, 0)));
}

int CollectionController::evictThumbnails()
{
    return m_eviction->evictNow();
}
