/*
 * Builds records from real files in temporary folders through FileItem::fromLocalUrl and checks
 * their names, kinds, icons, sizes, tags and parent list. Most tests go through build(), which
 * leaves the reading of the disk to the record, while others hand over values read beforehand and
 * check that those are used. The folder size cache and the icon cache are shared between tests,
 * and size entries are keyed by path, so the temporary folders keep them apart. The last test
 * parses desktop entries from bytes in memory.
 */
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/FileResourceValues.h"
#include "model/files/FolderThumbnails.h"
#include "model/utilities/SharedObjects.h"
#include "platform/KeyValueCache.h"

#include "PlistTestSupport.h"
#include "model/files/TagVocabulary.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>
#include <QSet>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The extras name sort fields whose values the record should load as well, such as Tags or Folder.
// The URL comes from localFileURL, so a path whose name is not UTF-8 still reaches its own file.
FileItemPtr build(const QString& path, ShowExtension show = ShowExtension::Show, bool folderExtension = false,
    QList<FileSortType> extras = {})
{
    FileItem::Options options;
    options.settings = FileItemSettings {show, folderExtension, 0.0};
    options.extras = extras;
    return FileItem::fromLocalUrl(localFileURL(path), options);
}

// A name shows as it is: a colon is a character like any other, and what would not show (a tab, a
// line break, a zero-width space, a byte that is no UTF-8) is a visible mark in the shown names.
TEST(FileItemInit, namesShowAsTheyAreWithAMarkForWhatWouldNotShow)
{
    TempDir dir;
    const struct
    {
        // The bytes as they lie on disk. One literal below is split in two because a hex escape
        // takes in every hex digit that follows, and the letter b is one.
        QByteArray name;
        QString shown;
    } cases[] {
        {"10:00 log.txt", QStringLiteral("10:00 log.txt")},
        {"a\tb", QStringLiteral("a\u2409b")},
        {"two\nlines", QStringLiteral("two\u240Alines")},
        {"a\xe2\x80\x8b"
         "b",
            QStringLiteral("a\uFFFDb")},
        {"caf\xe9 1:2", QStringLiteral("caf\uFFFD 1:2")},
        // The joiners of emoji sequences stay.
        {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb", QStringLiteral("\U0001F469\u200D\U0001F4BB")},
    };
    for (const auto& c : cases) {
        // The decoded name is a form that can be turned back into the same bytes, which the check
        // on the URL's name relies on. The shown name cannot be: different bytes may end up as the
        // same U+FFFD mark.
        const QString path = dir.write(decodedFileName(c.name));
        const FileItemPtr item = build(path);
        EXPECT_EQ(item->fullFileName, c.shown) << c.name.toStdString();
        EXPECT_EQ(item->fileName, c.shown) << c.name.toStdString();
        EXPECT_EQ(encodedFileName(item->url.name()), c.name);
        EXPECT_EQ(fullFileNameOfPath(path), c.shown);
    }
}

TEST(FileItemInit, namesFollowTheExtensionSetting)
{
    TempDir dir;
    struct Case
    {
        QString file;
        ShowExtension show;
        QString expected;
    };
    const QString pdf = dir.write(QStringLiteral("report.pdf"));
    const QString tgz = dir.write(QStringLiteral("archive.tar.gz"));
    const QString unknown = dir.write(QStringLiteral("blob.qqqzzz"));
    const QString cr = dir.write(QStringLiteral("odd\r"));
    const QString colon = dir.write(QStringLiteral("a:b.txt"));
    // Hiding removes just the last extension, so archive.tar.gz becomes archive.tar, and an
    // extension of unknown type stays. The mark for the carriage return appears under both
    // settings.
    const Case cases[] = {
        {pdf, ShowExtension::Hide, QStringLiteral("report")},
        {tgz, ShowExtension::Hide, QStringLiteral("archive.tar")},
        {unknown, ShowExtension::Hide, QStringLiteral("blob.qqqzzz")},
        {pdf, ShowExtension::Show, QStringLiteral("report.pdf")},
        {cr, ShowExtension::Show, QStringLiteral("odd\u240D")},
        {cr, ShowExtension::Hide, QStringLiteral("odd\u240D")},
        {colon, ShowExtension::Show, QStringLiteral("a:b.txt")},
        {colon, ShowExtension::Hide, QStringLiteral("a:b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c.file, c.show)->fileName, c.expected) << qPrintable(c.file);
    EXPECT_EQ(build(cr)->fullFileName, QStringLiteral("odd\u240D"));

    const QString folder = dir.mkdir(QStringLiteral("Photos.2024"));
    // The tail of a folder's name stays even under Hide, as it does for blob.qqqzzz.
    EXPECT_EQ(build(folder, ShowExtension::Hide)->fileName, QStringLiteral("Photos.2024"));
    EXPECT_EQ(build(folder, ShowExtension::Show, true)->fileName, QStringLiteral("Photos.2024"));
}

TEST(FileItemInit, kindsAndFlags)
{
    TempDir dir;
    // A real picture is saved, so the file has a size above zero and the fingerprint below has
    // something to work on. Several files further down are written without content and get their
    // kind from the name.
    QImage(4, 3, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("pic.png")));
    const FileItemPtr png = build(dir.filePath(QStringLiteral("pic.png")));
    EXPECT_TRUE(png->isImage);
    EXPECT_TRUE(png->isEditableImage);
    EXPECT_FALSE(png->isText());
    EXPECT_GT(png->fileSize(), 0);
    // No generation identifier on Linux: pictures are keyed by modification date and size.
    EXPECT_FALSE(png->rare().generation.has_value());
    EXPECT_EQ(FolderThumbnails::fingerprintOfFile(png->path()),
        QString::fromLatin1(fileFingerprint(png->contentModificationDate, png->fileSize())));
    EXPECT_TRUE(png->fileID.has_value());

    const FileItemPtr heic = build(dir.write(QStringLiteral("photo.heic")));
    EXPECT_TRUE(heic->isImage);
    EXPECT_FALSE(heic->isEditableImage);

    const FileItemPtr rtf = build(dir.write(QStringLiteral("letter.rtf")));
    EXPECT_FALSE(rtf->isText());
    EXPECT_FALSE(rtf->isImage);
    EXPECT_TRUE(build(dir.write(QStringLiteral("notes.txt")))->isText());

    // The double extension has to be told from a plain .gz: a.tar.gz is an ordinary archive, while
    // b.gz is a read-only one.
    const FileItemPtr archive = build(dir.write(QStringLiteral("a.tar.gz")));
    EXPECT_TRUE(archive->isArchive);
    EXPECT_FALSE(archive->isReadOnlyArchive);
    EXPECT_TRUE(build(dir.write(QStringLiteral("b.gz")))->isReadOnlyArchive);

    const FileItemPtr folder = build(dir.mkdir(QStringLiteral("sub")));
    EXPECT_TRUE(folder->isDirectory);
    // A folder has no size of its own, and -1 says that it is not known. A number would have to
    // come from the size cache.
    EXPECT_EQ(folder->fileSize(), -1);
    EXPECT_FALSE(folder->cloudState); // not said to be in a cloud drive

    // The caller says whether the item lies in a cloud drive. The state is then Unknown, which
    // differs from the missing state of the folder above.
    FileItem::Options cloud;
    cloud.isUbiquitous = true;
    EXPECT_EQ(
        FileItem::fromLocalUrl(QUrl::fromLocalFile(folder->path()), cloud)->cloudState, CloudState::Unknown);
}

TEST(FileItemInit, hiddenByDotOrByTheParentsHiddenFile)
{
    TempDir dir;
    // Written before any record is built, since the records look for their names in it. It holds
    // one name on each line.
    dir.write(QStringLiteral(".hidden"), "listed\n");
    EXPECT_TRUE(build(dir.write(QStringLiteral("listed")))->isHidden);
    EXPECT_TRUE(build(dir.write(QStringLiteral(".dot")))->isHidden);
    EXPECT_FALSE(build(dir.write(QStringLiteral("shown")))->isHidden);
}

TEST(FileItemInit, symbolicLinksAndTheirTags)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("target"));
    // The tag is set on the target alone. Linux allows no user attributes on a symbolic link
    // itself, so the link's record has to take its tags from the file it leads to.
    ExtendedAttributes::set(target, userTagsAttributeName, plistBytes(QStringList {QStringLiteral("T")}));
    const FileItemPtr link = build(
        dir.symlink(target, QStringLiteral("link")), ShowExtension::Show, false, {FileSortType::Tags});
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->isAlias);
    EXPECT_EQ(link->fileType, QStringLiteral("Symbolic link"));
    EXPECT_EQ(link->tags(), QStringList {QStringLiteral("T")});

    EXPECT_FALSE(link->isBrokenSymlink);

    // A link whose target is gone says so, in its kind and its picture.
    const FileItemPtr broken = build(dir.symlink(dir.filePath("gone"), QStringLiteral("broken")));
    EXPECT_TRUE(broken->isSymlink);
    EXPECT_TRUE(broken->isBrokenSymlink);
    EXPECT_EQ(broken->fileName, QStringLiteral("broken"));
    EXPECT_EQ(broken->fileType, QStringLiteral("Broken symbolic link"));
    // The pictures must differ, or a broken link would look like a working one in a list.
    EXPECT_NE(FileIcons::themeNames(*broken), FileIcons::themeNames(*link));
    EXPECT_EQ(FileIcons::themeNames(*broken).value(0), QStringLiteral("emblem-unreadable"));
}

