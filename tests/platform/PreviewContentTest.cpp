/*
 * Makes files with known contents in a temporary folder, loads them through PreviewLoading::load
 * and compares the resulting PreviewContent with facts worked out by hand. Two helpers produce the
 * harder inputs: a JPEG carrying an orientation tag and a PDF with a chosen number of pages. The
 * checks of kindFor and decodeText need no files and work on plain values. The last test repeats
 * the loading with names that are not UTF-8, placing beside each item a second one whose contents
 * differ, so that opening the wrong path changes a checked value.
 */
#include "platform/PreviewContent.h"

#include "platform/FileSystem.h"
#include "platform/Thumbnailer.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

using PreviewKind = PreviewContent::Kind;

// A picture 80 wide and 40 high, left half red, stored turned by `orientation` (EXIF).
QString writeOrientedJpeg(const TempDir& dir, const QString& name, int orientation)
{
    // Unequal sides and two colors make both kinds of mistake visible: a missing turn leaves the
    // size at 80 by 40, and a turn the wrong way puts red at the other end.
    QImage image(80, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the image when it is saved.
    QPainter(&image).fillRect(QRect(0, 0, 40, 40), QColor(220, 40, 40));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    // The tag is added to the finished file in a second step. The stored pixels stay 80 by 40
    // whatever the orientation; only the metadata asks for a turn.
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData exif;
    // Exiv2 takes the stored type from the C++ type assigned, and EXIF defines the orientation as
    // a 16-bit unsigned value, hence the cast from int.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    file->setExifData(exif);
    file->writeMetadata();
    return path;
}

QString writePreviewPdf(const TempDir& dir, const QString& name, int pages)
{
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    // Set before the painter begins, because the page size of the first page is settled at that
    // point.
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts with a page already open, so a new one is needed only between pages: 7
        // pages take 6 calls.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    }
    // Ending the painter finishes the document, so the returned path names a complete PDF.
    painter.end();
    return path;
}

TEST(PreviewContentTest, theKindFollowsTheMimeType)
{
    const struct
    {
        const char* mimeType;
        bool isDirectory;
        PreviewKind kind;
    } cases[] = {
        {"image/png", false, PreviewKind::Image},
        {"image/jpeg", false, PreviewKind::Image},
        {"text/plain", false, PreviewKind::Text},
        {"text/x-c++src", false, PreviewKind::Text},
        {"application/x-shellscript", false, PreviewKind::Text},
        {"application/pdf", false, PreviewKind::Pdf},
        {"audio/x-wav", false, PreviewKind::Media},
        {"video/mp4", false, PreviewKind::Media},
        {"application/zip", false, PreviewKind::Info},
        {"application/x-zerosize", false, PreviewKind::Info},
        {"inode/directory", true, PreviewKind::Info},
        // A folder is shown by its card whatever its name says.
        {"text/plain", true, PreviewKind::Info},
    };
    // Two rows have the type text/plain and differ only in isDirectory, which shows that the
    // folder flag wins over the type.
    for (const auto& test : cases)
        EXPECT_EQ(PreviewLoading::kindFor(QString::fromLatin1(test.mimeType), test.isDirectory), test.kind)
            << test.mimeType;
}

TEST(PreviewContentTest, textIsDecodedWithItsCutLastCharacterDropped)
{
    // The position of a bad byte decides the result. A lone C3 at the very end is an unfinished
    // character and is dropped, while E9 followed by a space can't be UTF-8 in the middle of the
    // text, so the whole text is read as Latin-1. The row with a byte-order mark gives its length
    // of 6 because it holds zero bytes, at which a plain C string would end.
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"caf\xc3\xa9", QStringLiteral("café")},
        // "é" cut after its first byte by the read limit.
        {"caf\xc3", QStringLiteral("caf")},
        // A byte-order mark names the encoding.
        {QByteArray("\xff\xfe"
                    "a\0b\0",
             6),
            QStringLiteral("ab")},
        // Not UTF-8 at all: Latin-1.
        {"caf\xe9 au lait", QStringLiteral("café au lait")},
    };
    for (const auto& test : cases)
        EXPECT_EQ(PreviewLoading::decodeText(test.bytes), test.text) << test.bytes.toHex().toStdString();
}

