#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/SevenZipCommand.h"
#include "model/archives/SomeArchive.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "support/ListedEntries.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString password = QStringLiteral("pässwörd 7");

unsigned itemMode(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Hidden names beside the archive are the work of a write that was not cleaned up.
QStringList hiddenItems(const QString& folder)
{
    QStringList hidden;
    for (const QString& name :
        QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u'.'))
            hidden << name;
    }
    return hidden;
}

class ProtectedSevenZip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(SevenZipCommand::programPath().isEmpty())
            << "7zz comes with scripts/install-deps (7zip)";
        saved = workingFolders().appWorkFolderURL();
        workingFolders().set(workingFolders().privateTrashFolderURL(),
            localFileURL(dir.mkdir(QStringLiteral("work"))), workingFolders().favoritesFolderURL());
        work = dir.mkdir(QStringLiteral("Work"));
        const QString tool = dir.write(QStringLiteral("Work/Docs/tool.sh"), "#!/bin/sh\n");
        ::chmod(QFile::encodeName(tool).constData(), 0750);
        dir.write(QStringLiteral("Work/Docs/Old/a.txt"), "old a");
        dir.write(QStringLiteral("Work/keep.txt"), "keep");
        dir.symlink(QStringLiteral("keep.txt"), QStringLiteral("Work/link"));
        // Never read, never stored.
        ::mkfifo(QFile::encodeName(work + QStringLiteral("/Docs/pipe")).constData(), 0644);
        fresh = dir.write(QStringLiteral("fresh.txt"), "fresh");
        dir.write(QStringLiteral("New/inner.txt"), "inner");
    }
    void TearDown() override
    {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
    }
    QStringList items() const
    {
        return {work + QStringLiteral("/Docs"), work + QStringLiteral("/keep.txt"),
            work + QStringLiteral("/link")};
    }

    TempDir dir {TempDir::root()};
    QString work;
    QString fresh;
    std::optional<QUrl> saved;
};

} // namespace

// A 7z or tar.7z written with a password keeps its names and contents from anyone without it, and
// gives them back whole (modes, links) with it; pipes are left out, as in every other format.
TEST_F(ProtectedSevenZip, newArchivesNeedTheirPasswordForNamesAndContents)
{
    for (const char* name : {"a.7z", "a.tar.7z"}) {
        SCOPED_TRACE(name);
        const QString archive = dir.filePath(QLatin1String(name));
        writeArchive(
            items(), work, archive, *ArchiveFormats::fromFileName(QString::fromLatin1(name)), password, {});
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});

        {
            SomeArchive locked(localFileURL(archive), ArchiveAccessMode::read, std::nullopt, {});
            EXPECT_TRUE(locked.entries().isEmpty());
            EXPECT_TRUE(locked.hasEncryptedEntries);
        }
        EXPECT_THROW(listedEntryPaths(archive, QStringLiteral("wrong")), ArchivePasswordError);
        EXPECT_EQ(listedEntryPaths(archive, password),
            (QStringList {"Docs/", "Docs/Old/", "Docs/Old/a.txt", "Docs/tool.sh", "keep.txt", "link"}));

        const QString out = dir.mkdir(QStringLiteral("out-") + QLatin1String(name));
        EXPECT_THROW(extractArchiveInto(archive, out, std::nullopt, QStringLiteral("wrong"), {}),
            ArchivePasswordError);
        extractArchiveInto(archive, out, std::nullopt, password, {});
        EXPECT_EQ(fileContents(out + QStringLiteral("/Docs/Old/a.txt")), "old a");
        EXPECT_EQ(itemMode(out + QStringLiteral("/Docs/tool.sh")) & 0777, 0750u);
        EXPECT_EQ(QFile::symLinkTarget(out + QStringLiteral("/link")), out + QStringLiteral("/keep.txt"));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Docs/pipe")));
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
    }
    // The tar inside is named after the archive.
    bool encrypted = false;
    const QList<SomeArchiveEntry> outer
        = SevenZipCommand::list(dir.filePath(QStringLiteral("a.tar.7z")), password, "a.tar.7z", &encrypted);
    ASSERT_EQ(outer.size(), 1);
    EXPECT_EQ(outer.first().path, QStringLiteral("a.tar"));
    EXPECT_TRUE(encrypted);
}

