/*
 * Checks the pictures that stand for a file, from pure size arithmetic up to loading real files.
 * The geometry tests work on numbers and on images painted in memory. The loading tests write
 * files, describe each as a PreviewSubject and load it off the main thread, then look at
 * isThumbnail to tell content from an icon. A subject that yields no thumbnail must still yield an
 * image. The device test also changes the shared working folders and puts the earlier one back at
 * its end.
 */
#include "model/info/PreviewPictures.h"

#include "model/devices/IDeviceManager.h"
#include "model/files/FileItem.h"
#include "model/utilities/SharedObjects.h"
#include "support/FolderAfcClient.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>

using namespace PreviewPictures;

TEST(PreviewPicturesGeometry, heightsAndDivisorsFollowTheProportions)
{
    // The height is 293 × height / width: 410 × 205 gives 146.5. For 100 × 10000 that would be
    // 29300, so the cap of 8000 applies. A width of zero or less has no usable proportion and
    // gives 293. The divisor is the diagonal over the longer side, with 1.0 for 0 × 0, where the
    // division would be 0 / 0.
    const struct
    {
        QSizeF size;
        double height;
        double divisor;
    } cases[] = {
        {{1000, 1000}, 293, std::sqrt(2.0)},
        {{410, 205}, 146.5, std::hypot(410, 205) / 410},
        {{100, 10000}, 8000, std::hypot(100, 10000) / 10000},
        {{0, 500}, 293, std::hypot(0, 500) / 500},
        {{0, 0}, 293, 1.0},
        {{-5, 10}, 293, std::hypot(-5, 10) / 10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(previewHeight(c.size), c.height) << c.size.width() << "x" << c.size.height();
        EXPECT_DOUBLE_EQ(fitDivisor(c.size), c.divisor) << c.size.width() << "x" << c.size.height();
    }
}

TEST(PreviewPicturesGeometry, aLargeIconKeepsOnlyLargeRepresentationsButNeverTheLast)
{
    // Sizes below the wanted one are dropped when a large enough one exists. If none reaches it,
    // one stays so that the icon is not left without a picture: 32 is kept for a wanted 256, being
    // both the last and the largest of that list.
    const QList<QSize> all {{16, 16}, {32, 32}, {256, 256}, {512, 512}, {1024, 1024}};
    EXPECT_EQ(keptRepresentations(all, 512), (QList<QSize> {{512, 512}, {1024, 1024}}));
    EXPECT_EQ(keptRepresentations({{32, 32}}, 512), (QList<QSize> {{32, 32}}));
    EXPECT_EQ(keptRepresentations({{16, 16}, {32, 32}}, 256), (QList<QSize> {{32, 32}}));
}

TEST(PreviewPicturesGeometry, trimmingCutsAnIconToItsVisiblePixels)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the pixels are read.
    QPainter(&image).fillRect(QRect(10, 20, 30, 5), Qt::red);
    EXPECT_EQ(visiblePixelBounds(image), QRect(10, 20, 30, 5));
    EXPECT_EQ(trimmedToVisible(image).size(), QSize(30, 5));

    // With no visible pixel the bounds are empty, and cutting to them would leave a null image;
    // the picture keeps its full 8 × 8 size instead.
    QImage empty(8, 8, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_TRUE(visiblePixelBounds(empty).isEmpty());
    EXPECT_EQ(trimmedToVisible(empty).size(), QSize(8, 8));
}

namespace {

QString writeJpeg(const TempDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = dir.filePath(name);
    image.save(path, "JPEG");
    return path;
}

// The painter is declared after the writer and so destroyed before it. Both are gone when the
// caller gets the path, and the PDF on disk is complete.
QString writePdf(const TempDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("letter.pdf"));
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Hello"));
    return path;
}

// Loads at scale 2 on another thread. The lambda fills a local by reference, which relies on
// runOffMainThread returning only after the lambda has run.
PreviewPicture previewOf(const PreviewSubject& subject)
{
    PreviewPicture picture;
    runOffMainThread([&] { picture = loadPreviewImage(2.0, subject); });
    return picture;
}

} // namespace

