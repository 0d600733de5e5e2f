/*
 * Draws the sidebar's rows and handles their trailing button and name editor, for indexes of
 * `TreeViewDataSource` only. Painting a row also queues the listing of its node, then places icon,
 * button, tag circles and name, each taking space from what is left. Clicks on the button become
 * signals, and a rename is passed to `MyTextField2`. Painting, hit testing and editor placement
 * each work out the cell again, with the same 3 pixel shift for later sections, so a change to one
 * has to be made in all three.
 */
#include "views/sidebar/TreeViewDelegate.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/TagTables.h"
#include "model/files/SmallDrawings.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/StableHash.h"
#include "platform/TextDirection.h"
#include "platform/ThemeIcons.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/MyTextField2.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>

namespace {

constexpr int buttonSide = 16;

// The preference is a number of points or pixels added to the basic sizes, not a size itself: at 0
// an icon is 18 pixels wide.
double fontSizeOffset()
{
    return Preferences::shared().fontSize();
}

void paintStar(QPainter& painter, const QRectF& rect, bool filled, const QColor& color)
{
    QPainterPath path;
    const QPointF centre = rect.center();
    const double outer = rect.width() / 2 - 0.5;
    const double inner = outer * 0.45;
    // Ten corners, alternating between tip and notch, 36 degrees apart; the start at -90 degrees
    // points up, since y grows downwards. A rect 16 wide gives radii of 7.5 and 3.375, and the
    // half pixel taken off leaves room for the outline.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter.drawPath(path);
}

// What a row does before it draws its node: the node's folder is watched from now on, and its
// children are listed so that its disclosure tells the truth. Only drawn rows pay for this. The
// listing starts on the next turn, not while the outline paints.
void prepareNodeForDrawing(const DirItemPtr& node)
{
    if (!node->isArchive && !node->isSearchNode && node->destinationUrl.isLocalFile())
        recordTreeNode(node->key(), node->destinationUrl);
    // Nodes that are already listed, being listed, failed or deferred are left alone, as are kinds
    // that are not listed from here. Without this each repaint would ask for the listing again.
    if (node->isForbidden || node->isArchive || node->populated || node->listingFailed || node->isPopulating()
        || node->childrenDeferred || node->isNonEnumerable || node->isSearchNode
        || node->nodeType == QLatin1String("recent") || !node->children)
        return;
    // Keys whose listing waits for the next turn. A row painted several times before then starts
    // one listing only.
    static QSet<QString> queued;
    const QString key = node->key();
    if (queued.contains(key))
        return;
    queued.insert(key);
    // The key is captured, not the node, because the tree may hold another object for it by then.
    // The node is looked up again and its state tested again, as a listing may have started or
    // ended in between.
    QTimer::singleShot(0, qApp, [key] {
        queued.remove(key);
        DirTree& tree = DirTree::shared();
        const DirItemPtr current = findDirItem(tree.allData, stableUUIDForString(key));
        if (current && !current->populated && !current->isPopulating())
            tree.populateNode(tree.allData, key, false, false, true);
    });
}

} // namespace

TreeViewDelegate::TreeViewDelegate(States* states, QObject* parent)
    : QStyledItemDelegate(parent)
    , global(states)
{ }

// The two buttons exclude each other through `isUnmounted`. An internal volume that cannot be
// ejected gets none, nor does an unmounted "idevice" node.
TreeViewDelegate::Button TreeViewDelegate::buttonOf(const DirItem& node)
{
    if (node.isVolume && (node.isEjectable || node.isExternal) && !node.isUnmounted)
        return Button::Eject;
    if (node.isUnmounted && node.nodeType != QLatin1String("idevice"))
        return Button::Connect;
    return Button::None;
}

QRect TreeViewDelegate::buttonRect(const QRect& cell, Qt::LayoutDirection direction)
{
    // In a cell from x 0 to 199 the button covers 179 to 194, and 5 to 20 when mirrored for a
    // right-to-left layout. `paint` and `editorEvent` both take it from here, so the picture and
    // the click area stay together.
    const QRect rect(
        cell.right() - buttonSide - 4, cell.center().y() - buttonSide / 2 + 1, buttonSide, buttonSide);
    return QStyle::visualRect(direction, cell, rect);
}

