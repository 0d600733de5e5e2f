/*
 * Turns and flips real picture files and checks pixels, metadata, permissions, the backup and the
 * undo chain. A test writes a picture, sends it through the fixture's edit helper, which waits for
 * the operation's callback, and reads the file back from disk. An edit puts the original into a
 * private trash folder; undo and redo then swap the file with that backup. The trash setting, the
 * key window and the list of temporary items are shared by the process, so the fixture sets them
 * up before a test and puts them back after it. The last tests call the transform helpers without
 * any operation.
 */
#include "model/operations/FileOperation.h"

#include "model/files/FileItem.h"
#include "model/operations/ImageTransform.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include "OperationTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A small picture whose every pixel differs, so any misplaced pixel shows.
QImage imageEditsFixture(int width = 3, int height = 2)
{
    QImage image(width, height, QImage::Format_RGB32);
    // In the default 3 by 2 picture the pixel (2, 1) is red 160, green 130, blue 150. qRgb keeps
    // the low eight bits of each part, so larger pictures wrap around. Steps of 60 and 100 first
    // repeat after 64 pixels, so pixels stay distinct up to 64 by 64.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + 60 * x, 30 + 100 * y, 200 - 20 * x - 10 * y));
    return image;
}

// Reads the picture as a viewer shows it: the orientation tag is applied before the size and
// pixels are compared. The fixed format makes pixel values comparable whatever format the file was
// stored in.
QImage readShownImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Where the pixel at (x, y) of the result comes from in a W × H source.
QPoint imageEditSource(ImageTransform transform, int x, int y, int width, int height)
{
    // Gives the expected pixel by arithmetic alone, independent of the code under test. For the
    // two turns the result is height wide and width high, so x runs up to height - 1 and y up to
    // width - 1.
    switch (transform) {
    case ImageTransform::flipHorizontal:
        return {width - 1 - x, y};
    case ImageTransform::flipVertical:
        return {x, height - 1 - y};
    case ImageTransform::rotateCounterclockwise:
        // For a 3 by 2 source the result's top left pixel comes from (2, 0), the top right corner
        // of the source.
        return {width - 1 - y, x};
    case ImageTransform::rotateClockwise:
        break;
    }
    // The clockwise turn. For a 3 by 2 source the result's top left pixel comes from (0, 1), the
    // bottom left corner. It stands after the switch so that every path returns a value.
    return {y, height - 1 - x};
}

// Turns the stored exception into text, since an exception_ptr can be read only by throwing it
// again. No exception gives an empty string, which the tests take as success.
QString imageEditFailureText(const std::exception_ptr& failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Fixture that points the process-wide settings at this test's own folder and window.
class ImageEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The earlier setting may be empty, so it is kept as an optional and given back in that
        // form.
        m_trashBefore = workingFolders().privateTrashFolderURL();
        workingFolders().setPrivateTrashFolderURL(QUrl::fromLocalFile(trash));
        keyWindowStates() = &window;
    }
    void TearDown() override
    {
        // Cleared here because window is a member and is destroyed soon after TearDown; the global
        // pointer must not outlive it.
        keyWindowStates() = nullptr;
        workingFolders().setPrivateTrashFolderURL(m_trashBefore);
        // Edits add their backups to this shared list, and later tests expect to see just their
        // own.
        temporaryItemURLs().clear();
        FileFaults::reset();
    }

    // Runs the edit to its end; gives the failure's text, empty on success.
    QString edit(const QString& path, ImageTransform transform)
    {
        bool finished = false;
        std::exception_ptr failure;
        const FileItemPtr item = FileItem::fromLocalUrl(localFileURL(path));
        // No pointer to the operation is kept here, so the operation has to stay alive by itself
        // until it calls back. The callback stores the error before it sets finished, so the text
        // is there when the wait ends.
        FileOperation::create(&window)->rotateImage(*item, transform, [&](std::exception_ptr error) {
            failure = error;
            finished = true;
        });
        // EXPECT and not ASSERT, because the fatal form can be used only in functions that return
        // void.
        EXPECT_TRUE(waitUntil([&] { return finished; }, 20s));
        return imageEditFailureText(failure);
    }

    // Takes one undo step, or one redo step when redo is true, and waits until done holds. The
    // swap runs after the call, so the condition should describe its final state.
    bool step(bool redo, const std::function<bool()>& done)
    {
        return opstest::undoStepAndWait(window, redo, done);
    }

    TempDir dir;
    // Its initial value uses dir, so it has to be declared after it.
    const QString trash = dir.mkdir(QStringLiteral("private-trash"));
    States window;

