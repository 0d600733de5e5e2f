/*
 * Drives the file area's list view with real mouse and key events over folders of numbered files.
 * Each test first calls showListOf, which writes the files, shows the folder, switches to the list
 * and waits until it is visible. The tests then act on the list and read the outcome from its
 * indexes and rectangles, from the selected names or from the window's states. The number of items
 * in a column depends on the layout, so it is read from the flow and not assumed.
 */
#include "FilesViewFixture.h"

#include "views/files/FilesList.h"

#include <QSignalSpy>

namespace {

class FilesListFixture : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        // The preference goes after the base teardown, so a view type written during that teardown
        // is not left for the next test either.
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
    }

    // A folder of `count` files named 000.txt, 001.txt, ..., shown as a list.
    void showListOf(int count)
    {
        // Padding to three digits makes the order by name the same as the order by number: 002.txt
        // comes before 010.txt.
        for (int i = 0; i < count; ++i)
            temp.write(QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
        showFolder(temp.path());
        states->setViewType(FileViewType::List);
        ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    }

    FilesList* list() const { return view->listHost(); }
    QModelIndex indexOfName(const QString& name) const { return model()->index(rowOf(name), 0); }
};

} // namespace

TEST_F(FilesListFixture, asListShowsTheItemsInColumnsThatScrollSideways)
{
    showListOf(200);
    EXPECT_FALSE(table()->isVisible());
    // Focus given to the file area has to reach the list while the table is hidden.
    EXPECT_EQ(view->focusProxy(), list());
    const ColumnFlowLayout& flow = list()->flow();
    const int perColumn = flow.itemsPerColumn();
    // The checks below need a second item in the first column and at least one more column after
    // it.
    ASSERT_GT(perColumn, 1);
    ASSERT_LT(perColumn, 200);
    // The division rounds up, as the last column may be partly filled: with 30 to a column, 229 /
    // 30 gives 7 columns, six full ones and one of 20.
    EXPECT_EQ(int(flow.columns().size()), (200 + perColumn - 1) / perColumn);
    EXPECT_GT(list()->horizontalScrollBar()->maximum(), 0);

    // Down the first column, then on at the top of the next.
    const QRect first = list()->visualRect(indexOfName("000.txt"));
    const QRect second = list()->visualRect(indexOfName("001.txt"));
    const QRect nextColumn = list()->visualRect(model()->index(rowOf("000.txt") + perColumn, 0));
    EXPECT_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_GT(nextColumn.left(), first.right());
    EXPECT_EQ(nextColumn.top(), first.top());

    // Every item's rectangle leads back to it; a point between columns holds no item.
    for (int row = 0; row < model()->rowCount(); row += 7) {
        const QRect rect = list()->visualRect(model()->index(row, 0));
        // The rectangles are in viewport coordinates, so items scrolled out of view lie outside it
        // and are skipped.
        if (rect.intersects(list()->viewport()->rect()))
            EXPECT_EQ(list()->indexAt(rect.center()).row(), row);
    }
    EXPECT_FALSE(list()->indexAt(QPoint(first.right() + 8, first.center().y())).isValid());

    // Scrolling to the last item brings its column into view, and the rectangles move with it.
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    list()->scrollTo(last);
    EXPECT_TRUE(list()->viewport()->rect().contains(list()->visualRect(last)));
    EXPECT_EQ(list()->indexAt(list()->visualRect(last).center()), last);
}

TEST_F(FilesListFixture, theSelectionIsTheWindowsInTheListAndTheTable)
{
    showListOf(30);
    QTest::mouseClick(
        list()->viewport(), Qt::LeftButton, {}, list()->visualRect(indexOfName("003.txt")).center());
    // Control adds to the selection; a plain click would leave only 005.txt selected.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
        list()->visualRect(indexOfName("005.txt")).center());
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"003.txt", "005.txt"}; }));

    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return table()->isVisible(); }));
    EXPECT_FALSE(list()->isVisible());
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf("003.txt")));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf("005.txt")));
    // A plain click in the table replaces both names, and the list must show that change when it
    // comes back.
    clickRow(rowOf("010.txt"));

    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    EXPECT_EQ(list()->selectionModel()->selectedRows(), QModelIndexList {indexOfName("010.txt")});
    EXPECT_EQ(selectedNames(), QStringList {"010.txt"});
}

TEST_F(FilesListFixture, theArrowsMoveDownTheColumnAndAcrossToTheNext)
{
    showListOf(60);
    const int perColumn = list()->flow().itemsPerColumn();
    // Right from item 1 lands on item 1 + perColumn, which must exist: with 60 files the last is
    // 59, so a column may hold at most 58.
    ASSERT_LT(perColumn, 59);
    list()->setFocus();
    list()->setCurrentIndex(indexOfName("000.txt"));
    // Without a current item the row is -1, and value() then gives an empty name instead of
    // failing.
    auto currentName = [&] { return rowNames().value(list()->currentIndex().row()); };
    auto nameAt = [](int i) { return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')); };

    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(currentName(), nameAt(1));
    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_EQ(currentName(), nameAt(1 + perColumn));
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(currentName(), nameAt(1));
    QTest::keyClick(list(), Qt::Key_Up);
    // The first Up goes from item 1 to item 0; the second has nowhere to go and must stay there.
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(currentName(), nameAt(0));
    // Shift extends the selection along the display order.
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {nameAt(0), nameAt(1), nameAt(2)}; }));
    // Right in the last column goes to its last item, not past the end.
    QTest::keyClick(list(), Qt::Key_End);
    EXPECT_EQ(currentName(), nameAt(59));
    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_EQ(currentName(), nameAt(59));
    // Typing a name selects it.
    QTest::keyClicks(list(), "04");
    // The names from 040.txt to 049.txt all begin with 04, and the first of them is taken.
    EXPECT_EQ(currentName(), nameAt(40));
}

TEST_F(FilesListFixture, returnAndADoubleClickOpenAsInTheTable)
{
    // The folder is made before the listing is shown, so that it is among the items.
    temp.mkdir(QStringLiteral("Inner"));
    showListOf(3);
    const QPoint inner = list()->visualRect(indexOfName("Inner")).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, inner);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, inner);
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("Inner")));

    // Cleared so that the check after Return cannot pass on the path left by the double click.
    states->setAppendPath({});
    list()->setFocus();
    list()->setCurrentIndex(indexOfName("Inner"));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("Inner")));
}
