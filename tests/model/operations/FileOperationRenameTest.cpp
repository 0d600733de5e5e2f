/*
 * Exercises single and batch renames against a real temporary folder, checking file contents,
 * folder listings, selection, progress and undo steps. Renames finish asynchronously, so a test
 * starts one through the fixture's helpers, waits for a completion, and only then reads the disk.
 * Undo and redo finish later too, and are waited for by a file coming back, mostly together with
 * an empty shared progress list. Many files hold their own original name or number as content, so
 * reading a file after a swap shows which item it really is. Preferences, working folders,
 * injected faults and the progress list are shared beyond one test, so tests put back or clear
 * what they set.
 */
#include "model/operations/FileOperation.h"

#include "OperationTestSupport.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <dirent.h>

using namespace std::chrono_literals;

namespace {

using namespace opstest;

// Gives each test its own folder and window state, with blocking helpers around the asynchronous
// rename calls. The second half of the tests uses the same fixture under an alias.
class FileOperationRenameTest : public ::testing::Test
{
protected:
    // Injected faults are static state, so they are cleared here even when a test ends early on a
    // failed assertion.
    void TearDown() override { FileFaults::reset(); }

    // Renames and waits for the outcome; gives whether the item was renamed.
    bool rename(const QString& from, const QString& to)
    {
        // Empty means "no answer yet", which keeps a pending rename apart from a refused one. A
        // timeout returns false like a refusal, but also records a test failure.
        std::optional<bool> outcome;
        // The temporary FileOperation is destroyed at the end of this statement, possibly before
        // the outcome arrives, so the rename must not depend on that object staying alive.
        FileOperation(&window).performRename(from, to, true, [&](bool renamed) { outcome = renamed; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10s));
        return outcome.value_or(false);
    }

    // Runs a batch rename to its end, answering its questions.
    void batchRename(const PairList& pairs, Answerer& answers, bool* completed = nullptr)
    {
        // A batch is held by shared pointer, unlike the temporary used for a single rename,
        // because it runs on through questions and progress that are read from the same object.
        auto operation = FileOperation::create(&window);
        bool done = false;
        // A failed assertion here leaves only this helper, not the calling test, and lastOperation
        // then keeps its earlier value.
        ASSERT_TRUE(runToEnd(
            operation, [&] { operation->batchRename(pairs, [&] { done = true; }); }, answers));
        EXPECT_TRUE(done) << "the completion runs at the end";
        if (completed)
            *completed = done;
        // Kept so that a test can still read the progress counts after the batch has ended.
        lastOperation = operation;
    }

    // Members are destroyed in reverse order, so the folder outlives both the window state and the
    // last operation.
    TempDir dir;
    States window;
    std::shared_ptr<FileOperation> lastOperation;
};

// Follows one rename through do, undo and redo. Each stage is asynchronous, so each is waited for
// before the next begins.
TEST_F(FileOperationRenameTest, renameRunsOffTheInterfaceThreadAndUndoAndRedoFollowIt)
{
    const QString from = dir.write(QStringLiteral("x.txt"), "x");
    const QString to = dir.filePath(QStringLiteral("y.txt"));
    std::optional<bool> outcome;
    FileOperation(&window).performRename(from, to, true, [&](bool renamed) { outcome = renamed; });
    // The call returns before the file system is touched; the step is already there, and waits for
    // the rename before it can be undone.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Rename"));
    EXPECT_FALSE(window.undoManager.canUndo());
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10s));
    // Waited for apart from the outcome: the completion having run is not taken as proof that the
    // step can already be undone.
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 10s));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(readAll(to), "x");
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {url(to)});
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Rename"));

    window.undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return exists(from); }, 10s));
    // Checked without a wait of its own: once the old name is back, the new one must already be
    // gone.
    EXPECT_FALSE(exists(to));
    // The selection may follow the file system change, so it gets its own wait.
    EXPECT_TRUE(waitUntil([&] { return window.pendingSelectURLs == QList<QUrl> {url(from)}; }));
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canRedo(); }, 10s));
    window.undoManager.redo();
    ASSERT_TRUE(waitUntil([&] { return exists(to); }, 10s));
    EXPECT_FALSE(exists(from));
}

