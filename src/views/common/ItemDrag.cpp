/*
 * Runs the drag of a view's selected items and draws the picture that goes with it. startItemDrag
 * gathers the selected indexes that may be dragged, asks the model for their data and has
 * setItemDragPicture fit the drag with what itemDragPicture paints. That function picks one index
 * per row, measures the rows, paints them through the view's own delegates and then fades the
 * result as a whole. Without data there is no drag; without a picture the drag still runs.
 */
#include "views/common/ItemDrag.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <map>

namespace {

constexpr int widestPicture = 420;
constexpr double pictureOpacity = 0.6;
// How far from the pointer the picture begins.
constexpr int pointerOffset = 14;

} // namespace

ItemDragPicture itemDragPicture(const QAbstractItemView& view, const QModelIndexList& indexes, int mostRows)
{
    // One index per row, in row order: the leftmost column's.
    std::map<std::pair<QModelIndex, int>, QModelIndex> rows;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid())
            continue;
        // The key sorts by parent and row, so the order of the selection does not matter and equal
        // row numbers under different parents stay apart. Under one parent, row 3 column 1, row 3
        // column 0 and row 1 column 2 end as row 1 column 2, then row 3 column 0.
        auto [place, added] = rows.try_emplace({index.parent(), index.row()}, index);
        if (!added && index.column() < place->second.column())
            place->second = index;
    }
    QList<QModelIndex> drawn;
    for (const auto& [key, index] : rows) {
        if (drawn.size() >= mostRows)
            break;
        drawn.append(index);
    }
    if (drawn.isEmpty())
        return {};

    QList<QSize> sizes;
    int width = 0;
    int height = 0;
    for (const QModelIndex& index : std::as_const(drawn)) {
        QSize size = view.visualRect(index).size();
        // An item without a visible rectangle, such as a hidden one, is measured by its delegate
        // instead.
        if (size.isEmpty()) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            size = view.itemDelegateForIndex(index)->sizeHint(option, index);
        }
        size.setWidth(std::min(size.width(), widestPicture));
        sizes.append(size);
        width = std::max(width, size.width());
        height += size.height();
    }
    if (width <= 0 || height <= 0)
        return {};

    const qreal ratio = view.devicePixelRatioF();
    // Sizes so far are logical. Rows of 300 by 40 at a ratio of 2 need 600 by 80 pixels, still
    // painted in 300 by 40 coordinates.
    QPixmap rowsPicture(QSize(width, height) * ratio);
    rowsPicture.setDevicePixelRatio(ratio);
    rowsPicture.fill(Qt::transparent);
    {
        QPainter painter(&rowsPicture);
        int top = 0;
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            // Replaces the state taken from the viewport, so that its focus or hover does not show
            // in the picture.
            option.state = QStyle::State_Enabled;
            option.rect = QRect(QPoint(0, top), sizes[i]);
            option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
            option.showDecorationSelected = false;
            option.widget = &view;
            painter.save();
            painter.setClipRect(option.rect);
            view.itemDelegateForIndex(drawn[i])->paint(&painter, option, drawn[i]);
            painter.restore();
            top += sizes[i].height();
        }
    }
    ItemDragPicture picture;
    // The finished rows are faded in one go: faded part by part, a background would show through
    // the text painted over it.
    picture.pixmap = QPixmap(rowsPicture.size());
    picture.pixmap.setDevicePixelRatio(ratio);
    picture.pixmap.fill(Qt::transparent);
    QPainter painter(&picture.pixmap);
    painter.setOpacity(pictureOpacity);
    painter.drawPixmap(0, 0, rowsPicture);
    picture.hotSpot = QPoint(-pointerOffset, -pointerOffset);
    return picture;
}

void setItemDragPicture(
    QDrag& drag, const QAbstractItemView& view, const QModelIndexList& indexes, int mostRows)
{
    const ItemDragPicture picture = itemDragPicture(view, indexes, mostRows);
    if (picture.pixmap.isNull())
        return;
    drag.setPixmap(picture.pixmap);
    drag.setHotSpot(picture.hotSpot);
}

void startItemDrag(QAbstractItemView& view, Qt::DropActions supported, Qt::DropAction defaultAction)
{
    if (!view.model() || !view.selectionModel())
        return;
    QModelIndexList indexes;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
        if (view.model()->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData* data = view.model()->mimeData(indexes);
    if (!data)
        return;
    auto* drag = new QDrag(&view);
    drag->setMimeData(data);
    setItemDragPicture(*drag, view, indexes);
    // As the item views choose: the view's own default where it allows it, else a copy.
    if (defaultAction == Qt::IgnoreAction || !(supported & defaultAction))
        defaultAction = (supported & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    drag->exec(supported, defaultAction);
}
