#pragma once

#include <QStyledItemDelegate>

// One shelf row: the item's icon, its name, its state mark (trashed, missing, a name another
// shelved item has, temporary) and its colour tags at the trailing edge. Trashed, missing and
// hidden items are faded; a run of selected rows reads as one rounded block in the theme colour.
class ShelfRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's height in the list, from the font size, icon size and row gap settings.
    static int rowHeight(const QFontMetrics& metrics);
    // The side of the row's icon.
    static int iconSide();
    // How strongly a row's content is drawn: faded for trashed, missing and hidden items.
    static double contentOpacity(const QModelIndex& index);
    // Where the icon and the name lie in a row.
    static QRect iconRect(const QRect& row);
    static int textLeft(const QRect& row);
};