// Runs every refused target against the same item in the same folder. Nothing is rebuilt between
// cases, so a case that changed something would also upset those after it.
TEST_F(FileOperationRenameTest, aRefusedRenameChangesNothingAndLeavesNoUndoStep)
{
    const QString item = dir.write(QStringLiteral("item.txt"), "item");
    dir.write(QStringLiteral("taken.txt"), "taken");
    const QString folder = dir.mkdir(QStringLiteral("folder"));
    struct Case
    {
        const char* name;
        QString newPath;
    };
    // The last path component is what varies: a trailing slash gives an empty name, while "." and
    // ".." name folders that already exist. The last case has a valid name but no parent folder to
    // hold it.
    const std::vector<Case> cases {
        {"an existing name", dir.filePath("taken.txt")},
        {"an existing folder", folder},
        {"an empty name", dir.path() + u'/'},
        {"a dot", dir.path() + QStringLiteral("/.")},
        {"two dots", dir.path() + QStringLiteral("/..")},
        {"a missing folder", dir.filePath("nowhere/item.txt")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(rename(item, testCase.newPath));
        EXPECT_EQ(readAll(item), "item");
        EXPECT_EQ(readAll(dir.filePath("taken.txt")), "taken");
        // The full listing catches stray files as well as lost ones. The expected names must be
        // written in sorted order, as entriesOf gives them.
        EXPECT_EQ(entriesOf(dir.path()), (QStringList {"folder", "item.txt", "taken.txt"}));
        // Guards against a target that is an existing folder being taken as "move the item into
        // it".
        EXPECT_TRUE(entriesOf(folder).isEmpty());
        EXPECT_FALSE(window.undoManager.canUndo());
    }
}

TEST_F(FileOperationRenameTest, theApplicationsWorkingFoldersAreNotRenamed)
{
    // The setting is shared beyond this test, so the earlier value, which may be none, is put back
    // on the last line. The checks between use EXPECT, so a failing one still lets the test get
    // there.
    const std::optional<QUrl> previous = workingFolders().favoritesFolderURL();
    const QString path = dir.mkdir(QStringLiteral("Favorites"));
    workingFolders().setFavoritesFolderURL(url(path));
    EXPECT_FALSE(rename(path, path + QStringLiteral(" renamed")));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(exists(path + QStringLiteral(" renamed")));
    EXPECT_FALSE(window.undoManager.canUndo());
    workingFolders().setFavoritesFolderURL(previous);
}

// In a batch the working folder is asked about as an error of its own; the items before and after it
// are renamed, and an undo gives back only what was renamed.
TEST_F(FileOperationRenameTest, aBatchAsksAboutTheApplicationsWorkingFolderAndRenamesTheRest)
{
    const std::optional<QUrl> previous = workingFolders().favoritesFolderURL();
    const QString favorites = dir.mkdir(QStringLiteral("Favorites"));
    workingFolders().setFavoritesFolderURL(url(favorites));
    const QString a = dir.write(QStringLiteral("a"), "a");
    const QString b = dir.write(QStringLiteral("b"), "b");
    Answerer answers;
    // Skipping passes over the working folder only; the batch goes on to the third pair.
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::skip); };
    batchRename({{url(a), url(dir.filePath("a2"))}, {url(favorites), url(dir.filePath("Favorites 2"))},
                    {url(b), url(dir.filePath("b2"))}},
        answers);
    EXPECT_EQ(answers.errorQuestions, 1);
    // Sorting is case-sensitive, so the capital F comes before the lowercase names.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"Favorites", "a2", "b2"}));
    EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {url(dir.filePath("a2")), url(dir.filePath("b2"))}));
    window.undoManager.undo();
    // Both conditions are needed: the progress list may be empty before the undo has begun, and b
    // may be back while a is still waiting for its turn.
    ASSERT_TRUE(waitUntil([&] { return exists(b) && ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"Favorites", "a", "b"}));
    workingFolders().setFavoritesFolderURL(previous);
}

