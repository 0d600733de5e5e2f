/*
 * Presents a tree of archive items to Qt through indexes that carry a raw item pointer. Items do
 * not know their own row or parent, so setItems has enter walk the tree and record both in
 * m_places, with m_byPath as the way in from a path. The other methods rely on these tables, so a
 * change to the tree's structure has to come through setItems.
 */
#include "archives/widgets/ArchiveOutlineModel.h"

#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"

void ArchiveOutlineModel::setItems(const ArchiveItemList& roots)
{
    // Existing indexes point into the old tree, so the tree and both tables are replaced inside
    // one reset.
    beginResetModel();
    m_roots = roots;
    m_places.clear();
    m_byPath.clear();
    enter(m_roots, nullptr);
    endResetModel();
}

// Walks depth first. The row counts within the item's own list, not across the tree, and top items
// get a null parent. If two items share a path, m_byPath keeps the later one.
void ArchiveOutlineModel::enter(const ArchiveItemList& items, const ArchiveItem* parent)
{
    for (int row = 0; row < items.size(); ++row) {
        const MutableArchiveItemPtr& item = items[row];
        m_places.insert(item.get(), Place {parent, row, item});
        m_byPath.insert(item->path, item.get());
        if (item->children)
            enter(*item->children, item.get());
    }
}

MutableArchiveItemPtr ArchiveOutlineModel::itemAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    // The pointer is looked up rather than followed; one that m_places does not hold gives null.
    return m_places.value(static_cast<const ArchiveItem*>(index.internalPointer())).item;
}

QModelIndex ArchiveOutlineModel::indexOfPath(const QString& path) const
{
    const ArchiveItem* item = m_byPath.value(path);
    if (!item)
        return {};
    return createIndex(m_places.value(item).row, NameColumn, item);
}

// Null stands for an item that has no children list at all, as opposed to an empty one. The
// pointer leads into the model's tree and should not be kept across setItems.
const ArchiveItemList* ArchiveOutlineModel::childrenOf(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return &m_roots;
    const ArchiveItem* item = static_cast<const ArchiveItem*>(parent.internalPointer());
    return item->children ? &*item->children : nullptr;
}

QModelIndex ArchiveOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    const ArchiveItemList* list = childrenOf(parent);
    if (!list || row < 0 || row >= list->size() || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, list->at(row).get());
}

QModelIndex ArchiveOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // Takes two lookups: the first finds the parent, the second the parent's own row. For a child
    // of the folder at top row 5, the result is row 5 in the name column.
    const ArchiveItem* parent
        = m_places.value(static_cast<const ArchiveItem*>(child.internalPointer())).parent;
    if (!parent)
        return {};
    return createIndex(m_places.value(parent).row, NameColumn, parent);
}

int ArchiveOutlineModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children; the other cells of a folder's row
    // report none.
    if (parent.column() > 0)
        return 0;
    const ArchiveItemList* list = childrenOf(parent);
    return list ? int(list->size()) : 0;
}

int ArchiveOutlineModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant ArchiveOutlineModel::data(const QModelIndex& index, int role) const
{
    const MutableArchiveItemPtr item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return item->fileName;
        case DateColumn:
            return item->contentModificationDate
                ? Preferences::shared().dateFormatter()->string(*item->contentModificationDate)
                : QStringLiteral("--");
        case SizeColumn:
            return formatByteCount(item->originalSize, false, false);
        case KindColumn:
            return item->fileType;
        default:
            return {};
        }
    case Qt::DecorationRole:
        return index.column() == NameColumn ? QVariant(item->icon) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == NameColumn ? QVariant(item->path) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant ArchiveOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case DateColumn:
        return tr("Date Modified");
    case SizeColumn:
        return tr("Size");
    case KindColumn:
        return tr("Kind");
    default:
        return {};
    }
}
