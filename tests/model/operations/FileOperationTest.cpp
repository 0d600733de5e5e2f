/*
 * Runs real copies and moves on files in a temporary folder, then checks the disk, the questions
 * asked, the progress counts and the undo stack. A test builds its source tree, makes an operation
 * bound to the fixture's window, and starts it inside runToEnd, where an Answerer replies to
 * conflict and error questions and counts them. Results come back by several routes: the files
 * themselves, the operation's progress and replacements, and the window's undo manager and pending
 * selection. Undo and redo start further work that ends later, so those tests poll for the
 * outcome. Injected faults, the progress centre, the folder tree and the volume table are shared
 * beyond one test and have to be put back.
 */
#include "model/operations/FileOperation.h"

#include "OperationTestSupport.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "platform/FileRoutines.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace opstest;

// Fixture for the copy and move tests. GoogleTest builds a new one for every test, so the folder
// starts empty and the window starts with no undo steps.
class FileOperationTest : public ::testing::Test
{
protected:
    // Faults are set through static calls and would otherwise reach the next test. GoogleTest runs
    // TearDown even after a failed ASSERT has left the test body early.
    void TearDown() override { FileFaults::reset(); }

    // Operations made here share the fixture's window, so in tests that loop over cases the undo
    // steps of successive runs gather in one undo manager.
    std::shared_ptr<FileOperation> makeOperation() { return FileOperation::create(&window); }

    TempDir dir;
    // Declared after dir, so it is destroyed first: the window is gone before the temporary folder
    // it may refer to.
    States window;
};

// Covers one plain run from end to end: contents, a relative link, leftover names, byte and item
// totals, the undo step and the selection.
TEST_F(FileOperationTest, copiesFilesAndFolderTreesWithProgressAndUndo)
{
    const QString source = dir.mkdir(QStringLiteral("source"));
    dir.write(QStringLiteral("source/a.txt"), "alpha");
    dir.write(QStringLiteral("source/tree/b.txt"), "bravo");
    dir.write(QStringLiteral("source/tree/deeper/c.txt"), QByteArray(3 << 20, 'c'));
    // The link's text is relative. From source/tree it leads to source/a.txt, and the same text
    // inside target/tree leads to target/a.txt. The check on the copied link therefore fails if
    // the link was resolved or rewritten to point back into the source.
    dir.symlink(QStringLiteral("../a.txt"), QStringLiteral("source/tree/link"));
    const QString target = dir.mkdir(QStringLiteral("target"));

    auto operation = makeOperation();
    Answerer answers;
    // The second argument starts the work and the call returns when the operation has ended, so
    // everything below looks at a finished copy. Each pair gives the full destination name, not
    // the folder to copy into.
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source + "/a.txt"), url(target + "/a.txt")},
                {url(source + "/tree"), url(target + "/tree")}});
        },
        answers));

    EXPECT_EQ(readAll(target + "/a.txt"), "alpha");
    EXPECT_EQ(readAll(target + "/tree/b.txt"), "bravo");
    EXPECT_EQ(readAll(target + "/tree/deeper/c.txt").size(), 3 << 20);
    EXPECT_EQ(QFile::symLinkTarget(target + "/tree/link"), QFileInfo(target + "/a.txt").absoluteFilePath());
    EXPECT_EQ(entriesOf(target), (QStringList {"a.txt", "tree"})) << "no staging name stays behind";
    // One sum covers the three kinds of question; with no name taken in the target, nothing should
    // have been asked.
    EXPECT_EQ(answers.fileQuestions + answers.folderQuestions + answers.errorQuestions, 0);

    OperationProgress& progress = operation->operationProgress();
    EXPECT_TRUE(progress.showBytes());
    // Bytes come from regular files alone: 5 for alpha, 5 for bravo and 3,145,728 for c.txt,
    // 3,145,738 together. The link and the folders add nothing.
    EXPECT_EQ(progress.progress.totalUnitCount(), 5 + 5 + (3 << 20));
    EXPECT_EQ(progress.progress.completedUnitCount(), progress.progress.totalUnitCount());
    // The four entries are b.txt, deeper, c.txt and link. Folders and links count as items
    // although they carry no bytes.
    EXPECT_EQ(progress.itemCount.load(), 6) << "a.txt, the folder and its four entries";
    EXPECT_FALSE(ProgressCenter::shared().hasEntry(operation.get()));
    EXPECT_TRUE(window.undoManager.canUndo());
    // The selection holds the two pairs that were asked for, in their order, and not the entries
    // found inside the tree.
    EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {url(target + "/a.txt"), url(target + "/tree")}));
}

