/*
 * Checks how an archive entry gets ready for preview: which names may become a path, which entries
 * are extracted, how the copy's place is cleared, and a whole extraction from a zip and a gzipped
 * tar. The entries that serve as input come from one helper with a fixed id, so copies are
 * expected in a folder named 1a2b3c. The first two tests work on values alone, while the later two
 * create real files in a TempDir. In the extraction test the steps build on each other within one
 * folder, and the cancel flag is raised only for the last of them.
 */
#include "model/info/ArchiveEntryPreview.h"

#include "platform/SystemError.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ArchiveEntryPreview;

namespace {

// The file name is whatever follows the last slash, so "docs/readme.txt" gives "readme.txt" and
// "x" stays "x". The directory flag is not set here; a test that needs it sets it afterwards.
EntrySubject entryOf(
    const QString& archive, const QString& path, const QString& tmp, const QString& mime, qint64 size = 10)
{
    EntrySubject entry;
    entry.path = path;
    entry.fileName = path.section(u'/', -1);
    entry.archiveUrl = QUrl::fromLocalFile(archive);
    // Callers pass tmp without a trailing slash; it is added here so that the URL names a folder.
    entry.tmpDirUrl = QUrl::fromLocalFile(tmp + u'/');
    entry.id = QStringLiteral("1a2b3c");
    entry.mimeType = mime;
    // This is only the size the caller claims. It need not match the archive, which the extraction
    // test makes use of.
    entry.originalSize = size;
    return entry;
}

} // namespace

