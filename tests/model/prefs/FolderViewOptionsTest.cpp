/*
 * Checks the values of a default-made view-options object, then alters copies of one base, so that
 * a difference can only come from the fields a copy changed.
 */
#include "model/prefs/FolderViewOptions.h"

#include <gtest/gtest.h>

TEST(FolderViewOptions, firstValueIsATableByNameAtTheRoot)
{
    const FolderViewOptions options;
    EXPECT_EQ(options.dirURL, QUrl(QStringLiteral("file:///")));
    EXPECT_EQ(options.view, FileViewType::Table);
    EXPECT_TRUE(options.foldersFirst);
    EXPECT_FALSE(options.showThumbnails || options.foldersLast || options.mixesVolumes);
    EXPECT_EQ(options.volumeID, std::nullopt);
}

TEST(FolderViewOptions, sortingSignatureCoversOnlyTheSortFields)
{
    const FolderViewOptions base;
    FolderViewOptions other = base;
    other.view = FileViewType::Gallery;
    other.grouping = FileGroupType::Kind;
    other.showHiddenFiles = true;
    // Equal hashes beside unequal objects: the hash may ignore the view, grouping and hidden
    // files, but operator== may not.
    EXPECT_EQ(base.sortingHash(), other.sortingHash());
    EXPECT_NE(base, other);

    FolderViewOptions descending = base;
    descending.sortOrder = FileOrderType::Descending;
    EXPECT_NE(base.sortingHash(), descending.sortingHash());

    FolderViewOptions emptyKey = base;
    emptyKey.metadataSortKey = QString();
    EXPECT_NE(base.sortingHash(), emptyKey.sortingHash());

    // The two entries differ only in their first number, 201 against 200, so comparing the keys of
    // the map would not be enough.
    FolderViewOptions wider = base;
    wider.tableSettings.insert(QStringLiteral("name"), {201, false, 0});
    FolderViewOptions narrower = base;
    narrower.tableSettings.insert(QStringLiteral("name"), {200, false, 0});
    EXPECT_NE(wider, narrower);
}
