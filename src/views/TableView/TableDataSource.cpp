/*
 * Supplies the table's cells, headers, drag data and preview entries from the items of the rows.
 * Most answers start by turning a column number into its identifier, and data then combines the
 * text from cellText with pictures, tooltips and alignment. Reading a cell can have side effects:
 * a size cell may start the calculation of its folder, and a name cell may start loading a
 * thumbnail. Row changes are tied to the same calculations, which are cancelled for items that
 * leave and started where a sort by size needs them.
 */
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

// Joins the tags with commas and keeps only the first line of each, so an entry "Work\n3" is shown
// as "Work".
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
    : FileRowModel(states, parent)
    , m_folderSizeSemaphore(std::make_shared<AsyncSemaphore>(4, false))
    , m_folderSizeFunction(allocatedSizeOfItems)
{ }

void TableDataSource::itemsLeaving(const QList<FileItemPtr>& leaving)
{
    cancelFolderSizesOfRemoved(leaving);
}

// New rows may bring folders of unknown size, which a sort by size cannot place properly until
// they are calculated.
void TableDataSource::rowsChanged()
{
    startSizeSortCalculations();
}

TableDataSource::~TableDataSource()
{
    // Calculations still waiting or walking end at once; their items keep no mark.
    for (const TaskHandle& task : std::as_const(m_folderSizeTasks))
        task.cancel();
}

// Out of range gives "-" instead of an empty string or a crash; columnOfId goes the other way and
// gives -1 for an unknown identifier.
QString TableDataSource::columnId(int column)
{
    const QList<ColumnProperties>& columns = tableColumns();
    return column >= 0 && column < columns.size() ? columns[column].id : QStringLiteral("-");
}

int TableDataSource::columnOfId(const QString& id)
{
    return columnIndex(id).value_or(-1);
}

int TableDataSource::columnCount(const QModelIndex& parent) const
{
    // A flat table: cells have no children, so a valid parent must report zero columns.
    return parent.isValid() ? 0 : int(tableColumns().size());
}

// Built-in columns are matched by identifier first; anything else is looked up in the item's
// metadata strings, so an unknown identifier gives an empty text.
QString TableDataSource::cellText(const FileItem& item, const QString& id) const
{
    const auto dateText = [this](const std::optional<QDateTime>& date) {
        if (!date)
            return QString();
        Preferences& preferences = Preferences::shared();
        // Falls back to the full date format once the states are gone.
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
        // A size of -1 means not known yet and must not reach the formatter. A file, or a folder
        // whose size is wanted, then shows three dots; another folder stays blank, but still shows
        // a size that is already known.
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
        // Both dimensions must be present before they are dereferenced; half a size is shown as
        // nothing.
        if (!item.imPixelWidth || !item.imPixelHeight)
            return QString();
        return formatInteger(*item.imPixelWidth) + QStringLiteral("\u2009\u00D7\u2009")
            + formatInteger(*item.imPixelHeight);
    }
    return item.metadataStrings().value(id);
}

QVariant TableDataSource::data(const QModelIndex& index, int role) const
{
    // Group headers have no item, so they have to be handled before the item lookup, which would
    // give an empty answer for them.
    if (isGroupRow(index.row()))
        return FileRowModel::data(index, role);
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
        // The full name is offered only when the cell shows a different one.
        if (id == u"fileName" && item->fileName != item->fullFileName)
            return item->fullFileName;
        if (id == u"fileSize" && item->isSizeApproximate)
            return formatByteCount(item->fileSize(), true, true);
        return {};
    case Qt::TextAlignmentRole:
        // headerData repeats this choice of columns; change both together, or titles and values no
        // longer line up.
        if (id == u"fileSize" || id == u"rating")
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case DimmedRole:
        // A hidden item is dimmed in every column, a cut one only in its name.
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
    const Qt::ItemFlags flags = FileRowModel::flags(index);
    // Rows that cannot be selected, such as group headers, must not become editable either.
    if (!flags.testFlag(Qt::ItemIsSelectable))
        return flags;
    // Names are renamed in place; the rename goes through the file operations, not setData.
    static const int nameColumn = columnOfId(QStringLiteral("fileName"));
    return index.column() == nameColumn ? flags | Qt::ItemIsEditable : flags;
}

QStringList TableDataSource::mimeTypes() const
{
    return {QString::fromLatin1(Pasteboard::fileURLType), QString::fromLatin1(Pasteboard::deviceURLType)};
}

// Packs the items of the dragged rows for the clipboard format. The caller owns the result; null,
// when no row has an item, means that Qt starts no drag.
QMimeData* TableDataSource::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    // A view passes one index per selected cell, so a row with five cells arrives five times.
    // Without this test its file would be listed as often.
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

// Counts the same list that previewItemAt indexes, so the two must keep building it in the same
// way. Selected group headers are not items and do not count.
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
    // The selection may have shrunk since the panel asked for the count, so the index is checked
    // against the present list.
    if (index < 0 || index >= items.size())
        return {};
    const QUrl url = items[index]->url;
    // Files of an iOS device have no local copy to show.
    if (url.scheme() == u"idevice")
        return {};
    return url;
}