private:
    std::optional<QUrl> m_trashBefore;
};

} // namespace

// Takes each of the four edits through edit, undo, redo and undo, comparing whole files so that a
// picture encoded anew on the way would be noticed.
TEST_F(ImageEditsTest, eachEditMovesEveryPixelAndUndoAndRedoSwapTheFileWithItsBackup)
{
    struct Case
    {
        ImageTransform transform;
        QSize size;
        const char* undoName;
    };
    // Flips keep the 3 by 2 size, quarter turns give 2 by 3. The two directions of each kind share
    // one undo name.
    const Case cases[] = {
        {ImageTransform::flipHorizontal, {3, 2}, "Flip Image"},
        {ImageTransform::flipVertical, {3, 2}, "Flip Image"},
        {ImageTransform::rotateCounterclockwise, {2, 3}, "Rotate Image"},
        {ImageTransform::rotateClockwise, {2, 3}, "Rotate Image"},
    };
    const QImage source = imageEditsFixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.transform));
        const QString path = dir.filePath(QStringLiteral("photos/picture.png"));
        dir.mkdir(QStringLiteral("photos"));
        ASSERT_TRUE(source.save(path));
        ::chmod(QFile::encodeName(path).constData(), 0640);
        // Kept as raw bytes: the backup and each undo have to give back this very file, not just
        // an equal picture.
        const QByteArray before = opstest::readAll(path);

        ASSERT_EQ(edit(path, c.transform), QString());
        const QImage turned = readShownImage(path);
        ASSERT_EQ(turned.size(), c.size);
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x) {
                const QPoint from = imageEditSource(c.transform, x, y, source.width(), source.height());
                EXPECT_EQ(turned.pixel(x, y), source.pixel(from)) << x << "," << y;
            }
        const QByteArray after = opstest::readAll(path);
        // The mask leaves the permission bits and drops the file type. 0640 was set before the
        // edit, so the rewritten file must have taken it over from the old one.
        EXPECT_EQ(statAttributes(path).mode & 07777, 0640u);
        EXPECT_EQ(window.undoManager.undoActionName(), QString::fromLatin1(c.undoName));
        EXPECT_EQ(opstest::entriesOf(dir.filePath(QStringLiteral("photos"))), QStringList {"picture.png"});
        EXPECT_EQ(opstest::readAll(trash + "/picture.png"), before) << "the backup is the file as it was";

        ASSERT_TRUE(step(false, [&] { return opstest::readAll(path) == before; }));
        EXPECT_EQ(window.undoManager.redoActionName(), QString::fromLatin1(c.undoName));
        // Redo must bring back the same bytes as the first edit, which means the turned file was
        // kept and not computed again.
        ASSERT_TRUE(step(true, [&] { return opstest::readAll(path) == after; }));
        ASSERT_TRUE(step(false, [&] { return opstest::readAll(path) == before; }));
        EXPECT_EQ(opstest::entriesOf(trash), QStringList {"picture.png"}) << "one backup for the chain";
        EXPECT_EQ(opstest::entriesOf(dir.filePath(QStringLiteral("photos"))), QStringList {"picture.png"});
        EXPECT_EQ(statAttributes(path).mode & 07777, 0640u);
        // The next round uses the same path. Old undo steps would still be on the stack, and a
        // picture.png left in the trash would force another name on the next backup.
        window.undoManager.removeAllActions();
        QFile::remove(trash + "/picture.png");
    }
}

