#include "model/info/PanelSizes.h"

#include "model/devices/IDeviceManager.h"
#include "model/files/FileItem.h"
#include "model/utilities/ByteCounts.h"
#include "platform/FileSystem.h"
#include "support/FolderAfcClient.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>
#include <QLocale>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

FileItemPtr folderItem(const QString& path)
{
    return FileItem::fromLocalUrl(QUrl::fromLocalFile(path));
}

} // namespace

// A folder's size is what its files hold, the space they take on disk beside it.
TEST(PanelSizesTest, aFolderSumsItsTreeAndALinkLoopEndsTheWalk)
{
    TempDir dir;
    dir.write(QStringLiteral("tree/a.bin"), QByteArray(10000, 'a'));
    dir.write(QStringLiteral("tree/sub/b.bin"), QByteArray(5000, 'b'));
    // A file with a hole holds more than it takes on disk.
    {
        QFile sparse(dir.filePath(QStringLiteral("tree/sub/sparse.bin")));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(4 * 1024 * 1024));
    }
    // A link back to the top is not followed: the walk ends.
    dir.symlink(dir.filePath(QStringLiteral("tree")), QStringLiteral("tree/sub/loop"));
    const FileItemPtr item = folderItem(dir.filePath(QStringLiteral("tree")));
    ASSERT_EQ(item->fileSize(), -1);

    bool finished = false;
    bool stored = false;
    ASSERT_TRUE(PanelSizes::calculateSize(item, TaskHandle(), [&](bool ok) {
        finished = true;
        stored = ok;
    }));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(stored);
    struct stat a
    {
    }, b {}, sparse {};
    ::stat(encodedFileName(dir.filePath("tree/a.bin")).constData(), &a);
    ::stat(encodedFileName(dir.filePath("tree/sub/b.bin")).constData(), &b);
    ::stat(encodedFileName(dir.filePath("tree/sub/sparse.bin")).constData(), &sparse);
    EXPECT_EQ(item->fileSize(), 10000 + 5000 + 4 * 1024 * 1024);
    EXPECT_EQ(item->rare().allocatedSize, qint64(a.st_blocks + b.st_blocks + sparse.st_blocks) * 512);
    EXPECT_LT(*item->rare().allocatedSize, item->fileSize());
    EXPECT_FALSE(item->isSizeApproximate);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(PanelSizes::sizeText(*item, false),
        QStringLiteral("4.21 MB (%1 on disk)")
            .arg(formatByteCount(*item->rare().allocatedSize, false, false)));
    QLocale::setDefault(QLocale::system());
    // A known size starts nothing.
    EXPECT_FALSE(PanelSizes::calculateSize(item, TaskHandle()));
}

