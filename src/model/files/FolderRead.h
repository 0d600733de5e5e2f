#pragma once

#include "model/files/FileItem.h"
#include "model/files/SortOrder.h"
#include "model/files/TaskHandle.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FileList;

// What a read of one local folder needs, gathered on the main thread when the read starts.
struct FolderReadRequest
{
    QUrl folder;
    // When set, the items are these files (the matches of a search) instead of the folder's entries;
    // those that are gone are left out.
    std::optional<QList<QUrl>> urls;
    // Entries of a device among `urls`, with the attributes its file service gave for them: their
    // items are made of those, since there is no local file to examine.
    QHash<QUrl, QMap<QString, QString>> deviceAttributes;
    // At most this many entries are examined at a time.
    int workers = 6;
    // From this many entries on, a large folder's records are built, once its first rows are out, on
    // threads of their own (half as many as `workers`) while its entries are examined: those
    // threads' heaps cost a smaller folder more in bytes per item than the time they save.
    qsizetype recordsApartFrom = 250'000;
    // Values each item reads at once (tags, rating, comment, pixel size, containing folder).
    QList<FileSortType> extras;
    std::weak_ptr<FileList> parent;
    FileItemSettings settings;
    // The order the items come back in.
    SortOptions sort;
    // When set and the folder is large, called on the reading thread while the folder is read: first
    // with the sorted records of its first entries, then every so often with the sorted records built
    // so far, each time those of the call before and more (the same objects as the result's), so that
    // a view shows rows at once and grows them into the whole listing. In the order by name the first
    // records are those of the listing's first entries, and every later one sorts after them.
    std::function<void(QList<FileItemPtr>)> grown;
    // The read shares few processors with the interface thread: a large folder read ahead at start
    // then builds the records that can never be among its first rows only once those rows are
    // handed over.
    bool fewProcessors = false;
    // With `fewProcessors`: called on the reading thread just before a folder read ahead at start
    // hands over its first rows, with what to call once they are on the screen (on any thread, at most
    // once, even after the read has ended). Until that call, or a growth's interval without it, one
    // worker alone builds its other records.
    std::function<void(std::function<void()> shown)> firstRowsShown;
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
// entries at a time while the listing is still being read, then sorts them. Stops early when `task` is
// cancelled. Blocks on the file system: never on the main thread.
FolderReadResult readLocalFolder(const FolderReadRequest& request, const TaskHandle& task);

// What a read of some entries of a folder found.
struct EntriesReadResult
{
    // The records of the named entries that exist, sorted by the request's order.
    QList<FileItemPtr> items;
    // The URLs of every named entry, there or gone: the records the new ones replace.
    QSet<QUrl> urls;
    // The folder itself could not be opened (a SystemError).
    std::exception_ptr error;
    bool cancelled = false;
};

// Reads the named entries of a local folder (names as the file system keeps them) and builds their
// records as readLocalFolder does. A name that is gone gives no record. Blocks on the file system:
// never on the main thread.
EntriesReadResult readFolderEntries(
    const FolderReadRequest& request, const QSet<QByteArray>& names, const TaskHandle& task);

// The positions of the records of `urls` in `items`, ascending. Any thread.
QList<qsizetype> rowsOfURLs(const QList<FileItemPtr>& items, const QSet<QUrl>& urls);

// The folder's records after some entries changed: `items` (in `sort` order) without the records at
// `replacedRows` (ascending), and `fresh` (in `sort` order) each at its sorted place; a record read
// again keeps the place of the one it replaces while the order allows it, and a new one goes after
// the records it ties with. Compares only the records it passes: on the thread that owns them.
QList<FileItemPtr> mergeChangedEntries(const QList<FileItemPtr>& items, const QList<qsizetype>& replacedRows,
    const QList<FileItemPtr>& fresh, const SortOptions& sort);

// Carries over from the previous record of the same file what is expensive to find again: the
// duration and entry count; the thumbnails when the file is unchanged; tags colours, cloud and git
// state; comment, rating and pixel size unless they were just read (`extras`). Main thread.
void reuseOldItemValues(FileItem& item, const FileItem& old, const QList<FileSortType>& extras);

// The key that tells whether a file changed between two reads: the generation identifier when the
// file system gives one, else the modification time and size.
QString itemChangeKey(const FileItem& item);
