/*
 * Drives Thumbnailer with pictures, documents and films written into a temporary folder, and
 * checks which type of representation comes back, its size and its colour. The helpers make
 * sources of known colours, and request() asks for a box of 128 pixels a side unless told
 * otherwise, so expected sizes can be worked out by hand. bestRepresentation is called straight
 * from the test body and may give nothing. boundedRepresentation also takes a time limit, is
 * called inside runOffMainThread and answers with a kind: a representation, a failure or a
 * timeout.
 */
#include "platform/Thumbnailer.h"

#include "platform/FileSystem.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = Thumbnailer::QLBoundedResult::Kind;

// One bit per pixel, each an index into the two-entry colour table; filling with 0 makes the whole
// picture the first entry, red.
QImage paletteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(220, 40, 40), qRgb(0, 0, 255)});
    image.fill(0);
    return image;
}

// The left half is red and the right half blue, so a pixel at a quarter of the width is well
// inside the red.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(30, 120, 200));
    painter.fillRect(QRect(0, 0, width / 2, height), QColor(220, 40, 40));
    return image;
}

QString writeImage(const TempDir& dir, const QString& name, const QImage& image, const char* format)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

QString writePdf(const TempDir& dir, const QString& name)
{
    // The upper half of the page is black, which puts the pixel sampled at a quarter of the height
    // inside it. Ending the painter finishes the document, so the path returned names a complete
    // file.
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    painter.end();
    return path;
}

QString truncatedCopy(const TempDir& dir, const QString& source, const QString& name)
{
    // Keeps the first half of the bytes: the beginning still looks like the right format, but
    // whatever the format stores at its end is gone, such as the cross-reference table of a PDF.
    QFile file(source);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return dir.write(name, bytes.left(bytes.size() / 2));
}


// 64 points at a scale of 2 make a box of 128 x 128 pixels.
Thumbnailer::Request request(const QString& path, double points = 64.0)
{
    Thumbnailer::Request request;
    request.path = path;
    request.size = QSizeF(points, points);
    request.scale = 2.0;
    return request;
}

class ThumbnailerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The offscreen platform knows no icon folders of the desktop.
        QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    TempDir dir;
};

TEST_F(ThumbnailerTest, contentOfImagesDocumentsAndFilmsFitsTheRequestedSize)
{
    struct Case
    {
        QString path;
        QSize expected;
        QColor colorAtLeftQuarter;
    };
    // The longer side shrinks to 128 and the other follows: 3000 x 2000 gives 2000 * 128 / 3000 =
    // 85, 50 x 300 gives 50 * 128 / 300 = 21, and an A4 page of 210 x 297 mm gives about 91. A
    // picture smaller than the box, such as 40 x 20, is not enlarged.
    const Case cases[] = {
        {writeImage(dir, "photo.jpg", photo(3000, 2000), "JPEG"), QSize(128, 85), QColor(220, 40, 40)},
        {writeImage(dir, "tall.png", photo(50, 300), "PNG"), QSize(21, 128), QColor(220, 40, 40)},
        {writeImage(dir, "small.png", photo(40, 20), "PNG"), QSize(40, 20), QColor(220, 40, 40)},
        // A picture of two colours is stored with a one-bit palette, which a scaled decode must keep.
        {writeImage(dir, "palette.png", paletteImage(300, 300), "PNG"), QSize(128, 128), QColor(220, 40, 40)},
        {writePdf(dir, "paper.pdf"), QSize(91, 128), QColor(0, 0, 0)},
        {writeVideo(dir, "film.avi", 30), QSize(128, 96), QColor(255, 0, 0)},
    };
    Thumbnailer thumbnailer;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString());
        ASSERT_FALSE(entry.path.isEmpty());
        const auto representation = thumbnailer.bestRepresentation(request(entry.path));
        ASSERT_TRUE(representation);
        EXPECT_EQ(representation->type, Thumbnailer::Thumbnail);
        EXPECT_NEAR(representation->image.width(), entry.expected.width(), 1);
        EXPECT_NEAR(representation->image.height(), entry.expected.height(), 1);
        // The sample is taken away from edges and from the border between the halves. The
        // tolerance of 40 leaves room for lossy formats and scaling, yet still tells red, blue and
        // black apart.
        const QColor seen = representation->image.pixelColor(
            representation->image.width() / 4, representation->image.height() / 4);
        EXPECT_NEAR(seen.red(), entry.colorAtLeftQuarter.red(), 40);
        EXPECT_NEAR(seen.green(), entry.colorAtLeftQuarter.green(), 40);
        EXPECT_NEAR(seen.blue(), entry.colorAtLeftQuarter.blue(), 40);
    }
}

