/*
 * Runs real copies, moves and batch renames through FileOperation while a disk fills up, an item
 * is refused, a source changes or a cancel arrives, then compares what is on disk with what was
 * there before. A typical test prepares sources and a target, arms FileFaults, starts the
 * operation inside runToEnd with an Answerer that replies to its questions, resets the faults and
 * then checks. Besides the files, the checks cover the window state the operation reports to: its
 * pending selection, its undo stack and, in the last test, its error text. FileFaults and that
 * window state outlive a single run, so tests that loop over cases clear what they read before the
 * next round.
 */
#include "model/operations/FileOperation.h"

#include "OperationTestSupport.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "support/OwnTrashes.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using namespace opstest;

// Writes a file at an absolute path, making its folders.
void writeFileAt(const QString& path, const QByteArray& contents)
{
    // The folders must exist first, because opening a file for writing does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

// A trash folder at the top of a mounted volume is a by-product of an operation, not a copied
// item, so checkOutcome passes over names with this prefix instead of counting them as added.
bool isHelperName(const QString& name)
{
    return name.startsWith(QLatin1String(".Trash-"));
}

// Every item below `folder`, by relative path, with the contents of files: two trees that compare
// equal hold the same items.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    // The map is ordered by path, so two trees compare equal whatever order the file system lists
    // them in.
    QMap<QString, QByteArray> items;
    // isDir follows links, so a link to a folder needs the second test to be kept from being
    // walked. A single file becomes one entry under the null string: a file holding "old contents"
    // gives a map of one item, which is how callers spell out an expected file.
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) {
        items.insert(QString(), readAll(folder));
        return items;
    }
    // Hidden and System bring in dot files, broken links and special files, so that a stray item
    // of these kinds also makes two trees differ. Links to folders are listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        // Folders get a marker instead of contents, so an empty folder that is missing from a copy
        // still shows as a difference. For in/tree with sub/c.txt inside, the keys are "sub" and
        // "sub/c.txt".
        items.insert(relative, info.isDir() ? QByteArray("<folder>") : readAll(info.filePath()));
    }
    return items;
}

// Names made while an item is built (hidden staging names) left anywhere below `folder`.
QStringList leftovers(const QString& folder)
{
    QStringList found;
    // The names looked for begin with a dot, so without Hidden this walk would find nothing and
    // the checks built on it would pass for no reason.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.startsWith(QLatin1String(".arvenzo-")))
            found.append(name);
    }
    return found;
}

// Cancels the operation the way the panel's Cancel does, and holds the copying thread until the
// operation has taken it in: the next step of the copy sees the cancel.
std::function<void()> cancelFromPanel(const std::shared_ptr<FileOperation>& operation)
{
    // The hook holds only a weak pointer, so arming it does not keep the operation alive; if the
    // operation is gone when the block is reached, the hook does nothing.
    std::weak_ptr<FileOperation> weak = operation;
    return [weak] {
        auto running = weak.lock();
        if (!running)
            return;
        running->operationProgress().progress.cancel();
        // Cancelling the progress and the operation's own flag are separate steps, and the copying
        // thread must not go on between them. The wait is bounded at 2000 times 5 ms, 10 seconds,
        // so a cancel that is not taken in fails the test instead of hanging it.
        for (int wait = 0; wait < 2000 && !running->isCancelled; ++wait)
            std::this_thread::sleep_for(5ms);
    };
}

// Gives each test a fresh temporary folder and a window state of its own, to which every operation
// made here reports.
class FileOperationFaultTest : public ::testing::Test
{
protected:
    // The faults are not tied to a fixture object, and a failed ASSERT leaves the test body before
    // its own reset. Clearing them here keeps them out of the next test.
    void TearDown() override { FileFaults::reset(); }

    std::shared_ptr<FileOperation> makeOperation() { return FileOperation::create(&window); }

