#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/SharedThumbnails.h"
#include "model/files/ThumbnailStore.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

QString sha(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

class Settings
{
public:
    Settings(double iconSize, qint64 folderThumbnails)
        : m_iconSize(Preferences::shared().iconSize())
        , m_folderThumbnails(Preferences::shared().folderThumbnails())
    {
        Preferences::shared().setIconSize(iconSize);
        Preferences::shared().setFolderThumbnails(folderThumbnails);
    }
    ~Settings()
    {
        Preferences::shared().setIconSize(m_iconSize);
        Preferences::shared().setFolderThumbnails(m_folderThumbnails);
    }

private:
    double m_iconSize;
    qint64 m_folderThumbnails;
};

const QDateTime referenceDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// The item of a local file, listed in `list`.
FileItemPtr listedItem(const std::shared_ptr<FileList>& list, const QString& file)
{
    FileItem::Options options;
    options.parent = list;
    FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(file), options);
    list->data.append(item);
    return item;
}

TEST(FileItemThumbnails, theKeyOfAFileNamesItsPlaceSizeScaleAndVersion)
{
    const Settings settings(64.0, 1);
    auto list = std::make_shared<FileList>();
    auto item = std::make_shared<FileItem>(QUrl(QStringLiteral("file:///Users/x/a.jpg")));
    item->parent = list;
    item->contentModificationDate = referenceDate.addSecs(700000000);
    item->setFileSize(52011);
    EXPECT_EQ(item->thumbnailKey(64, false),
        sha(QStringLiteral("file:///Users/x/a.jpg|64|128.0|2.0|m4739155233966391296s52011|icon")));
    EXPECT_EQ(item->thumbnailKey(16, false),
        sha(QStringLiteral("file:///Users/x/a.jpg|16|32.0|2.0|m4739155233966391296s52011|icon")));
    item->editRare().generation = QByteArray("abc");
    EXPECT_EQ(
        item->thumbnailKey(96, true), sha(QStringLiteral("file:///Users/x/a.jpg|96|96.0|2.0|gYWJj|icon")));

    const auto noKey = [&](const std::function<void(FileItem&)>& change, int slot) {
        auto other = std::make_shared<FileItem>(QUrl(QStringLiteral("file:///Users/x/b.jpg")));
        other->parent = list;
        change(*other);
        return !other->thumbnailKey(slot, true);
    };
    EXPECT_TRUE(noKey([](FileItem& i) { i.parent.reset(); }, 64));
    EXPECT_TRUE(noKey([](FileItem& i) { i.isPackage = true; }, 64));
    EXPECT_TRUE(noKey([](FileItem& i) { i.cloudState = CloudState::NotDownloaded; }, 64));
    EXPECT_TRUE(noKey([](FileItem& i) { i.cloudState = CloudState::Downloading; }, 64));
    EXPECT_TRUE(noKey([](FileItem&) {}, 32));
    EXPECT_TRUE(noKey([](FileItem& i) { i.isDirectory = true; }, 64));
    EXPECT_FALSE(noKey([](FileItem&) {}, 96));
}

TEST(FileItemThumbnails, folderKeysFollowTheStyleExceptInSmallRows)
{
    auto list = std::make_shared<FileList>();
    auto folder = std::make_shared<FileItem>(QUrl(QStringLiteral("file:///f/")));
    folder->parent = list;
    folder->isDirectory = true;
    folder->attributeModificationDate = referenceDate.addSecs(700000000);
    std::optional<QString> grid64, grid16;
    {
        const Settings settings(0.0, 2);
        grid64 = folder->thumbnailKey(64, true);
        grid16 = folder->thumbnailKey(16, true);
        EXPECT_EQ(grid64, sha(QStringLiteral("file:///f/|64|64.0|2.0|d4739155233966391296|2")));
        EXPECT_EQ(folder->thumbnailKey(64, false),
            sha(QStringLiteral("file:///f/|64|64.0|2.0|d4739155233966391296|1")));
    }
    const Settings settings(0.0, 3);
    EXPECT_NE(folder->thumbnailKey(64, true), grid64);
    EXPECT_EQ(folder->thumbnailKey(16, true), grid16);
}

