#pragma once

#include "model/files/FileItem.h"
#include "model/files/TaskHandle.h"

#include <QSet>
#include <QVariant>
#include <QVariantMap>

// The first readers of an item's metadata: what the image's own header and text chunks say, and
// the playing time of media. Both work in the background and write the item on the main thread,
// unless the task was cancelled or the item is gone.
namespace MetadataReaders {

// Reads the image's pixel size and embedded texts into metadataStrings, metadataRawValues,
// imPixelWidth and imPixelHeight. Main thread; returns at once.
void readImageMetadata(const FileItemPtr& item, const TaskHandle& task);

// For an audio or video item whose content is on the disk: reads its playing time into `duration`
// and metadataStrings. Main thread; returns at once.
void readMediaProperties(const FileItemPtr& item);

// The values of the attributes `keys` (names of knownMetadataAttributeKeys) that the item's file
// has: dates as QDateTime, numbers as double, lists as QStringList, texts as QString. Reads the
// file (EXIF, IPTC and XMP of pictures with exiv2, media containers with libav*, the picture's
// header, the file's times and origin attribute): any thread but the interface thread.
QVariantMap readImageMetadata(const FileItem& item, const QSet<QString>& keys);

// What a cell shows for the value of attribute `key`. Interface thread (dates follow the settings).
QString metadataText(const QString& key, const QVariant& value);

// Stores what readImageMetadata read for `keys` in the item's metadata values and texts (a key
// without a value loses its old one); whether anything changed. Interface thread.
bool applyImageMetadata(FileItem& item, const QSet<QString>& keys, const QVariantMap& values);

} // namespace MetadataReaders