// The workers that build a folder's records share one cache of icons: each kind shows its own theme
// picture whichever kind asked first, and the items of one kind share one icon.
TEST(FileItemInit, eachKindOfItemShowsItsOwnIcon)
{
    TempDir dir;
    const QString text = dir.write(QStringLiteral("notes.txt"));
    const QStringList paths {text, dir.write(QStringLiteral("picture.png")),
        dir.write(QStringLiteral("firmware.bin"), QByteArray("\x7f\x01\x02\x00\xff", 5)),
        dir.mkdir(QStringLiteral("folder")), dir.symlink(dir.filePath("gone"), QStringLiteral("broken")),
        dir.symlink(text, QStringLiteral("link"))};
    // The second round asks in the opposite order, with new records: of the six paths, i = 0 now
    // takes index 5. An icon stored under too broad a key would show up as the wrong name in one
    // of the rounds.
    for (const bool reversed : {false, true}) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString& path = paths[reversed ? paths.size() - 1 - i : i];
            const FileItemPtr item = build(path);
            EXPECT_EQ(FileIcons::iconFor(*item).name(), FileIcons::themeNames(*item).value(0))
                << qPrintable(path);
        }
    }
    // Equal cache keys mean that both icons share the same data, which is more than having the
    // same name.
    EXPECT_EQ(FileIcons::iconFor(*build(text)).cacheKey(),
        FileIcons::iconFor(*build(dir.write(QStringLiteral("more.txt")))).cacheKey());

    // More kinds in turn than a worker keeps at hand, on several workers at once.
    QList<FileItemPtr> items;
    for (const char* extension : {"txt", "png", "pdf", "mp3", "jpg", "json", "cpp", "html", "zip", "svg",
             "odt", "csv", "mp4", "wav", "py", "sh", "xml", "gif", "tar", "rtf"})
        items << build(dir.write(QStringLiteral("kind.") + QLatin1String(extension)));
    std::vector<std::thread> workers;
    // Given its full length before the first thread starts, because each worker keeps a reference
    // to its element and a growing vector would move them. Each worker appends to its own list, so
    // these lists need no lock.
    std::vector<QList<QString>> shown(3);
    for (QList<QString>& names : shown)
        workers.emplace_back([&items, &names] {
            // Three rounds over twenty items, so that kinds dropped from a worker's own store are
            // asked for again.
            for (int round = 0; round < 3; ++round) {
                for (const FileItemPtr& item : items)
                    names << FileIcons::iconFor(*item).name();
            }
        });
    // The lists are read after all workers have ended, and the checks run on the test's own
    // thread.
    for (std::thread& worker : workers)
        worker.join();
    for (const QList<QString>& names : shown) {
        // The names of the rounds follow one another, so the index wraps: entry 25 belongs to item
        // 5.
        for (qsizetype i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], FileIcons::themeNames(*items[i % items.size()]).value(0)) << i;
    }
}

