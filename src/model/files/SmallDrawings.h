#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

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

// Overlapping tag circles in a row, from the painter's origin: style 0 filled, 1 half filled, 2
// hollow. `offset` moves styles 0 and 2 right when `useOffset` is set. In a right-to-left interface
// the first colour takes the rightmost slot.
void drawTagCircles(QPainter& painter, const QList<QColor>& colors, int style, double diameter,
    bool useOffset, double offset);
void drawTagCircles(QPainter& painter, const QList<QColor>& colors, int style, double diameter,
    bool useOffset, double offset, bool rightToLeft);

// The swatch of palette colour `colorNumber` in a circle of side `size`: the dark variant in the
// upper left half, the light one in the lower right, so a colour that changes with the appearance
// shows both; number 0 (the custom colour) is a colour wheel drawn behind what is there. Answers true.
bool drawColorSwatch(QPainter& painter, int colorNumber, const QRectF& rect, double size);