// A text file is read up to the limit, and the answer says when the file goes on.
TEST(PreviewContentTest, aLongTextIsReadUpToTheLimit)
{
    TempDir temp;
    const QByteArray line = "0123456789abcdef\n";
    // The loop runs until the size is past the limit, so the file has at least one byte more than
    // may be read.
    QByteArray long_;
    while (long_.size() <= PreviewLoading::textLimit)
        long_ += line;
    temp.write(QStringLiteral("long.txt"), long_);
    temp.write(QStringLiteral("short.txt"), line);

    const PreviewContent longContent
        = PreviewLoading::load(temp.filePath(QStringLiteral("long.txt")), {800, 800});
    EXPECT_EQ(longContent.kind, PreviewKind::Text);
    // The text is pure ASCII, so its count of characters equals the count of bytes read.
    EXPECT_EQ(longContent.text.size(), PreviewLoading::textLimit);
    EXPECT_TRUE(longContent.textTruncated);
    // The size is that of the whole file, not of the part that was read.
    EXPECT_EQ(longContent.size, long_.size());

    const PreviewContent shortContent
        = PreviewLoading::load(temp.filePath(QStringLiteral("short.txt")), {800, 800});
    EXPECT_EQ(shortContent.text, QString::fromLatin1(line));
    EXPECT_FALSE(shortContent.textTruncated);
}

// Pictures are fitted to the bounds and shown upright as their EXIF orientation says.
TEST(PreviewContentTest, picturesAreFittedAndTurnedUpright)
{
    TempDir temp;
    // With orientation 6 the stored 80 by 40 becomes 40 by 80 upright; bounds of 40 by 40 then
    // halve it to 20 by 40, while pixelSize keeps the upright full size. Bounds of 800 by 800
    // leave the picture at its own size: small pictures are not enlarged.
    const struct
    {
        int orientation;
        QSize bounds;
        QSize shown;
        QSize pixels;
    } cases[] = {
        {1, {800, 800}, {80, 40}, {80, 40}},
        {6, {800, 800}, {40, 80}, {40, 80}},
        {8, {800, 800}, {40, 80}, {40, 80}},
        {1, {40, 40}, {40, 20}, {80, 40}},
        {6, {40, 40}, {20, 40}, {40, 80}},
    };
    for (const auto& test : cases) {
        const QString path
            = writeOrientedJpeg(temp, QStringLiteral("photo%1.jpg").arg(test.orientation), test.orientation);
        const PreviewContent content = PreviewLoading::load(path, test.bounds);
        ASSERT_EQ(content.kind, PreviewKind::Image) << test.orientation;
        EXPECT_EQ(content.image.size(), test.shown) << test.orientation;
        EXPECT_EQ(content.pixelSize, test.pixels) << test.orientation;
    }
    // Turned a quarter clockwise, the red left half ends up on top.
    const PreviewContent turned
        = PreviewLoading::load(temp.filePath(QStringLiteral("photo6.jpg")), {800, 800});
    // The upright picture is 40 by 80 with red in rows 0 to 39, so this point lies well inside the
    // red half. The limits below are loose because JPEG changes colors slightly, yet the blue half
    // (red 30, blue 200) fails both.
    const QColor top = turned.image.pixelColor(20, 10);
    EXPECT_GT(top.red(), 150);
    EXPECT_LT(top.blue(), 100);
}

// A PDF brings its first page drawn and the size of every page, however many it has.
TEST(PreviewContentTest, aPdfBringsItsFirstPageAndEveryPageSize)
{
    TempDir temp;
    const PreviewContent longDocument
        = PreviewLoading::load(writePreviewPdf(temp, QStringLiteral("long.pdf"), 7), {400, 400});
    // Both assertions stop the test on failure, since last() must not be called on an empty list.
    ASSERT_EQ(longDocument.kind, PreviewKind::Pdf);
    ASSERT_EQ(longDocument.pageSizes.size(), 7);
    // A4 in points.
    EXPECT_NEAR(longDocument.pageSizes.last().width(), 595, 1);
    EXPECT_NEAR(longDocument.pageSizes.last().height(), 842, 1);
    // The height is the longer side of A4, so it is the one that meets the bound of 400.
    EXPECT_NEAR(longDocument.firstPage.height(), 400, 2);

    const PreviewContent shortDocument
        = PreviewLoading::load(writePreviewPdf(temp, QStringLiteral("short.pdf"), 2), {400, 400});
    EXPECT_EQ(shortDocument.pageSizes.size(), 2);
    EXPECT_FALSE(shortDocument.firstPage.isNull());

    // Not a PDF inside: the card.
    temp.write(QStringLiteral("broken.pdf"), "%PDF-1.4 nothing follows");
    // The suffix and the first bytes both speak for a PDF, so the fallback has to come from the
    // failed attempt to open the document.
    EXPECT_EQ(PreviewLoading::load(temp.filePath(QStringLiteral("broken.pdf")), {400, 400}).kind,
        PreviewKind::Info);
}