// A file whose type nothing tells has a kind and the generic document picture.
TEST(FileItemInit, aFileOfUnknownTypeIsADocument)
{
    TempDir dir;
    // The length is given because the bytes contain a zero, at which the literal would otherwise
    // end.
    const QString path = dir.write(QStringLiteral("firmware.bin"), QByteArray("\x7f\x01\x02\x00\xff", 5));
    const FileItemPtr item = build(path);
    EXPECT_FALSE(item->fileType.isEmpty());
    EXPECT_TRUE(FileIcons::themeNames(*item).contains(QStringLiteral("application-x-generic")))
        << FileIcons::themeNames(*item).join(u',').toStdString();
    EXPECT_EQ(item->fileName, QStringLiteral("firmware.bin"));
}

TEST(FileItemInit, aVanishedFileGivesAnEmptyRecord)
{
    // The record reports the failure on standard output, so that is captured around the build and
    // given back before the checks.
    testing::internal::CaptureStdout();
    const FileItemPtr item = build(QStringLiteral("/nonexistent-folder/vanished.txt"));
    const std::string out = testing::internal::GetCapturedStdout();
    // The URL is kept although nothing could be read, so the record still tells which file was
    // meant.
    EXPECT_EQ(item->url, QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/vanished.txt")));
    EXPECT_TRUE(item->fileName.isEmpty());
    EXPECT_EQ(item->fileSize(), -1);
    EXPECT_TRUE(item->icon16.isNull());
    // rfind with position 0 looks at the very start, so this tests how the output begins.
    EXPECT_EQ(out.rfind("FileItem init: ", 0), 0u);
}

TEST(FileItemInit, folderExtraAndNonUtf8Names)
{
    TempDir dir;
    const FileItemPtr item = build(
        dir.write(QStringLiteral("inner/file.txt")), ShowExtension::Show, false, {FileSortType::Folder});
    EXPECT_EQ(item->containingFolderName, QStringLiteral("inner"));

    // A name that is not UTF-8: the listing hands its values over, and the record gets a usable name.
    const QByteArray raw = QFile::encodeName(dir.mkdir(QStringLiteral("odd"))) + "/bad\xff\xfename";
    FILE* f = std::fopen(raw.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // StatEntries makes the enumerator fill in each entry's attributes, which fileResourceValues
    // needs below.
    DirectoryEnumerator enumerator(
        dir.filePath(QStringLiteral("odd")), DirectoryEnumerator::Option::StatEntries);
    const std::vector<DirectoryEntry> entries = enumerator.readAll();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].attributes);
    const QString name = entries[0].fileName();
    const QString prefix = dir.filePath(QStringLiteral("odd/"));
    const QString path = prefix + name;
    // Folder and name are passed separately, and the folder part ends in a slash.
    const FileResourceValues values = fileResourceValues(prefix, name, *entries[0].attributes, false);
    FileItem::Options options;
    // The options hold a pointer to the values, so these must outlive the call that builds the
    // record.
    options.resourceValues = &values;
    options.settings = FileItemSettings {};
    const FileItemPtr odd = FileItem::fromLocalUrl(localFileURL(path), options);
    EXPECT_EQ(odd->fullFileName, QStringLiteral("bad\uFFFD\uFFFDname"));
    // Read again by its path, the record stands for the same file.
    const FileItemPtr again = build(path);
    EXPECT_EQ(again->fileName, QStringLiteral("bad\uFFFD\uFFFDname"));
    // The same file ID and URL show that the decoded name leads back to the original bytes,
    // although the shown name has lost them.
    EXPECT_EQ(again->fileID, odd->fileID);
    EXPECT_EQ(again->url, odd->url);
}

