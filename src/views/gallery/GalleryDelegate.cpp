/*
 * Draws the strip's items and places their rename field, both from the same static geometry:
 * imageRect() puts the thumbnail's square at the top of the cell, labelRect() hangs the name's box
 * below it, and itemSize() gives the cell room for both and for the status line. A change to one
 * of these has to be matched in the others. The delegate itself caches nothing; paint() reads the
 * item from the model, the font size from the preferences and the cut items from a shared set at
 * each call.
 */
#include "views/gallery/GalleryDelegate.h"

#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/TextDirection.h"
#include "views/common/MyTextField.h"
#include "views/gallery/GalleryStripe.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// In step with the 96 that paint() passes to thumbnail().
constexpr double stripThumbnailSide = 96;

// The name on at most two lines, centred, the second one shortened in the middle.
QStringList stripNameLines(const QString& name, const QFont& font, double width)
{
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks between words where it can and inside a word where it must, so a long name without
    // spaces still fills two lines.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes all the rest of the name, not just what the layout would fit
            // there. Cutting that in the middle keeps the end of the name, with its extension, in
            // sight.
            lines << QFontMetricsF(font).elidedText(name.mid(line.textStart()), Qt::ElideMiddle, width);
            break;
        }
        lines << name.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

double GalleryDelegate::stripFontSize()
{
    // A negative setting counts as 0, which gives names of 12 pixels and a status line of 11.
    return std::max(Preferences::shared().fontSize(), 0.0);
}

bool GalleryDelegate::showsSupplement(const States* states)
{
    return states && !states->applied.isRemote && states->applied.showSupplement;
}

QSizeF GalleryDelegate::itemSize(double fontSize, bool supplement)
{
    // For example, a font size of 4 with the status line gives 7 + 145 + 18 = 170 points of
    // height.
    return {128, std::max(fontSize, 0.0) * 1.75 + 145 + (supplement ? 18 : 0)};
}

QRectF GalleryDelegate::imageRect(const QRectF& item)
{
    // In a cell 128 wide the square runs from 16 to 112 across and from 4 to 100 down.
    return {
        item.center().x() - stripThumbnailSide / 2, item.top() + 4, stripThumbnailSide, stripThumbnailSide};
}

QRectF GalleryDelegate::labelRect(const QRectF& item, double fontSize)
{
    const QRectF image = imageRect(item);
    // Without the status line the font decides up to a size of 12: at 4 the box is 42 high, where
    // the cell would allow 48. Above 12 the cell's bottom sets the limit.
    const double height = std::min(std::max(fontSize, 0.0) * 2.5 + 32, item.bottom() - image.bottom() - 4);
    return {item.left() + 2, image.bottom() + 6, item.width() - 4, height};
}

QSizeF GalleryDelegate::fittedThumbnailSize(QSizeF image)
{
    const double width = image.width();
    const double height = image.height();
    // Written as !(x > 0) so that NaN is caught as well as zero and negative sizes. Such an image
    // gets the whole square, and the division below is never reached.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return {stripThumbnailSide, stripThumbnailSide};
    const double ratio = width / height;
    // The longer side becomes 96: 200 by 100 is drawn at 96 by 48, and 100 by 200 at 48 by 96.
    return ratio <= 1 ? QSizeF(stripThumbnailSide * ratio, stripThumbnailSide)
                      : QSizeF(stripThumbnailSide, stripThumbnailSide / ratio);
}

void GalleryDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    if (!item)
        return;
    auto* strip = qobject_cast<GalleryStripe*>(parent());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell(option.rect);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Both flags are needed for the highlight colour. Otherwise the selection is a translucent
    // grey and the name keeps the ordinary text colour.
    const bool active
        = option.state.testFlag(QStyle::State_Active) && option.state.testFlag(QStyle::State_HasFocus);
    const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
    const QColor fill = active ? highlight : QColor(128, 128, 128, 110);
    const QRectF image = imageRect(cell);
    // Hidden items and those marked by the last Cut are drawn faint.
    const bool dimmed = item->isHidden || cutItems().contains(item->url);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(image.adjusted(-4, -4, 4, 4), 6, 6);
    }
    // Set after the plate behind the thumbnail, which therefore keeps its full strength. The
    // opacity then holds for the rest of the item, the name, tags and status line included, until
    // restore().
    painter->setOpacity(dimmed ? 0.4 : 1.0);
    if (item->thumbnail(96) && !item->thumbnail(96)->isNull()) {
        const QSizeF size = fittedThumbnailSize(QSizeF(item->thumbnail(96)->size()));
        // The thumbnail stands on the bottom edge of the square, so a wide one stays close to its
        // name and leaves the empty space above.
        const QRectF target(image.center().x() - size.width() / 2, image.bottom() - size.height(),
            size.width(), size.height());
        painter->drawImage(target, *item->thumbnail(96));
    } else {
        const QIcon& icon = item->icon64();
        icon.paint(painter, image.toAlignedRect());
    }

    QFont font = option.font;
    // Sizes in points of the other desktop are pixels here.
    font.setPixelSize(int(std::lround(stripFontSize() + 12)));
    painter->setFont(font);
    const QRectF label = labelRect(cell, stripFontSize());
    const QList<QColor>& tags = item->colorTags();
    // Circles 11 wide are set 6.5 apart, so two of them cover 17.5. The formula gives 22.5, which
    // leaves a gap of 5 before the name.
    const double tagWidth = tags.isEmpty() ? 0 : 6.5 * tags.size() + 5.5 + 4;
    // Both lines are laid out in the narrower width, although the circles stand only before the
    // first.
    const QStringList lines = stripNameLines(item->fileName, font, label.width() - tagWidth);
    // Each line keeps the direction of the whole name, whatever the strip's.
    const Qt::LayoutDirection nameDirection = textDirection(item->fileName);
    const QFontMetricsF metrics(font);
    double y = label.top();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The first line's width includes the circles, so that circles and text are centred as one
        // group.
        const double textWidth = metrics.horizontalAdvance(lines[i]) + (i == 0 ? tagWidth : 0);
        QRectF line(label.center().x() - textWidth / 2, y, textWidth, metrics.height());
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(line.adjusted(-4, 0, 4, 0), 4, 4);
        }
        if (i == 0 && !tags.isEmpty()) {
            // The tag circles overlap a little, as in the other views.
            const double side = 11;
            const bool rtl = option.direction == Qt::RightToLeft;
            // From right to left the circles start at the right end and step leftwards; the text
            // then gives up its right side instead of its left.
            double x = rtl ? line.right() - side : line.left();
            for (const QColor& color : tags) {
                painter->setPen(QPen(option.palette.color(QPalette::Base), 1));
                painter->setBrush(color);
                painter->drawEllipse(QRectF(x, line.center().y() - side / 2, side, side));
                x += rtl ? -6.5 : 6.5;
            }
            if (rtl)
                line.setRight(line.right() - tagWidth);
            else
                line.setLeft(line.left() + tagWidth);
        }
        painter->setPen(selected && active ? option.palette.color(QPalette::HighlightedText)
                                           : option.palette.color(QPalette::Text));
        painter->drawText(line, Qt::AlignCenter | Qt::TextSingleLine, isolatedText(lines[i], nameDirection));
        y += metrics.height();
    }
    // With a parent that is not a strip there is no States to ask, and the status line is left
    // out.
    if (showsSupplement(strip ? strip->property("states").value<States*>() : nullptr)) {
        QFont small = option.font;
        small.setPixelSize(int(std::lround(stripFontSize() * 0.5 + 11)));
        painter->setFont(small);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRectF(cell.left(), label.bottom(), cell.width(), 18),
            Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetricsF(small).elidedText(item->statusText(), Qt::ElideMiddle, cell.width() - 4));
    }
    painter->restore();
}

// --- rename field -------------------------------------------------------------------------------------

QWidget* GalleryDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // An item view makes its editors children of its viewport, so the strip is the parent's
    // parent.
    auto* strip = parent ? qobject_cast<GalleryStripe*>(parent->parentWidget()) : nullptr;
    auto* field = new MyTextField(strip ? strip->states() : nullptr, strip, parent);
    QFont font = option.font;
    // The same size as paint() uses for the name, so the letters do not change size when renaming
    // starts.
    font.setPixelSize(int(std::lround(stripFontSize() + 12)));
    field->setFont(font);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

void GalleryDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Under the thumbnail, a little wider than the item so that longer names fit.
    const QRectF label = labelRect(QRectF(option.rect), stripFontSize());
    const int height = editor->sizeHint().height();
    // The label is 124 wide and starts 2 inside the cell; with 8 more on either side the field
    // reaches 6 points past each edge of the cell.
    editor->setGeometry(QRectF(label.left() - 8, label.top(), label.width() + 16, height).toAlignedRect());
}
