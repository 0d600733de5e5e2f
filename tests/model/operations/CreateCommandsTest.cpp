/*
 * Exercises the commands that create, duplicate, link, touch and rewrite files, mostly together
 * with the undo and redo each one registers. An operation is started on the test thread and
 * reports back through the event loop, so a test starts it, waits for a visible result and then
 * inspects the disk and the window's undo stack. Every test gets its own temporary folder, and the
 * user's Trash is redirected into it. The undo stack lives in the fixture's window, which the
 * operations of one test share, so undo steps build on the commands before them.
 */
#include "model/operations/FileOperation.h"

#include "model/operations/AliasRecords.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include "OperationTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QUrl createTestURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Runs an operation that shows progress to its end, answering error questions with Skip.
bool createTestRun(const std::shared_ptr<FileOperation>& operation, const std::function<void()>& start,
    QStringList* errorTitles = nullptr)
{
    bool finished = false;
    // Owner of the connections below. Its destruction cuts them when the function returns, so no
    // later signal reaches locals that are gone.
    QObject context;
    // Connected before start() runs, so that an operation which ends at once is still noticed.
    QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
    bool errorUp = false;
    QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
        OperationProgress& progress = operation->operationProgress();
        // The changed signal can come many times while one error is up, so only the step from no
        // error to error counts. For noAccess values false, true, true, false, true this records
        // two titles and sends two answers.
        if (progress.noAccess() && !errorUp) {
            if (errorTitles)
                errorTitles->append(progress.errorTitle());
            // The answer is posted to the event loop instead of being given inside the signal, so
            // the operation is not re-entered while it is still reporting. The copied shared
            // pointer keeps it alive until then.
            QTimer::singleShot(
                0, &context, [operation] { operation->answerError(FileOperation::ErrorAnswer::skip); });
        }
        errorUp = progress.noAccess();
    });
    start();
    // False means that the operation did not end within 60 seconds.
    return waitUntil([&] { return finished; }, 60s);
}

class CreateCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home Trash lies under XDG_DATA_HOME. Pointing that at the test folder keeps trashed
        // files out of the user's own Trash and lets tests look at them.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        // This list is shared by the whole process; an entry left behind could affect the next
        // test.
        temporaryItemURLs().clear();
    }

    std::shared_ptr<FileOperation> makeOperation() { return FileOperation::create(&window); }
    // The freedesktop.org Trash layout: the trashed items themselves lie in the "files" folder.
    QString homeTrashFiles() const { return dir.filePath(QStringLiteral("data/Trash/files")); }

    // Undo (or redo) of a short command: done once the undo stack changed.
    bool stepAndWait(bool redo, const std::function<bool()>& done)
    {
        return opstest::undoStepAndWait(window, redo, done);
    }

    TempDir dir;
    States window;

private:
    QByteArray m_savedDataHome;
};

} // namespace

TEST_F(CreateCommandsTest, newFolderIsSelectedAndItsUndoRemovesItOnlyWhileEmpty)
{
    const QString folder = dir.filePath(QStringLiteral("Untitled folder"));
    makeOperation()->createFolder(createTestURL(folder));
    // The pending selection doubles as the sign that the command has finished.
    ASSERT_TRUE(waitUntil([&] { return window.pendingSelectURLs.has_value(); }, 10s));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The selected folder's URL ends in a slash, and QUrl comparison would treat the path without
    // it as different.
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {createTestURL(folder + "/")});
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Create Folder"));

    ASSERT_TRUE(stepAndWait(false, [&] { return !pathExists(folder); }));
    // Cleared before the redo; otherwise the value left from the creation would end the next wait
    // at once.
    window.pendingSelectURLs.reset();
    ASSERT_TRUE(stepAndWait(true, [&] { return window.pendingSelectURLs.has_value(); }));
    EXPECT_TRUE(pathExists(folder));
    EXPECT_TRUE(window.undoManager.canUndo());

    // Something was put into it since: it stays, with what it holds.
    dir.write(QStringLiteral("Untitled folder/notes.txt"), "mine");
    window.undoManager.undo();
    // The undo is expected to do nothing, so there is no change to wait for. After the pause the
    // contents must be intact, and the refused undo must not have left a redo behind.
    spinEventLoop(300ms);
    EXPECT_EQ(fileContents(folder + "/notes.txt"), "mine");
    EXPECT_FALSE(window.undoManager.canRedo());
}

