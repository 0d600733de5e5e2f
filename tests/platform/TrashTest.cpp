#include "platform/Trash.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
    const QDateTime date(QDate(2024, 3, 5), QTime(7, 8, 9));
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
    EXPECT_TRUE(Trash::volumeTrashDirectories(top.path()).isEmpty());

    // Own form.
    top.mkdir(QStringLiteral(".Trash-") + uid() + QStringLiteral("/files"));
    EXPECT_EQ(Trash::volumeTrashDirectories(top.path()),
        QStringList {top.filePath(QStringLiteral(".Trash-") + uid())});

    // A shared folder that is not sticky is not trusted.
    top.mkdir(QStringLiteral(".Trash/") + uid() + QStringLiteral("/files"));
    EXPECT_EQ(Trash::volumeTrashDirectories(top.path()).size(), 1);

    ASSERT_EQ(::chmod(QFile::encodeName(top.filePath(QStringLiteral(".Trash"))).constData(), 01777), 0);
    const QStringList both = Trash::volumeTrashDirectories(top.path() + QStringLiteral("/"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0), top.filePath(QStringLiteral(".Trash/") + uid()));
    EXPECT_EQ(Trash::volumeTrashFilesPaths({top.path()}),
        (QStringList {both.at(0) + QStringLiteral("/files"), both.at(1) + QStringLiteral("/files")}));

    // A shared folder that is a symbolic link is never used, wherever it points.
    TempDir other;
    other.mkdir(QStringLiteral("real/") + uid() + QStringLiteral("/files"));
    ASSERT_EQ(::chmod(QFile::encodeName(other.filePath(QStringLiteral("real"))).constData(), 01777), 0);
    other.symlink(other.filePath(QStringLiteral("real")), QStringLiteral(".Trash"));
    EXPECT_TRUE(Trash::volumeTrashDirectories(other.path()).isEmpty());
}

TEST(Trash, originalPathsStayOnTheirVolume)
{
    const QDateTime date = QDateTime::currentDateTime();
    const QString own = QStringLiteral("/media/u/Stick/.Trash-") + uid();
    const QString shared = QStringLiteral("/media/u/Stick/.Trash/") + uid();
    struct Case
    {
        QString path;
        QString trash;
        QString expected;
    };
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
    EXPECT_EQ(Trash::originalPath(*record, trash), dir.filePath(QStringLiteral("f")));
    EXPECT_FALSE(Trash::readTrashInfo(trash + QStringLiteral("/info/missing.trashinfo")));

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
    const QString trash = QFileInfo(QFileInfo(inTrash).path()).path();
    const auto record = Trash::readTrashInfo(Trash::infoPathForItem(trash, QFileInfo(inTrash).fileName()));
    ASSERT_TRUE(record);
    EXPECT_EQ(Trash::originalPath(*record, trash), first);

    // A second item of the same name gets a name of its own; the first stays.
    const QString second = dir.write(QStringLiteral("report.txt"), "second");
    const QString secondInTrash = Trash::moveToTrash(second, dir.filePath(QStringLiteral("elsewhere/report.txt")));
    EXPECT_NE(secondInTrash, inTrash);
    EXPECT_TRUE(QFileInfo::exists(inTrash));
    const auto secondRecord
        = Trash::readTrashInfo(Trash::infoPathForItem(trash, QFileInfo(secondInTrash).fileName()));
    ASSERT_TRUE(secondRecord);
    EXPECT_EQ(Trash::originalPath(*secondRecord, trash), dir.filePath(QStringLiteral("elsewhere/report.txt")));
}
