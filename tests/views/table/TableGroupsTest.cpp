/*
 * Checks the grouped rows of the files table on a real folder, from the model's row order through
 * to keys, clicks, selection and painting. The fixture writes nine entries with set modification
 * times, shows them and fixes the grouping clock, so each test starts from the same rows. Tests
 * switch grouping through group(), which changes the shared states and waits until the rows have
 * followed. By kind, the rows are headers at 0, 2 and 6 with items at 1, 3 to 5 and 7 to 11, and
 * most row numbers in the tests rest on that layout. Adding or renaming a fixture file therefore
 * shifts the expected rows in many tests.
 */
#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirTree.h"
#include "platform/DispatchQueue.h"
#include "model/listing/TableColumns.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Group headers as "# Title (count)", items by name, in row order.
QStringList rowTexts(const FileRowModel& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        // A null group means an item row, so the other branch can read the item at once. This
        // relies on each row being one or the other, which rowsAndItemsFindEachOther checks.
        if (const FileGroup* group = model.groupAtRow(row))
            texts << QStringLiteral("# %1 (%2)").arg(group->key.title).arg(group->items.size());
        else
            texts << model.itemAtRow(row)->fullFileName;
    }
    return texts;
}

QStringList namesOf(const QList<FileItemPtr>& items)
{
    QStringList names;
    for (const FileItemPtr& item : items)
        names << item->fullFileName;
    return names;
}

// Built without a time zone, so the value is in the machine's local time. The file dates and the
// grouping clock both come from here, which keeps the day boundaries the same in whatever zone the
// test runs.
QDateTime localTime(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// Returns void because ASSERT_EQ can be used only in such a function. A failure ends this helper
// and marks the test failed, but does not by itself stop the caller.
void setModified(const QString& path, const QDateTime& date)
{
    const qint64 seconds = date.toSecsSinceEpoch();
    // The first entry is the access time and the second the modification time. Both get whole
    // seconds with no nanoseconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

} // namespace

// A folder of pictures, texts and a subfolder, each modified on a day of its own, judged against a
// fixed moment (noon of 15 June 2026) so that the date groups do not depend on when the test runs.
class TableGroupsTest : public FilesViewFixture
{
protected:
    // The files get their dates before the folder is shown, so the first listing already reads
    // them. Sorting and folder placement are set here too, since the expected row numbers hold
    // only for names ascending with folders mixed in.
    void SetUp() override
    {
        // The length is passed explicitly, so the array holds exactly these eight bytes. The
        // images consist of nothing more, which is enough for the tests to expect them under
        // Images.
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const struct
        {
            const char* name;
            QByteArray contents;
            // Judged from noon on 15 June 2026, 11 June is 4 days back and falls in Previous 7
            // Days, 25 May is 21 days back and falls in Previous 30 Days. 10 March is 97 days
            // back, so it goes under its month, and 2024 under its year.
            QDateTime modified;
        } files[] = {
            {"today.txt", "text", localTime(2026, 6, 15, 9)},
            {"also today.png", png, localTime(2026, 6, 15, 1)},
            {"yesterday.txt", "text", localTime(2026, 6, 14, 20)},
            {"this week.png", png, localTime(2026, 6, 11, 10)},
            {"this month.txt", "text", localTime(2026, 5, 25, 10)},
            {"march.txt", "text", localTime(2026, 3, 10, 10)},
            {"old.png", png, localTime(2024, 5, 1, 10)},
            {"ahead.txt", "text", localTime(2026, 7, 1, 10)},
        };
        for (const auto& file : files)
            setModified(temp.write(QString::fromLatin1(file.name), file.contents), file.modified);
        QDir(temp.path()).mkdir(QStringLiteral("Sub"));
        // Dated after it is made, and nothing is put into it later, as a new entry inside would
        // give the folder a fresh modification time and move it out of its expected date group.
        setModified(temp.path() + QStringLiteral("/Sub"), localTime(2026, 6, 15, 8));
        showFolder(temp.path());
        // At noon, the entries of 01:00, 08:00 and 09:00 that day all lie in the past and count as
        // Today, while 1 July counts as Future.
        model()->setGroupingClock([] { return localTime(2026, 6, 15, 12); });
        states->setSorting(FileSortType::Name);
        states->setSortOrder(FileOrderType::Ascending);
        states->setFoldersFirst(false);
        ASSERT_TRUE(waitForLoad());
    }

    void TearDown() override
    {
        // The shared preferences outlive the fixture, so the key is removed here to keep a
        // grouping set by one test from being the starting point of the next.
        Preferences::shared().storage().remove(QStringLiteral("grouping"));
        FilesViewFixture::TearDown();
    }

    // Applies the grouping and waits until the rows follow it.
    void group(FileGroupType grouping)
    {
        states->setGrouping(grouping);
        // The view options reach the views on a later turn of the main queue, after this marker.
        bool applied = false;
        // The flag is a local captured by reference, so the wait below has to see it set before
        // this method returns.
        DispatchQueue::main().async([&applied] { applied = true; });
        ASSERT_TRUE(waitUntil([&] { return applied; }));
        ASSERT_TRUE(waitForLoad());
        // Holds in both directions: switching to None must leave the model ungrouped, just as the
        // other kinds must leave it grouped.
        ASSERT_EQ(model()->isGrouped(), grouping != FileGroupType::None);
    }

    QModelIndex cell(int row, int column = 0) const { return model()->index(row, column); }
    // Gives -1 when the table has no current index.
    int currentRow() const { return table()->currentIndex().row(); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const ItemRange& range : table()->selectedRowRanges()) {
            // The end of a range is inclusive: one with first 3 and last 5 adds rows 3, 4 and 5.
            for (qsizetype row = range.first; row <= range.last(); ++row)
                rows << int(row);
        }
        return rows;
    }
};

