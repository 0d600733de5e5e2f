#include "platform/ConfinedFolder.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeAll(const ConfinedFolder::PendingFile& file, const QByteArray& data)
{
    ASSERT_EQ(::write(file.fd.get(), data.constData(), size_t(data.size())), data.size());
}

QStringList allNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// In a folder that writes in place a new file carries its name from the start and a discarded one
// leaves nothing; a name already taken keeps its item until the new one is complete; without in-place
// writes every file waits under a hidden name.
TEST(ConfinedFolder, inPlaceWritesUseTheNameOnlyWhenItIsFree)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        TempDir dir;
        ConfinedFolder folder(dir.path());
        folder.setWritesInPlace(inPlace);

        ConfinedFolder::PendingFile fresh = folder.createPendingFile("docs/a.txt");
        EXPECT_EQ(fresh.inPlace, inPlace);
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("docs/a.txt"))), inPlace);
        writeAll(fresh, "a");
        folder.placeFile(fresh, 0644, std::nullopt);
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "a");

        ConfinedFolder::PendingFile failed = folder.createPendingFile("docs/b.txt");
        writeAll(failed, "half");
        folder.discardFile(failed);
        EXPECT_EQ(allNames(dir.filePath(QStringLiteral("docs"))), QStringList {"a.txt"});

        ConfinedFolder::PendingFile again = folder.createPendingFile("docs/a.txt");
        EXPECT_FALSE(again.inPlace);
        writeAll(again, "second");
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "a");
        folder.placeFile(again, 0644, std::nullopt);
        EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("docs/a.txt"))), "second");
        EXPECT_EQ(allNames(dir.filePath(QStringLiteral("docs"))), QStringList {"a.txt"});
        folder.finishFolders();
    }
}

// Folders deeper than a whole path may name (PATH_MAX) are made, filled and finished with their modes
// and times, as their files are: each step is taken from the folder before it.
TEST(ConfinedFolder, foldersDeeperThanAPathCanNameAreFinished)
{
    TempDir dir;
    ConfinedFolder folder(dir.path());
    QByteArray deep;
    for (int level = 0; level < 24; ++level)
        deep += (level ? "/" : "") + QByteArray(200, char('a' + level % 26));
    ASSERT_GT(deep.size(), PATH_MAX);
    folder.makeFolder(deep, 0750, FileTime(std::chrono::seconds(1'000'000'000)));
    ConfinedFolder::PendingFile file = folder.createPendingFile(deep + "/file.txt");
    writeAll(file, "deep");
    folder.placeFile(file, 0640, std::nullopt);
    folder.finishFolders();

    int at = ::open(encodedFileName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& component : deep.split('/')) {
        const int next = ::openat(at, component.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        ASSERT_GE(next, 0) << component.left(1).constData();
        at = next;
    }
    struct stat info
    {
    };
    ASSERT_EQ(::fstatat(at, "", &info, AT_EMPTY_PATH), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(::fstatat(at, "file.txt", &info, 0), 0);
    EXPECT_EQ(info.st_size, 4);
    ::close(at);
    // Removed here: a removal by whole paths would fail on it.
    FileRoutines::removeTree(dir.filePath(QString::fromLatin1(deep.left(deep.indexOf('/')))));
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}