QByteArray pngOf(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Bytes that are no picture give an empty image, which the size check in the caller then reports.
QImage imageOf(const QByteArray& bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
}

// A picture in a folder whose name is not UTF-8, beside the look-alike folder with another picture:
// the picture itself turns, and the look-alike stays as it was.
TEST_F(ImageEditsTest, aPictureInAFolderWhoseNameIsNotUtf8IsTheOneTurned)
{
    // The single byte e9 is not valid UTF-8, so the folder can be reached only if the name's raw
    // bytes survive every conversion. Turning it into display text gives the name of the other
    // folder.
    const QString folder = decodedFileName("photos\xe9");
    const QString path = dir.write(folder + QStringLiteral("/picture.png"), pngOf(imageEditsFixture()));
    // Another size and mirrored, so this picture cannot be taken for the first. Comparing its
    // bytes afterwards shows that it was not touched.
    const QByteArray other = pngOf(imageEditsFixture(4, 4).mirrored());
    const QString lookAlike = dir.write(displayedFileName(folder) + QStringLiteral("/picture.png"), other);

    ASSERT_EQ(edit(path, ImageTransform::rotateClockwise), QString());
    const QImage turned = imageOf(opstest::readAll(path));
    const QImage source = imageEditsFixture();
    ASSERT_EQ(turned.size(), QSize(2, 3));
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            EXPECT_EQ(turned.pixel(x, y),
                source.pixel(imageEditSource(ImageTransform::rotateClockwise, x, y, source.width(), source.height())))
                << x << "," << y;
    EXPECT_EQ(opstest::readAll(lookAlike), other);
}

// Runs edits that must fail for different reasons and checks after each that the file, the trash,
// the undo stack and the temporary items are as before.
TEST_F(ImageEditsTest, anEditThatCannotBeMadeLeavesTheFileAsItWasAndSaysWhy)
{
    // A small volume of its own, so that one case can fill it up without filling the disk the
    // tests run on.
    PrivateVolume volume("256k");
    ASSERT_TRUE(volume.isMounted());
    // A GIF of one pixel: Qt reads GIF but cannot write it.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        imageEditsFixture(40, 30).save(&buffer, "PNG");
    }
    // One failing edit. prepare runs after the file is written and may be empty; an empty failure
    // means any message will do.
    struct Case
    {
        const char* name;
        QString fileName;
        QByteArray contents;
        std::function<void(const QString& path)> prepare;
        QString failure;
    };
    // picture.webp holds PNG data, so it is turned down because of its name. notes.png has a
    // fitting name, so it fails when its contents are read. The two cases show that both checks
    // are made.
    const Case cases[] = {
        {"a type that cannot be written", QStringLiteral("anim.gif"), gif, {},
            QStringLiteral("can’t be written")},
        {"a type outside the list", QStringLiteral("picture.webp"), png, {},
            QStringLiteral("can’t be written")},
        {"not an image", QStringLiteral("notes.png"), "plain text", {},
            QStringLiteral("can’t be read as an image")},
        {"a read-only file", QStringLiteral("locked.png"), png,
            [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0444); }, {}},
        {"a folder that refuses the new file", QStringLiteral("denied.png"), png,
            [](const QString& path) { FileFaults::deny(path); }, {}},
        {"no private trash", QStringLiteral("nowhere.png"), png,
            [](const QString&) { workingFolders().setPrivateTrashFolderURL(std::nullopt); },
            QStringLiteral("Could not access temporary directory.")},
        {"a full disk", QStringLiteral("full.png"), png,
            [&volume](const QString&) { volume.fill(QStringLiteral("filler")); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = volume.write(c.fileName, c.contents);
        if (c.prepare)
            c.prepare(path);
        const QString failure = edit(path, ImageTransform::rotateClockwise);
        if (c.failure.isEmpty())
            EXPECT_FALSE(failure.isEmpty());
        else
            EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
        // Faults are lifted before the file is read and removed, so that the checks look at the
        // disk as it really is.
        FileFaults::reset();
        EXPECT_EQ(opstest::readAll(path), c.contents);
        EXPECT_EQ(opstest::entriesOf(trash), QStringList {}) << "no backup stays";
        EXPECT_FALSE(window.undoManager.canUndo());
        EXPECT_TRUE(temporaryItemURLs().items().isEmpty());
        QFile::remove(path);
        QFile::remove(volume.filePath(QStringLiteral("filler")));
        // Puts back what the case without a private trash took away; otherwise the cases after it
        // would fail for that reason and not for their own.
        workingFolders().setPrivateTrashFolderURL(QUrl::fromLocalFile(trash));
    }
}

// The picture and the trash lie on different volumes, where a rename cannot work and the swap has
// to copy. Checks the names and contents after each step, then the end of the chain when the file
// is gone.
TEST_F(ImageEditsTest, undoAcrossVolumesNeverLeavesThePlaceEmptyAndAGoneFileEndsTheChain)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    const QString path = volume.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(imageEditsFixture().save(path));
    const QByteArray before = opstest::readAll(path);

    ASSERT_EQ(edit(path, ImageTransform::rotateCounterclockwise), QString());
    const QByteArray after = opstest::readAll(path);
    ASSERT_NE(after, before);
    EXPECT_TRUE(temporaryItemURLs().contains(QUrl::fromLocalFile(trash + "/picture.png")));

    // The step ends once its copy across volumes has also left the place it came from.
    ASSERT_TRUE(step(false, [&] {
        return opstest::readAll(path) == before
            && opstest::entriesOf(trash) == QStringList {"picture copy.png"};
    }));
    EXPECT_EQ(opstest::entriesOf(volume.path()), QStringList {"picture.png"}) << "nothing staged stays";
    EXPECT_EQ(opstest::readAll(trash + "/picture copy.png"), after);
    // The list follows the swap: the restored original is no longer temporary, and the turned
    // picture now is.
    EXPECT_EQ(temporaryItemURLs().items(), QList<QUrl> {QUrl::fromLocalFile(trash + "/picture copy.png")});

    // The same swap the other way round: the original returns to the trash, where picture.png is
    // free again.
    ASSERT_TRUE(step(true, [&] {
        return opstest::readAll(path) == after && opstest::entriesOf(trash) == QStringList {"picture.png"};
    }));

    // The user removes the file: undo finds nothing to swap, says so, and offers no redo.
    QFile::remove(path);
    ASSERT_TRUE(window.undoManager.canUndo());
    // Cleared first, so that the wait below can end only through an error raised by this undo.
    window.setShowError(false);
    ASSERT_TRUE(step(false, [&] { return window.showError(); }));
    EXPECT_FALSE(window.undoManager.canRedo());
    EXPECT_FALSE(opstest::exists(path));
    EXPECT_EQ(opstest::readAll(trash + "/picture.png"), before) << "the backup stays";
}

