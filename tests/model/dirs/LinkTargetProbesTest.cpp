#include "model/dirs/LinkTargetProbes.h"
#include "model/utilities/BulkDirectoryEntries.h"

#include "model/dirs/DirTreeFixture.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

QUrl probedFolderUrl(const QString& path)
{
    return QUrl::fromLocalFile(path + u'/');
}

TEST(LinkTargetProbes, targetPathsAreResolvedByNameFromTheLinksFolder)
{
    TempDir dir;
    const QString base = dir.mkdir("folder");
    struct Row
    {
        const char* target;
        QString expected;
    };
    const Row rows[] = {
        {"../Other", dir.path() + "/Other"},
        {"a/./b/../c", base + "/a/c"},
        {"/x//y/../z/.", "/x/z"},
        {"/../..", "/"},
        {"plain", base + "/plain"},
    };
    int i = 0;
    for (const Row& row : rows) {
        const QString link = dir.symlink(row.target, QStringLiteral("folder/link%1").arg(i++));
        EXPECT_EQ(symlinkTargetPath(link), row.expected) << row.target;
    }
    // A target longer than a small fixed buffer is read whole.
    const QString longTarget = QStringLiteral("/") + QString(300, 'a') + '/' + QString(300, 'b') + '/'
        + QString(250, 'c') + '/' + QString(250, 'd');
    EXPECT_EQ(symlinkTargetPath(dir.symlink(longTarget, "long")), longTarget);
    EXPECT_EQ(symlinkTargetPath(dir.write("file.txt")), std::nullopt);
    EXPECT_EQ(symlinkTargetPath(dir.filePath("missing")), std::nullopt);
    // Targets on the start-up volume are never probed.
    EXPECT_TRUE(symlinkTargetIsReachable(dir.symlink("/nowhere/at/all", "dangling")));
}

TEST(LinkTargetProbes, folderChildrenStopAtFoldersAndArchivesAndLookThroughLinks)
{
    TempDir dir;
    struct Row
    {
        const char* name;
        std::function<void(const QString& folder)> fill;
        bool hasChildren;
    };
    const QString elsewhere = dir.mkdir("elsewhere");
    const Row rows[] = {
        {"empty", [](const QString&) {}, false},
        {"subfolder", [](const QString& f) { QDir().mkpath(f + "/sub"); }, true},
        {"archive", [](const QString& f) { QFile(f + "/backup.zip").open(QIODevice::WriteOnly); }, true},
        {"archiveInCapitals", [](const QString& f) { QFile(f + "/BACKUP.TAR.GZ").open(QIODevice::WriteOnly); },
            true},
        // A name that is not UTF-8 is told by its bytes.
        {"archiveNotUtf8",
            [](const QString& f) {
                const QByteArray path = encodedFileName(f) + "/caf\xe9.7z";
                ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            },
            true},
        {"archiveLookAlike", [](const QString& f) { QFile(f + "/backup.zipx").open(QIODevice::WriteOnly); }, false},
        {"danglingArchiveLink", [](const QString& f) { QFile::link(f + "/nowhere", f + "/x.zip"); }, true},
        {"linkToFolder", [&](const QString& f) { QFile::link(elsewhere, f + "/to"); }, true},
        {"fileAndDanglingLink",
            [](const QString& f) {
                QFile(f + "/a.txt").open(QIODevice::WriteOnly);
                QFile::link(f + "/gone", f + "/b");
                QFile::link(f + "/a.txt", f + "/c");
            },
            false},
    };
    for (const Row& row : rows) {
        const QString folder = dir.mkdir(row.name);
        row.fill(folder);
        // Read ahead at start, the folder is told from what that read saw, or looked at as before.
        for (const bool readAhead : {false, true}) {
            if (readAhead) {
                readFolderAhead(folder);
                DirectoryReadAhead::waitUntilRead();
            }
            const FolderChildren result = folderHasChildren(probedFolderUrl(folder));
            EXPECT_EQ(result.hasChildren, row.hasChildren) << row.name << " read ahead " << readAhead;
            EXPECT_FALSE(result.openFailed) << row.name;
        }
    }

    const FolderChildren missing = folderHasChildren(probedFolderUrl(dir.filePath("missing")));
    EXPECT_FALSE(missing.hasChildren);
    EXPECT_TRUE(missing.openFailed);
    // Without the trailing "/" the URL is no folder, and nothing is read.
    const FolderChildren noSlash = folderHasChildren(QUrl::fromLocalFile(dir.filePath("missing")));
    EXPECT_FALSE(noSlash.hasChildren);
    EXPECT_FALSE(noSlash.openFailed);
}

