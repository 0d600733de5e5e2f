/*
 * Keeps the items a list shows and tells listeners through filteredChanged which rows came, went,
 * moved or changed. New rows go through setFiltered, which compares them with the present ones or
 * takes a change worked out beforehand by prepareFileListChange, and stays silent when nothing
 * differs. Rows are collected as ascending positions and folded into ranges. The list also holds
 * references to stored thumbnails by name, taking each once and giving them back together when its
 * owner changes, when it is cleared or when it is destroyed.
 */
#include "model/files/FileList.h"

#include "model/files/ThumbnailStore.h"
#include "platform/DispatchQueue.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

// Adds `position`, past every position in `ranges`, to the last range when it follows it.
void appendPosition(QList<ItemRange>& ranges, qsizetype position)
{
    // With a last range of {3, 2}, covering 3 and 4, position 5 extends it to {3, 3} while 7
    // starts a new {7, 1}.
    if (!ranges.isEmpty() && ranges.constLast().first + ranges.constLast().count == position)
        ++ranges.last().count;
    else
        ranges.append({position, 1});
}

} // namespace

// Positions must be ascending and without duplicates: 1, 2, 3, 7 gives {1, 3} and {7, 1}.
QList<ItemRange> rangesOfPositions(const QList<qsizetype>& positions)
{
    QList<ItemRange> ranges;
    for (const qsizetype position : positions)
        appendPosition(ranges, position);
    return ranges;
}

QList<qsizetype> positionsOfRanges(const QList<ItemRange>& ranges)
{
    qsizetype count = 0;
    for (const ItemRange& range : ranges)
        count += range.count;
    // Written in place: appended one by one, hundreds of thousands of positions took milliseconds.
    QList<qsizetype> positions(count);
    qsizetype* place = positions.data();
    for (const ItemRange& range : ranges) {
        std::iota(place, place + range.count, range.first);
        place += range.count;
    }
    return positions;
}

PreparedFileListChange prepareFileListChange(const QList<FileItemPtr>& from, const QList<FileItemPtr>& to)
{
    // Keeps `from` with the change, so that setFiltered can tell whether it still applies. The
    // row-by-row positions are filled in here only, sparing the receiver that work.
    PreparedFileListChange prepared {from, diffFileItemLists(from, to)};
    prepared.change.insertedPositions = positionsOfRanges(prepared.change.inserted);
    return prepared;
}

QList<ItemRange> mergedRanges(QList<ItemRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(),
        [](const ItemRange& a, const ItemRange& b) { return a.first < b.first; });
    QList<ItemRange> merged;
    for (const ItemRange& range : std::as_const(ranges)) {
        if (range.count <= 0)
            continue;
        // Joins ranges that overlap or touch: {0, 3}, {3, 2} and {4, 1} become {0, 5}. The maximum
        // keeps a range lying inside the earlier one from shortening it.
        if (!merged.isEmpty() && range.first <= merged.last().last() + 1)
            merged.last().count = std::max(merged.last().count, range.last() - merged.last().first + 1);
        else
            merged.append(range);
    }
    return merged;
}

FileListChange diffFileItemLists(const QList<FileItemPtr>& before, const QList<FileItemPtr>& after)
{
    FileListChange change;
    // Items that only came among the present ones, which keep their order (a large folder's rows as
    // its listing grows): one walk tells them, and their ranges, without matching every item.
    QList<ItemRange> came;
    const FileItemPtr* const present = before.constData();
    const FileItemPtr* const now = after.constData();
    const qsizetype presentCount = before.size();
    qsizetype walked = 0;
    // For A B becoming A X B the walk passes both old items and notes row 1 as new. Equal lists
    // leave the change empty, and an empty old list makes every row new.
    for (qsizetype j = 0; j < after.size(); ++j) {
        if (walked < presentCount && now[j] == present[walked])
            ++walked;
        else
            appendPosition(came, j);
    }
    if (walked == presentCount) {
        change.inserted = std::move(came);
        return change;
    }
    // The previous position of each present item: the same object first (a re-sort keeps every
    // object), then by URL for items read again.
    QHash<const FileItem*, qsizetype> byObject;
    byObject.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        byObject.insert(before[i].get(), i);
    // -1 marks a row with no previous position. `kept` lets each old row be matched once, so an
    // item appearing twice in the new list counts the second time as inserted.
    QList<qsizetype> previous(after.size(), -1);
    QList<bool> kept(before.size(), false);
    QList<qsizetype> unmatched;
    for (qsizetype j = 0; j < after.size(); ++j) {
        const auto found = byObject.constFind(after[j].get());
        if (found != byObject.cend() && !kept[*found]) {
            previous[j] = *found;
            kept[*found] = true;
        } else {
            unmatched.append(j);
        }
    }
    if (!unmatched.isEmpty()) {
        QHash<QUrl, qsizetype> byURL;
        // Only old rows not matched by object are offered, so a URL cannot take a row already in
        // use.
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (!kept[i])
                byURL.insert(before[i]->url, i);
        }
        for (const qsizetype j : std::as_const(unmatched)) {
            const auto found = byURL.constFind(after[j]->url);
            if (found != byURL.cend() && !kept[*found]) {
                previous[j] = *found;
                kept[*found] = true;
            }
        }
    }

    QList<qsizetype> removed;
    // Positions once the removed rows are gone: with B removed from A B C, A is 0 and C is 1.
    // Removed ranges use the old positions, source rows these compacted ones, and inserted and
    // changed ranges the new positions.
    QList<qsizetype> compacted(before.size(), -1);
    qsizetype next = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (kept[i])
            compacted[i] = next++;
        else
            removed.append(i);
    }
    change.removed = rangesOfPositions(removed);

    QList<qsizetype> inserted;
    QList<qsizetype> changedRows;
    QList<qsizetype> sourceRows;
    sourceRows.reserve(next);
    for (qsizetype j = 0; j < after.size(); ++j) {
        if (previous[j] < 0) {
            inserted.append(j);
            continue;
        }
        const qsizetype source = compacted[previous[j]];
        // One step backwards is enough: A B C becoming C A gives source rows 1, 0, so the rows
        // moved.
        if (!sourceRows.isEmpty() && source < sourceRows.last())
            change.reordered = true;
        sourceRows.append(source);
        // Matched by URL but another object: the row stays, and what it shows must be read again.
        if (before[previous[j]] != after[j])
            changedRows.append(j);
    }
    if (change.reordered)
        change.sourceRows = std::move(sourceRows);
    change.inserted = rangesOfPositions(inserted);
    change.changed = rangesOfPositions(changedRows);
    return change;
}

