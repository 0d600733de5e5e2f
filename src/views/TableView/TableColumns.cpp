/*
 * Defines the table's columns and ties their identifiers to positions and sort orders. The
 * standard columns come first and the metadata columns are appended after them, so an index below
 * the standard count marks a standard column. The lists and the look-up are built on first use and
 * then kept, so their order and titles hold for the rest of the run. Sorting is translated both
 * ways through one table of pairs.
 */
#include "views/TableView/TableColumns.h"

#include "info/MetadataAttributes.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Looks the title up when it is called. As the column lists are built once, a translator must be
// installed before they are first used.
QString columnTitle(const char* text)
{
    return QCoreApplication::translate("TableColumns", text);
}

struct SortKeyPair
{
    FileSortType sorting;
    const char* key;
};

// The keys are spelled like the column identifiers, so a clicked column's identifier can be looked
// up as a sort key. Each sorting and each key appears once, which makes both directions
// unambiguous.
constexpr SortKeyPair sortKeys[] = {
    {FileSortType::Name, "fileName"},
    {FileSortType::Kind, "fileType"},
    {FileSortType::DateCreated, "dateCreated"},
    {FileSortType::DateAdded, "dateAdded"},
    {FileSortType::DateModified, "dateModified"},
    {FileSortType::DateOpened, "dateOpened"},
    {FileSortType::Size, "fileSize"},
    {FileSortType::Tags, "tags"},
    {FileSortType::Folder, "folder"},
    {FileSortType::Rating, "rating"},
    {FileSortType::FinderComment, "finderComment"},
    {FileSortType::PixelSize, "pixelSize"},
};

} // namespace

// Each entry gives identifier, title, default width and whether it starts hidden. The order here
// is the default order and also the logical section number, so inserting a column shifts those
// after it.
const QList<ColumnProperties>& standardColumns()
{
    static const QList<ColumnProperties> columns {
        {QStringLiteral("fileName"), columnTitle("Name"), 200, false},
        {QStringLiteral("dateCreated"), columnTitle("Date Created"), 140, true},
        {QStringLiteral("dateAdded"), columnTitle("Date Added"), 140, true},
        {QStringLiteral("dateModified"), columnTitle("Date Modified"), 140, false},
        {QStringLiteral("dateOpened"), columnTitle("Date Last Opened"), 140, true},
        {QStringLiteral("fileSize"), columnTitle("Size"), 80, false},
        {QStringLiteral("fileType"), columnTitle("Kind"), 120, false},
        {QStringLiteral("folder"), columnTitle("Containing Folder"), 150, true},
        {QStringLiteral("pixelSize"), columnTitle("Pixel Size"), 90, true},
        {QStringLiteral("tags"), columnTitle("Tags"), 100, true},
        {QStringLiteral("rating"), columnTitle("Star Rating"), 70, true},
        {QStringLiteral("finderComment"), columnTitle("Comment"), 150, true},
    };
    return columns;
}

const QList<ColumnProperties>& tableColumns()
{
    static const QList<ColumnProperties> columns = [] {
        QList<ColumnProperties> all = standardColumns();
        // Metadata columns start hidden and share one width.
        for (const MetadataAttributeLabel& attribute : metadataColumnAttributes())
            all.append({attribute.name, attribute.label, metadataColumnWidth, true});
        return all;
    }();
    return columns;
}

std::optional<int> columnIndex(const QString& id)
{
    // Asked for cells by the thousand (flags, data): one look-up, not a walk over the identifiers.
    static const QHash<QString, int> indexes = [] {
        QHash<QString, int> byId;
        const QList<ColumnProperties>& columns = tableColumns();
        for (int index = 0; index < columns.size(); ++index)
            byId.insert(columns[index].id, index);
        return byId;
    }();
    const auto found = indexes.constFind(id);
    return found != indexes.cend() ? std::optional<int>(*found) : std::nullopt;
}

// The standard columns without fileName and folder.
const QStringList& standardColumnIds()
{
    static const QStringList ids {QStringLiteral("dateCreated"), QStringLiteral("dateAdded"),
        QStringLiteral("dateModified"), QStringLiteral("dateOpened"), QStringLiteral("fileSize"),
        QStringLiteral("fileType"), QStringLiteral("pixelSize"), QStringLiteral("tags"),
        QStringLiteral("rating"), QStringLiteral("finderComment")};
    return ids;
}

// The index for standard columns only: finderComment gives 11, while the first metadata column, at
// 12, gives nothing, as does an unknown identifier.
std::optional<int> columnRank(const QString& id)
{
    const std::optional<int> index = columnIndex(id);
    return index && *index < standardColumns().size() ? index : std::nullopt;
}

std::optional<QString> sortKeyForSorting(FileSortType sorting)
{
    for (const SortKeyPair& pair : sortKeys) {
        if (pair.sorting == sorting)
            return QString::fromLatin1(pair.key);
    }
    return std::nullopt;
}

// The reverse of sortKeyForSorting. Keys without a pair, such as those of metadata columns that
// are not listed above, give nothing.
std::optional<FileSortType> sortingForKey(const QString& key)
{
    for (const SortKeyPair& pair : sortKeys) {
        if (key == QLatin1String(pair.key))
            return pair.sorting;
    }
    return std::nullopt;
}
