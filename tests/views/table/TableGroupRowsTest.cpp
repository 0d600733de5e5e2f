#include "model/files/FileList.h"
#include "model/prefs/States.h"
#include "views/table/TableDataSource.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <random>

namespace {

FileItemPtr sizedRecord(const QString& name, qint64 size)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/groups/") + name));
    item->fileName = name;
    item->fullFileName = name;
    item->setFileSize(size);
    return item;
}

} // namespace

// Grouped rows follow every change of the list, and every switch of the grouping, by moving,
// inserting and removing rows; the model stays valid at each step and a row's index follows its item.
TEST(TableGroupRows, groupedRowsFollowEveryChangeWithoutAReset)
{
    States states;
    auto list = std::make_shared<FileList>();
    FileRowModel model(&states);
    TableDataSource columns(&states, &model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFileList(list);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    std::mt19937 random(7);
    // Sizes from every band: zero, tiny, small, medium, large, and unknown.
    const qint64 sizes[] = {0, 50, 500'000, 5'000'000, 50'000'000, -1};
    QList<FileItemPtr> pool;
    for (int i = 0; i < 40; ++i)
        pool << sizedRecord(QStringLiteral("f%1").arg(i), sizes[i % 6]);
    const FileGroupType groupings[] = {FileGroupType::Size, FileGroupType::None, FileGroupType::Size};
    for (int round = 0; round < 300; ++round) {
        if (round % 50 == 0) {
            states.applied.grouping = groupings[(round / 50) % 3];
            model.regroup();
            ASSERT_TRUE(model.isConsistent()) << "regroup at round " << round;
        }
        QList<FileItemPtr> next;
        for (const FileItemPtr& item : std::as_const(pool)) {
            if (random() % 3 != 0)
                next << (random() % 6 == 0 ? sizedRecord(item->fullFileName, sizes[random() % 6]) : item);
        }
        if (round % 3 == 0)
            std::shuffle(next.begin(), next.end(), random);
        const FileItemPtr followed = next.isEmpty() ? nullptr : next.first();
        const std::optional<int> before = followed ? model.rowForItem(*followed) : std::nullopt;
        const QPersistentModelIndex kept(before ? model.index(*before, 0) : QModelIndex());
        list->setFiltered(next);
        ASSERT_TRUE(model.isConsistent()) << "round " << round;
        ASSERT_EQ(model.rowCount(), next.size() + model.groups().size());
        if (kept.isValid()) {
            // A row that stayed is still the row of its item, wherever the item went.
            EXPECT_EQ(model.itemAtRow(kept.row())->url, followed->url) << "round " << round;
        }
    }
    EXPECT_EQ(resets.count(), 0);
}

// Two records of one URL (a listing that holds a file twice) each get a row of their own, and each
// index leads to its own row, never to a header.
TEST(TableGroupRows, twoRecordsOfOneURLEachHaveTheirOwnRow)
{
    States states;
    states.applied.grouping = FileGroupType::Size;
    auto list = std::make_shared<FileList>();
    const QList<FileItemPtr> items {sizedRecord("a", 50), sizedRecord("twice", 50), sizedRecord("twice", 50)};
    list->setFiltered(items);
    FileRowModel model(&states);
    TableDataSource columns(&states, &model);
    model.setFileList(list);
    ASSERT_TRUE(model.isGrouped());
    ASSERT_EQ(model.rowCount(), 4);
    for (qsizetype index = 0; index < items.size(); ++index) {
        const std::optional<int> row = model.rowForItemIndex(index);
        ASSERT_TRUE(row) << index;
        EXPECT_EQ(model.itemAtRow(*row), items[index]) << index;
    }
    // Looked up by URL, the first of the two answers.
    EXPECT_EQ(model.rowForItem(*items[2]), model.rowForItemIndex(1));
    EXPECT_TRUE(model.isConsistent());
}