    // After an operation into `target`: nothing half built anywhere, the items that were there
    // before unchanged, each new item complete (as its source in `sources` by name), the selection
    // naming exactly the new items, and undo removing exactly them. Gives the new items' names.
    QStringList checkOutcome(const QString& target, const QMap<QString, QMap<QString, QByteArray>>& before,
        const QMap<QString, QString>& sources)
    {
        EXPECT_EQ(leftovers(target), QStringList {}) << "no item under construction stays behind";
        QStringList added;
        // This pass sees only the names present now, and sorts them into old items, which must
        // match their snapshot, and new ones, which are collected.
        for (const QString& name : entriesOf(target)) {
            if (isHelperName(name))
                continue;
            const QString path = target + u'/' + name;
            if (before.contains(name)) {
                EXPECT_EQ(treeOf(path), before.value(name))
                    << "an existing item is untouched: " << name.toStdString();
                continue;
            }
            added.append(name);
            EXPECT_TRUE(sources.contains(name)) << "only items asked for appear: " << name.toStdString();
            // The source is read now, not from a snapshot, so this check suits copies but not
            // moves, whose source is gone by this time.
            EXPECT_EQ(treeOf(path), treeOf(sources.value(name)))
                << "a named item is complete: " << name.toStdString();
        }
        // An old item that vanished is not met in the loop above, so its presence needs a pass
        // over the earlier names.
        for (const QString& name : before.keys())
            EXPECT_TRUE(exists(target + u'/' + name)) << "an existing item stays: " << name.toStdString();

        // A selection that was not set counts as an empty one, which is what is expected when
        // nothing finished.
        const QList<QUrl> selection = window.pendingSelectURLs.value_or(QList<QUrl> {});
        // Compared as sets: the order in which the operation names its items is not part of the
        // check.
        QSet<QUrl> selected(selection.begin(), selection.end());
        QSet<QUrl> expected;
        for (const QString& name : added)
            expected.insert(url(target + u'/' + name));
        EXPECT_EQ(selected, expected) << "the selection is what finished";
        EXPECT_EQ(window.undoManager.canUndo(), !added.isEmpty())
            << "an undo step exactly when something finished";
        if (!added.isEmpty() && window.undoManager.canUndo()) {
            window.undoManager.undo();
            // Undo goes on after the call returns, so the disk is looked at only once no operation
            // is listed any more, or after 30 seconds.
            EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
            for (const QString& name : added)
                EXPECT_FALSE(exists(target + u'/' + name)) << "undo takes back " << name.toStdString();
            // Old items are compared once more, since undoing a "keep both" copy must remove the
            // new file and not the one it stood beside.
            for (const QString& name : before.keys())
                EXPECT_EQ(treeOf(target + u'/' + name), before.value(name))
                    << "undo keeps " << name.toStdString();
        }
        // By now undo has taken the new items away again: a caller can use the names, but must
        // look at the files themselves before calling this.
        return added;
    }

    TempDir dir;
    States window;
};

constexpr const char* smallVolumeSize = "1m";
// 3 MiB, or 3145728 bytes, against a volume of 1 MiB: the file cannot fit however little else is
// on it.
constexpr int bigFileBytes = 3 << 20;

struct DiskFullCase
{
    const char* name;
    // What is in the target before the copy, and the answer to the name conflict it makes.
    QByteArray existing;
    // Used only when a conflict arises. The "new file" case puts nothing in the target, so its
    // answer is not asked for.
    FileOperation::FileAnswer conflictAnswer;
};