// A folder of many small files copies alike whether its files go in batches or one by one: bytes,
// mode, modification time, user attributes, links, pipes and empty files, and the progress reaches
// its total either way.
TEST_F(FileOperationTest, smallFilesCopyAlikeInBatchesAndOneByOne)
{
    const QString source = dir.mkdir(QStringLiteral("source"));
    // Sizes run from 0 bytes for file 0 to 69 * 37 = 2553 for file 69, and the fill letter changes
    // with the number, so contents swapped between neighbouring files show up.
    for (int i = 0; i < 70; ++i) {
        const QString path
            = dir.write(QStringLiteral("source/file %1").arg(i), QByteArray(i * 37, char('a' + i % 26)));
        ::chmod(QFile::encodeName(path).constData(), i % 3 == 0 ? 0600 : i % 3 == 1 ? 0755 : 0444);
        ::setxattr(QFile::encodeName(path).constData(), "user.number", &i, sizeof i, 0);
        // The first entry is the access time, the second the modification time, and the comparison
        // further down looks at the second. Its odd nanoseconds reveal a copy that keeps whole
        // seconds or microseconds only. The times are set last because writing the file would
        // change them again.
        const struct timespec times[2] = {{1'000'000'000 + i, 7}, {1'200'000'000 + i, 987654321}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    // Among them, files large enough that their worker hands the rest of its files to others.
    for (int i = 0; i < 3; ++i)
        dir.write(QStringLiteral("source/large %1").arg(i), QByteArray(2 << 20, char('A' + i)));
    dir.write(QStringLiteral("source/empty"));
    // Exactly at the size limit of the batch copier, where a comparison that is off by one would
    // send the file the wrong way.
    dir.write(QStringLiteral("source/at threshold"),
        QByteArray(qsizetype(FileRoutines::SmallFileBatchCopier::maximumSize), 't'));
    dir.write(QStringLiteral("source/sub/inner"), "inner");
    dir.symlink(QStringLiteral("file 1"), QStringLiteral("source/link"));
    // The umask may clear bits of 0640. That does no harm here, since the copy is compared with
    // the mode the pipe really got.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("source/pipe"))).constData(), 0640), 0);

    // Both passes copy the same source, each into a target name of its own, so the second pass
    // meets no conflict with what the first one left.
    for (const bool batches : {true, false}) {
        SCOPED_TRACE(batches ? "in batches" : "one by one");
        // The environment variable turns the batches off. It has to be set before the operation
        // runs and is taken away once the run has ended.
        if (!batches)
            qputenv("ARVENZO_NO_IO_URING", "1");
        const QString target = dir.filePath(batches ? QStringLiteral("batched") : QStringLiteral("single"));
        auto operation = makeOperation();
        Answerer answers;
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(source), url(target)}});
            },
            answers));
        qunsetenv("ARVENZO_NO_IO_URING");

        // Walked here rather than read whole: a pipe is never opened.
        EXPECT_EQ(entriesOf(target), entriesOf(source));
        // The nested folder needs a comparison of its own, as the one above covers the top level.
        EXPECT_EQ(entriesOf(target + "/sub"), entriesOf(source + "/sub"));
        // QDir::System is what makes the iterator list the pipe; without it the pipe would drop
        // out of the comparison unnoticed. Links to folders are not followed, because
        // FollowSymlinks is not given.
        QDirIterator items(source, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (items.hasNext()) {
            const QString from = items.next();
            // Cuts off the source folder and keeps the slash: source/sub/inner gives /sub/inner,
            // which is then put behind the target.
            const QString to = target + from.mid(source.size());
            SCOPED_TRACE(to.toStdString());
            struct stat original
            {
            };
            struct stat copy
            {
            };
            // lstat looks at a link itself and not at the file it leads to. The copy is asserted
            // first: if it is missing, the comparisons below would run on an empty structure.
            ASSERT_EQ(::lstat(QFile::encodeName(to).constData(), &copy), 0);
            ::lstat(QFile::encodeName(from).constData(), &original);
            // st_mode holds the file type as well as the permissions, so this also shows that a
            // pipe arrived as a pipe and a link as a link.
            EXPECT_EQ(copy.st_mode, original.st_mode);
            EXPECT_EQ(copy.st_size, original.st_size);
            EXPECT_EQ(copy.st_mtim.tv_sec, original.st_mtim.tv_sec);
            EXPECT_EQ(copy.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
            // Reading is limited to regular files. Opening the pipe would wait for a writer that
            // does not exist, and the link is checked by its target after the loop.
            if (S_ISREG(original.st_mode)) {
                EXPECT_EQ(readAll(to), readAll(from));
                int number = -1;
                int copied = -1;
                // Files such as the large ones have no attribute, and then there is nothing to
                // compare. Where the source has one, a copy that lost it leaves copied at -1,
                // which no file number equals.
                const bool tagged
                    = ::getxattr(QFile::encodeName(from).constData(), "user.number", &number, sizeof number)
                    > 0;
                ::getxattr(QFile::encodeName(to).constData(), "user.number", &copied, sizeof copied);
                if (tagged)
                    EXPECT_EQ(copied, number);
            }
        }
        EXPECT_EQ(QFile::symLinkTarget(target + "/link"), QFileInfo(target + "/file 1").absoluteFilePath());
        EXPECT_EQ(answers.fileQuestions + answers.folderQuestions + answers.errorQuestions, 0);
        OperationProgress& progress = operation->operationProgress();
        EXPECT_EQ(progress.progress.completedUnitCount(), progress.progress.totalUnitCount());
        // The ten are the source folder, three large files, empty, at threshold, sub, sub/inner,
        // link and pipe.
        EXPECT_EQ(progress.itemCount.load(), 70 + 10) << "the folder, its files, link, pipe and subfolder";
    }
}