TEST_F(CreateCommandsTest, newFolderRefusesATakenNameAndAMissingParent)
{
    dir.write(QStringLiteral("taken"), "file");
    // The first path is held by a file, the second has a parent that does not exist.
    for (const QString& path :
        {dir.filePath(QStringLiteral("taken")), dir.filePath(QStringLiteral("gone/new"))}) {
        // The flag is raised by hand so that its fall shows the attempt is over, which works for a
        // refusal where no selection would appear.
        window.setNewFolder(true);
        makeOperation()->createFolderAtPath(path);
        ASSERT_TRUE(waitUntil([&] { return !window.newFolder(); }, 10s)) << path.toStdString();
        spinEventLoop(50ms);
        EXPECT_FALSE(window.undoManager.canUndo()) << path.toStdString();
    }
    EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("taken"))), "file");
    // The missing parent must not be created along the way.
    EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("gone"))));
}

TEST_F(CreateCommandsTest, folderWithSelectionGathersTheItemsAndUndoPutsThemBack)
{
    // Two items share a name, so the second to arrive has to become "notes copy.txt".
    const QString a = dir.write(QStringLiteral("a/notes.txt"), "first");
    const QString b = dir.write(QStringLiteral("b/notes.txt"), "second");
    const QString c = dir.write(QStringLiteral("c.txt"), "third");
    const QString ours = dir.write(QStringLiteral("ours.tmp"));
    // Marks the file as one of the application's own temporary items. Moving it is refused with an
    // error, and the remaining items are still gathered.
    temporaryItemURLs().append(createTestURL(ours));
    const QString stuff = dir.filePath(QStringLiteral("Stuff"));

    auto operation = makeOperation();
    QStringList errors;
    ASSERT_TRUE(createTestRun(
        operation,
        [&] {
            operation->createFolderWithSelection(
                {createTestURL(a), createTestURL(b), createTestURL(ours), createTestURL(c)}, stuff);
        },
        &errors));
    EXPECT_EQ(errors, QStringList {"Error while moving"});
    EXPECT_EQ(folderEntries(stuff), (QStringList {"c.txt", "notes copy.txt", "notes.txt"}));
    EXPECT_EQ(fileContents(stuff + "/notes copy.txt"), "second");
    EXPECT_TRUE(pathExists(ours));
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {createTestURL(stuff + "/")});

    // The undo returns both notes.txt files to their separate folders under their old name, then
    // the emptied folder goes.
    ASSERT_TRUE(stepAndWait(false, [&] { return !pathExists(stuff); }));
    EXPECT_EQ(fileContents(a), "first");
    EXPECT_EQ(fileContents(b), "second");
    EXPECT_EQ(fileContents(c), "third");
}