// A bounded look tells a folder without subfolders only when it read every entry; one that came on a
// folder tells at once, whatever the bound.
TEST(LinkTargetProbes, aBoundedLookAtFolderChildrenSaysWhenItCannotTell)
{
    TempDir dir;
    const QString small = dir.mkdir("small");
    QFile(small + "/a.txt").open(QIODevice::WriteOnly);
    // More entries than one read of the folder brings.
    const QString large = dir.mkdir("large");
    for (int i = 0; i < 9000; ++i)
        QFile(large + QStringLiteral("/an-entry-of-a-large-folder-%1.txt").arg(i)).open(QIODevice::WriteOnly);
    const QString largeWithFolder = dir.mkdir("largeWithFolder");
    QDir().mkpath(largeWithFolder + "/sub");
    struct Row
    {
        QString folder;
        qsizetype limit;
        bool hasChildren;
        bool known;
    };
    const Row rows[] = {
        {small, 1, false, true},
        {large, 1, false, false},
        {large, 100'000, false, true},
        {large, -1, false, true},
        {largeWithFolder, 1, true, true},
    };
    for (const Row& row : rows) {
        const FolderChildren result = folderHasChildren(probedFolderUrl(row.folder), row.limit);
        EXPECT_EQ(result.hasChildren, row.hasChildren) << row.folder.toStdString() << ' ' << row.limit;
        EXPECT_EQ(result.known, row.known) << row.folder.toStdString() << ' ' << row.limit;
        EXPECT_FALSE(result.openFailed);
    }
}

// A window's read of a folder answers the sidebar's look at it: a look while the read runs waits for
// its answer, and a folder whose entries changed since the read began is looked at again.
TEST(LinkTargetProbes, aWindowsReadOfTheFolderAnswersTheLookUntilItsEntriesChange)
{
    TempDir dir;
    // More entries than a look at a folder being read takes before it asks the read.
    const QString folder = dir.mkdir("shown");
    for (int i = 0; i < 9000; ++i)
        QFile(folder + QStringLiteral("/an-entry-of-a-large-folder-%1.txt").arg(i))
            .open(QIODevice::WriteOnly);
    // A folder among the first entries tells at once.
    const QString small = dir.mkdir("small");
    dir.write("small/a.txt");
    const quint64 smallRead = beginFolderChildrenRead(small);
    EXPECT_FALSE(folderHasChildren(probedFolderUrl(small)).hasChildren);
    endFolderChildrenRead(smallRead, std::nullopt, std::nullopt);
    const FileTime before = statAttributes(folder, true).modified;
    const quint64 read = beginFolderChildrenRead(folder);
    FolderChildren whileRead;
    std::thread look([&] { whileRead = folderHasChildren(probedFolderUrl(folder)); });
    // The read found a subfolder that has gone since: a look of its own would find none.
    endFolderChildrenRead(read, before, true);
    look.join();
    EXPECT_TRUE(whileRead.hasChildren);
    EXPECT_TRUE(folderHasChildren(probedFolderUrl(folder)).hasChildren);
    // Another folder, or one whose read could not tell, is looked at.
    EXPECT_FALSE(folderHasChildren(probedFolderUrl(dir.mkdir("other"))).hasChildren);
    endFolderChildrenRead(beginFolderChildrenRead(folder), before, std::nullopt);
    EXPECT_FALSE(folderHasChildren(probedFolderUrl(folder)).hasChildren);

    const quint64 again = beginFolderChildrenRead(folder);
    endFolderChildrenRead(again, before, true);
    ASSERT_TRUE(waitUntil([&] {
        // A new entry moves the folder's modification time on.
        dir.write(QStringLiteral("shown/b-%1.txt").arg(QDateTime::currentMSecsSinceEpoch()));
        return statAttributes(folder, true).modified != before;
    }));
    EXPECT_FALSE(folderHasChildren(probedFolderUrl(folder)).hasChildren);
}

class DeadLinkTargets : public DirTreeFixture
{
};

TEST_F(DeadLinkTargets, aTargetThatDoesNotAnswerIsWrittenOffUntilItsProbeReturns)
{
    temp.mkdir("links/inner");
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    tree.populateNode(tree.allData, home->key(), false, false, false);
    ASSERT_TRUE(waitForIdle(home));
    const DirItemPtr links = (*home->children)[0];
    tree.populateNode(tree.allData, links->key(), false, false, false);
    ASSERT_TRUE(waitForIdle(links));
    view->calls.clear();

    const QString target = QStringLiteral("/stalled/share/folder");
    const QString link = temp.filePath("links/share");
    auto release = std::make_shared<std::atomic_bool>(false);
    auto stalled = [release](const QString&) {
        while (!release->load())
            std::this_thread::sleep_for(10ms);
    };

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(probeLinkTarget(link, target, stalled));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    {
        const std::lock_guard guard(deadLinkTargets().lock);
        EXPECT_TRUE(deadLinkTargets().paths.contains(target));
    }
    // Written off: the next look answers at once without a probe.
    EXPECT_FALSE(probeLinkTarget(link, target, [](const QString&) { ADD_FAILURE() << "probed again"; }));
    EXPECT_EQ(view->count("reloadItem(" + links->key()), 0);

    // The stuck probe returns: the target is no longer dead and the link's folder is listed again.
    temp.mkdir("links/new");
    release->store(true);
    EXPECT_TRUE(waitUntil([&] { return view->count("reloadItem(" + links->key()) > 0; }));
    {
        const std::lock_guard guard(deadLinkTargets().lock);
        EXPECT_FALSE(deadLinkTargets().paths.contains(target));
    }
    EXPECT_TRUE(probeLinkTarget(link, target, [](const QString&) {}));
}

TEST(BulkDirectoryEntries, entriesWithTheirTypesAndFileNumbers)
{
    TempDir dir;
    const QString folder = dir.mkdir("folder");
    dir.mkdir("folder/sub");
    dir.write("folder/file.txt", "x");
    dir.symlink("file.txt", "folder/link");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);

    const auto entries = bulkDirectoryEntries(folder);
    ASSERT_TRUE(entries);
    QMap<QString, int> types;
    for (const BulkDirectoryEntry& entry : *entries) {
        types.insert(entry.name, entry.type);
        struct stat info;
        ASSERT_EQ(::lstat(QFile::encodeName(folder + '/' + entry.name).constData(), &info), 0);
        EXPECT_EQ(entry.fileID, info.st_ino) << entry.name.toStdString();
    }
    EXPECT_EQ(types, (QMap<QString, int> {{"sub", 4}, {"file.txt", 8}, {"link", 10}, {"pipe", 0}}));

    const auto empty = bulkDirectoryEntries(dir.mkdir("empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(bulkDirectoryEntries(folder + "/file.txt"));
    EXPECT_FALSE(bulkDirectoryEntries(dir.filePath("missing")));
}

} // namespace
