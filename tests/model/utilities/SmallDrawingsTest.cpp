/*
 * Draws into images in memory and reads back sizes, bounds or single pixels, and searches a small
 * widget tree for its tab bar.
 */
#include "model/utilities/SmallDrawings.h"

#include "model/utilities/SharedObjects.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

TEST(SmallDrawingsTest, textImageIsSizedByFontAndScale)
{
    // The pixel size depends on this shared scale, so it is set here first: 21.6 × 2 = 43.2, which
    // needs 44 whole pixels.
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
    // The size is the last drawn pixel minus the first, 245 - 10 = 235, one less than the 236
    // pixels filled.
    EXPECT_EQ(imageContentBounds(image), QRectF(10, 10, 235, 235));

    QImage empty(20, 30, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // With nothing drawn the size is negative, so callers can't take the result for a usable
    // rectangle without checking it.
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
    // The icon is half the target's size, so blue in the far corner shows that it was scaled up
    // and that the badge leaves this corner free.
    EXPECT_EQ(canvas.pixelColor(63, 0), QColor(Qt::blue));
}

TEST(SmallDrawingsTest, tabBarIsFoundDepthFirst)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QWidget;
    auto* nested = new QWidget(first);
    auto* tabs = new QTabBar(nested);
    layout->addWidget(first);
    layout->addWidget(new QTabBar);
    // A search level by level would meet the second tab bar first, as it is a direct child of the
    // window.
    EXPECT_EQ(findTabBarView(&window), tabs);
    // The starting widget itself is not a candidate, only those below it.
    EXPECT_EQ(findTabBarView(tabs), nullptr);
    EXPECT_EQ(findTabBarView(nullptr), nullptr);
}
