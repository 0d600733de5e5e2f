#include "model/files/FolderRead.h"
#include "model/files/FileList.h"
#include "model/files/SortOrder.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

#include <functional>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList readNames(const QList<FileItemPtr>& items)
{
    QStringList names;
    for (const FileItemPtr& item : items)
        names << item->fullFileName;
    return names;
}

FolderReadRequest requestFor(const QString& path)
{
    FolderReadRequest request;
    request.folder = QUrl::fromLocalFile(path);
    request.settings = FileItemSettings {};
    return request;
}

} // namespace

TEST(FolderRead, listsEveryEntryOnceSortedWithHiddenItemsMarked)
{
    TempDir dir;
    dir.write(QStringLiteral("file10.txt"), "0123456789");
    dir.write(QStringLiteral("file9.txt"), "x");
    dir.write(QStringLiteral(".dot"));
    dir.write(QStringLiteral("listed"));
    dir.write(QStringLiteral(".hidden"), "listed\n");
    dir.mkdir(QStringLiteral("Folder"));
    dir.write(QStringLiteral("line\nbreak"));
    dir.symlink(QStringLiteral("Folder"), QStringLiteral("link"));

    FolderReadRequest request = requestFor(dir.path());
    request.sort.foldersFirst = true;
    const FolderReadResult result = readLocalFolder(request, TaskHandle());
    ASSERT_FALSE(result.error);
    EXPECT_FALSE(result.cancelled);
    QStringList names = readNames(result.items);
    // Names keep no line breaks; the order is folders first, then numbers by value, dot names last.
    EXPECT_EQ(names.size(), 8);
    EXPECT_EQ(names.first(), QStringLiteral("Folder"));
    EXPECT_LT(names.indexOf(QStringLiteral("file9.txt")), names.indexOf(QStringLiteral("file10.txt")));
    EXPECT_EQ(names.last(), QStringLiteral(".hidden"));
    for (const FileItemPtr& item : result.items) {
        const bool hidden = item->fullFileName.startsWith(u'.') || item->fullFileName == u"listed";
        EXPECT_EQ(item->isHidden, hidden) << item->fullFileName.toStdString();
        if (item->fullFileName == u"file10.txt")
            EXPECT_EQ(item->fileSize(), 10);
        if (item->fullFileName == u"link")
            EXPECT_TRUE(item->isSymlink);
    }
}

// Names whose bytes differ only where one is no UTF-8 are two items, each standing for its own file,
// also in a folder whose own name is no UTF-8.
TEST(FolderRead, namesThatAreNotUTF8KeepTheirOwnFile)
{
    TempDir dir;
    const QByteArray folder = encodedFileName(dir.path()) + "/odd\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QMap<QByteArray, QByteArray> files {
        {folder + "/bad\xff\xfe.txt", "1"},
        {folder + "/bad\xef\xbf\xbd\xef\xbf\xbd.txt", "22222"},
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        const int fd = ::open(it.key().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, it.value().constData(), size_t(it.value().size())), it.value().size());
        ::close(fd);
    }

    FolderReadRequest request = requestFor(QString());
    request.folder = localFileURL(decodedFileName(folder));
    const FolderReadResult result = readLocalFolder(request, TaskHandle());
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.items.size(), files.size());
    QMap<QByteArray, qint64> found;
    for (const FileItemPtr& item : result.items) {
        EXPECT_EQ(item->fullFileName, QStringLiteral("bad\uFFFD\uFFFD.txt"));
        found.insert(encodedFileName(localFilePath(item->url)), item->fileSize());
    }
    EXPECT_EQ(found.keys(), files.keys());
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(found.value(it.key()), it.value().size()) << it.key().toHex().toStdString();
}

TEST(FolderRead, aMissingFolderIsAnErrorAndACancelledReadGivesNothing)
{
    TempDir dir;
    const FolderReadResult missing
        = readLocalFolder(requestFor(dir.filePath(QStringLiteral("gone"))), TaskHandle());
    ASSERT_TRUE(missing.error);
    EXPECT_THROW(std::rethrow_exception(missing.error), SystemError);
    EXPECT_TRUE(missing.items.isEmpty());

    for (int i = 0; i < 50; ++i)
        dir.write(QStringLiteral("f%1").arg(i));
    TaskHandle task;
    task.cancel();
    const FolderReadResult cancelled = readLocalFolder(requestFor(dir.path()), task);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.items.isEmpty());
    EXPECT_FALSE(cancelled.error);
}

