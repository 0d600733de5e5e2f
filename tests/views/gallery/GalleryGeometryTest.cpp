#include "views/gallery/GalleryGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace GalleryGeometry;

namespace {

struct FitCase
{
    QSizeF image;
    QSizeF contentArea;
    std::optional<float> zoom;
    QSizeF drawn;
    float actual;
};

} // namespace

TEST(GalleryGeometry, picturesFitWithinNinetyPercentAndNeverGrowUnlessZoomed)
{
    const FitCase cases[] = {
        // A large photograph in a 1000 × 700 area: bounded by 900 × 496.8.
        {{4000, 3000}, {1000, 700}, std::nullopt, {662.4, 496.8}, 0.1656f},
        // A small one keeps its own size.
        {{100, 50}, {1000, 700}, std::nullopt, {100, 50}, 1.f},
        // A tiny one is not enlarged even though the height bound is at least 160.
        {{20, 10}, {1000, 700}, std::nullopt, {20, 10}, 1.f},
        // Zoomed: the picture's size times the zoom, whatever the area.
        {{400, 300}, {1000, 700}, 2.f, {800, 600}, 2.f},
    };
    for (const FitCase& c : cases) {
        Zoom zoom;
        zoom.zoom = c.zoom;
        const QSizeF window = windowSizeFor(c.contentArea, 0);
        const QSizeF drawn = drawnSize(c.image, zoom, c.contentArea, window);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 0.01) << c.image.width();
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 0.01) << c.image.width();
        EXPECT_NEAR(measuredZoom(drawn, c.image), c.actual, 0.0001) << c.image.width();
    }
    EXPECT_EQ(windowSizeFor({1000, 700}, 0), QSizeF(1000, 552));
    EXPECT_EQ(windowSizeFor({1000, 700}, 18), QSizeF(1000, 534));
    EXPECT_EQ(measuredZoom({0, 0}, {0, 0}), 1.f);
}

TEST(GalleryGeometry, theRefitCentresWhatFitsAndStopsPansAtTheEdges)
{
    const QSizeF area(1000, 700);
    const QSizeF window = windowSizeFor(area, 0);
    // A picture that fits comes back to the middle.
    EXPECT_EQ(refitOffset({120, -40}, {600, 400}, area, window), QSizeF(0, 0));
    // Twice as wide as the area at zoom 2: half the overflow either way.
    EXPECT_EQ(refitOffset({5000, 0}, {2000, 400}, area, window), QSizeF(500, 0));
    EXPECT_EQ(refitOffset({-5000, 0}, {2000, 400}, area, window), QSizeF(-500, 0));
    // Vertically the bound is the preview's usable height.
    EXPECT_EQ(refitOffset({0, 900}, {600, 752}, area, window), QSizeF(0, 100));
    EXPECT_EQ(refitOffset({30, -20}, {2000, 752}, area, window), QSizeF(30, -20));
}

TEST(GalleryGeometry, theWheelZoomsByATenthRoundedAndBounded)
{
    struct Case
    {
        float from;
        int delta;
        std::optional<float> to;
    } cases[] = {
        {1.f, 120, 1.1f},
        {1.1f, 120, 1.21f},
        {1.f, -120, 0.9f},
        {0.5f, -120, 0.45f},
        {1.f, 0, std::nullopt},
        // Never beyond the steps' range: a spun wheel cannot ask for an unbounded picture.
        {12.f, 120, 12.f},
        {0.05f, -120, 0.05f},
    };
    for (const Case& c : cases) {
        const auto result = wheelZoom(c.from, c.delta);
        ASSERT_EQ(result.has_value(), c.to.has_value()) << c.from;
        if (result)
            EXPECT_NEAR(*result, *c.to, 1e-5) << c.from << " " << c.delta;
    }
}

