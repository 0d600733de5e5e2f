/*
 * Checks the Trash's text formats and path rules, then real moves with the records and folder
 * sizes they leave. The earlier tests build record texts and folder layouts by hand and compare
 * what the parser and the path functions make of them. The later ones call moveToTrash and work
 * back from the path it returns to the Trash folder, the record and the original path. No home
 * Trash is set up here, so homeTrashDirectory() follows the XDG_DATA_HOME the process was started
 * with.
 */
#include "platform/Trash.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uid()
{
    return QString::number(::getuid());
}

} // namespace

TEST(Trash, recordsRoundTripPathsThatNeedEncoding)
{
    // The date has whole seconds because the record stores no fraction; with milliseconds the
    // parsed date would not compare equal.
    const QDateTime date(QDate(2024, 3, 5), QTime(7, 8, 9));
    // The paths hold characters that would upset a record or an encoding: a space, a percent sign,
    // # and ?, letters beyond ASCII and a line break. The relative one is the form used on
    // volumes.
    const QStringList paths {QStringLiteral("/home/u/plain.txt"), QStringLiteral("/home/u/a b%c#d?.txt"),
        QStringLiteral("/home/u/Grüße/日本.txt"), QStringLiteral("relative/on volume"),
        QStringLiteral("/home/u/line\nbreak")};
    for (const QString& path : paths) {
        const QByteArray text = Trash::trashInfoContents({path, date});
        EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=")) << text.constData();
        EXPECT_TRUE(text.contains("\nDeletionDate=2024-03-05T07:08:09\n")) << text.constData();
        // One record line each: the encoded path never breaks the line.
        EXPECT_EQ(text.count('\n'), 3) << text.constData();
        const auto parsed = Trash::parseTrashInfo(text);
        ASSERT_TRUE(parsed) << text.constData();
        EXPECT_EQ(parsed->path, path);
        EXPECT_EQ(parsed->deletionDate, date);
    }
    EXPECT_TRUE(Trash::trashInfoContents({QStringLiteral("/a b"), date}).contains("Path=/a%20b\n"));
}

TEST(Trash, parsingRejectsIncompleteRecordsAndIgnoresOtherGroups)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* path;
    };
    // Covers comments, CRLF line ends, a Path in another group that must not win, and each
    // required part missing in turn. %2F decodes to a slash, so /y%2Fz reads as /y/z, while %00
    // makes the record invalid because a path cannot hold a zero byte.
    const Case cases[] {
        {"[Trash Info]\nPath=/x\nDeletionDate=2020-01-02T03:04:05\n", true, "/x"},
        {"# note\n[Trash Info]\r\nPath=/y%2Fz\r\nDeletionDate=2020-01-02T03:04:05\r\n", true, "/y/z"},
        {"[Other]\nPath=/wrong\n[Trash Info]\nPath=/right\nDeletionDate=2020-01-02T03:04:05\n", true,
            "/right"},
        {"Path=/x\nDeletionDate=2020-01-02T03:04:05\n", false, ""},
        {"[Trash Info]\nDeletionDate=2020-01-02T03:04:05\n", false, ""},
        {"[Trash Info]\nPath=/x\n", false, ""},
        {"[Trash Info]\nPath=/x\nDeletionDate=yesterday\n", false, ""},
        {"[Trash Info]\nPath=/x%00y\nDeletionDate=2020-01-02T03:04:05\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = Trash::parseTrashInfo(QByteArray(c.text));
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed && c.valid) {
            EXPECT_EQ(parsed->path, QString::fromUtf8(c.path)) << c.text;
        }
    }
}

TEST(Trash, volumeTrashFoldersFollowTheSharedFolderRules)
{
    TempDir top;
    // A volume with no Trash folder gives an empty list.
    EXPECT_TRUE(Trash::volumeTrashDirectories(top.path()).isEmpty());

    // Own form.
    top.mkdir(QStringLiteral(".Trash-") + uid() + QStringLiteral("/files"));
    EXPECT_EQ(Trash::volumeTrashDirectories(top.path()),
        QStringList {top.filePath(QStringLiteral(".Trash-") + uid())});

    // A shared folder that is not sticky is not trusted.
    top.mkdir(QStringLiteral(".Trash/") + uid() + QStringLiteral("/files"));
    // The shared folder now holds a files folder for this user, yet the count stays at 1 until the
    // sticky bit is set below.
    EXPECT_EQ(Trash::volumeTrashDirectories(top.path()).size(), 1);

    ASSERT_EQ(::chmod(QFile::encodeName(top.filePath(QStringLiteral(".Trash"))).constData(), 01777), 0);
    // The top is passed with a trailing slash, which must not show up as a double slash in the
    // results. The shared folder comes before the user's own one.
    const QStringList both = Trash::volumeTrashDirectories(top.path() + QStringLiteral("/"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0), top.filePath(QStringLiteral(".Trash/") + uid()));
    EXPECT_EQ(Trash::volumeTrashFilesPaths({top.path()}),
        (QStringList {both.at(0) + QStringLiteral("/files"), both.at(1) + QStringLiteral("/files")}));

    // A shared folder that is a symbolic link is never used, wherever it points.
    TempDir other;
    // The target has the sticky bit and this user's files folder, so it would qualify if it were
    // not reached through a link.
    other.mkdir(QStringLiteral("real/") + uid() + QStringLiteral("/files"));
    ASSERT_EQ(::chmod(QFile::encodeName(other.filePath(QStringLiteral("real"))).constData(), 01777), 0);
    other.symlink(other.filePath(QStringLiteral("real")), QStringLiteral(".Trash"));
    EXPECT_TRUE(Trash::volumeTrashDirectories(other.path()).isEmpty());
}

