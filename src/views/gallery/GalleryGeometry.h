#pragma once

#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// The arithmetic of the gallery's preview: fitting, zoom steps, panning bounds, the wheel zoom, the
// carousel's cards and the film's frame. Pure functions, so the rules are tested without widgets.
namespace GalleryGeometry {

// The zoom steps, ascending; 1 is one image pixel per screen point.
inline constexpr std::array<float, 16> zoomValues {0.05f, 0.083333f, 0.125f, 0.166667f, 0.25f, 0.333333f,
    0.5f, 0.666667f, 1.f, 1.5f, 2.f, 3.f, 4.f, 6.f, 8.f, 12.f};

// Height of the strip pane under the preview: the thumbnails with their names and the status line.
double stripPaneHeight(double fontSize, bool supplement);
// The extra height of the status line under the names: shown in local folders with the supplement on.
double supplementHeight(bool showSupplement, bool isRemote);
// The preview's usable size in a gallery area of `contentArea`.
QSizeF windowSizeFor(QSizeF contentArea, double supplement);

struct Zoom
{
    // Requested zoom; none fits the image to the preview.
    std::optional<float> zoom;
    bool lockZoom = false;
    bool fits() const { return !zoom && !lockZoom; }
    float factor() const { return zoom.value_or(1.f); }
};

// The size the single image is drawn at: fitted (never above its own size) or zoomed.
QSizeF drawnSize(QSizeF image, const Zoom& zoom, QSizeF contentArea, QSizeF windowSize);
// The scale of `drawn` against the image's own size; 1 for an empty image.
float measuredZoom(QSizeF drawn, QSizeF image);
// The pan brought back within the image's edges: a picture that fits is centred, a larger one moves
// at most half its overflow either way.
QSizeF refitOffset(QSizeF offset, QSizeF drawn, QSizeF contentArea, QSizeF windowSize);

// The zoom after one wheel notch over the preview (up zooms in); none for a zero delta. Clamped to the
// range of the zoom steps, so a spun wheel never asks for an image of unbounded size.
std::optional<float> wheelZoom(float actualZoom, int verticalDelta);
// The zoom buttons: the next step below or above the zoom in force (the end step at the ends).
float zoomOutStep(float current);
float zoomInStep(float current);
// The percentage shown beside the zoom buttons ("100.0%", "50.00%", "1250%").
QString percentText(float zoom);

// One carousel card at rest or in motion.
struct Card
{
    double distance = 0; // signed, in cards, from the front position
    double scale = 1;
    double opacity = 0.9;
    double x = 0; // horizontal shift in points
    double z = 1; // stacking, higher in front
};
// The card `id` of `count` cards while the carousel stands at `position`.
Card carouselCard(int id, int count, double position);
// The resting position after a drag of `predictedWidth` points from `snapped`; `snapped` unchanged
// without cards.
double carouselRest(double snapped, double predictedWidth, int count);

// A film's shown aspect from its stored size, its sample aspect and its display rotation (degrees),
// kept within 0.75 to 4; 16/9 when the size tells nothing.
double videoAspect(double width, double height, double sampleAspect, int rotation);
// The film's frame in a box of `maxWidth` × `maxHeight`.
QSizeF videoFrame(double maxWidth, double maxHeight, double aspect);

} // namespace GalleryGeometry