void releaseItemsOffThread(QList<FileItemPtr> items)
{
    constexpr qsizetype large = 2000;
    // A short list is simply released with the parameter. A long one moves to a background queue,
    // which helps only if the caller has handed over its last reference.
    if (items.size() < large)
        return;
    DispatchQueue::global().async([items = std::move(items)]() mutable { items.clear(); });
}

FileList::FileList(ThumbnailStore* store)
    : m_store(store ? store : &ThumbnailStore::shared())
{ }

FileList::~FileList()
{
    releaseThumbnailNames();
}

void FileList::releaseThumbnailNames()
{
    if (thumbnailNames.isEmpty())
        return;
    // The set is emptied before the store is called, so the same names cannot be released twice.
    const QSet<QString> names = std::exchange(thumbnailNames, {});
    m_store->updateReferences(names);
}

void FileList::setThumbnailOwner(const std::optional<QString>& owner)
{
    // Two missing owners do not count as the same, so clear() releases the names even when there
    // was no owner.
    if (owner && thumbnailOwner && *owner == *thumbnailOwner)
        return;
    thumbnailOwner = owner;
    releaseThumbnailNames();
}

// Only the start of a prepared change is checked here. The caller must pass the very `items` it
// was prepared to lead to.
void FileList::setFiltered(const QList<FileItemPtr>& items, const PreparedFileListChange* prepared)
{
    // Shared data cannot have changed in place: the prepared list holds a reference to it.
    const bool holds = prepared && prepared->from.constData() == m_filtered.constData()
        && prepared->from.size() == m_filtered.size();
    // The very list shown again (a listing published after its last growth) has nothing to walk.
    if (!holds && items.constData() == m_filtered.constData() && items.size() == m_filtered.size())
        return;
    FileListChange change = holds ? prepared->change : diffFileItemLists(m_filtered, items);
    // Set before the signal, so that listeners already read the new rows.
    m_filtered = items;
    if (!change.isEmpty())
        emit filteredChanged(change);
}

void FileList::resetFiltered(const QList<FileItemPtr>& items)
{
    m_filtered = items;
    FileListChange change;
    // A reset is announced even when both lists are empty, and without comparing rows.
    change.reset = true;
    emit filteredChanged(change);
}

void FileList::announceValuesChanged(const QList<FileItemPtr>& items, FileValues values)
{
    if (items.isEmpty() || m_filtered.isEmpty() || !values)
        return;
    // Matched by object, not by URL: an item read again counts as another, and items filtered out
    // cause no signal.
    QSet<const FileItem*> wanted;
    for (const FileItemPtr& item : items)
        wanted.insert(item.get());
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < m_filtered.size(); ++i) {
        if (wanted.contains(m_filtered[i].get()))
            rows.append(i);
    }
    if (rows.isEmpty())
        return;
    FileListChange change;
    change.changed = rangesOfPositions(rows);
    change.values = values;
    emit filteredChanged(change);
}

void FileList::announceAllValuesChanged(FileValues values)
{
    if (m_filtered.isEmpty() || !values)
        return;
    FileListChange change;
    change.changed = {{0, m_filtered.size()}};
    change.values = values;
    emit filteredChanged(change);
}

void FileList::collectItems()
{
    QList<FileItemPtr> kept;
    kept.reserve(data.size());
    for (const FileItemPtr& item : std::as_const(data)) {
        if (!item->isHidden)
            kept.append(item);
    }
    setFiltered(kept);
}

void FileList::updateFiltered(bool showHiddenFiles)
{
    if (showHiddenFiles)
        setFiltered(data);
    else
        collectItems();
}

void FileList::recordThumbnailName(const QString& name)
{
    if (thumbnailNames.contains(name))
        return;
    // Room for a name of every item: grown by doubling, a large folder's names would all be hashed
    // again in one turn, tens of milliseconds at each doubling past a hundred thousand.
    if (thumbnailNames.capacity() < count()) {
        m_store->reserveNames(count() - thumbnailNames.size());
        thumbnailNames.reserve(count());
    }
    thumbnailNames.insert(name);
    // The early return above makes this one reference per name, matching the single release in
    // releaseThumbnailNames.
    m_store->retainName(name);
}

void FileList::clear()
{
    // Dropping the owner also gives back the thumbnail names. The rows are then reset at once
    // rather than compared, as none remain.
    setThumbnailOwner(std::nullopt);
    data.clear();
    resetFiltered({});
}