TEST(Trash, originalPathsStayOnTheirVolume)
{
    const QDateTime date = QDateTime::currentDateTime();
    // The top of the volume is one level above .Trash-uid but two levels above .Trash/uid, so both
    // of these belong to /media/u/Stick.
    const QString own = QStringLiteral("/media/u/Stick/.Trash-") + uid();
    const QString shared = QStringLiteral("/media/u/Stick/.Trash/") + uid();
    struct Case
    {
        QString path;
        QString trash;
        QString expected;
    };
    // Relative paths are joined to the volume's top and absolute ones are kept. docs/../../x goes
    // down one level and up two, which leaves the volume, so the result is empty. A relative path
    // in the home Trash has no volume top to start from and is empty as well. With the Trash
    // directly under the root, the result is /a.txt with a single slash.
    const Case cases[] {
        {QStringLiteral("docs/a.txt"), own, QStringLiteral("/media/u/Stick/docs/a.txt")},
        {QStringLiteral("docs/a.txt"), shared, QStringLiteral("/media/u/Stick/docs/a.txt")},
        {QStringLiteral("/abs/a.txt"), own, QStringLiteral("/abs/a.txt")},
        {QStringLiteral("../../etc/passwd"), own, QString()},
        {QStringLiteral("docs/../../x"), shared, QString()},
        {QStringLiteral("a.txt"), Trash::homeTrashDirectory(), QString()},
        {QStringLiteral("a.txt"), QStringLiteral("/.Trash-") + uid(), QStringLiteral("/a.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trash::originalPath({c.path, date}, c.trash), c.expected)
            << qPrintable(c.path + u' ' + c.trash);
}

TEST(Trash, recordFilesAndTrashOfAPath)
{
    TempDir dir;
    const QString trash = dir.mkdir(QStringLiteral(".Trash-") + uid());
    dir.mkdir(QStringLiteral(".Trash-") + uid() + QStringLiteral("/files/f"));
    const QString info = Trash::infoPathForItem(trash, QStringLiteral("f"));
    EXPECT_EQ(info, trash + QStringLiteral("/info/f.trashinfo"));
    dir.write(QStringLiteral(".Trash-") + uid() + QStringLiteral("/info/f.trashinfo"),
        Trash::trashInfoContents({QStringLiteral("f"), QDateTime(QDate(2021, 1, 1), QTime(0, 0))}));
    const auto record = Trash::readTrashInfo(info);
    ASSERT_TRUE(record);
    // The record says just f, and the Trash lies directly in dir, so the original place is dir/f.
    EXPECT_EQ(Trash::originalPath(*record, trash), dir.filePath(QStringLiteral("f")));
    EXPECT_FALSE(Trash::readTrashInfo(trash + QStringLiteral("/info/missing.trashinfo")));
    // A pipe in a record's place is no record, and is not waited on.
    const QString pipe = trash + QStringLiteral("/info/pipe.trashinfo");
    ASSERT_EQ(::mkfifo(encodedFileName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(Trash::readTrashInfo(pipe));

    // The files folder and whatever lies below it belong to the Trash. filesX only shares the
    // beginning of the name, and a record under info is not an item, so both give nothing.
    EXPECT_EQ(Trash::trashDirectoryOf(trash + QStringLiteral("/files/f")), trash);
    EXPECT_EQ(Trash::trashDirectoryOf(trash + QStringLiteral("/files")), trash);
    EXPECT_FALSE(Trash::trashDirectoryOf(trash + QStringLiteral("/filesX")));
    EXPECT_FALSE(Trash::trashDirectoryOf(trash + QStringLiteral("/info/f.trashinfo")));
    EXPECT_EQ(Trash::trashDirectoryOf(Trash::homeTrashFilesPath() + QStringLiteral("/x/y")),
        Trash::homeTrashDirectory());
    EXPECT_TRUE(Trash::homeTrashDirectory().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

TEST(Trash, movingInKeepsARecordAndNeverReplaces)
{
    TempDir dir;
    const QString first = dir.write(QStringLiteral("report.txt"), "first");
    const QString inTrash = Trash::moveToTrash(first);
    EXPECT_FALSE(QFileInfo::exists(first));
    QFile moved(inTrash);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "first");
    // Two steps up from the item: the first gives the files folder, the second the Trash itself.
    const QString trash = QFileInfo(QFileInfo(inTrash).path()).path();
    const auto record = Trash::readTrashInfo(Trash::infoPathForItem(trash, QFileInfo(inTrash).fileName()));
    ASSERT_TRUE(record);
    EXPECT_EQ(Trash::originalPath(*record, trash), first);

    // A second item of the same name gets a name of its own; the first stays.
    const QString second = dir.write(QStringLiteral("report.txt"), "second");
    // The second argument is recorded as the original path instead of the place the item was taken
    // from. Its folder does not exist, and the move must succeed all the same.
    const QString secondInTrash = Trash::moveToTrash(second, dir.filePath(QStringLiteral("elsewhere/report.txt")));
    EXPECT_NE(secondInTrash, inTrash);
    EXPECT_TRUE(QFileInfo::exists(inTrash));
    const auto secondRecord
        = Trash::readTrashInfo(Trash::infoPathForItem(trash, QFileInfo(secondInTrash).fileName()));
    ASSERT_TRUE(secondRecord);
    EXPECT_EQ(Trash::originalPath(*secondRecord, trash), dir.filePath(QStringLiteral("elsewhere/report.txt")));
}

namespace {

// The Trash's directorysizes, line by line, as other programs read it.
QList<QByteArray> directorySizes(const QString& trash)
{
    QFile file(trash + QStringLiteral("/directorysizes"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting after a final line break leaves an empty last element, which the callers have to
    // allow for.
    return file.readAll().split('\n');
}

} // namespace

TEST(Trash, foldersInTheTrashKeepTheirSizeInDirectorysizes)
{
    TempDir dir;
    // A name that needs encoding, with a byte that is no UTF-8.
    const QString name = QStringLiteral("big folder ") + decodedFileName(QByteArray("caf\xe9"));
    // 100,000 and 5,000 bytes in two levels, plus a second name for a.bin, so a size that skipped
    // subfolders or counted the hard link twice would differ from the one du gives.
    dir.write(name + QStringLiteral("/a.bin"), QByteArray(100'000, 'a'));
    dir.write(name + QStringLiteral("/sub/b.bin"), QByteArray(5000, 'b'));
    const QString folder = dir.filePath(name);
    ASSERT_EQ(::link(encodedFileName(folder + QStringLiteral("/a.bin")).constData(),
                  encodedFileName(folder + QStringLiteral("/sub/a-again.bin")).constData()),
        0);
    const QString inTrash = Trash::moveToTrash(folder);
    const QString trash = *Trash::trashDirectoryOf(inTrash);
    const QString file = Trash::moveToTrash(dir.write(QStringLiteral("plain.txt"), "x"));

    // du counts what the folder occupies, a hard-linked file once.
    QProcess du;
    // The name goes in as its bytes, on standard input.
    du.start(QStringLiteral("du"), {QStringLiteral("-B1"), QStringLiteral("-s"), QStringLiteral("--files0-from=-")});
    // With --files0-from=- du reads names ended by a zero byte from its input, so spaces and odd
    // bytes need no quoting. It reads until the input ends, hence the write channel is closed
    // before waiting.
    du.write(encodedFileName(inTrash) + '\0');
    du.closeWriteChannel();
    ASSERT_TRUE(du.waitForFinished(30000));
    // du prints the size, a tab and the name; only the size is kept. -B1 makes it a count of bytes
    // occupied on disk, not of the files' lengths.
    const QByteArray expectedSize = du.readAllStandardOutput().split('\t').value(0);
    struct stat record
    {
    };
    // The second field of a line is the modification time of the item's record, not of the folder.
    ASSERT_EQ(::stat(encodedFileName(Trash::infoPathForItem(trash, inTrash.section(u'/', -1))).constData(), &record), 0);

    const QByteArray encoded = encodedFileName(inTrash.section(u'/', -1)).toPercentEncoding();
    // The line is the size, the record's time and the encoded name, parted by single spaces.
    // Encoding the name turns its own spaces into %20, so it stays one field:
    // big%20folder%20caf%E9, unless the Trash had to number it.
    const QByteArray line = expectedSize + ' ' + QByteArray::number(qint64(record.st_mtime)) + ' ' + encoded;
    QList<QByteArray> lines = directorySizes(trash);
    EXPECT_TRUE(lines.contains(line)) << lines.join('|').toStdString() << " lacks " << line.toStdString();
    // Only lines with content are counted. The result is 1 when the folder is the only one in this
    // Trash, although plain.txt lies there too.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return !l.isEmpty(); }), 1)
        << "a file has no line";
    // Makes sure the name really went through the encoding, for both the space and the byte that
    // is no UTF-8.
    EXPECT_TRUE(encoded.contains("%20") && encoded.contains("%E9"));
    struct stat sizes
    {
    };
    ASSERT_EQ(::stat(encodedFileName(trash + QStringLiteral("/directorysizes")).constData(), &sizes), 0);
    EXPECT_EQ(sizes.st_mode & 0777, 0600u);

    // Put back, the folder's line goes.
    Trash::putBack(inTrash);
    // The file is read anew, since the earlier list is only a copy of its contents before the
    // folder was put back.
    lines = directorySizes(trash);
    EXPECT_FALSE(lines.contains(line));
    Trash::putBack(file);
}