// Copies the 3 MiB file onto the small volume three times: to a free name, over an old file and
// beside one. In each case the error is asked about once and the target ends as it began.
TEST_F(FileOperationFaultTest, aFullDiskLeavesNoPartialFileAndOldContentsIntact)
{
    const std::vector<DiskFullCase> cases {
        {"new file", {}, FileOperation::FileAnswer::skip},
        {"replacing a file", "old contents", FileOperation::FileAnswer::replace},
        {"keeping both", "old contents", FileOperation::FileAnswer::keepBoth},
    };
    int round = 0;
    for (const DiskFullCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++round;
        // The round number gives each case its own source folder, in1 to in3, so a fault set for
        // one path cannot touch another case.
        const QString source
            = dir.write(QStringLiteral("in%1/big.bin").arg(round), QByteArray(bigFileBytes, 'b'));
        // A small file system of the test's own (without the right to mount one, the copy routine's
        // writes fail with ENOSPC instead, behind the platform call where the real error comes from).
        PrivateVolume volume(smallVolumeSize);
        const QString target = volume.path();
        // The fallback denies the source path with the same error a full disk gives, so the
        // expectations below hold on both roads.
        if (!volume.isMounted())
            FileFaults::deny(source, ENOSPC);
        QMap<QString, QMap<QString, QByteArray>> before;
        // Empty contents stand for no file at all, so the first case leaves the snapshot empty and
        // meets no conflict.
        if (!testCase.existing.isEmpty()) {
            writeFileAt(target + "/big.bin", testCase.existing);
            before.insert("big.bin", treeOf(target + "/big.bin"));
        }

        // The window is shared by the rounds, so an undo step or selection left from an earlier
        // one would be taken for a result of this one.
        window.undoManager.removeAllActions();
        window.pendingSelectURLs.reset();
        auto operation = makeOperation();
        Answerer answers;
        answers.file
            = [&](FileOperation& asked) { asked.answerFileConflict(testCase.conflictAnswer, false); };
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(source), url(target + "/big.bin")}});
            },
            answers));
        FileFaults::reset();
        EXPECT_EQ(answers.errorQuestions, 1) << "the full disk is put to the user once";
        // No new name may appear even for "replace" and "keep both", and the snapshot check inside
        // proves that "old contents" is still there, so the old file must not be given up before
        // the new one is complete.
        EXPECT_EQ(checkOutcome(target, before, {{"big.bin", source}}), QStringList {});
    }
}

// Copies a folder in which one file is too big for the volume. The folder may arrive with gaps,
// but each file that is in it must be whole.
TEST_F(FileOperationFaultTest, aFullDiskInAFolderKeepsWhatFitAndNothingHalfWritten)
{
    const QString source = dir.mkdir(QStringLiteral("in/tree"));
    dir.write(QStringLiteral("in/tree/a.txt"), "a");
    dir.write(QStringLiteral("in/tree/big.bin"), QByteArray(bigFileBytes, 'b'));
    dir.write(QStringLiteral("in/tree/sub/c.txt"), "c");
    PrivateVolume volume(smallVolumeSize);
    const QString target = volume.path();
    if (!volume.isMounted())
        FileFaults::deny(source + "/big.bin", ENOSPC);
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/tree")}});
        },
        answers));
    FileFaults::reset();
    // At least one question, not exactly one: a small file that is written while the big one fills
    // the volume may fail too.
    EXPECT_GE(answers.errorQuestions, 1);
    EXPECT_EQ(leftovers(target), QStringList {});
    EXPECT_FALSE(exists(target + "/tree/big.bin")) << "the file that did not fit is not there at all";
    // Other files may have met the full disk too while the big one filled it; what is there is whole.
    const QMap<QString, QByteArray> copied = treeOf(target + "/tree");
    const QMap<QString, QByteArray> original = treeOf(source);
    // Walks the copy and not the source, because missing files are allowed here. A cut-off file or
    // one with a strange name fails, as its contents differ from the source's entry.
    for (auto item = copied.cbegin(); item != copied.cend(); ++item)
        EXPECT_EQ(item.value(), original.value(item.key())) << item.key().toStdString();
    // Whether the folder itself made it is left open, but the selection and the undo step must
    // both agree with what is on disk.
    const bool named = exists(target + "/tree");
    EXPECT_EQ(window.pendingSelectURLs.value_or(QList<QUrl> {}),
        named ? QList<QUrl> {url(target + "/tree")} : QList<QUrl> {});
    EXPECT_EQ(window.undoManager.canUndo(), named);
}

