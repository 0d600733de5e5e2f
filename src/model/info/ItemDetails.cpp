// Loading of an item's details for the information panel and batch rename.
#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataReaders.h"
#include "model/files/FileItem.h"

#include "model/utilities/VolumeProbes.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdio>

#include <unistd.h>

namespace {

// Images on other volumes are read into memory whole only up to this size; larger ones are read
// through the file.
constexpr qint64 wholeReadCap = 64 * 1024 * 1024;

// Whether the image at `path` holds more than one frame. Runs in the background.
bool hasSeveralFrames(const QString& path)
{
    QByteArray bytes;
    if (volumeNameOfPath(path)) {
        // Read a file on another volume once, and only when it answers and is not too large.
        if (!volumeIsResponsive(path))
            return false;
        SmallFileLimits limits;
        limits.maxSize = wholeReadCap;
        limits.followLinks = true;
        bytes = readSmallFile(path, limits).bytes;
    }
    auto frames = [](QImageReader& reader) {
        const int count = reader.imageCount();
        return count > 1 || (reader.supportsAnimation() && count != 1 && count != 0 && count != -1);
    };
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (reader.canRead())
            return frames(reader);
    }
    // Through a descriptor checked to be a regular file: the reader would wait for good on a FIFO.
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    return reader.canRead() && frames(reader);
}

} // namespace

void FileItem::loadDetails()
{
    const std::weak_ptr<FileItem> weak = weak_from_this();
    if (isDirectory) {
        std::optional<TaskHandle>& counting = editRare().itemCountTask;
        if (counting)
            counting->cancel();
        const TaskHandle task;
        counting = task;
        const QString folder = path();
        const bool onDevice = isOnIDevice;
        DispatchQueue::global().async([weak, task, folder, onDevice] {
            // Device folders are counted by the device browser; nothing is connected here.
            if (onDevice)
                return;
            qint64 count = 0;
            try {
                count = countFolderEntries(folder);
            } catch (const SystemError& error) {
                writeDiagnostic(QStringLiteral("SingleFileView.itemCount: ") + error.description());
                return;
            }
            if (task.isCancelled())
                return;
            DispatchQueue::main().async([weak, task, count] {
                const FileItemPtr item = weak.lock();
                if (!item || task.isCancelled())
                    return;
                item->itemCount = count;
                item->announceChange();
            });
        });
    } else {
        itemCount = std::nullopt;
    }
    if (isDirectory || isApp || isAwaitingDownload())
        return;

    const FileItemPtr self = shared_from_this();
    if (isImage) {
        if (isEditableImage) {
            const QString file = path();
            DispatchQueue::global().async([weak, file] {
                if (!hasSeveralFrames(file))
                    return;
                DispatchQueue::main().async([weak] {
                    if (const FileItemPtr item = weak.lock())
                        item->isEditableImage = false;
                });
            });
        }
        FileItemRareValues& values = editRare();
        if (values.metadataTask)
            values.metadataTask->cancel();
        // Values read for the table's metadata columns stay; the rest is read again now.
        QMap<QString, QString> strings = metadataStrings();
        const QSet<QString>& columnKeys = allAttributeKeys();
        strings.removeIf([&columnKeys](const auto& entry) { return !columnKeys.contains(entry.key()); });
        values.metadataRawValues.removeIf(
            [&columnKeys](const auto& entry) { return !columnKeys.contains(entry.key()); });
        setMetadataStrings(strings);
        const TaskHandle task;
        values.metadataTask = task;
        MetadataReaders::readImageMetadata(self, task);
    }
    MetadataReaders::readMediaProperties(self);
}
