#pragma once

#include "model/files/FileItem.h"
#include "model/files/TaskHandle.h"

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

} // namespace MetadataReaders
