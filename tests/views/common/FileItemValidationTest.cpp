/*
 * Turns small records into file items and checks the helpers that answer questions about a whole
 * list of them. itemsOf keeps the order of its records, so position i in a result list speaks of
 * record i in the test.
 */
#include "views/common/FileItemValidation.h"

#include <gtest/gtest.h>

namespace {

struct Record
{
    QString name;
    QStringList tags;
    int stars = 0;
    bool isSymlink = false;
};

QList<FileItemPtr> itemsOf(const QList<Record>& records)
{
    QList<FileItemPtr> items;
    for (const Record& record : records) {
        // The path only gives the item its URL and name; nothing here creates a file there.
        auto item
            = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/marks/") + record.name));
        item->setTags(record.tags);
        item->starRating = record.stars;
        item->isSymlink = record.isSymlink;
        items.append(item);
    }
    return items;
}

} // namespace

TEST(FileItemValidation, marksSayPerItemWhetherItCarriesTheTagOrRating)
{
    const QList<FileItemPtr> items = itemsOf({
        {QStringLiteral("a.txt"), {QStringLiteral("Work"), QStringLiteral("Red")}, 3},
        {QStringLiteral("b.txt"), {QStringLiteral("work")}, 0},
        {QStringLiteral("c.txt"), {}, 3},
    });
    // One tag to ask for and the answer expected for a.txt, b.txt and c.txt, in that order.
    struct Case
    {
        QString tag;
        QList<bool> flags;
    };
    // Exact names: another case is another tag.
    for (const Case& c : {Case {QStringLiteral("Work"), {true, false, false}},
             Case {QStringLiteral("work"), {false, true, false}},
             Case {QStringLiteral("Wor"), {false, false, false}}})
        EXPECT_EQ(fileItemTextTagFlags(items, c.tag), c.flags) << c.tag.toStdString();
    EXPECT_EQ(fileItemFieldTags(items, 3), (QList<bool> {true, false, true}));
    // Zero is matched like any other rating: b.txt alone has 0 stars, so it alone is flagged.
    EXPECT_EQ(fileItemFieldTags(items, 0), (QList<bool> {false, true, false}));
    EXPECT_TRUE(fileItemTextTagFlags({}, QStringLiteral("Work")).isEmpty());
    EXPECT_EQ(fileItemURLs(items),
        (QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/marks/a.txt")),
            QUrl::fromLocalFile(QStringLiteral("/tmp/marks/b.txt")),
            QUrl::fromLocalFile(QStringLiteral("/tmp/marks/c.txt"))}));
}

TEST(FileItemValidation, anItemLacksAFlagOnlyWhenOneHasItFalse)
{
    struct Case
    {
        QList<bool> symlinks;
        bool lacking;
    };
    // An empty list lacks nothing. With {true, false}, item "1" is no symlink, and that one item
    // is enough for true.
    for (const Case& c :
        {Case {{}, false}, Case {{true}, false}, Case {{true, false}, true}, Case {{false}, true}}) {
        QList<Record> records;
        for (qsizetype i = 0; i < c.symlinks.size(); ++i)
            records.append({QString::number(i), {}, 0, c.symlinks[i]});
        EXPECT_EQ(anyItemLacksFlag(itemsOf(records), &FileItem::isSymlink), c.lacking) << c.symlinks.size();
    }
}