QFont TreeViewDelegate::nameFont(const QFont& base, const DirItem& node)
{
    QFont font = base;
    // `pointSizeF` is negative for a font set in pixels; 10 points stand in then. A base of 10
    // with an offset of 2 gives 12.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    font.setPointSizeF(size + fontSizeOffset());
    const bool bold = Preferences::shared().boldTreeNodes();
    if (node.isCategory)
        font.setWeight(bold ? QFont::Bold : QFont::Medium);
    else if (!node.parentNode())
        font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

void TreeViewDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TreeViewDataSource*>(index.model());
    const DirItemPtr node = model ? model->node(index) : nullptr;
    // Empty nodes get no drawing and no listing; `rowHeight` gives them a single pixel.
    if (!node || node->isEmpty)
        return;
    prepareNodeForDrawing(node);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const double F = fontSizeOffset();
    // Sections after the first are taller; their content sits lower.
    const int shift = !index.parent().isValid() && index.row() != 0 ? 3 : 0;
    const QRect cell = option.rect.adjusted(0, shift, 0, 0);

    // A rating row consists of stars alone. This early exit needs its own `restore` to match the
    // `save` above.
    if (node->isRatingNode) {
        paintStars(painter, cell, *node, rightToLeft);
        painter->restore();
        return;
    }

    const bool dimmed = node->isCategory || node->isHidden || node->isUnmounted;
    QColor textColor = option.palette.color(QPalette::Active, QPalette::WindowText);
    if (dimmed)
        textColor.setAlphaF(textColor.alphaF() * 0.5);

    // Icon.
    const int side = int(F + 18);
    QRect iconRect(cell.left() + 4, cell.center().y() - side / 2 + 1, side, side);
    iconRect = QStyle::visualRect(option.direction, cell, iconRect);
    // Hidden and unmounted nodes fade the icon as a whole. A category keeps full opacity here, and
    // its icon is greyed further down only if it has no tint.
    painter->setOpacity(node->isHidden || node->isUnmounted ? 0.5 : 1.0);
    const QString symbol = node->iconName();
    const QColor tint = iconTint(*node);
    // A tag whose colour is not valid falls through to its symbol. Otherwise the circle takes 60
    // percent of the side: 10.8 for an icon of 18.
    if (node->isTagNode && tint.isValid()) {
        const double d = side * 0.6;
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawEllipse(
            QRectF(iconRect.center().x() - d / 2 + 0.5, iconRect.center().y() - d / 2 + 0.5, d, d));
    } else if (symbol.size() == 1 || (symbol.size() == 2 && symbol.at(0).isHighSurrogate())) {
        // One UTF-16 unit, or a surrogate pair, is a single character and is drawn as text;
        // anything longer is taken as the name of a symbol.
        QFont emoji = option.font;
        emoji.setPixelSize(side - 4);
        painter->setFont(emoji);
        painter->setPen(textColor);
        painter->drawText(iconRect, Qt::AlignCenter, symbol);
    } else if (!symbol.isEmpty()) {
        const QIcon icon = ThemeIcons::icon(ThemeIcons::namesForFolderSymbol(symbol));
        if (tint.isValid() && tint.alpha() > 0) {
            // The colour the user gave the folder or its section, kept on a dimmed section too.
            painter->drawPixmap(iconRect.topLeft(),
                ThemeIcons::tintedPicture(icon, tint, side, painter->device()->devicePixelRatioF()));
        } else {
            icon.paint(painter, iconRect, Qt::AlignCenter, dimmed ? QIcon::Disabled : QIcon::Normal);
        }
    }
    painter->setOpacity(1.0);

    // Button and tag circles at the trailing end.
    int trailing = 4;
    // `trailing` adds up the space used from the trailing edge. It starts at 4, a button makes it
    // 24, and two tags, 21.5 wide, add 21 + 6 to reach 51; the name ends there.
    const Button button = buttonOf(*node);
    if (button != Button::None) {
        const QRect rect = buttonRect(cell, option.direction);
        const QString name = button == Button::Eject ? QStringLiteral("eject.fill") : QStringLiteral("link");
        // Fainter while the operation runs, in step with `editorEvent`, which sends no signal
        // then.
        painter->setOpacity(node->isEjecting || node->isMounting ? 0.35 : 0.8);
        ThemeIcons::icon(ThemeIcons::namesForSymbol(name)).paint(painter, rect);
        painter->setOpacity(1.0);
        trailing += buttonSide + 4;
    }
    if (!node->colorTags.isEmpty()) {
        const double width = node->colorTags.size() * 7.5 + 6.5;
        const double x = rightToLeft ? cell.left() + trailing : cell.right() - trailing - width;
        // The circles are drawn from a moved origin; without this inner pair of `save` and
        // `restore` the name would be shifted too.
        painter->save();
        painter->translate(x, cell.center().y() - 6);
        drawTagCircles(*painter, node->colorTags, 0, 13, false, 0, rightToLeft);
        painter->restore();
        trailing += int(width) + 6;
    }

    // Name.
    const QFont font = nameFont(option.font, *node);
    painter->setFont(font);
    painter->setPen(textColor);
    QRect textRect(
        iconRect.right() + 5, cell.top(), cell.right() - trailing - iconRect.right() - 5, cell.height());
    if (rightToLeft)
        textRect = QRect(
            cell.left() + trailing, cell.top(), iconRect.left() - 5 - cell.left() - trailing, cell.height());
    // A folder's name reads in its own direction, whatever the sidebar's; the label itself stands
    // beside the icon, on the side the layout's direction gives, whichever direction the painter has.
    const QString text = isolatedText(index.data(Qt::DisplayRole).toString());
    const Qt::TextElideMode elide
        = Preferences::shared().truncateFoldersAtEnd() ? Qt::ElideRight : Qt::ElideMiddle;
    // In a narrow cell the width left over can fall below zero, hence the lower bound.
    const QString shown = QFontMetrics(font).elidedText(text, elide, std::max(0, textRect.width()));
    painter->drawText(textRect,
        int(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft)), shown);
    painter->restore();
}

