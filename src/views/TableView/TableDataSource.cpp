#include "views/TableView/TableDataSource.h"

#include "platform/Pasteboard.h"

#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"
#include "model/utilities/SharedObjects.h"
#include "views/TableView/MyTableView.h"
#include "views/TableView/TableColumns.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

QString tagsText(const QStringList& tags)
{
    QString text;
    for (const QString& tag : tags) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += tag.section(u'\n', 0, 0);
    }
    return text;
}

} // namespace

TableDataSource::TableDataSource(States* states, QObject* parent)
    : QAbstractTableModel(parent)
    , m_states(states)
    , m_folderSizeSemaphore(std::make_shared<AsyncSemaphore>(4, false))
    , m_folderSizeFunction(allocatedSizeOfItems)
{
    if (states)
        connect(states, &States::changed, this, &TableDataSource::onViewOptionsChanged);
}

TableDataSource::~TableDataSource()
{
    // Calculations still waiting or walking end at once; their items keep no mark.
    for (const TaskHandle& task : std::as_const(m_folderSizeTasks))
        task.cancel();
}

void TableDataSource::setFileList(const std::shared_ptr<FileList>& list)
{
    cancelFolderSizesOfRemoved(m_items);
    beginResetModel();
    if (m_connection)
        disconnect(m_connection);
    m_list = list;
    m_items = list ? list->filtered() : QList<FileItemPtr>();
    m_indexValid = false;
    setRowsWithoutNotice();
    if (list)
        m_connection = connect(list.get(), &FileList::filteredChanged, this, &TableDataSource::applyChange);
    endResetModel();
    emit groupsChanged();
    startSizeSortCalculations();
}

void TableDataSource::applyChange(const FileListChange& change)
{
    const QList<FileItemPtr>& now = m_list->filtered();
    // Records read again keep their URLs and places, and a few rows that come or go only move the
    // others along: the URL index follows them instead of being made again for every row.
    const bool indexFollows = m_indexValid && !change.reset && !change.reordered;
    m_indexValid = false;
    if (change.reset) {
        cancelFolderSizesOfRemoved(m_items);
        beginResetModel();
        m_items = now;
        setRowsWithoutNotice();
        endResetModel();
        emit groupsChanged();
        startSizeSortCalculations();
        return;
    }
    if (m_grouped || groupingInputs().grouping != FileGroupType::None) {
        applyGroupedChange(now);
        startSizeSortCalculations();
        return;
    }
    QList<FileItemPtr> leaving;
    for (const ItemRange& range : change.removed)
        leaving.append(m_items.mid(range.first, range.count));
    cancelFolderSizesOfRemoved(leaving);
    const QList<FileItemPtr> removedRecords = leaving;
    for (auto range = change.removed.crbegin(); range != change.removed.crend(); ++range) {
        beginRemoveRows({}, int(range->first), int(range->last()));
        m_items.remove(range->first, range->count);
        endRemoveRows();
    }
    if (change.reordered) {
        // A re-sort: the rows move, and with them the selection and the current row.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<int> newRowOf(m_items.size(), -1);
        QList<FileItemPtr> moved;
        moved.reserve(change.sourceRows.size());
        for (qsizetype k = 0; k < change.sourceRows.size(); ++k) {
            moved.append(m_items[change.sourceRows[k]]);
            newRowOf[change.sourceRows[k]] = int(k);
        }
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
    for (const ItemRange& range : change.inserted) {
        beginInsertRows({}, int(range.first), int(range.last()));
        m_items.insert(range.first, range.count, FileItemPtr());
        std::copy(now.begin() + range.first, now.begin() + range.first + range.count,
            m_items.begin() + range.first);
        endInsertRows();
    }
    const int lastColumn = columnCount() - 1;
    for (const ItemRange& range : change.changed) {
        // Records read again replace the old ones, which carried their running calculations over.
        leaving.clear();
        for (qsizetype row = range.first; row <= range.last(); ++row) {
            if (m_items[row] != now[row])
                leaving.append(m_items[row]);
        }
        cancelFolderSizesOfRemoved(leaving);
        std::copy(now.begin() + range.first, now.begin() + range.first + range.count,
            m_items.begin() + range.first);
        emit dataChanged(index(int(range.first), 0), index(int(range.last()), lastColumn));
    }
    // An index made while the rows were half changed is no good.
    m_indexValid = !m_indexValid && indexFollows && followIndex(change, removedRecords);
    startSizeSortCalculations();
}

bool TableDataSource::isConsistent() const
{
    if (!m_list)
        return m_items.isEmpty() && m_rows.isEmpty();
    if (m_items != m_list->filtered())
        return false;
    // Grouped rows are exactly what grouping the items afresh gives.
    QList<FileGroup> groups;
    const QList<TableRow> rows = groupedRows(m_items, groupingInputs(), groups);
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

bool TableDataSource::followIndex(const FileListChange& change, const QList<FileItemPtr>& removed)
{
    qsizetype inserted = 0;
    for (const ItemRange& range : change.inserted)
        inserted += range.count;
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

void TableDataSource::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_indexByURL.clear();
    m_indexByURL.reserve(m_items.size());
    for (int row = int(m_items.size()) - 1; row >= 0; --row)
        m_indexByURL.insert(m_items[row]->url, row);
    m_indexValid = true;
}

FileItemPtr TableDataSource::itemAtRow(int row) const
{
    if (m_grouped)
        return row >= 0 && row < m_rows.size() ? m_rows[row].item : FileItemPtr();
    return row >= 0 && row < m_items.size() ? m_items[row] : FileItemPtr();
}

std::optional<int> TableDataSource::rowForURL(const QUrl& url) const
{
    ensureIndex();
    const auto found = m_indexByURL.constFind(url);
    if (found == m_indexByURL.cend())
        return std::nullopt;
    return rowForItemIndex(*found);
}

std::optional<int> TableDataSource::rowForItem(const FileItem& item) const
{
    return rowForURL(item.url);
}

QList<FileItemPtr> TableDataSource::itemsAtRows(QList<int> rows) const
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

QList<FileItemPtr> TableDataSource::itemsInRanges(const QList<ItemRange>& ranges) const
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

QString TableDataSource::columnId(int column)
{
    const QList<ColumnProperties>& columns = tableColumns();
    return column >= 0 && column < columns.size() ? columns[column].id : QStringLiteral("-");
}

int TableDataSource::columnOfId(const QString& id)
{
    return columnIndex(id).value_or(-1);
}

int TableDataSource::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_grouped ? m_rows.size() : m_items.size());
}

int TableDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(tableColumns().size());
}

QString TableDataSource::cellText(const FileItem& item, const QString& id) const
{
    const auto dateText = [this](const std::optional<QDateTime>& date) {
        if (!date)
            return QString();
        Preferences& preferences = Preferences::shared();
        const bool dateOnly = m_states && m_states->applied.dateOnly;
        return (dateOnly ? preferences.dateOnlyFormatter() : preferences.dateFormatter())->string(*date);
    };
    if (id == u"fileName")
        return item.fileName;
    if (id == u"dateCreated")
        return dateText(item.creationDate);
    if (id == u"dateAdded")
        return dateText(item.addedToDirectoryDate);
    if (id == u"dateModified")
        return dateText(item.contentModificationDate);
    if (id == u"dateOpened")
        return dateText(item.contentAccessDate);
    if (id == u"fileSize") {
        const QString size = item.fileSize() == -1
            ? QStringLiteral("\u00B7\u00B7\u00B7")
            : formatByteCount(item.fileSize(), item.isSizeApproximate, false);
        // A folder whose size nobody asked for shows nothing until one is known.
        if (!item.isDirectory || item.showSize || calculatesFolderSizes(item))
            return size;
        return item.fileSize() == -1 ? QString() : size;
    }
    if (id == u"fileType")
        return item.fileType;
    if (id == u"tags")
        return tagsText(item.tags());
    if (id == u"folder")
        return item.containingFolderName;
    if (id == u"rating")
        return QString::number(item.starRating);
    if (id == u"finderComment")
        return item.finderComment;
    if (id == u"pixelSize") {
        if (!item.imPixelWidth || !item.imPixelHeight)
            return QString();
        return formatInteger(*item.imPixelWidth) + QStringLiteral("\u2009\u00D7\u2009")
            + formatInteger(*item.imPixelHeight);
    }
    return item.metadataStrings().value(id);
}

QVariant TableDataSource::data(const QModelIndex& index, int role) const
{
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
    const QString id = columnId(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Reading the size cell of a row on screen is what starts its folder's calculation.
        if (id == u"fileSize")
            const_cast<TableDataSource*>(this)->startFolderSizeOfLaidOutRow(index.row(), item);
        return cellText(*item, id);
    case Qt::DecorationRole:
        if (id == u"fileName")
            return nameCellImage(item);
        return {};
    case Qt::ToolTipRole:
        if (id == u"fileName" && item->fileName != item->fullFileName)
            return item->fullFileName;
        if (id == u"fileSize" && item->isSizeApproximate)
            return formatByteCount(item->fileSize(), true, true);
        return {};
    case Qt::TextAlignmentRole:
        if (id == u"fileSize" || id == u"rating")
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case DimmedRole:
        return item->isHidden || (id == u"fileName" && cutItems().contains(item->url));
    case ItemRole:
        return QVariant::fromValue(item);
    case ColumnIdRole:
        return id;
    default:
        return {};
    }
}

QVariant TableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return tableColumns()[section].title;
    if (role == Qt::TextAlignmentRole) {
        const QString id = columnId(section);
        return QVariant(
            (id == u"fileSize" || id == u"rating" ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags TableDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A header is neither selected nor current: the keys and type-to-select pass over it.
    if (isGroupRow(index.row()))
        return Qt::ItemNeverHasChildren;
    const Qt::ItemFlags flags
        = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    // Names are renamed in place; the rename goes through the file operations, not setData.
    static const int nameColumn = columnOfId(QStringLiteral("fileName"));
    return index.column() == nameColumn ? flags | Qt::ItemIsEditable : flags;
}

QStringList TableDataSource::mimeTypes() const
{
    return {QString::fromLatin1(Pasteboard::fileURLType), QString::fromLatin1(Pasteboard::deviceURLType)};
}

QMimeData* TableDataSource::mimeData(const QModelIndexList& indexes) const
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
    return Pasteboard::makeMimeData(urls, false);
}

Qt::DropActions TableDataSource::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TableDataSource::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

int TableDataSource::numberOfPreviewItems(PreviewPanel*) const
{
    const auto* table = qobject_cast<const MyTableView*>(m_tableView.data());
    return table ? int(itemsInRanges(table->selectedRowRanges()).size()) : 0;
}

QUrl TableDataSource::previewItemAt(PreviewPanel*, int index) const
{
    // Read afresh each time: the panel sees the selection as it is now.
    const auto* table = qobject_cast<const MyTableView*>(m_tableView.data());
    if (!table)
        return {};
    const QList<FileItemPtr> items = itemsInRanges(table->selectedRowRanges());
    if (index < 0 || index >= items.size())
        return {};
    const QUrl url = items[index]->url;
    // Files of an iOS device have no local copy to show.
    if (url.scheme() == u"idevice")
        return {};
    return url;
}
