/*
 * Measures and paints one grid cell: the selection square, the icon or thumbnail, and a name of at
 * most two lines with tag dots before it and badges after it. Sizes derive from the icon and font
 * settings, which are read again at each call. paint and statusBadgeRect both take the places of
 * the name's parts from layOutName, so a badge is found where it is drawn. layOutName gets its
 * lines from shownName, which breaks or shortens the text and caches the result. That cache has no
 * lock, so names must be laid out on one thread.
 */
#include "views/grid/CollectionItem.h"

#include "model/files/FileItem.h"
#include "model/files/ShownNames.h"
#include "model/files/SmallDrawings.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "platform/TextDirection.h"

#include <QApplication>
#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double nameTopGap = 8;
constexpr QChar ellipsis(0x2026);

// A word break leaves its space on the upper line: "summer trip" broken after the first word gives
// "summer " and "trip".
QString withoutTrailingSpace(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Lays `text` out in lines; false when it needs more than two.
bool twoLines(const QString& text, const QFont& font, double width, double leading, double trailing,
    QStringList& lines, QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    // A name's extension stays whole: where a word must break, it breaks before the extension's dot
    // rather than inside it ("holiday_photos_2024" / ".jpg", not "holiday_photos_2024.j" / "pg").
    QString laidOut = text;
    // A zero-width space allows a break without showing. It is removed again when the lines are
    // collected, so it never reaches the drawn text.
    constexpr QChar breakHere(0x200B);
    if (wrap == QTextOption::WrapAtWordBoundaryOrAnywhere) {
        const qsizetype dot = text.lastIndexOf(u'.');
        const QString lastWord = text.mid(text.lastIndexOf(u' ') + 1);
        const bool wordTooWide
            = QFontMetricsF(font).horizontalAdvance(lastWord) > std::min(width - leading, width - trailing);
        // Only a short extension, at most seven characters after the dot, is kept whole. A last
        // word that fits on a line needs no extra break, as it can move down in one piece.
        if (dot > 0 && text.size() - dot <= 8 && !text.at(dot - 1).isSpace() && wordTooWide)
            laidOut.insert(dot, breakHere);
    }
    // Breaks the text with separate widths for the first and second line, starting `lines` afresh
    // at each call. A valid third line means that the text does not fit; `lines` then holds just
    // the first two.
    auto layoutWith = [&](double first, double second) {
        lines.clear();
        QTextLayout layout(laidOut, font);
        QTextOption option;
        option.setWrapMode(wrap);
        layout.setTextOption(option);
        layout.beginLayout();
        bool fits = true;
        double lastWidth = 0;
        for (int i = 0;; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            if (i == 2) {
                fits = false;
                break;
            }
            // Dots or badges may take more room than there is; the lower bound keeps the width
            // positive.
            line.setLineWidth(std::max(i == 0 ? first : second, 1.0));
            lines << withoutTrailingSpace(laidOut.mid(line.textStart(), line.textLength()).remove(breakHere));
            lastWidth = line.naturalTextWidth();
        }
        layout.endLayout();
        return std::pair(fits, lastWidth);
    };
    // The first try assumes two lines, with the dots on the first and the badges on the second.
    // With a width of 100, dots of 20 and badges of 30, a text of 70 fits the first line's 80, but
    // 70 + 20 + 30 is 120. The second try then gives the first line only 50, and the text breaks.
    auto [fits, lastWidth] = layoutWith(width - leading, width - trailing);
    // One line carries the dots and the badges both.
    if (fits && lines.size() == 1 && lastWidth + leading + trailing > width)
        std::tie(fits, lastWidth) = layoutWith(width - leading - trailing, width - trailing);
    return fits;
}

// Keeps a cut from splitting a surrogate pair.
QString shortened(const QString& text, qsizetype removed)
{
    const qsizetype kept = text.size() - removed;
    // The left part gets the odd character: ten characters with three removed keep four and three
    // around the ellipsis. The surrogate checks below can only drop one more character on a side,
    // never add one, so the result is no longer than asked for. Removing everything leaves the
    // ellipsis alone.
    qsizetype left = (kept + 1) / 2;
    qsizetype right = kept - left;
    if (left > 0 && text[left - 1].isHighSurrogate())
        --left;
    if (right > 0 && text[text.size() - right].isLowSurrogate())
        --right;
    return text.left(left) + ellipsis + text.right(right);
}

} // namespace

double CollectionItem::iconSizeSetting()
{
    const double size = Preferences::shared().iconSize();
    // std::clamp passes a NaN through unchanged, so a non-finite setting is caught first and
    // counts as 0.
    return std::isfinite(size) ? std::clamp(size, 0.0, 192.0) : 0.0;
}