// One operation gets three items: a folder with a refused subfolder, a file whose name is taken
// and a file that is refused. Refusals must cost only the refused parts.
TEST_F(FileOperationFaultTest, aRefusedItemIsSkippedAndTheRestFinishes)
{
    dir.write(QStringLiteral("in/tree/open.txt"), "open");
    dir.write(QStringLiteral("in/tree/closed/secret.txt"), "secret");
    dir.write(QStringLiteral("in/alone.txt"), "alone");
    dir.write(QStringLiteral("in/refused.txt"), "refused");
    const QString target = dir.mkdir(QStringLiteral("out"));
    dir.write(QStringLiteral("out/alone.txt"), "existing");
    FileFaults::deny(dir.filePath(QStringLiteral("in/tree/closed")));
    FileFaults::deny(dir.filePath(QStringLiteral("in/refused.txt")));

    // Maps the name expected in the target to the source it must match. "alone copy.txt" is the
    // name that "keep both" gives the second alone.txt.
    QMap<QString, QString> sources {{"tree", dir.filePath("in/tree")},
        {"refused.txt", dir.filePath("in/refused.txt")}, {"alone copy.txt", dir.filePath("in/alone.txt")}};
    auto operation = makeOperation();
    Answerer answers;
    answers.file
        = [](FileOperation& asked) { asked.answerFileConflict(FileOperation::FileAnswer::keepBoth, false); };
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(dir.filePath("in/tree")), url(target + "/tree")},
                {url(dir.filePath("in/alone.txt")), url(target + "/alone.txt")},
                {url(dir.filePath("in/refused.txt")), url(target + "/refused.txt")}});
        },
        answers));
    // One error for the folder "closed" and one for refused.txt; the single conflict is alone.txt.
    EXPECT_EQ(answers.errorQuestions, 2);
    EXPECT_EQ(answers.fileQuestions, 1);
    FileFaults::reset();
    // The tree is complete but for the refused folder, which the user skipped.
    EXPECT_EQ(treeOf(target + "/tree"), (QMap<QString, QByteArray> {{"open.txt", "open"}}));
    // The copy lacks "closed" and so would not equal its source in checkOutcome. Its contents were
    // checked just above, so from here on it is compared with itself. This has to come before
    // checkOutcome, whose undo removes the tree.
    sources["tree"] = target + "/tree";
    const QStringList added = checkOutcome(target, {{"alone.txt", {{QString(), "existing"}}}}, sources);
    // refused.txt has an entry in the sources, so checkOutcome would accept it; this list is what
    // proves that it was not copied.
    EXPECT_EQ(added, (QStringList {"alone copy.txt", "tree"}));
}

struct SourceChangeCase
{
    const char* name;
    // Run from the block hook, in the middle of the copy, with the path of the file being copied.
    std::function<void(const QString& source)> change;
    // True when the copy must finish without a question, false when it must ask once and leave the
    // target empty.
    bool copyEnds;
};

// A folder's files go out to the workers together, but a large one does not hold up the rest: while
// its first block waits, another worker copies a second file of the same folder.
TEST_F(FileOperationFaultTest, aFoldersOtherFilesGoOnWhileOneLargeFileIsCopied)
{
    const QByteArray large(bigFileBytes, 'L');
    for (int file = 0; file < 3; ++file)
        dir.write(QStringLiteral("in/tree/large%1.bin").arg(file), large);
    const QString source = dir.filePath(QStringLiteral("in/tree"));
    const QString target = dir.mkdir(QStringLiteral("out"));
    // Copies block by block, so that the hook below has a block to wait at. Each test here that
    // hooks a block forces this method.
    FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
    // Shared with the copying thread, which may outlive a failed test.
    auto anotherFileArrived = std::make_shared<std::atomic<bool>>(false);
    FileFaults::atBlock(1, [target, anotherFileArrived] {
        // Looks every 5 ms, for up to 12000 rounds or about a minute, and lets the held block go
        // as soon as another file is complete.
        for (int wait = 0; wait < 12000 && !*anotherFileArrived; ++wait) {
            // The other file may still carry its hidden name when its last byte is written, so
            // hidden files are counted too. Only the full 3145728 bytes count as arrived.
            QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (QFileInfo(it.next()).size() == bigFileBytes)
                    *anotherFileArrived = true;
            std::this_thread::sleep_for(5ms);
        }
    });
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->copy({{url(source), url(target + "/tree")}});
        },
        answers));
    FileFaults::reset();
    // If the files were copied one after the other, the held one would block the rest, the wait
    // would run out and this would still be false.
    EXPECT_TRUE(*anotherFileArrived);
    EXPECT_EQ(treeOf(target + "/tree"), treeOf(source));
    EXPECT_EQ(leftovers(target), QStringList {});
}

