/*
 * Draws one shelf row from the model's roles and supplies the row geometry that ShelfTableView
 * also uses for drag pictures and the preview's start frame. paint() lays the selection block and
 * the menu outline first, then the icon from the leading edge, then tags and state mark from the
 * trailing edge; the name gets what is left between. Positions are worked out left to right and
 * mirrored at the moment of drawing. Sizes come from Preferences at each call, so after a change
 * the view has to lay its rows out again.
 */
#include "views/shelf/ShelfRowDelegate.h"

#include "model/files/SmallDrawings.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/shelf/ShelfListModel.h"
#include "platform/ThemeIcons.h"
#include "views/shelf/ShelfTableView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Kept free at the trailing edge as well, where paint() starts placing the tags.
constexpr int leadingInset = 14;
constexpr int iconTextGap = 4;
constexpr int tagDiameter = 12;

bool rightToLeft(const QStyleOptionViewItem& option)
{
    return option.direction == Qt::RightToLeft;
}

QColor badgeColor(ShelfBadge::Tint tint, const QPalette& palette)
{
    switch (tint) {
    case ShelfBadge::Tint::warning:
        return QColor(255, 149, 0);
    case ShelfBadge::Tint::faintText: {
        QColor color = palette.color(QPalette::ButtonText);
        color.setAlphaF(0.7f);
        return color;
    }
    case ShelfBadge::Tint::text:
        break;
    }
    return palette.color(QPalette::ButtonText);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

int ShelfRowDelegate::iconSide()
{
    return int(16 + Preferences::shared().tableIconSize());
}

// The settings give the height; the text and the icon set the least it may be. With icon size 8,
// font size 2 and gap 4 it is max(6, 3) + 23 + 4 = 33, above the icon's 24 + 4 = 28.
int ShelfRowDelegate::rowHeight(const QFontMetrics& metrics)
{
    const Preferences& preferences = Preferences::shared();
    const double height = std::max(preferences.tableIconSize() - 2, preferences.fontSize() * 1.5) + 23
        + preferences.tableGap();
    return std::max({int(height), metrics.height() + 6, iconSide() + 4});
}

QSize ShelfRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {200, rowHeight(option.fontMetrics)};
}

// The state outranks the hidden flag and the two do not multiply: a hidden item in the Trash is
// drawn at 0.5, a hidden one that is present at 0.4.
double ShelfRowDelegate::contentOpacity(const QModelIndex& index)
{
    switch (ShelfEntry::State(index.data(ShelfListModel::EntryStateRole).toInt())) {
    case ShelfEntry::State::trashed:
        return 0.5;
    case ShelfEntry::State::unreachable:
        return 0.35;
    case ShelfEntry::State::present:
        break;
    }
    return index.data(ShelfListModel::HiddenRole).toBool() ? 0.4 : 1.0;
}

// Left-to-right coordinates; a caller in a mirrored layout flips the result. In a row 33 high at
// the origin, an icon of side 24 lies at x 14, y 4.
QRect ShelfRowDelegate::iconRect(const QRect& row)
{
    const int side = iconSide();
    return QRect(row.left() + leadingInset, row.top() + (row.height() - side) / 2, side, side);
}

int ShelfRowDelegate::textLeft(const QRect& row)
{
    // QRect::right() is the last point inside, hence the 1. With an icon of side 24 the text
    // starts at 14 + 24 + 4 = 42.
    return iconRect(row).right() + 1 + iconTextGap;
}

void ShelfRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* view = qobject_cast<const ShelfTableView*>(option.widget);
    const int row = index.row();
    // Rows before the first and after the last count as unselected, so a block ends round at the
    // ends of the list.
    const auto rowSelected = [&](int other) {
        return view && other >= 0 && other < index.model()->rowCount()
            && view->selectionModel()->isRowSelected(other, {});
    };
    const bool selected = option.state & QStyle::State_Selected;
    const bool above = rowSelected(row - 1);
    const bool below = rowSelected(row + 1);
    const QColor theme = themeColor();
    const bool focused = !view || view->hasFocus();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Needed for the joined shapes below, which reach past the row and would otherwise tint the
    // neighbouring rows a second time.
    painter->setClipRect(option.rect);
    if (selected) {
        // Joined to a selected neighbour, the shape runs on past the row, so a run of selected rows
        // reads as one block.
        const QRectF shape = QRectF(option.rect).adjusted(10, above ? -8 : 0, -10, below ? 8 : 0);
        // The 8 points of overrun exceed the corner radius of 6, so at a joined edge the curves
        // fall outside the clip and the sides run straight.
        QPainterPath path;
        path.addRoundedRect(shape, 6, 6);
        painter->fillPath(path, withAlpha(theme, focused ? 0.75 : 0.5));
        if (!focused) {
            painter->save();
            // Intersecting keeps the row's own clip in force. Only the inner half of the 2 point
            // line shows, so the block does not grow when the focus leaves.
            painter->setClipPath(path, Qt::IntersectClip);
            painter->strokePath(path, QPen(withAlpha(theme, 0.5), 2));
            painter->restore();
        }
    }
    // Both tests are needed: the view keeps its affected entries after the menu has closed.
    if (view && view->isShowingMenu() && view->isAffectedRow(row)) {
        const QRectF shape = selected ? QRectF(option.rect).adjusted(11, above ? -8 : 1, -11, below ? 8 : -1)
                                      : QRectF(option.rect).adjusted(11, 1, -11, -1);
        QPainterPath path;
        path.addRoundedRect(shape, 5, 5);
        painter->strokePath(path, QPen(withAlpha(theme, 0.5), 2));
        painter->strokePath(path, QPen(withAlpha(option.palette.color(QPalette::ButtonText), 0.3), 2));
    }

    // Set only now, so that a faded item still has a selection block and menu outline of full
    // strength.
    painter->setOpacity(contentOpacity(index));
    const bool mirrored = rightToLeft(option);
    const QRect rect = option.rect;
    const auto place = [&](QRect r) { return mirrored ? QStyle::visualRect(Qt::RightToLeft, rect, r) : r; };
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    icon.paint(painter, place(iconRect(rect)), Qt::AlignCenter);

    // From the trailing edge: the colour tags, then the state mark, then the name up to them.
    int trailing = rect.right() - leadingInset + 1;
    const QList<QColor> tags = index.data(ShelfListModel::TagColorsRole).value<QList<QColor>>();
    if (!tags.isEmpty()) {
        // `trailing` is the first point no longer free. In a row 280 wide it starts at 266; two
        // tags take 7 * 2 + 10 = 24 and leave 242; a mark of side 14 takes 18 and leaves 224.
        const int width = 7 * int(tags.size()) + 10;
        const QRect tagRect(trailing - width, rect.top() + (rect.height() - 13) / 2, width, 13);
        painter->save();
        painter->translate(place(tagRect).topLeft());
        drawTagCircles(*painter, tags, 0, tagDiameter, !mirrored, 4, mirrored);
        painter->restore();
        trailing -= width;
    }
    if (const QVariant badge = index.data(ShelfListModel::BadgeRole); badge.isValid()) {
        const ShelfBadge mark = badge.value<ShelfBadge>();
        const int side = int(std::lround(Preferences::shared().fontSize() + 14));
        const QPixmap symbol = ThemeIcons::tintedSymbol(
            mark.symbol, badgeColor(mark.tint, option.palette), side, painter->device()->devicePixelRatioF());
        // A symbol that could not be made takes no room, and the name runs on up to the tags.
        if (!symbol.isNull()) {
            // The spare points face the name.
            const QRect badgeRect(
                trailing - side - 4, rect.top() + (rect.height() - side) / 2, side + 4, side);
            painter->drawPixmap(place(badgeRect.adjusted(4, 0, 0, 0)), symbol);
            trailing -= badgeRect.width();
        }
    }

    QFont font = option.font;
    font.setBold(index.data(ShelfListModel::TemporaryRole).toBool());
    painter->setFont(font);
    // Measured with the font that may just have become bold; the plain font's metrics would let a
    // temporary item's name run too wide.
    const QFontMetrics metrics(font);
    // Many tags in a narrow row can push `trailing` past the name's start; the width then stops at
    // 0.
    const QRect nameRect(textLeft(rect), rect.top(), std::max(0, trailing - textLeft(rect)), rect.height());
    // The highlighted text colour goes with the strong fill only; on the paler block of an
    // unfocused list the normal text colour is used.
    const bool emphasized = selected && focused;
    painter->setPen(option.palette.color(emphasized ? QPalette::HighlightedText : QPalette::Text));
    const Qt::TextElideMode elide = Preferences::shared().truncateAtEnd() ? Qt::ElideRight : Qt::ElideMiddle;
    painter->drawText(place(nameRect), int(Qt::AlignVCenter | (mirrored ? Qt::AlignRight : Qt::AlignLeft)),
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), elide, nameRect.width()));
    painter->restore();
}
