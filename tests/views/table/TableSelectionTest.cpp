/*
 * Checks the table's selection from three sides: the rows Qt counts as selected, the items the
 * table hands out, and what the controller and the window have been told. The fixture fills a
 * temporary folder with eight files, and the tests then change the selection through the selection
 * model, commands, keys or mouse drags. The table's own selection changes at once, while the
 * window's copy may lag behind, so several tests run events or wait before they read it. Rows are
 * named by number throughout, which relies on row n holding fn.txt.
 */
#include "views/area/FilesViewFixture.h"

#include "model/listing/TableColumns.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

class TableSelectionTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 8; ++i)
            temp.write(QStringLiteral("f%1.txt").arg(i));
        showFolder(temp.path());
    }

    QModelIndex cell(int row, int column) const { return model()->index(row, column); }
    // The range covers column 0 only; the Rows flag that is always added widens it to every
    // column. With Select nothing is cleared first, so consecutive calls add up.
    void selectRows(
        int top, int bottom, QItemSelectionModel::SelectionFlags how = QItemSelectionModel::Select)
    {
        table()->selectionModel()->select(
            QItemSelection(cell(top, 0), cell(bottom, 0)), how | QItemSelectionModel::Rows);
    }
    // The rows Qt itself counts as selected (every cell selected), in row order.
    QStringList rowsByQt() const
    {
        QList<int> rows;
        for (const QModelIndex& index : table()->selectionModel()->selectedRows())
            rows << index.row();
        // selectedRows() promises no row order, so the numbers are sorted before they become
        // names. Runs 5-6 and then 1-2 must read as f1, f2, f5, f6.
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (const int row : rows)
            names << model()->itemAtRow(row)->fullFileName;
        return names;
    }
    static QStringList namesOf(const QList<FileItemPtr>& items)
    {
        QStringList names;
        for (const FileItemPtr& item : items)
            names << item->fullFileName;
        return names;
    }
};