// Changes a 4 MiB source from inside the copy. Shortening it must end in an error with nothing
// left in the target; deleting its name must not matter.
TEST_F(FileOperationFaultTest, aSourceChangedWhileCopiedNeverLeavesAPartialCopy)
{
    const std::vector<SourceChangeCase> cases {
        {"truncated", [](const QString& source) { ::truncate(QFile::encodeName(source).constData(), 1000); },
            false},
        // The open file keeps its data: the copy has all of it.
        {"deleted", [](const QString& source) { ::unlink(QFile::encodeName(source).constData()); }, true},
    };
    int round = 0;
    for (const SourceChangeCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++round;
        const QByteArray contents(4 << 20, char('a' + round));
        const QString source = dir.write(QStringLiteral("in%1/movie.bin").arg(round), contents);
        const QString target = dir.mkdir(QStringLiteral("out%1").arg(round));
        FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
        // The change comes at the second block, when the copy is under way but not finished, so
        // the size seen at its start no longer holds for the truncated file.
        FileFaults::atBlock(2, [&] { testCase.change(source); });
        window.undoManager.removeAllActions();
        window.pendingSelectURLs.reset();
        auto operation = makeOperation();
        Answerer answers;
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(source), url(target + "/movie.bin")}});
            },
            answers));
        FileFaults::reset();
        EXPECT_EQ(answers.errorQuestions, testCase.copyEnds ? 0 : 1);
        EXPECT_EQ(leftovers(target), QStringList {});
        if (testCase.copyEnds) {
            EXPECT_EQ(readAll(target + "/movie.bin"), contents);
            EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {url(target + "/movie.bin")});
        } else {
            // Not even a shorter movie.bin may stay, since under its final name it would look like
            // a finished copy.
            EXPECT_EQ(entriesOf(target), QStringList {});
            EXPECT_FALSE(window.undoManager.canUndo());
        }
    }
}

// One moment at which the user cancels, with the items under way then and what must be true of
// them afterwards.
struct CancelCase
{
    const char* name;
    // Top-level items: name and size in MiB; a name with "/" lies in a folder.
    QList<QPair<QString, int>> items;
    // The block (counted over the whole operation) before which Cancel is pressed; 0 at a question.
    int cancelAtBlock;
    // A move goes to a volume of its own, a copy to a plain folder beside the source.
    bool move;
    // Names that must be complete afterwards (others may be, when workers finished them first).
    QStringList certainlyDone;
    // Top-level names that must not be new in the target. "between files" leaves both lists empty,
    // since the workers decide what finishes first; the general checks still apply there.
    QStringList certainlyNotDone;
};