double CollectionItem::fontSizeSetting()
{
    const double size = Preferences::shared().fontSize();
    // An offset to the point size, not a size, which is why it may be negative. The range gives
    // names of 8 to 36 points; the second line takes half the offset and runs from 9 to 23.
    return std::isfinite(size) ? std::clamp(size, -4.0, 24.0) : 0.0;
}

QFont CollectionItem::nameFont(bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(fontSizeSetting() + 12);
    font.setBold(bold);
    return font;
}

QFont CollectionItem::secondLineFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(fontSizeSetting() * 0.5 + 11);
    return font;
}

QSizeF CollectionItem::gridItemSize(bool secondLine)
{
    const double s = iconSizeSetting();
    // With an icon size of 64 and a font offset of 0 a cell is 160 by 177, or 195 high with the
    // second line.
    return {s + 96, s + 113 + 1.75 * fontSizeSetting() + (secondLine ? 18 : 0)};
}

QColor CollectionItem::themeColor()
{
    const qint64 index = Preferences::shared().themeColorIndex();
    // An index outside 0 to 17 falls back to the last of these entries, so a bad setting cannot
    // read past them.
    return paletteColors()[index >= 0 && index < 18 ? size_t(index) : 17].current();
}

QRectF CollectionItem::iconRect(const QRectF& cell)
{
    const double side = iconSide();
    const double square = selectionSide();
    // The icon sits in the middle of the selection square: a side of 64 in a square of 80 starts 8
    // below the cell's top.
    return {cell.center().x() - side / 2, cell.top() + (square - side) / 2, side, side};
}

QRectF CollectionItem::nameRect(const QRectF& cell)
{
    const double top = cell.top() + selectionSide() + nameTopGap;
    return {cell.left(), top, cell.width(), fontSizeSetting() * 2.5 + 32};
}

// Scales the longer edge to `side` and keeps the proportions, enlarging small pictures too: with a
// side of 64, 400 by 200 becomes 64 by 32, and 200 by 400 becomes 32 by 64. An empty or non-finite
// size gives the full square, which also avoids a division by zero.
QSizeF CollectionItem::fittedIconSize(const QSizeF& image, double side)
{
    const double w = image.width(), h = image.height();
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0))
        return {side, side};
    const double ratio = w / h;
    return ratio <= 1 ? QSizeF(ratio * side, side) : QSizeF(side, side / ratio);
}

QStringList CollectionItem::nameLines(
    const QString& name, const QFont& font, double width, double leading, double trailing)
{
    return shownName(name, font, width, leading, trailing).lines;
}

// Tries the name on one line, then on two, and only then shortens it in the middle. The texts
// returned match the lines one to one and are already laid out for `font`, so they must be drawn
// with that same font.
CollectionItem::ShownName CollectionItem::shownName(
    const QString& name, const QFont& font, double width, double leading, double trailing)
{
    // Painting a screen of a large folder asks for the same names again and again; each line is kept
    // laid out, so that a name is shaped once to be measured and drawn.
    static QCache<QString, ShownName> cache(4000);
    // Widths, point size and weight belong to the key because the same name breaks differently
    // when one of them changes. New settings therefore need no clearing; the old entries just fall
    // out of use. The separators keep the name and the numbers from running into each other.
    QString key;
    key.reserve(name.size() + 40);
    key.append(name).append(QChar(0x1F));
    for (const double value : {width, leading, trailing, font.pointSizeF()})
        key.append(QString::number(value)).append(u'|');
    key.append(font.bold() ? u'b' : u'r');
    // Returned as a copy, since the cache owns its entries and a later insert may delete this one.
    if (const ShownName* known = cache.object(key))
        return *known;
    // Each line keeps the direction of the whole name, whatever the view's.
    const Qt::LayoutDirection direction = textDirection(name);
    const auto prepared = [&font, direction](const QString& line) {
        QStaticText text(isolatedText(line, direction));
        // By default QStaticText guesses the format, and a name such as "<b>x</b>" would be taken
        // for markup.
        text.setTextFormat(Qt::PlainText);
        // Lays the text out with this font now, so that the size read afterwards is the one that
        // will be drawn.
        text.prepare(QTransform(), font);
        return text;
    };
    // A line break or control character would break the two-line layout or vanish: each shows as its
    // visible mark (the names of local items already do).
    const QString text = visibleFileName(name);
    ShownName shown;
    // Most names fit on one line: laid out once, without breaking.
    QStaticText whole = prepared(text);
    if (whole.size().width() + leading + trailing <= width) {
        shown.lines = {text};
        shown.texts = {whole};
    } else {
        QStringList lines;
        if (!twoLines(text, font, width, leading, trailing, lines)) {
            // The fewest characters taken from the middle that let the rest fit in two lines; a
            // shortened name fills its lines to the end, as a word break would waste the room it was
            // cut for.
            const auto wrap = QTextOption::WrapAnywhere;
            // A binary search over the number of characters removed; `best` holds the result for
            // the smallest number that has fitted so far. If 40 characters need 10 removed, it
            // tries 20 and 10, which fit, then 5, 7, 8 and 9, which do not, and keeps the result
            // for 10.
            qsizetype low = 1, high = text.size();
            QStringList best;
            // The ellipsis alone is the answer if no attempt fits.
            twoLines(QString(ellipsis), font, width, leading, trailing, best, wrap);
            while (low <= high) {
                const qsizetype mid = (low + high) / 2;
                QStringList attempt;
                if (twoLines(shortened(text, mid), font, width, leading, trailing, attempt, wrap)) {
                    best = attempt;
                    high = mid - 1;
                } else {
                    low = mid + 1;
                }
            }
            lines = best;
        }
        shown.lines = lines;
        for (const QString& line : std::as_const(lines))
            shown.texts.append(prepared(line));
    }
    cache.insert(key, new ShownName(shown));
    return shown;
}

