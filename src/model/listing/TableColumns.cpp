/*
 * Builds the table's columns once, on first use, and answers look-ups by identifier from them. The
 * full list begins with a copy of the standard one, so a standard column has the same index in
 * both, and `columnRank` rests on that. Titles are translated while the lists are built and stay
 * as they are, so a translator installed later does not change them.
 */
#include "model/listing/TableColumns.h"

#include "model/info/MetadataAttributes.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QString columnTitle(const char* text)
{
    return QCoreApplication::translate("TableColumns", text);
}

// The hidden flag follows `isColumnShownByDefault`, so of the standard columns just name, date
// modified, size and kind start visible.
ColumnProperties column(const QString& id, const char* title, double width)
{
    return {id, columnTitle(title), width, !isColumnShownByDefault(id)};
}

} // namespace

const QList<ColumnProperties>& standardColumns()
{
    // The order is the rank: `fileName` is 0, `fileSize` 6 and `finderComment` 13. Moving a row
    // changes the index of those after it.
    static const QList<ColumnProperties> columns {
        column(QStringLiteral("fileName"), "Name", 200),
        column(QStringLiteral("dateDeleted"), "Date Deleted", 140),
        column(QStringLiteral("dateCreated"), "Date Created", 140),
        column(QStringLiteral("dateAdded"), "Date Added", 140),
        column(QStringLiteral("dateModified"), "Date Modified", 140),
        column(QStringLiteral("dateOpened"), "Date Last Opened", 140),
        column(QStringLiteral("fileSize"), "Size", 80),
        column(QStringLiteral("fileType"), "Kind", 120),
        column(QStringLiteral("originalLocation"), "Original Location", 220),
        column(QStringLiteral("folder"), "Containing Folder", 150),
        column(QStringLiteral("pixelSize"), "Pixel Size", 90),
        column(QStringLiteral("tags"), "Tags", 100),
        column(QStringLiteral("rating"), "Star Rating", 70),
        column(QStringLiteral("finderComment"), "Comment", 150),
    };
    return columns;
}

const QList<ColumnProperties>& tableColumns()
{
    static const QList<ColumnProperties> columns = [] {
        // The standard columns have to come first; the first metadata attribute then gets index
        // 14.
        QList<ColumnProperties> all = standardColumns();
        for (const MetadataAttributeLabel& attribute : allAttributeLabels().rows())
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
        // A repeated identifier would keep its last index, so an attribute must not share a
        // standard column's name, or that column would lose its rank.
        for (int index = 0; index < columns.size(); ++index)
            byId.insert(columns[index].id, index);
        return byId;
    }();
    const auto found = indexes.constFind(id);
    return found != indexes.cend() ? std::optional<int>(*found) : std::nullopt;
}

const QStringList& standardColumnIds()
{
    // Has its own order and leaves out `fileName` and `folder`, so a position here is no rank.
    static const QStringList ids {QStringLiteral("dateDeleted"), QStringLiteral("originalLocation"),
        QStringLiteral("dateCreated"), QStringLiteral("dateAdded"), QStringLiteral("dateModified"),
        QStringLiteral("dateOpened"), QStringLiteral("fileSize"), QStringLiteral("fileType"),
        QStringLiteral("pixelSize"), QStringLiteral("tags"), QStringLiteral("rating"),
        QStringLiteral("finderComment")};
    return ids;
}

bool isTrashColumn(const QString& id)
{
    return id == u"dateDeleted" || id == u"originalLocation";
}

std::optional<int> columnRank(const QString& id)
{
    const std::optional<int> index = columnIndex(id);
    // `fileSize` at 6 is below the 14 standard columns and is returned; an attribute at 14 or
    // beyond gives none.
    return index && *index < standardColumns().size() ? index : std::nullopt;
}