TEST_F(TableGroupsTest, groupsFollowTheGroupKindWithItemsInTheTableOrder)
{
    // The title of a month group follows the locale, so it is asked of QLocale instead of being
    // written out like the other titles.
    const QString march = QLocale().standaloneMonthName(3);
    struct Case
    {
        const char* name;
        FileGroupType grouping;
        FileSortType sorting;
        FileOrderType order;
        bool foldersFirst;
        QStringList expected;
    };
    // The cases run in turn on one table, so each also tests the move from the arrangement before
    // it. In the two kind cases the order turns the items round inside each group, while Folders,
    // Images and Documents stay put. Names compare without regard to case: Sub stands between
    // old.png and this month.txt, where a plain comparison of character codes would put it first.
    const Case cases[] = {
        {"kind by name", FileGroupType::Kind, FileSortType::Name, FileOrderType::Ascending, false,
            {"# Folders (1)", "Sub", "# Images (3)", "also today.png", "old.png", "this week.png",
                "# Documents (5)", "ahead.txt", "march.txt", "this month.txt", "today.txt", "yesterday.txt"}},
        {"kind by name descending", FileGroupType::Kind, FileSortType::Name, FileOrderType::Descending, false,
            {"# Folders (1)", "Sub", "# Images (3)", "this week.png", "old.png", "also today.png",
                "# Documents (5)", "yesterday.txt", "today.txt", "this month.txt", "march.txt", "ahead.txt"}},
        {"date modified by name", FileGroupType::DateModified, FileSortType::Name, FileOrderType::Ascending,
            false,
            {"# Future (1)", "ahead.txt", "# Today (3)", "also today.png", "Sub", "today.txt",
                "# Yesterday (1)", "yesterday.txt", "# Previous 7 Days (1)", "this week.png",
                "# Previous 30 Days (1)", "this month.txt", QStringLiteral("# %1 (1)").arg(march),
                "march.txt", "# 2024 (1)", "old.png"}},
        // Sorted by the grouping's own date the other way round, the groups run newest last.
        {"date modified by date descending", FileGroupType::DateModified, FileSortType::DateModified,
            FileOrderType::Descending, false,
            {"# 2024 (1)", "old.png", QStringLiteral("# %1 (1)").arg(march), "march.txt",
                "# Previous 30 Days (1)", "this month.txt", "# Previous 7 Days (1)", "this week.png",
                "# Yesterday (1)", "yesterday.txt", "# Today (3)", "today.txt", "Sub", "also today.png",
                "# Future (1)", "ahead.txt"}},
        // Folders first take a group of their own ahead of the dates.
        {"date modified with folders first", FileGroupType::DateModified, FileSortType::Name,
            FileOrderType::Ascending, true,
            {"# Folders (1)", "Sub", "# Future (1)", "ahead.txt", "# Today (2)", "also today.png",
                "today.txt", "# Yesterday (1)", "yesterday.txt", "# Previous 7 Days (1)", "this week.png",
                "# Previous 30 Days (1)", "this month.txt", QStringLiteral("# %1 (1)").arg(march),
                "march.txt", "# 2024 (1)", "old.png"}},
        {"no groups", FileGroupType::None, FileSortType::Name, FileOrderType::Ascending, false,
            {"ahead.txt", "also today.png", "march.txt", "old.png", "Sub", "this month.txt", "this week.png",
                "today.txt", "yesterday.txt"}},
    };
    // Created after the fixture has loaded the folder, so resets during that first load do not
    // count.
    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These three settings are not waited for one by one; the wait inside group() covers them
        // together with the grouping.
        states->setSorting(c.sorting);
        states->setSortOrder(c.order);
        states->setFoldersFirst(c.foldersFirst);
        group(c.grouping);
        EXPECT_EQ(rowTexts(*model()), c.expected);
    }
    // Changing the grouping, sort and folder placement moved rows; it never reset the table.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TableGroupsTest, rowsAndItemsFindEachOther)
{
    group(FileGroupType::Kind);
    const int rows = model()->rowCount();
    // Nine items and the three headers of Folders, Images and Documents make 12 rows.
    ASSERT_EQ(rows, int(model()->items().size()) + 3);
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        const FileItemPtr item = model()->itemAtRow(row);
        EXPECT_EQ(item == nullptr, model()->isGroupRow(row));
        if (item) {
            EXPECT_EQ(model()->rowForItem(*item), row);
            EXPECT_EQ(model()->nearestItemRow(row), row);
            EXPECT_EQ(model()->data(cell(row), FileRowModel::GroupTitleRole), QVariant());
        } else {
            // A header leads to its group's first item; it has no cell text and cannot be selected.
            EXPECT_EQ(model()->nearestItemRow(row), row + 1);
            EXPECT_EQ(model()->data(cell(row), Qt::DisplayRole), QVariant());
            EXPECT_FALSE(model()->flags(cell(row)) & Qt::ItemIsSelectable);
            EXPECT_FALSE(model()->flags(cell(row)) & Qt::ItemIsEnabled);
        }
    }
    // Goes the other way, from an item's index in the list to its row. The two numbers differ once
    // headers stand between the items.
    for (qsizetype index = 0; index < model()->items().size(); ++index) {
        const std::optional<int> row = model()->rowForItemIndex(index);
        ASSERT_TRUE(row);
        EXPECT_EQ(model()->itemAtRow(*row), model()->items()[index]);
    }
    // Folders starts at 0 and holds one item, so Images starts at 2; its three items put Documents
    // at 6.
    EXPECT_EQ(model()->headerRows(), (QList<int> {0, 2, 6}));
    EXPECT_EQ(model()->firstItemRow(), 1);
    EXPECT_EQ(model()->lastItemRow(), rows - 1);
    // An index equal to the number of items is already past the end and gives no row.
    EXPECT_FALSE(model()->rowForItemIndex(model()->items().size()));
    EXPECT_FALSE(model()->itemAtRow(rows));
    EXPECT_FALSE(model()->nearestItemRow(rows + 1));
    // The row just past the end, 12, still leads back to the last item at 11, while row 13 above
    // gives nothing.
    EXPECT_EQ(model()->nearestItemRow(rows), rows - 1);
    // Items at a header, an item row and a row past the end: just the item.
    EXPECT_EQ(namesOf(model()->itemsAtRows({0, 1, rows + 3})), QStringList {"Sub"});
    // Header rows are as high as the font asks, item rows as the settings ask.
    EXPECT_EQ(table()->rowHeight(0), table()->groupRowHeight());
    EXPECT_EQ(table()->rowHeight(1), table()->verticalHeader()->defaultSectionSize());
}

