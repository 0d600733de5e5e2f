/*
 * Checks the rows of the sort and group menus as plain data, and then once as actions in a real
 * QMenu. A SortMenuContext describes the folder shown, and the row functions turn it into lists of
 * MenuRow with a text, a value and a separator flag. The tests compare whole lists, so a row that
 * is missing, added or moved fails them. addMenuRows is the last step, which makes actions of the
 * rows, checks the current one and reports the value of the one chosen.
 */
#include "views/menus/SortGroupRows.h"

#include "model/info/MetadataAttributes.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace {

QStringList textsOf(const QList<MenuRow>& rows)
{
    QStringList texts;
    for (const MenuRow& row : rows)
        texts << row.text;
    return texts;
}

// Sets the four flags that vary between most cases. What it does not set, such as inTrash and the
// metadata key, keeps its default and is filled in by the tests that need it.
SortMenuContext contextWith(bool archive, bool device, bool search, bool table)
{
    SortMenuContext c;
    c.inArchive = archive;
    c.onDevice = device;
    c.searchResults = search;
    c.viewAsTable = table;
    c.appliedSorting = FileSortType::Name;
    return c;
}

TEST(SortGroupRows, sortKeysFollowTheFolderKind)
{
    struct Row
    {
        const char* what;
        SortMenuContext context;
        QStringList keys;
    };
    // "Containing Folder" needs both a search and a table: the search in icons lacks it, and so
    // does the Trash, which is shown as a table but is no search. In an archive the two archive
    // sizes take the place of "Size".
    const Row rows[] = {
        {"archive", contextWith(true, false, false, false),
            {"Name", "Kind", "Date Modified", "Original Size", "Compressed Size"}},
        {"device", contextWith(false, true, false, false), {"Name", "Kind", "Date Created", "Date Modified", "Size"}},
        {"search in a table", contextWith(false, false, true, true),
            {"Name", "Kind", "Date Created", "Date Added", "Date Modified", "Date Last Opened", "Size", "Pixel Size",
                "Tags", "Star Rating", "Comment", "Containing Folder"}},
        {"search in icons", contextWith(false, false, true, false),
            {"Name", "Kind", "Date Created", "Date Added", "Date Modified", "Date Last Opened", "Size", "Pixel Size",
                "Tags", "Star Rating", "Comment"}},
        {"archive search in a table", contextWith(true, false, true, true),
            {"Name", "Kind", "Date Modified", "Original Size", "Compressed Size", "Containing Folder"}},
        {"the Trash",
            [] {
                SortMenuContext c = contextWith(false, false, false, true);
                c.inTrash = true;
                return c;
            }(),
            {"Name", "Kind", "Date Created", "Date Added", "Date Modified", "Date Last Opened",
                "Date Deleted", "Original Location", "Size", "Pixel Size", "Tags", "Star Rating", "Comment"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(textsOf(sortKeyRows(row.context)), row.keys) << row.what;
}

TEST(SortGroupRows, aMetadataSortKeyEndsTheKeysAsADisabledRowAfterASeparator)
{
    SortMenuContext c = contextWith(false, false, false, false);
    c.selectedSorting = FileSortType::Other;
    c.metadataSortKey = QStringLiteral("kMDItemAttributeChangeDate");
    const QList<MenuRow> rows = sortKeyRows(c);
    // Stops the test here, because last() must not be called on an empty list.
    ASSERT_FALSE(rows.isEmpty());
    // Titled as the attribute's column; a key this build does not know shows as stored.
    const QString label = allAttributeLabels().label(QStringLiteral("kMDItemAttributeChangeDate"));
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NE(label, QStringLiteral("kMDItemAttributeChangeDate"));
    // The two flags stand for the separator above the row and for a row that cannot be chosen.
    EXPECT_EQ(rows.last(), (MenuRow {label, int(FileSortType::Other), true, false}));
    c.metadataSortKey = QStringLiteral("kMDItemUnknownToThisBuild");
    EXPECT_EQ(sortKeyRows(c).last().text, QStringLiteral("kMDItemUnknownToThisBuild"));
    // Without a metadata key no row stands for it, and none is checked then.
    c.metadataSortKey.reset();
    // The selected sorting is still Other at this point, so it is the key and not the sorting that
    // brings the row.
    EXPECT_NE(sortKeyRows(c).last().value, int(FileSortType::Other));
}

TEST(SortGroupRows, orderWordsFollowTheSortKeyInForce)
{
    struct Row
    {
        std::optional<FileSortType> sorting;
        QStringList words;
        QList<int> values;
    };
    const int asc = int(FileOrderType::Ascending);
    const int desc = int(FileOrderType::Descending);
    // The first row is not always the ascending one. Names start with ascending, while dates,
    // sizes, tags and ratings start with descending, so the values are checked along with the
    // words. No sorting at all reads like a date.
    const Row rows[] = {
        {FileSortType::Name, {"Alphabetical", "Reverse alphabetical"}, {asc, desc}},
        {FileSortType::Folder, {"Alphabetical", "Reverse alphabetical"}, {asc, desc}},
        {FileSortType::DateAdded, {"Newest first", "Oldest first"}, {desc, asc}},
        {std::nullopt, {"Newest first", "Oldest first"}, {desc, asc}},
        {FileSortType::CompressedSize, {"Largest first", "Smallest first"}, {desc, asc}},
        {FileSortType::Tags, {"Tagged first", "Untagged first"}, {desc, asc}},
        {FileSortType::Rating, {"Higher rating first", "Unrated first"}, {desc, asc}},
        {FileSortType::Other, {"Descending", "Ascending"}, {desc, asc}},
    };
    for (const Row& row : rows) {
        const QList<MenuRow> words = sortOrderRows(row.sorting);
        EXPECT_EQ(textsOf(words), row.words);
        // value() returns a default row past the end instead of failing, and the comparison of the
        // texts above covers the number of rows.
        EXPECT_EQ((QList<int> {words.value(0).value, words.value(1).value}), row.values);
    }
}

TEST(SortGroupRows, groupingsStartWithNoneAndDropWhatADeviceLacks)
{
    const QList<MenuRow> plain = groupingRows(contextWith(false, false, false, false));
    EXPECT_EQ(textsOf(plain),
        (QStringList {"None", "Kind", "Date Created", "Date Added", "Date Modified", "Date Last Opened", "Size",
            "Pixel Size", "Tags"}));
    // The separator sits above "Kind" and so sets "None" apart from the real groupings.
    EXPECT_TRUE(plain.value(1).separatorBefore);
    EXPECT_EQ(textsOf(groupingRows(contextWith(false, true, false, false))),
        (QStringList {"None", "Kind", "Date Created", "Date Modified", "Size"}));
    // Either flag alone is enough to rule grouping out.
    EXPECT_FALSE(groupingAvailable(true, false));
    EXPECT_FALSE(groupingAvailable(false, true));
    EXPECT_TRUE(groupingAvailable(false, false));
}

TEST(SortGroupRows, menuRowsCheckTheSelectionAndReportTheChoice)
{
    QMenu menu;
    int chosen = -1;
    // For a size the rows are "Largest first" (descending) and "Smallest first" (ascending). With
    // ascending in force the second one must be checked.
    addMenuRows(menu, sortOrderRows(FileSortType::Size), int(FileOrderType::Ascending),
        [&](int value) { chosen = value; });
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    items[0]->trigger();
    // The callback receives the value of the row and not its position in the menu.
    EXPECT_EQ(chosen, int(FileOrderType::Descending));
}

} // namespace
