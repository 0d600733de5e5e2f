/*
 * Builds a real table view, asks for drag pictures of some of its rows, and judges them by size
 * and by counting pixels.
 */
#include "views/common/ItemDrag.h"

#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

// The drag picture shows the dragged rows unselected and half transparent, beside the pointer: the
// folder under the pointer stays readable.
TEST(ItemDrag, thePictureShowsTheRowsUnselectedTranslucentAndBesideThePointer)
{
    QStandardItemModel model(12, 2);
    for (int row = 0; row < 12; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("item %1").arg(row)));
        model.setItem(row, 1, new QStandardItem(QStringLiteral("detail")));
    }
    QTableView view;
    view.setModel(&model);
    QPalette palette = view.palette();
    // Pure blue for the selection and yellow for the background lie far apart, so the pixel count
    // below can tell a selected row from a plain one.
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::Base, QColor(255, 255, 0));
    view.setPalette(palette);
    view.resize(500, 600);
    view.show();
    // Each row is selected while its picture is taken; otherwise the check for highlight pixels
    // would pass without proving anything.
    view.selectAll();

    const struct
    {
        int rows;
        int mostRows;
        int drawn;
    } cases[] = {{1, itemDragPictureRows, 1}, {3, itemDragPictureRows, 3}, {12, itemDragPictureRows, 8},
        {12, 20, 12}, {12, 5, 5}};
    for (const auto& c : cases) {
        QModelIndexList indexes;
        // Both columns of a row are passed, the detail column first, yet the picture must have one
        // cell per row: 3 rows give 6 indexes and a height of 3 cells.
        for (int row = 0; row < c.rows; ++row)
            indexes << model.index(row, 1) << model.index(row, 0);
        const ItemDragPicture picture = itemDragPicture(view, indexes, c.mostRows);
        ASSERT_FALSE(picture.pixmap.isNull()) << c.rows;
        // A negative hot spot lies outside the pixmap, up and left of it, so the picture hangs
        // below and right of the pointer.
        EXPECT_LT(picture.hotSpot.x(), 0);
        EXPECT_LT(picture.hotSpot.y(), 0);
        const QImage image = picture.pixmap.toImage();
        // One cell per row, the name column's.
        const QSize cell = view.visualRect(model.index(0, 0)).size();
        EXPECT_EQ(image.height() / int(image.devicePixelRatio()), c.drawn * cell.height()) << c.rows;
        EXPECT_EQ(image.width() / int(image.devicePixelRatio()), cell.width()) << c.rows;
        int opaque = 0;
        int highlighted = 0;
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                painted += color.alpha() > 0 ? 1 : 0;
                // Half transparent is an alpha near 128; the limit of 160 leaves room for
                // rounding.
                opaque += color.alpha() > 160 ? 1 : 0;
                highlighted += color.alpha() > 0 && color.blue() > 200 && color.red() < 60 ? 1 : 0;
            }
        }
        EXPECT_GT(painted, 0) << c.rows;
        EXPECT_EQ(opaque, 0) << c.rows;
        EXPECT_EQ(highlighted, 0) << c.rows;
    }
    EXPECT_TRUE(itemDragPicture(view, {}).pixmap.isNull());
}