// Edits a JPEG that is stored lying down and shown upright through its orientation tag, then
// checks the size, the tags and the quality it was written with.
TEST_F(ImageEditsTest, aTurnedPhotoIsUprightKeepsItsMetadataAndAboutItsQuality)
{
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    {
        // The block makes the writer close the file before Exiv2 opens it.
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        ASSERT_TRUE(writer.write(imageEditsFixture(64, 32)));
    }
    {
        // Shown turned a quarter clockwise (orientation 6), with a date the camera wrote.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:20:30";
        image->setExifData(exif);
        image->writeMetadata();
    }
    ASSERT_EQ(readShownImage(path).size(), QSize(32, 64));

    ASSERT_EQ(edit(path, ImageTransform::rotateClockwise), QString());
    // What was shown turns: 32 × 64 becomes 64 × 32, written as upright.
    EXPECT_EQ(readShownImage(path).size(), QSize(64, 32));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    // findKey returns end() for a missing tag, which must not be dereferenced, so its presence is
    // asserted before the value is read.
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"))->toString(), "2024:05:01 10:20:30");
    const std::optional<int> quality = estimatedJpegQuality(opstest::readAll(path));
    ASSERT_TRUE(quality);
    // The written file has to stay near the 90 it was first saved with, so an edit does not fall
    // back to some fixed quality. The estimate comes from rounded table values, hence the margin
    // of 2.
    EXPECT_NEAR(*quality, 90, 2);
}

// Writes pictures at known qualities and compares the estimate with them, allowing 1 for rounding.
TEST(ImageTransformTest, theQualityOfAJpegIsReadFromItsTables)
{
    for (const int quality : {20, 50, 75, 95}) {
        SCOPED_TRACE(quality);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        ASSERT_TRUE(writer.write(imageEditsFixture(16, 16)));
        const std::optional<int> estimate = estimatedJpegQuality(jpeg);
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(*estimate, quality, 1);
    }
    // Neither input holds a complete table, so the result has to be empty and not some number. The
    // second one breaks off early, where a reader has to watch the end of the data.
    EXPECT_FALSE(estimatedJpegQuality(QByteArray("not a jpeg")));
    EXPECT_FALSE(estimatedJpegQuality(QByteArray::fromHex("ffd8ffdb00")));
}

TEST(ImageTransformTest, buttonCodesNameTheirStepAndLargerCodesTurnClockwise)
{
    // Codes 0 to 3 name the four steps. 7 lies outside that range and falls to the clockwise turn
    // instead of being refused.
    const std::pair<int, ImageTransform> codes[] = {{0, ImageTransform::flipHorizontal},
        {1, ImageTransform::flipVertical}, {2, ImageTransform::rotateCounterclockwise},
        {3, ImageTransform::rotateClockwise}, {7, ImageTransform::rotateClockwise}};
    for (const auto& [code, transform] : codes)
        EXPECT_EQ(imageTransformFromCode(code), transform) << code;
    EXPECT_EQ(imageTransformUndoName(ImageTransform::flipVertical), QStringLiteral("Flip Image"));
    EXPECT_EQ(imageTransformUndoName(ImageTransform::rotateCounterclockwise), QStringLiteral("Rotate Image"));
}
