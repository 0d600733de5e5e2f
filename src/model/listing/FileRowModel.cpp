/*
 * Presents a filtered file list to Qt views as table rows, either one per item or, when grouping
 * is on, with header rows between the items. `m_items` holds the records in list order; `m_rows`
 * is filled only while grouped, so row lookups branch on `m_grouped`. Each change from the list is
 * replayed as Qt removals, moves, insertions and data changes, which keeps the selection and
 * current row, or as a reset when the list asks for one. A lazily made URL index finds items and
 * is carried along through small changes. The selection model at the end keeps header rows out of
 * the selection.
 */
#include "model/listing/FileRowModel.h"

#include "model/prefs/States.h"
#include "platform/Pasteboard.h"

#include <algorithm>
#include <cstdlib>

FileRowModel::FileRowModel(States* states, QObject* parent)
    : QAbstractTableModel(parent)
    , m_states(states)
    , m_selection(new FileRowSelectionModel(this, this))
{
    // Without states there is nothing to group by: `groupingInputs()` then reports no grouping and
    // the rows stay plain.
    if (states)
        connect(states, &States::changed, this, &FileRowModel::onViewOptionsChanged);
}

FileRowModel::~FileRowModel() = default;

QList<int> FileRowModel::rolesOf(FileValues values)
{
    // An empty role list in `dataChanged` tells Qt's views that every role may have changed, so
    // "all values" maps to it.
    if (values == allFileValues)
        return {};
    QList<int> roles;
    // Adds a role once: Texts and Tags together give display, tooltip and tags, not display twice.
    const auto add = [&roles](int role) {
        if (!roles.contains(role))
            roles.append(role);
    };
    if (values.testFlag(FileValue::Texts)) {
        add(Qt::DisplayRole);
        add(Qt::ToolTipRole);
    }
    // The tags column shows them as text.
    if (values.testFlag(FileValue::Tags)) {
        add(Qt::DisplayRole);
        add(TagsRole);
    }
    if (values.testFlag(FileValue::Picture))
        add(Qt::DecorationRole);
    if (values.testFlag(FileValue::GitState))
        add(GitStateRole);
    return roles;
}