TEST(FileItemInit, foldersTakeTheirSizeFromTheSizeCache)
{
    TempDir dir;
    const QString counted = dir.mkdir(QStringLiteral("Counted"));
    const QString estimated = dir.mkdir(QStringLiteral("Estimated"));
    const QString unknown = dir.mkdir(QStringLiteral("Unknown"));
    const QString sparse = dir.mkdir(QStringLiteral("Sparse"));
    // The entry's key is the folder's path followed by a space. Keys with .bytes or .appr after
    // that space hold further facts about the same folder.
    directorySizeCache().setInteger(counted + u' ', 123456);
    // The entry's disk use with the bytes beside it: the bytes are the size, the disk use is listed.
    directorySizeCache().setInteger(sparse + u' ', 8192);
    directorySizeCache().setInteger(sparse + QStringLiteral(" .bytes"), 10485760);
    directorySizeCache().setInteger(estimated + u' ', 4096);
    // A value of 1 marks the size as an estimate, which the record passes on in isSizeApproximate.
    directorySizeCache().setInteger(estimated + QStringLiteral(" .appr"), 1);
    struct Case
    {
        QString path;
        qint64 size;
        qint64 listed;
        bool approximate;
    };
    // fileSize() prefers the .bytes entry and listedSize() the disk use, so the sparse folder
    // gives 10485760 and 8192. Without a .bytes entry both return the same number. A trailing
    // slash on the path must still find the entry, and a folder with no entry stays at -1.
    const Case cases[] = {
        {counted, 123456, 123456, false},
        {counted + u'/', 123456, 123456, false},
        {estimated, 4096, 4096, true},
        {unknown, -1, -1, false},
        {sparse, 10485760, 8192, false},
    };
    for (const Case& c : cases) {
        const FileItemPtr item = build(c.path);
        EXPECT_EQ(item->fileSize(), c.size) << qPrintable(c.path);
        EXPECT_EQ(item->listedSize(), c.listed) << qPrintable(c.path);
        EXPECT_EQ(item->isSizeApproximate, c.approximate) << qPrintable(c.path);
    }
    // A file's own size wins over anything cached under its path.
    const QString file = dir.write(QStringLiteral("file.txt"), "12345");
    directorySizeCache().setInteger(file + u' ', 999);
    EXPECT_EQ(build(file)->fileSize(), 5);
}