// Cancels at a chosen block or at a question. Whatever had finished must be whole, selected and
// undoable, and whatever had not must leave no trace.
TEST_F(FileOperationFaultTest, cancelAtEachPointKeepsOnlyFinishedItems)
{
    const std::vector<CancelCase> cases {
        {"before the first block", {{"one.bin", 4}}, 1, false, {}, {"one.bin"}},
        {"in the middle of a file", {{"one.bin", 4}}, 3, false, {}, {"one.bin"}},
        {"between files", {{"first.bin", 1}, {"second.bin", 2}, {"third.bin", 2}}, 2, false, {}, {}},
        {"in a folder walk", {{"tree/a.bin", 1}, {"tree/sub/b.bin", 2}, {"tree/sub/deeper/c.bin", 2}}, 3,
            false, {}, {"tree"}},
        {"at a question", {{"clash.bin", 1}, {"other.bin", 1}}, 0, false, {}, {"clash.bin"}},
        {"in the middle of a move to another volume", {{"tree/a.bin", 2}, {"tree/b.bin", 2}}, 3, true, {},
            {"tree"}},
    };
    int round = 0;
    for (const CancelCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++round;
        const QString in = dir.mkdir(QStringLiteral("in%1").arg(round));
        // Moves go to another file system, so they copy; the tmpfs is roomy for them.
        PrivateVolume volume("64m");
        const QString target = testCase.move ? volume.path() : dir.mkdir(QStringLiteral("out%1").arg(round));
        if (testCase.move && !volume.isMounted()) {
            ADD_FAILURE() << "a move across file systems needs a second one: mounting a tmpfs failed";
            continue;
        }
        QMap<QString, QString> sources;
        PairList pairs;
        for (const auto& [name, mebibytes] : testCase.items) {
            // The fill letter comes from the length of the name, so many files differ in contents
            // as well as in size: "one.bin" has 7 characters and is filled with 'h', "tree/a.bin"
            // has 10 and gets 'k'.
            dir.write(QDir(dir.path()).relativeFilePath(in + u'/' + name),
                QByteArray(mebibytes << 20, char('a' + name.size() % 20)));
            // "tree/sub/b.bin" gives "tree", while "one.bin" gives itself. The operation is handed
            // top-level items, so the three files of one folder make a single pair.
            const QString top = name.section(u'/', 0, 0);
            if (sources.contains(top))
                continue;
            sources.insert(top, in + u'/' + top);
            pairs.append({url(in + u'/' + top), url(target + u'/' + top)});
        }
        QMap<QString, QMap<QString, QByteArray>> before;
        // Block 0 means that no hook is set. An old clash.bin in the target makes the operation
        // ask instead, and the cancel is given there.
        if (testCase.cancelAtBlock == 0) {
            writeFileAt(target + "/clash.bin", "existing");
            before.insert("clash.bin", treeOf(target + "/clash.bin"));
        }
        QMap<QString, QMap<QString, QByteArray>> sourceTrees;
        // Taken before the run: a move may remove the source, and a copy has to be shown to have
        // left it alone.
        for (auto source = sources.cbegin(); source != sources.cend(); ++source)
            sourceTrees.insert(source.key(), treeOf(source.value()));

        window.undoManager.removeAllActions();
        window.pendingSelectURLs.reset();
        auto operation = makeOperation();
        FileFaults::forceMethod(FileRoutines::CopyMethod::ReadWrite);
        // The hook needs the operation it cancels, so it can be set only after the operation is
        // made, and it must be in place before the operation starts.
        if (testCase.cancelAtBlock > 0)
            FileFaults::atBlock(testCase.cancelAtBlock, cancelFromPanel(operation));
        Answerer answers;
        // At a question the user presses the panel's Cancel instead of answering.
        answers.file = [](FileOperation& asked) { asked.operationProgress().progress.cancel(); };
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                if (testCase.move)
                    operation->move(pairs);
                else
                    operation->copy(pairs);
            },
            answers));
        FileFaults::reset();
        EXPECT_TRUE(operation->isCancelled);
        EXPECT_EQ(answers.errorQuestions, 0) << "our own cancel is never put to the user";

        // checkOutcome compares with the live source, which a move takes away, so moves are
        // checked against the snapshots.
        if (testCase.move) {
            // What was not moved is still at its source, whole; what was moved is whole at the target.
            for (auto source = sources.cbegin(); source != sources.cend(); ++source) {
                // Each item must be whole on one side: at the target if its name is there,
                // otherwise still at the source. A tree split between the two volumes fails either
                // way.
                if (exists(target + u'/' + source.key()))
                    EXPECT_EQ(treeOf(target + u'/' + source.key()), sourceTrees.value(source.key()));
                else
                    EXPECT_EQ(treeOf(source.value()), sourceTrees.value(source.key()));
            }
            for (const QString& name : testCase.certainlyNotDone)
                EXPECT_FALSE(exists(target + u'/' + name)) << name.toStdString();
            EXPECT_EQ(leftovers(target), QStringList {});
            // The one moved tree did not finish, so there is nothing to take back.
            EXPECT_FALSE(window.undoManager.canUndo());
            continue;
        }
        const QStringList added = checkOutcome(target, before, sources);
        for (const QString& name : testCase.certainlyDone)
            EXPECT_TRUE(added.contains(name)) << name.toStdString();
        for (const QString& name : testCase.certainlyNotDone)
            EXPECT_FALSE(added.contains(name)) << name.toStdString();
        // Runs after the undo inside checkOutcome, so it covers the cancelled copy and its undo
        // together.
        for (auto source = sources.cbegin(); source != sources.cend(); ++source)
            EXPECT_EQ(treeOf(source.value()), sourceTrees.value(source.key()))
                << "a copy never changes its source";
    }
}

} // namespace

namespace {

// Raw names: the file system's bytes, whatever their encoding.
QList<QByteArray> rawEntries(const QString& folder)
{
    QList<QByteArray> names;
    // Goes round Qt's own listing, which turns names into text, so that the bytes on disk can be
    // compared one by one. A folder that cannot be opened gives an empty list, which fails the
    // comparisons made here.
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        // Copies the name at once, because the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    // readdir promises no order; sorting makes the result comparable with a written list.
    std::sort(names.begin(), names.end());
    return names;
}

// One kind of unusual item: how to make it in a source tree and how to recognise it in the copy.
// Both work on raw byte paths and system calls, so no conversion of names can hide a difference.
struct BadInputCase
{
    const char* name;
    // Fills the folder `tree`.
    std::function<void(const QByteArray& tree)> make;
    // Checks the copy at `copy`.
    std::function<void(const QByteArray& copy)> check;
};

} // namespace