// Adding to and removing from a protected 7z or tar.7z writes it anew with the same password; without
// the password nothing changes.
TEST_F(ProtectedSevenZip, changesKeepThePasswordAndNeedIt)
{
    for (const char* name : {"a.7z", "a.tar.7z"}) {
        SCOPED_TRACE(name);
        const QString archive = dir.filePath(QLatin1String(name));
        writeArchive(
            items(), work, archive, *ArchiveFormats::fromFileName(QString::fromLatin1(name)), password, {});
        const QByteArray before = fileContents(archive);
        {
            SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, std::nullopt, {});
            EXPECT_THROW(opened.addItem(QStringLiteral("fresh.txt"), fresh), ArchivePasswordError);
        }
        EXPECT_EQ(fileContents(archive), before);
        {
            SomeArchive opened(localFileURL(archive), ArchiveAccessMode::update, password, {});
            opened.removeEntries({QStringLiteral("Docs/Old/")});
            opened.addItem(QStringLiteral("Docs/New"), dir.filePath(QStringLiteral("New")));
            // In place of the entry that has the name.
            opened.addItem(QStringLiteral("keep.txt"), fresh);
        }
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
        EXPECT_EQ(listedEntryPaths(archive, std::nullopt), QStringList {});
        EXPECT_EQ(listedEntryPaths(archive, password),
            (QStringList {"Docs/", "Docs/New/", "Docs/New/inner.txt", "Docs/tool.sh", "keep.txt", "link"}));
        const QString out = dir.mkdir(QStringLiteral("changed-") + QLatin1String(name));
        extractArchiveInto(archive, out, std::nullopt, password, {});
        EXPECT_EQ(fileContents(out + QStringLiteral("/keep.txt")), "fresh");
        EXPECT_EQ(fileContents(out + QStringLiteral("/Docs/New/inner.txt")), "inner");
        EXPECT_EQ(itemMode(out + QStringLiteral("/Docs/tool.sh")) & 0777, 0750u);
        EXPECT_TRUE(S_ISLNK(itemMode(out + QStringLiteral("/link"))));
    }
}

// Chosen entries come out of a protected archive to their places, each under its last name; a link
// whose new place would lead it outside is refused.
TEST_F(ProtectedSevenZip, chosenEntriesAreExtractedInsideTheirFolder)
{
    // Inside where it is stored, outside at the place it is extracted to.
    dir.mkdir(QStringLiteral("Work/Docs/Deep"));
    dir.symlink(QStringLiteral("../../keep.txt"), QStringLiteral("Work/Docs/Deep/up"));
    for (const char* name : {"a.7z", "a.tar.7z"}) {
        SCOPED_TRACE(name);
        const QString archive = dir.filePath(QLatin1String(name));
        writeArchive(
            items(), work, archive, *ArchiveFormats::fromFileName(QString::fromLatin1(name)), password, {});
        const QString out = dir.mkdir(QStringLiteral("chosen-") + QLatin1String(name));
        ExtractionHooks hooks;
        hooks.placeEntry = placeSelectedEntries({"Docs/Old", "keep.txt", "Docs/Deep/up"});
        const ExtractionResult result = extractArchiveInto(archive, out, std::nullopt, password, hooks);
        EXPECT_EQ(fileContents(out + QStringLiteral("/0/Old/a.txt")), "old a");
        EXPECT_EQ(fileContents(out + QStringLiteral("/1/keep.txt")), "keep");
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/2/up")));
        EXPECT_EQ(result.refusedEntries, QStringList {"Docs/Deep/up"});
        EXPECT_EQ(folderEntries(out), (QStringList {"0", "1"}));
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
    }
}

