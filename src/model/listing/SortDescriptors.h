#pragma once

#include "model/files/SortOrder.h"
#include "model/prefs/ColumnSettings.h"
#include "model/prefs/States.h"

#include <QList>
#include <QString>

#include <optional>

struct FolderViewOptions;

// The sort keys of a window, primary first: the one its view options name, then the earlier ones the
// user sorted by, which decide in turn where the keys before them tie. A key is a table column
// identifier (or a metadata attribute name); the list lives as long as the window, across folders.

// The column identifier of a sort type; none for the sort types no column stands for (original and
// compressed size, metadata without a key).
std::optional<QString> sortKeyForSorting(FileSortType sorting);
// The sort type a column identifier stands for; none for other identifiers.
std::optional<FileSortType> sortingForKey(const QString& key);
// Whether a standard column shows where the folder's layout does not say: name, date modified,
// size and kind.
bool isColumnShownByDefault(const QString& key);
// Whether the column of a key shows in a stored layout.
bool isColumnShown(const ColumnSettingsMap& layout, const QString& key);

// The list after the options name their primary key: that key first, the current list's other keys
// behind it; a later key stays only where its column shows (the containing folder's only while
// searching, `keepFolder`). Options whose sort no column stands for leave the list as it is.
QList<SortDescriptor> nextSortDescriptors(
    const QList<SortDescriptor>& current, const FolderViewOptions& options, bool keepFolder);

// The order the file area sorts by: the options' own order, then each later key of the window's list
// that an item value stands for. A metadata key counts only when the application knows the attribute.
SortOptions viewSortOptions(const FolderViewOptions& options, const QList<SortDescriptor>& descriptors = {});
