#pragma once

#include <QModelIndexList>
#include <QPixmap>
#include <QPoint>

class QAbstractItemView;
class QDrag;

// The picture a drag of items shows: the dragged rows as the view draws them when not selected, at
// most mostRows of them (the first ones), half transparent and beside the pointer, so that the name of the
// folder under the pointer stays readable. One index per row is drawn: the leftmost column's.
struct ItemDragPicture
{
    QPixmap pixmap;
    // Negative: the picture's top left corner lies below and right of the pointer.
    QPoint hotSpot;
};
constexpr int itemDragPictureRows = 8;
ItemDragPicture itemDragPicture(
    const QAbstractItemView& view, const QModelIndexList& indexes, int mostRows = itemDragPictureRows);

// Gives a drag the picture of these indexes (nothing when there is none to draw).
void setItemDragPicture(QDrag& drag, const QAbstractItemView& view, const QModelIndexList& indexes,
    int mostRows = itemDragPictureRows);

// A view's drag of its selected items: their data from the view's model, the picture above, run to
// its end. What QAbstractItemView::startDrag does, with that picture (and no rows removed after a
// move: the listing follows the files).
void startItemDrag(QAbstractItemView& view, Qt::DropActions supported, Qt::DropAction defaultAction);