// The selected items are read from the selection's ranges in one pass; they are the rows Qt counts
// as selected, in row order, however the selection was made, and the window is told the same.
TEST_F(TableSelectionTest, theSelectedItemsAreTheRowsEveryCellOfWhichIsSelected)
{
    const int lastColumn = model()->columnCount() - 1;
    struct Case
    {
        const char* name;
        std::function<void()> select;
        QStringList expected;
    };
    const Case cases[] = {
        {"select all", [&] { table()->performAction(Command::selectAll, {}); },
            {"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt"}},
        {"two runs selected last first",
            [&] {
                selectRows(5, 6);
                selectRows(1, 2);
            },
            {"f1.txt", "f2.txt", "f5.txt", "f6.txt"}},
        {"overlapping runs",
            [&] {
                selectRows(1, 4);
                selectRows(3, 5);
            },
            {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}},
        {"a row deselected out of all",
            [&] {
                table()->selectAll();
                selectRows(3, 3, QItemSelectionModel::Deselect);
            },
            {"f0.txt", "f1.txt", "f2.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt"}},
        {"a row toggled off",
            [&] {
                selectRows(2, 4);
                selectRows(3, 3, QItemSelectionModel::Toggle);
            },
            {"f2.txt", "f4.txt"}},
        {"one cell of a selected row deselected",
            [&] {
                selectRows(2, 4);
                // No Rows flag here, so only the cell in column 0 goes. The rest of row 3 stays
                // selected, and the row must still drop out, leaving f2 and f4.
                table()->selectionModel()->select(cell(3, 0), QItemSelectionModel::Deselect);
            },
            {"f2.txt", "f4.txt"}},
        {"a row selected cell by cell",
            [&] {
                // Row 6 is put together from single cells, right to left, so it counts only if the
                // pieces are added up across columns. Row 7 gets its first cell alone and must not
                // count.
                for (int column = lastColumn; column >= 0; --column)
                    table()->selectionModel()->select(cell(6, column), QItemSelectionModel::Select);
                table()->selectionModel()->select(cell(7, 0), QItemSelectionModel::Select);
            },
            {"f6.txt"}},
        {"ctrl and shift clicks",
            [&] {
                clickRow(1);
                clickRow(3, Qt::ShiftModifier);
                clickRow(6, Qt::ControlModifier);
            },
            {"f1.txt", "f2.txt", "f3.txt", "f6.txt"}},
        {"nothing", [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table()->clearSelection();
        c.select();
        // Lets pending events run first, so that news of the selection that travels through the
        // event loop has arrived before the controller and the window are asked.
        QCoreApplication::processEvents();
        const QStringList selected = namesOf(table()->selectedItems());
        EXPECT_EQ(selected, c.expected);
        EXPECT_EQ(selected, rowsByQt());
        EXPECT_EQ(namesOf(controller()->selectedItems()), c.expected);
        EXPECT_EQ(selectedNames(), c.expected);
    }
}

// Moving and hiding columns changes the header, never the model's columns: the name stays the one
// editable column and the rename still opens on it.
TEST_F(TableSelectionTest, columnRanksHoldWhenColumnsAreMovedOrHidden)
{
    const QList<ColumnProperties>& columns = standardColumns();
    for (int rank = 0; rank < columns.size(); ++rank)
        EXPECT_EQ(columnRank(columns[rank].id), rank) << columns[rank].id.toStdString();
    EXPECT_EQ(columnRank(QStringLiteral("kMDItemPixelHeight")), std::nullopt);
    EXPECT_EQ(columnRank(QString()), std::nullopt);

    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    QHeaderView* header = table()->horizontalHeader();
    // moveSection() takes places on screen while `name` is a model column, hence visualIndex().
    // The name ends up as the last column on screen, yet its model column number is unchanged,
    // which the loop below relies on.
    header->moveSection(header->visualIndex(name), model()->columnCount() - 1);
    header->setSectionHidden(TableDataSource::columnOfId(QStringLiteral("fileSize")), true);
    for (int column = 0; column < model()->columnCount(); ++column)
        EXPECT_EQ(bool(model()->flags(cell(0, column)) & Qt::ItemIsEditable), column == name) << column;
    ASSERT_TRUE(table()->beginRename(2));
    // A widget on the cell of row 2 in the name column shows that the editor opened there and not
    // at the column's former place.
    EXPECT_NE(table()->indexWidget(cell(2, name)), nullptr);
}

// While Down is held the window is told only of the row it stops on, after the release.
TEST_F(TableSelectionTest, aHeldArrowTellsTheWindowOnlyOfTheRowItStopsOn)
{
    table()->setFocus();
    clickRow(0);
    // The click's own news must have arrived before the spy is set up, or it would be counted with
    // the signals of the held key.
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"f0.txt"}; }));
    QSignalSpy told(states.get(), &States::selectionChanged);
    // A held key repeats as presses marked as repeats.
    QTest::keyPress(table(), Qt::Key_Down);
    // The last argument marks the event as an auto-repeat. One press and two repeats move the
    // current row from 0 to 3.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(table(), &repeat);
    QApplication::sendEvent(table(), &repeat);
    // Gives news sent too early the time to show up; without the wait the two checks that the
    // window still knows only f0 could pass too soon.
    QTest::qWait(50);
    EXPECT_EQ(table()->currentIndex().row(), 3);
    EXPECT_EQ(selectedNames(), QStringList {"f0.txt"});
    EXPECT_EQ(told.count(), 0);
    QTest::keyRelease(table(), Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"f3.txt"}; }));
    EXPECT_EQ(told.count(), 1);
}