// Renaming Old must update its entry at index 1, name and path together, without moving it to the
// front or touching its neighbours.
TEST_F(FileOperationRenameTest, aRenamedFolderKeepsItsPlaceInTheHistory)
{
    const QString old = dir.mkdir(QStringLiteral("Old"));
    const QString inner = dir.mkdir(QStringLiteral("Old/Inner"));
    const QString other = dir.mkdir(QStringLiteral("Other"));
    Preferences::shared().setHistory(
        {{QStringLiteral("Other"), other}, {QStringLiteral("Old"), old}, {QStringLiteral("Inner"), inner}});
    ASSERT_TRUE(rename(old, dir.filePath(QStringLiteral("New"))));
    const QList<HistoryEntry> history = Preferences::shared().history();
    // An assertion rather than an expectation, because the lines below index the list.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].path, other);
    EXPECT_EQ(history[1].name, QStringLiteral("New"));
    EXPECT_EQ(history[1].path, dir.filePath(QStringLiteral("New")));
    EXPECT_EQ(history[2].path, inner) << "entries inside the renamed folder keep their paths";
    Preferences::shared().setHistory({});
}

// One file makes two moves here: a becomes b, then the second pair takes that b to c. The second
// source does not exist when the batch starts, so the pairs have to run in the given order. The
// third pair has equal source and target and needs no work.
TEST_F(FileOperationRenameTest, batchRenameRenamesInOrderWithOneUndoStepThatUndoesFromTheEnd)
{
    const QString a = dir.write(QStringLiteral("a"), "first");
    const QString other = dir.write(QStringLiteral("other.txt"), "other");
    Answerer answers;
    batchRename({{url(a), url(dir.filePath("b"))}, {url(dir.filePath("b")), url(dir.filePath("c"))},
                    {url(other), url(other)}},
        answers);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"c", "other.txt"}));
    EXPECT_EQ(readAll(dir.filePath("c")), "first");
    // Lists the target of each rename done, in order, so b is there although the file has already
    // moved on to c. The unchanged pair adds nothing.
    EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {url(dir.filePath("b")), url(dir.filePath("c"))}));
    EXPECT_EQ(lastOperation->operationProgress().progress.totalUnitCount(), 3);
    EXPECT_EQ(lastOperation->operationProgress().progress.completedUnitCount(), 2)
        << "the pair that needed no work is not counted";
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Batch Rename"));

    window.undoManager.undo();
    // The undo goes c to b and then b to a, so a appears only with its last move.
    ASSERT_TRUE(waitUntil([&] { return exists(a) && ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"a", "other.txt"}));
    EXPECT_EQ(readAll(a), "first");
    ASSERT_TRUE(window.undoManager.canRedo());
    window.undoManager.redo();
    ASSERT_TRUE(waitUntil(
        [&] { return exists(dir.filePath("c")) && ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_FALSE(exists(a));
}

// Puts a clashing pair between two plain ones and runs it once for each answer. Without asking,
// final.txt must not be replaced; with the replace answer it holds "draft" and draft.txt is gone.
TEST_F(FileOperationRenameTest, batchRenameNeverReplacesAndSettlesClashesByTheAnswer)
{
    struct Case
    {
        FileOperation::FileAnswer answer;
        QStringList expected;
        // The content expected in final.txt afterwards, which tells a replaced file from a kept
        // one where the listing alone could not.
        QByteArray atName;
    };
    // The items before and after the clash are renamed whatever the answer.
    const std::vector<Case> cases {
        {FileOperation::FileAnswer::skip, {"after 2.txt", "before 2.txt", "draft.txt", "final.txt"},
            "existing"},
        {FileOperation::FileAnswer::keepBoth, {"after 2.txt", "before 2.txt", "final copy.txt", "final.txt"},
            "existing"},
        {FileOperation::FileAnswer::replace, {"after 2.txt", "before 2.txt", "final.txt"}, "draft"},
    };
    int round = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(int(testCase.answer));
        const QString folder = dir.mkdir(QStringLiteral("r%1").arg(++round));
        const QString draft = dir.write(QStringLiteral("r%1/draft.txt").arg(round), "draft");
        dir.write(QStringLiteral("r%1/final.txt").arg(round), "existing");
        const QString before = dir.write(QStringLiteral("r%1/before.txt").arg(round), "before");
        const QString after = dir.write(QStringLiteral("r%1/after.txt").arg(round), "after");
        // Drops the step of the round before, so that the undo below can only concern this round.
        window.undoManager.removeAllActions();
        Answerer answers;
        answers.file = [&](FileOperation& asked) { asked.answerFileConflict(testCase.answer, false); };
        batchRename({{url(before), url(folder + "/before 2.txt")}, {url(draft), url(folder + "/final.txt")},
                        {url(after), url(folder + "/after 2.txt")}},
            answers);
        EXPECT_EQ(answers.fileQuestions, 1) << "a clash is asked about, never replaced silently";
        EXPECT_EQ(entriesOf(folder), testCase.expected);
        EXPECT_EQ(readAll(folder + "/final.txt"), testCase.atName);
        EXPECT_EQ(readAll(folder + "/after 2.txt"), "after");
        ASSERT_TRUE(window.undoManager.canUndo());
        window.undoManager.undo();
        // before.txt belongs to the first pair, so an undo working from the end brings it back
        // last.
        ASSERT_TRUE(
            waitUntil([&] { return exists(before) && ProgressCenter::shared().entries().isEmpty(); }, 20s));
        EXPECT_EQ(readAll(after), "after");
    }
}

// In a folder whose name is not UTF-8, beside the look-alike folder that a conversion to text and back
// would name: a plain rename and a swap (through temporary names) rename the folder's own items.
TEST_F(FileOperationRenameTest, aBatchRenameInAFolderWhoseNameIsNotUtf8RenamesItsOwnItems)
{
    // The byte E9 at the end of a name starts a UTF-8 sequence that is never completed, so the
    // name is not valid UTF-8.
    const QString name = decodedFileName("dossier\xe9");
    // Both folders get the same three files, so an operation that lost the raw bytes would find
    // matching items in the wrong folder and appear to succeed.
    for (const QString& folder : {name, displayedFileName(name)})
        for (const char* item : {"a", "b", "c"})
            dir.write(folder + u'/' + QLatin1String(item), item);
    const QString folder = dir.filePath(name);
    const QString lookAlike = dir.filePath(displayedFileName(name));
    Answerer answers;
    batchRename({{url(folder + "/a"), url(folder + "/b")}, {url(folder + "/b"), url(folder + "/a")},
                    {url(folder + "/c"), url(folder + "/d")}},
        answers);
    // Contents are the original names, so a holding "b" and b holding "a" proves the swap.
    EXPECT_EQ(readAll(folder + "/a"), "b");
    EXPECT_EQ(readAll(folder + "/b"), "a");
    EXPECT_EQ(readAll(folder + "/d"), "c");
    EXPECT_FALSE(exists(folder + "/c"));
    for (const char* item : {"a", "b", "c"})
        EXPECT_EQ(readAll(lookAlike + u'/' + QLatin1String(item)), item) << item;
    EXPECT_FALSE(exists(lookAlike + "/d"));
}

// Ten files f0 to f9 are to become g0 to g9, and f3 is made to fail. Answering with cancel leaves
// g0 to g2 renamed and f3 to f9 untouched, and the undo step covers just those three.
TEST_F(FileOperationRenameTest, cancellingABatchRenameKeepsTheRenamesDoneWithTheirUndoStep)
{
    PairList pairs;
    for (int i = 0; i < 10; ++i)
        pairs.append({url(dir.write(QStringLiteral("f%1.txt").arg(i), "x")),
            url(dir.filePath(QStringLiteral("g%1.txt").arg(i)))});
    FileFaults::deny(dir.filePath(QStringLiteral("f3.txt")));
    Answerer answers;
    answers.error = [](FileOperation& asked) { asked.answerError(FileOperation::ErrorAnswer::cancel); };
    batchRename(pairs, answers);
    // Lifted before the undo, so the steps below run without the injected failure.
    FileFaults::reset();
    EXPECT_EQ(answers.errorQuestions, 1);
    const QStringList renamed {"g0.txt", "g1.txt", "g2.txt"};
    QStringList expected = renamed;
    for (int i = 3; i < 10; ++i)
        expected.append(QStringLiteral("f%1.txt").arg(i));
    // The list was built with the g names first, while the folder listing is sorted.
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()), expected);
    EXPECT_EQ(window.pendingSelectURLs,
        (QList<QUrl> {
            url(dir.filePath("g0.txt")), url(dir.filePath("g1.txt")), url(dir.filePath("g2.txt"))}));
    window.undoManager.undo();
    ASSERT_TRUE(waitUntil(
        [&] { return exists(dir.filePath("f0.txt")) && ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_EQ(entriesOf(dir.path()).size(), 10);
    EXPECT_FALSE(exists(dir.filePath("g0.txt")));
}

TEST_F(FileOperationRenameTest, batchRenameEdges)
{
    // An empty list calls the completion and shows nothing.
    bool completed = false;
    // The progress list is checked straight after the call, but the completion is waited for, as
    // it need not run before batchRename returns.
    FileOperation::create(&window)->batchRename({}, [&] { completed = true; });
    EXPECT_TRUE(ProgressCenter::shared().entries().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return completed; }));
    EXPECT_FALSE(window.undoManager.canUndo());

    // Nothing renamed: no step stays.
    Answerer answers;
    const QString same = dir.write(QStringLiteral("same.txt"), "same");
    batchRename({{url(same), url(same)}}, answers);
    EXPECT_FALSE(window.undoManager.canUndo());

    // One folder counts as many items; one file does not.
    const QString folder = dir.mkdir(QStringLiteral("folder"));
    // Both operations are started without waiting for either, and manyItems is read at once, so
    // that value has to be settled by the time batchRename returns.
    auto folderRename = FileOperation::create(&window);
    folderRename->batchRename({{url(folder), url(dir.filePath("renamed folder"))}});
    EXPECT_TRUE(folderRename->operationProgress().manyItems());
    auto fileRename = FileOperation::create(&window);
    fileRename->batchRename({{url(same), url(dir.filePath("renamed.txt"))}});
    EXPECT_FALSE(fileRename->operationProgress().manyItems());
    // Waits for both renames together. same.txt can still be used as a source because the earlier
    // batch left it in place.
    EXPECT_TRUE(waitUntil([&] { return ProgressCenter::shared().entries().isEmpty(); }, 20s));
    EXPECT_TRUE(exists(dir.filePath("renamed folder")));
    EXPECT_TRUE(exists(dir.filePath("renamed.txt")));
}

} // namespace

