#include "views/table/TableDataSource.h"

#include "model/files/CloudState.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>

#include <mutex>

namespace {

constexpr int rowSlot = 16;

// Files this large take the one-at-a-time permit: 72 MiB, or 20 MiB on a named volume.
bool isLargeForThumbnail(const FileItem& item)
{
    const qint64 size = item.fileSize();
    return size > 75'497'472 || (size > 20'971'520 && isOnNamedVolume(item.path()));
}

} // namespace

bool TableDataSource::showsThumbnail(const FileItem& item) const
{
    if (!m_states || m_states->applied.isRemote || !m_states->applied.showThumbnails)
        return false;
    if (item.cloudState == CloudState::NotDownloaded || item.cloudState == CloudState::Downloading)
        return false;
    return !item.isApp && !item.isDirectory && !item.isSymlink && !item.isAlias;
}

QVariant TableDataSource::nameCellImage(const FileItemPtr& item, int row) const
{
    if (!showsThumbnail(*item))
        return QVariant(item->icon16);
    if (item->thumbnail(16))
        return QVariant(QIcon(QPixmap::fromImage(*item->thumbnail(16))));
    bool claimed = false;
    {
        const std::lock_guard guard(thumbnailClaimLock());
        if (!item->thumbnailsClaimed.contains(rowSlot)) {
            item->thumbnailsClaimed.insert(rowSlot);
            claimed = true;
        }
    }
    // A redraw of the same cell starts nothing more.
    if (claimed) {
        item->dropThumbnail(rowSlot);
        const_cast<TableDataSource*>(this)->loadRowThumbnail(item, row);
    }
    return QVariant(item->icon16);
}

void TableDataSource::loadRowThumbnail(const FileItemPtr& item, int row)
{
    const std::weak_ptr<FileItem> weak = item;
    const QPointer<TableDataSource> self(this);
    AsyncSemaphore* semaphore
        = isLargeForThumbnail(*item) ? &fileViewSerialSemaphore() : &fileViewWorkSemaphore();
    DispatchQueue::global().async([weak, self, semaphore, row] {
        const FileItemPtr item = weak.lock();
        if (!item)
            return;
        // A stored picture is used before any permit is taken.
        if (item->loadCachedThumbnail(rowSlot, true)) {
            DispatchQueue::main().async([item, self, row] {
                if (self && item->thumbnail(16))
                    self->showRowThumbnail(item, row);
            });
            return;
        }
        generateRowThumbnail(weak, self, *semaphore, 0, row);
    });
}

void TableDataSource::generateRowThumbnail(const std::weak_ptr<FileItem>& weak,
    const QPointer<TableDataSource>& self, AsyncSemaphore& semaphore, int attempt, int row)
{
    // A waiting row holds no thread; the newest request is served first.
    semaphore.wait(0, DispatchQueue::global(), [weak, self, &semaphore, attempt, row] {
        // Whether the item is still near where it was painted is asked on the interface thread; a row
        // that left costs no generation and gives its claim back.
        DispatchQueue::main().async([weak, self, &semaphore, attempt, row] {
            const FileItemPtr item = weak.lock();
            if (!item || !self || !self->m_rows || !self->m_rows->rowForItemAround(*item, row)) {
                semaphore.signal();
                if (item) {
                    const std::lock_guard guard(thumbnailClaimLock());
                    item->thumbnailsClaimed.remove(rowSlot);
                }
                return;
            }
            DispatchQueue::global().async([item, self, &semaphore, attempt, row] {
                const bool retry = item->loadThumbnail(rowSlot, true, true, true, attempt);
                semaphore.signal();
                if (retry) {
                    generateRowThumbnail(item, self, semaphore, attempt + 1, row);
                    return;
                }
                DispatchQueue::main().async([item, self, row] {
                    if (self && item->thumbnail(16))
                        self->showRowThumbnail(item, row);
                });
            });
        });
    });
}

void TableDataSource::showRowThumbnail(const FileItemPtr& item, int requestedAt)
{
    // Far from where it was painted it is off the screen, and paints its picture when it comes back.
    const std::optional<int> row = m_rows ? m_rows->rowForItemAround(*item, requestedAt) : std::nullopt;
    if (!row)
        return;
    // The list may have been read again meanwhile: the record now shown takes the picture.
    const FileItemPtr shown = m_rows->itemAtRow(*row);
    if (shown && shown != item && !shown->thumbnail(16))
        *shown->editThumbnail(16) = item->thumbnail(16);
    m_rows->cellsChanged(*row, *row, columnOfId(QStringLiteral("fileName")), {Qt::DecorationRole});
}