// A press on empty space below the rows, or on a row beside its name, and a drag draw a band that
// selects the rows it crosses, drawn while the button is down; with Ctrl it adds to the selection.
TEST_F(TableSelectionTest, aBandDraggedFromEmptySpaceSelectsTheRowsItCrosses)
{
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    QHeaderView* header = table()->horizontalHeader();
    // Takes the first visible column, in screen order, that is not the name, so that a drag can
    // start away from the name column.
    int other = -1;
    for (int visual = 0; visual < header->count() && other < 0; ++visual)
        if (const int logical = header->logicalIndex(visual);
            logical != name && !header->isSectionHidden(logical))
            other = logical;
    ASSERT_GE(other, 0);
    // Four pixels in from the right edge of the name cell, at mid-height: inside the cell but past
    // the end of these short names.
    const auto besideName = [&](int row) {
        const QRect rect = table()->visualRect(cell(row, name));
        return QPoint(rect.right() - 4, rect.center().y());
    };
    // The start point must lie below f7 and still inside the viewport, which the assertion makes
    // sure of.
    const int belowRows = table()->visualRect(cell(7, name)).bottom() + 40;
    ASSERT_LT(belowRows, table()->viewport()->height());
    struct Case
    {
        const char* name;
        QPoint from;
        QPoint to;
        Qt::KeyboardModifiers modifiers;
        QStringList before;
        QStringList expected;
    };
    // The second and fourth cases both begin with f6 selected: a plain drag over f1 to f3 drops
    // it, while a drag with Ctrl over f1 and f2 keeps it.
    const Case cases[] = {
        {"from below the rows up into f5", QPoint(besideName(0).x(), belowRows), cellCenter(5, name), {}, {},
            {"f5.txt", "f6.txt", "f7.txt"}},
        {"beside the name of f1 down to f3", besideName(1), besideName(3), {}, {"f6.txt"},
            {"f1.txt", "f2.txt", "f3.txt"}},
        {"in another column of f4 up to f2", cellCenter(4, other), cellCenter(2, other), {}, {},
            {"f2.txt", "f3.txt", "f4.txt"}},
        {"with Ctrl it adds to f6", besideName(1), besideName(2), Qt::ControlModifier, {"f6.txt"},
            {"f1.txt", "f2.txt", "f6.txt"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        table()->clearSelection();
        for (const QString& before : test.before)
            selectRows(rowOf(before), rowOf(before));
        QRect drawn;
        // The callback runs with the button still down, so the band's rectangle is copied out
        // here; after the release it is expected to be empty.
        dragMouse(table()->viewport(), test.from, test.to, test.modifiers, [&] {
            drawn = table()->selectionBand()->rect();
            EXPECT_EQ(rowsByQt(), test.expected);
        });
        // A drag upwards ends above its start, which gives a rectangle of negative height;
        // normalized() swaps the corners so that it can be compared with the band.
        EXPECT_EQ(drawn, QRect(test.from, test.to).normalized());
        EXPECT_TRUE(table()->selectionBand()->rect().isEmpty());
        EXPECT_EQ(rowsByQt(), test.expected);
        EXPECT_TRUE(waitUntil([&] { return selectedNames() == test.expected; }));
    }
}

// Held while the table scrolls under it (by the wheel, or with the pointer near an edge), the band
// reaches into the rows scrolled into view.
TEST_F(TableSelectionTest, aBandGrowsAsTheTableScrollsUnderIt)
{
    // Makes the view too low for eight rows, so that there is something to scroll; the assertion
    // on the bar's maximum confirms it.
    view->resize(800, 170);
    QCoreApplication::processEvents();
    QScrollBar* bar = table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    const QRect first = table()->visualRect(cell(0, name));
    const QPoint from(first.right() - 4, first.center().y());
    const QPoint to(from.x(), table()->viewport()->height() / 2);
    const auto rowsUpTo = [&](int last) {
        QStringList names;
        for (int row = 0; row <= last; ++row)
            names << QStringLiteral("f%1.txt").arg(row);
        return names;
    };
    dragMouse(table()->viewport(), from, to, {}, [&] {
        const int reached = table()->rowAt(to.y());
        EXPECT_EQ(rowsByQt(), rowsUpTo(reached));
        // Only the scroll bar moves, with no mouse event in between, so the band has to follow the
        // scrolling itself. The pointer's height in the viewport stays the same but now lies over
        // a later row, and f0, where the drag began, must stay selected.
        bar->setValue(bar->maximum());
        const int scrolledTo = table()->rowAt(to.y());
        EXPECT_GT(scrolledTo, reached);
        EXPECT_EQ(rowsByQt(), rowsUpTo(scrolledTo));
    });
}
