/*
 * Checks the small-drawing helpers by rendering into in-memory images and reading back sizes,
 * colours and alpha. Tests that paint start from a filled canvas and close their painter, by scope
 * or by end(), before reading pixels. imageContentBounds, tested here itself, also serves the
 * other tests as a probe for whether and where something was drawn. Thresholds instead of exact
 * colours leave room for smoothed edges.
 */
#include "model/files/SmallDrawings.h"

#include "model/utilities/SharedObjects.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

TEST(SmallDrawingsTest, textImageIsSizedByFontAndScale)
{
    // The pixel size depends on this shared scale, so the test sets it first: a width of 21.6 at
    // scale 2 is 43.2 pixels, which needs the 44 expected below.
    thumbnailBackingScale().setValue(2.0);
    const auto image = renderTextImage(QStringLiteral("A"), 16);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->image.width(), 44);
    EXPECT_EQ(image->image.height(), 44);
    EXPECT_DOUBLE_EQ(image->size.width(), 21.6);
    EXPECT_FALSE(renderTextImage(QString(), 16).has_value());
    EXPECT_GT(imageContentBounds(image->image).width(), 0) << "something was drawn";
}

TEST(SmallDrawingsTest, onlyTheFirstGraphemeIsDrawn)
{
    // Two code points, a thumb and a skin tone, that take four UTF-16 units: cutting by unit or by
    // code point would split them.
    const QString thumbsUp = QString::fromUcs4(U"\U0001F44D\U0001F3FD", 2);
    EXPECT_EQ(firstGraphemeCluster(thumbsUp + QStringLiteral("more")), thumbsUp);
    EXPECT_EQ(firstGraphemeCluster(QStringLiteral("e\u0301x")), QStringLiteral("e\u0301"));
}

TEST(SmallDrawingsTest, contentBoundsOfAnImageWithAMargin)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(10, 10, 236, 236), Qt::red);
    }
    // The size is the distance from the first to the last drawn pixel, not their count: columns 10
    // to 245 give 235.
    EXPECT_EQ(imageContentBounds(image), QRectF(10, 10, 235, 235));

    QImage empty(20, 30, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // With nothing drawn the origin is the image's far corner and the size is negative, so a width
    // above 0 means that content was found.
    EXPECT_EQ(imageContentBounds(empty), QRectF(20, 30, -20, -30));
}

TEST(SmallDrawingsTest, aliasBadgeDrawsTheIcon)
{
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_TRUE(iconWithAliasBadge(painter, icon, QRectF(0, 0, 64, 64)));
    painter.end();
    // The top right corner is blue only if the 32 pixel icon was scaled up to the whole target and
    // the badge left that corner free.
    EXPECT_EQ(canvas.pixelColor(63, 0), QColor(Qt::blue));
}

namespace {

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage does not initialise its pixels, so without this fill the alpha and bounds checks
    // would read arbitrary data.
    image.fill(Qt::transparent);
    return image;
}

// The colour at the centre of circle slot `slot` of the row drawn by drawTagCircles.
QColor slotCentre(const QImage& image, double diameter, int slot)
{
    // Neighbouring circles lie a radius plus 1 apart: for diameter 16 the step is 9 and the
    // centres read are x = 8, 17 and 26. The next circle starts just past the centre before it,
    // which stays uncovered.
    const double step = diameter / 2 + 1;
    return image.pixelColor(int(step * slot + diameter / 2 + 0.5), int(diameter / 2 + 0.5));
}

} // namespace

TEST(SmallDrawingsTest, tagCirclesOverlapInOrderAndMirrorRightToLeft)
{
    const QList<QColor> colors {Qt::red, Qt::green, Qt::blue};
    for (const bool rightToLeft : {false, true}) {
        QImage image = blankImage(60, 20);
        {
            QPainter painter(&image);
            drawTagCircles(painter, colors, 0, 16, false, 0, rightToLeft);
        }
        // The last circle drawn covers the overlap; the slot centres show each circle's own colour.
        const QColor first = slotCentre(image, 16, rightToLeft ? 2 : 0);
        const QColor last = slotCentre(image, 16, rightToLeft ? 0 : 2);
        EXPECT_GT(first.red(), 200) << rightToLeft;
        EXPECT_LT(first.blue(), 60) << rightToLeft;
        EXPECT_GT(last.blue(), 200) << rightToLeft;
    }
    QImage empty = blankImage(20, 20);
    {
        QPainter painter(&empty);
        drawTagCircles(painter, {}, 0, 16, false, 0, false);
    }
    EXPECT_EQ(imageContentBounds(empty).width(), -20) << "no colours draw nothing";
}

TEST(SmallDrawingsTest, tagCircleStylesAndOffset)
{
    // Hollow circles are faint inside; the half style fills its right half only.
    QImage hollow = blankImage(20, 20);
    QImage half = blankImage(20, 20);
    QImage moved = blankImage(40, 20);
    {
        QPainter a(&hollow);
        drawTagCircles(a, {Qt::red}, 2, 16, false, 0, false);
        QPainter b(&half);
        drawTagCircles(b, {Qt::red}, 1, 16, true, 10, false);
        QPainter c(&moved);
        drawTagCircles(c, {Qt::red}, 0, 16, true, 10, false);
    }
    EXPECT_LT(hollow.pixelColor(8, 8).alpha(), 60);
    EXPECT_GT(half.pixelColor(12, 8).alpha(), 150);
    EXPECT_LT(half.pixelColor(4, 8).alpha(), 60);
    // The offset is 10; one pixel less is allowed for a soft edge.
    EXPECT_GE(imageContentBounds(moved).x(), 9) << "filled circles honour the offset";
    EXPECT_LT(imageContentBounds(half).x(), 4) << "the half style ignores the offset";
}

TEST(SmallDrawingsTest, colourSwatchShowsDarkAndLightHalvesAndTheWheelForTheCustomColour)
{
    QImage swatch = blankImage(20, 20);
    {
        QPainter painter(&swatch);
        EXPECT_TRUE(drawColorSwatch(painter, 5, QRectF(0, 0, 20, 20), 20));
    }
    EXPECT_EQ(swatch.pixelColor(5, 5).rgb(), QColor(255, 69, 58).rgb()) << "upper left is the dark variant";
    // The two points lie on either side of the diagonal from lower left to upper right.
    EXPECT_EQ(swatch.pixelColor(15, 15).rgb(), QColor(255, 59, 48).rgb()) << "lower right is the light one";

    QImage wheel = blankImage(20, 20);
    wheel.fill(Qt::black);
    {
        QPainter painter(&wheel);
        drawColorSwatch(painter, 0, QRectF(0, 0, 20, 20), 20);
    }
    EXPECT_EQ(wheel.pixelColor(10, 10), QColor(Qt::black)) << "the wheel goes behind what is drawn";
    QImage wheelAlone = blankImage(20, 20);
    {
        QPainter painter(&wheelAlone);
        drawColorSwatch(painter, 0, QRectF(0, 0, 20, 20), 20);
    }
    // On a transparent canvas the wheel does show, so the black pixel above was not kept merely
    // because nothing was drawn.
    EXPECT_GT(wheelAlone.pixelColor(10, 3).alpha(), 150);
}