// The totals are counted before the copy (several folders by several threads at once) and the copy's
// progress reaches them exactly, whatever the tree's shape; the copy holds every item.
TEST_F(FileOperationTest, treeTotalsAreCountedWholeAndTheCopyReachesThem)
{
    // One tree to build. Both folder levels get the same number of files, and the counts together
    // decide the expected totals.
    struct Shape
    {
        const char* name;
        int folders; // below the copied folder, each holding `files` files and `subfolders` more
        int subfolders;
        int files;
    };
    // Worked for "wide": 1 + 12 + 24 = 37 folders with 4 files each give 148 files. With the 36
    // folders below the top that makes 184 items, and 37 * 604 = 22,348 bytes. "emptyFolders" has
    // 36 folders and no bytes, so its total and its completed count must both stay at 0.
    const Shape shapes[] = {
        {"flat", 0, 0, 7},
        {"twoFolders", 2, 0, 3},
        {"wide", 12, 2, 4},
        {"emptyFolders", 9, 3, 0},
        // More files per folder than one job holds: each folder is shared out among the workers.
        {"fullFolders", 2, 1, 300},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString name = QString::fromLatin1(shape.name);
        int64_t items = 0;
        int64_t bytes = 0;
        // Makes one folder with its files and adds those files to the running totals. The folder
        // itself is left to the caller to count, because the top folder is treated differently
        // from those below it.
        auto fill = [&](const QString& folder, int files) {
            dir.mkdir(folder);
            for (int file = 0; file < files; ++file) {
                // Sizes go 1, 101, 201 and so on, so no file is empty and no two in a folder are
                // equal. Leaving one out or counting one twice changes the byte total.
                const QByteArray data(100 * file + 1, 'x');
                dir.write(folder + QStringLiteral("/f%1").arg(file), data);
                ++items;
                bytes += data.size();
            }
        };
        // The top folder is not added to items here; the check on the item count adds it as the +
        // 1.
        fill(name + "/in", shape.files);
        for (int folder = 0; folder < shape.folders; ++folder) {
            const QString path = name + QStringLiteral("/in/d%1").arg(folder);
            fill(path, shape.files);
            ++items;
            for (int sub = 0; sub < shape.subfolders; ++sub) {
                fill(path + QStringLiteral("/s%1").arg(sub), shape.files);
                ++items;
            }
        }
        // The target lies beside the source folder and not inside it, so the copy cannot change
        // the tree being counted.
        const QString target = dir.mkdir(name + "/out");
        auto operation = makeOperation();
        Answerer answers;
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(dir.filePath(name + "/in")), url(target + "/in")}});
            },
            answers));
        OperationProgress& progress = operation->operationProgress();
        EXPECT_EQ(progress.itemCount.load(), items + 1) << "the folder and everything in it";
        EXPECT_EQ(progress.progress.totalUnitCount(), bytes);
        EXPECT_EQ(progress.progress.completedUnitCount(), bytes);
        // The counters keep a byte count of their own for finished files, which has to agree with
        // the progress once nothing is under way.
        EXPECT_EQ(progress.counters().completedFilesBytes, uint64_t(bytes));
        EXPECT_EQ(itemsBelow(target + "/in"), itemsBelow(dir.filePath(name + "/in")));
    }
}

