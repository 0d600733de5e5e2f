#include "model/listing/FileRowModel.h"

#include "model/prefs/States.h"

#include <algorithm>

FileRowModel::GroupingInputs FileRowModel::groupingInputs() const
{
    GroupingInputs inputs;
    if (!m_states)
        return inputs;
    const FolderViewOptions& applied = m_states->applied;
    inputs.grouping = applied.grouping;
    if (inputs.grouping == FileGroupType::None)
        return inputs;
    inputs.foldersFirst = applied.foldersFirst;
    inputs.foldersLast = applied.foldersLast;
    // Sorted by the grouping's own field the other way round, the groups run the other way too.
    const std::optional<FileSortType> key = sortKeyForGroupType(inputs.grouping);
    inputs.reverse = key && applied.sorting == *key && applied.sortOrder == FileOrderType::Descending;
    return inputs;
}

void FileRowModel::setGroupingClock(std::function<QDateTime()> clock)
{
    m_groupingClock = std::move(clock);
}

QList<FileRowModel::Row> FileRowModel::groupedRows(
    const QList<FileItemPtr>& items, const GroupingInputs& inputs, QList<FileGroup>& groups) const
{
    groups.clear();
    if (inputs.grouping == FileGroupType::None || items.isEmpty())
        return {};
    const QDateTime now = m_groupingClock ? m_groupingClock() : QDateTime::currentDateTime();
    groups = groupFileItems(
        items, inputs.grouping, inputs.foldersFirst, inputs.foldersLast, inputs.reverse, now);
    QList<Row> rows;
    rows.reserve(items.size() + groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        rows.append({nullptr, g});
        for (const FileItemPtr& item : std::as_const(groups[g].items))
            rows.append({item, -1});
    }
    return rows;
}

void FileRowModel::rebuildItemRows()
{
    m_itemRows.clear();
    if (!m_grouped)
        return;
    QHash<const FileItem*, int> rowOf;
    rowOf.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].item)
            rowOf.insert(m_rows[row].item.get(), row);
    }
    m_itemRows.reserve(m_items.size());
    for (const FileItemPtr& item : std::as_const(m_items))
        m_itemRows.append(rowOf.value(item.get(), -1));
}

void FileRowModel::setRowsWithoutNotice()
{
    m_groupingInputs = groupingInputs();
    m_rows = groupedRows(m_items, m_groupingInputs, m_groups);
    m_grouped = !m_rows.isEmpty();
    rebuildItemRows();
}

const FileGroup* FileRowModel::groupAtRow(int row) const
{
    if (!m_grouped || row < 0 || row >= m_rows.size())
        return nullptr;
    const qsizetype group = m_rows[row].group;
    return group >= 0 && group < m_groups.size() ? &m_groups[group] : nullptr;
}

QList<int> FileRowModel::headerRows() const
{
    QList<int> rows;
    if (!m_grouped)
        return rows;
    rows.reserve(m_groups.size());
    int row = 0;
    for (const FileGroup& group : m_groups) {
        rows.append(row);
        row += 1 + int(group.items.size());
    }
    return rows;
}