namespace {

// Whether every item of `part` is in `whole`, the same objects in the same order.
bool isSubsequence(const QList<FileItemPtr>& part, const QList<FileItemPtr>& whole)
{
    qsizetype next = 0;
    for (const FileItemPtr& item : whole) {
        if (next < part.size() && part[next] == item)
            ++next;
    }
    return next == part.size();
}

} // namespace

// A large folder hands over sorted records before the whole read ends, then more records among them
// as they are built, the same objects as the result's; in the order by name the first ones handed are
// the listing's first records, which every later handing keeps in front, whatever order the names
// have on disk (names made from the last to the first, ext4 lists them in its hash order), also
// when the records of the rest wait for the first rows (a start's read on few processors). A small
// folder never hands over, and a read cancelled while one is handed over gives nothing.
TEST(FolderRead, aLargeFolderGrowsIntoItsListing)
{
    // One batch of the listing, and several: the entries that sort after the first rows are then
    // examined while later names are still read, or once the first rows are out; their records
    // built by the examining threads, or apart.
    for (const auto& [files, fewProcessors, apart] :
        {std::tuple {5000, false, false}, {30000, false, false}, {30000, false, true}, {30000, true, true}}) {
        SCOPED_TRACE(
            testing::Message() << files << " files, few processors " << fewProcessors << ", apart " << apart);
        TempDir dir;
        for (int i = files - 1; i >= 0; --i)
            ASSERT_EQ(
                ::close(::open(encodedFileName(dir.filePath(QStringLiteral("file %1").arg(i))).constData(),
                    O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
                0);
        dir.mkdir(QStringLiteral("zz folder"));
        FolderReadRequest request = requestFor(dir.path());
        request.sort.foldersFirst = true;
        request.fewProcessors = fewProcessors;
        if (apart)
            request.recordsApartFrom = 0;
        // As at a start, the only read that holds records back.
        if (fewProcessors) {
            DirectoryReadAhead::start(dir.path());
            DirectoryReadAhead::waitUntilRead();
        }
        QList<QList<FileItemPtr>> handed;
        request.grown = [&handed](QList<FileItemPtr> items) { handed.append(std::move(items)); };
        const FolderReadResult result = readLocalFolder(request, TaskHandle());
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.items.size(), files + 1);
        EXPECT_EQ(result.items.first()->fullFileName, QStringLiteral("zz folder"));
        QList<FileItemPtr> resorted = result.items;
        sortFileItems(resorted, request.sort);
        EXPECT_TRUE(resorted == result.items);

        ASSERT_FALSE(handed.isEmpty());
        EXPECT_FALSE(handed.first().isEmpty());
        EXPECT_LE(handed.first().size(), 1000);
        const qsizetype firstRows = handed.first().size();
        EXPECT_TRUE(readNames(handed.first()) == readNames(result.items.first(firstRows)));
        for (const QList<FileItemPtr>& later : std::as_const(handed))
            EXPECT_TRUE(later.first(firstRows) == handed.first());
        for (qsizetype k = 0; k < handed.size(); ++k) {
            QList<FileItemPtr> sorted = handed[k];
            sortFileItems(sorted, request.sort);
            EXPECT_TRUE(sorted == handed[k]) << k;
            // Each handing adds to the one before; the last may already hold the whole folder when the
            // reading outran the handing (a busy machine).
            const bool last = k + 1 == handed.size();
            const QList<FileItemPtr>& next = last ? result.items : handed[k + 1];
            if (last)
                EXPECT_LE(handed[k].size(), next.size()) << k;
            else
                EXPECT_LT(handed[k].size(), next.size()) << k;
            EXPECT_TRUE(isSubsequence(handed[k], next)) << k;
        }

        // Cancelled while the first items are handed over: the read stops with nothing.
        TaskHandle task;
        request.grown = [&task](QList<FileItemPtr>) { task.cancel(); };
        const FolderReadResult cancelled = readLocalFolder(request, task);
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_TRUE(cancelled.items.isEmpty());
    }

    TempDir small;
    for (int i = 0; i < 50; ++i)
        small.write(QStringLiteral("f%1").arg(i));
    FolderReadRequest smallRequest = requestFor(small.path());
    int calls = 0;
    smallRequest.grown = [&calls](QList<FileItemPtr>) { ++calls; };
    EXPECT_EQ(readLocalFolder(smallRequest, TaskHandle()).items.size(), 50);
    EXPECT_EQ(calls, 0);
}

// A start's large folder on few processors asks to be told once its first rows are on the screen
// before it hands them over, and lists the whole folder whether it is told while it reads, or only
// after it has ended (when the word reaches nothing).
TEST(FolderRead, aStartsLargeFolderIsListedWhetherOrNotItsFirstRowsAreSaidToBeShown)
{
    TempDir dir;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(::close(::open(encodedFileName(dir.filePath(QStringLiteral("file %1").arg(i))).constData(),
                      O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
            0);
    for (const bool toldWhileRead : {true, false}) {
        SCOPED_TRACE(testing::Message() << "told while read " << toldWhileRead);
        DirectoryReadAhead::start(dir.path());
        DirectoryReadAhead::waitUntilRead();
        FolderReadRequest request = requestFor(dir.path());
        request.fewProcessors = true;
        request.recordsApartFrom = 0;
        std::function<void()> shown;
        int handed = 0;
        bool askedBeforeHanding = false;
        request.firstRowsShown = [&](std::function<void()> call) { shown = std::move(call); };
        request.grown = [&](QList<FileItemPtr>) {
            if (handed++ == 0) {
                askedBeforeHanding = bool(shown);
                // Told at once, from the reading thread itself.
                if (toldWhileRead && shown)
                    shown();
            }
        };
        const FolderReadResult result = readLocalFolder(request, TaskHandle());
        EXPECT_TRUE(askedBeforeHanding);
        EXPECT_EQ(result.items.size(), 5000);
        QList<FileItemPtr> resorted = result.items;
        sortFileItems(resorted, request.sort);
        EXPECT_TRUE(resorted == result.items);
        if (!toldWhileRead && shown)
            shown();
    }
}

// A folder read ahead (the first window's at start) gives the listing a read of its own gives, also
// after entries came or went since it was read ahead; a large one grows from it as from its own.
TEST(FolderRead, aFolderReadAheadListsWhatIsThere)
{
    enum class Change { None, Created, Removed };
    for (const int files : {50, 5000}) {
        for (const Change change : {Change::None, Change::Created, Change::Removed}) {
            SCOPED_TRACE(testing::Message() << files << " files, change " << int(change));
            TempDir dir;
            for (int i = 0; i < files; ++i)
                ASSERT_EQ(::close(::open(
                              encodedFileName(dir.filePath(QStringLiteral("file %1").arg(i))).constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644)),
                    0);
            DirectoryReadAhead::start(dir.path());
            DirectoryReadAhead::waitUntilRead();
            if (change == Change::Created)
                dir.write(QStringLiteral("file came"));
            if (change == Change::Removed)
                ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("file 1"))));
            FolderReadRequest request = requestFor(dir.path());
            request.recordsApartFrom = 0;
            int grown = 0;
            request.grown = [&grown](QList<FileItemPtr>) { ++grown; };
            const FolderReadResult ahead = readLocalFolder(request, TaskHandle());
            EXPECT_FALSE(DirectoryReadAhead::take(dir.path())) << "the read took it";
            EXPECT_EQ(grown > 0, files > 4000);
            const FolderReadResult own = readLocalFolder(requestFor(dir.path()), TaskHandle());
            ASSERT_FALSE(ahead.error);
            EXPECT_EQ(readNames(ahead.items), readNames(own.items));
            EXPECT_EQ(ahead.items.size(), files + (change == Change::Created) - (change == Change::Removed));
        }
    }
}