// Drops the last reference on another thread and checks which thread runs the destructor.
TEST_F(FileOperationTest, anOperationLetGoLastOnAWorkerDiesOnTheMainThread)
{
    // Its progress timer belongs to the main thread: stopped anywhere else, it would fire on freed memory.
    auto operation = makeOperation();
    QThread* diedOn = nullptr;
    // The connection has no receiver object, so the lambda runs directly in the thread that emits
    // destroyed. That makes it a record of where the object died.
    QObject::connect(operation.get(), &QObject::destroyed, [&] { diedOn = QThread::currentThread(); });
    // The pointer is moved into the thread, which leaves the test without a reference of its own.
    // The reset on the worker is then the one that lets the operation go.
    std::thread([held = std::move(operation)]() mutable { held.reset(); }).join();
    // The worker has finished by now, but the deletion may still be waiting for the main thread,
    // so the test waits for it instead of checking at once.
    ASSERT_TRUE(waitUntil([&] { return diedOn != nullptr; }, 10s));
    EXPECT_EQ(diedOn, QThread::currentThread());
}

// Follows one copied file through undo and redo, including the entry the shared folder tree holds
// under the destination path.
TEST_F(FileOperationTest, undoOfACopyTrashesTheCopiesAndRedoCopiesAgain)
{
    const QString source = dir.write(QStringLiteral("source/report.txt"), "report");
    const QString target = dir.mkdir(QStringLiteral("target"));
    // Copied into a folder reached through a link: the sidebar forgets what it kept for that path.
    const QString throughLink = dir.symlink(target, QStringLiteral("via")) + QStringLiteral("/report.txt");
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(throughLink)}});
        },
        answers));
    ASSERT_TRUE(exists(target + "/report.txt"));
    QMap<QString, QUrl>& prefixes = DirTree::shared().prefixes;
    // The key is made from the path through the link while the value names the real file. An undo
    // that looked up just the key of target/report.txt would leave this entry behind.
    prefixes.insert(hashPrefix(url(throughLink)), url(target + "/report.txt"));

    window.undoManager.undo();
    // undo() starts an operation and returns before it is done. The entry list being empty again
    // marks its end, and the files are looked at after that.
    ASSERT_TRUE(waitUntil([&] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
    EXPECT_FALSE(exists(target + "/report.txt"));
    EXPECT_TRUE(exists(source)) << "undo never touches the source";
    EXPECT_TRUE(waitUntil([&] { return !prefixes.contains(hashPrefix(url(throughLink))); }));
    // The map is shared by the whole process. Removing the key again keeps a failed expectation
    // above from leaving the entry to later tests.
    prefixes.remove(hashPrefix(url(throughLink)));
    ASSERT_TRUE(window.undoManager.canRedo());
    window.undoManager.redo();
    ASSERT_TRUE(waitUntil([&] { return exists(target + "/report.txt"); }, 30s));
    EXPECT_EQ(readAll(target + "/report.txt"), "report");
}

// Puts an incoming file on a name that is taken and checks the result of each answer on a folder
// of its own.
TEST_F(FileOperationTest, fileConflictsAreSettledByTheAnswer)
{
    struct Case
    {
        FileOperation::FileAnswer answer;
        QStringList expectedEntries;
        QByteArray expectedContents;
    };
    // With keepBoth the incoming file takes the name "notes copy.txt", so notes.txt still reads
    // "old". replaceOlder gives the same result as replace here because the existing file is made
    // older than the incoming one.
    const std::vector<Case> cases {
        {FileOperation::FileAnswer::skip, {"notes.txt"}, "old"},
        {FileOperation::FileAnswer::keepBoth, {"notes copy.txt", "notes.txt"}, "old"},
        {FileOperation::FileAnswer::replace, {"notes.txt"}, "new"},
        {FileOperation::FileAnswer::replaceOlder, {"notes.txt"}, "new"},
    };
    int round = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(int(testCase.answer));
        const QString folder = dir.mkdir(QStringLiteral("round%1").arg(++round));
        const QString source = dir.write(QStringLiteral("round%1/in/notes.txt").arg(round), "new");
        const QString target = dir.mkdir(QStringLiteral("round%1/out").arg(round));
        const QString existing = dir.write(QStringLiteral("round%1/out/notes.txt").arg(round), "old");
        // The source has just been written, so two days back makes the existing file clearly the
        // older one. Without this, both times would lie within moments of each other and
        // replaceOlder would have no dependable outcome.
        const QDateTime older = QDateTime::currentDateTime().addDays(-2);
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(older, QFileDevice::FileModificationTime);
        old.close();

        auto operation = makeOperation();
        Answerer answers;
        // The second argument says whether the answer also holds for later conflicts; false
        // settles this question alone.
        answers.file = [&](FileOperation& asked) { asked.answerFileConflict(testCase.answer, false); };
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(source), url(target + "/notes.txt")}});
            },
            answers));
        EXPECT_EQ(answers.fileQuestions, 1);
        EXPECT_EQ(entriesOf(target), testCase.expectedEntries);
        EXPECT_EQ(readAll(target + "/notes.txt"), testCase.expectedContents);
        if (testCase.answer == FileOperation::FileAnswer::replace) {
            // A replacement is a pair whose second part is where the old file now lies, which lets
            // the test read the old contents from there.
            const auto replaced = operation->replacements();
            ASSERT_EQ(replaced.size(), 1);
            EXPECT_EQ(readAll(replaced.first().second.toLocalFile()), "old")
                << "the replaced file is in the Trash";
        }
        Q_UNUSED(folder);
    }
}