TEST(FileItemThumbnails, largeFilesSkipTheShortestTimeLimit)
{
    FileItem item(QUrl::fromLocalFile(QStringLiteral("/home/u/film.mov")));
    const struct
    {
        qint64 size;
        qsizetype steps;
    } cases[] = {{30 * 1048576LL, 3}, {75497472, 3}, {75497473, 2}};
    for (const auto& entry : cases) {
        item.setFileSize(entry.size);
        EXPECT_EQ(item.thumbnailTimeoutLadder().size(), entry.steps) << entry.size;
    }
    EXPECT_EQ(item.thumbnailTimeoutLadder().first(), 10.0);
    item.isDirectory = true;
    EXPECT_EQ(item.thumbnailTimeoutLadder(), (QList<double> {5.0, 10.0, 20.0}));
}

TEST(FileItemThumbnails, aPictureIsMadeSharedAndLaterReadFromTheCache)
{
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    TempDir dir;
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(path, "JPEG"));
    const QString link = dir.symlink(path, "link.jpg");
    const QString garbage = dir.write("broken.png", QByteArray(3000, 'z'));

    auto list = std::make_shared<FileList>();
    const auto load = [&](const QString& file) { return listedItem(list, file); };
    const FileItemPtr item = load(path);
    const FileItemPtr linked = load(link);
    const FileItemPtr broken = load(garbage);
    runOffMainThread([&] {
        EXPECT_FALSE(item->loadThumbnail(96, true, false, false));
        EXPECT_FALSE(linked->loadThumbnail(96, true, false, false));
        EXPECT_FALSE(broken->loadThumbnail(96, true, false, false));
    });
    ASSERT_TRUE(
        waitUntil([&] { return item->thumbnail(96).has_value() && broken->thumbnail(96).has_value(); }));
    EXPECT_EQ(item->thumbnail(96)->width(), 192);
    EXPECT_EQ(item->thumbnail(96)->height(), 128);
    EXPECT_NEAR(item->thumbnail(96)->pixelColor(10, 10).red(), 200, 30);
    EXPECT_FALSE(linked->thumbnail(96));
    // The broken file shows its icon.
    EXPECT_EQ(broken->thumbnail(96)->size(), QSize(192, 192));

    // A local file's picture is the desktop's, in the shared cache, claimed by no list.
    EXPECT_TRUE(item->isThumbnailCached(96, false));
    EXPECT_TRUE(QFile::exists(*SharedThumbnails::shared().filePath(path, 256)));
    EXPECT_TRUE(list->thumbnailNames.isEmpty());

    // Another window's item finds it in the cache.
    auto second = std::make_shared<FileList>();
    FileItem::Options options;
    options.parent = second;
    const FileItemPtr again = FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options);
    bool hit = false;
    runOffMainThread([&] { hit = again->loadCachedThumbnail(96, false); });
    EXPECT_TRUE(hit);
    ASSERT_TRUE(waitUntil([&] { return again->thumbnail(96).has_value(); }));
    EXPECT_EQ(again->thumbnail(96)->size(), QSize(192, 128));

    {
        const std::lock_guard guard(thumbnailClaimLock());
        for (const int slot : {16, 64, 96})
            item->thumbnailsClaimed.insert(slot);
    }
    *item->editThumbnail(16) = QImage(1, 1, QImage::Format_RGB32);
    item->dropThumbnail(96);
    EXPECT_FALSE(item->thumbnail(16));
    EXPECT_TRUE(item->thumbnail(96));
    const std::lock_guard guard(thumbnailClaimLock());
    EXPECT_FALSE(item->thumbnailsClaimed.contains(16));
    EXPECT_FALSE(item->thumbnailsClaimed.contains(64));
    EXPECT_TRUE(item->thumbnailsClaimed.contains(96));
}

