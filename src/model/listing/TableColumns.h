#pragma once

#include "model/listing/SortDescriptors.h"
#include "model/prefs/ViewEnums.h"

#include <QList>
#include <QString>

#include <optional>

// The columns of the table: the standard ones in their default order, then one per metadata
// attribute; a column's index in the model is its place in `tableColumns`, a standard column's
// index its rank.
struct ColumnProperties
{
    QString id;
    QString title;
    double width = 0;
    bool isHidden = false;
};

const QList<ColumnProperties>& standardColumns();
// The standard columns, then the metadata columns (hidden by default, 150 wide).
const QList<ColumnProperties>& tableColumns();
// The index of a column identifier in `tableColumns`; none for an unknown identifier.
std::optional<int> columnIndex(const QString& id);
// The default width of a metadata column.
inline constexpr double metadataColumnWidth = 150;
// The identifiers the header menu's first section lists, in order.
const QStringList& standardColumnIds();
// The columns only the Trash offers, shown there unless its layout hides them: when each item was
// deleted and where it came from.
bool isTrashColumn(const QString& id);
// The rank of a column identifier; none for any other identifier.
std::optional<int> columnRank(const QString& id);

// The narrowest a column may be made.
inline constexpr double minimumColumnWidth = 40;