// The column set decides both the column count and the cell contents, hence a full reset. The
// pointer is kept as it is and used by later calls, so it must stay valid while set; null falls
// back to one column with the file name.
void FileRowModel::setColumns(FileRowColumns* columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void FileRowModel::cellsChanged(int first, int last, int column, const QList<int>& roles)
{
    if (first > last || column < 0 || column >= columnCount())
        return;
    emit dataChanged(index(first, column), index(last, column), roles);
}

// Null is allowed and leaves an empty model.
void FileRowModel::setFileList(const std::shared_ptr<FileList>& list)
{
    // Sent while `m_items` still holds the old records, so listeners can let go of them before the
    // rows change.
    emit itemsLeaving(m_items);
    beginResetModel();
    // The old list must be cut off first, or its later changes would be applied to the rows of the
    // new one.
    if (m_connection)
        disconnect(m_connection);
    m_list = list;
    m_items = list ? list->filtered() : QList<FileItemPtr>();
    m_indexValid = false;
    setRowsWithoutNotice();
    if (list)
        m_connection = connect(list.get(), &FileList::filteredChanged, this, &FileRowModel::applyChange);
    endResetModel();
    emit groupsChanged();
    emit rowsChanged();
}

// Replays one change in a fixed order: removals, re-sort, insertions, replaced records. The
// positions depend on it: removed ranges count in the old rows, `sourceRows` in the rows left
// after removal, inserted and changed ranges in the final list. `rowsChanged` comes last on every
// path.
void FileRowModel::applyChange(const FileListChange& change)
{
    const QList<FileItemPtr>& now = m_list->filtered();
    // Records read again keep their URLs and places, and a few rows that come or go only move the
    // others along: the URL index follows them instead of being made again for every row.
    const bool indexFollows = m_indexValid && !change.reset && !change.reordered;
    // Cleared for the whole replay. A listener that looks up a URL in the middle makes the index
    // again and sets this flag, which is how the end of this method notices it.
    m_indexValid = false;
    if (change.reset) {
        emit itemsLeaving(m_items);
        beginResetModel();
        m_items = now;
        setRowsWithoutNotice();
        endResetModel();
        emit groupsChanged();
        emit rowsChanged();
        return;
    }
    // Both tests are needed: the first covers grouped rows that are about to become plain, the
    // second plain rows, such as an empty list's, that are about to get headers.
    if (m_grouped || groupingInputs().grouping != FileGroupType::None) {
        applyGroupedChange(now);
        // Records read again came with the new rows; values changed in place are told here.
        announceChangedRows(change.changed, change.values);
        emit rowsChanged();
        return;
    }
    QList<FileItemPtr> leaving;
    // Collected before anything is removed, since the ranges count in the old rows.
    for (const ItemRange& range : change.removed)
        leaving.append(m_items.mid(range.first, range.count));
    emit itemsLeaving(leaving);
    // A copy, because `leaving` is used again for replaced records below while `followIndex` still
    // needs the removed ones.
    const QList<FileItemPtr> removedRecords = leaving;
    // From the bottom, so that ranges further up keep their positions: with rows 2-4 and row 8 to
    // go, taking row 8 first leaves 2-4 where they were.
    for (auto range = change.removed.crbegin(); range != change.removed.crend(); ++range) {
        beginRemoveRows({}, int(range->first), int(range->last()));
        m_items.remove(range->first, range->count);
        endRemoveRows();
    }
    if (change.reordered) {
        // A re-sort: the rows move, and with them the selection and the current row.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The inverse of `sourceRows`, which names the old row for each new one. With source rows
        // 2, 0, 1 the old row 0 goes to 1, row 1 to 2 and row 2 to 0. A row that is not named
        // keeps -1 and its persistent indexes become invalid.
        QList<int> newRowOf(m_items.size(), -1);
        QList<FileItemPtr> moved;
        moved.reserve(change.sourceRows.size());
        for (qsizetype k = 0; k < change.sourceRows.size(); ++k) {
            moved.append(m_items[change.sourceRows[k]]);
            newRowOf[change.sourceRows[k]] = int(k);
        }
        // Read only after `layoutAboutToBeChanged`, because views and selection models may make
        // persistent indexes in answer to that signal.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(index.isValid() ? createIndex(newRowOf.value(index.row(), -1), index.column())
                                         : QModelIndex());
        for (QModelIndex& index : after) {
            if (index.row() < 0)
                index = QModelIndex();
        }
        m_items = std::move(moved);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // Each separate insertion shifts the rows behind it and is announced on its own; past this
    // many runs, one insertion followed by one move takes their place.
    if (change.inserted.size() > manyInsertedRuns) {
        insertScatteredRows(change.inserted, change.insertedPositions, now, change.changed.isEmpty());
    } else if (change.inserted.size() == 1 && change.changed.isEmpty()
        && change.inserted.constFirst().count > m_items.size()) {
        // More rows than there were, and the rows are `now` afterwards (a large folder's rows grown
        // below its first ones): taken whole, since copying a record's pointer reaches into the
        // record, and the few present ones let go of off this thread.
        const ItemRange& range = change.inserted.constFirst();
        beginInsertRows({}, int(range.first), int(range.last()));
        releaseItemsOffThread(std::exchange(m_items, now));
        endInsertRows();
    } else {
        // From the top, as the ranges are final positions: once the earlier runs are in, each
        // range starts at its final row.
        for (const ItemRange& range : change.inserted) {
            beginInsertRows({}, int(range.first), int(range.last()));
            // Null places are opened first and filled by the copy, all before `endInsertRows` lets
            // listeners read them.
            m_items.insert(range.first, range.count, FileItemPtr());
            std::copy(now.begin() + range.first, now.begin() + range.first + range.count,
                m_items.begin() + range.first);
            endInsertRows();
        }
    }
    for (const ItemRange& range : change.changed) {
        // Records read again replace the old ones, which carried their running calculations over.
        leaving.clear();
        for (qsizetype row = range.first; row <= range.last(); ++row) {
            // Compares records, not contents: a different pointer is a record read again, while
            // the same pointer changed in place and does not leave.
            if (m_items[row] != now[row])
                leaving.append(m_items[row]);
        }
        if (!leaving.isEmpty())
            emit itemsLeaving(leaving);
        std::copy(now.begin() + range.first, now.begin() + range.first + range.count,
            m_items.begin() + range.first);
    }
    announceChangedRows(change.changed, change.values);
    // An index made while the rows were half changed is no good.
    m_indexValid = !m_indexValid && indexFollows && followIndex(change, removedRecords);
    emit rowsChanged();
}

// Inserts many separate runs as one insertion at the end, then moves all rows to their places in
// one layout change. With a, b, c present and X, Y due at rows 1 and 3, listeners first see a b c
// X Y, then a X b Y c. `takeList` says that `now` is exactly the final list, with no changed
// records still to be told of.
void FileRowModel::insertScatteredRows(const QList<ItemRange>& inserted, const QList<qsizetype>& positions,
    const QList<FileItemPtr>& now, bool takeList)
{
    Q_ASSERT(!inserted.isEmpty());
    const int present = int(m_items.size());
    qsizetype count = 0;
    for (const ItemRange& range : inserted)
        count += range.count;
    beginInsertRows({}, present, int(present + count - 1));
    // The new rows are answered from `now` while they sit at the end: no record is copied for them.
    m_arrivingFrom = &now;
    // Taken as the change came when it was worked out ahead.
    m_arrivingRows = positions.size() == count ? positions : positionsOfRanges(inserted);
    endInsertRows();

    // Where each row goes: the present ones keep their order, the new ones take their places. A new
    // row's place is in `m_arrivingRows`. Those places ascend, and so does the count of present rows
    // before each: a present row goes after every new row with no more present rows before it. Only
    // the few persistent indexes ask, so no table of every row is made for them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Finds by halving how many new rows come before a present one. For new places 1 and 3 the
    // present rows before them are 1 and 2: row 0 stays at 0, row 1 has one new row before it and
    // goes to 2, row 2 has two and goes to 4.
    const auto newRowOf = [this, present](int row) {
        if (row >= present)
            return int(m_arrivingRows.at(row - present));
        qsizetype low = 0;
        qsizetype high = m_arrivingRows.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (m_arrivingRows.at(middle) - middle <= row)
                low = middle + 1;
            else
                high = middle;
        }
        return row + int(low);
    };
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(index.isValid() && index.row() < present + count
                ? createIndex(newRowOf(index.row()), index.column())
                : QModelIndex());
    if (takeList) {
        releaseItemsOffThread(std::exchange(m_items, now));
    } else {
        // Placed rather than copied from `now`: records read again are replaced after this.
        QList<FileItemPtr> placed(present + count);
        // Walks the final rows, stepping over places kept for new rows; the loop after it fills
        // those. New rows behind the last present one need no step here.
        qsizetype place = 0;
        qsizetype arriving = 0;
        for (qsizetype row = 0; row < present; ++row, ++place) {
            while (arriving < count && m_arrivingRows.at(arriving) == place) {
                ++arriving;
                ++place;
            }
            placed[place] = std::move(m_items[row]);
        }
        for (const qsizetype at : std::as_const(m_arrivingRows))
            placed[at] = now[at];
        m_items = std::move(placed);
    }
    // Both go before the layout change is finished: `m_items` now holds the new rows itself, and
    // `rowCount()` would count them twice.
    m_arrivingFrom = nullptr;
    // Let go of, not emptied: an empty list keeps its room, megabytes after a large folder's growth.
    m_arrivingRows = {};
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// `changed` counts items of the list, not rows; the two are the same only while the rows are
// plain.
void FileRowModel::announceChangedRows(const QList<ItemRange>& changed, FileValues values)
{
    if (changed.isEmpty() || rowCount() == 0)
        return;
    const QList<int> roles = rolesOf(values);
    const int lastColumn = columnCount() - 1;
    if (!m_grouped) {
        for (const ItemRange& range : changed)
            emit dataChanged(index(int(range.first), 0), index(int(range.last()), lastColumn), roles);
        return;
    }
    // Grouped, an item's row is looked up; the rows of a range run on within each group.
    QList<qsizetype> rows;
    for (const ItemRange& range : changed) {
        for (qsizetype item = range.first; item <= range.last(); ++item) {
            if (const std::optional<int> row = rowForItemIndex(item))
                rows.append(*row);
        }
    }
    // Neighbouring items can sit in different groups: items 0, 1, 2 at rows 1, 5, 2 sort to 1, 2,
    // 5, so the rows that touch can be told together.
    std::sort(rows.begin(), rows.end());
    for (const ItemRange& range : rangesOfPositions(rows))
        emit dataChanged(index(int(range.first), 0), index(int(range.last()), lastColumn), roles);
}

// Checks the rows against the list and against a fresh grouping made at the clock's present time.
// The search for each item makes the cost grow with the square of the item count when grouped.
bool FileRowModel::isConsistent() const
{
    if (!m_list)
        return m_items.isEmpty() && m_rows.isEmpty();
    if (m_items != m_list->filtered())
        return false;
    // Grouped rows are exactly what grouping the items afresh gives.
    QList<FileGroup> groups;
    const QList<Row> rows = groupedRows(m_items, groupingInputs(), groups);
    if (m_grouped != !rows.isEmpty() || rows.size() != m_rows.size() || groups.size() != m_groups.size())
        return false;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].item != m_rows[row].item || rows[row].group != m_rows[row].group)
            return false;
        if (m_rows[row].item && m_itemRows.value(m_items.indexOf(m_rows[row].item)) != row)
            return false;
    }
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (groups[g].key != m_groups[g].key || groups[g].items != m_groups[g].items)
            return false;
    }
    return true;
}