namespace {

using BatchRenameStagingTest = FileOperationRenameTest;

// The entries of a folder, counted by their bytes: a listing as text would merge names that are not
// UTF-8.
int entryCount(const QString& folder)
{
    // The name is turned back into its raw bytes, so a folder whose name is not UTF-8 can be
    // opened. The result is -1 when opening fails, which no expected count can match.
    DIR* stream = ::opendir(encodedFileName(folder).constData());
    if (!stream)
        return -1;
    int count = 0;
    // Each comparison adds 1 for a real entry and 0 for "." and "..". Other names starting with a
    // dot are counted, so a hidden leftover would show.
    while (const dirent* entry = ::readdir(stream))
        count += qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0;
    ::closedir(stream);
    return count;
}

// Here the targets are names held by other items of the same batch, or differ from the source only
// in case. Such a name is no clash: no question may be asked, and every item must arrive with its
// own content.
TEST_F(BatchRenameStagingTest, namesThatSwapChainOrChangeCaseNeverOverwriteAndOneUndoTakesThemBack)
{
    struct Case
    {
        const char* what;
        QStringList names;
        QStringList newNames;
    };
    // Read each row as names[i] becoming newNames[i]. In the last one c1 goes to c2, c2 to c3, c3
    // to c4 and c0 to c1. Only c4 is free at the start, so renaming directly in the listed order
    // would run into c2 at once. The pair beyond ASCII includes a character that takes two UTF-16
    // units, which a case comparison unit by unit would miss.
    const QList<Case> cases {
        {"swap", {"a.txt", "b.txt"}, {"b.txt", "a.txt"}},
        {"rotation", {"1", "2", "3"}, {"2", "3", "1"}},
        {"chain into a free name", {"x", "y"}, {"y", "z"}},
        {"case alone", {"note.txt", "Other"}, {"NOTE.txt", "other"}},
        {"case alone beyond ASCII", {"Ärger", "\U00010400"}, {"ärger", "\U00010428"}},
        {"two cycles beside a chain", {"1", "2", "3", "4", "5", "6"}, {"2", "1", "4", "5", "3", "7"}},
        {"a chain that frees its names from its end", {"c1", "c2", "c3", "c0"}, {"c2", "c3", "c4", "c1"}},
    };
    int round = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const QString folder = dir.mkdir(QStringLiteral("s%1").arg(++round));
        PairList pairs;
        for (int i = 0; i < testCase.names.size(); ++i) {
            // Each file holds its own original name, which identifies it after the renames.
            dir.write(QStringLiteral("s%1/%2").arg(round).arg(testCase.names[i]), testCase.names[i].toUtf8());
            pairs.append({url(folder + "/" + testCase.names[i]), url(folder + "/" + testCase.newNames[i])});
        }
        window.undoManager.removeAllActions();
        Answerer answers;
        batchRename(pairs, answers);
        EXPECT_EQ(answers.errorQuestions + answers.fileQuestions, 0);
        for (int i = 0; i < testCase.names.size(); ++i)
            EXPECT_EQ(readAll(folder + "/" + testCase.newNames[i]), testCase.names[i].toUtf8());
        QStringList sortedNew = testCase.newNames;
        sortedNew.sort();
        EXPECT_EQ(entriesOf(folder), sortedNew) << "no temporary name is left";
        // Counts items, not file system moves: a swap of two files counts 2 even when one goes
        // through a temporary name.
        EXPECT_EQ(lastOperation->operationProgress().progress.completedUnitCount(), testCase.names.size());

        ASSERT_TRUE(window.undoManager.canUndo());
        window.undoManager.undo();
        // Waits on content rather than existence, because in a swap or rotation the first old name
        // exists before the undo too, holding another item.
        ASSERT_TRUE(waitUntil(
            [&] {
                return readAll(folder + "/" + testCase.names[0]) == testCase.names[0].toUtf8()
                    && ProgressCenter::shared().entries().isEmpty();
            },
            20s));
        for (const QString& name : testCase.names)
            EXPECT_EQ(readAll(folder + "/" + name), name.toUtf8());
        QStringList sortedOld = testCase.names;
        sortedOld.sort();
        EXPECT_EQ(entriesOf(folder), sortedOld);
    }
}

