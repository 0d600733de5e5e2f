/*
 * Supplies the row model with the text, pictures, alignment and flags of table cells, and the
 * preview panel with the selected files. The constructor registers the object with the rows, and
 * the destructor withdraws it. A cell read arrives at cellData with a column index, which becomes
 * a string id; the id then picks the value, with cellText producing the display text. Reads are
 * not passive: displaying a size or a name picture can start background work. Preview calls
 * instead go through the table's selected row ranges, so they yield nothing until a table view is
 * set.
 */
#include "views/table/TableDataSource.h"

#include "model/devices/AFCQuickLook.h"
#include "model/dirs/MonitorServices.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"
#include "model/utilities/SharedObjects.h"
#include "views/table/MyTableView.h"
#include "model/listing/TableColumns.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

// Joins the tags with commas, keeping of each only the part before its first line break: "Red\n6"
// and "Work" give "Red, Work".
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

TableDataSource::TableDataSource(States* states, FileRowModel* rows, QObject* parent)
    : QObject(parent)
    , m_states(states)
    , m_rows(rows)
    , m_folderSizeSemaphore(std::make_shared<AsyncSemaphore>(4, false))
    , m_folderSizeFunction(treeSizes)
{
    rows->setColumns(this);
    connect(rows, &FileRowModel::itemsLeaving, this, &TableDataSource::cancelFolderSizesOfRemoved);
    // Rows that are never painted never have their size cell read, so a sort by size needs this
    // second trigger whenever the rows change.
    connect(rows, &FileRowModel::rowsChanged, this, &TableDataSource::startSizeSortCalculations);
}

TableDataSource::~TableDataSource()
{
    // The rows may have ended first, which leaves the guarded pointer null, or may have been given
    // other columns since. Only this object's own registration is cleared; left in place, it would
    // dangle.
    if (m_rows && m_rows->columns() == this)
        m_rows->setColumns(nullptr);
    // Calculations still waiting or walking end at once; their items keep no mark.
    for (const TaskHandle& task : std::as_const(m_folderSizeTasks))
        task.cancel();
}

QString TableDataSource::columnId(int column)
{
    const QList<ColumnProperties>& columns = tableColumns();
    // An index out of range gives "-" instead of reading past the list, so the -1 that columnOfId
    // returns for an unknown id is harmless here.
    return column >= 0 && column < columns.size() ? columns[column].id : QStringLiteral("-");
}

int TableDataSource::columnOfId(const QString& id)
{
    return columnIndex(id).value_or(-1);
}

int TableDataSource::columnCount() const
{
    return int(tableColumns().size());
}

QString TableDataSource::cellText(const FileItem& item, const QString& id) const
{
    // The formatter is picked on each call, so a changed date option shows at the next read. A
    // missing date gives an empty text, and without a window state the full date format applies.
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
    if (id == u"dateDeleted")
        return dateText(item.rare().trashDeletionDate);
    if (id == u"originalLocation") {
        // The folder the item came from; the tool tip names the item's own former path.
        return parentOfNormalisedPath(item.rare().trashOriginalPath);
    }
    if (id == u"fileSize") {
        // A size of -1 means not known and is drawn as three dots. The test below matters only in
        // that case, since a known size, zero included, is returned on both paths. A folder at -1
        // that neither shows nor calculates its size therefore stays blank, while a file at -1
        // gets the dots.
        const QString size = item.fileSize() == -1
            ? QStringLiteral("\u00B7\u00B7\u00B7")
            : formatByteCount(item.listedSize(), item.isSizeApproximate, false);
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
        return item.finderComment();
    if (id == u"pixelSize") {
        // Both dimensions are needed; 640 and 480 read "640 × 480" with thin spaces around the
        // sign.
        if (!item.imPixelWidth || !item.imPixelHeight)
            return QString();
        return formatInteger(*item.imPixelWidth) + QStringLiteral("\u2009\u00D7\u2009")
            + formatInteger(*item.imPixelHeight);
    }
    // Ids not handled above are looked up as metadata keys, so a column backed by metadata needs
    // no branch here. A key without an entry gives an empty text.
    return item.metadataStrings().value(id);
}

// The item must not be null, as the roles dereference it unchecked. Branches compare ids rather
// than positions, so reordering the columns does not affect them.
QVariant TableDataSource::cellData(const FileItemPtr& item, int row, int column, int role) const
{
    const QString id = columnId(column);
    switch (role) {
    case Qt::DisplayRole:
        // Reading the size cell of a row on screen is what starts its folder's calculation.
        if (id == u"fileSize")
            const_cast<TableDataSource*>(this)->startFolderSizeOfLaidOutRow(row, item);
        return cellText(*item, id);
    case Qt::DecorationRole:
        if (id == u"fileName")
            return nameCellImage(item, row);
        return {};
    case Qt::ToolTipRole:
        // The tip appears only when the cell's name differs from the full one, so it never just
        // repeats the cell.
        if (id == u"fileName" && item->fileName != item->fullFileName)
            return item->fullFileName;
        if (id == u"fileSize" && item->isSizeApproximate)
            return formatByteCount(item->listedSize(), true, true);
        if (id == u"originalLocation" && !item->rare().trashOriginalPath.isEmpty())
            return item->rare().trashOriginalPath;
        return {};
    case Qt::TextAlignmentRole:
        if (id == u"fileSize" || id == u"rating")
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case DimmedRole:
        return item->isHidden || (id == u"fileName" && cutItems().contains(item->url));
    case ColumnIdRole:
        return id;
    // An invalid value leaves the view to its default for that role.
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
    // Must name the same right-aligned columns as the alignment role in cellData, or a title would
    // stand apart from its values.
    if (role == Qt::TextAlignmentRole) {
        const QString id = columnId(section);
        return QVariant(
            (id == u"fileSize" || id == u"rating" ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

// The name column's index is looked up once and kept for the whole run, which relies on the column
// order staying fixed.
Qt::ItemFlags TableDataSource::cellFlags(int column, Qt::ItemFlags flags) const
{
    // Names are renamed in place; the rename goes through the file operations, not setData.
    static const int nameColumn = columnOfId(QStringLiteral("fileName"));
    return column == nameColumn ? flags | Qt::ItemIsEditable : flags;
}

int TableDataSource::numberOfPreviewItems(PreviewPanel*) const
{
    // Selected row ranges exist only on MyTableView, so any other view, or one already destroyed,
    // counts as no selection.
    const auto* table = qobject_cast<const MyTableView*>(m_tableView.data());
    return table && m_rows ? int(m_rows->itemsInRanges(table->selectedRowRanges()).size()) : 0;
}

QUrl TableDataSource::previewItemAt(PreviewPanel*, int index) const
{
    // Read afresh each time: the panel sees the selection as it is now.
    const auto* table = qobject_cast<const MyTableView*>(m_tableView.data());
    if (!table || !m_rows)
        return {};
    const QList<FileItemPtr> items = m_rows->itemsInRanges(table->selectedRowRanges());
    // The selection can shrink between the panel's count and this request, so an index that was
    // valid then may now lie past the end.
    if (index < 0 || index >= items.size())
        return {};
    // A device file shows through its local copy, none until the copy is made.
    return AFCQuickLook::shared().prepare(items[index]->url).value_or(QUrl());
}
