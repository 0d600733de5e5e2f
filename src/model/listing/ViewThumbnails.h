#pragma once

#include "model/files/FileItem.h"

#include <QPointer>

#include <functional>

class AsyncSemaphore;

// The background loading of a file view's item pictures at one size slot, shared by the views: a
// picture in the disk cache is taken without a permit; otherwise the request waits for a permit of
// the shared semaphores (newest first, large files one at a time), asks on the interface thread
// whether the item is still shown (giving the permit and the claim back when not) and has it made.
namespace ViewThumbnails {

// Files this large take the one-at-a-time permit: above 72 MiB, or 20 MiB on a named volume. Folders
// never count as large.
bool isLargeForThumbnail(const FileItem& item);
AsyncSemaphore& semaphoreFor(const FileItem& item);

// Loads the slot's pictures of items that the caller has just claimed, in one background pass over
// the disk cache (a screen of items wakes one worker, not one each). `stillShown` and `arrived` run on
// the main thread, only while `owner` exists; `arrived` only when the item has the picture.
void load(const QList<FileItemPtr>& items, int slot, bool folderThumbnails, QPointer<QObject> owner,
    std::function<bool(const FileItem&)> stillShown, std::function<void(const FileItemPtr&)> arrived);

} // namespace ViewThumbnails
