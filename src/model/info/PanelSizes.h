#pragma once

#include "model/files/TaskHandle.h"

#include <QDateTime>
#include <QList>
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

// Sums the size of the item's tree (the bytes its regular files hold, and beside them the space they
// take on disk; for a device item the bytes the device reports) unless its size is known already. On
// success, on the interface thread and only while `task` is not cancelled: `fileSize`, the rare
// `allocatedSize` and `isSizeApproximate` (a folder that could not be entered makes the sum a lower
// bound), then `done(true)`. A failure or cancellation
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

// The size the panel shows: "1.5 MB", and for a summed folder the space on disk beside it,
// "1.5 MB (1.7 MB on disk)"; with `note`, the line saying that an approximate size is a lower bound.
QString sizeText(const FileItem& item, bool note);

// The items' sizes added up: none while one of them is still unknown; approximate when one is.
struct TotalSize
{
    qint64 bytes = 0;
    bool approximate = false;
};
std::optional<TotalSize> totalSize(const QList<FileItemPtr>& items);

} // namespace PanelSizes
