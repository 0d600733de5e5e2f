// Loading of an item's extras in the background: pixel size, playing time and folder count.
#include "model/files/FileItem.h"
#include "model/files/MediaAndImageHeaders.h"

#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Thumbnailer.h"
#include "platform/Diagnostics.h"

#include <QImageReader>

#include <cmath>
#include <cstdio>

namespace {

// Tells whether a size should be read. Known width and height stop the read only when the item is
// also actualized; otherwise they are read again.
bool pixelSizeGuard(const FileItem& item)
{
    if (item.imPixelWidth && item.imPixelHeight && item.actualized)
        return false;
    if (item.isAwaitingDownload())
        return false;
    return item.isImage;
}

std::optional<qint64> integerProperty(const QVariantMap& properties, const QString& key)
{
    // A missing key gives an invalid QVariant, which ends at nullopt like a value of another type,
    // such as a double.
    const QVariant value = properties.value(key);
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    return std::nullopt;
}

} // namespace

bool isPermissionError(const SystemError& error)
{
    if (error.domain() == SystemError::cocoaDomain && error.code() == SystemError::FileReadNoPermission)
        return true;
    if (error.domain() == SystemError::posixDomain && (error.code() == EACCES || error.code() == EPERM))
        return true;
    // Asked last and whatever the domain, so an error outside the two cases above can still count
    // as a refusal.
    return error.posixCode() == EACCES || error.posixCode() == EPERM;
}

qint64 countFolderEntries(const QString& path)
{
    DirectoryEnumerator enumerator(path);
    qint64 count = 0;
    // An empty batch marks the end: batches of 100, 100 and 30 give 230. A SystemError passes to
    // the caller.
    for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch())
        count += qint64(batch.size());
    return count;
}

bool FileItem::readPixelSizeFromIndex()
{
    // This system keeps no metadata index of image sizes: there is nothing to ask before the file.
    return false;
}

// False also covers an item the guard turned down, so it does not by itself mean that reading
// failed.
bool FileItem::loadPixelSize()
{
    if (!pixelSizeGuard(*this))
        return false;
    if (readPixelSizeFromIndex())
        return true;
    const QString file = path();
    std::optional<QVariantMap> properties;
    if (volumeNameOfPath(file)) {
        // A volume that does not answer would hold this thread; its images wait for a later look.
        if (!volumeIsResponsive(file))
            return false;
        properties = readImagePropertiesIncrementally(url);
    } else {
        ItemImageReader reader(file);
        const QSize size = reader.size();
        if (size.isValid() || size.width() > 0 || size.height() > 0) {
            properties = QVariantMap();
            if (size.width() > 0)
                properties->insert(imagePropertyPixelWidth, qint64(size.width()));
            if (size.height() > 0)
                properties->insert(imagePropertyPixelHeight, qint64(size.height()));
        }
    }
    if (!properties)
        return false;
    // A side missing from the properties keeps its earlier value, and that value still counts
    // towards the result below.
    if (const auto width = integerProperty(*properties, imagePropertyPixelWidth))
        imPixelWidth = width;
    if (const auto height = integerProperty(*properties, imagePropertyPixelHeight))
        imPixelHeight = height;
    return imPixelWidth.has_value() || imPixelHeight.has_value();
}

bool FileItem::loadSupplementaryInfo()
{
    if (isAwaitingDownload())
        return false;
    if ((isVideo || isAudio) && (!duration() || !actualized)) {
        const std::optional<double> seconds = loadDuration(url, 5.0);
        // The range is checked before rounding because llround has no defined result for NaN or a
        // value too large. 3.4567 seconds become 3457 ms; anything refused here clears the
        // duration.
        if (seconds && std::isfinite(*seconds) && *seconds >= 0 && *seconds < 1e12)
            setDuration(std::chrono::milliseconds(qint64(std::llround(*seconds * 1000.0))));
        else
            setDuration(std::nullopt);
    }
    if (isDirectory && (!actualized || !itemCount)) {
        // Items on devices are not built by this code path; device folders keep their count.
        if (!isOnIDevice) {
            try {
                itemCount = countFolderEntries(path());
            } catch (const SystemError& error) {
                writeDiagnostic(QStringLiteral("loadSupplementaryInfo: Counting directory bytes: ")
                    + error.description());
                // -1 marks a folder that may not be read and, being a value, is not counted again
                // once the item is actualized. Other errors leave no count, so the next call tries
                // again.
                itemCount = isPermissionError(error) ? std::optional<qint64>(-1) : std::nullopt;
            }
        }
    }
    if (duration())
        return true;
    // An empty count differs from -1 too, so without a duration just the refused folder gives
    // false.
    return itemCount != -1;
}