TEST(FolderRead, itemsPointBackToTheirList)
{
    TempDir dir;
    dir.write(QStringLiteral("a"));
    auto list = std::make_shared<FileList>();
    FolderReadRequest request = requestFor(dir.path());
    request.parent = list;
    const FolderReadResult result = readLocalFolder(request, TaskHandle());
    ASSERT_EQ(result.items.size(), 1);
    EXPECT_EQ(result.items.first()->parent.lock(), list);
}

TEST(FolderRead, workerCounts)
{
    struct Case
    {
        bool ordinary;
        int processors;
        int expected;
    };
    // An ordinary folder on the system's own volume: 6; shares: processors − 2, at least 2.
    for (const Case& c : {Case {true, 16, 6}, Case {false, 4, 2}, Case {false, 16, 14}, Case {false, 1, 2}})
        EXPECT_EQ(folderReadWorkers(QStringLiteral("/"), c.ordinary, c.processors), c.expected);
}

TEST(FolderRead, anUnchangedFileKeepsWhatItsOldRecordKnew)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.txt"), "abc");
    FolderReadRequest request = requestFor(dir.path());
    const FileItemPtr old = readLocalFolder(request, TaskHandle()).items.first();
    *old->editThumbnail(16) = QImage(4, 4, QImage::Format_ARGB32);
    old->cloudStateActualized = true;
    old->starRating = 4;
    old->gitStaged = true;
    const FileItemPtr same = readLocalFolder(request, TaskHandle()).items.first();
    reuseOldItemValues(*same, *old, {});
    EXPECT_TRUE(same->thumbnail(16));
    EXPECT_EQ(same->starRating, 4);
    EXPECT_TRUE(same->gitStaged);

    // A changed file takes no thumbnail, and a rating that was just read stays as read.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    const FileItemPtr changed = readLocalFolder(request, TaskHandle()).items.first();
    reuseOldItemValues(*changed, *old, {FileSortType::Rating});
    EXPECT_FALSE(changed->thumbnail(16));
    EXPECT_EQ(changed->starRating, 0);
    EXPECT_TRUE(changed->gitStaged);
}

