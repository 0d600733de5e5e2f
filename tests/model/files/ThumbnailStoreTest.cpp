/*
 * Exercises a thumbnail cache on disk: storing, loading, trimming to a budget, counted claims and
 * clearing. Names are hashes of a key, and the file for a name lies in a folder called after its
 * first two digits. Storing and deleting run on the store's io() queue, so the tests wait for it
 * to be idle before they look at the disk or let captured locals go. A file's modification time
 * stands for its last use, which lets the tests age pictures by setting it. Claims and the
 * cacheThumbnails preference together decide whether an unused file stays.
 */
#include "model/files/ThumbnailStore.h"

#include "model/files/FolderThumbnails.h"
#include "model/prefs/Preferences.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include <unistd.h>

namespace {

// Gives 64 lowercase hexadecimal digits, the form the store accepts as a name; the same digits in
// upper case are refused.
QString nameOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// One flat colour keeps the encoded file small, and the budget tests rely on each default picture
// fitting into a single 4 KiB block.
QImage picture(int width = 100, int height = 50)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    return image;
}

void setAge(const QString& path, qint64 seconds)
{
    // The first entry is the access time, which is left alone, and the second the modification
    // time. With 3600 seconds the file looks last used an hour ago.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Counts in seconds up to the present moment, so a test has to allow for the time it takes itself.
qint64 ageOf(const QString& path)
{
    return QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
}

// Adds up what the store itself lists. The tests compare the sum with multiples of 4096, so an
// entry's size is the disk space it takes and not its length in bytes.
qint64 cacheSize(ThumbnailStore& store)
{
    qint64 total = 0;
    for (const auto& entry : store.listFiles())
        total += entry.size;
    return total;
}

// Switches the persistent cache for one test and back.
class CacheSetting
{
public:
    explicit CacheSetting(bool on)
        : m_before(Preferences::shared().cacheThumbnails())
    {
        Preferences::shared().setCacheThumbnails(on);
    }
    // Runs on an early return from a failed ASSERT too. The preferences are shared by the whole
    // process, so a value left behind would change later tests.
    ~CacheSetting() { Preferences::shared().setCacheThumbnails(m_before); }

private:
    bool m_before;
};

class ThumbnailStoreTest : public ::testing::Test
{
protected:
    TempDir dir;
    // Built from dir, which therefore has to be declared first. The folder is not created here;
    // the store has to make it with the first picture.
    QString root = dir.filePath("Thumbnails/v1");
};

TEST_F(ThumbnailStoreTest, storedPicturesAreReadBackWithTheirRecordFromTheirTwoDigitFolder)
{
    ThumbnailStore store(root);
    const QString file = nameOf("file:///a.jpg|64|64.0|2.0|m0s1");
    const QString folder = nameOf("file:///f/|64|64.0|2.0|d0|2");
    // Atomic, so the count holds even if the callbacks run on another thread than the test.
    std::atomic_int completions {0};
    store.store(file, picture(), std::nullopt, [&] { ++completions; });
    store.store(
        folder, picture(64, 64), ThumbnailStore::Sources {{"/f/a.jpg", "m1s2"}}, [&] { ++completions; });
    store.io().waitUntilIdle();
    EXPECT_EQ(completions, 2);

    const QString path = *store.filePath(file);
    // A name beginning with "ab" is found at ab/<name>.thumb below the root, which spreads the
    // files over at most 256 folders.
    EXPECT_EQ(path, root + u'/' + file.left(2) + u'/' + file + QStringLiteral(".thumb"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(store.isStored(file));

    const auto loaded = store.load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->image.size(), QSize(100, 50));
    EXPECT_EQ(loaded->image.pixelColor(5, 5), QColor(10, 200, 30));
    // A picture stored without a record reads back as having none, which is different from an
    // empty record. The folder picture below returns the map it was given.
    EXPECT_FALSE(loaded->sources);

    const auto loadedFolder = store.load(folder);
    ASSERT_TRUE(loadedFolder);
    ASSERT_TRUE(loadedFolder->sources);
    EXPECT_EQ(loadedFolder->sources->value("/f/a.jpg"), QStringLiteral("m1s2"));
    // The record is a binary property list.
    QFile raw(*store.filePath(folder));
    EXPECT_TRUE(FolderThumbnails::readSources(raw.fileName()));

    EXPECT_FALSE(store.load(nameOf("never stored")));

    // Written aside and renamed into place: nothing else is left in the cache, and each picture is
    // the owner's alone, since it shows what a private file holds.
    QStringList left;
    // Hidden and system entries are included, so that a temporary file with a leading dot would be
    // found as well.
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();)
        left.append(it.next());
    left.sort();
    QStringList expected {path, *store.filePath(folder)};
    expected.sort();
    EXPECT_EQ(left, expected);
    for (const QString& stored : std::as_const(expected)) {
        // The word struct is needed, because a function of the same name hides the type.
        struct stat status
        {
        };
        ASSERT_EQ(::stat(encodedFileName(stored).constData(), &status), 0);
        // The mask keeps the set-user, set-group and sticky bits along with the permissions, so
        // the comparison admits nothing beyond read and write for the owner.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << stored.toStdString();
    }
}

// Whatever takes a cache file's place (a FIFO, a link to an endless device or to a file elsewhere)
// reads as a damaged entry at once and is dropped, never waited on or read without end.
TEST_F(ThumbnailStoreTest, aCacheFileReplacedByAFifoOrALinkIsDroppedWithoutWaiting)
{
    ThumbnailStore store(root);
    const QString other = dir.write("elsewhere.png");
    QImage(2, 2, QImage::Format_ARGB32).save(other);
    const struct
    {
        const char* name;
        // A std::function and not a plain function pointer, since the last case captures the path
        // of the other picture.
        std::function<void(const QByteArray& path)> replace;
    } cases[] = {
        {"a FIFO", [](const QByteArray& path) { ::mkfifo(path.constData(), 0600); }},
        {"a link to /dev/zero", [](const QByteArray& path) { ::symlink("/dev/zero", path.constData()); }},
        {"a link to a picture elsewhere",
            [&](const QByteArray& path) { ::symlink(QFile::encodeName(other).constData(), path.constData()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = nameOf(QString::fromLatin1(c.name));
        // A genuine entry comes first, so the store already knows the name as stored when its file
        // is swapped.
        store.store(name, picture(), std::nullopt, {});
        store.io().waitUntilIdle();
        const QString path = *store.filePath(name);
        ASSERT_TRUE(QFile::remove(path));
        c.replace(QFile::encodeName(path));
        EXPECT_FALSE(store.load(name));
        // The entry may be removed on the queue after load() has returned, so the check has to
        // wait for it.
        store.io().waitUntilIdle();
        // exists() follows a link and would be false for a dangling one, so the link itself is
        // asked about too.
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    }
    // Dropping the entry removes the link and not the picture it points to.
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(ThumbnailStoreTest, onlyThumbnailNamesBecomePaths)
{
    ThumbnailStore store(root);
    bool completed = false;
    // One name climbs out of the cache folder, one is too short and one is a proper hash in upper
    // case. A refused name gives no path, writes nothing and never reports completion.
    for (const QString& name :
        {QStringLiteral("../../escape"), QStringLiteral("ab"), nameOf("x").toUpper()}) {
        EXPECT_FALSE(store.filePath(name));
        store.store(name, picture(), std::nullopt, [&] { completed = true; });
        EXPECT_FALSE(store.load(name));
    }
    store.io().waitUntilIdle();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape")));
    // A store made without a root has no path to offer, even for a well-formed name.
    EXPECT_FALSE(ThumbnailStore(std::nullopt).filePath(nameOf("x")));
}

TEST_F(ThumbnailStoreTest, aFileCutShortOrDamagedIsNeverReadAsAPictureAndIsDropped)
{
    ThumbnailStore store(root);
    const QString whole = nameOf("whole");
    store.store(whole, picture(), std::nullopt);
    store.io().waitUntilIdle();
    QFile file(*store.filePath(whole));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The first case lacks only its last byte: an image decoder might still show most of such a
    // picture, but the store must treat it as a miss. The zeros have the full length, so a check
    // of size alone would not do.
    const QByteArray damaged[] = {bytes.left(bytes.size() - 1), bytes.left(bytes.size() / 2), QByteArray(),
        QByteArray(bytes.size(), '\0'), QByteArray("not a picture at all")};
    int index = 0;
    for (const QByteArray& content : damaged) {
        const QString name = nameOf(QString::number(index++));
        const QString path = *store.filePath(name);
        // These files are written past the store, so their two-digit folder has to be made here.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        EXPECT_FALSE(store.load(name));
        store.io().waitUntilIdle();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(store.isStored(name));
    }
}

TEST_F(ThumbnailStoreTest, aCacheThatCannotBeWrittenIsAMissNotAFailure)
{
    // A file where the cache folder should be: nothing below it can be created, even by root.
    dir.write("Thumbnails", "in the way");
    ThumbnailStore store(root);
    const QString name = nameOf("a");
    bool completed = false;
    store.store(name, picture(), ThumbnailStore::Sources {}, [&] { completed = true; });
    store.io().waitUntilIdle();
    // The callback reports a finished write, so a caller must not count on it being called after a
    // failure.
    EXPECT_FALSE(completed);
    EXPECT_FALSE(store.isStored(name));
    EXPECT_FALSE(store.load(name));
    EXPECT_TRUE(store.listFiles().isEmpty());
    // With no folder to look through, both clean-up calls must simply return and leave the file in
    // the way alone.
    store.trim();
    store.purgeUnreferenced();
    EXPECT_TRUE(QFileInfo(dir.filePath("Thumbnails")).isFile());
}

TEST_F(ThumbnailStoreTest, theCacheStaysWithinItsBudgetOldestFirstAndKeepsClaimedNames)
{
    // In persistent mode a file is not deleted for lack of a claim, so the budget is what removes
    // files in this test.
    const CacheSetting persistent(true);
    // Each small picture takes one 4 KiB block.
    constexpr qint64 budget = 10 * 4096;
    ThumbnailStore store(root, budget);
    const QString claimed = nameOf("claimed");
    store.store(claimed, picture(), std::nullopt);
    store.io().waitUntilIdle();
    // Made by far the oldest, this picture would be the first to go if its claim did not protect
    // it.
    setAge(*store.filePath(claimed), 1000000);
    store.retainName(claimed);

    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names.append(nameOf(QString::number(i)));
        store.store(names.last(), picture(), std::nullopt);
        store.io().waitUntilIdle();
        // Written later means used later: give each a distinct, increasing date.
        setAge(*store.filePath(names.last()), 10000 - i);
        // Checked after each write and not just at the end, since the cache must not outgrow its
        // budget in between.
        EXPECT_LE(cacheSize(store), budget) << i;
    }
    EXPECT_TRUE(QFile::exists(*store.filePath(claimed)));
    EXPECT_TRUE(store.isStored(claimed));
    // What is left are the newest ones.
    EXPECT_TRUE(QFile::exists(*store.filePath(names.last())));
    EXPECT_FALSE(QFile::exists(*store.filePath(names.first())));
    EXPECT_FALSE(store.isStored(names.first()));

    // Despite its name, this call gives up one claim for each name passed.
    store.updateReferences({claimed});
    store.io().waitUntilIdle();
    EXPECT_TRUE(QFile::exists(*store.filePath(claimed))); // the persistent cache keeps it until a trim
}

TEST_F(ThumbnailStoreTest, trimDeletesOldestFirstDownToNineTenthsOfTheBudget)
{
    const CacheSetting persistent(true);
    // A budget of 1 GiB keeps this store from trimming while the 20 pictures are written.
    ThumbnailStore store(root, 1 << 30);
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names.append(nameOf(QStringLiteral("t%1").arg(i)));
        store.store(names.last(), picture(), std::nullopt);
    }
    store.io().waitUntilIdle();
    // Ages fall in steps of ten seconds: names[0] is the oldest at 100000 and names[19] the newest
    // at 99810.
    for (int i = 0; i < 20; ++i)
        setAge(*store.filePath(names[i]), 100000 - i * 10);

    // A second store on the same folder has to find the files on disk, having written none of them
    // itself.
    ThumbnailStore small(root, 10 * 4096);
    small.retainName(names[0]);
    // The trim runs on the io queue like the store's other disk work. Going from 20 blocks to 9
    // takes 11 deletions, and with names[0] claimed these are names[1] to names[11].
    small.io().sync([&] { small.trim(); });
    // 9 of 10 blocks: the claimed oldest one and the 8 newest.
    EXPECT_EQ(cacheSize(small), 9 * 4096);
    EXPECT_TRUE(QFile::exists(*small.filePath(names[0])));
    for (int i = 1; i < 12; ++i)
        EXPECT_FALSE(QFile::exists(*small.filePath(names[i]))) << i;
    for (int i = 12; i < 20; ++i)
        EXPECT_TRUE(QFile::exists(*small.filePath(names[i]))) << i;
}

TEST_F(ThumbnailStoreTest, theTransientCacheDeletesAFileWithItsLastClaim)
{
    ThumbnailStore store(root);
    const QString name = nameOf("t");
    store.store(name, picture(), std::nullopt);
    store.io().waitUntilIdle();
    const QString path = *store.filePath(name);
    {
        const CacheSetting persistent(true);
        store.retainName(name);
        store.updateReferences({name});
        store.io().waitUntilIdle();
        // The last claim is gone, but the persistent cache keeps the file for a later start.
        EXPECT_TRUE(QFile::exists(path));
    }
    const CacheSetting transient(false);
    // Claims are counted, so two of them need two releases before the file may go.
    store.retainName(name);
    store.retainName(name);
    store.updateReferences({name});
    store.io().waitUntilIdle();
    EXPECT_TRUE(QFile::exists(path));
    // One claim is left at this point, so even a direct request to delete has no effect.
    store.io().sync([&] { store.deleteIfUnreferenced(name); });
    EXPECT_TRUE(QFile::exists(path));
    // Releases the last claim, and in transient mode that deletes the file without a further call.
    store.updateReferences({name});
    store.io().waitUntilIdle();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(store.isStored(name));
    EXPECT_EQ(store.referenceCount(name), 0);
}

TEST_F(ThumbnailStoreTest, clearingRemovesTheWholeFolderUnlessAWindowStillClaimsAPicture)
{
    ThumbnailStore store(root);
    const QString kept = nameOf("kept");
    const QString gone = nameOf("gone");
    store.store(kept, picture(), std::nullopt);
    store.store(gone, picture(), std::nullopt);
    store.io().waitUntilIdle();
    // A file left by an interrupted write goes too.
    dir.write("Thumbnails/v1/" + gone.left(2) + "/" + gone + ".thumb.Xy12ab", "partial");

    store.retainName(kept);
    bool cleared = false;
    // A claimed picture may still be on show, so clearing removes files one by one around it and
    // still reports that it has finished.
    store.clear([&] { cleared = true; });
    store.io().waitUntilIdle();
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(QFile::exists(*store.filePath(kept)));
    EXPECT_FALSE(QFile::exists(*store.filePath(gone)));
    // The folder of the deleted picture must be gone too, unless both names begin with the same
    // two digits and so share it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(*store.filePath(gone)).path()) && gone.left(2) != kept.left(2));

    store.updateReferences({kept});
    store.io().waitUntilIdle();
    store.clear();
    store.io().waitUntilIdle();
    // With no claim left the root folder itself is removed, not just emptied.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(store.isStored(kept));

    // Starts at -1, so that a result of 0 proves the callback ran.
    qint64 size = -1;
    store.computeSize([&](qint64 total) { size = total; });
    store.io().waitUntilIdle();
    EXPECT_EQ(size, 0);
}

TEST_F(ThumbnailStoreTest, aReadRefreshesTheLastUseOnlyOfFilesOlderThanADay)
{
    ThumbnailStore store(root);
    const QString recent = nameOf("recent");
    const QString old = nameOf("old");
    store.store(recent, picture(), std::nullopt);
    store.store(old, picture(), std::nullopt);
    store.io().waitUntilIdle();
    // The two ages lie an hour on either side of the one-day limit. Both reads succeed, but only
    // the 25-hour-old file is given a new date, which saves a disk write for pictures in frequent
    // use.
    setAge(*store.filePath(recent), 23 * 3600);
    setAge(*store.filePath(old), 25 * 3600);
    ASSERT_TRUE(store.load(recent));
    ASSERT_TRUE(store.load(old));
    store.io().waitUntilIdle();
    // Five seconds of leeway cover the run time of the test; the recent file must still be about
    // 82800 seconds old.
    EXPECT_NEAR(ageOf(*store.filePath(recent)), 23 * 3600, 5);
    EXPECT_LT(ageOf(*store.filePath(old)), 5);
}

} // namespace