// The real thumbnailer on files the test writes: pictures, PDFs and films give their content;
// applications, links, folders and devices under /dev give icons.
TEST(PreviewPicturesLoading, contentForDocumentsAndIconsForTheRest)
{
    TempDir dir;
    const QString photo = writeJpeg(dir, QStringLiteral("photo.jpg"), {1200, 800});
    const QString pdf = writePdf(dir);
    const QString film = writeVideo(dir, QStringLiteral("film.mp4"), 10);
    ASSERT_FALSE(film.isEmpty());
    dir.symlink(photo, QStringLiteral("link.jpg"));
    dir.mkdir(QStringLiteral("folder"));

    // The link points at the same photo that gives a thumbnail in the first row, so being a link
    // decides, not the target. The missing file is not an error either: it gets an icon.
    const struct
    {
        QString path;
        bool thumbnail;
    } cases[] = {
        {photo, true},
        {pdf, true},
        {film, true},
        {dir.filePath(QStringLiteral("link.jpg")), false},
        {dir.filePath(QStringLiteral("folder")), false},
        {QStringLiteral("/dev/null"), false},
        {dir.filePath(QStringLiteral("missing.jpg")), false},
    };
    for (const auto& c : cases) {
        const FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(c.path));
        const PreviewPicture picture = previewOf(PreviewSubject::of(*item));
        EXPECT_EQ(picture.isThumbnail, c.thumbnail) << c.path.toStdString();
        ASSERT_FALSE(picture.image.isNull()) << c.path.toStdString();
        if (c.thumbnail) {
            // Asked for 410 × 594 points at scale 2: never larger.
            EXPECT_LE(picture.image.width(), 820) << c.path.toStdString();
            EXPECT_LE(picture.image.height(), 1188) << c.path.toStdString();
        } else {
            // The large icon: 512 points on a side.
            EXPECT_EQ(picture.image.size(), QSize(1024, 1024)) << c.path.toStdString();
        }
    }
    // The photo keeps its proportions.
    const PreviewPicture photoPicture
        = previewOf(PreviewSubject::of(*FileItem::fromLocalUrl(QUrl::fromLocalFile(photo))));
    // 1200 / 800 is 1.5. The tolerance covers rounding to whole pixels: 820 × 547, for example,
    // gives 1.499.
    EXPECT_NEAR(double(photoPicture.image.width()) / photoPicture.image.height(), 1.5, 0.01);
}

TEST(PreviewPicturesLoading, anApplicationIsShownByItsIconAndThePileTrimsIcons)
{
    TempDir dir;
    const QString photo = writeJpeg(dir, QStringLiteral("photo.jpg"), {300, 300});
    // A plain JPEG is marked as an application by hand. The same file gives a thumbnail further
    // down without the mark, so the flag outweighs the content.
    PreviewSubject app = PreviewSubject::ofLocalFile(photo);
    app.isApp = true;
    EXPECT_FALSE(previewOf(app).isThumbnail);

    PreviewPicture pile;
    runOffMainThread([&] { pile = pileImage(2.0, app); });
    EXPECT_FALSE(pile.isThumbnail);
    ASSERT_FALSE(pile.image.isNull());
    // Trimmed: no fully transparent border row is left.
    EXPECT_EQ(visiblePixelBounds(pile.image), pile.image.rect());

    runOffMainThread([&] { pile = pileImage(2.0, PreviewSubject::ofLocalFile(photo)); });
    EXPECT_TRUE(pile.isThumbnail);
    // A file that does not exist still has to produce a picture here.
    QImage preview;
    runOffMainThread(
        [&] { preview = generatePreview(2.0, PreviewSubject::ofLocalFile(dir.filePath("gone.png"))); });
    EXPECT_FALSE(preview.isNull());
}

namespace {

// Used both to register the device and as the host of the item's URL; the two must agree for the
// item to find its device.
const QString previewUdid = QStringLiteral("00008030-00CC");

} // namespace

// A photo on a device is previewed from a private copy that is removed afterwards; once the device
// is unplugged the item shows the icon of its kind.
TEST(PreviewPicturesLoading, aDevicePhotoIsPreviewedFromACopyAndUnpluggedByItsKind)
{
    // One folder plays the device's storage, the other receives the copies made for previewing.
    // Keeping them apart lets the test look for leftovers in the second alone.
    TempDir phone;
    TempDir work;
    writeJpeg(phone, QStringLiteral("IMG_1.jpg"), {640, 480});
    ConnectedFolderDevice device(previewUdid, phone.path());
    const std::shared_ptr<FolderAfcClient>& afc = device.afc;
    // The working folders are shared by the whole process. The current one is remembered, and
    // set() gets the other two back unchanged because it takes all three at once.
    const std::optional<QUrl> saved = workingFolders().appWorkFolderURL();
    workingFolders().set(workingFolders().privateTrashFolderURL(), QUrl::fromLocalFile(work.path()),
        workingFolders().favoritesFolderURL());

    const QUrl url(QStringLiteral("idevice://") + previewUdid + QStringLiteral("/IMG_1.jpg"));
    // The attributes are written by hand. A 640 × 480 JPEG takes more than the stated 100 bytes,
    // and the preview is expected all the same.
    const FileItemPtr item
        = FileItem::fromDeviceAttributes({{QStringLiteral("st_ifmt"), QStringLiteral("S_IFREG")},
                                             {QStringLiteral("st_size"), QStringLiteral("100")}},
            url);
    const PreviewSubject subject = PreviewSubject::of(*item);
    ASSERT_TRUE(subject.isOnIDevice);
    PreviewPicture picture = previewOf(subject);
    EXPECT_TRUE(picture.isThumbnail);
    EXPECT_NEAR(double(picture.image.width()) / picture.image.height(), 640.0 / 480.0, 0.01);
    // The copy and its private folder are gone again.
    EXPECT_TRUE(folderEntries(work.filePath(QStringLiteral("DeviceCopies"))).isEmpty());
    EXPECT_FALSE(afc->calledOnMainThread.load());

    // The subject is reused as it is, so the lost connection is the one thing that differs from
    // the first load.
    afc->disconnected = true;
    picture = previewOf(subject);
    EXPECT_FALSE(picture.isThumbnail);
    EXPECT_FALSE(picture.image.isNull());

    // Without this, later tests in the same process would keep using this test's work folder.
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
}
