/*
 * Fills sizes and dates into shared item records in two hops: a queued job does the blocking reads
 * from values copied beforehand, then a job on the main queue writes the record. Both jobs hold
 * the record weakly, so one dropped in the meantime is skipped. A file size of -1 means unknown
 * and ties the functions together: calculateSize starts only on it, refreshDates puts a folder
 * back to it, and totalSize gives up on it. A known folder size therefore has to be cleared before
 * it can be summed again.
 */
#include "model/info/PanelSizes.h"

#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/files/FileItem.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/ItemSizes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace {

// A missing key reads as an empty string, which fails to parse just as malformed text does, so
// both give none, while "0" gives a real zero.
std::optional<qint64> decimal(const QMap<QString, QString>& attributes, const QString& key)
{
    bool ok = false;
    const qint64 value = attributes.value(key).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QDateTime> deviceDate(const QMap<QString, QString>& attributes, const QString& key)
{
    const std::optional<qint64> nanoseconds = decimal(attributes, key);
    if (!nanoseconds)
        return std::nullopt;
    // The device counts in nanoseconds and Qt in milliseconds: 1700000000123456789 becomes
    // 1700000000123, and the finer part is dropped.
    return QDateTime::fromMSecsSinceEpoch(*nanoseconds / 1'000'000, Qt::UTC);
}

} // namespace

namespace PanelSizes {

DispatchQueue& sizeQueue()
{
    // Kept for the life of the process: a walk stuck on a dead volume must not hold up its end.
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.info-sizes"),
        DispatchQueue::Kind::Concurrent, std::max(1, QThread::idealThreadCount()));
    return *queue;
}

bool calculateSize(const FileItemPtr& item, const TaskHandle& task, std::function<void(bool)> done)
{
    // On this path `done` is never called, so a caller waiting for it must look at the returned
    // value.
    if (!item || item->fileSize() != -1)
        return false;
    // What the walk needs is copied here: the walk never reads the shared record.
    const QUrl url = item->url;
    const bool onDevice = item->isOnIDevice;
    const std::weak_ptr<FileItem> weak = item;
    sizeQueue().async([url, onDevice, weak, task, done = std::move(done)] {
        std::optional<qint64> size;
        std::optional<qint64> allocated;
        bool approximate = false;
        const auto cancelled = [task] { return task.isCancelled(); };
        if (!task.isCancelled()) {
            try {
                if (onDevice) {
                    // A device sum sets only `size`: the item ends up marked exact and without a
                    // figure for space on disk.
                    size = qint64(afcDirectorySize(url, cancelled).bytes);
                } else {
                    if (const std::optional<TreeSizes> sizes = treeSizes(url, approximate, cancelled)) {
                        size = qint64(sizes->bytes);
                        allocated = qint64(sizes->allocated);
                    }
                }
            } catch (const std::exception&) {
                // An unreadable entry or a device that went away: nothing is stored, nothing said.
                size.reset();
            }
        }
        // Posted after a failure or a cancellation too, because `done` has to run on the main
        // queue in those cases as well.
        DispatchQueue::main().async([weak, task, size, allocated, approximate, done] {
            const FileItemPtr item = weak.lock();
            // The task is asked again here, since it may have been cancelled after the walk ended
            // but before this job got its turn.
            const bool stored = item && size && !task.isCancelled();
            if (stored) {
                // The mark and the disk figure are written before the size, so they are already in
                // place when the size stops being -1.
                item->isSizeApproximate = approximate;
                // Entered also when only the old record has a disk figure, which a sum without one
                // must clear. With neither, the rare part is left alone.
                if (allocated || item->rare().allocatedSize)
                    item->editRare().allocatedSize = allocated;
                item->setFileSize(*size);
            }
            if (done)
                done(stored);
        });
    });
    return true;
}