// A folder with another volume mounted inside it (a memory card) sums that volume's files too, and a
// folder on the other volume sums what lies there.
TEST(PanelSizesTest, sizesReachAcrossAVolumeMountedInsideAFolder)
{
    TempDir dir;
    dir.write(QStringLiteral("tree/here.bin"), QByteArray(10000, 'h'));
    PrivateVolume card(dir.mkdir(QStringLiteral("tree/card")), "4m");
    ASSERT_TRUE(card.isMounted())
        << "mounting a private volume was refused (needs CAP_SYS_ADMIN: the tests run as root)";
    card.write(QStringLiteral("DCIM/photo.bin"), QByteArray(300000, 'p'));
    card.write(QStringLiteral("notes.txt"), QByteArray(5000, 'n'));
    const auto blocks = [](const QString& path) {
        struct stat s
        {
        };
        ::stat(encodedFileName(path).constData(), &s);
        return qint64(s.st_blocks) * 512;
    };
    struct stat top
    {
    }, inner {};
    ::stat(encodedFileName(dir.filePath(QStringLiteral("tree"))).constData(), &top);
    ::stat(encodedFileName(card.path()).constData(), &inner);
    ASSERT_NE(top.st_dev, inner.st_dev) << "the card is no volume of its own";
    const qint64 onCard = blocks(card.filePath(QStringLiteral("DCIM/photo.bin")))
        + blocks(card.filePath(QStringLiteral("notes.txt")));
    const struct
    {
        QString folder;
        qint64 size;
        qint64 onDisk;
    } cases[] = {
        {dir.filePath(QStringLiteral("tree")), 10000 + 305000,
            blocks(dir.filePath(QStringLiteral("tree/here.bin"))) + onCard},
        {card.path(), 305000, onCard},
        {card.filePath(QStringLiteral("DCIM")), 300000,
            blocks(card.filePath(QStringLiteral("DCIM/photo.bin")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const FileItemPtr item = folderItem(c.folder);
        bool finished = false;
        ASSERT_TRUE(PanelSizes::calculateSize(item, TaskHandle(), [&](bool) { finished = true; }));
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(item->fileSize(), c.size);
        EXPECT_EQ(item->rare().allocatedSize, c.onDisk);
        EXPECT_FALSE(item->isSizeApproximate);
    }
}

// Deselecting a folder while it is summed cancels the walk: the size stays unknown, never zero.
TEST(PanelSizesTest, aCancelledWalkStoresNothing)
{
    TempDir dir;
    for (int i = 0; i < 200; ++i)
        dir.write(QStringLiteral("tree/f%1").arg(i), QByteArray(100, 'x'));
    const FileItemPtr item = folderItem(dir.filePath(QStringLiteral("tree")));
    const TaskHandle task;
    task.cancel();
    bool finished = false;
    bool stored = true;
    PanelSizes::calculateSize(item, task, [&](bool ok) {
        finished = true;
        stored = ok;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(stored);
    EXPECT_EQ(item->fileSize(), -1);
}

namespace {

const QString udid = QStringLiteral("00008030-00BB");

class PanelSizesDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        afc = std::make_shared<FolderAfcClient>(phone.path());
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = udid;
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }
    void TearDown() override { IDeviceManager::shared().deviceDisconnected(udid); }

    static QUrl on(const QString& path) { return QUrl(QStringLiteral("idevice://") + udid + path); }

    TempDir phone;
    std::shared_ptr<FolderAfcClient> afc;
};

} // namespace

// A device item's size and dates come from the device's file service, off the interface thread; a
// local path of the same name is never read.
TEST_F(PanelSizesDeviceTest, sizesAndDatesComeFromTheDevice)
{
    phone.write(QStringLiteral("DCIM/a.jpg"), QByteArray(700, 'a'));
    phone.write(QStringLiteral("DCIM/deep/b.jpg"), QByteArray(300, 'b'));
    const QString local = phone.filePath(QStringLiteral("DCIM/a.jpg"));
    utimbuf times {1'500'000'000, 1'500'000'000};
    ::utime(encodedFileName(local).constData(), &times);

    const FileItemPtr folder = FileItem::fromDeviceAttributes(
        {{QStringLiteral("st_ifmt"), QStringLiteral("S_IFDIR")}}, on(QStringLiteral("/DCIM")));
    folder->isOnIDevice = true;
    bool finished = false;
    PanelSizes::calculateSize(folder, TaskHandle(), [&](bool) { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(folder->fileSize(), 1000);
    EXPECT_FALSE(afc->calledOnMainThread.load());

    const std::optional<PanelSizes::ItemDates> dates
        = PanelSizes::readItemDates(on(QStringLiteral("/DCIM/a.jpg")));
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->totalFileSize, 700);
    ASSERT_TRUE(dates->contentModificationDate);
    EXPECT_EQ(dates->contentModificationDate->toSecsSinceEpoch(), 1'500'000'000);

    // Unplugged: nothing is read and the folder's size stays unknown.
    afc->disconnected = true;
    EXPECT_FALSE(PanelSizes::readItemDates(on(QStringLiteral("/DCIM/a.jpg"))));
    const FileItemPtr again = FileItem::fromDeviceAttributes(
        {{QStringLiteral("st_ifmt"), QStringLiteral("S_IFDIR")}}, on(QStringLiteral("/DCIM")));
    again->isOnIDevice = true;
    finished = false;
    bool stored = true;
    PanelSizes::calculateSize(again, TaskHandle(), [&](bool ok) {
        finished = true;
        stored = ok;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(stored);
    EXPECT_EQ(again->fileSize(), -1);
}

// A refresh stores what it read on the interface thread: a file takes its size, a folder goes back
// to unknown.
TEST(PanelSizesTest, aRefreshReadsDatesAndResetsAFolderSize)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("note.txt"), QByteArray(42, 'n'));
    const FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(file));
    item->setFileSize(1);
    item->contentModificationDate.reset();
    bool done = false;
    PanelSizes::refreshDates(item, TaskHandle(), [&] {
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(item->fileSize(), 42);
    EXPECT_TRUE(item->contentModificationDate);
    EXPECT_FALSE(item->addedToDirectoryDate);

    const FileItemPtr folder = FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.mkdir(QStringLiteral("box"))));
    folder->setFileSize(4096);
    done = false;
    PanelSizes::refreshDates(folder, TaskHandle(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(folder->fileSize(), -1);
}

// Twenty folders of a selection are summed by one bounded pool: never more walks at once than the
// processors, and walks still waiting when the selection changes never start.
TEST_F(PanelSizesDeviceTest, walksOfASelectionShareOneBoundedPoolAndStopWhenCancelled)
{
    for (int i = 0; i < 20; ++i)
        phone.write(QStringLiteral("F%1/a.jpg").arg(i), QByteArray(10, 'a'));
    // Each read waits (up to a second) for others: the most in flight shows how many walks run.
    afc->holdAttributeReadsUntil(100);
    QList<FileItemPtr> folders;
    QList<TaskHandle> tasks;
    int finished = 0;
    for (int i = 0; i < 20; ++i) {
        const FileItemPtr folder = FileItem::fromDeviceAttributes(
            {{QStringLiteral("st_ifmt"), QStringLiteral("S_IFDIR")}}, on(QStringLiteral("/F%1").arg(i)));
        folder->isOnIDevice = true;
        folders.append(folder);
        tasks.append(TaskHandle());
        PanelSizes::calculateSize(folder, tasks.last(), [&](bool) { ++finished; });
    }
    // The selection changes while the first walks run.
    spinEventLoop(std::chrono::milliseconds(300));
    for (const TaskHandle& task : tasks)
        task.cancel();
    ASSERT_TRUE(waitUntil([&] { return finished == 20; }, std::chrono::seconds(30)));
    EXPECT_GE(afc->mostAttributeReadsInFlight(), 2);
    EXPECT_LE(afc->mostAttributeReadsInFlight(), QThread::idealThreadCount());
    EXPECT_LT(afc->attributeReads(), 20);
    for (const FileItemPtr& folder : folders)
        EXPECT_EQ(folder->fileSize(), -1);
}
