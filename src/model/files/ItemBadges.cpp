/*
 * Draws the small symbols that show a file's cloud or git state, and sets them into badges with a
 * gap beside them. The symbol's name links the steps: FileItem gets one from its state text or
 * from gitSymbolName, symbolImage picks the drawing for it, and badge adds the gap and fades the
 * result. Names that symbolImage does not know give no image, and then no badge. Drawing goes
 * through canvas, so sizes are in logical units and the pixel ratio is dealt with in one place.
 */
#include "model/files/ItemBadges.h"

#include "model/files/FileItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace {

double devicePixelRatio()
{
    // Without an application object there is no screen to ask, so one pixel per unit is assumed.
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

QImage canvas(double width, double height)
{
    const double ratio = devicePixelRatio();
    // Rounded up so that a fractional size does not cut off the last column or row: 13.5 units at
    // a ratio of 1.5 are 20.25 pixels and give 21.
    QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(height * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

// Makes the cloud from a rounded bar and two ellipses, placed as fractions of the rectangle.
QPainterPath cloudPath(const QRectF& r)
{
    QPainterPath path;
    const double w = r.width(), h = r.height();
    path.addRoundedRect(QRectF(r.left(), r.top() + h * 0.45, w, h * 0.5), h * 0.25, h * 0.25);
    path.addEllipse(QRectF(r.left() + w * 0.15, r.top() + h * 0.25, w * 0.4, h * 0.5));
    path.addEllipse(QRectF(r.left() + w * 0.38, r.top() + h * 0.05, w * 0.5, h * 0.65));
    // Merges the overlapping shapes into one outline. Without this, drawPath would also stroke
    // their edges inside the cloud, and the default odd-even fill would leave holes where they
    // overlap.
    return path.simplified();
}

// The cloud symbols: an outlined cloud with a small mark inside.
QImage cloudSymbol(const QString& name, double pointSize, const QColor& color)
{
    const double h = pointSize;
    const double w = pointSize * 1.35;
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One twelfth of the size but at least 1: 12 points give a width of 1, 24 points a width of 2.
    QPen pen(color, std::max(1.0, pointSize / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Inset by a full line width, since half of a stroke falls outside its path.
    const QRectF box(pen.widthF(), pen.widthF(), w - 2 * pen.widthF(), h - 2 * pen.widthF());
    if (name.startsWith(u"exclamationmark"))
        p.fillPath(cloudPath(box), color);
    else
        p.drawPath(cloudPath(box));
    // The mark sits below the middle of the box, where the cloud's body is.
    const QPointF c(box.center().x(), box.top() + box.height() * 0.62);
    const double s = box.height() * 0.22;
    if (name == u"icloud.and.arrow.down" || name == u"icloud.and.arrow.up") {
        // Mirrors one arrow for both directions: y grows downwards, so with 1 the tip lies below
        // the centre and with -1 above it.
        const double dir = name.endsWith(u"down") ? 1 : -1;
        p.drawLine(QPointF(c.x(), c.y() - s * dir), QPointF(c.x(), c.y() + s * dir));
        p.drawLine(QPointF(c.x() - s * 0.7, c.y() + s * dir * 0.3), QPointF(c.x(), c.y() + s * dir));
        p.drawLine(QPointF(c.x() + s * 0.7, c.y() + s * dir * 0.3), QPointF(c.x(), c.y() + s * dir));
    } else if (name == u"icloud.slash") {
        p.drawLine(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom()));
    } else if (name == u"exclamationmark.icloud") {
        p.setPen(QPen(Qt::transparent));
        // Clear makes the pixels transparent whatever the pen's colour, so the mark is taken out
        // of the filled cloud and shows what lies behind the badge.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawRect(QRectF(c.x() - s * 0.15, c.y() - s, s * 0.3, s * 1.2));
        p.drawEllipse(QPointF(c.x(), c.y() + s * 0.6), s * 0.18, s * 0.18);
    } else if (name == u"arrow.counterclockwise.icloud" || name == u"arrow.triangle.2.circlepath.icloud") {
        // Angles are in sixteenths of a degree: the arc starts at 30 degrees and spans 300
        // counter-clockwise, which leaves a gap of 60 degrees on the right. The plain "icloud"
        // matches none of these branches and stays an empty outline.
        p.drawArc(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), 30 * 16, 300 * 16);
    }
    return image;
}

// The git symbols: a letter in a rounded square, filled when the change is staged.
QImage squareSymbol(const QString& letter, bool filled, double pointSize, const QColor& color)
{
    const double side = pointSize * 1.1;
    QImage image = canvas(side, side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(1.0, pointSize / 12.0);
    // Half a line width of inset keeps the whole stroke inside the image.
    const QRectF box(line / 2, line / 2, side - line, side - line);
    QFont font = p.font();
    font.setPointSizeF(pointSize * 0.7);
    font.setBold(true);
    p.setFont(font);
    if (filled) {
        QPainterPath square;
        square.addRoundedRect(box, side * 0.2, side * 0.2);
        QPainterPath text;
        const QFontMetricsF metrics(font);
        // addText takes the left end of the baseline, not a corner. With an ascent of 9 and a
        // descent of 3, the baseline lies 3 below the centre, so the text reaches 6 above and 6
        // below it.
        text.addText(box.center().x() - metrics.horizontalAdvance(letter) / 2,
            box.center().y() + (metrics.ascent() - metrics.descent()) / 2, font, letter);
        // The letter is a hole in the square, so it needs no second colour and stays readable on
        // any background.
        p.fillPath(square.subtracted(text), color);
    } else {
        p.setPen(QPen(color, line));
        p.drawRoundedRect(box, side * 0.2, side * 0.2);
        p.drawText(box, Qt::AlignCenter, letter);
    }
    return image;
}

QColor controlTextColor()
{
    // The Active group is asked for explicitly, so the colour does not depend on whether a window
    // has the focus.
    return QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText);
}

bool interfaceIsRightToLeft()
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

} // namespace

namespace ItemBadges {

// Gives the base of the symbol's name and the letter for a status. The pairs must match the
// `letters` table in symbolImage: a status added here alone would get no badge.
std::pair<QString, QString> gitSymbol(GitFileStatus status)
{
    switch (status) {
    case GitFileStatus::ignored:
        return {QStringLiteral("exclamationmark"), QStringLiteral("!")};
    case GitFileStatus::copied:
        return {QStringLiteral("c"), QStringLiteral("C")};
    case GitFileStatus::untracked:
        return {QStringLiteral("questionmark"), QStringLiteral("?")};
    case GitFileStatus::modified:
        return {QStringLiteral("m"), QStringLiteral("M")};
    case GitFileStatus::added:
        return {QStringLiteral("a"), QStringLiteral("A")};
    case GitFileStatus::renamed:
        return {QStringLiteral("r"), QStringLiteral("R")};
    case GitFileStatus::deleted:
        return {QStringLiteral("d"), QStringLiteral("D")};
    case GitFileStatus::conflicted:
        return {QStringLiteral("u"), QStringLiteral("U")};
    }
    // Reached only by a value outside the enum; symbolImage finds no letter for the name built
    // from it and returns none.
    return {};
}

QString gitSymbolName(GitFileStatus status, bool staged)
{
    return gitSymbol(status).first + (staged ? QStringLiteral(".square.fill") : QStringLiteral(".square"));
}

std::optional<QImage> symbolImage(const QString& name, double pointSize, const QColor& color)
{
    // NaN passes the first comparison, so the second test is needed to stop it, and infinity,
    // before they become an image size.
    if (pointSize <= 0 || !std::isfinite(pointSize))
        return std::nullopt;
    static const QStringList cloudNames {QStringLiteral("icloud.and.arrow.down"),
        QStringLiteral("arrow.counterclockwise.icloud"), QStringLiteral("arrow.triangle.2.circlepath.icloud"),
        QStringLiteral("icloud.and.arrow.up"), QStringLiteral("icloud"), QStringLiteral("icloud.slash"),
        QStringLiteral("exclamationmark.icloud")};
    if (cloudNames.contains(name))
        return cloudSymbol(name, pointSize, color);
    // For "m.square.fill" the first pass matches, the base is "m", and a filled square with "M" is
    // drawn. A name cannot end in both suffixes, so the order of the passes does not matter.
    for (const bool filled : {true, false}) {
        const QString suffix = filled ? QStringLiteral(".square.fill") : QStringLiteral(".square");
        if (!name.endsWith(suffix))
            continue;
        const QString base = name.chopped(suffix.size());
        static const QHash<QString, QString> letters {
            {QStringLiteral("exclamationmark"), QStringLiteral("!")},
            {QStringLiteral("questionmark"), QStringLiteral("?")}, {QStringLiteral("c"), QStringLiteral("C")},
            {QStringLiteral("m"), QStringLiteral("M")}, {QStringLiteral("a"), QStringLiteral("A")},
            {QStringLiteral("r"), QStringLiteral("R")}, {QStringLiteral("d"), QStringLiteral("D")},
            {QStringLiteral("u"), QStringLiteral("U")}};
        if (!letters.contains(base))
            return std::nullopt;
        return squareSymbol(letters.value(base), filled, pointSize, color);
    }
    return std::nullopt;
}

QImage badge(const QImage& symbol, double gap, double opacity, bool rightToLeft)
{
    const double ratio = symbol.devicePixelRatio();
    // Back to logical units, which canvas expects: a symbol 26 pixels wide at ratio 2 is 13 wide,
    // and with a gap of 4 the badge is 17 wide.
    const double width = symbol.width() / ratio;
    const double height = symbol.height() / ratio;
    QImage image = canvas(gap + width, height);
    QPainter p(&image);
    p.setOpacity(opacity);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The gap lies on the leading side: left of the symbol, or right of it in a right-to-left
    // layout.
    p.drawImage(QPointF(rightToLeft ? 0 : gap, 0), symbol);
    return image;
}

} // namespace ItemBadges

QImage FileItem::statusBadgeImage(double pointSize, double gap) const
{
    const auto state = stateText();
    if (!state)
        return {};
    // Drawn opaque and faded as a whole: strokes that meet would otherwise add up where they overlap.
    QColor color = controlTextColor();
    color.setAlphaF(1.0f);
    const std::optional<QImage> symbol = ItemBadges::symbolImage(state->first, pointSize, color);
    if (!symbol)
        return {};
    QImage image = ItemBadges::badge(*symbol, gap, 0.7, interfaceIsRightToLeft());
    // The state's wording travels with the image as text, so whoever holds the image can describe
    // it without the item.
    image.setText(QStringLiteral("Description"), state->second);
    return image;
}

std::optional<QImage> FileItem::gitStatusBadge(double pointSize, double gap) const
{
    if (!gitStatus)
        return std::nullopt;
    // A staged change gets the filled square, another one the outlined square. The palette colour
    // keeps its own alpha here, and the badge's opacity comes on top of it.
    const std::optional<QImage> symbol = ItemBadges::symbolImage(
        ItemBadges::gitSymbolName(*gitStatus, gitStaged), pointSize, controlTextColor());
    if (!symbol)
        return std::nullopt;
    QImage image = ItemBadges::badge(*symbol, gap, 0.59, interfaceIsRightToLeft());
    image.setText(QStringLiteral("Description"), ItemBadges::gitSymbol(*gitStatus).second);
    return image;
}
