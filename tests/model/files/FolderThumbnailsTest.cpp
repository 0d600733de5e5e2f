/*
 * Checks the pictures that FolderThumbnails composes for a folder, from the layout arithmetic up
 * to a finished image. The layout tests pass plain rectangles and compare numbers, while the
 * selection and composing tests write real PNG files into a temporary folder. Those files get
 * explicit modification times, because the order of the children and the later check for changed
 * sources are judged by them. The last test follows one picture through composing, encoding its
 * sources, decoding them and noticing that a child changed.
 */
#include "model/files/FolderThumbnails.h"

#include "model/utilities/SharedObjects.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

namespace {

// UTIME_OMIT leaves the access time alone, so just the modification time moves, to a whole second.
// A failed ASSERT_EQ returns from this helper alone; the calling test carries on.
void setModified(const QString& path, qint64 secondsAgo)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString writePhoto(const TempDir& dir, const QString& name, QColor color, qint64 secondsAgo)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    // The time is set after saving, since writing the file stamps it with the present.
    setModified(path, secondsAgo);
    return path;
}

void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(FolderThumbnails, gridPlacesOneWithMarginsAndCentresAThirdBelow)
{
    const QRectF content(0, 0, 100, 50);
    const auto one = FolderThumbnails::gridPlacements(1, content);
    ASSERT_EQ(one.size(), 1);
    // A single item is inset by 7% of each side: 7 of 100 and 3.5 of 50, which leaves 86 × 43.
    expectRect(one[0].frame, QRectF(7, 3.5, 86, 43));

    const auto three = FolderThumbnails::gridPlacements(3, content);
    ASSERT_EQ(three.size(), 3);
    // gap 2, cells 49 × 24, top row at the larger y.
    expectRect(three[0].frame, QRectF(0, 26, 49, 24));
    expectRect(three[1].frame, QRectF(51, 26, 49, 24));
    // The third cell is alone in its row and sits in the middle: (100 − 49) ÷ 2 = 25.5.
    expectRect(three[2].frame, QRectF(25.5, 0, 49, 24));
    EXPECT_EQ(FolderThumbnails::gridPlacements(4, content).size(), 4);
}

TEST(FolderThumbnails, stackFansTheNewestRightTiltedClockwise)
{
    const QRectF content(0, 0, 100, 50);
    const auto two = FolderThumbnails::stackPlacements(2, content);
    ASSERT_EQ(two.size(), 2);
    const double side = 0.96 * 50;
    EXPECT_NEAR(two[0].frame.width(), side, 1e-9);
    EXPECT_GT(two[0].frame.x(), two[1].frame.x());
    // With y growing upwards a negative angle turns clockwise, so the item at index 0, the one
    // further right, leans 13° clockwise and the other leans as far the opposite way.
    EXPECT_NEAR(two[0].rotation, -13.0 * M_PI / 180.0, 1e-12);
    EXPECT_NEAR(two[1].rotation, 13.0 * M_PI / 180.0, 1e-12);

    const auto three = FolderThumbnails::stackPlacements(3, content);
    // The middle one sits higher than the outer ones.
    EXPECT_GT(three[1].frame.y(), three[0].frame.y());
    EXPECT_NEAR(three[1].rotation, 0.0, 1e-12);
    const auto one = FolderThumbnails::stackPlacements(1, content);
    EXPECT_EQ(one[0].frame.center(), content.center());
}