// A batch opens each folder once; a folder that the batch moves, or moves something onto, is looked up
// again by its path for the items after.
TEST_F(BatchRenameStagingTest, itemsAfterAFolderWasMovedAreFoundByTheirPathsThen)
{
    dir.mkdir(QStringLiteral("f"));
    dir.mkdir(QStringLiteral("h"));
    dir.write(QStringLiteral("f/a"), "a");
    dir.write(QStringLiteral("h/x"), "x");
    Answerer answers;
    // Step by step: f/a becomes f/b, f becomes g and takes b along, h becomes f and brings x, then
    // f/x becomes f/y. The last source exists only after the third pair; looking it up in the
    // folder first opened as f would search g instead.
    batchRename({{url(dir.filePath("f/a")), url(dir.filePath("f/b"))},
                    {url(dir.filePath("f")), url(dir.filePath("g"))},
                    {url(dir.filePath("h")), url(dir.filePath("f"))},
                    {url(dir.filePath("f/x")), url(dir.filePath("f/y"))}},
        answers);
    EXPECT_EQ(answers.errorQuestions + answers.fileQuestions, 0);
    EXPECT_EQ(entriesOf(dir.filePath("g")), QStringList {"b"});
    EXPECT_EQ(entriesOf(dir.filePath("f")), QStringList {"y"});
    EXPECT_EQ(readAll(dir.filePath("f/y")), "x");
}