// Copies a tree for each odd kind of item and expects the same kind back with no question asked.
TEST_F(FileOperationFaultTest, oddItemsInACopiedTreeAreCopiedAsWhatTheyAre)
{
    // A byte 0xE9 followed by a space is not valid UTF-8, and 0xFF does not occur in UTF-8 at all,
    // so the name survives only if its bytes are carried over unchanged.
    const QByteArray notUtf8 = "caf\xe9 \xff.txt";
    // 251 letters and the 4 of ".txt" make 255 bytes, the longest name common Linux file systems
    // take. A hidden working name made by adding to it would be too long.
    const QByteArray longName = QByteArray(251, 'n') + ".txt";
    const std::vector<BadInputCase> cases {
        {"a name that is no UTF-8",
            [&](const QByteArray& tree) {
                ::close(::open((tree + '/' + notUtf8).constData(), O_CREAT | O_WRONLY, 0644));
            },
            [&](const QByteArray& copy) {
                EXPECT_EQ(rawEntries(QFile::decodeName(copy)), QList<QByteArray> {notUtf8});
            }},
        {"a name of 255 bytes",
            [&](const QByteArray& tree) {
                ::close(::open((tree + '/' + longName).constData(), O_CREAT | O_WRONLY, 0644));
            },
            [&](const QByteArray& copy) {
                EXPECT_EQ(rawEntries(QFile::decodeName(copy)), QList<QByteArray> {longName});
            }},
        {"a loop of links",
            [](const QByteArray& tree) {
                ::symlink("b", (tree + "/a").constData());
                ::symlink("a", (tree + "/b").constData());
            },
            [](const QByteArray& copy) {
                // readlink adds no closing zero. Reading at most 15 bytes into 16 zeroed ones
                // keeps the text terminated, and the result 1 is the length of "b".
                char target[16] = {};
                EXPECT_EQ(::readlink((copy + "/a").constData(), target, sizeof target - 1), 1);
                EXPECT_STREQ(target, "b");
            }},
        {"a link to a folder",
            [](const QByteArray& tree) {
                ::mkdir((tree + "/real").constData(), 0755);
                ::close(::open((tree + "/real/inside").constData(), O_CREAT | O_WRONLY, 0644));
                ::symlink("real", (tree + "/alias").constData());
            },
            [](const QByteArray& copy) {
                struct stat info;
                // lstat looks at the link itself; stat would follow it and report a folder whether
                // or not the link was kept.
                ASSERT_EQ(::lstat((copy + "/alias").constData(), &info), 0);
                EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link; its folder is not copied twice";
                EXPECT_EQ(rawEntries(QFile::decodeName(copy + "/real")), QList<QByteArray> {"inside"});
            }},
        {"a FIFO", [](const QByteArray& tree) { ::mkfifo((tree + "/pipe").constData(), 0644); },
            [](const QByteArray& copy) {
                struct stat info;
                ASSERT_EQ(::lstat((copy + "/pipe").constData(), &info), 0);
                // Opening a FIFO to read waits for a writer, and there is none here, so a copy
                // that tried to read it would hang.
                EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "made anew, never opened for reading";
            }},
    };
    int round = 0;
    for (const BadInputCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ++round;
        const QByteArray tree = QFile::encodeName(dir.mkdir(QStringLiteral("odd%1/tree").arg(round)));
        testCase.make(tree);
        const QString target = dir.mkdir(QStringLiteral("odd%1/out").arg(round));
        auto operation = makeOperation();
        Answerer answers;
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                operation->copy({{url(QFile::decodeName(tree)), url(target + QStringLiteral("/tree"))}});
            },
            answers));
        // Odd items are ordinary work for the operation: neither an error nor a conflict may be
        // put to the user.
        EXPECT_EQ(answers.errorQuestions + answers.fileQuestions + answers.folderQuestions, 0);
        testCase.check(QFile::encodeName(target + QStringLiteral("/tree")));
    }
}