void TreeViewDelegate::paintStars(
    QPainter* painter, const QRect& rect, const DirItem& node, bool rightToLeft) const
{
    const double F = fontSizeOffset();
    const double side = F + 14;
    const QColor color = QApplication::palette().color(QPalette::WindowText);
    // Star 0 is the leftmost in both directions, so a rating fills from the left; right-to-left
    // layouts only move the block to the right edge. With side 14 and a right edge of 199 the
    // stars start at 125, 139, 153, 167 and 181.
    for (int j = 0; j < 5; ++j) {
        const int p = rightToLeft ? 4 - j : j;
        const double x = rightToLeft ? rect.right() - 4 - side * (p + 1) : rect.left() + 4 + side * p;
        const QRectF star(x, rect.center().y() - side / 2 + 1, side - 2, side - 2);
        paintStar(*painter, star, node.stars > j, color);
    }
}

QSize TreeViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TreeViewDataSource*>(index.model());
    // 23 is what `rowHeight` gives with no font offset and no tree gap.
    const int height = model ? model->rowHeight(index) : 23;
    // The width is only a floor for the horizontal scroller; measuring every name would cost a pass
    // over all rows.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 150, height);
}

bool TreeViewDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* source = qobject_cast<const TreeViewDataSource*>(model);
    const DirItemPtr node = source ? source->node(index) : nullptr;
    if (!node || buttonOf(*node) == Button::None)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int shift = !index.parent().isValid() && index.row() != 0 ? 3 : 0;
    // Must repeat the shift used in `paint`, or the area would sit above the drawn button in later
    // sections. Two pixels on each side widen it from 16 to 20.
    const QRect rect
        = buttonRect(option.rect.adjusted(0, shift, 0, 0), option.direction).adjusted(-2, -2, 2, 2);
    if (mouse->button() != Qt::LeftButton || !rect.contains(mouse->position().toPoint()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The button takes the click; the row is not selected by it.
    if (event->type() == QEvent::MouseButtonRelease && !node->isEjecting && !node->isMounting) {
        if (buttonOf(*node) == Button::Eject)
            emit ejectClicked(node);
        else
            emit connectClicked(node);
    }
    // A press, a double click and a release during a running operation also end here: they are
    // taken without a signal, which goes out on release only.
    return true;
}

QWidget* TreeViewDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* source = qobject_cast<const TreeViewDataSource*>(index.model());
    const DirItemPtr node = source ? source->node(index) : nullptr;
    if (!node || !MyTextField2::canEdit(*node))
        return nullptr;
    // Qt passes the view's viewport as the parent, so the outline is one level further up; if it
    // is some other widget, the field gets a null outline.
    auto* outline = qobject_cast<MyOutlineView*>(parent ? parent->parentWidget() : nullptr);
    auto* field = new MyTextField2(node, global, outline, parent);
    field->setFont(nameFont(option.font, *node));
    return field;
}

void TreeViewDelegate::setEditorData(QWidget* editor, const QModelIndex&) const
{
    if (auto* field = qobject_cast<MyTextField2*>(editor)) {
        // Only once: the view asks again when the row changes under the editor.
        if (!field->property("began").toBool()) {
            // Set before `beginEditing`, so a call that comes back here meanwhile does not begin a
            // second time.
            field->setProperty("began", true);
            field->beginEditing();
        }
    }
}

void TreeViewDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // The rename goes to the file operations; the row follows when the tree reports the new name.
    if (auto* field = qobject_cast<MyTextField2*>(editor))
        field->commit();
}

void TreeViewDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const double F = fontSizeOffset();
    const int shift = !index.parent().isValid() && index.row() != 0 ? 3 : 0;
    const QRect cell = option.rect.adjusted(0, shift, 0, 0);
    const int side = int(F + 18);
    const int height = std::min(cell.height() - 2, editor->sizeHint().height());
    // The field starts just after the icon and leaves 4 pixels at the far end: with an icon of 18
    // it begins at 25 and is 29 narrower than the cell. It lies over the button and tags, which
    // the drawn name avoids.
    QRect rect(cell.left() + 4 + side + 3, cell.center().y() - height / 2, cell.width() - side - 11, height);
    editor->setGeometry(QStyle::visualRect(option.direction, cell, rect));
}

// The first match wins: a tag's own number, then the folder's label if the preference allows, then
// the palette. An invalid colour means no tint, and `paint` then draws the plain icon.
QColor TreeViewDelegate::iconTint(const DirItem& node)
{
    if (node.tagNumber != 0)
        return TagTables::tagColorByNumber().value(QString::number(node.tagNumber));
    if (Preferences::shared().showFolderColor() && node.labelNumber && *node.labelNumber != 0)
        return TagTables::tagColorByNumber().value(QString::number(*node.labelNumber));
    const qint64 index = node.colorIndex();
    // Only 1 to 17 select a palette entry; 0, negative or larger values give no tint and keep the
    // array access in the intended range.
    if (index > 0 && index < 18)
        return themedPaletteColors()[size_t(index)].current();
    return {};
}
