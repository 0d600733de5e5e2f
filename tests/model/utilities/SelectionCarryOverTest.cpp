/*
 * Checks how a selection moves from an old list of items to a new one. Each row builds both lists
 * from the helpers below and compares the resulting names as a set, so neither order nor
 * duplicates are tested there.
 */
#include "model/utilities/SelectionCarryOver.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Each call makes a new record, so two items of the same name are equal by url but not by pointer.
FileItemPtr item(const QString& name, std::optional<quint64> fileID = std::nullopt,
    std::optional<QDateTime> created = std::nullopt)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/folder/") + name));
    record->fileID = fileID;
    record->creationDate = created;
    return record;
}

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
    // Without a url match, the file number must point to exactly one new item that no url has
    // claimed, and the creation dates must be equal or both absent. In the last row `b` shares
    // number 2 with the new `a`, but that one is already taken by its url, so `b` is dropped.
    const Row rows[] = {
        {"empty new list keeps the old selection", {item("a")}, {}, {"a"}},
        {"same url", {item("a", 1), item("b", 2)}, {item("a", 9), item("b", 8), item("c", 7)}, {"a", "b"}},
        {"renamed in place", {item("a", 1, monday), item("b", 2)}, {item("b", 2), item("renamed", 1, monday)},
            {"b", "renamed"}},
        {"both dates absent", {item("a", 1)}, {item("renamed", 1)}, {"renamed"}},
        {"creation date changed", {item("a", 1, monday)}, {item("renamed", 1, monday.addSecs(1))}, {}},
        {"creation date lost", {item("a", 1, monday)}, {item("renamed", 1)}, {}},
        {"shared file number selects neither", {item("a", 1)}, {item("x", 1), item("y", 1)}, {}},
        {"no file number: only the url", {item("a")}, {item("renamed")}, {}},
        {"two old items, one new item", {item("a", 1), item("b", 1)}, {item("c", 1)}, {"c"}},
        {"a url match is no candidate", {item("a", 1), item("b", 2)}, {item("a", 2)}, {"a"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(names(carryOverSelection(row.selected, row.items)), row.expected) << row.what;
}

TEST(SelectionCarryOver, theResultHoldsTheNewRecords)
{
    const FileItemPtr fresh = item("a", 5);
    // The file numbers differ, so the match comes from the url. The pointer check then shows that
    // the new record is returned, not the old one.
    const QList<FileItemPtr> result = carryOverSelection({item("a", 1)}, {fresh});
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0], fresh);
}

} // namespace