// Moves the index entries from the old positions to the new ones. True means the index fits the
// new list; false leaves it to be made again. It is called after `m_items` has taken the change.
bool FileRowModel::followIndex(const FileListChange& change, const QList<FileItemPtr>& removed)
{
    qsizetype inserted = 0;
    for (const ItemRange& range : change.inserted)
        inserted += range.count;
    // Records read again keep their URLs and places, so the entries already fit.
    if (removed.isEmpty() && inserted == 0)
        return true;
    // Past a point, making the index again costs less.
    if (2 * (removed.size() + inserted) > m_items.size())
        return false;
    for (const FileItemPtr& item : removed)
        m_indexByURL.remove(item->url);
    // A row's place among the rows that stay: less the removed rows before it.
    QList<qsizetype> removedStarts, removedBefore;
    qsizetype total = 0;
    for (const ItemRange& range : change.removed) {
        removedStarts.append(range.first);
        total += range.count;
        removedBefore.append(total);
    }
    // Then its new place: plus the inserted rows before it. An inserted range at new position p
    // lands before the staying row whose place is p less the rows inserted ahead of the range.
    QList<qsizetype> insertedAt, insertedBefore;
    total = 0;
    for (const ItemRange& range : change.inserted) {
        insertedAt.append(range.first - total);
        total += range.count;
        insertedBefore.append(total);
    }
    // Example: rows 2-3 removed and three inserted at 1. Old row 5 loses the two removed before it
    // and becomes 3, then gains the three inserted ones and becomes 6; row 0 is before both and
    // stays. The entries of removed rows are already gone, so a row past a range's start is past
    // the whole range.
    for (auto it = m_indexByURL.begin(); it != m_indexByURL.end(); ++it) {
        qsizetype row = it.value();
        const auto r = std::upper_bound(removedStarts.cbegin(), removedStarts.cend(), row);
        if (r != removedStarts.cbegin())
            row -= removedBefore[r - removedStarts.cbegin() - 1];
        const auto i = std::upper_bound(insertedAt.cbegin(), insertedAt.cend(), row);
        if (i != insertedAt.cbegin())
            row += insertedBefore[i - insertedAt.cbegin() - 1];
        it.value() = int(row);
    }
    const QList<FileItemPtr>& now = m_list->filtered();
    for (const ItemRange& range : change.inserted) {
        for (qsizetype row = range.first; row <= range.last(); ++row)
            m_indexByURL.insert(now[row]->url, int(row));
    }
    return true;
}