// The opposite case of replaceOlder: the question is answered the same way, but the existing file
// is the newer one and has to stay.
TEST_F(FileOperationTest, replaceOlderKeepsANewerExistingFile)
{
    const QString source = dir.write(QStringLiteral("in/notes.txt"), "new");
    const QString target = dir.mkdir(QStringLiteral("out"));
    dir.write(QStringLiteral("out/notes.txt"), "newer");
    QFile incoming(source);
    ASSERT_TRUE(incoming.open(QIODevice::ReadWrite));
    // The incoming file is set three days back while the existing one keeps the time at which it
    // was just written.
    incoming.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    incoming.close();
    auto operation = makeOperation();
    Answerer answers;
    answers.file = [](FileOperation& asked) {
        asked.answerFileConflict(FileOperation::FileAnswer::replaceOlder, false);
    };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/notes.txt")}});
        },
        answers));
    EXPECT_EQ(readAll(target + "/notes.txt"), "newer");
    EXPECT_FALSE(window.undoManager.canUndo()) << "nothing was copied, so no undo step stays";
}

// Five conflicts in one list, with the first answer given for all of them.
TEST_F(FileOperationTest, applyToAllFilesAsksOnce)
{
    const QString target = dir.mkdir(QStringLiteral("out"));
    PairList pairs;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        pairs.append({url(dir.write("in/" + name, "new")), url(target + "/" + name)});
        dir.write("out/" + name, "old");
    }
    auto operation = makeOperation();
    Answerer answers;
    // Here the second argument is true, so the first answer also settles the other four files and
    // the handler is called once.
    answers.file
        = [](FileOperation& asked) { asked.answerFileConflict(FileOperation::FileAnswer::replace, true); };
    ASSERT_TRUE(runToEnd(
        operation, [&] { operation->copy(pairs); }, answers));
    EXPECT_EQ(answers.fileQuestions, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readAll(target + QStringLiteral("/f%1.txt").arg(i)), "new");
    // Sharing an answer must not share or drop a backup: five files were replaced, so five
    // replacements are recorded.
    EXPECT_EQ(operation->replacements().size(), 5);
}

// Both folders are called album and hold different files, so the names left afterwards tell which
// sides survived.
TEST_F(FileOperationTest, folderConflictsMergeSkipOrReplace)
{
    struct Case
    {
        FileOperation::DirAnswer answer;
        QStringList expected;
    };
    // merge keeps the files of both sides, skip leaves the existing folder alone, and replace
    // leaves nothing of the old contents.
    const std::vector<Case> cases {
        {FileOperation::DirAnswer::merge, {"incoming.txt", "kept.txt"}},
        {FileOperation::DirAnswer::skip, {"kept.txt"}},
        {FileOperation::DirAnswer::replace, {"incoming.txt"}},
    };
    int round = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(int(testCase.answer));
        ++round;
        const QString source = dir.mkdir(QStringLiteral("r%1/in/album").arg(round));
        dir.write(QStringLiteral("r%1/in/album/incoming.txt").arg(round), "in");
        const QString target = dir.mkdir(QStringLiteral("r%1/out/album").arg(round));
        dir.write(QStringLiteral("r%1/out/album/kept.txt").arg(round), "kept");
        auto operation = makeOperation();
        Answerer answers;
        answers.folder = [&](FileOperation& asked) { asked.answerDirConflict(testCase.answer, false); };
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(source), url(target)}});
            },
            answers));
        EXPECT_EQ(answers.folderQuestions, 1);
        EXPECT_EQ(entriesOf(target), testCase.expected);
        // The parent folder is checked too. A second folder such as "album copy", or a name used
        // while copying, would show up here.
        EXPECT_EQ(entriesOf(QFileInfo(target).path()), QStringList {"album"});
    }
}