// Works out where the name's lines, dots and badges go, without drawing. Dots count towards the
// first line and badges towards the last, so a name on one line carries both. The badge rectangles
// stay empty when there is no such badge.
CollectionItem::NameLayout CollectionItem::layOutName(const QRectF& cell, const FileItem& item, bool bold)
{
    NameLayout name;
    name.font = nameFont(bold);
    const QFontMetricsF metrics(name.font);
    const double dots = tagDotsWidth(item.colorTags().size());
    const double f = fontSizeSetting();
    name.status = item.statusBadgeImage(f + 10, 3);
    name.git = item.gitStatusBadge(f + 11, 3);
    const double statusWidth = name.status.isNull() ? 0 : name.status.deviceIndependentSize().width();
    const double badges = statusWidth + (name.git ? name.git->deviceIndependentSize().width() : 0);
    name.area = nameRect(cell);
    const bool rtl = QApplication::isRightToLeft();
    const ShownName shown = shownName(item.fileName, name.font, name.area.width() - 4, dots, badges);
    const QStringList& lines = shown.lines;
    name.lineHeight = metrics.lineSpacing();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        NameLayout::Line line;
        line.text = shown.texts[i];
        line.width = line.text.size().width();
        line.lead = i == 0 ? dots : 0;
        const double trail = i == lines.size() - 1 ? badges : 0;
        // Dots, text and badges are centred as one group. Around a centre of 80, dots of 20 and a
        // text of 80 start at 30, and left to right the text begins at 50.
        line.left = name.area.center().x() - (line.width + line.lead + trail) / 2;
        line.top = name.area.top() + name.lineHeight * double(i);
        // Dots lead and badges trail in reading order.
        line.textLeft = rtl ? line.left + trail : line.left + line.lead;
        name.widest = std::max(name.widest, line.width + line.lead + trail);
        if (trail > 0) {
            // Badges run from left to right in both directions, status before git; right to left,
            // the row starts at the line's left edge and the text follows it.
            double x = rtl ? line.left : line.textLeft + line.width;
            for (const auto& [image, rect] :
                {std::pair<const QImage*, QRectF*>(
                     name.status.isNull() ? nullptr : &name.status, &name.statusRect),
                    std::pair<const QImage*, QRectF*>(name.git ? &*name.git : nullptr, &name.gitRect)}) {
                if (!image)
                    continue;
                const QSizeF size = image->deviceIndependentSize();
                *rect = QRectF(QPointF(x, line.top + (name.lineHeight - size.height()) / 2), size);
                x += size.width();
            }
        }
        name.lines.append(line);
    }
    return name;
}

std::optional<QRectF> CollectionItem::statusBadgeRect(const QRectF& cell, const FileItem& item, bool bold)
{
    const NameLayout name = layOutName(cell, item, bold);
    // The rectangle is also empty when the name came out without a line to carry the badge.
    if (name.status.isNull() || name.statusRect.isEmpty())
        return std::nullopt;
    return name.statusRect;
}

