#pragma once

#include "model/files/FileItem.h"
#include "model/files/SortOrder.h"
#include "model/files/TaskHandle.h"

#include <QList>
#include <QUrl>

#include <exception>
#include <memory>

class FileList;

// What a read of one local folder needs, gathered on the main thread when the read starts.
struct FolderReadRequest
{
    QUrl folder;
    // At most this many entries are examined at a time.
    int workers = 6;
    // Values each item reads at once (tags, rating, comment, pixel size, containing folder).
    QList<FileSortType> extras;
    std::weak_ptr<FileList> parent;
    FileItemSettings settings;
    // The order the items come back in.
    SortOptions sort;
};

struct FolderReadResult
{
    // Sorted by the request's order; empty when cancelled or failed.
    QList<FileItemPtr> items;
    // The folder could not be listed (a SystemError); the items are then empty.
    std::exception_ptr error;
    bool cancelled = false;
};

// The worker count of a location: ordinary locations 6, or 4 below a named volume; network shares
// and unresolved locations the processor count minus 2, at least 2.
int folderReadWorkers(const QString& path, bool ordinaryLocation, int processorCount);

// Lists a local folder and builds one item per entry ("." and ".." never), examining `workers`
// entries at a time, then sorts them. Stops early when `task` is cancelled. Blocks on the file
// system: never on the main thread.
FolderReadResult readLocalFolder(const FolderReadRequest& request, const TaskHandle& task);

// Carries over from the previous record of the same file what is expensive to find again: the
// duration and entry count; the thumbnails when the file is unchanged; tags colours, cloud and git
// state; comment, rating and pixel size unless they were just read (`extras`). Main thread.
void reuseOldItemValues(FileItem& item, const FileItem& old, const QList<FileSortType>& extras);

// The key that tells whether a file changed between two reads: the generation identifier when the
// file system gives one, else the modification time and size.
QString itemChangeKey(const FileItem& item);