// Folders and other files get the card's facts; a vanished item says so.
TEST(PreviewContentTest, foldersAndOtherFilesGetTheirFacts)
{
    TempDir temp;
    temp.write(QStringLiteral("box/one"), "1");
    temp.write(QStringLiteral("box/.two"), "2");
    temp.mkdir(QStringLiteral("box/three"));
    temp.mkdir(QStringLiteral("empty"));
    // Four bytes and 18 zeros give the 22 bytes expected as the size below.
    temp.write(QStringLiteral("data.zip"), "PK\x05\x06" + QByteArray(18, '\0'));

    const PreviewContent box = PreviewLoading::load(temp.filePath(QStringLiteral("box")), {400, 400});
    EXPECT_EQ(box.kind, PreviewKind::Info);
    EXPECT_TRUE(box.isDirectory);
    EXPECT_EQ(box.name, QStringLiteral("box"));
    // The hidden file and the subfolder count as well as the plain file.
    EXPECT_EQ(box.itemCount, 3);
    // A folder has no size rather than a size of 0, just as a file below has no item count; an
    // empty folder, by contrast, does have a count, namely 0.
    EXPECT_EQ(box.size, std::nullopt);
    EXPECT_FALSE(box.kindDescription.isEmpty());
    EXPECT_TRUE(box.modified.isValid());
    EXPECT_EQ(PreviewLoading::load(temp.filePath(QStringLiteral("empty")), {400, 400}).itemCount, 0);

    const PreviewContent zip = PreviewLoading::load(temp.filePath(QStringLiteral("data.zip")), {400, 400});
    EXPECT_EQ(zip.kind, PreviewKind::Info);
    EXPECT_EQ(zip.size, 22);
    EXPECT_EQ(zip.itemCount, std::nullopt);
    EXPECT_EQ(zip.mimeType, QStringLiteral("application/zip"));

    const PreviewContent gone = PreviewLoading::load(temp.filePath(QStringLiteral("gone.txt")), {400, 400});
    // A missing item still yields a usable Info content, with the reason in problem, although its
    // name ends in .txt.
    EXPECT_EQ(gone.kind, PreviewKind::Info);
    EXPECT_FALSE(gone.problem.isEmpty());
}

// Items whose names are not UTF-8, each beside a look-alike of other contents: the preview and the
// thumbnail show the item itself.
TEST(PreviewContentTest, itemsWhoseNamesAreNotUtf8ArePreviewedAsThemselves)
{
    TempDir temp;
    const auto png = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    };
    QFile pdf(writePreviewPdf(temp, QStringLiteral("made.pdf"), 3));
    EXPECT_TRUE(pdf.open(QIODevice::ReadOnly));
    const struct
    {
        QByteArray name;
        QByteArray contents;
        QByteArray lookAlikeContents;
    } items[] = {
        {"photo\xe9.png", png(60, 30), png(10, 90)},
        {"note\xe9.txt", "the item's own words", "another file's words, and longer"},
        {"box\xe9/one", "1", "1"},
        {"paper\xe9.pdf", pdf.readAll(), "%PDF-1.4 the look-alike is no document"},
    };
    // Each item is written under its real name, and its look-alike under the name as displayed,
    // which is a different path. A loader that went through the displayed name would find a file
    // there and succeed with the wrong contents.
    for (const auto& item : items) {
        temp.write(decodedFileName(item.name), item.contents);
        temp.write(displayedFileName(decodedFileName(item.name)), item.lookAlikeContents);
    }
    // The look-alike folder now holds two entries and the real one holds one, so the item count
    // tells them apart.
    temp.write(displayedFileName(decodedFileName("box\xe9/two")), "2");

    const PreviewContent photo = PreviewLoading::load(temp.filePath(decodedFileName("photo\xe9.png")), {400, 400});
    EXPECT_EQ(photo.kind, PreviewKind::Image);
    EXPECT_EQ(photo.pixelSize, QSize(60, 30));
    EXPECT_EQ(photo.size, png(60, 30).size());
    // 60 by 30 fitted into 40 by 40 gives 40 by 20; the look-alike of 10 by 90 would come out
    // narrow and tall.
    const QImage thumbnail = Thumbnailer::fittedImage(temp.filePath(decodedFileName("photo\xe9.png")), {40, 40});
    EXPECT_EQ(thumbnail.size(), QSize(40, 20));

    const PreviewContent note = PreviewLoading::load(temp.filePath(decodedFileName("note\xe9.txt")), {400, 400});
    EXPECT_EQ(note.kind, PreviewKind::Text);
    EXPECT_EQ(note.text, QStringLiteral("the item's own words"));
    EXPECT_EQ(note.mimeType, QStringLiteral("text/plain"));

    const PreviewContent paper
        = PreviewLoading::load(temp.filePath(decodedFileName("paper\xe9.pdf")), {400, 400});
    // The look-alike is no readable PDF, so opening it by mistake would give the kind Info here.
    EXPECT_EQ(paper.kind, PreviewKind::Pdf);
    EXPECT_EQ(paper.pageSizes.size(), 3);
    EXPECT_FALSE(paper.firstPage.isNull());

    const PreviewContent box = PreviewLoading::load(temp.filePath(decodedFileName("box\xe9")), {400, 400});
    EXPECT_TRUE(box.isDirectory);
    EXPECT_EQ(box.itemCount, 1);
}

} // namespace
