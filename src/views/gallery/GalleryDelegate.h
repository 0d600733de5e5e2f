#pragma once

#include "views/common/RenameFieldDelegate.h"

class States;

// Paints one item of the strip: its 96-point thumbnail (or icon) with the name under it on up to two
// lines, the colour-tag circles before the name, and the selection behind both.
class GalleryDelegate : public RenameFieldDelegate
{
    Q_OBJECT

public:
    using RenameFieldDelegate::RenameFieldDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rename field under the thumbnail: the one editor of the strip.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Every item is this size: 128 points wide, its height from the font size and the status line.
    static QSizeF itemSize(double fontSize, bool supplement);
    // The thumbnail's square and the name's box inside an item's rectangle.
    static QRectF imageRect(const QRectF& item);
    static QRectF labelRect(const QRectF& item, double fontSize);
    // A thumbnail's drawn size inside the 96-point square, keeping its aspect ratio.
    static QSizeF fittedThumbnailSize(QSizeF image);
    // The size of the strip's names, from the font size setting.
    static double stripFontSize();
    // Whether items show the status line under their names in the window of `states`.
    static bool showsSupplement(const States* states);
};
