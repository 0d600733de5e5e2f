#include "views/area/FilesViewFixture.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

// How the table's rows draw their selection: one rounded shape per run of selected rows.
TEST(TableRowShapes, selectedNeighboursJoinTheShapeAndTheMenuOutline)
{
    const QRectF row(0, 100, 400, 24);
    struct Case
    {
        bool previous;
        bool next;
        QRectF selection;
    };
    const QList<Case> cases {
        {false, false, QRectF(10, 100, 380, 24)},
        {true, false, QRectF(10, 94, 380, 30)},
        {false, true, QRectF(10, 100, 380, 30)},
        {true, true, QRectF(10, 94, 380, 36)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MyTableView::selectionShape(row, c.previous, c.next), c.selection) << c.previous << c.next;

    EXPECT_EQ(MyTableView::menuOutlineShape(row, false, true, true), QRectF(11, 101, 378, 22));
    EXPECT_EQ(MyTableView::menuOutlineShape(row, true, false, false), QRectF(11, 101, 378, 22));
    EXPECT_EQ(MyTableView::menuOutlineShape(row, true, true, true), QRectF(11, 95, 378, 34));
}

class TableRowsTest : public FilesViewFixture
{
protected:
    // Whether the pixel on the line between `row` and the row above it, near the right end of the
    // selection shape, has the theme colour in it.
    bool boundaryFilled(int row)
    {
        const QImage image = table()->viewport()->grab().toImage();
        const int y = table()->rowViewportPosition(row);
        const QColor pixel = image.pixelColor(int(image.width() / image.devicePixelRatio()) - 11, y);
        const QColor base = table()->palette().color(QPalette::Base);
        return pixel != base && pixel.alpha() > 0;
    }
};

TEST_F(TableRowsTest, aRunOfSelectedRowsDrawsAsOneShape)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        temp.write(QString::fromLatin1(name));
    Preferences::shared().setAlternatingTableBackground(false);
    showFolder(temp.path());
    table()->setFocus();
    clickRow(1);
    clickRow(3, Qt::ShiftModifier);
    ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 3);
    // Inside the run the shapes meet; above its first row there is a rounded corner.
    EXPECT_TRUE(boundaryFilled(2));
    EXPECT_TRUE(boundaryFilled(3));
    EXPECT_FALSE(boundaryFilled(1));
    EXPECT_FALSE(boundaryFilled(4));

    // A menu outline is drawn only while a menu acts on the row.
    clickRow(0);
    const QImage before = table()->viewport()->grab().toImage();
    table()->affectedItems = {model()->itemAtRow(4)};
    table()->setShowingMenu(true);
    EXPECT_NE(table()->viewport()->grab().toImage(), before);
    table()->setShowingMenu(false);
    EXPECT_EQ(table()->viewport()->grab().toImage(), before);
    Preferences::shared().storage().remove(QStringLiteral("alternatingTableBackground"));
}

// The current row stays in sight when the rows' room shrinks, as when the info panel opens; a
// current row scrolled away before is not brought back.
TEST_F(TableRowsTest, theCurrentRowInSightStaysInSightWhenTheTableShrinks)
{
    for (int i = 0; i < 60; ++i)
        temp.write(QStringLiteral("file %1.txt").arg(i, 2, 10, QLatin1Char('0')));
    showFolder(temp.path());
    table()->setFocus();
    const auto lastFullyShownRow = [&] {
        int row = 0;
        while (row + 1 < model()->rowCount()
            && table()->visualRect(model()->index(row + 1, 0)).bottom() < table()->viewport()->height())
            ++row;
        return row;
    };
    const int last = lastFullyShownRow();
    ASSERT_GT(last, 5);
    clickRow(last);
    const int scrolledBefore = table()->verticalScrollBar()->value();
    view->resize(view->width(), view->height() - 120);
    QCoreApplication::processEvents();
    const QRect shown = table()->visualRect(table()->currentIndex());
    EXPECT_GE(shown.top(), 0);
    EXPECT_LT(shown.bottom(), table()->viewport()->height());
    EXPECT_GT(table()->verticalScrollBar()->value(), scrolledBefore);

    clickRow(lastFullyShownRow());
    table()->verticalScrollBar()->setValue(table()->verticalScrollBar()->maximum());
    const int away = table()->verticalScrollBar()->value();
    view->resize(view->width(), view->height() - 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(table()->verticalScrollBar()->value(), away);
}

TEST_F(TableRowsTest, aNameReadsInItsOwnDirectionInARightToLeftTable)
{
    // A name without a strong character reads left to right: its dashes stay on the left.
    temp.write(QStringLiteral("--help"));
    Preferences::shared().setAlternatingTableBackground(false);
    showFolder(temp.path());
    view->setLayoutDirection(Qt::RightToLeft);
    ASSERT_EQ(table()->layoutDirection(), Qt::RightToLeft);
    const QModelIndex name = model()->index(0, TableDataSource::columnOfId(QStringLiteral("fileName")));
    // The icon is on the right in a right-to-left row; the text's left end is the leftmost ink
    // inside the focus frame of the current item.
    const double share = leftmostInkShare(table()->viewport(),
        table()->visualRect(name).adjusted(3, 3, -3, -3), QStringLiteral("table-right-to-left-name"));
    EXPECT_GT(share, 0);
    EXPECT_LT(share, 0.25);
    Preferences::shared().storage().remove(QStringLiteral("alternatingTableBackground"));
}

// The row the keyboard leaves, by a click elsewhere or by Down, is drawn again across its whole
// width: what the window shows of it is what the table draws now, without the keyboard's frame.
TEST_F(TableRowsTest, aRowThatStopsBeingCurrentIsDrawnAgainWhole)
{
    for (int i = 0; i < 6; ++i)
        temp.write(QStringLiteral("file %1.txt").arg(i));
    Preferences::shared().setAlternatingTableBackground(false);
    showFolder(temp.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const auto rowRect = [&](int row) {
        return QRect(
            0, table()->rowViewportPosition(row), table()->viewport()->width(), table()->rowHeight(row));
    };
    // The row as the window's backing store holds it, only the parts repainted since changed.
    const auto shownRow = [&](int row) {
        QCoreApplication::processEvents();
        const QRect inWindow = rowRect(row).translated(table()->viewport()->mapTo(view.get(), QPoint(0, 0)));
        return QGuiApplication::primaryScreen()
            ->grabWindow(view->windowHandle()->winId(), inWindow.x(), inWindow.y(), inWindow.width(),
                inWindow.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawnRow = [&](int row) {
        return table()->viewport()->grab(rowRect(row)).toImage().convertToFormat(QImage::Format_RGB32);
    };
    struct Case
    {
        const char* name;
        int left;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"a click on a row further down", 0, [&] { clickRow(4); }},
        {"Down", 2, [&] { QTest::keyClick(table(), Qt::Key_Down); }},
        {"a click on a row further up", 4, [&] { clickRow(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table()->clearSelection();
        table()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return table()->hasFocus(); }));
        const int left = c.left;
        table()->selectionModel()->setCurrentIndex(model()->index(left, 0), QItemSelectionModel::NoUpdate);
        const QImage framed = shownRow(left);
        c.leave();
        ASSERT_NE(table()->currentIndex().row(), left);
        const QImage shown = shownRow(left);
        const QImage drawn = drawnRow(left);
        ASSERT_FALSE(shown.isNull());
        EXPECT_NE(framed, drawn);
        EXPECT_EQ(shown, drawn);
    }
    Preferences::shared().storage().remove(QStringLiteral("alternatingTableBackground"));
}
