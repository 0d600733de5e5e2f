/*
 * Paints small decorations and measures or makes small images. Most functions draw with a painter
 * the caller has already begun, while the text image gets a bitmap and painter of its own. The tag
 * circles and the colour swatch save the painter's state and restore it before returning. The
 * functions keep no state between calls.
 */
#include "model/files/SmallDrawings.h"

#include "model/prefs/PaletteColors.h"
#include "model/utilities/SharedObjects.h"

#include <QConicalGradient>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

bool iconWithAliasBadge(QPainter& painter, const QImage& icon, const QRectF& rect)
{
    painter.drawImage(rect, icon);
    const QIcon badge = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"));
    if (badge.isNull())
        return true;
    // The emblem sits in the lower left quarter, as link badges do on this desktop.
    const qreal side = rect.width() / 2.0;
    // A 64 by 64 rectangle at the origin puts the badge at (0, 32) with sides of 32. Fractional
    // edges are then widened to whole units.
    const QRectF badgeRect(rect.left(), rect.bottom() - side, side, side);
    badge.paint(&painter, badgeRect.toAlignedRect());
    return true;
}

QString firstGraphemeCluster(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // A flag emoji of two code points, four UTF-16 units, stays whole where taking the first
    // character would split it. Empty text has no boundary ahead and comes back as it is.
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

std::optional<TextImage> renderTextImage(const QString& text, double fontSize)
{
    // Written as a negation so that a NaN size is refused as well.
    if (text.isEmpty() || !(fontSize > 0))
        return std::nullopt;
    const double scale = thumbnailBackingScale().value();
    const double points = fontSize * 1.35;
    // Size 16 at scale 2 gives 21.6 points and 43.2 pixels, rounded up to 44 so that the drawing
    // area fits.
    const int side = static_cast<int>(std::ceil(fontSize * scale * 1.35));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // A new QImage holds undefined pixels, so it has to be cleared before text is drawn over it.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        QFont font = QGuiApplication::font();
        // Qt wants a pixel size above zero, and 0.3 would round to 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, points, points), Qt::AlignCenter, firstGraphemeCluster(text));
    }
    // Set after painting: a painter begun on an image with this ratio would apply it by itself,
    // and the scale above would then count twice.
    image.setDevicePixelRatio(scale);
    return TextImage {image, QSizeF(points, points)};
}

QRectF imageContentBounds(const QImage& image)
{
    if (image.isNull())
        return {};
    // In premultiplied form a fully transparent pixel is 0 whatever colour it had before, so one
    // comparison per pixel is enough.
    const QImage bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = bitmap.width();
    const int h = bitmap.height();
    int minX = w, maxX = 0, minY = h, maxY = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(bitmap.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (row[x] == 0)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

void drawTagCircles(
    QPainter& painter, const QList<QColor>& colors, int style, double diameter, bool useOffset, double offset)
{
    drawTagCircles(painter, colors, style, diameter, useOffset, offset, rightToLeftLayout());
}

void drawTagCircles(QPainter& painter, const QList<QColor>& colors, int style, double diameter,
    bool useOffset, double offset, bool rightToLeft)
{
    const qsizetype count = colors.size();
    if (count == 0)
        return;
    // Neighbours overlap by nearly half: a diameter of 12 gives a step of 7, with circles at 0, 7
    // and 14.
    const double step = diameter / 2 + 1;
    const double x0 = useOffset ? offset : 0;
    const QColor background = QGuiApplication::palette().color(QPalette::Window);
    auto withAlpha = [](QColor color, double alpha) {
        color.setAlphaF(float(alpha));
        return color;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < count; ++i) {
        // Right to left mirrors the places but not the painting order: of three colours the first
        // goes to slot 2, and later ones are still painted over earlier ones.
        const qsizetype slot = rightToLeft ? count - 1 - i : i;
        const double p = step * double(slot);
        const QColor& color = colors[i];
        if (style == 0) {
            // The half-clear rim in the window's colour sets each disc off from the one it
            // overlaps.
            painter.setPen(QPen(withAlpha(background, 0.5), 1.0));
            painter.setBrush(withAlpha(color, 0.85));
            painter.drawEllipse(QRectF(x0 + p + 0.5, 0.5, diameter, diameter));
        } else if (style == 2) {
            painter.setPen(QPen(withAlpha(color, 0.85), 1.0));
            painter.setBrush(withAlpha(color, 0.125));
            painter.drawEllipse(QRectF(x0 + p + 1.5, 1.5, diameter - 2, diameter - 2));
        } else {
            painter.setPen(QPen(withAlpha(color, 0.85), 1.0));
            painter.setBrush(withAlpha(color, 0.125));
            painter.drawEllipse(QRectF(p + 1.5, 1.5, diameter - 2, diameter - 2));
            // The right half filled: the arc from the top to the bottom through the right side.
            const double radius = diameter / 2 - 0.5;
            const QPointF centre(diameter / 2 + 0.5, diameter / 2 + 0.5);
            QPainterPath half;
            half.moveTo(centre.x(), centre.y() - radius);
            half.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90, -180);
            half.closeSubpath();
            painter.fillPath(half, withAlpha(color, 0.75));
        }
    }
    painter.restore();
}

bool drawColorSwatch(QPainter& painter, int colorNumber, const QRectF& rect, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Index 0 is never drawn as a swatch: it gets the colour wheel, as does a number outside the
    // palette, which also keeps the lookup below in range.
    if (colorNumber <= 0 || colorNumber >= int(paletteColors().size())) {
        QConicalGradient wheel(rect.center(), 90);
        const int stops = 12;
        // The modulo gives the last stop, 12, the hue of stop 0, so the wheel closes without a
        // seam.
        for (int i = 0; i <= stops; ++i)
            wheel.setColorAt(double(i) / stops, QColor::fromHsvF(float(i % stops) / stops, 0.8f, 1.0f));
        // Painted behind what is already there, so the wheel shows only where the target is still
        // partly or fully transparent.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.setOpacity(0.8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wheel);
        painter.drawEllipse(rect);
        painter.restore();
        return true;
    }
    const PaletteColor& color = paletteColors()[size_t(colorNumber)];
    const QRectF circle(0, 0, size, size);
    // Qt counts angles anticlockwise from three o'clock: a start of 45 covers the upper left half
    // and 225 the lower right one.
    auto halfFrom = [&](double startDegrees) {
        QPainterPath path;
        path.moveTo(circle.center());
        path.arcTo(circle, startDegrees, 180);
        path.closeSubpath();
        return path;
    };
    const bool fromPalette = color.role.has_value();
    painter.setPen(Qt::NoPen);
    // A colour with a role fills both halves alike; one without shows its two resolved variants
    // side by side along the diagonal.
    painter.fillPath(halfFrom(45), fromPalette ? color.current() : color.resolved(true));
    painter.fillPath(halfFrom(225), fromPalette ? color.current() : color.resolved(false));
    painter.restore();
    return true;
}
