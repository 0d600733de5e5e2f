/*
 * Tests the readers that fill in an item's slower details: media duration, pixel size, folder
 * count and metadata strings. The sample files are built in memory by wav() and png() and written
 * to a temporary folder. The first tests call the blocking readers directly, also with FIFOs,
 * garbage and missing files, where an answer must come without hanging. The later ones go through
 * FileItem: loadSupplementaryInfo() has its results when it returns, while loadDetails() starts
 * tasks whose results are awaited with waitUntil().
 */
#include "model/files/FileItem.h"
#include "model/files/MediaAndImageHeaders.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QtEndian>

#include "platform/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A mono 8-bit PCM WAV file of `seconds` of silence at 8 kHz.
QByteArray wav(int seconds)
{
    const quint32 rate = 8000;
    // One channel at one byte per sample makes bytes and samples the same number: 3 seconds are
    // 24000 bytes.
    const quint32 dataSize = rate * quint32(seconds);
    QByteArray bytes;
    auto u32 = [&](quint32 v) {
        char b[4];
        // RIFF numbers are little-endian, so the conversion keeps the file valid whatever the byte
        // order of the host.
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    bytes.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, and the samples follow.
    u32(36 + dataSize);
    bytes.append("WAVEfmt ");
    u32(16);
    // In order: PCM format, one channel, samples per second, bytes per second, bytes per frame and
    // bits per sample. The two rates agree because a frame is a single byte.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    bytes.append("data");
    u32(dataSize);
    // 8-bit PCM samples are unsigned, so silence is the midpoint 0x80 and not zero.
    bytes.append(QByteArray(int(dataSize), char(0x80)));
    return bytes;
}

QByteArray png(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(width, height, QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

TEST(MediaDurations, aShortClipGivesItsLengthAndGarbageNothing)
{
    TempDir dir;
    const std::optional<double> seconds
        = FileItem::loadDuration(QUrl::fromLocalFile(dir.write(QStringLiteral("clip.wav"), wav(3))), 5.0);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 3.0, 0.05);
    // The clock starts after the good clip. Both failing loads together must finish in under 4
    // seconds although each may take 5, so neither may simply run out its deadline.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        FileItem::loadDuration(QUrl::fromLocalFile(dir.write(QStringLiteral("bad.mp3"), "garbage")), 5.0));
    EXPECT_FALSE(
        FileItem::loadDuration(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.wav"))), 5.0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(MediaDurations, theDeadlineBoundsTheWait)
{
    TempDir dir;
    // A FIFO nobody writes to would block a reader forever: it never reaches the demuxer, and the
    // answer comes within the deadline.
    const QString fifo = dir.filePath(QStringLiteral("stuck.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileItem::loadDuration(QUrl::fromLocalFile(fifo), 0.3));
    // The deadline is 0.3 seconds; the wide allowance keeps a busy machine from failing the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

int threadsOfThisProcess()
{
    // Linux lists one directory per thread of the process here.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A FIFO in a media file's place never reaches the demuxer, which would wait on it for good: no
// worker is lost to it, and loads after many of them are answered.
TEST(MediaDurations, fifosAreRefusedAndNeverHoldUpLaterLoads)
{
    TempDir dir;
    const QString clip = dir.write(QStringLiteral("clip.wav"), wav(2));
    // One good load comes first, so that threads it starts and keeps are already part of the count
    // below.
    ASSERT_TRUE(FileItem::loadDuration(QUrl::fromLocalFile(clip), 5.0));
    const int threadsBefore = threadsOfThisProcess();

    // This is three times the number of loads that may run at once. If each FIFO held a worker,
    // none would be left for the clip loaded at the end.
    for (int i = 0; i < 3 * concurrentDurationLoads; ++i) {
        const QString fifo = dir.filePath(QStringLiteral("stuck%1.wav").arg(i));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        EXPECT_FALSE(FileItem::loadDuration(QUrl::fromLocalFile(fifo), 5.0));
    }
    EXPECT_LE(threadsOfThisProcess() - threadsBefore, concurrentDurationLoads);

    const std::optional<double> seconds = FileItem::loadDuration(QUrl::fromLocalFile(clip), 5.0);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 2.0, 0.05);
}

// The image header reader refuses a FIFO instead of waiting for a writer.
TEST(ImageHeaders, aFifoInAnImagesPlaceIsRefused)
{
    TempDir dir;
    const QString fifo = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readImagePropertiesIncrementally(QUrl::fromLocalFile(fifo)));
}

TEST(ImageHeaders, readsTheSizeFromTheStartOfTheFile)
{
    TempDir dir;
    const std::optional<QVariantMap> properties = readImagePropertiesIncrementally(
        QUrl::fromLocalFile(dir.write(QStringLiteral("p.png"), png(1200, 900))));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->value(imagePropertyPixelWidth).toLongLong(), 1200);
    EXPECT_EQ(properties->value(imagePropertyPixelHeight).toLongLong(), 900);

    // An empty file, a hundred bytes that are no image and a missing file each give no properties
    // rather than a partial answer.
    EXPECT_FALSE(readImagePropertiesIncrementally(QUrl::fromLocalFile(dir.write(QStringLiteral("e.png")))));
    EXPECT_FALSE(readImagePropertiesIncrementally(
        QUrl::fromLocalFile(dir.write(QStringLiteral("t.png"), QByteArray(100, 'x')))));
    EXPECT_FALSE(
        readImagePropertiesIncrementally(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
}

TEST(ItemExtras, pixelSizeDurationAndFolderCount)
{
    TempDir dir;
    auto item
        = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.write(QStringLiteral("p.png"), png(7, 5))));
    item->isImage = true;
    EXPECT_TRUE(item->loadPixelSize());
    EXPECT_EQ(item->imPixelWidth, 7);
    EXPECT_EQ(item->imPixelHeight, 5);
    item->cloudState = CloudState::Downloading;
    // The earlier value is cleared so that it cannot pass for a new reading. While the item is
    // downloading the size must stay unset, even though the file is readable on disk.
    item->imPixelWidth.reset();
    EXPECT_FALSE(item->loadPixelSize());
    EXPECT_FALSE(item->imPixelWidth);

    auto clip = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.write(QStringLiteral("c.wav"), wav(1))));
    clip->isAudio = true;
    EXPECT_TRUE(clip->loadSupplementaryInfo());
    ASSERT_TRUE(clip->duration());
    EXPECT_NEAR(double(clip->duration()->count()), 1000.0, 50.0);

    const QString folder = dir.mkdir(QStringLiteral("f"));
    dir.write(QStringLiteral("f/a"));
    dir.write(QStringLiteral("f/.b"));
    auto folderItem = std::make_shared<FileItem>(QUrl::fromLocalFile(folder));
    folderItem->isDirectory = true;
    EXPECT_TRUE(folderItem->loadSupplementaryInfo());
    // The hidden entry .b is counted along with a.
    EXPECT_EQ(folderItem->itemCount, 2);

    auto gone = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))));
    gone->isDirectory = true;
    // A folder that cannot be read still makes the call return true; the failure shows in the
    // printed line and in the count that stays unset.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(gone->loadSupplementaryInfo());
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix of the output and leaves the rest open.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout().rfind("loadSupplementaryInfo: Counting directory bytes: ", 0),
        0u);
    EXPECT_FALSE(gone->itemCount);

    EXPECT_TRUE(isPermissionError(SystemError(SystemError::cocoaDomain, 257, QStringLiteral("x"))));
    EXPECT_TRUE(isPermissionError(SystemError(SystemError::posixDomain, EPERM, QStringLiteral("x"))));
    // The same domain with another code is no permission error, so the domain alone does not
    // decide.
    EXPECT_FALSE(isPermissionError(SystemError(SystemError::cocoaDomain, 4, QStringLiteral("x"))));
}