TEST(FolderRead, readingSomeEntriesBuildsTheRecordsAWholeReadBuilds)
{
    TempDir dir;
    dir.write(QStringLiteral("a.txt"), "abc");
    dir.write(QStringLiteral(".dot"), "d");
    dir.mkdir(QStringLiteral("Folder"));
    dir.write(QStringLiteral("untouched.txt"));
    QByteArray odd = encodedFileName(dir.path()) + "/odd-\xff.txt";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const FolderReadRequest request = requestFor(dir.path());
    const EntriesReadResult some = readFolderEntries(request,
        {QByteArrayLiteral("a.txt"), QByteArrayLiteral(".dot"), QByteArrayLiteral("Folder"),
            QByteArrayLiteral("odd-\xff.txt"), QByteArrayLiteral("gone.txt"), QByteArrayLiteral("..")},
        TaskHandle());
    ASSERT_FALSE(some.error);
    // Every named entry stands for a URL, there or not; "." and ".." never.
    EXPECT_EQ(some.urls.size(), 5);
    EXPECT_TRUE(some.urls.contains(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")))));

    QMap<QUrl, FileItemPtr> whole;
    for (const FileItemPtr& item : readLocalFolder(request, TaskHandle()).items)
        whole.insert(item->url, item);
    ASSERT_EQ(some.items.size(), 4);
    for (const FileItemPtr& item : some.items) {
        const FileItemPtr same = whole.value(item->url);
        ASSERT_TRUE(same) << qPrintable(item->url.toString());
        EXPECT_EQ(item->fullFileName, same->fullFileName);
        EXPECT_EQ(item->isDirectory, same->isDirectory);
        EXPECT_EQ(item->isHidden, same->isHidden);
        EXPECT_EQ(item->fileSize(), same->fileSize());
        EXPECT_EQ(item->contentModificationDate, same->contentModificationDate);
        EXPECT_EQ(item->fileID, same->fileID);
    }
    // In the request's order.
    QList<FileItemPtr> resorted = some.items;
    sortFileItems(resorted, request.sort);
    EXPECT_EQ(readNames(some.items), readNames(resorted));

    const QString gone = dir.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(readFolderEntries(requestFor(gone), {QByteArrayLiteral("a.txt")}, TaskHandle()).error);
}

TEST(FolderRead, changedEntriesTakeTheirSortedPlaces)
{
    struct Case
    {
        const char* what;
        FileSortType sorting;
        QStringList named;
        // Written before the named entries are read again; a size of -1 removes the file.
        QList<std::pair<QString, int>> writes;
    };
    const QList<Case> cases {
        {"new names among the old", FileSortType::Name, {"a", "e", "z"}, {{"a", 1}, {"e", 1}, {"z", 1}}},
        {"a removed and a renamed file", FileSortType::Name, {"d", "h", "c"},
            {{"d", -1}, {"h", -1}, {"c", 70}}},
        {"a file that grew moves", FileSortType::Size, {"b"}, {{"b", 60}}},
        {"a file read again unchanged keeps its place", FileSortType::Size, {"b-twin"}, {{"b-twin", 10}}},
        {"a new file between equal sizes", FileSortType::Size, {"c"}, {{"c", 30}}},
        {"names that are not there", FileSortType::Name, {"nothing"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto write = [&](const QString& name, int size) {
            if (size < 0)
                QFile::remove(dir.filePath(name));
            else
                dir.write(name, QByteArray(size, 'x'));
        };
        for (const auto& [name, size] : std::initializer_list<std::pair<QString, int>> {
                 {"b", 10}, {"d", 30}, {"f", 50}, {"h", 70}, {"b-twin", 10}})
            write(name, size);
        FolderReadRequest request = requestFor(dir.path());
        request.sort.sorting = c.sorting;
        const QList<FileItemPtr> before = readLocalFolder(request, TaskHandle()).items;
        for (const auto& [name, size] : c.writes)
            write(name, size);
        QSet<QByteArray> names;
        for (const QString& name : c.named)
            names.insert(encodedFileName(name));
        const EntriesReadResult fresh = readFolderEntries(request, names, TaskHandle());
        const QList<qsizetype> rows = rowsOfURLs(before, fresh.urls);
        const QList<FileItemPtr> merged = mergeChangedEntries(before, rows, fresh.items, request.sort);
        EXPECT_EQ(readNames(merged), readNames(readLocalFolder(request, TaskHandle()).items));
        // The records that stayed are the same objects.
        for (const FileItemPtr& item : before) {
            if (!fresh.urls.contains(item->url))
                EXPECT_TRUE(merged.contains(item)) << qPrintable(item->fullFileName);
        }
    }
}

// Found entries of a device become items of the attributes its file service gave, beside local
// files; a found local file that has gone is left out.
TEST(FolderRead, foundDeviceEntriesAreMadeOfTheirAttributes)
{
    TempDir dir;
    const QUrl local = QUrl::fromLocalFile(dir.write(QStringLiteral("notes.txt"), "12345"));
    const QUrl gone = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")));
    const QUrl photo(QStringLiteral("idevice://00008030-0011aabb/DCIM/IMG_1.JPG"));
    const QUrl album(QStringLiteral("idevice://00008030-0011aabb/DCIM/Album"));
    FolderReadRequest request = requestFor(dir.path());
    request.urls = QList<QUrl> {local, gone, photo, album};
    request.deviceAttributes.insert(photo, {{"st_ifmt", "S_IFREG"}, {"st_size", "4096"}});
    request.deviceAttributes.insert(album, {{"st_ifmt", "S_IFDIR"}});
    const FolderReadResult result = readLocalFolder(request, TaskHandle());
    ASSERT_FALSE(result.error);
    QMap<QString, qint64> sizes;
    for (const FileItemPtr& item : result.items) {
        ASSERT_TRUE(item);
        sizes.insert(item->url.toString(), item->isDirectory ? -2 : item->fileSize());
    }
    EXPECT_EQ(sizes,
        (QMap<QString, qint64> {{local.toString(), 5}, {photo.toString(), 4096}, {album.toString(), -2}}));
}
