#pragma once

#include "model/files/TaskHandle.h"

#include <QDateTime>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DispatchQueue;
class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;

// Sizes and dates the info panel fills into the selected items. The walks and reads run off the
// interface thread; what they find reaches the shared records on the interface thread only, and
// only while the work has not been cancelled.
namespace PanelSizes {

// The walks of every panel share this pool, as many threads as processors: a selection of twenty
// folders never walks twenty trees at once. A walk waiting in line whose task was cancelled never
// starts.
DispatchQueue& sizeQueue();

// Sums the size of the item's tree (the space its regular files take on disk; for a device item
// the bytes the device reports) unless its size is known already. On success, on the interface
// thread and only while `task` is not cancelled: `fileSize` and `isSizeApproximate` (a folder that
// could not be entered makes the sum a lower bound), then `done(true)`. A failure or cancellation
// stores nothing and calls `done(false)`. Interface thread. False when nothing was started.
bool calculateSize(const FileItemPtr& item, const TaskHandle& task, std::function<void(bool)> done = {});

// The dates and size of an item as its file system (or its device's file service) gives them now.
struct ItemDates
{
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> addedToDirectoryDate;
    std::optional<QDateTime> contentModificationDate;
    std::optional<QDateTime> contentAccessDate;
    std::optional<qint64> totalFileSize;
};
// Reads them for a local URL through statx, for an "idevice" URL through the device's file service
// (never a local path of the same name); none when they cannot be read. Blocks.
std::optional<ItemDates> readItemDates(const QUrl& url);

// Reads the item's dates again and stores them into the record on the interface thread (a date the
// file system does not give clears the field); a file takes the total size read, a folder goes back
// to an unknown size (-1). When the read fails the dates stay and only a folder's size is cleared.
// Then `done` runs, on the interface thread, unless `task` was cancelled. Interface thread.
void refreshDates(const FileItemPtr& item, const TaskHandle& task, std::function<void()> done = {});

} // namespace PanelSizes