TEST(ItemDetails, folderCountsIncludeHiddenEntriesAndOnlyTheLastRequestWrites)
{
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("f"));
    for (const char* name : {"f/a", "f/b", "f/c", "f/.d"})
        dir.write(QString::fromLatin1(name));
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(folder));
    item->isDirectory = true;
    item->loadDetails();
    // The handle is copied because the second loadDetails() puts a new task in its place. The copy
    // must still report that the first task was cancelled.
    const std::optional<TaskHandle> first = item->rare().itemCountTask;
    item->loadDetails();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(item->rare().itemCountTask->isCancelled());
    EXPECT_TRUE(waitUntil([&] { return item->itemCount == 4; }));

    auto file = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.write(QStringLiteral("x.txt"))));
    // A count left on an item that is not a folder must be gone as soon as loadDetails() returns,
    // without waiting for a task.
    file->itemCount = 3;
    file->loadDetails();
    EXPECT_FALSE(file->itemCount);
}

TEST(ItemDetails, imagesGetAFreshMetadataReadUnlessNotDownloaded)
{
    TempDir dir;
    auto image
        = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.write(QStringLiteral("p.png"), png(9, 4))));
    image->isImage = true;
    image->isEditableImage = true;
    // A value a metadata column shows stays: the column's own reader keeps it up to date.
    const QString make = QStringLiteral("kMDItemTitle");
    image->setMetadataStrings(
        {{QStringLiteral("old"), QStringLiteral("value")}, {make, QStringLiteral("Quenlith")}});
    image->loadDetails();
    EXPECT_TRUE(image->rare().metadataTask.has_value());
    // The old string disappears before the new reading arrives, so values of an earlier state are
    // not shown in the meantime.
    EXPECT_FALSE(image->metadataStrings().contains(QStringLiteral("old")));
    EXPECT_TRUE(waitUntil([&] { return image->imPixelWidth == 9; }));
    // The picture's own properties: a PNG without a colour profile says so.
    EXPECT_TRUE(waitUntil([&] {
        return image->metadataStrings().value(QStringLiteral("colorProfile")) == u"No color profile";
    }));
    EXPECT_EQ(image->metadataStrings().value(make), QStringLiteral("Quenlith"));
    // The loop runs a little longer so that a late result which clears the editable flag would be
    // noticed.
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_TRUE(image->isEditableImage);

    auto cloud
        = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.write(QStringLiteral("q.png"), png(2, 2))));
    cloud->isImage = true;
    cloud->cloudState = CloudState::NotDownloaded;
    cloud->setMetadataStrings({{QStringLiteral("old"), QStringLiteral("value")}});
    cloud->loadDetails();
    // For an item that is not downloaded no read is started, and the strings it already has stay,
    // as nothing would replace them.
    EXPECT_FALSE(cloud->rare().metadataTask.has_value());
    EXPECT_TRUE(cloud->metadataStrings().contains(QStringLiteral("old")));
}

} // namespace