TEST(ArchiveEntryPreview, namesThatCouldLeaveTheEntryFolderAreRefused)
{
    // The row with QChar(0) holds a null character inside the name. C path functions would stop
    // there and see just "a", so the name checked and the name written would differ.
    const struct
    {
        QString name;
        bool accepted;
    } cases[] = {
        {QStringLiteral("photo.jpg"), true},
        {QStringLiteral(".hidden"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("x/.."), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAcceptableName(c.name), c.accepted) << c.name.toStdString();
        EntrySubject entry = entryOf("/a.zip", "dir/x", "/tmp/arv", "image/png");
        // The helper has derived a file name from the path, so the name under test must replace it
        // afterwards.
        entry.fileName = c.name;
        EXPECT_EQ(copyPath(entry).has_value(), c.accepted) << c.name.toStdString();
    }
    EntrySubject entry = entryOf("/a.zip", "dir/photo.jpg", "/tmp/arv", "image/jpeg");
    EXPECT_EQ(copyPath(entry), QStringLiteral("/tmp/arv/1a2b3c/photo.jpg"));
    // The id is a path component as well. With ".." the copy would resolve to /tmp/photo.jpg,
    // outside the folder /tmp/arv, even though the file name itself is fine.
    entry.id = QStringLiteral("..");
    EXPECT_FALSE(copyPath(entry));
}

TEST(ArchiveEntryPreview, onlyPreviewableFilesUnderTheCapAreExtracted)
{
    // The cap is inclusive: a video of exactly sizeCap bytes is extracted, one byte more is not.
    // The shared library is small enough but has no previewable type.
    const struct
    {
        QString mime;
        qint64 size;
        bool directory;
        bool extracted;
    } cases[] = {
        {QStringLiteral("image/jpeg"), 100, false, true},
        {QStringLiteral("application/pdf"), 100, false, true},
        {QStringLiteral("video/mp4"), sizeCap, false, true},
        {QStringLiteral("video/mp4"), sizeCap + 1, false, false},
        {QStringLiteral("application/x-sharedlib"), 100, false, false},
        {QStringLiteral("inode/directory"), 0, true, false},
    };
    for (const auto& c : cases) {
        EntrySubject entry = entryOf("/a.zip", "x", "/tmp/arv", c.mime, c.size);
        entry.isDirectory = c.directory;
        EXPECT_EQ(extractsForPreview(entry), c.extracted) << c.mime.toStdString() << " " << c.size;
    }
}

// An earlier copy is removed only when it is a regular file; a link planted at the copy's place is
// neither followed nor removed, and its target is left alone.
TEST(ArchiveEntryPreview, onlyARegularFileIsEverRemovedAtTheCopysPlace)
{
    TempDir dir;
    const QString tmp = dir.mkdir(QStringLiteral("work/hash"));
    const QString victim = dir.write(QStringLiteral("victim.txt"), "keep");
    const QString copy = tmp + QStringLiteral("/1a2b3c/a.txt");

    dir.write(QStringLiteral("work/hash/1a2b3c/a.txt"), "old");
    prepareCopyFolder(copy);
    EXPECT_FALSE(pathExists(copy));

    // This needs the removal above to have worked, since a link cannot be created where a file
    // still exists.
    dir.symlink(victim, QStringLiteral("work/hash/1a2b3c/a.txt"));
    EXPECT_THROW(prepareCopyFolder(copy), SystemError);
    EXPECT_EQ(fileContents(victim), QByteArray("keep"));
    // isSymLink looks at the link itself, so this proves the link is still in place; the victim's
    // content alone would not show that.
    EXPECT_TRUE(QFileInfo(copy).isSymLink());

    // The entry's folder itself replaced by a link: refused, nothing written through it.
    const QString elsewhere = dir.mkdir(QStringLiteral("elsewhere"));
    // Removes the link inside the folder without touching its target. The hash folder is then made
    // anew and empty, so that 1a2b3c can be created as a link this time.
    QDir(tmp).removeRecursively();
    dir.mkdir(QStringLiteral("work/hash"));
    dir.symlink(elsewhere, QStringLiteral("work/hash/1a2b3c"));
    // Seen through the linked folder, a.txt is an ordinary file. A check of the last path
    // component alone would accept and remove it, so the refusal has to come from looking at the
    // folder.
    dir.write(QStringLiteral("elsewhere/a.txt"), "mine");
    EXPECT_THROW(prepareCopyFolder(copy), SystemError);
    EXPECT_EQ(fileContents(elsewhere + QStringLiteral("/a.txt")), QByteArray("mine"));
}

// Archives written by libzip and libarchive: the entry is read afresh (sizes and date) and written
// only into its own folder, whatever else the archive holds.
TEST(ArchiveEntryPreview, anEntryIsExtractedIntoItsOwnFolder)
{
    TempDir dir;
    const QByteArray text(5000, 't');
    const QList<TestArchiveEntry> entries {
        {"docs/readme.txt", text, false, false, 1'650'000'000},
        {"../escape.txt", "bad"},
        {"docs/other.txt", "other"},
    };
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    writeTestZip(zip, entries);
    const QString tgz = dir.filePath(QStringLiteral("a.tar.gz"));
    writeTestArchive(tgz, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, entries);

    for (const QString& archive : {zip, tgz}) {
        // Each archive gets a folder of its own, a.zip.tmp and a.tar.gz.tmp, so the listing for
        // the second cannot contain copies left by the first.
        const QString tmp = dir.mkdir(QFileInfo(archive).fileName() + QStringLiteral(".tmp"));
        // The claimed size of 1 is deliberately wrong: facts that report 5000 can only come from
        // reading the archive.
        const EntrySubject entry = entryOf(archive, "docs/readme.txt", tmp, "text/plain", 1);
        std::atomic_bool cancelled {false};
        Extraction result;
        // The lambda writes to locals by reference and the result is read on the next line, so
        // this relies on runOffMainThread returning only after the work has ended.
        runOffMainThread([&] { result = extract(entry, std::nullopt, &cancelled); });
        ASSERT_TRUE(result.facts) << archive.toStdString();
        EXPECT_EQ(result.facts->uncompressedSize, 5000);
        ASSERT_TRUE(result.facts->modificationDate);
        EXPECT_EQ(result.facts->modificationDate->toSecsSinceEpoch(), 1'650'000'000);
        ASSERT_TRUE(result.copy);
        EXPECT_EQ(*result.copy, tmp + QStringLiteral("/1a2b3c/readme.txt"));
        EXPECT_EQ(fileContents(*result.copy), text);
        // Nothing else was written, inside or beside.
        EXPECT_EQ(folderEntries(tmp), QStringList {QStringLiteral("1a2b3c")});
        EXPECT_EQ(folderEntries(tmp + QStringLiteral("/1a2b3c")), QStringList {QStringLiteral("readme.txt")});
        // From the folder a.zip.tmp, "../escape.txt" leads to escape.txt directly in dir, which is
        // why that place is checked too.
        EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("escape.txt"))));

        // An entry named ".." is never written anywhere.
        EntrySubject climbing = entryOf(archive, "../escape.txt", tmp, "text/plain", 3);
        // The helper cuts the path to the file name "escape.txt", so a copy path may exist here.
        // What counts is that no ".." from the entry's path finds its way into it.
        EXPECT_FALSE(copyPath(climbing) && copyPath(climbing)->contains(QStringLiteral("..")));
        runOffMainThread([&] { result = extract(climbing, std::nullopt, &cancelled); });
        EXPECT_FALSE(result.copy);
        EXPECT_FALSE(pathExists(tmp + QStringLiteral("/escape.txt")));

        // Gone from the archive: no facts, nothing extracted.
        runOffMainThread([&] {
            result = extract(entryOf(archive, "docs/none.txt", tmp, "text/plain"), std::nullopt, &cancelled);
        });
        EXPECT_FALSE(result.facts);
        EXPECT_FALSE(result.copy);

        // A cancelled run writes nothing.
        cancelled = true;
        // The first run left readme.txt here. Without this removal the last check would find that
        // older copy and fail.
        QDir(tmp + QStringLiteral("/1a2b3c")).removeRecursively();
        bool threw = false;
        // The exception is caught inside the lambda and turned into a flag, so the test does not
        // depend on how runOffMainThread treats exceptions.
        runOffMainThread([&] {
            try {
                extract(entry, std::nullopt, &cancelled);
            } catch (const SystemError& error) {
                // A SystemError with another code leaves the flag false, so a run that failed for
                // a different reason does not pass as a cancelled one.
                threw = error.posixCode() == ECANCELED;
            }
        });
        EXPECT_TRUE(threw);
        EXPECT_FALSE(pathExists(tmp + QStringLiteral("/1a2b3c/readme.txt")));
    }
}
