#include "model/files/FolderRead.h"

#include "model/files/FileResourceValues.h"
#include "model/files/MergedListings.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Entries examined per unit of work: small enough for even spreading, large enough to make the
// hand-over between threads negligible.
constexpr qsizetype folderReadChunk = 512;

} // namespace

int folderReadWorkers(const QString& path, bool ordinaryLocation, int processorCount)
{
    if (!ordinaryLocation)
        return std::max(processorCount - 2, 2);
    // Below a named volume (the Linux form of "/Volumes/") reads are kept fewer.
    return Volumes::shared().namedVolumeRoot(path) ? 4 : 6;
}

FolderReadResult readLocalFolder(const FolderReadRequest& request, const TaskHandle& task)
{
    FolderReadResult result;
    const QString folderPath = QDir::cleanPath(localFilePath(request.folder));
    FileItem::Options options;
    options.parent = request.parent;
    options.extras = request.extras;
    options.settings = request.settings;
    const int workers = std::max(request.workers, 1);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);

    // The Trash merges several folders: its listing names them, and each is examined on its own.
    if (folderPath == userTrashPath()) {
        QList<QUrl> urls;
        try {
            urls = contentsOfDirectoryMerged(request.folder);
        } catch (const SystemError&) {
            result.error = std::current_exception();
            return result;
        }
        if (task.isCancelled()) {
            result.cancelled = true;
            return result;
        }
        result.items.resize(urls.size());
        QList<qsizetype> starts;
        for (qsizetype i = 0; i < urls.size(); i += folderReadChunk)
            starts << i;
        QtConcurrent::blockingMap(&pool, starts, [&](qsizetype start) {
            const qsizetype end = std::min(start + folderReadChunk, urls.size());
            for (qsizetype i = start; i < end && !task.isCancelled(); ++i)
                result.items[i] = FileItem::fromLocalUrl(urls[i], options);
        });
    } else {
        std::optional<DirectoryEnumerator> enumerator;
        std::vector<DirectoryEntry> entries;
        try {
            enumerator.emplace(folderPath);
            entries = enumerator->readAll();
        } catch (const SystemError&) {
            result.error = std::current_exception();
            return result;
        }
        if (task.isCancelled()) {
            result.cancelled = true;
            return result;
        }
        const QSet<QString> hiddenNames = hiddenNamesOfFolder(folderPath);
        const QString prefix = folderPath == QLatin1String("/") ? folderPath : folderPath + u'/';
        const int dirFd = enumerator->fd();
        result.items.resize(qsizetype(entries.size()));
        QList<qsizetype> starts;
        for (qsizetype i = 0; i < qsizetype(entries.size()); i += folderReadChunk)
            starts << i;
        QtConcurrent::blockingMap(&pool, starts, [&](qsizetype start) {
            FileItem::Options own = options;
            const qsizetype end = std::min(start + folderReadChunk, qsizetype(entries.size()));
            for (qsizetype i = start; i < end; ++i) {
                if (task.isCancelled())
                    return;
                const DirectoryEntry& entry = entries[size_t(i)];
                const QString name = entry.fileName();
                const QString path = prefix + name;
                // Keeps every byte of a name that is no UTF-8, so the item stands for this file.
                const QUrl url = localFileURL(path);
                try {
                    const FileAttributes attributes = statAttributesAt(dirFd, entry.name, false);
                    const FileResourceValues values
                        = fileResourceValues(path, name, attributes, hiddenNames.contains(name));
                    own.resourceValues = &values;
                    result.items[i] = FileItem::fromLocalUrl(url, own);
                } catch (const SystemError&) {
                    // Gone since it was listed, or not examinable: built from its URL alone, as a
                    // failed value read leaves it. A vanished entry is left out.
                    if (entry.vanished() || !QFile::exists(path))
                        continue;
                    own.resourceValues = nullptr;
                    result.items[i] = FileItem::fromLocalUrl(url, own);
                }
            }
        });
    }
    if (task.isCancelled()) {
        result.items.clear();
        result.cancelled = true;
        return result;
    }
    result.items.removeIf([](const FileItemPtr& item) { return !item; });
    sortFileItems(result.items, request.sort);
    if (task.isCancelled()) {
        result.items.clear();
        result.cancelled = true;
    }
    return result;
}

QString itemChangeKey(const FileItem& item)
{
    if (const std::optional<QByteArray>& generation = item.rare().generation; generation && !generation->isEmpty())
        return QStringLiteral("g") + QString::fromLatin1(generation->toBase64());
    const qint64 nanoseconds
        = item.contentModificationDate ? item.contentModificationDate->toMSecsSinceEpoch() * 1'000'000 : 0;
    return QStringLiteral("m%1s%2").arg(nanoseconds).arg(item.fileSize());
}

void reuseOldItemValues(FileItem& item, const FileItem& old, const QList<FileSortType>& extras)
{
    item.duration = old.duration;
    item.itemCount = old.itemCount;
    const bool unchanged
        = old.isPackage ? item.fileSize() == old.fileSize() : itemChangeKey(item) == itemChangeKey(old);
    if (unchanged && old.cloudStateActualized) {
        item.thumbnail16 = old.thumbnail16;
        item.thumbnail64 = old.thumbnail64;
        item.thumbnail96 = old.thumbnail96;
    }
    item.setColorTags(old.colorTags());
    if (old.cloudStateActualized)
        item.cloudState = old.cloudState;
    item.gitStatus = old.gitStatus;
    item.gitStaged = old.gitStaged;
    if (!extras.contains(FileSortType::FinderComment))
        item.finderComment = old.finderComment;
    if (!extras.contains(FileSortType::Rating))
        item.starRating = old.starRating;
    if (!extras.contains(FileSortType::PixelSize)) {
        item.imPixelWidth = old.imPixelWidth;
        item.imPixelHeight = old.imPixelHeight;
    }
}