// Two names whose bytes differ only where one is no UTF-8 must stay two files.
TEST(FileItemInit, namesThatAreNotUTF8KeepTheirOwnFile)
{
    TempDir dir;
    const QByteArray folder = encodedFileName(dir.path());
    // The second name really contains two U+FFFD characters, encoded in UTF-8. Both names
    // therefore look the same when shown, and the contents of one and five bytes tell the files
    // apart.
    const std::pair<QByteArray, QByteArray> files[] = {
        {"bad\xff\xfe.txt", "1"},
        {"bad\xef\xbf\xbd\xef\xbf\xbd.txt", "22222"},
    };
    for (const auto& [name, contents] : files) {
        // O_EXCL makes the open fail if the name already exists, so two names that fell together
        // on disk would stop the test here.
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
        ::close(fd);
    }
    QSet<QUrl> urls;
    QSet<qint64> sizes;
    DirectoryEnumerator enumerator(dir.path());
    for (const DirectoryEntry& entry : enumerator.readAll()) {
        const FileItemPtr item = build(dir.path() + u'/' + entry.fileName());
        urls.insert(item->url);
        sizes.insert(item->fileSize());
        EXPECT_EQ(item->fileName, QStringLiteral("bad\uFFFD\uFFFD.txt"));
        // Encoding the record's path must give the exact bytes of the directory entry, even where
        // the shown names are equal.
        EXPECT_EQ(encodedFileName(item->path()), folder + '/' + entry.name);
    }
    EXPECT_EQ(urls.size(), 2);
    // Sizes 1 and 5 prove that each record read its own file and not the other one twice.
    EXPECT_EQ(sizes, (QSet<qint64> {1, 5}));
}

// Anyone can leave a ".hidden" in a folder: a FIFO or a link there must not hold up the listing.
TEST(FileItemInit, hiddenNamesComeOnlyFromAPlainHiddenFile)
{
    TempDir dir;
    const QString plain = dir.mkdir(QStringLiteral("plain"));
    // Covers the ways a line can end: with CR and LF, with LF, and at the end of the file without
    // either. The empty line gives no name.
    dir.write(QStringLiteral("plain/.hidden"), "one\r\ntwo\n\nthree");
    EXPECT_EQ(hiddenNamesOfFolder(plain), (QSet<QString> {"one", "two", "three"}));

    const QString fifo = dir.mkdir(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + QStringLiteral("/.hidden")).constData(), 0644), 0);
    EXPECT_TRUE(hiddenNamesOfFolder(fifo).isEmpty());
    dir.write(QStringLiteral("fifo/visible"));
    // Reading any file in the folder consults .hidden too, so this path must come back as well.
    EXPECT_EQ(readFileResourceValues(fifo + QStringLiteral("/visible")).isHidden, false);

    const QString linked = dir.mkdir(QStringLiteral("linked"));
    // Reading /dev/zero has no end, so following this link would not finish.
    dir.symlink(QStringLiteral("/dev/zero"), QStringLiteral("linked/.hidden"));
    EXPECT_TRUE(hiddenNamesOfFolder(linked).isEmpty());
    const QString elsewhere = dir.mkdir(QStringLiteral("elsewhere"));
    // The target is a plain file with valid names, yet the result is empty: a link is refused for
    // being a link, whatever it leads to.
    dir.symlink(plain + QStringLiteral("/.hidden"), QStringLiteral("elsewhere/.hidden"));
    EXPECT_TRUE(hiddenNamesOfFolder(elsewhere).isEmpty());
}