// Once its items are counted, each transfer titles its progress with its own verb and the count in
// the right number: Duplicate is not shown as copying, and one item is not "1 items".
TEST_F(CreateCommandsTest, transferTitlesNameTheirOwnVerbAndCountInTheRightNumber)
{
    const QString one = dir.write(QStringLiteral("one.txt"), "1");
    const QString two = dir.write(QStringLiteral("two.txt"), "2");
    const QString target = dir.mkdir(QStringLiteral("target"));
    // Pairs a command with the title its progress must show at some point.
    struct Case
    {
        const char* name;
        std::function<void(FileOperation&)> start;
        QString counted;
    };
    // The cases run in turn on the same files. The move comes last because it takes two.txt away,
    // which an earlier case duplicates.
    const std::vector<Case> cases {
        {"duplicate one", [&](FileOperation& op) { op.duplicate({createTestURL(one)}); },
            "Duplicating 1 item..."},
        {"duplicate two",
            [&](FileOperation& op) {
                op.duplicate({createTestURL(one), createTestURL(two)});
            },
            "Duplicating 2 items..."},
        {"copy one",
            [&](FileOperation& op) {
                op.copy({{createTestURL(one), createTestURL(target + "/one.txt")}});
            },
            "Copying 1 item..."},
        {"move one across volumes",
            [&](FileOperation& op) {
                op.move({{createTestURL(two), createTestURL(target + "/two.txt")}}, false);
            },
            "Moving 1 item..."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto operation = makeOperation();
        QStringList titles;
        QObject context;
        // Collects each change of title, dropping repeats. The counted title may be replaced soon
        // after it appears, so the whole sequence is searched instead of the last entry.
        QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
            const QString title = operation->operationProgress().title();
            if (titles.isEmpty() || titles.constLast() != title)
                titles.append(title);
        });
        ASSERT_TRUE(createTestRun(operation, [&] { testCase.start(*operation); }));
        EXPECT_TRUE(titles.contains(testCase.counted)) << titles.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(CreateCommandsTest, duplicatesTakeTheNextCopyNameAndUndoTrashesThem)
{
    const QString report = dir.write(QStringLiteral("report.txt"), "report");
    dir.write(QStringLiteral("Photos/one.jpg"), "one");
    auto operation = makeOperation();
    ASSERT_TRUE(createTestRun(operation, [&] {
        operation->duplicate({createTestURL(report), createTestURL(dir.filePath(QStringLiteral("Photos")))});
    }));
    // A second duplicate of the same file finds "report copy.txt" taken and moves on to number 2.
    auto second = makeOperation();
    ASSERT_TRUE(createTestRun(second, [&] { second->duplicate({createTestURL(report)}); }));
    // The redirected data folder is absent from this list: nothing has been trashed so far, so it
    // does not exist yet. In byte order "report copy 2.txt" precedes "report copy.txt", since a
    // space sorts before a dot.
    EXPECT_EQ(folderEntries(dir.path()),
        (QStringList {"Photos", "Photos copy", "report copy 2.txt", "report copy.txt", "report.txt"}));
    EXPECT_EQ(fileContents(dir.filePath(QStringLiteral("Photos copy/one.jpg"))), "one");
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Duplicate"));

    // The copy was changed since: the undo keeps the change within reach, in the Trash.
    dir.write(QStringLiteral("report copy 2.txt"), "edited");
    // Undoes just the latest command, the second duplicate; the copies made by the first one are
    // not part of it.
    ASSERT_TRUE(
        stepAndWait(false, [&] { return !pathExists(dir.filePath(QStringLiteral("report copy 2.txt"))); }));
    EXPECT_EQ(fileContents(homeTrashFiles() + "/report copy 2.txt"), "edited");
    EXPECT_EQ(fileContents(report), "report");
}

// Duplicate of a file whose name has 255 bytes makes a copy the folder takes. One whose extension
// leaves no room for " copy" fails, and its progress, while the error is up, does not show it done.
TEST_F(CreateCommandsTest, duplicateOfTheLongestNameFitsAndAFailureIsNotShownDone)
{
    // The name is 251 + 4 = 255 bytes. To fit " copy" the stem is cut to 246, and 246 + 5 + 4 is
    // again 255.
    const QString original = dir.write(QString(251, u'r') + QStringLiteral(".txt"), "long");
    auto operation = makeOperation();
    QStringList errors;
    ASSERT_TRUE(createTestRun(operation, [&] { operation->duplicate({createTestURL(original)}); }, &errors));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(fileContents(dir.filePath(QString(246, u'r') + QStringLiteral(" copy.txt"))), "long");

    // Here the stem is the single letter t and the extension with its dot takes 254 bytes. Cutting
    // the stem cannot free the 5 bytes that " copy" needs.
    const QString tight = dir.write(QStringLiteral("t.") + QString(253, u'x'), "tight");
    auto failing = makeOperation();
    std::optional<double> doneAtError;
    QObject context;
    QObject::connect(&failing->operationProgress(), &OperationProgress::changed, &context, [&] {
        const OperationProgress& progress = failing->operationProgress();
        // Keeps the fraction from the first moment the error is up; later changes, when the
        // operation has ended, must not overwrite it.
        if (progress.noAccess() && !doneAtError)
            doneAtError = progress.progress.fractionCompleted();
    });
    // Titles are appended, so the list is emptied to make the count below speak for this run
    // alone.
    errors.clear();
    ASSERT_TRUE(createTestRun(failing, [&] { failing->duplicate({createTestURL(tight)}); }, &errors));
    ASSERT_EQ(errors.size(), 1);
    ASSERT_TRUE(doneAtError);
    EXPECT_LT(*doneAtError, 1.0);
}

TEST_F(CreateCommandsTest, symlinksNeverReplaceAnythingAndUndoRemovesOnlyTheLinks)
{
    // Both "report.txt" and "report copy.txt" are taken in the destination, the latter by a link
    // that leads nowhere. A check that follows links would call that name free, so the link itself
    // has to be looked at.
    const QString target = dir.write(QStringLiteral("src/report.txt"), "report");
    const QString into = dir.mkdir(QStringLiteral("into"));
    dir.write(QStringLiteral("into/report.txt"), "existing");
    // A dangling link holds the next name: it is taken, never removed.
    dir.symlink(QStringLiteral("/nonexistent/target"), QStringLiteral("into/report copy.txt"));

    auto operation = makeOperation();
    QStringList errors;
    ASSERT_TRUE(createTestRun(
        operation,
        [&] {
            // The second source does not exist. It has to give one error and no link, without
            // spoiling the first.
            operation->createSymlinks({{createTestURL(target), createTestURL(into + "/report.txt")},
                {createTestURL(dir.filePath(QStringLiteral("src/missing.txt"))),
                    createTestURL(into + "/missing.txt")}});
        },
        &errors));
    EXPECT_EQ(errors, QStringList {"Error while creating a symlink"});
    EXPECT_EQ(folderEntries(into), (QStringList {"report copy 2.txt", "report copy.txt", "report.txt"}));
    EXPECT_EQ(QFile::symLinkTarget(into + "/report copy 2.txt"), target);
    EXPECT_EQ(QFileInfo(into + "/report copy.txt").symLinkTarget(), QStringLiteral("/nonexistent/target"));
    // Only the link that was made is selected, under the name it really got.
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {createTestURL(into + "/report copy 2.txt")});
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Create Symlinks"));

    ASSERT_TRUE(stepAndWait(false, [&] { return !pathExists(into + "/report copy 2.txt"); }));
    EXPECT_EQ(fileContents(target), "report");
    // The undo removes one link; the file and the dangling link that were there before remain.
    EXPECT_EQ(folderEntries(into), (QStringList {"report copy.txt", "report.txt"}));
}

