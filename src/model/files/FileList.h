#pragma once

#include "model/files/FileItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ThumbnailStore;

// A run of consecutive positions in a list.
struct ItemRange
{
    qsizetype first = 0;
    qsizetype count = 0;

    qsizetype last() const { return first + count - 1; }
    friend bool operator==(const ItemRange&, const ItemRange&) = default;
};

// The values of a listed item that views draw, in groups that change together: a view repaints only
// what shows a group that changed.
enum class FileValue : quint8 {
    // Texts of the record: dates, sizes, kinds, ratings, comments, metadata values, and how they are
    // formatted (the date style, folder sizes on or off).
    Texts = 0x01,
    Tags = 0x02,
    // The icon or thumbnail.
    Picture = 0x04,
    GitState = 0x08,
};
Q_DECLARE_FLAGS(FileValues, FileValue)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileValues)
// Every value: records read again, or a change nobody narrowed down.
constexpr FileValues allFileValues {0x0f};

// How `FileList::filtered` went from its previous to its present contents, in the steps a view
// replays on its own copy of the rows:
// 1. remove the `removed` ranges (positions in the previous list), from the last range to the first;
// 2. when `reordered`, put the remaining items in the order `sourceRows` gives: the item at new
//    position k is the one at position sourceRows[k] after step 1;
// 3. insert the new items of the `inserted` ranges (positions in the present list), first range first;
// 4. take the present record objects of the `changed` ranges (positions in the present list): the
//    same items (by URL) read again, or with new values; `values` says which of their values changed.
// A reset replaces the whole list (a new location): views start over.
struct FileListChange
{
    bool reset = false;
    QList<ItemRange> removed;
    bool reordered = false;
    QList<qsizetype> sourceRows;
    QList<ItemRange> inserted;
    // The positions of `inserted`, one by one, when the change was worked out off the interface
    // thread; else empty.
    QList<qsizetype> insertedPositions;
    QList<ItemRange> changed;
    FileValues values = allFileValues;

    bool isEmpty() const
    {
        return !reset && removed.isEmpty() && !reordered && inserted.isEmpty() && changed.isEmpty();
    }
};

// The change that turns `before` into `after`, items matched by URL (the same object first).
FileListChange diffFileItemLists(const QList<FileItemPtr>& before, const QList<FileItemPtr>& after);

// A change worked out ahead, off the interface thread: how `from` became the items it goes with.
struct PreparedFileListChange
{
    QList<FileItemPtr> from;
    FileListChange change;
};

// The change from `from` to `to`, worked out ahead with the positions of the items that came: a large
// folder's growth brings hundreds of thousands of them in scattered places, whose list the views
// would otherwise write in a turn of the interface thread. Any thread.
PreparedFileListChange prepareFileListChange(const QList<FileItemPtr>& from, const QList<FileItemPtr>& to);

// Letting go of a large folder's records holds the interface thread for a long turn (about 90 ms
// for 100,000): a worker drops the references of a large list instead. Any thread.
void releaseItemsOffThread(QList<FileItemPtr> items);

// The runs of consecutive positions in an ascending list of positions, and back.
QList<ItemRange> rangesOfPositions(const QList<qsizetype>& positions);
QList<qsizetype> positionsOfRanges(const QList<ItemRange>& ranges);
// The runs in order of their first position, those that touch or overlap made one: a selection's
// ranges as the views read them.
QList<ItemRange> mergedRanges(QList<ItemRange> ranges);

// The items one file area shows: `data` in the folder's sort order, `filtered` the displayed part,
// the signature of the sort, and the thumbnail names claimed for its items. Held by shared pointer
// (items point back to it weakly). Views follow `filtered` through `filteredChanged`, which tells
// them which rows came, went, moved or changed, so that they never re-read the whole list on a
// refresh. Main thread only.
class FileList : public QObject
{
    Q_OBJECT

public:
    explicit FileList(ThumbnailStore* store = nullptr);
    ~FileList() override;

    QList<FileItemPtr> data;
    qsizetype count() const { return m_filtered.size(); }
    const QList<FileItemPtr>& filtered() const { return m_filtered; }
    qint64 sortSignature = 0;
    std::optional<QString> thumbnailOwner;
    QSet<QString> thumbnailNames;

    // Replaces the displayed items and announces what changed (nothing when nothing did). A change
    // `prepared` from the very list displayed (the same data, not only equal items) is announced as
    // it is; any other change is worked out here.
    void setFiltered(const QList<FileItemPtr>& items, const PreparedFileListChange* prepared = nullptr);
    // Replaces the displayed items as a new location: views start over.
    void resetFiltered(const QList<FileItemPtr>& items);
    // Announces that `values` of these displayed items changed.
    void announceValuesChanged(const QList<FileItemPtr>& items, FileValues values = allFileValues);
    // Announces that `values` of any displayed item may have changed.
    void announceAllValuesChanged(FileValues values = allFileValues);

    // Makes `owner` the list's owner; a change of owner gives back every claimed thumbnail name.
    void setThumbnailOwner(const std::optional<QString>& owner);
    // `filtered` = the items of `data` that are not hidden, in order.
    void collectItems();
    // `filtered` = `data` when hidden items are shown, else collectItems().
    void updateFiltered(bool showHiddenFiles);
    // Claims a thumbnail name for the list once.
    void recordThumbnailName(const QString& name);
    // Empties the list: the thumbnail owner and the claimed names go, views start over.
    void clear();

signals:
    void filteredChanged(const FileListChange& change);

private:
    void releaseThumbnailNames();

    ThumbnailStore* m_store;
    QList<FileItemPtr> m_filtered;
};