TEST(FileItemInit, valuesHandedOverAreNotReadAgain)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("x.txt"), "12345");
    FileResourceValues values = readFileResourceValues(path);
    // The file holds 5 bytes, so a size of 99 can only come from the values handed over.
    values.totalFileSize = 99;
    FileItem::Options options;
    options.resourceValues = &values;
    options.settings = FileItemSettings {};
    EXPECT_EQ(FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options)->fileSize(), 99);
    // The fingerprint is built from date and size together, with the size written after the letter
    // s.
    EXPECT_EQ(fileFingerprint(QDateTime::fromSecsSinceEpoch(978307200 + 700000000, Qt::UTC), 52011),
        QByteArray("m4739155233966391296s52011"));
}

// Records made on one thread for a list lead to it while it lasts, and never to another list made
// after it; a record of no list leads nowhere.
TEST(FileItemInit, aRecordLeadsToItsOwnListAlone)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("x.txt"), "12345");
    FileItem::Options options;
    options.settings = FileItemSettings {};
    EXPECT_EQ(FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options)->parent.lock(), nullptr);

    auto first = std::make_shared<FileList>();
    options.parent = first;
    const FileItemPtr a = FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options);
    const FileItemPtr b = FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options);
    EXPECT_EQ(a->parent.lock(), first);
    EXPECT_EQ(b->parent.lock(), first);
    first.reset();
    // The options were given the list too and still exist here. That the link has expired shows
    // that neither they nor the records keep a list alive.
    EXPECT_TRUE(a->parent.expired());

    auto second = std::make_shared<FileList>();
    options.parent = second;
    const FileItemPtr c = FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options);
    EXPECT_EQ(c->parent.lock(), second);
    // The older record must not lead to the second list, even if that one came to lie at the same
    // address as the first.
    EXPECT_EQ(a->parent.lock(), nullptr);
    FileItemPtr elsewhere;
    // Joined at once, so the captured locals outlive the thread and the record is complete before
    // it is checked.
    std::thread([&] { elsewhere = FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options); }).join();
    EXPECT_EQ(elsewhere->parent.lock(), second);
}

} // namespace

// Desktop entries are read by the desktop's own key-file rules: comments, escapes, line ends.
TEST(DesktopEntries, onlyAnApplicationEntryInItsFirstGroupStartsAnApplication)
{
    const struct
    {
        // Passed on as a C string, so a text ends at its first zero byte.
        const char* text;
        bool application;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"# made by hand\n\n[Desktop Entry]\r\nName=X\r\nType=Application\r\n", true},
        {"[Desktop Entry]\nType = Application\n", true},
        {"[Desktop Entry]\nType=Link\nURL=https://example.org\n", false},
        {"[Desktop Action new]\nType=Application\n[Desktop Entry]\nType=Link\n", false},
        {"[Desktop Entry]\nType=Application;\n", false},
        {"Type=Application\n", false},
        {"", false},
        {"\xff\xfe[Desktop Entry]\nType=Application\n", false},
    };
    // The first group has to be [Desktop Entry], though comments and blank lines may come before
    // it. A Type line counts inside that group alone, so one in an action group or before any
    // header does not. The value must match exactly, which rules out "Application;", while blanks
    // around the equals sign and a CR at the line's end are accepted. Stray bytes ahead of the
    // header spoil it, and empty text is no application.
    for (const auto& c : cases)
        EXPECT_EQ(isApplicationDesktopEntry(QByteArray(c.text)), c.application) << c.text;
}