// The index gives positions in `m_items`, which `rowForItemIndex` turns into rows, so regrouping
// alone does not make it stale.
void FileRowModel::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_indexByURL.clear();
    m_indexByURL.reserve(m_items.size());
    // From the bottom, so that for a repeated URL the lowest position is written last and wins.
    for (int row = int(m_items.size()) - 1; row >= 0; --row)
        m_indexByURL.insert(m_items[row]->url, row);
    m_indexValid = true;
}

// Null for a header and for a row out of range; callers rely on this to pass over both.
FileItemPtr FileRowModel::itemAtRow(int row) const
{
    if (m_grouped)
        return row >= 0 && row < m_rows.size() ? m_rows[row].item : FileItemPtr();
    // Holds only during `insertScatteredRows`, when the new rows are announced at the end but not
    // yet in `m_items`.
    if (row >= m_items.size() && m_arrivingFrom && row - m_items.size() < m_arrivingRows.size())
        return m_arrivingFrom->at(m_arrivingRows[row - m_items.size()]);
    return row >= 0 && row < m_items.size() ? m_items[row] : FileItemPtr();
}

std::optional<int> FileRowModel::rowForURL(const QUrl& url) const
{
    ensureIndex();
    const auto found = m_indexByURL.constFind(ItemLocation(url));
    if (found == m_indexByURL.cend())
        return std::nullopt;
    return rowForItemIndex(*found);
}