// The destination album/inner/album lies below the folder being moved, so carrying the move out
// would cut the folder off from its own parent. It must end in one error, with the tree as it was
// and nothing to undo.
TEST_F(FileOperationFaultTest, movingAFolderIntoItselfIsRefusedAndChangesNothing)
{
    dir.write(QStringLiteral("album/a.txt"), "a");
    const QString inner = dir.mkdir(QStringLiteral("album/inner"));
    const QMap<QString, QByteArray> before = treeOf(dir.filePath("album"));
    auto operation = makeOperation();
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->move({{url(dir.filePath("album")), url(inner + "/album")}});
        },
        answers));
    EXPECT_EQ(answers.errorQuestions, 1) << "a clear error, asked once";
    EXPECT_EQ(treeOf(dir.filePath("album")), before);
    EXPECT_FALSE(window.undoManager.canUndo());
}

// When the Trash refuses the item a Replace answer swapped out (a file stands where the Trash folder
// must be), the move and the batch rename keep it beside the destination under a copy name, say so
// and where the Trash is broken, and undo puts both items back.
TEST_F(FileOperationFaultTest, aReplacedItemTheTrashRefusesIsKeptUnderACopyNameAndUndone)
{
    OwnTrashes trashes(dir);
    // A plain file at this path means that no folder can be made there, and the same path is
    // looked for in the error text later.
    const QString brokenTrash = dir.filePath(QStringLiteral("data/Trash"));
    writeFileAt(brokenTrash, "not a folder");
    // The key window is a global that is replaced for this test and put back at the end. The
    // QPointer becomes null if the earlier window is destroyed meanwhile, so no dangling pointer
    // is restored.
    QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = &window;
    // One way to start the same swap, so that the move and the batch rename are held to the same
    // result.
    struct Road
    {
        const char* name;
        std::function<void(FileOperation&, const PairList&)> start;
    };
    const std::vector<Road> roads {
        {"move", [](FileOperation& operation, const PairList& pairs) { operation.move(pairs, true); }},
        {"batch rename",
            [](FileOperation& operation, const PairList& pairs) { operation.batchRename(pairs); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const QString folder = dir.mkdir(QString::fromLatin1(road.name));
        // Source and destination share the name name.txt in different folders, so the operation
        // meets a conflict and asks, and the answer is Replace.
        const QString source = dir.write(QString::fromLatin1(road.name) + "/from/name.txt", "new");
        const QString destination = dir.write(QString::fromLatin1(road.name) + "/name.txt", "old");
        window.undoManager.removeAllActions();
        // The text is awaited below by its not being empty, so the message of the first round
        // would end the second round's wait at once.
        window.errorText.clear();
        auto operation = makeOperation();
        Answerer answers;
        answers.file = [](FileOperation& asked) {
            asked.answerFileConflict(FileOperation::FileAnswer::replace, false);
        };
        ASSERT_TRUE(runToEnd(
            operation,
            [&] {
                road.start(*operation, {{url(source), url(destination)}});
            },
            answers));

        EXPECT_EQ(readAll(destination), "new");
        EXPECT_FALSE(exists(source)) << "nothing is left under the moved item's name at its old place";
        EXPECT_EQ(readAll(folder + "/name copy.txt"), "old") << "the replaced item is kept beside it";
        // The message may reach the window after the operation has ended, so it is waited for
        // before its words are checked.
        EXPECT_TRUE(waitUntil([&] { return !window.errorText.isEmpty(); }, 10s));
        EXPECT_TRUE(window.errorText.contains(QStringLiteral("“name copy.txt”")))
            << window.errorText.toStdString();
        EXPECT_TRUE(window.errorText.contains(brokenTrash)) << window.errorText.toStdString();

        // Undo has two items to put back. This waits for the moved file to return to its source;
        // the old file may follow later, which is why the destination is polled below.
        ASSERT_TRUE(undoStepAndWait(window, false, [&] { return exists(source); }));
        EXPECT_EQ(readAll(source), "new");
        EXPECT_TRUE(waitUntil([&] { return readAll(destination) == "old"; }, 10s));
        // The old file must have gone back to its own name, not been copied there, so the copy
        // name is free again.
        EXPECT_FALSE(exists(folder + "/name copy.txt"));
    }
    keyWindowStates() = previousKeyWindow;
}