TEST_F(CreateCommandsTest, aliasesKeepARecordOfTheirTargetUntilRemoved)
{
    const QString target = dir.write(QStringLiteral("docs/plan.txt"), "plan");
    const QString link = dir.filePath(QStringLiteral("plan.txt"));
    auto operation = makeOperation();
    ASSERT_TRUE(createTestRun(operation, [&] {
        operation->createAliases({{createTestURL(target), createTestURL(link)}});
    }));
    // Looks at the link itself and not at its target: its device and inode are the key under which
    // the alias record is found.
    const FileAttributes linkAttributes = statAttributes(link, false);
    ASSERT_TRUE(linkAttributes.isSymbolicLink());
    const auto record = AliasRecords::find(linkAttributes.device, linkAttributes.inode);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->targetPath, target);
    // The record holds the target's inode besides its path.
    EXPECT_EQ(record->targetInode, statAttributes(target, false).inode);

    ASSERT_TRUE(stepAndWait(false, [&] { return !pathExists(link); }));
    // Looked up with the numbers saved earlier, because the link can no longer be queried once it
    // is gone.
    EXPECT_FALSE(AliasRecords::find(linkAttributes.device, linkAttributes.inode));
    EXPECT_EQ(fileContents(target), "plan");

    // A link whose place a real file took is not ours to remove.
    ASSERT_TRUE(stepAndWait(true, [&] { return pathExists(link); }));
    ::unlink(QFile::encodeName(link).constData());
    // The link was unlinked first because an ordinary open for writing follows a symlink and would
    // have changed docs/plan.txt instead.
    dir.write(QStringLiteral("plan.txt"), "a file now");
    auto removal = makeOperation();
    QStringList errors;
    ASSERT_TRUE(createTestRun(
        removal,
        [&] {
            removal->removeAliases({{createTestURL(target), createTestURL(link)}});
        },
        &errors));
    EXPECT_EQ(errors, QStringList {"Error while removing an alias"});
    // The refusal must leave the file's contents alone, not merely report an error.
    EXPECT_EQ(fileContents(link), "a file now");
}

