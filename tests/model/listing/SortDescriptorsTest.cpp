#include "model/listing/SortDescriptors.h"

#include "model/prefs/FolderViewOptions.h"

#include <gtest/gtest.h>

namespace {

FolderViewOptions sortedBy(FileSortType sorting, bool ascending, ColumnSettingsMap layout = {})
{
    FolderViewOptions options;
    options.sorting = sorting;
    options.sortOrder = ascending ? FileOrderType::Ascending : FileOrderType::Descending;
    options.tableSettings = std::move(layout);
    return options;
}

ColumnSettingsMap hiding(const QString& key)
{
    ColumnSettingsMap layout;
    layout.insert(key, ColumnSettings {100, true, 0});
    return layout;
}

using List = QList<SortDescriptor>;

} // namespace

TEST(SortDescriptors, theNewPrimaryKeyKeepsTheEarlierOnesBehindItWhereTheirColumnsShow)
{
    const List byDate {{"dateModified", false}};
    const List byName = nextSortDescriptors(byDate, sortedBy(FileSortType::Name, true), false);
    EXPECT_EQ(byName, (List {{"fileName", true}, {"dateModified", false}}));
    EXPECT_EQ(nextSortDescriptors(byName, sortedBy(FileSortType::DateModified, true), false),
        (List {{"dateModified", true}, {"fileName", true}}));
    // The same options again change nothing.
    EXPECT_EQ(nextSortDescriptors(byName, sortedBy(FileSortType::Name, true), false), byName);

    // A hidden column's key goes; the primary key stays even when its own column is hidden.
    EXPECT_EQ(nextSortDescriptors(byName, sortedBy(FileSortType::Name, true, hiding("dateModified")), false),
        (List {{"fileName", true}}));
    EXPECT_EQ(
        nextSortDescriptors(byName, sortedBy(FileSortType::Name, true, hiding("fileName")), false), byName);
    // Columns hidden by default (date created) count as hidden unless the layout shows them.
    const List created {{"dateCreated", true}};
    EXPECT_EQ(
        nextSortDescriptors(created, sortedBy(FileSortType::Size, true), false), (List {{"fileSize", true}}));
    ColumnSettingsMap shown;
    shown.insert("dateCreated", ColumnSettings {100, false, 0});
    EXPECT_EQ(nextSortDescriptors(created, sortedBy(FileSortType::Size, true, shown), false),
        (List {{"fileSize", true}, {"dateCreated", true}}));

    // The containing folder's key stays only while searching.
    const List folder {{"folder", true}};
    EXPECT_EQ(
        nextSortDescriptors(folder, sortedBy(FileSortType::Name, true), false), (List {{"fileName", true}}));
    EXPECT_EQ(nextSortDescriptors(folder, sortedBy(FileSortType::Name, true), true),
        (List {{"fileName", true}, {"folder", true}}));

    // Sorts no column stands for leave the list; a metadata key is a primary key of its own.
    EXPECT_EQ(nextSortDescriptors(byName, sortedBy(FileSortType::OriginalSize, true), false), byName);
    FolderViewOptions metadata = sortedBy(FileSortType::Other, true);
    metadata.metadataSortKey = QStringLiteral("kMDItemWhereFroms");
    EXPECT_EQ(
        nextSortDescriptors(byName, metadata, false).first(), (SortDescriptor {"kMDItemWhereFroms", true}));
}

TEST(SortDescriptors, theOrderTakesTheLaterKeysOnlyBehindItsOwnPrimaryKey)
{
    const FolderViewOptions bySize = sortedBy(FileSortType::Size, false);
    const SortOptions sort = viewSortOptions(
        bySize, {{"fileSize", false}, {"dateModified", true}, {"noSuchColumn", true}, {"rating", false}});
    EXPECT_EQ(sort.sorting, FileSortType::Size);
    EXPECT_FALSE(sort.ascending);
    EXPECT_EQ(sort.thenBy,
        (QList<SortKeySpec> {{FileSortType::DateModified, true, {}}, {FileSortType::Rating, false, {}}}));
    // A list kept for another primary key adds nothing.
    EXPECT_TRUE(viewSortOptions(bySize, {{"fileName", true}, {"dateModified", true}}).thenBy.isEmpty());
}
