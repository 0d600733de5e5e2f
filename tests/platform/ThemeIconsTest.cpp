#include "platform/ThemeIcons.h"

#include <gtest/gtest.h>

TEST(ThemeIcons, eachKindOfDeviceHasAPictureOfItsOwn)
{
    QList<QImage> pictures;
    for (const QString kind : {"iphone", "ipad", "ipodtouch", "applewatch", "appletv"}) {
        const QStringList names = ThemeIcons::namesForSymbol(kind);
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.first(), ":/devices/" + kind + ".svg");
        const std::optional<QImage> picture = ThemeIcons::image(names, 32);
        ASSERT_TRUE(picture) << kind.toStdString();
        EXPECT_EQ(picture->size(), QSize(32, 32));
        // Something is drawn, and it is not another kind's picture.
        EXPECT_NE(picture->convertToFormat(QImage::Format_ARGB32), QImage(32, 32, QImage::Format_ARGB32));
        for (const QImage& other : std::as_const(pictures))
            EXPECT_NE(*picture, other) << kind.toStdString();
        pictures.append(*picture);
    }
    // A picture that is not among the resources falls through to the theme's names.
    EXPECT_FALSE(ThemeIcons::image({":/devices/none.svg"}, 32));
}
