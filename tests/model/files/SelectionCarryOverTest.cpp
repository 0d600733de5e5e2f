/*
 * Feeds carryOverSelection an old selection and a newly read list, both built from records in
 * memory, and checks which new records end up selected. An item is looked for by URL first, then
 * by file number together with creation date, and the result consists of the new list's records in
 * that list's order. The last test covers sizeOfFiles, which sums a selection.
 */
#include "model/files/SelectionCarryOver.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The folder need not exist; these tests match on the URL and the two optional fields.
FileItemPtr carriedItem(const QString& name, std::optional<quint64> fileID = std::nullopt,
    std::optional<QDateTime> created = std::nullopt)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/folder/") + name));
    record->fileID = fileID;
    record->creationDate = created;
    return record;
}

// A set drops order and duplicates, so the tests that care about either compare the lists or their
// size instead.
QSet<QString> names(const QList<FileItemPtr>& items)
{
    QSet<QString> set;
    for (const FileItemPtr& record : items)
        set.insert(record->url.fileName());
    return set;
}

const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0));

TEST(SelectionCarryOver, itemsAreFoundByUrlThenByFileNumberAndCreationDate)
{
    struct Row
    {
        const char* what;
        QList<FileItemPtr> selected;
        QList<FileItemPtr> items;
        QSet<QString> expected;
    };
    // "renamed in place" takes both routes: b is found by its URL, and a, no longer listed, by
    // number 1 and the Monday date under its new name. The number alone is not enough: a date one
    // second off or missing on one side breaks the match, though two missing dates agree. A number
    // found twice in the new list is ambiguous and selects neither.
    const Row rows[] = {
        {"empty new list keeps the old selection", {carriedItem("a")}, {}, {"a"}},
        {"same url", {carriedItem("a", 1), carriedItem("b", 2)}, {carriedItem("a", 9), carriedItem("b", 8), carriedItem("c", 7)}, {"a", "b"}},
        {"renamed in place", {carriedItem("a", 1, monday), carriedItem("b", 2)}, {carriedItem("b", 2), carriedItem("renamed", 1, monday)},
            {"b", "renamed"}},
        {"both dates absent", {carriedItem("a", 1)}, {carriedItem("renamed", 1)}, {"renamed"}},
        {"creation date changed", {carriedItem("a", 1, monday)}, {carriedItem("renamed", 1, monday.addSecs(1))}, {}},
        {"creation date lost", {carriedItem("a", 1, monday)}, {carriedItem("renamed", 1)}, {}},
        {"shared file number selects neither", {carriedItem("a", 1)}, {carriedItem("x", 1), carriedItem("y", 1)}, {}},
        {"no file number: only the url", {carriedItem("a")}, {carriedItem("renamed")}, {}},
        {"two old items, one new item", {carriedItem("a", 1), carriedItem("b", 1)}, {carriedItem("c", 1)}, {"c"}},
        {"a url match is no candidate", {carriedItem("a", 1), carriedItem("b", 2)}, {carriedItem("a", 2)}, {"a"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(names(carryOverSelection(row.selected, row.items)), row.expected) << row.what;
}

TEST(SelectionCarryOver, theResultHoldsTheNewRecords)
{
    // The file numbers differ, 5 against 1, so the URL alone makes this match.
    const FileItemPtr fresh = carriedItem("a", 5);
    const QList<FileItemPtr> result = carryOverSelection({carriedItem("a", 1)}, {fresh});
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0], fresh);
}

TEST(SelectionCarryOver, theVeryRecordsListedComeBackInTheListsOrder)
{
    const FileItemPtr a = carriedItem("a", 1), b = carriedItem("b", 2), c = carriedItem("c", 3);
    // Selected as c, a but returned as a, c. The pointers are compared, so equal copies of the
    // records would not pass.
    EXPECT_EQ(carryOverSelection({c, a}, {a, b, c}), (QList<FileItemPtr> {a, c}));
    EXPECT_EQ(carryOverSelection({b}, {a, b, c}), (QList<FileItemPtr> {b}));

    // One record kept, one read again, one renamed: every one is still found.
    const FileItemPtr bAgain = carriedItem("b", 2);
    const FileItemPtr renamed = carriedItem("renamed", 3, monday);
    // The rename match needs equal dates on both sides, so the old record gets the date its
    // renamed successor has.
    c->creationDate = monday;
    const QList<FileItemPtr> result = carryOverSelection({a, b, c}, {a, bAgain, renamed});
    EXPECT_EQ(result.size(), 3);
    EXPECT_EQ(names(result), (QSet<QString> {"a", "b", "renamed"}));
    EXPECT_TRUE(result.contains(bAgain));

    // A selected record that left the list is not brought back with the ones still there.
    EXPECT_EQ(carryOverSelection({a, carriedItem("gone")}, {a, b}), (QList<FileItemPtr> {a}));
}

// The size of a selection's files leaves out folders and sizes not known, for a list of any length:
// a large folder's is summed in pieces at once.
TEST(SelectionCarryOver, theSizeOfFilesCountsFilesOfKnownSize)
{
    // An empty list, a short one, and one long enough to be summed in pieces.
    for (const qsizetype count : {qsizetype(0), qsizetype(3), qsizetype(200'001)}) {
        QList<FileItemPtr> items;
        qint64 expected = 0;
        for (qsizetype i = 0; i < count; ++i) {
            FileItemPtr record = carriedItem(QString::number(i));
            record->isDirectory = i % 7 == 0;
            // -1 stands for a size not known. With three items, 0 is a folder without a size and 1
            // and 2 are files, so the sum is 3; item 7 has a size but is a folder and is left out.
            record->setFileSize(i % 5 == 0 ? -1 : i);
            if (!record->isDirectory && i % 5 != 0)
                expected += i;
            items.append(std::move(record));
        }
        EXPECT_EQ(sizeOfFiles(items), expected) << count;
    }
}

} // namespace