std::optional<int> FileRowModel::rowForItem(const FileItem& item) const
{
    return rowForURL(item.url);
}

// `near` is only a hint where to look first; a wrong one costs time, not the result.
std::optional<int> FileRowModel::rowForItem(const FileItem& item, int near) const
{
    return rowNear(item.url, near);
}

std::optional<int> FileRowModel::rowForURL(const QUrl& url, int near) const
{
    return rowNear(ItemLocation(url), near);
}

namespace {

// The reach in rows to each side, which limits a search without the index to 8193 rows.
constexpr int nearReach = 4096;

} // namespace

// Searches outwards from `near`, trying the row below before the one above at each distance, so a
// repeated URL gives the nearest match. `near` may lie outside the rows, since such rows show no
// item.
std::optional<int> FileRowModel::rowAround(const ItemLocation& url, int near) const
{
    const auto shows = [&](int row) {
        const FileItemPtr shown = itemAtRow(row);
        return shown && shown->url == url;
    };
    for (int distance = 0; distance <= nearReach; ++distance) {
        if (shows(near + distance))
            return near + distance;
        if (distance > 0 && shows(near - distance))
            return near - distance;
    }
    return std::nullopt;
}

// Never makes the index, so it stays cheap while rows keep changing. No result can also mean that
// the item is shown, but beyond the reach; the check on an indexed row keeps that limit the same.
std::optional<int> FileRowModel::rowForItemAround(const FileItem& item, int near) const
{
    if (!m_indexValid)
        return rowAround(item.url, near);
    const std::optional<int> row = rowForURL(item.url);
    return row && std::abs(*row - near) <= nearReach ? row : std::nullopt;
}

std::optional<int> FileRowModel::rowNear(const ItemLocation& url, int near) const
{
    // Looking around first can spare making an index of every row; only a miss pays for it.
    if (!m_indexValid) {
        if (const std::optional<int> row = rowAround(url, near))
            return row;
    }
    ensureIndex();
    const auto found = m_indexByURL.constFind(url);
    return found == m_indexByURL.cend() ? std::nullopt : rowForItemIndex(*found);
}

// Returns the items in row order, each row once: rows 5, 2, 5 give the items of 2 and 5. Headers
// and rows out of range are left out.
QList<FileItemPtr> FileRowModel::itemsAtRows(QList<int> rows) const
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<FileItemPtr> result;
    for (const int row : std::as_const(rows)) {
        if (FileItemPtr item = itemAtRow(row))
            result.append(std::move(item));
    }
    return result;
}

// Ranges are cut to the present rows but neither sorted nor merged: one starting at -2 with count
// 5 gives rows 0 to 2, and overlapping ranges give their shared items twice.
QList<FileItemPtr> FileRowModel::itemsInRanges(const QList<ItemRange>& ranges) const
{
    QList<FileItemPtr> result;
    qsizetype total = 0;
    for (const ItemRange& range : ranges)
        total += range.count;
    result.reserve(total);
    for (const ItemRange& range : ranges) {
        const qsizetype first = std::max<qsizetype>(range.first, 0);
        if (m_grouped) {
            const qsizetype end = std::min<qsizetype>(range.first + range.count, m_rows.size());
            for (qsizetype row = first; row < end; ++row) {
                if (m_rows[row].item)
                    result.append(m_rows[row].item);
            }
            continue;
        }
        const qsizetype end = std::min<qsizetype>(range.first + range.count, m_items.size());
        for (qsizetype row = first; row < end; ++row)
            result.append(m_items[row]);
    }
    return result;
}

int FileRowModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // `m_arrivingRows` is empty except while `insertScatteredRows` is at work.
    return int(m_grouped ? m_rows.size() : m_items.size() + m_arrivingRows.size());
}

int FileRowModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_columns ? m_columns->columnCount() : 1;
}

