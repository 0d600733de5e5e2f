#include "ListingFixture.h"

#include "model/listing/FileRowModel.h"
#include "platform/FileSystem.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>

#include <cstdlib>

#include <unistd.h>

namespace {

// The window's rows, which its listing owns, with the model checked after every change.
class FileRowModelTest : public ListingFixture
{
protected:
    void showRows(const QString& path)
    {
        showFolder(path);
        rows = listing->rows();
        tester = std::make_unique<QAbstractItemModelTester>(
            rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        tester.reset();
        rows = nullptr;
        Preferences::shared().storage().remove(QStringLiteral("grouping"));
        ListingFixture::TearDown();
    }

    QStringList shownRows() const
    {
        QStringList names;
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (const FileGroup* group = rows->groupAtRow(row))
                names << u'[' + group->key.title + u']';
            else
                names << rows->data(rows->index(row, 0)).toString();
        }
        return names;
    }

    FileRowModel* rows = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

// The rows of a listed folder, with no widget: a file that comes is inserted as a row (no reset), and
// the URL index finds rows before and after.
TEST_F(FileRowModelTest, rowsFollowTheListingWithoutAWidget)
{
    temp.write(QStringLiteral("a.txt"), "a");
    temp.write(QStringLiteral("c.txt"), "c");
    showRows(temp.path());
    EXPECT_EQ(shownRows(), (QStringList {"a.txt", "c.txt"}));
    ASSERT_TRUE(rows->rowForURL(record(QStringLiteral("c.txt"))->url));
    EXPECT_EQ(*rows->rowForURL(record(QStringLiteral("c.txt"))->url), 1);
    EXPECT_EQ(rows->fileList(), listing->fileList().get());
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);

    temp.write(QStringLiteral("b.txt"), "b");
    listing->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"b.txt"}});
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3; }));
    EXPECT_EQ(shownRows(), (QStringList {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_TRUE(resets.isEmpty());
    EXPECT_EQ(*rows->rowForURL(record(QStringLiteral("c.txt"))->url), 2);
    EXPECT_EQ(rows->itemAtRow(1)->fullFileName, u"b.txt");
    EXPECT_TRUE(rows->isConsistent());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// An item's row looked for around where it stood before a change, by the item or by its URL, gives the
// row it shows at, near or far, before the URL index is made (a fresh listing) and after; looked for
// around a painted row alone, only near.
TEST_F(FileRowModelTest, anItemsRowLookedForNearItsOldPlaceIsWhereItShows)
{
    for (int i = 0; i < 6000; ++i)
        temp.write(QStringLiteral("%1.txt").arg(i, 4, 10, QLatin1Char('0')), "");
    showRows(temp.path());
    ASSERT_EQ(rows->rowCount(), 6000);
    const FileItemPtr item = rows->itemAtRow(5000);
    for (const bool indexMade : {false, true}) {
        if (indexMade)
            ASSERT_TRUE(rows->rowForURL(item->url));
        for (const int near : {5000, 4999, 5001, 1000, 0, -3, 5999, 7000}) {
            SCOPED_TRACE(testing::Message() << "near " << near << (indexMade ? ", indexed" : ""));
            EXPECT_EQ(rows->rowForItem(*item, near), std::optional<int>(5000));
            EXPECT_EQ(rows->rowForURL(item->url.toUrl(), near), std::optional<int>(5000));
            // Asked only around a painted row, farther than a few screens it is not found.
            EXPECT_EQ(rows->rowForItemAround(*item, near),
                std::abs(near - 5000) <= 4096 ? std::optional<int>(5000) : std::nullopt);
        }
    }
    // The records read again stand for the same files.
    listing->reload();
    ASSERT_TRUE(waitUntil([&] { return !listing->isLoading() && rows->itemAtRow(5000) != item; }));
    EXPECT_EQ(rows->rowForItem(*item, 4990), std::optional<int>(5000));
    const FileItemPtr gone = record(QStringLiteral("0000.txt"));
    ASSERT_EQ(::unlink(encodedFileName(temp.filePath(QStringLiteral("0000.txt"))).constData()), 0);
    listing->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"0000.txt"}});
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 5999; }));
    EXPECT_EQ(rows->rowForItem(*gone, 0), std::nullopt);
    EXPECT_EQ(rows->rowForURL(gone->url.toUrl(), 0), std::nullopt);
    EXPECT_EQ(rows->rowForItem(*item, 5000), std::optional<int>(4999));
}

// Grouped, each group's header row comes before its items; the shared selection never holds a header,
// and a header picked alone selects the first item of its group.
TEST_F(FileRowModelTest, groupHeadersAreRowsTheSelectionPassesOver)
{
    temp.mkdir(QStringLiteral("folder"));
    temp.write(QStringLiteral("note.txt"), "n");
    showRows(temp.path());
    states->setGrouping(FileGroupType::Kind);
    ASSERT_TRUE(waitUntil([&] { return rows->isGrouped(); }));
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->headerRows(), (QList<int> {0, 2}));
    EXPECT_TRUE(rows->isConsistent());

    QItemSelectionModel* selection = rows->selectionModel();
    selection->select(
        QItemSelection(rows->index(0, 0), rows->index(3, 0)), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selection->selectedRows().size(), 2);
    for (const QModelIndex& index : selection->selectedRows())
        EXPECT_FALSE(rows->isGroupRow(index.row()));

    selection->select(rows->index(2, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().first().row(), 3);
}

// A change of some values of an item repaints its row for the roles that show them alone, grouped or
// not; records read again name no role (every role may have changed).
TEST_F(FileRowModelTest, valueChangesNameTheRolesThatShowThem)
{
    temp.mkdir(QStringLiteral("folder"));
    temp.write(QStringLiteral("a.txt"), "a");
    temp.write(QStringLiteral("b.txt"), "b");
    showRows(temp.path());
    struct Case
    {
        FileValues values;
        QList<int> roles;
    };
    const QList<Case> cases {
        {FileValue::GitState, {FileRowModel::GitStateRole}},
        {FileValue::Tags, {Qt::DisplayRole, FileRowModel::TagsRole}},
        {FileValue::Picture, {Qt::DecorationRole}},
        {FileValue::Texts, {Qt::DisplayRole, Qt::ToolTipRole}},
        {FileValue::Texts | FileValue::Picture, {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole}},
        {allFileValues, {}},
    };
    for (const FileGroupType grouping : {FileGroupType::None, FileGroupType::Kind}) {
        states->setGrouping(grouping);
        ASSERT_TRUE(waitUntil([&] { return rows->isGrouped() == (grouping != FileGroupType::None); }));
        const FileItemPtr changed = record(QStringLiteral("b.txt"));
        ASSERT_TRUE(changed);
        const int row = *rows->rowForItem(*changed);
        for (const Case& c : cases) {
            QSignalSpy spy(rows, &QAbstractItemModel::dataChanged);
            listing->fileList()->announceValuesChanged({changed}, c.values);
            ASSERT_EQ(spy.size(), 1) << int(grouping) << int(c.values);
            EXPECT_EQ(spy[0][0].toModelIndex().row(), row);
            EXPECT_EQ(spy[0][1].toModelIndex().row(), row);
            EXPECT_EQ(spy[0][2].value<QList<int>>(), c.roles) << int(grouping) << int(c.values);
        }
    }
    EXPECT_TRUE(rows->isConsistent());
}