// Stops at the conflict on clash.txt while the list also holds a folder of 20 files.
TEST_F(FileOperationTest, stoppingAtAQuestionLeavesNothingUnderTheFinalName)
{
    const QString source = dir.mkdir(QStringLiteral("in/tree"));
    for (int i = 0; i < 20; ++i)
        dir.write(QStringLiteral("in/tree/f%1").arg(i), QByteArray(100000, 'x'));
    dir.write(QStringLiteral("in/clash.txt"), "new");
    const QString target = dir.mkdir(QStringLiteral("out"));
    dir.write(QStringLiteral("out/clash.txt"), "old");
    auto operation = makeOperation();
    Answerer answers;
    answers.file
        = [](FileOperation& asked) { asked.answerFileConflict(FileOperation::FileAnswer::stop, false); };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(dir.filePath("in/clash.txt")), url(target + "/clash.txt")},
                {url(source), url(target + "/tree")}});
        },
        answers));
    EXPECT_EQ(readAll(target + "/clash.txt"), "old");
    const QStringList left = entriesOf(target);
    // The question and the folder copy may overlap, so the stop can come before or after the tree
    // got its final name. Both outcomes are right; a tree with some of its files is not.
    EXPECT_TRUE(left == QStringList {"clash.txt"} || left == (QStringList {"clash.txt", "tree"}))
        << left.join(u',').toStdString();
    if (left.contains("tree")) {
        EXPECT_EQ(entriesOf(target + "/tree").size(), 20) << "a named folder is complete";
    }
}

// Makes the disk run full in the middle of a 4 MiB file and checks that the part already written
// goes away.
TEST_F(FileOperationTest, aDiskFullFailureAsksAndSkipLeavesNoPartialFile)
{
    const QString source = dir.write(QStringLiteral("in/big.bin"), QByteArray(4 << 20, 'b'));
    const QString target = dir.mkdir(QStringLiteral("out"));
    // Fixing the copy method keeps the test independent of what the file system offers, so the
    // block failure set next has blocks to count.
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    FileFaults::failBlock(2, ENOSPC);
    auto operation = makeOperation();
    // No error handler is set, so the Answerer's own reply is used. The expectations below hold
    // for a skip: no file, and no undo step.
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/big.bin")}});
        },
        answers));
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(entriesOf(target).isEmpty());
    EXPECT_FALSE(window.undoManager.canUndo());
}

// The error comes up once and the answer is retry. A second failure would ask again, so one
// question together with a full-sized file shows that the second attempt went through.
TEST_F(FileOperationTest, retryAfterAFailureCopiesTheFile)
{
    const QString source = dir.write(QStringLiteral("in/big.bin"), QByteArray(3 << 20, 'r'));
    const QString target = dir.mkdir(QStringLiteral("out"));
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    FileFaults::failBlock(1, EIO);
    auto operation = makeOperation();
    Answerer answers;
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::retry); };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/big.bin")}});
        },
        answers));
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_EQ(readAll(target + "/big.bin").size(), 3 << 20);
}

// Cancels as soon as some bytes are done. The eight files make 16 MiB, which leaves work to break
// off.
TEST_F(FileOperationTest, cancelDuringACopyRemovesWhatWasBuilt)
{
    const QString source = dir.mkdir(QStringLiteral("in/tree"));
    for (int i = 0; i < 8; ++i)
        dir.write(QStringLiteral("in/tree/f%1").arg(i), QByteArray(2 << 20, 'x'));
    const QString target = dir.mkdir(QStringLiteral("out"));
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    auto operation = makeOperation();
    Answerer answers;
    bool cancelled = false;
    // Receiver for the connection below. It is declared last among these locals and so destroyed
    // first, which ends the connection before the variables the lambda refers to go away. It also
    // ties the lambda to the thread of this test.
    QObject context;
    QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
        // changed is emitted many times, so the flag lets the cancel through once. Waiting for a
        // count above zero means something has been written that must then be removed.
        if (!cancelled && operation->operationProgress().progress.completedUnitCount() > 0) {
            cancelled = true;
            operation->operationProgress().progress.cancel();
        }
    });
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/tree")}});
        },
        answers));
    EXPECT_TRUE(cancelled);
    // Covers the final name as well as any name used while copying.
    EXPECT_TRUE(entriesOf(target).isEmpty()) << entriesOf(target).join(u',').toStdString();
    EXPECT_EQ(entriesOf(source).size(), 8);
    EXPECT_FALSE(window.undoManager.canUndo());
}

// Source and destination are the same file, as in a paste into the folder it was copied from. The
// copy gets a name of its own and the original stays.
TEST_F(FileOperationTest, pastingIntoTheSameFolderMakesACopyName)
{
    const QString source = dir.write(QStringLiteral("in/photo.jpg"), "jpg");
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(source)}});
        },
        answers));
    EXPECT_EQ(entriesOf(dir.filePath("in")), (QStringList {"photo copy.jpg", "photo.jpg"}));
    // The selection follows the name that was really used, not the one in the request.
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {url(dir.filePath("in/photo copy.jpg"))});
}

