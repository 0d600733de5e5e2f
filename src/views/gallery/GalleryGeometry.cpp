/*
 * Works out sizes, zoom values and positions from the arguments alone and keeps nothing between
 * calls. The results fit together: windowSizeFor() gives the room, drawnSize() the picture's size
 * in it, measuredZoom() the scale that came out, and refitOffset() the pan that size allows. The
 * carousel and film functions stand apart from that chain.
 */
#include "views/gallery/GalleryGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GalleryGeometry {

double stripPaneHeight(double fontSize, bool supplement)
{
    return 2.5 * std::max(fontSize, 0.0) + 181 + (supplement ? 18 : 0);
}

double supplementHeight(bool showSupplement, bool isRemote)
{
    return showSupplement && !isRemote ? 18 : 0;
}

QSizeF windowSizeFor(QSizeF contentArea, double supplement)
{
    // Not clamped: a very low area gives a negative height, which drawnSize() withstands through
    // its floor of 160.
    return {contentArea.width(), contentArea.height() - 148 - supplement};
}

QSizeF drawnSize(QSizeF image, const Zoom& zoom, QSizeF contentArea, QSizeF windowSize)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {0, 0};
    if (zoom.fits()) {
        const double maxWidth = std::min(0.9 * contentArea.width(), image.width());
        // The floor of 160 cannot enlarge a small picture, because maxWidth is at most the image's
        // width and so holds the scale to 1. A 2000 by 1000 picture in an area 1000 wide with a
        // window 652 high gets min(0.45, 0.5868) and is drawn at 900 by 450.
        const double maxHeight = std::max(std::min(0.9 * windowSize.height(), image.height()), 160.0);
        const double scale = std::min(maxWidth / image.width(), maxHeight / image.height());
        return {image.width() * std::max(scale, 0.0), image.height() * std::max(scale, 0.0)};
    }
    // A locked zoom without a requested value counts as 1.
    const double z = zoom.factor();
    double width = image.width() * z;
    double height = image.height() * z;
    if (!std::isfinite(width))
        width = image.width();
    if (!std::isfinite(height))
        height = image.height();
    return {width, height};
}

float measuredZoom(QSizeF drawn, QSizeF image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return 1.f;
    return std::min(
        float(drawn.width()) / float(image.width()), float(drawn.height()) / float(image.height()));
}

QSizeF refitOffset(QSizeF offset, QSizeF drawn, QSizeF contentArea, QSizeF windowSize)
{
    auto clampAxis = [](double value, double drawnLength, double room) {
        if (room >= drawnLength)
            return 0.0;
        // A picture 1000 long in a room of 600 may move 200 either way, just until its edge meets
        // the room's.
        const double margin = (drawnLength - room) / 2;
        return std::clamp(value, -margin, margin);
    };
    return {clampAxis(offset.width(), drawn.width(), contentArea.width()),
        clampAxis(offset.height(), drawn.height(), windowSize.height())};
}

std::optional<float> wheelZoom(float actualZoom, int verticalDelta)
{
    if (verticalDelta == 0)
        return std::nullopt;
    // Only the sign of the delta counts, not its size. From 2 a notch up gives 2.2; from 0.05 a
    // notch down is clamped back to 0.05.
    float next = actualZoom * (verticalDelta > 0 ? 1.1f : 0.9f);
    // Hundredths above 1, five-hundredths below, rounded half away from zero.
    const float unit = actualZoom > 1 ? 100.f : 500.f;
    next = std::round(next * unit) / unit;
    return std::clamp(next, zoomValues.front(), zoomValues.back());
}

float zoomOutStep(float current)
{
    // The largest step strictly below, or the smallest one.
    for (auto it = zoomValues.rbegin(); it != zoomValues.rend(); ++it)
        if (*it < current)
            return *it;
    return zoomValues.front();
}

// Strictly above, so a zoom already on a step moves on: 1 gives 1.5, and 0.4, between two steps,
// gives 0.5.
float zoomInStep(float current)
{
    for (const float step : zoomValues)
        if (step > current)
            return step;
    return zoomValues.back();
}

QString percentText(float zoom)
{
    const float percent = zoom * 100.f;
    // Cut to five characters, not rounded: 0.666667 gives "66.66". A zoom of 12 leaves "1200.",
    // whose point is dropped below.
    QString text = QString::asprintf("%.4f", double(percent)).left(5);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text + u'%';
}

Card carouselCard(int id, int count, double position)
{
    Card card;
    if (count <= 0)
        return card;
    // The shorter way round the ring, signed. With 5 cards at position 0, card 4 is at distance 1,
    // not -4: scale 0.8, opacity 0.65.
    const double d = std::remainder(position - id, double(count));
    card.distance = d;
    card.scale = 1 - 0.2 * std::abs(d);
    card.opacity = 0.9 - 0.25 * std::abs(d);
    card.x = 200 * std::sin(2 * std::numbers::pi / count * d);
    card.z = 1 - 0.1 * std::abs(d);
    return card;
}

double carouselRest(double snapped, double predictedWidth, int count)
{
    // Nothing to turn: the arithmetic would divide by zero.
    if (count <= 0)
        return snapped;
    // A hundred points turn one card. From 1 with 5 cards, 250 points lead to 3.5, rounded to 4
    // and wrapped to -1, which again has card 4 in front.
    const double moved = snapped + predictedWidth / 100;
    return std::remainder(std::round(moved), double(count));
}

double videoAspect(double width, double height, double sampleAspect, int rotation)
{
    constexpr double wide = 16.0 / 9.0;
    // The sample aspect belongs to the stored width, so it is applied before a quarter turn swaps
    // the sides.
    if (sampleAspect > 0 && std::isfinite(sampleAspect))
        width *= sampleAspect;
    if (std::abs(rotation) % 180 == 90)
        std::swap(width, height);
    if (!(width > 0) || !(height > 0))
        return wide;
    const double ratio = std::abs(width / height);
    if (!std::isfinite(ratio) || ratio == 0)
        return wide;
    // A 1920 by 1080 film turned by 90 degrees has a ratio of 0.5625 and is shown at 0.75.
    return ratio <= 0.75 ? 0.75 : std::min(ratio, 4.0);
}

QSizeF videoFrame(double maxWidth, double maxHeight, double aspect)
{
    // The aspect must be above zero, as it is from videoAspect(). At 16/9 a box of 800 by 300
    // gives a frame about 533 by 300.
    const double width = std::max(std::min(maxWidth, maxHeight * aspect), 0.0);
    return {width, width / aspect};
}

} // namespace GalleryGeometry
