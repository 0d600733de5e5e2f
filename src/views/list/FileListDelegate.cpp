/*
 * Measures and draws the items and group headers of the list, and places the field that renames an
 * item over its name. FilesList takes the heights and widths from the static functions while it
 * lays out its columns, then calls paint for the items in view and paintHeader where a group
 * begins. Measuring, painting and the rename field add up the same padding, icon side and gap, so
 * a change to one must be carried into the others or names are cut short or the field stands
 * beside its text. Nothing is cached here: preferences are read again on each call.
 */
#include "views/list/FileListDelegate.h"

#include "model/files/SmallDrawings.h"
#include "model/listing/FileRowModel.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/TextDirection.h"
#include "views/common/MyTextField.h"
#include "views/list/FilesList.h"

#include <QLineEdit>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The widest a name makes its item.
constexpr double listNameLimit = 400;

} // namespace

// The states may be null, and the guarded pointer turns null when they are destroyed, so paint
// tests it before it reads the opening date.
FileListDelegate::FileListDelegate(States* states, QObject* parent)
    : RenameFieldDelegate(parent)
    , m_states(states)
{ }

double FileListDelegate::iconSide()
{
    // The clamp keeps the side within 16 to 64 whatever number the preference holds.
    return 16 + std::clamp(Preferences::shared().listIconSize(), 0.0, 48.0);
}

double FileListDelegate::itemHeight(const QFontMetricsF& metrics)
{
    // The taller of icon and text decides: a 16 pixel icon beside text 17.2 high gives 21.2,
    // rounded up to 22.
    return std::ceil(std::max(iconSide(), metrics.height()) + 4);
}

double FileListDelegate::preferredWidth(const FileItem& item, const QFontMetricsF& metrics)
{
    // This shapes the whole name on each call; FilesList keeps the measured width with the item
    // and calls the other overload.
    return preferredWidth(item, metrics.horizontalAdvance(item.fileName));
}

double FileListDelegate::preferredWidth(const FileItem& item, double nameWidth)
{
    // The limit covers name and tags together, not the icon. With a 16 pixel icon, a name 120 wide
    // and no tags, this is 8 + 16 + 6 + 120 = 150; no name takes that item beyond 430.
    return std::ceil(
        sidePadding * 2 + iconSide() + iconGap + std::min(nameWidth + tagsWidth(item), listNameLimit));
}

double FileListDelegate::headerHeight(const QFontMetricsF& metrics)
{
    return metrics.height() + 12 + 4;
}

QRect FileListDelegate::nameRect(const QRect& itemRect)
{
    // The left edge lies 2 pixels before the place where paint starts the text: 4 + 16 + 6 - 2 =
    // 24 with the smallest icon.
    return itemRect.adjusted(int(sidePadding + iconSide() + iconGap) - 2, 0, -int(sidePadding), 0);
}

double FileListDelegate::tagsWidth(const FileItem& item)
{
    const qsizetype count = item.colorTags().size();
    // One tag takes 14, three take 27. Exactly 0 without tags is what lets paint skip the circles.
    return count == 0 ? 0 : double(count) * 6.5 + 5.5 + 2.0;
}

bool FileListDelegate::isChangedSince(const FileItem& item, const QDateTime& opened)
{
    if (!Preferences::shared().boldChanges())
        return false;
    const qint64 since = opened.toMSecsSinceEpoch();
    for (const ItemDate* date :
        {&item.creationDate, &item.contentModificationDate, &item.addedToDirectoryDate}) {
        if (*date) {
            // As a moment: a local date made for the comparison would be converted through the
            // time zone, which the C library looks up on disk every time.
            const std::optional<qint64> at = date->msecsSinceEpoch();
            return at && *at > since;
        }
    }
    return false;
}

void FileListDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row without an item draws nothing, and leaves before the painter is saved so that save and
    // restore stay paired.
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    if (!item)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool active = option.state.testFlag(QStyle::State_Active);
    if (selected) {
        const QColor fill
            = option.palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(active ? fill : fill.lighter(130));
        painter->drawRoundedRect(QRectF(option.rect), 4, 4);
    }
    // Hidden items and items a Cut waits to move are dimmed.
    if (item->isHidden || cutItems().contains(item->url))
        painter->setOpacity(0.4);
    const double side = iconSide();
    const QRectF iconRect(
        option.rect.left() + sidePadding, option.rect.top() + (option.rect.height() - side) / 2, side, side);
    // The table's name cells load the thumbnails of the items drawn (the visible ones) in the
    // background, for every view over the window's rows.
    const int nameColumn = columnIndex(QStringLiteral("fileName")).value_or(-1);
    // Without a name column in the model the image stays an invalid variant, which fails the test
    // below, and the item's own thumbnail or else its icon is drawn.
    const QVariant image = nameColumn >= 0 && nameColumn < index.model()->columnCount()
        ? index.siblingAtColumn(nameColumn).data(Qt::DecorationRole)
        : QVariant();
    if (image.canConvert<QIcon>() && !image.value<QIcon>().isNull())
        image.value<QIcon>().paint(painter, iconRect.toAlignedRect());
    else if (item->thumbnail(16))
        painter->drawImage(iconRect, *item->thumbnail(16));
    else
        item->icon16.paint(painter, iconRect.toAlignedRect());

    // An item 150 wide with a 16 pixel icon leaves 150 - 26 - 4 = 120 here, the name width that
    // preferredWidth counted.
    QRect textRect = option.rect.adjusted(int(sidePadding + side + iconGap), 0, -int(sidePadding), 0);
    QFont font = option.font;
    if (m_states && isChangedSince(*item, m_states->dateOpened))
        font.setBold(true);
    // Measured after the font may have turned bold: the plain font's widths would elide too late
    // and put the badge over the name.
    const QFontMetrics metrics(font);
    const double tags = tagsWidth(*item);
    const std::optional<QImage> badge
        = item->gitStatusBadge(std::max(Preferences::shared().fontSize(), 0.0) + 11, 3.0);
    // The image's width is in device pixels: 32 at a ratio of 2 is 16 on screen, and 19 with the
    // gap of 3 before it.
    const double badgeWidth = badge && !badge->isNull() ? badge->width() / badge->devicePixelRatio() + 3 : 0;
    // Badge and tags keep their room and the name gives way: of 120, a badge of 19 and one tag of
    // 14 leave 87. A very narrow item leaves 0, not a negative width.
    const int nameWidth = std::max(textRect.width() - int(std::ceil(tags + badgeWidth)), 0);
    // Most names fit: they are shaped once for their width, not again for an elided copy.
    const QString shown = isolatedText(item->fileName);
    const int fullWidth = metrics.horizontalAdvance(shown);
    const QString name = fullWidth <= nameWidth
        ? shown
        : metrics.elidedText(
            shown, Preferences::shared().truncateAtEnd() ? Qt::ElideRight : Qt::ElideMiddle, nameWidth);
    painter->setFont(font);
    painter->setPen(option.palette.color(selected && active ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    // Counted from the end of the text as drawn, elided or not, so the badge follows a short name
    // closely.
    double after = textRect.left() + (fullWidth <= nameWidth ? fullWidth : metrics.horizontalAdvance(name));
    // The git badge follows the name, the colour-tag circles follow the badge.
    if (badgeWidth > 0) {
        const QSizeF size = QSizeF(badge->size()) / badge->devicePixelRatio();
        painter->drawImage(QPointF(after + 3, option.rect.center().y() - size.height() / 2 + 0.5), *badge);
        after += badgeWidth;
    }
    if (tags > 0) {
        // The inner save keeps the moved origin from shifting the focus outline drawn later.
        painter->save();
        painter->translate(after + 2, option.rect.center().y() - 6);
        drawTagCircles(*painter, item->colorTags(), 0, 11.0, true, 2.0, option.direction == Qt::RightToLeft);
        painter->restore();
    }
    // Dimming ends here, so the outline has full strength; the selection fill was drawn before it
    // began.
    painter->setOpacity(1);
    if (option.state.testFlag(QStyle::State_HasFocus) && !selected) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards, the 1 pixel line lies wholly inside the item.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter->restore();
}

void FileListDelegate::paintHeader(QPainter* painter, const QRect& rect, const QModelIndex& index,
    const QPalette& palette, Qt::LayoutDirection direction) const
{
    painter->save();
    // The group's title in bold, then its item count as the locale writes numbers.
    const QFont countFont = painter->font();
    // The count is measured and drawn in the font the painter came with; only the title's copy
    // turns bold.
    QFont font = countFont;
    font.setBold(true);
    const QString title = index.data(FileRowModel::GroupTitleRole).toString();
    const QString count = QLocale().toString(index.data(FileRowModel::GroupCountRole).toLongLong());
    const QRect textRect = rect.adjusted(int(sidePadding), 0, -int(sidePadding), 0);
    const int gap = 6;
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // The count is never shortened; the title gets what is left. In a text area 192 wide, a count
    // of 20 and the gap of 6 leave it 166.
    const QString shownTitle = QFontMetrics(font).elidedText(
        title, Qt::ElideRight, std::max(textRect.width() - gap - countWidth, 0));
    const int titleWidth = QFontMetrics(font).horizontalAdvance(shownTitle);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const QRect titleRect = rightToLeft
        ? QRect(textRect.right() - titleWidth, textRect.top(), titleWidth, textRect.height())
        : QRect(textRect.left(), textRect.top(), titleWidth, textRect.height());
    // QRect::right is the last pixel inside, hence the 1: a title at 4 with width 50 ends at 53,
    // and the count starts at 60. Right to left, the count stands before the title instead.
    const QRect countRect = rightToLeft
        ? QRect(titleRect.left() - gap - countWidth, textRect.top(), countWidth, textRect.height())
        : QRect(titleRect.right() + 1 + gap, textRect.top(), countWidth, textRect.height());
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(titleRect, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, shownTitle);
    painter->setFont(countFont);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(countRect, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, count);
    painter->setPen(QPen(palette.color(QPalette::Mid), 1));
    // The line falls 2 pixels below the rectangle, so a painter clipped to the rectangle would
    // lose it.
    painter->drawLine(rect.bottomLeft() + QPoint(0, 2), rect.bottomRight() + QPoint(0, 2));
    painter->restore();
}

// --- rename field -------------------------------------------------------------------------------------

QWidget* FileListDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // The editor's parent is the view's viewport, so the list is one step further up. With another
    // parent the cast gives null, and the field is made without list and states.
    auto* list = parent ? qobject_cast<FilesList*>(parent->parentWidget()) : nullptr;
    auto* field = new MyTextField(list ? list->states() : nullptr, list, parent);
    field->setFont(option.font);
    // In adaptive columns the field grows with the typed name.
    connect(field, &QLineEdit::textChanged, field, [field] {
        // The mode is read at each change of the text. The field only widens: a shorter name
        // leaves it at the width it has reached.
        if (Preferences::shared().listView() == 2)
            field->resize(
                std::max(field->fontMetrics().horizontalAdvance(field->text()) + 16, field->width()),
                field->height());
    });
    return field;
}

void FileListDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    QRect rect = nameRect(option.rect);
    // In adaptive columns the field grows with the name; in fixed ones it has the columns' width.
    auto* field = qobject_cast<MyTextField*>(editor);
    const double fontSize = std::max(Preferences::shared().fontSize(), 0.0);
    // An editor of another class takes the fixed width in either mode; at a font size of 13 that
    // is 14 * 13 + 200 = 382.
    const int width = Preferences::shared().listView() == 2 && field
        ? std::max(field->fontMetrics().horizontalAdvance(field->text()) + 16, 12)
        : int(14 * fontSize + 200);
    // The field is at least as wide as the name's place, so it covers the painted name.
    rect.setWidth(std::max(width, rect.width()));
    editor->setGeometry(rect);
}