// Items whose names are not UTF-8, each beside a look-alike that is no picture: the thumbnail is
// drawn from the item itself, and a name without an extension is typed by the item's own contents.
TEST_F(ThumbnailerTest, itemsWhoseNamesAreNotUtf8AreDrawnFromThemselves)
{
    QFile made(writePdf(dir, "made.pdf"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    QFile image(writeImage(dir, "made.png", photo(40, 20), "PNG"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    struct Case
    {
        QByteArray name;
        QByteArray contents;
        QSize expected;
    };
    // In UTF-8 the byte E9 must be followed by two continuation bytes; here a dot or the end of
    // the name follows, so neither name is valid.
    const Case cases[] = {
        {"paper\xe9.pdf", made.readAll(), QSize(91, 128)},
        {"photo\xe9", image.readAll(), QSize(40, 20)},
    };
    Thumbnailer thumbnailer;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        const QString path = dir.write(decodedFileName(entry.name), entry.contents);
        // The look-alike bears the name as it would be displayed, so a thumbnailer that opened the
        // displayed name would find plain text instead of the picture.
        dir.write(displayedFileName(decodedFileName(entry.name)), "the look-alike's words");
        const auto representation = thumbnailer.bestRepresentation(request(path));
        ASSERT_TRUE(representation);
        EXPECT_EQ(representation->type, Thumbnailer::Thumbnail);
        EXPECT_NEAR(representation->image.width(), entry.expected.width(), 1);
        EXPECT_NEAR(representation->image.height(), entry.expected.height(), 1);
    }
}

TEST_F(ThumbnailerTest, unreadableContentFallsBackToTheIconOfItsType)
{
    const QString pdf = writePdf(dir, "whole.pdf");
    const QString film = writeVideo(dir, "whole.avi", 30);
    const QString fifo = dir.filePath("pipe.jpg");
    // Opening a pipe for reading normally blocks until a writer comes, and none comes here. The
    // loop below demands a representation for it too, so waiting on it until the time runs out
    // would fail the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString paths[] = {
        dir.write("garbage.jpg", QByteArray(5000, 'x')),
        dir.write("empty.png"),
        dir.write("empty.pdf"),
        dir.write("notes.unknownextension", "just some text"),
        truncatedCopy(dir, pdf, "truncated.pdf"),
        truncatedCopy(dir, film, "truncated.avi"),
        dir.write("garbage.avi", QByteArray(100000, '\x42')),
        fifo,
        dir.mkdir("folder"),
        dir.filePath("missing.jpg"),
    };
    Thumbnailer thumbnailer;
    runOffMainThread([&] {
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            const auto result = thumbnailer.boundedRepresentation(request(path), 20.0);
            // A fatal assertion leaves only the lambda, which skips the paths that remain.
            ASSERT_EQ(result.kind, Kind::Representation);
            // A truncated document may still show what was readable; nothing else yields content.
            if (!path.contains(u"truncated")) {
                EXPECT_EQ(result.representation->type, Thumbnailer::Icon);
                EXPECT_EQ(result.representation->image.size(), QSize(128, 128));
            }
        }
    });
}

TEST_F(ThumbnailerTest, requestsAskingOnlyForContentFailWithoutIt)
{
    Thumbnailer thumbnailer;
    // The icon is not among the types asked for, so garbage must end in Failed here, where the
    // same content in a request of the default types falls back to an icon.
    Thumbnailer::Request onlyContent = request(dir.write("garbage.jpg", QByteArray(100, 'x')));
    onlyContent.representationTypes = Thumbnailer::LowQualityThumbnail;
    Thumbnailer::Request lowQuality = request(writeImage(dir, "a.png", photo(10, 10), "PNG"));
    lowQuality.representationTypes = Thumbnailer::LowQualityThumbnail;
    runOffMainThread([&] {
        EXPECT_EQ(thumbnailer.boundedRepresentation(onlyContent, 20.0).kind, Kind::Failed);
        const auto result = thumbnailer.boundedRepresentation(lowQuality, 20.0);
        ASSERT_EQ(result.kind, Kind::Representation);
        EXPECT_EQ(result.representation->type, Thumbnailer::LowQualityThumbnail);
    });
}

TEST_F(ThumbnailerTest, aRequestThatRunsOutOfTimeIsCancelledAndAnswersTimedOut)
{
    const QString path = writeImage(dir, "big.jpg", photo(3000, 2000), "JPEG");
    Thumbnailer thumbnailer;
    runOffMainThread([&] {
        const auto start = std::chrono::steady_clock::now();
        // With no time at all the answer must be TimedOut, and it must come promptly rather than
        // after the large picture has been decoded.
        EXPECT_EQ(thumbnailer.boundedRepresentation(request(path), 0.0).kind, Kind::TimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        // The generator stays usable after a request it dropped.
        EXPECT_EQ(thumbnailer.boundedRepresentation(request(path), 20.0).kind, Kind::Representation);
    });

    // The flag is already set before the call, so even a picture that can be drawn yields nothing.
    Thumbnailer::CancelFlag cancelled {true};
    EXPECT_FALSE(thumbnailer.bestRepresentation(request(path), &cancelled));
}

} // namespace