TEST_F(TableGroupsTest, keysPassOverHeaders)
{
    group(FileGroupType::Kind);
    table()->setFocus();
    table()->selectionModel()->setCurrentIndex(
        cell(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A row is noted only when the current row changes. Eight presses reach the last of nine
    // items, and the other four of the twelve must leave it where it is.
    QList<int> down {currentRow()};
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(table(), Qt::Key_Down);
        if (currentRow() != down.last())
            down << currentRow();
    }
    EXPECT_EQ(down, (QList<int> {1, 3, 4, 5, 7, 8, 9, 10, 11}));
    QList<int> up {currentRow()};
    // The spare presses matter more on the way up: at row 1 the header at row 0 lies above, and
    // the current row must not move onto it.
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(table(), Qt::Key_Up);
        if (currentRow() != up.last())
            up << currentRow();
    }
    EXPECT_EQ(up, (QList<int> {11, 10, 9, 8, 7, 5, 4, 3, 1}));
    // Home and End land on the first and last items, never on the first header.
    QTest::keyClick(table(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 11);
    QTest::keyClick(table(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(selectedRows(), QList<int> {1});
    // Shift with the arrows extends over a header without taking it.
    clickRow(5);
    // The first press crosses the header at 6 and takes row 7, the second takes row 8.
    QTest::keyClick(table(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(table(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QList<int> {5, 7, 8}));
    // Typing a name selects its item; no header is ever found.
    table()->selectionModel()->setCurrentIndex(
        cell(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Called through the base class, where the method is public and virtual, so an override in the
    // table still runs. Both this week.png and this month.txt begin with these letters; starting
    // from row 1, the search meets row 5 before row 9.
    static_cast<QAbstractItemView*>(table())->keyboardSearch(QStringLiteral("thi"));
    EXPECT_EQ(namesOf(table()->selectedItems()), QStringList {"this week.png"});
}

TEST_F(TableGroupsTest, selectionNeverHoldsAHeader)
{
    group(FileGroupType::Kind);
    const int rows = model()->rowCount();
    // Passes every row, headers included, and relies on itemsAtRows leaving the headers out. The
    // result is compared at the end with what the controller reports after a select all.
    const QStringList everything = namesOf(model()->itemsAtRows([&] {
        QList<int> all;
        for (int row = 0; row < rows; ++row)
            all << row;
        return all;
    }()));
    struct Case
    {
        const char* name;
        // Each action runs later, inside the loop, after the selection has been cleared.
        std::function<void()> select;
        QList<int> expected;
    };
    const Case cases[] = {
        {"select all command", [&] { table()->performAction(Command::selectAll, {}); },
            {1, 3, 4, 5, 7, 8, 9, 10, 11}},
        {"ctrl+a", [&] { QTest::keyClick(table(), Qt::Key_A, Qt::ControlModifier); },
            {1, 3, 4, 5, 7, 8, 9, 10, 11}},
        {"a range over two headers",
            [&] {
                // The range runs from row 1 to row 7 and so spans the headers at 2 and 6, which
                // must be missing from the result.
                clickRow(1);
                clickRow(7, Qt::ShiftModifier);
            },
            {1, 3, 4, 5, 7}},
        {"a click on a header selects its first item", [&] { clickRow(6); }, {7}},
        {"select first", [&] { table()->performAction(Command::selectFirst, {}); }, {1}},
        {"a header selected directly",
            [&] {
                // Goes straight to the selection model, past the mouse and key handling of the
                // table, and must still end on the first item of the group, row 3.
                table()->selectionModel()->select(
                    cell(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            },
            {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case that did nothing could pass on the selection left by the one
        // before; the first two expect the same rows.
        table()->clearSelection();
        c.select();
        QCoreApplication::processEvents();
        EXPECT_EQ(selectedRows(), c.expected);
        // Asks the selection model itself as well, not just the row ranges that the table reports.
        for (const int header : model()->headerRows())
            EXPECT_FALSE(table()->selectionModel()->isRowSelected(header, {})) << header;
        QList<int> expectedRows = c.expected;
        EXPECT_EQ(namesOf(table()->selectedItems()), namesOf(model()->itemsAtRows(expectedRows)));
    }
    table()->performAction(Command::selectAll, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(namesOf(controller()->selectedItems()), everything);
}

TEST_F(TableGroupsTest, switchingGroupsKeepsTheSelectionAndCurrentItem)
{
    QSignalSpy resets(model(), &QAbstractItemModel::modelAboutToBeReset);
    const QStringList chosen {"march.txt", "this week.png"};
    QItemSelection selection;
    for (const QString& name : chosen) {
        const int row = rowOf(name);
        // Spans from the first column to the last, so that the whole row counts as selected.
        selection.select(cell(row), cell(row, model()->columnCount() - 1));
    }
    table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index and leaves the two selected rows as they are.
    table()->selectionModel()->setCurrentIndex(cell(rowOf("march.txt")), QItemSelectionModel::NoUpdate);
    // The order covers going from no groups to groups, from one grouping to another, back to none,
    // and into groups again.
    for (const FileGroupType grouping :
        {FileGroupType::Kind, FileGroupType::DateModified, FileGroupType::None, FileGroupType::Kind}) {
        SCOPED_TRACE(int(grouping));
        group(grouping);
        QStringList selected = namesOf(table()->selectedItems());
        // The selected items may come in row order, which changes with the grouping: by date, this
        // week.png stands above march.txt. Sorting makes the comparison independent of that; the
        // chosen names are already in sorted order.
        selected.sort();
        EXPECT_EQ(selected, chosen);
        EXPECT_EQ(model()->itemAtRow(currentRow())->fullFileName, QStringLiteral("march.txt"));
    }
    group(FileGroupType::None);
    EXPECT_EQ(model()->rowCount(), model()->items().size());
    EXPECT_TRUE(model()->headerRows().isEmpty());
    EXPECT_EQ(resets.count(), 0);
}

// Files that come and go while grouped go into and out of their groups; a group that empties goes.
TEST_F(TableGroupsTest, changesOfTheFolderMoveRowsBetweenGroups)
{
    group(FileGroupType::Kind);
    temp.write(QStringLiteral("new.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // Succeeds because the folder is empty; rmdir does not remove one with contents.
    QDir(temp.path()).rmdir(QStringLiteral("Sub"));
    states->setRefreshFolder(true);
    // Waits for both changes together, since the new file could show up before the removed folder
    // is gone, or the reverse.
    ASSERT_TRUE(waitUntil([&] {
        return model()->isConsistent() && rowOf("new.png") >= 0 && rowOf("Sub") < 0;
    })) << rowTexts(*model()).join(u',').toStdString()
        << model()->isConsistent();
    EXPECT_EQ(rowTexts(*model()),
        (QStringList {"# Images (4)", "also today.png", "new.png", "old.png", "this week.png",
            "# Documents (5)", "ahead.txt", "march.txt", "this month.txt", "today.txt", "yesterday.txt"}));
    EXPECT_EQ(table()->rowHeight(0), table()->groupRowHeight());
    // Row 5 held this week.png before and is now the Documents header, while row 6 went from that
    // header to ahead.txt. The heights must have moved along with the rows.
    EXPECT_EQ(table()->rowHeight(5), table()->groupRowHeight());
    EXPECT_EQ(table()->rowHeight(1), table()->verticalHeader()->defaultSectionSize());
    EXPECT_EQ(table()->rowHeight(6), table()->verticalHeader()->defaultSectionSize());

    table()->resize(520, 420);
    table()->selectionModel()->select(
        cell(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table()->setFocus();
    QCoreApplication::processEvents();
    keepScreenshot(table()->grab().toImage(), QStringLiteral("table-groups-by-kind"));
}

// Scrolled into a group, its header floats over the top rows until the next group's header pushes it
// up; a click on it brings the group's own header back and selects the group's first item.
TEST_F(TableGroupsTest, theHeaderOfTheTopGroupFloats)
{
    group(FileGroupType::Kind);
    // Low enough that the twelve rows do not fit, so the table can scroll.
    table()->setFixedHeight(110);
    QCoreApplication::processEvents();
    const auto scrollToRow = [&](int row) {
        // The row's position is measured from the top of the viewport; adding the current scroll
        // value turns it into a distance from the top of the content. The scroll bar keeps the
        // value within its range.
        table()->verticalScrollBar()->setValue(
            table()->rowViewportPosition(row) + table()->verticalScrollBar()->value());
        QCoreApplication::processEvents();
    };
    scrollToRow(0);
    // The Folders header is itself at the top here, so nothing needs to float.
    EXPECT_FALSE(table()->floatingGroupRow());
    scrollToRow(4);
    std::optional<MyTableView::FloatingGroupRow> floating = table()->floatingGroupRow();
    ASSERT_TRUE(floating);
    // Row 4 is old.png, so the floating header is that of Images at row 2.
    EXPECT_EQ(floating->row, 2);
    EXPECT_EQ(floating->rect.top(), 0);
    EXPECT_EQ(floating->rect.height(), table()->groupRowHeight());
    keepScreenshot(table()->grab().toImage(), QStringLiteral("table-groups-floating-header"));
    // The Documents header, 12 points below the top, pushes the Images header up.
    table()->verticalScrollBar()->setValue(
        table()->verticalScrollBar()->value() + table()->rowHeight(4) + table()->rowHeight(5) - 12);
    QCoreApplication::processEvents();
    floating = table()->floatingGroupRow();
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->row, 2);
    // QRect::bottom() is the last line inside the rectangle, hence the one added: the floating
    // header ends exactly where the next one begins.
    EXPECT_EQ(floating->rect.bottom() + 1, table()->rowViewportPosition(6));
    EXPECT_LT(floating->rect.top(), 0);
    scrollToRow(6);
    EXPECT_FALSE(table()->floatingGroupRow());

    scrollToRow(9);
    floating = table()->floatingGroupRow();
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->row, 6);
    // The click goes to the viewport at the place where the header floats, over whatever item row
    // lies beneath; that item must not be the one selected.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, floating->rect.center());
    EXPECT_EQ(table()->rowViewportPosition(6), 0);
    EXPECT_EQ(selectedRows(), QList<int> {7});
    EXPECT_FALSE(table()->floatingGroupRow());

    // Right to left, headers stay in their rows.
    scrollToRow(9);
    // At this same scroll position a header floated left to right, so the direction alone accounts
    // for its absence now.
    table()->setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(table()->floatingGroupRow());
}

// At midnight the date groups are judged against the new day, even when no file changed.
TEST_F(TableGroupsTest, aNewDayMovesItemsToOlderDateGroups)
{
    group(FileGroupType::DateModified);
    const QStringList before = rowTexts(*model());
    // Skips the first two rows, the Future header and ahead.txt.
    ASSERT_EQ(before.mid(2, 4), (QStringList {"# Today (3)", "also today.png", "Sub", "today.txt"}));
    model()->setGroupingClock([] { return localTime(2026, 6, 16, 0); });
    // The rows are read right after the signal with no wait, so the model has to regroup while the
    // signal is being delivered.
    emit DirTree::shared().dayDidChange();
    // Sub and the two files of 15 June become Yesterday, and yesterday.txt, now two days old,
    // joins this week.png in Previous 7 Days. The six rows compared stop just before it. No Today
    // header appears, as no item falls on 16 June.
    EXPECT_EQ(rowTexts(*model()).mid(2, 6),
        (QStringList {"# Yesterday (3)", "also today.png", "Sub", "today.txt", "# Previous 7 Days (2)",
            "this week.png"}));
    EXPECT_TRUE(model()->isConsistent());
}
