/*
 * Paints small images and measures them: an icon with a link badge, the first grapheme of a text
 * as a square picture, the extent of an image's visible pixels. A widget lookup by class name
 * stands beside them. Nothing is kept between calls, and renderTextImage cuts its text with
 * firstGraphemeCluster.
 */
#include "model/utilities/SmallDrawings.h"

#include "model/utilities/SharedObjects.h"
#include "model/utilities/SystemHelpers.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <cmath>

bool iconWithAliasBadge(QPainter& painter, const QImage& icon, const QRectF& rect)
{
    painter.drawImage(rect, icon);
    const QIcon badge = QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"));
    if (badge.isNull())
        return true;
    // The emblem sits in the lower left quarter, as link badges do on this desktop.
    const qreal side = rect.width() / 2.0;
    const QRectF badgeRect(rect.left(), rect.bottom() - side, side, side);
    badge.paint(&painter, badgeRect.toAlignedRect());
    return true;
}

QString firstGraphemeCluster(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

std::optional<TextImage> renderTextImage(const QString& text, double fontSize)
{
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (text.isEmpty() || !(fontSize > 0))
        return std::nullopt;
    const double scale = thumbnailBackingScale().value();
    const double points = fontSize * 1.35;
    // Rounded up so that the bitmap is not smaller than the drawing: size 16 at scale 2 is 21.6
    // points, and 43.2 becomes 44 pixels.
    const int side = static_cast<int>(std::ceil(fontSize * scale * 1.35));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image gets its pixel ratio. With the ratio
        // set first, Qt would scale the drawing again on top of painter.scale.
        QPainter painter(&image);
        painter.scale(scale, scale);
        QFont font = QGuiApplication::font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, points, points), Qt::AlignCenter, firstGraphemeCluster(text));
    }
    image.setDevicePixelRatio(scale);
    return TextImage {image, QSizeF(points, points)};
}

QRectF imageContentBounds(const QImage& image)
{
    if (image.isNull())
        return {};
    // Colours are multiplied by alpha in this format, so a fully transparent pixel is the word 0
    // and one comparison tests it.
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

QWidget* findTabBarView(QWidget* view)
{
    return findSubview(view, [](QWidget* widget) {
        return QString::fromLatin1(widget->metaObject()->className()).contains(QLatin1String("TabBar"));
    });
}
