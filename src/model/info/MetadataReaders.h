#pragma once

#include "model/files/FileItem.h"
#include "model/files/TaskHandle.h"

#include <QSet>
#include <QVariant>
#include <QVariantMap>

// The readers of an item's metadata: what pictures, sounds and films say about themselves (EXIF,
// IPTC, XMP and colour profiles through exiv2 and Little CMS, audio tags through TagLib, media
// containers through libav*), the file's times and origin attribute. Values are computed off the
// interface thread and stored in the item on it, unless the task was cancelled or the item is gone.
namespace MetadataReaders {

// Reads the picture's properties (imagePropertyKeys: pixel size, camera, exposure, colour, position)
// into the item. Main thread; returns at once.
void readImageMetadata(const FileItemPtr& item, const TaskHandle& task);

// For an audio or video item whose content is on the disk: reads its playing time into `duration`
// and metadataStrings. Main thread; returns at once.
void readMediaProperties(const FileItemPtr& item);

// The values of `keys` (indexed attributes of allAttributeKeys, image properties of
// imagePropertyKeys) that the item's file has: dates as QDateTime, numbers as double, lists as
// QStringList, texts as QString; "pixelSize" as QSize. Beside "dpi" comes "dpiHeight", beside a
// position "gps" (the file has a GPS record) and the hemisphere letters "gpsLatitudeRef" and
// "gpsLongitudeRef". Reads only a bounded part of the file; any thread but the interface thread.
QVariantMap readImageMetadata(const FileItem& item, const QSet<QString>& keys);

// What a cell shows for the value of `key` alone.
QString metadataText(const QString& key, const QVariant& value);
// The texts of everything readImageMetadata read, each with what it needs beside it ("300 × 600",
// hemisphere letters), and "dpiWidth" and "dpiHeight".
QMap<QString, QString> metadataTexts(const QVariantMap& values);

// Stores what readImageMetadata read for `keys` in the item: metadata values and texts (a key
// without a value loses its old one), pixel size, position and hasGps; whether anything changed.
// Interface thread.
bool applyImageMetadata(FileItem& item, const QSet<QString>& keys, const QVariantMap& values);

} // namespace MetadataReaders