TEST(FolderThumbnails, marginsAreCutToTheOpaquePart)
{
    QImage clear(50, 50, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Without a single opaque pixel there is nothing to cut to, and the image keeps its full size.
    EXPECT_EQ(FolderThumbnails::trimTransparentMargins(clear).size(), QSize(50, 50));

    QImage dot = clear;
    dot.setPixelColor(20, 30, Qt::red);
    const QImage cut = FolderThumbnails::trimTransparentMargins(dot);
    // One pixel has no distance between its extremes, so its margin is zero as well.
    EXPECT_EQ(cut.size(), QSize(1, 1));
    EXPECT_EQ(cut.pixelColor(0, 0), QColor(Qt::red));

    QImage box = clear;
    for (int y = 10; y <= 20; ++y)
        for (int x = 10; x <= 40; ++x)
            box.setPixelColor(x, y, Qt::blue);
    // The box is 30 wide between its extremes: a margin of 1.8 pixels, rounded outwards.
    EXPECT_EQ(FolderThumbnails::trimTransparentMargins(box).size(), QSize(35, 15));
}

TEST(FolderThumbnails, childrenAreTheNewestVisibleFiles)
{
    TempDir dir;
    writePhoto(dir, "old.png", Qt::red, 3000);
    writePhoto(dir, "new.png", Qt::green, 10);
    writePhoto(dir, ".hidden.png", Qt::blue, 1);
    dir.mkdir("sub");
    dir.write("listed.png", "x");
    // Linux file managers hide the names listed in a .hidden file, one per line. listed.png is
    // newer than both expected photos, so it would come first if the list were ignored.
    dir.write(".hidden", "listed.png\n");
    const auto children = FolderThumbnails::selectChildren(QUrl::fromLocalFile(dir.path()), 24);
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].url.fileName(), QStringLiteral("new.png"));
    EXPECT_EQ(children[1].url.fileName(), QStringLiteral("old.png"));
    EXPECT_EQ(FolderThumbnails::selectChildren(QUrl::fromLocalFile(dir.path()), 1).size(), 1);
    EXPECT_TRUE(FolderThumbnails::selectChildren(QUrl::fromLocalFile(dir.filePath("missing")), 24).isEmpty());
}

TEST(FolderThumbnails, aComposedPictureRecordsItsChildrenUntilOneChanges)
{
    TempDir dir;
    const QString red = writePhoto(dir, "red.png", Qt::red, 100);
    writePhoto(dir, "green.png", Qt::green, 50);
    // This becomes the newest file in the folder, yet the sources below must number two: a file
    // that has no picture of its own is not recorded.
    dir.write("notes.txt", "only an icon");
    setModified(dir.filePath("notes.txt"), 1);

    QImage base(64, 64, QImage::Format_ARGB32);
    base.fill(Qt::yellow);
    // The first pictures load the image plugins, which on a busy machine alone can outlast the time
    // limit of one picture.
    FolderThumbnails::makeFolderThumbnail(QUrl::fromLocalFile(dir.path()), base, QSizeF(64, 64), true);
    const auto [image, sources]
        = FolderThumbnails::makeFolderThumbnail(QUrl::fromLocalFile(dir.path()), base, QSizeF(64, 64), true);
    ASSERT_TRUE(image);
    const double scale = thumbnailBackingScale().value();
    EXPECT_EQ(image->size(), QSize(int(64 * scale), int(64 * scale)));
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->size(), 2);
    EXPECT_TRUE(sources->contains(red));
    EXPECT_TRUE(FolderThumbnails::sourcesAreCurrent(*sources));

    const auto encoded = FolderThumbnails::encodeSources(*sources);
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(encoded->startsWith("bplist00"));
    EXPECT_EQ(FolderThumbnails::decodeSources(*encoded), sources);
    EXPECT_FALSE(FolderThumbnails::decodeSources("garbage"));

    // The same pixels are written again, so what gives the change away is the modification time,
    // which moves from 100 seconds ago to 5.
    writePhoto(dir, "red.png", Qt::red, 5);
    EXPECT_FALSE(FolderThumbnails::sourcesAreCurrent(*sources));
    QFile::remove(red);
    EXPECT_FALSE(FolderThumbnails::sourcesAreCurrent(*sources));
    // With no sources there is nothing that could have changed, so an empty set counts as current.
    EXPECT_TRUE(FolderThumbnails::sourcesAreCurrent({}));

    // A folder of sub-folders only gives nothing to compose.
    TempDir folders;
    folders.mkdir("a");
    EXPECT_FALSE(FolderThumbnails::makeFolderThumbnail(
        QUrl::fromLocalFile(folders.path()), base, QSizeF(64, 64), false)
                     .first);
}

} // namespace
