#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

// Small drawings shared by the views. Main thread unless said otherwise.

// Draws `icon` into `rect`, then the desktop's symbolic-link emblem over it when the icon theme has
// one. Answers true.
bool iconWithAliasBadge(QPainter& painter, const QImage& icon, const QRectF& rect);

// An image of the first character (grapheme cluster) of `text` at `fontSize` points, drawn at the
// thumbnail backing scale; none for empty text. Any thread.
struct TextImage
{
    QImage image; // side × side pixels
    QSizeF size; // in points: font size × 1.35 square
};
std::optional<TextImage> renderTextImage(const QString& text, double fontSize);

// The first grapheme cluster of `text`, so that a composed emoji stays whole.
QString firstGraphemeCluster(const QString& text);

// The bounds of the pixels of `image` that are not fully transparent, in pixels: (minX, minY,
// maxX − minX, maxY − minY); an image without one gives (w, h, −w, −h). Any thread.
QRectF imageContentBounds(const QImage& image);

// The first descendant of `view`, depth first, whose class name contains "TabBar"; none when none.
QWidget* findTabBarView(QWidget* view);