// The destination album/inner/album lies inside the folder being copied, so a walk that took in
// its own output would not end.
TEST_F(FileOperationTest, copyingAFolderIntoItselfDoesNotRecurse)
{
    const QString source = dir.mkdir(QStringLiteral("album/inner"));
    dir.write(QStringLiteral("album/a.txt"), "a");
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(dir.filePath("album")), url(source + "/album")}});
        },
        answers));
    // inner, which holds the destination, is left out of the copy; a.txt is the one entry that
    // comes across.
    EXPECT_EQ(entriesOf(source + "/album"), QStringList {"a.txt"});
    EXPECT_EQ(entriesOf(source), QStringList {"album"});
}

// Moves a file and a folder, then has undo bring both back to where they were.
TEST_F(FileOperationTest, movesRenameWithinAVolumeAndUndoMovesBack)
{
    const QString source = dir.write(QStringLiteral("a/file.txt"), "file");
    dir.write(QStringLiteral("a/tree/x.txt"), "x");
    const QString target = dir.mkdir(QStringLiteral("b"));
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->move({{url(source), url(target + "/file.txt")},
                {url(dir.filePath("a/tree")), url(target + "/tree")}});
        },
        answers));
    EXPECT_EQ(entriesOf(target), (QStringList {"file.txt", "tree"}));
    EXPECT_TRUE(entriesOf(dir.filePath("a")).isEmpty());

    window.undoManager.undo();
    // The two items may come back one after the other, so the wait asks for both before the target
    // is checked.
    ASSERT_TRUE(waitUntil([&] { return entriesOf(dir.filePath("a")).size() == 2; }, 30s));
    EXPECT_TRUE(entriesOf(target).isEmpty());
    EXPECT_EQ(readAll(dir.filePath("a/tree/x.txt")), "x");
}

// Moves a folder onto one with the same name: merge for the folder, skip for the file that
// clashes. What was not copied must not be deleted from the source.
TEST_F(FileOperationTest, movesByCopyingRemoveOnlyCopiedSources)
{
    dir.write(QStringLiteral("a/tree/one.txt"), "1");
    dir.write(QStringLiteral("a/tree/two.txt"), "2");
    const QString target = dir.mkdir(QStringLiteral("b"));
    dir.mkdir(QStringLiteral("b/tree"));
    dir.write(QStringLiteral("b/tree/two.txt"), "existing");
    auto operation = makeOperation();
    Answerer answers;
    answers.folder
        = [](FileOperation& asked) { asked.answerDirConflict(FileOperation::DirAnswer::merge, false); };
    answers.file
        = [](FileOperation& asked) { asked.answerFileConflict(FileOperation::FileAnswer::skip, false); };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            // The last argument, false, selects the move by copying and deleting that this test is
            // about; the other moves here leave it out.
            operation->move({{url(dir.filePath("a/tree")), url(target + "/tree")}}, false);
        },
        answers));
    EXPECT_EQ(answers.folderQuestions, 1);
    EXPECT_EQ(answers.fileQuestions, 1);
    EXPECT_EQ(readAll(target + "/tree/one.txt"), "1");
    EXPECT_EQ(readAll(target + "/tree/two.txt"), "existing");
    // one.txt was copied and is gone from the source. two.txt was skipped, so it stays, and the
    // folder with it because it is not empty.
    EXPECT_EQ(entriesOf(dir.filePath("a/tree")), QStringList {"two.txt"})
        << "the skipped file and its folder stay";
}

// Replaces a file by a move and then checks both the old contents in the Trash and the record of
// where they came from.
TEST_F(FileOperationTest, moveOntoAnExistingNameAsksAndNeverReplacesSilently)
{
    const QString source = dir.write(QStringLiteral("a/name.txt"), "moved");
    dir.write(QStringLiteral("b/name.txt"), "existing");
    auto operation = makeOperation();
    Answerer answers;
    answers.file
        = [](FileOperation& asked) { asked.answerFileConflict(FileOperation::FileAnswer::replace, false); };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->move({{url(source), url(dir.filePath("b/name.txt"))}});
        },
        answers));
    EXPECT_EQ(answers.fileQuestions, 1);
    EXPECT_EQ(readAll(dir.filePath("b/name.txt")), "moved");
    EXPECT_FALSE(exists(source));
    const auto replaced = operation->replacements();
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(readAll(replaced.first().second.toLocalFile()), "existing");
    // The replaced file lies in the files folder of the Trash. Taking the parent twice turns
    // Trash/files/name.txt into Trash, which is what the lookup needs together with the file name.
    // The name is read from the replacement because the Trash may have had to choose another one.
    const auto info = Trash::readTrashInfo(
        Trash::infoPathForItem(QFileInfo(QFileInfo(replaced.first().second.toLocalFile()).path()).path(),
            QFileInfo(replaced.first().second.toLocalFile()).fileName()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, dir.filePath("b/name.txt")) << "the Trash remembers where the replaced item was";
}