// With "Persistent thumbnail cache" off nothing made here stays on disk: a picture is shown but
// written to neither cache, a file nothing can picture leaves no failure record, and a device file's
// picture leaves our own store once no list claims it. A picture another program made is still read.
TEST(FileItemThumbnails, withoutThePersistentCacheNothingMadeIsKeptOnDisk)
{
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const bool before = Preferences::shared().cacheThumbnails();
    const auto restore = qScopeGuard([before] { Preferences::shared().setCacheThumbnails(before); });
    TempDir dir;
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(QColor(30, 30, 200));
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(path, "JPEG"));
    const QString garbage = dir.write("broken.png", QByteArray(3000, 'z'));
    const QString other = dir.filePath("theirs.jpg");
    ASSERT_TRUE(photo.save(other, "JPEG"));
    // Another program's picture, in the shared cache before the setting goes off.
    QImage theirs(256, 170, QImage::Format_RGB32);
    theirs.fill(QColor(20, 220, 20));
    SharedThumbnails& shared = SharedThumbnails::shared();
    ASSERT_TRUE(shared.store(other, 256, theirs, *SharedThumbnails::stampOf(other)));
    Preferences::shared().setCacheThumbnails(false);

    TempDir phone;
    ASSERT_TRUE(photo.save(phone.filePath("IMG_0008.JPG"), "JPEG"));
    const ScriptedDevice device(phone.path(), QStringLiteral("00008030-00EE"));

    auto list = std::make_shared<FileList>();
    const auto load = [&](const QString& file) { return listedItem(list, file); };
    const FileItemPtr item = load(path);
    const FileItemPtr broken = load(garbage);
    const FileItemPtr read = load(other);
    const FileItemPtr onPhone = device.item(QStringLiteral("/IMG_0008.JPG"), list);
    list->data.append(onPhone);
    runOffMainThread([&] {
        EXPECT_FALSE(item->loadThumbnail(96, true, false, false));
        EXPECT_FALSE(broken->loadThumbnail(96, true, false, false));
        EXPECT_TRUE(read->loadCachedThumbnail(96, false));
        EXPECT_FALSE(onPhone->loadThumbnail(96, true, false, true));
    });
    ASSERT_TRUE(waitUntil([&] {
        return item->thumbnail(96) && broken->thumbnail(96) && read->thumbnail(96) && onPhone->thumbnail(96);
    }));
    EXPECT_NEAR(item->thumbnail(96)->pixelColor(10, 10).blue(), 200, 30);
    EXPECT_NEAR(read->thumbnail(96)->pixelColor(10, 10).green(), 220, 30);
    EXPECT_EQ(onPhone->thumbnail(96)->size(), QSize(192, 128));

    const std::optional<QString> name = onPhone->thumbnailKey(96, false);
    ASSERT_TRUE(name);
    ThumbnailStore& store = ThumbnailStore::shared();
    store.io().sync([] {});
    ASSERT_TRUE(waitUntil([&] { return list->thumbnailNames.contains(*name); }));
    // The folder is left.
    list.reset();
    store.io().sync([] {});
    EXPECT_FALSE(QFile::exists(*shared.filePath(path, 256)));
    EXPECT_FALSE(QFile::exists(*shared.failurePath(garbage)));
    EXPECT_FALSE(QFile::exists(*store.filePath(*name)));
    EXPECT_TRUE(QFile::exists(*shared.filePath(other, 256)));
}

// A picture on a phone gets its real thumbnail, made from a private copy that goes again; with the
// phone unplugged it shows its placeholder.
TEST(FileItemThumbnails, aDeviceFileIsThumbnailedFromAPrivateCopy)
{
    TempDir phone;
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(QColor(30, 200, 30));
    ASSERT_TRUE(photo.save(phone.filePath("IMG_0007.JPG"), "JPEG"));
    const ScriptedDevice device(phone.path(), QStringLiteral("00008030-00DD"));

    auto list = std::make_shared<FileList>();
    const auto deviceItem = [&] {
        FileItemPtr item = device.item(QStringLiteral("/IMG_0007.JPG"), list);
        list->data.append(item);
        return item;
    };
    const FileItemPtr item = deviceItem();
    ASSERT_TRUE(item->isOnIDevice);
    runOffMainThread([&] { EXPECT_FALSE(item->loadThumbnail(96, true, false, true)); });
    ASSERT_TRUE(waitUntil([&] { return item->thumbnail(96).has_value(); }));
    EXPECT_EQ(item->thumbnail(96)->size(), QSize(192, 128));
    EXPECT_NEAR(item->thumbnail(96)->pixelColor(10, 10).green(), 200, 30);
    EXPECT_TRUE(device.copiesLeft().isEmpty());

    device.afc->disconnected = true;
    const FileItemPtr gone = deviceItem();
    runOffMainThread([&] { EXPECT_FALSE(gone->loadThumbnail(96, true, false, true)); });
    ASSERT_TRUE(waitUntil([&] { return gone->thumbnail(96).has_value(); }));
    // The placeholder is the item's icon (square), never the picture.
    EXPECT_EQ(gone->thumbnail(96)->width(), gone->thumbnail(96)->height());
    EXPECT_NE(gone->thumbnail(96)->size(), QSize(192, 128));
}

} // namespace