// A batch of thousands, read once before its first rename: every item, whatever its place in the
// batch, the bytes of its name or the unchanged pairs among the others, takes its own new name, the new
// names are selected in order, and one undo takes them all back.
TEST_F(BatchRenameStagingTest, aBatchOfThousandsRenamesEveryItemAndOneUndoTakesThemAllBack)
{
    // Multiples of 997 below 2500 are 0, 997 and 1994, so three names carry a byte that is not
    // UTF-8, spread over the batch.
    constexpr int count = 2500;
    const auto nameOf = [](int i) {
        return i % 997 == 0 ? decodedFileName("n\xe9" + QByteArray::number(i)) : QStringLiteral("n%1").arg(i);
    };
    for (const bool rotation : {false, true}) {
        SCOPED_TRACE(rotation ? "rotation" : "fresh names");
        const QString relative = rotation ? QStringLiteral("rotation") : QStringLiteral("fresh");
        const QString folder = dir.mkdir(relative);
        // In the rotation each item takes the next one's name and item 2499 takes that of item 0,
        // making one cycle of 2500. The fresh names collide with nothing.
        const auto newNameOf = [&](int i) { return rotation ? nameOf((i + 1) % count) : nameOf(i) + " new"; };
        PairList pairs;
        QList<QUrl> selected;
        for (int i = 0; i < count; ++i) {
            // True for 500 and 1500, so two unchanged pairs sit among the others. They account for
            // the "+ 2" in the entry counts and are left out of the selection.
            if (i % 1000 == 500) {
                const QString unchanged
                    = dir.write(QStringLiteral("%1/same %2").arg(relative).arg(i), "same");
                pairs.append({url(unchanged), url(unchanged)});
            }
            dir.write(relative + u'/' + nameOf(i), QByteArray::number(i));
            pairs.append({url(folder + u'/' + nameOf(i)), url(folder + u'/' + newNameOf(i))});
            selected.append(url(folder + u'/' + newNameOf(i)));
        }
        window.undoManager.removeAllActions();
        Answerer answers;
        batchRename(pairs, answers);
        EXPECT_EQ(answers.errorQuestions + answers.fileQuestions, 0);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(readAll(folder + u'/' + newNameOf(i)), QByteArray::number(i)) << i;
            // Only the fresh round frees its old names; in the rotation every old name is taken
            // again by another item.
            if (!rotation)
                ASSERT_FALSE(exists(folder + u'/' + nameOf(i))) << i;
        }
        EXPECT_EQ(entryCount(folder), count + 2) << "no temporary name is left";
        EXPECT_EQ(window.pendingSelectURLs, selected);
        // The batch holds 2502 pairs, but the two unchanged ones do not count as completed.
        EXPECT_EQ(lastOperation->operationProgress().progress.completedUnitCount(), count);

        ASSERT_TRUE(window.undoManager.canUndo());
        window.undoManager.undo();
        // Item 0 belongs to the first pair. In the rotation its old name holds "2499" until the
        // undo, so the content has to be read, not just the existence.
        ASSERT_TRUE(waitUntil(
            [&] {
                return readAll(folder + u'/' + nameOf(0)) == "0"
                    && ProgressCenter::shared().entries().isEmpty();
            },
            60s));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(readAll(folder + u'/' + nameOf(i)), QByteArray::number(i)) << i;
        EXPECT_EQ(entryCount(folder), count + 2);
    }
}

// The swap of a and b could succeed by itself, but c aims at a name held by a file outside the
// batch. Unlike the cancelled batch of f0 to f9, which keeps its first three renames, nothing of
// the swap may remain.
TEST_F(BatchRenameStagingTest, aFailureGivesEveryMovedItemItsNameBackAndLeavesNoStep)
{
    const QString a = dir.write(QStringLiteral("a"), "a");
    const QString b = dir.write(QStringLiteral("b"), "b");
    const QString c = dir.write(QStringLiteral("c"), "c");
    dir.write(QStringLiteral("taken"), "someone else's");
    // No answers are set here, so the result rests on how Answerer replies by default.
    Answerer answers;
    batchRename({{url(a), url(b)}, {url(b), url(a)}, {url(c), url(dir.filePath("taken"))}}, answers);
    // Names alone would look the same after a completed swap, so the contents of a and b are read
    // as well.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {"a", "b", "c", "taken"}));
    EXPECT_EQ(readAll(a), "a");
    EXPECT_EQ(readAll(b), "b");
    EXPECT_EQ(readAll(dir.filePath("taken")), "someone else's");
    EXPECT_FALSE(window.undoManager.canUndo()) << "nothing was renamed, so nothing is to undo";
}

} // namespace