// A cancelled write leaves nothing; a password the command would cut at its line break is refused.
TEST_F(ProtectedSevenZip, cancelledOrRefusedWritesLeaveNothing)
{
    // Enough data for the command to be at work when the cancel comes: the walk asks once per item,
    // the wait for the command every 50 ms.
    QByteArray noise(96 << 20, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    dir.write(QStringLiteral("Work/Docs/noise.bin"), noise);
    const QString archive = dir.filePath(QStringLiteral("a.7z"));
    CompressionHooks hooks;
    int asked = 0;
    hooks.isCancelled = [&asked] { return ++asked > 12; };
    try {
        writeArchive(items(), work, archive, ArchiveFormat::sevenZ, password, hooks);
        ADD_FAILURE() << "a cancelled write finished";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.kind(), SystemError::Kind::Cancelled);
    }
    EXPECT_GT(asked, 12);
    EXPECT_THROW(
        writeArchive(items(), work, archive, ArchiveFormat::sevenZ, QStringLiteral("one\ntwo"), {}), MyError);
    EXPECT_THROW(writeArchive(items(), work, dir.filePath(QStringLiteral("a.tar.gz")), ArchiveFormat::tarGz,
                     password, {}),
        MyError);
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
}

namespace {

// Sets or clears the immutable flag of a folder, which even the superuser cannot write into.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

// A chosen entry that cannot be written where it goes is asked about, as on libarchive's road: Skip
// leaves it out and the rest comes, Retry writes it once the place takes it, Stop ends the extraction.
TEST_F(ProtectedSevenZip, aChosenEntryThatCannotBeWrittenIsAskedAbout)
{
    const QString archive = dir.filePath(QStringLiteral("a.7z"));
    writeArchive(items(), work, archive, ArchiveFormat::sevenZ, password, {});
    struct Case
    {
        ItemFailureAnswer answer;
        int questions;
        bool written;
        bool stops;
    };
    const QList<Case> cases {{ItemFailureAnswer::skip, 2, false, false},
        {ItemFailureAnswer::retry, 1, true, false}, {ItemFailureAnswer::stop, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        const QString out = dir.mkdir(QStringLiteral("asked-%1").arg(int(c.answer)));
        const QString blocked = dir.mkdir(QStringLiteral("asked-%1/0").arg(int(c.answer)));
        // The tests run as root on the build's file system, which has the flag: nothing else stops root.
        ASSERT_TRUE(setImmutable(blocked, true)) << "the build's file system has no immutable flag";
        const auto unblock = qScopeGuard([&] { setImmutable(blocked, false); });
        int questions = 0;
        ExtractionHooks hooks;
        hooks.placeEntry = placeSelectedEntries({"Docs/Old", "keep.txt"});
        hooks.entryFailed = [&](const QString& path, const std::exception&) {
            ++questions;
            EXPECT_TRUE(path.startsWith(QStringLiteral("Docs/Old"))) << path.toStdString();
            if (c.answer == ItemFailureAnswer::retry)
                setImmutable(blocked, false);
            return c.answer;
        };
        if (c.stops) {
            EXPECT_THROW(extractArchiveInto(archive, out, std::nullopt, password, hooks), SystemError);
        } else {
            const ExtractionResult result = extractArchiveInto(archive, out, std::nullopt, password, hooks);
            EXPECT_EQ(fileContents(out + QStringLiteral("/1/keep.txt")), "keep");
            EXPECT_EQ(result.failedEntries.isEmpty(), c.written);
        }
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/0/Old/a.txt")), c.written);
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
    }
}

// The whole of a protected 7z made by the 7-Zip tool: an entry that cannot be written (its folder is
// a full volume) is asked about like any other, and the rest still comes; the unpacked copy goes.
TEST_F(ProtectedSevenZip, anEntryOfAWholeArchiveThatCannotBeWrittenIsAskedAbout)
{
    const QString source = dir.mkdir(QStringLiteral("tool-made"));
    const QByteArray big = incompressibleBytes(300 * 1024);
    dir.write(QStringLiteral("tool-made/Docs/big.bin"), big);
    dir.write(QStringLiteral("tool-made/keep.txt"), "keep");
    const QString archive = dir.filePath(QStringLiteral("tool-made.7z"));
    QProcess tool;
    tool.setWorkingDirectory(source);
    tool.start(SevenZipCommand::programPath(),
        {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-mhe=on"),
            QStringLiteral("-p") + password, QStringLiteral("--"), archive, QStringLiteral("Docs"),
            QStringLiteral("keep.txt")});
    ASSERT_TRUE(tool.waitForFinished(120'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    struct Case
    {
        ItemFailureAnswer answer;
        bool written;
        bool stops;
    };
    const QList<Case> cases {{ItemFailureAnswer::skip, false, false}, {ItemFailureAnswer::retry, true, false},
        {ItemFailureAnswer::stop, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        const QString out = dir.mkdir(QStringLiteral("whole-%1").arg(int(c.answer)));
        const QString docs = dir.mkdir(QStringLiteral("whole-%1/Docs").arg(int(c.answer)));
        const PrivateVolume full(docs, "64k");
        ASSERT_TRUE(full.isMounted())
            << "mounting a small volume needs CAP_SYS_ADMIN (the tests run as root)";
        QStringList asked;
        ExtractionHooks hooks;
        hooks.entryFailed = [&](const QString& path, const std::exception&) {
            asked << path;
            if (c.answer == ItemFailureAnswer::retry)
                ::mount(nullptr, QFile::encodeName(docs).constData(), nullptr, MS_REMOUNT, "size=4m");
            return c.answer;
        };
        if (c.stops) {
            EXPECT_THROW(extractArchiveInto(archive, out, std::nullopt, password, hooks), SystemError);
        } else {
            const ExtractionResult result = extractArchiveInto(archive, out, std::nullopt, password, hooks);
            EXPECT_EQ(fileContents(out + QStringLiteral("/keep.txt")), "keep");
            EXPECT_EQ(result.failedEntries, c.written ? QStringList {} : QStringList {"Docs/big.bin"});
        }
        EXPECT_EQ(asked, QStringList {"Docs/big.bin"});
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("/Docs/big.bin")), c.written);
        if (c.written)
            EXPECT_EQ(fileContents(out + QStringLiteral("/Docs/big.bin")), big);
        EXPECT_EQ(folderEntries(docs), c.written ? QStringList {"big.bin"} : QStringList {});
        EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
    }
}

// A protected 7z and the items added to it may be reached through a linked folder (a home that is
// a link): the change still takes out and puts in what it was asked to. Links inside the staged
// copy are never followed.
TEST_F(ProtectedSevenZip, aChangeReachedThroughALinkedFolderTakesEffect)
{
    const QString linked = dir.symlink(dir.path(), QStringLiteral("Linked"));
    const QString archive = dir.filePath(QStringLiteral("a.7z"));
    writeArchive(items(), work, archive, ArchiveFormat::sevenZ, password, {});
    {
        SomeArchive opened(
            localFileURL(linked + QStringLiteral("/a.7z")), ArchiveAccessMode::update, password, {});
        opened.removeEntries({QStringLiteral("Docs/Old/")});
        opened.addItem(QStringLiteral("fresh.txt"), linked + QStringLiteral("/fresh.txt"));
    }
    EXPECT_EQ(listedEntryPaths(archive, password),
        (QStringList {"Docs/", "Docs/tool.sh", "fresh.txt", "keep.txt", "link"}));
    EXPECT_EQ(hiddenItems(dir.path()), QStringList {});
}