TEST(GalleryGeometry, zoomButtonsMoveToTheNextStepAndStopAtTheEnds)
{
    struct Case
    {
        float from;
        float out;
        float in;
    } cases[] = {
        {1.f, 0.666667f, 1.5f},
        {0.1656f, 0.125f, 0.166667f},
        {0.01f, 0.05f, 0.05f},
        {12.f, 8.f, 12.f},
        {20.f, 12.f, 12.f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(zoomOutStep(c.from), c.out) << c.from;
        EXPECT_FLOAT_EQ(zoomInStep(c.from), c.in) << c.from;
    }
}

TEST(GalleryGeometry, thePercentageKeepsFiveCharacters)
{
    const std::pair<float, const char*> cases[]
        = {{1.f, "100.0%"}, {0.5f, "50.00%"}, {12.5f, "1250%"}, {0.0625f, "6.250%"}, {2.f, "200.0%"}};
    for (const auto& [zoom, text] : cases)
        EXPECT_EQ(percentText(zoom), QString::fromLatin1(text)) << zoom;
}

TEST(GalleryGeometry, carouselCardsSitOnACircleAndADragTurnsByHundredPoints)
{
    // Three cards at rest at 0: card 0 in front, full size.
    const Card front = carouselCard(0, 3, 0);
    EXPECT_DOUBLE_EQ(front.scale, 1);
    EXPECT_DOUBLE_EQ(front.opacity, 0.9);
    EXPECT_DOUBLE_EQ(front.x, 0);
    const Card other = carouselCard(1, 3, 0);
    EXPECT_DOUBLE_EQ(std::abs(other.distance), 1);
    EXPECT_LT(other.z, front.z);
    EXPECT_NEAR(std::abs(other.x), 200 * std::sin(2 * M_PI / 3), 1e-9);

    // 100 points to the left without a flick: one card on, card 2 in front.
    const double rest = carouselRest(0, -100, 3);
    EXPECT_DOUBLE_EQ(rest, -1);
    EXPECT_DOUBLE_EQ(carouselCard(2, 3, rest).distance, 0);
    // Half-way rounds away from zero, and the rest wraps into [-n/2, n/2].
    EXPECT_DOUBLE_EQ(carouselRest(0, 150, 4), 2);
    EXPECT_DOUBLE_EQ(carouselRest(1, 200, 3), 0);
    // Without cards a drag turns nothing (and divides by nothing).
    EXPECT_DOUBLE_EQ(carouselRest(0.5, 300, 0), 0.5);
}

TEST(GalleryGeometry, filmsKeepTheirShapeWithinThreeQuartersToFourWide)
{
    struct Case
    {
        double width, height, sampleAspect;
        int rotation;
        double aspect;
    } cases[] = {
        {1920, 1080, 0, 0, 16.0 / 9.0},
        // A portrait film stored lying down: 0.5625, raised to 0.75.
        {1920, 1080, 1, 90, 0.75},
        {1920, 1080, 1, -90, 0.75},
        {8000, 1000, 0, 0, 4.0},
        // Anamorphic pixels widen the picture.
        {720, 576, 64.0 / 45.0, 0, 720 * 64.0 / 45.0 / 576},
        {0, 0, 0, 0, 16.0 / 9.0},
        {640, 0, 1, 0, 16.0 / 9.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(videoAspect(c.width, c.height, c.sampleAspect, c.rotation), c.aspect, 1e-9) << c.width;
    const QSizeF frame = videoFrame(800, 300, 16.0 / 9.0);
    EXPECT_NEAR(frame.width(), 533.333, 0.001);
    EXPECT_NEAR(frame.height(), 300, 0.001);
}

TEST(GalleryGeometry, theStripPaneGrowsWithTheFontAndTheStatusLine)
{
    EXPECT_DOUBLE_EQ(stripPaneHeight(0, false), 181);
    EXPECT_DOUBLE_EQ(stripPaneHeight(13, true), 2.5 * 13 + 181 + 18);
    EXPECT_DOUBLE_EQ(supplementHeight(true, false), 18);
    EXPECT_DOUBLE_EQ(supplementHeight(true, true), 0);
}