QVariant FileRowModel::data(const QModelIndex& index, int role) const
{
    // Headers come first because they have no item; they answer only their title and count, in any
    // column.
    if (const FileGroup* group = groupAtRow(index.row())) {
        if (role == GroupTitleRole)
            return group->key.title;
        if (role == GroupCountRole)
            return int(group->items.size());
        return {};
    }
    const FileItemPtr item = itemAtRow(index.row());
    if (!item || index.column() < 0 || index.column() >= columnCount())
        return {};
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(item);
    case TagsRole:
        return item->tags();
    case GitStateRole:
        return item->gitStatus ? QVariant(int(*item->gitStatus)) : QVariant();
    default:
        break;
    }
    // The roles above are the same in every column; the rest depends on the column and is left to
    // the column set.
    if (m_columns)
        return m_columns->cellData(item, index.row(), index.column(), role);
    return role == Qt::DisplayRole ? QVariant(item->fileName) : QVariant();
}

QVariant FileRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (m_columns)
        return m_columns->headerData(section, orientation, role);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FileRowModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A header is neither selected nor current: the keys and type-to-select pass over it.
    if (isGroupRow(index.row()))
        return Qt::ItemNeverHasChildren;
    const Qt::ItemFlags flags
        = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    return m_columns ? m_columns->cellFlags(index.column(), flags) : flags;
}

QStringList FileRowModel::mimeTypes() const
{
    return {QString::fromLatin1(Pasteboard::fileURLType), QString::fromLatin1(Pasteboard::deviceURLType)};
}

// Views pass one index per cell, so rows are gathered once each. The URLs follow the row order,
// not the order of selecting, and null is returned when no row has an item, in which case Qt's
// views start no drag.
QMimeData* FileRowModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    QList<QUrl> urls;
    for (const FileItemPtr& item : itemsAtRows(rows))
        urls.append(item->url);
    if (urls.isEmpty())
        return nullptr;
    return Pasteboard::makeDragData(urls);
}

Qt::DropActions FileRowModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions FileRowModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// --- selection ----------------------------------------------------------------------------------

FileRowSelectionModel::FileRowSelectionModel(FileRowModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
    , m_source(model)
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(200);
    // Delivers only if the selection has stood still since the release and nothing holds it again.
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] {
        if (!m_deliveryHeld && selectedRows() == m_selectionAtRelease)
            deliverHeld();
    });
}

// Starting a running timer begins its interval anew, so releases in quick succession lead to one
// delivery, judged by the last selection.
void FileRowSelectionModel::releaseHeldDelivery()
{
    m_deliveryHeld = false;
    m_selectionAtRelease = selectedRows();
    m_releaseTimer.start();
}

QItemSelection FileRowSelectionModel::withoutHeaders(
    const QItemSelection& selection, const FileRowModel& model)
{
    QItemSelection result;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        // Each run of item rows inside the range stays, with the range's columns.
        int top = range.top();
        // Goes one row past the bottom so that the last run is closed too. Rows 0-5 with headers
        // at 0 and 3 give 1-2 and 4-5.
        for (int row = range.top(); row <= range.bottom() + 1; ++row) {
            if (row <= range.bottom() && !model.isGroupRow(row))
                continue;
            if (row > top) {
                result.append(QItemSelectionRange(model.index(top, range.left(), range.parent()),
                    model.index(row - 1, range.right(), range.parent())));
            }
            top = row + 1;
        }
    }
    return result;
}

void FileRowSelectionModel::select(
    const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // An empty selection passes straight through, since its command may still clear what is
    // selected.
    if (!m_source || !m_source->isGrouped() || selection.isEmpty()) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    const QItemSelection items = withoutHeaders(selection, *m_source);
    // Only headers were to be selected: the nearest item row of the first range that has one is
    // taken instead, replacing the selection whatever else the command asked. A header at row 0
    // followed by an item thus selects row 1. Other commands on headers alone go on below with an
    // empty selection.
    if (items.isEmpty() && command.testFlag(QItemSelectionModel::Select)) {
        std::optional<int> nearest;
        for (const QItemSelectionRange& range : selection) {
            if (range.isValid() && (nearest = m_source->nearestItemRow(range.top())))
                break;
        }
        if (nearest) {
            const QModelIndex first = m_source->index(*nearest, 0);
            QItemSelectionModel::select(QItemSelection(first, first),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    QItemSelectionModel::select(items, command);
}