void CollectionItem::paint(QPainter& painter, const QRectF& cell, const FileItem& item, const QImage& icon,
    const Look& look, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor theme = themeColor();
    const bool highlighted = look.selected || look.dropTarget;
    // A selected item that is also the drop target takes the selection's strength, not the 0.6 of
    // a mere target.
    const double selectionAlpha = look.selected ? (look.focused ? 1.0 : 0.75) : 0.6;

    // Drawn before the opacity is lowered, so the outline keeps its full strength on a dimmed
    // item.
    if (look.menuOutline) {
        const QRectF outline = cell.adjusted(1, 1, -1, -1);
        QColor first = theme;
        first.setAlphaF(0.5);
        painter.setPen(QPen(first, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, 3, 3);
        QColor second = palette.color(QPalette::ButtonText);
        second.setAlphaF(0.3);
        painter.setPen(QPen(second, 2));
        painter.drawRoundedRect(outline, 3, 3);
    }

    if (look.dimmed)
        painter.setOpacity(0.4);

    // The selection square behind the icon.
    const double square = selectionSide();
    const QRectF squareRect(cell.center().x() - square / 2, cell.top(), square, square);
    if (highlighted) {
        painter.save();
        // Multiplied rather than set, so that dimming still counts: a dimmed item selected without
        // focus gets 0.4 * 0.75 = 0.3.
        painter.setOpacity(painter.opacity() * selectionAlpha);
        QColor fill = theme;
        fill.setAlphaF(0.35);
        painter.setPen(QPen(fill, 1));
        painter.setBrush(fill);
        // Half a pixel inwards keeps the one-pixel border inside the square.
        painter.drawRoundedRect(squareRect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.restore();
    }

    // The icon, or the thumbnail fitted into the icon box.
    const QRectF box = iconRect(cell);
    if (icon.isNull()) {
        item.icon64().paint(&painter, box.toAlignedRect());
    } else {
        // The thumbnail is centred sideways but stands on the bottom of the box: a 64 by 32
        // picture fills the lower half of a 64 box.
        const QSizeF size = fittedIconSize(icon.deviceIndependentSize(), box.width());
        const QRectF target(
            box.center().x() - size.width() / 2, box.bottom() - size.height(), size.width(), size.height());
        painter.drawImage(target, icon);
    }

    // Hiding the name also leaves out its dots, badges and the second line.
    if (!look.nameHidden) {
        const NameLayout name = layOutName(cell, item, look.bold);
        const QList<QColor>& colors = item.colorTags();
        const bool rtl = QApplication::isRightToLeft();
        const QRectF& area = name.area;
        // Counts at least one line, so the background and the second line keep their places even
        // for a name without lines.
        const double textHeight = name.lineHeight * double(std::max<qsizetype>(name.lines.size(), 1));
        if (highlighted) {
            const QRectF background(
                area.center().x() - name.widest / 2 - 4, area.top() - 2, name.widest + 8, textHeight + 4);
            painter.save();
            painter.setOpacity(painter.opacity() * selectionAlpha);
            // The theme colour goes with white text, the palette's inactive colour with the normal
            // text colour. The condition for `text` below has to match this one, or the name could
            // lose its contrast.
            QColor fill
                = look.focused || look.dropTarget ? theme : palette.color(QPalette::Inactive, QPalette::Mid);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(background, 4, 4);
            painter.restore();
        }
        const QColor text = highlighted && (look.focused || look.dropTarget) ? QColor(Qt::white)
                                                                             : palette.color(QPalette::Text);
        painter.setFont(name.font);
        for (const NameLayout::Line& line : name.lines) {
            if (line.lead > 0) {
                painter.save();
                // Dots lead in reading order: left to right they start at the line's left edge,
                // right to left at the text's right end. Subtracting 12 centres a row of that
                // height in the line.
                painter.translate(
                    rtl ? line.textLeft + line.width : line.left, line.top + (name.lineHeight - 12) / 2);
                drawTagCircles(painter, colors, 0, 11, rtl, 4, rtl);
                painter.restore();
            }
            painter.setPen(text);
            painter.drawStaticText(QPointF(line.textLeft, line.top), line.text);
        }
        if (!name.status.isNull())
            painter.drawImage(name.statusRect, name.status);
        if (name.git)
            painter.drawImage(name.gitRect, *name.git);

        if (!look.secondLine.isEmpty()) {
            const QFont small = secondLineFont();
            painter.setFont(small);
            painter.setPen(palette.color(QPalette::PlaceholderText));
            // Placed below the lines actually used, so it moves up under a name of one line.
            const QRectF line(
                cell.left(), area.top() + textHeight + 4, cell.width(), QFontMetricsF(small).height());
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                QFontMetricsF(small).elidedText(look.secondLine, Qt::ElideRight, cell.width()));
        }
    }
    painter.restore();
}

// Paints with a default Look: the selection and focus in option.state are not consulted. An index
// without an item paints nothing, and a missing thumbnail is passed as a null image, for which the
// item's own icon is drawn.
void CollectionDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FileItemPtr item = index.data(FileRowModel::ItemRole).value<FileItemPtr>();
    if (!item)
        return;
    CollectionItem::paint(*painter, QRectF(option.rect), *item, item->thumbnail(64).value_or(QImage()),
        CollectionItem::Look {}, option.palette);
}

// The same size for every index, without room for a second line.
QSize CollectionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return CollectionItem::gridItemSize(false).toSize();
}