TEST_F(CreateCommandsTest, newFilesRefuseATakenNameAndUndoRemovesOnlyAnUnchangedFile)
{
    // Without data the file is made through the template command, with data through the clipboard
    // one. The last member decides whether the file is edited before its creation is undone.
    struct Case
    {
        const char* name;
        std::optional<QByteArray> data;
        bool changeBeforeUndo;
    };
    const Case cases[] = {
        {"empty.txt", std::nullopt, false},
        {"clip.txt", QByteArray("from the clipboard"), false},
        {"edited.txt", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Starts each case with an empty stack, so that canUndo() below speaks for this case only.
        window.undoManager.removeAllActions();
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.data)
            makeOperation()->createFileFromClipboard(createTestURL(path), *c.data);
        else
            makeOperation()->createFileFromTemplate(createTestURL(path));
        // Resetting after the call relies on the selection arriving through the event loop. A
        // value set during the call would be wiped here and the wait would run out.
        window.pendingSelectURLs.reset();
        ASSERT_TRUE(waitUntil([&] { return window.pendingSelectURLs.has_value(); }, 10s)) << c.name;
        EXPECT_EQ(fileContents(path), c.data.value_or(QByteArray())) << c.name;
        EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {createTestURL(path)}) << c.name;

        // The name is taken now: a second creation changes nothing.
        window.undoManager.removeAllActions();
        // A taken name gives neither a new undo step nor a change to the contents.
        makeOperation()->createFileFromClipboard(createTestURL(path), "other");
        spinEventLoop(200ms);
        EXPECT_FALSE(window.undoManager.canUndo()) << c.name;
        EXPECT_EQ(fileContents(path), c.data.value_or(QByteArray())) << c.name;

        // Identity, size and time are recorded before the edit. When "typed since" is written, the
        // size goes from 0 to 11, so the file no longer matches what the undo is told to expect.
        const auto made = statAttributes(path, false);
        if (c.changeBeforeUndo)
            dir.write(QString::fromLatin1(c.name), "typed since");
        makeOperation()->undoCreateFileAtPath(
            path, c.data, made.device, made.inode, made.size, made.modified);
        ASSERT_TRUE(waitUntil([&] { return !pathExists(path); }, 10s)) << c.name;
        spinEventLoop(50ms);
        // An unchanged file is removed outright, while an edited one must turn up in the Trash,
        // where the edit can be recovered.
        EXPECT_EQ(pathExists(homeTrashFiles() + "/" + c.name), c.changeBeforeUndo) << c.name;
        EXPECT_TRUE(window.undoManager.canUndo()) << c.name << ": the redo makes it again";
    }
}