// Every one of the four copies fails in the same way, and one skipAll has to cover them.
TEST_F(FileOperationTest, permissionFailuresAskWithSkipAllAnsweringTheRest)
{
    const QString target = dir.mkdir(QStringLiteral("out"));
    PairList pairs;
    for (int i = 0; i < 4; ++i)
        pairs.append({url(dir.write(QStringLiteral("in/f%1").arg(i), "x")),
            url(target + QStringLiteral("/f%1").arg(i))});
    // Set after the source files were written and just before the run, and limited to the target
    // folder.
    FileFaults::deny(target);
    auto operation = makeOperation();
    Answerer answers;
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::skipAll); };
    ASSERT_TRUE(runToEnd(
        operation, [&] { operation->copy(pairs); }, answers));
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(entriesOf(target).isEmpty());
}

// Three sources ask for the same new name in one list. They must get three names instead of
// overwriting one another.
TEST_F(FileOperationTest, uniqueDestinationsWithinOneList)
{
    const QString target = dir.mkdir(QStringLiteral("out"));
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            // An initializer list is evaluated from left to right, so the order of the pairs is
            // fixed. The first keeps notes.txt, the second becomes "notes copy.txt" and the third
            // "notes copy 2.txt", which is why that file holds 3.
            operation->copy({{url(dir.write("x/notes.txt", "1")), url(target + "/notes.txt")},
                {url(dir.write("y/notes.txt", "2")), url(target + "/notes.txt")},
                {url(dir.write("z/notes.txt", "3")), url(target + "/notes.txt")}});
        },
        answers));
    EXPECT_EQ(entriesOf(target), (QStringList {"notes copy 2.txt", "notes copy.txt", "notes.txt"}));
    EXPECT_EQ(readAll(target + "/notes copy 2.txt"), "3");
}

} // namespace

// A run in a window showing a folder on a named volume holds that folder's notices, and its window's
// monitor, until the panel closes; the folder is told of the changes then, once.
TEST(FileOperationVolumeHold, aRunOnANamedVolumeHoldsTheFoldersNoticesUntilItsPanelCloses)
{
    TempDir dir;
    const QString volume = dir.mkdir(QStringLiteral("USB"));
    // Laid out like the kernel's mountinfo: mount number, parent, device, root, mount point,
    // options, then the file system after the dash. The first line is the root, and the second
    // mounts a volume at the USB folder below it. No real mount is needed.
    const QString table = dir.write(QStringLiteral("mountinfo"),
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n100 1 8:17 / " + QFile::encodeName(volume)
            + " rw - ext4 /dev/sdb1 rw\n");
    Volumes volumes(table, std::chrono::hours(1));
    // The shared pointer now leads to a local variable, so it has to be cleared before this
    // function returns.
    Volumes::setShared(&volumes);
    States window;
    const DirItemPtr shown = DirItem::create({.path = volume});
    window.setCurrDir(shown, FolderFacts {.url = QUrl::fromLocalFile(volume)});
    FolderMonitor2 monitor;
    // The monitor's address ends in a slash and the window's does not, so the two must be matched
    // as the same folder.
    monitor.url = QUrl::fromLocalFile(volume + QLatin1Char('/'));
    monitor.registerMonitor(&window);

    auto operation = FileOperation::create(&window);
    operation->run(QStringLiteral("Copying"), std::nullopt);
    // The path asked about lies below the volume's folder and need not exist: the hold covers what
    // is inside as well.
    EXPECT_TRUE(DirMonitor2::isSuspended(QUrl::fromLocalFile(volume + QStringLiteral("/inner"))));
    EXPECT_TRUE(monitor.suppressed);
    operation->closeProgressPanel();
    EXPECT_FALSE(DirMonitor2::isSuspended(QUrl::fromLocalFile(volume)));
    EXPECT_FALSE(monitor.suppressed);

    // Elsewhere nothing is held.
    States other;
    // The temporary folder itself falls under the root line of the table and not under the USB
    // mount, so the run there has no named volume to hold.
    other.setCurrDir(
        DirItem::create({.path = dir.path()}), FolderFacts {.url = QUrl::fromLocalFile(dir.path())});
    auto plain = FileOperation::create(&other);
    plain->run(QStringLiteral("Copying"), std::nullopt);
    EXPECT_FALSE(DirMonitor2::isSuspended(QUrl::fromLocalFile(dir.path())));
    plain->closeProgressPanel();
    Volumes::setShared(nullptr);
}