std::optional<ItemDates> readItemDates(const QUrl& url)
{
    ItemDates dates;
    if (url.scheme() == QLatin1String("idevice")) {
        try {
            const std::shared_ptr<ConnectedIDevice> device = requireConnectedDevice(url);
            // Each attribute is parsed on its own, so one the device leaves out empties only its
            // own field and the others still count.
            const QMap<QString, QString> attributes = device->afc->fileInfo(devicePathOf(url));
            dates.contentModificationDate = deviceDate(attributes, QStringLiteral("st_mtime"));
            dates.creationDate = deviceDate(attributes, QStringLiteral("st_birthtime"));
            dates.totalFileSize = decimal(attributes, QStringLiteral("st_size"));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return dates;
    }
    if (!url.isLocalFile())
        return std::nullopt;
    try {
        const FileAttributes attributes = statAttributes(localFilePath(url), false);
        if (attributes.created)
            dates.creationDate = toDateTime(*attributes.created);
        // Linux keeps no date of joining a folder: absent, not guessed.
        dates.contentModificationDate = toDateTime(attributes.modified);
        dates.contentAccessDate = toDateTime(attributes.accessed);
        dates.totalFileSize = qint64(attributes.size);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return dates;
}

void refreshDates(const FileItemPtr& item, const TaskHandle& task, std::function<void()> done)
{
    if (!item)
        return;
    const QUrl url = item->url;
    const std::weak_ptr<FileItem> weak = item;
    // This uses the global queue and not the size queue, so a refresh does not wait in line behind
    // folder walks.
    DispatchQueue::global().async([url, weak, task, done = std::move(done)] {
        const std::optional<ItemDates> dates = readItemDates(url);
        DispatchQueue::main().async([weak, task, dates, done] {
            const FileItemPtr item = weak.lock();
            // Unlike calculateSize, a vanished record or a cancelled task ends here without any
            // call to `done`.
            if (!item || task.isCancelled())
                return;
            if (dates) {
                item->creationDate = dates->creationDate;
                item->addedToDirectoryDate = dates->addedToDirectoryDate;
                item->contentModificationDate = dates->contentModificationDate;
                item->contentAccessDate = dates->contentAccessDate;
            }
            // The size read for a folder is ignored, as it describes the directory entry and not
            // the contents. The disk figure goes with the old sum, or sizeText would show it
            // beside an unknown size.
            if (item->isDirectory) {
                item->isSizeApproximate = false;
                if (item->rare().allocatedSize)
                    item->editRare().allocatedSize.reset();
                item->setFileSize(-1);
            } else {
                // If no size could be read, the current one is set again, so setFileSize is called
                // either way.
                item->setFileSize(dates && dates->totalFileSize ? *dates->totalFileSize : item->fileSize());
            }
            if (done)
                done();
        });
    });
}

QString sizeText(const FileItem& item, bool note)
{
    const QString size = formatByteCount(item.fileSize(), item.isSizeApproximate, false);
    const std::optional<qint64> disk = item.rare().allocatedSize;
    // Both values are filled in by one arg call, so text inside the first is never taken for the
    // second placeholder.
    QString text = disk ? QCoreApplication::translate("PanelSizes", "%1 (%2 on disk)")
                              .arg(size, formatByteCount(*disk, false, false))
                        : size;
    if (note && item.isSizeApproximate)
        text += QCoreApplication::translate("Localizable", "\n(Access to contents is limited)");
    return text;
}

// An empty list gives zero bytes, not none. The list must hold no null pointers. Sizes of 100 and
// 50, the second approximate, give 150 approximate.
std::optional<TotalSize> totalSize(const QList<FileItemPtr>& items)
{
    TotalSize total;
    for (const FileItemPtr& item : items) {
        // Without this test the -1 would be added as if it were a byte count.
        if (item->fileSize() == -1)
            return std::nullopt;
        total.bytes += item->fileSize();
        total.approximate = total.approximate || item->isSizeApproximate;
    }
    return total;
}

} // namespace PanelSizes