TEST_F(CreateCommandsTest, touchSetsNowUndoPutsTheEarlierTimesBackAndRedoTouchesAgain)
{
    const QString a = dir.write(QStringLiteral("touch/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("touch/b.txt"), "b");
    // The fraction reaches down to nanoseconds, and the undo is compared for equality. Restoring
    // whole seconds or microseconds would fail.
    const FileTime old
        = FileTime(std::chrono::seconds(1'000'000'000) + std::chrono::nanoseconds(123'456'789));
    for (const QString& path : {a, b})
        setModificationTime(path, old);
    const auto modified = [](const QString& path) { return statAttributes(path).modified; };

    const FileTime before = std::chrono::system_clock::now();
    auto operation = makeOperation();
    bool finished = false;
    QObject::connect(operation.get(), &FileOperation::finished, [&] { finished = true; });
    // The missing file stands between the two real ones, so stopping at it would leave b.txt
    // untouched.
    operation->touch(
        {createTestURL(a), createTestURL(dir.filePath(QStringLiteral("touch/gone.txt"))), createTestURL(b)});
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10s));
    // One second of slack, since a file timestamp can lie slightly behind the clock read in the
    // program.
    EXPECT_GE(modified(a), before - std::chrono::seconds(1));
    EXPECT_GE(modified(b), before - std::chrono::seconds(1));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Set Modified Date"));

    // Waits until both files have their exact earlier times; one alone is not enough.
    ASSERT_TRUE(stepAndWait(false, [&] { return modified(a) == old && modified(b) == old; }));
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Set Modified Date"));
    const FileTime redone = std::chrono::system_clock::now();
    ASSERT_TRUE(stepAndWait(true, [&] { return modified(a) != old && modified(b) != old; }));
    EXPECT_GE(modified(a), redone - std::chrono::seconds(1))
        << "the time of the redo, not of the first touch";
    EXPECT_TRUE(window.undoManager.canUndo());
}

TEST_F(CreateCommandsTest, touchingNothingThatExistsRegistersNothing)
{
    // A missing path and an empty list both still have to report the end, yet leave no undo step.
    for (const QList<QUrl>& urls :
        {QList<QUrl> {createTestURL(dir.filePath(QStringLiteral("missing.txt")))}, QList<QUrl> {}}) {
        auto operation = makeOperation();
        bool finished = false;
        QObject::connect(operation.get(), &FileOperation::finished, [&] { finished = true; });
        operation->touch(urls);
        ASSERT_TRUE(waitUntil([&] { return finished; }, 10s));
        EXPECT_FALSE(window.undoManager.canUndo());
    }
}

namespace {

// The application's temporary folder for one test, set back when it goes.
class ContentsTemporaryFolder
{
public:
    explicit ContentsTemporaryFolder(const std::optional<QString>& path)
        : m_trash(workingFolders().privateTrashFolderURL())
        , m_work(workingFolders().appWorkFolderURL())
        , m_favorites(workingFolders().favoritesFolderURL())
    {
        // The setter takes all the folders at once, so the other two are handed back unchanged.
        // Passing no path takes the work folder away, which a test uses to provoke a failure.
        workingFolders().set(
            m_trash, path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt, m_favorites);
    }
    // Runs on any exit from the scope, including a failed ASSERT, which returns early.
    ~ContentsTemporaryFolder() { workingFolders().set(m_trash, m_work, m_favorites); }

private:
    std::optional<QUrl> m_trash;
    std::optional<QUrl> m_work;
    std::optional<QUrl> m_favorites;
};

// Saves and waits for the end; gives the failure's text, empty on success.
QString saveContents(
    FileOperation& operation, const QString& path, const QString& text, const QByteArray& encoding)
{
    bool finished = false;
    QString failure;
    // The callback gets a null exception pointer on success. Otherwise the exception is rethrown,
    // which is the way to reach its text.
    operation.changeFileContents(QUrl::fromLocalFile(path), text, encoding, [&](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& caught) {
                failure = QString::fromUtf8(caught.what());
            }
            // An error without text is turned into "failed", because callers read an empty string
            // as success.
            failure = failure.isEmpty() ? QStringLiteral("failed") : failure;
        }
        // Set last, so that the failure text is complete when the wait ends.
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }, 10s));
    return failure;
}

} // namespace