std::optional<int> FileRowModel::rowForItemIndex(qsizetype index) const
{
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    if (!m_grouped)
        return int(index);
    const int row = m_itemRows.value(index, -1);
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

std::optional<int> FileRowModel::nextItemRow(int row, bool forward) const
{
    const int count = rowCount();
    for (int r = forward ? std::max(row + 1, 0) : std::min(row - 1, count - 1); r >= 0 && r < count;
         r += forward ? 1 : -1) {
        if (itemAtRow(r))
            return r;
    }
    return std::nullopt;
}

std::optional<int> FileRowModel::firstItemRow() const
{
    return nextItemRow(-1, true);
}

std::optional<int> FileRowModel::lastItemRow() const
{
    return nextItemRow(rowCount(), false);
}

std::optional<int> FileRowModel::nearestItemRow(int row) const
{
    if (!m_grouped) {
        if (m_items.isEmpty())
            return std::nullopt;
        return std::clamp(row, 0, int(m_items.size()) - 1);
    }
    if (row < 0 || row > rowCount())
        return std::nullopt;
    if (itemAtRow(row))
        return row;
    if (const std::optional<int> after = nextItemRow(row, true))
        return after;
    return nextItemRow(row, false);
}

void FileRowModel::onViewOptionsChanged()
{
    if (groupingInputs() != m_groupingInputs)
        regroup();
}

void FileRowModel::regroup()
{
    if (!m_grouped && groupingInputs().grouping == FileGroupType::None) {
        m_groupingInputs = groupingInputs();
        return;
    }
    applyGroupedChange(m_items);
}

void FileRowModel::applyGroupedChange(const QList<FileItemPtr>& now)
{
    // Calculations of items that leave the list for good stop; records read again hand theirs over.
    QSet<const FileItem*> staying;
    staying.reserve(now.size());
    for (const FileItemPtr& item : now)
        staying.insert(item.get());
    QList<FileItemPtr> leaving;
    for (const FileItemPtr& item : std::as_const(m_items)) {
        if (!staying.contains(item.get()))
            leaving.append(item);
    }
    if (!leaving.isEmpty())
        emit itemsLeaving(leaving);

    m_groupingInputs = groupingInputs();
    QList<FileGroup> groups;
    QList<Row> rows = groupedRows(now, m_groupingInputs, groups);
    if (rows.isEmpty()) {
        // Plain rows: one per item, in the list's order.
        rows.reserve(now.size());
        for (const FileItemPtr& item : now)
            rows.append({item, -1});
    }
    morphRows(std::move(rows), std::move(groups), now);
}

void FileRowModel::morphRows(QList<Row> rows, QList<FileGroup> groups, const QList<FileItemPtr>& items)
{
    // From plain rows, the present rows are first spelled out one per item (the same rows).
    if (!m_grouped) {
        m_rows.clear();
        m_rows.reserve(m_items.size());
        for (const FileItemPtr& item : std::as_const(m_items))
            m_rows.append({item, -1});
        m_grouped = true;
    }
    m_indexValid = false;

    // Each present row finds its place among the new rows: a header by its group's key, an item by
    // its record, else (a record read again) by its URL, repeated URLs pairing up in order. Rows
    // without a place go; new rows without a source come.
    QHash<FileGroupKey, int> newHeaderRow;
    QHash<const FileItem*, int> newItemRow;
    newItemRow.reserve(rows.size());
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        if (rows[row].isHeader())
            newHeaderRow.insert(groups[rows[row].group].key, row);
        else
            newItemRow.insert(rows[row].item.get(), row);
    }
    QList<bool> claimed(rows.size(), false);
    QList<int> target(m_rows.size(), -1);
    QList<qsizetype> unmatched;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const Row& old = m_rows[row];
        const int found = old.isHeader() ? newHeaderRow.value(m_groups[old.group].key, -1)
                                         : newItemRow.value(old.item.get(), -1);
        if (found >= 0 && !claimed[found]) {
            claimed[found] = true;
            target[row] = found;
        } else if (!old.isHeader()) {
            unmatched.append(row);
        }
    }
    if (!unmatched.isEmpty()) {
        // URLs are dear to hash: only the rows left over are looked up by them.
        QHash<QUrl, QList<int>> byURL;
        for (qsizetype row = rows.size() - 1; row >= 0; --row) {
            if (!claimed[row] && !rows[row].isHeader())
                byURL[rows[row].item->url].append(int(row));
        }
        for (const qsizetype row : std::as_const(unmatched)) {
            const auto found = byURL.find(m_rows[row].item->url);
            if (found == byURL.end() || found->isEmpty())
                continue;
            // Listed from the bottom: the last entry is the lowest row.
            const int place = found->takeLast();
            claimed[place] = true;
            target[row] = place;
        }
    }

    // Removals, from the bottom, in runs.
    for (qsizetype row = m_rows.size() - 1; row >= 0;) {
        if (target[row] >= 0) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && target[first - 1] < 0)
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_rows.remove(first, row - first + 1);
        target.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // The rows that stay move into the new order at once, with their selection and current row.
    if (!std::is_sorted(target.begin(), target.end())) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The rank of each staying row in the new order.
        QList<int> rankOfTarget(rows.size(), -1);
        int rank = 0;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (claimed[row])
                rankOfTarget[row] = rank++;
        }
        QList<Row> moved(m_rows.size());
        QList<int> newRowOf(m_rows.size());
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            newRowOf[row] = rankOfTarget[target[row]];
            moved[newRowOf[row]] = m_rows[row];
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            after.append(index.isValid() && index.row() < newRowOf.size()
                    ? createIndex(newRowOf[index.row()], index.column())
                    : QModelIndex());
        }
        m_rows = std::move(moved);
        std::sort(target.begin(), target.end());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Insertions, from the top, in runs: everything above the run is already in its final place.
    for (qsizetype row = 0; row < rows.size();) {
        if (claimed[row]) {
            ++row;
            continue;
        }
        qsizetype end = row;
        while (end < rows.size() && !claimed[end])
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        // Headers that come keep their place in the old groups until the end, when all are renumbered.
        QList<Row> run = rows.mid(row, end - row);
        for (Row& entry : run) {
            if (entry.isHeader()) {
                m_groups.append(groups[entry.group]);
                entry.group = m_groups.size() - 1;
            }
        }
        m_rows.insert(row, run.size(), Row());
        std::copy(run.begin(), run.end(), m_rows.begin() + row);
        endInsertRows();
        row = end;
    }

    // Every row is now where the new rows put it; they take the new records and group numbers.
    bool changed = false;
    for (qsizetype row = 0; row < rows.size() && !changed; ++row)
        changed = rows[row].item != m_rows[row].item;
    const bool countsChanged = [&] {
        if (groups.size() != m_groups.size())
            return true;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            if (groups[g].items.size() != m_groups[g].items.size())
                return true;
        }
        return false;
    }();
    m_rows = std::move(rows);
    m_groups = std::move(groups);
    m_items = items;
    m_grouped = !m_groups.isEmpty();
    if (!m_grouped)
        m_rows.clear();
    rebuildItemRows();
    if ((changed || countsChanged) && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit groupsChanged();
}