TEST_F(CreateCommandsTest, savedContentsReplaceTheFileWholeAndUndoAndRedoSwapThem)
{
    // The replaced versions are kept in this folder. The first save leaves "one" as notes.txt, the
    // second finds that name taken and leaves "two" as "notes copy.txt".
    const QString work = dir.mkdir(QStringLiteral("work"));
    ContentsTemporaryFolder temporary(work);
    const QString notes = dir.write(QStringLiteral("edit/notes.txt"), "one");
    ::chmod(QFile::encodeName(notes).constData(), 0640);
    // Not every file system takes user attributes. The later check is made only if setting one
    // worked here.
    const bool attributes = ::setxattr(QFile::encodeName(notes).constData(), "user.kept", "yes", 3, 0) == 0;

    EXPECT_EQ(saveContents(*makeOperation(), notes, QStringLiteral("two"), "UTF-8"), QString());
    EXPECT_EQ(fileContents(notes), "two");
    EXPECT_EQ(fileContents(work + "/notes.txt"), "one");
    EXPECT_EQ(saveContents(*makeOperation(), notes, QStringLiteral("drei é"), "ISO-8859-1"), QString());
    // In ISO-8859-1 the é is the single byte E9, where UTF-8 would take two bytes.
    EXPECT_EQ(fileContents(notes), QByteArray("drei \xe9"));
    EXPECT_EQ(fileContents(work + "/notes copy.txt"), "two");
    // The mask drops the file type bits and keeps the permissions, which the new file must have
    // taken over from the old one.
    EXPECT_EQ(statAttributes(notes).mode & 07777, 0640u);
    if (attributes) {
        // Three bytes are stored without a terminating zero. The zeroed buffer supplies it for the
        // string comparison.
        char value[8] {};
        EXPECT_EQ(::getxattr(QFile::encodeName(notes).constData(), "user.kept", value, sizeof value), 3);
        EXPECT_STREQ(value, "yes");
    }
    // Nothing used for the swap may remain beside the file; the same is checked again after the
    // redo steps.
    EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("edit"))), QStringList {"notes.txt"});
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change File"));

    // Two steps back and two forward: "two", "one", "two" and the Latin-1 text again. Each step
    // must therefore leave the contents it replaced within reach of the next.
    ASSERT_TRUE(stepAndWait(false, [&] { return fileContents(notes) == "two"; }));
    ASSERT_TRUE(stepAndWait(false, [&] { return fileContents(notes) == "one"; }));
    ASSERT_TRUE(stepAndWait(true, [&] { return fileContents(notes) == "two"; }));
    ASSERT_TRUE(stepAndWait(true, [&] { return fileContents(notes) == QByteArray("drei \xe9"); }));
    EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("edit"))), QStringList {"notes.txt"});

    // Saved through a link, the file it leads to changes and the link stays a link.
    const QString link = dir.symlink(notes, QStringLiteral("edit/link.txt"));
    EXPECT_EQ(saveContents(*makeOperation(), link, QStringLiteral("four"), "UTF-8"), QString());
    // Replacing the link instead of following it would leave notes.txt with its former contents.
    EXPECT_EQ(fileContents(notes), "four");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(CreateCommandsTest, aSaveThatCannotBeMadeLeavesTheFileAsItWas)
{
    // A small volume of its own can be filled up without touching the real disk.
    PrivateVolume volume("256k");
    ASSERT_TRUE(volume.isMounted());
    const QString work = dir.mkdir(QStringLiteral("work"));
    // One way for a save to fail. An empty failure text means that any message will do, provided
    // there is one.
    struct Case
    {
        const char* name;
        QString text;
        QByteArray encoding;
        bool temporaryFolder;
        bool diskFull;
        QString failure;
    };
    // The first text fails because ISO-8859-1 has no check mark. The long one is 131072 bytes,
    // half the volume's nominal 256k, so it is the filler that leaves it no room.
    const Case cases[] = {
        {"a character the encoding lacks", QStringLiteral("done ✓"), "ISO-8859-1", true, false,
            QStringLiteral("Could not encode text in the selected encoding.")},
        {"an unknown encoding", QStringLiteral("text"), "no-such-encoding", true, false,
            QStringLiteral("Could not encode text in the selected encoding.")},
        {"no temporary folder", QStringLiteral("text"), "UTF-8", false, false,
            QStringLiteral("Could not access temporary directory.")},
        {"a full disk", QString(128 * 1024, QLatin1Char('x')), "UTF-8", true, true, {}},
    };
    const QString notes = volume.write(QStringLiteral("notes.txt"), "as it was");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each case; its destructor restores the folders at the end of the round.
        ContentsTemporaryFolder temporary(c.temporaryFolder ? std::optional<QString>(work) : std::nullopt);
        // The volume is filled after notes.txt has been written, so the original is intact and
        // only the new contents lack space.
        if (c.diskFull)
            volume.fill(QStringLiteral("filler"));
        const QString failure = saveContents(*makeOperation(), notes, c.text, c.encoding);
        if (c.failure.isEmpty())
            EXPECT_FALSE(failure.isEmpty());
        else
            EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(fileContents(notes), "as it was");
        EXPECT_EQ(folderEntries(work), QStringList {}) << "nothing staged";
        // The listing must show no half-written file next to the original; the filler appears only
        // in the case that made it.
        const QStringList onVolume
            = c.diskFull ? QStringList {"filler", "notes.txt"} : QStringList {"notes.txt"};
        EXPECT_EQ(folderEntries(volume.path()), onVolume);
        // A failed save has changed nothing, so there must be nothing to undo.
        EXPECT_FALSE(window.undoManager.canUndo());
        // Frees the space again. In rounds without a filler, remove() just returns false.
        QFile::remove(volume.filePath(QStringLiteral("filler")));
    }
}
