/*
 * Runs the trash, delete, cut and put-back commands against real files in temporary folders and
 * mounted volumes, then compares what is left on disk. A test writes its files, creates an
 * operation bound to the fixture's window, and lets CommandRun start it and turn the event loop
 * until it has finished. Undo steps land in that window's undo manager, so undo and redo are
 * driven from there. The cut lists, preferences, trash question and injected faults are shared by
 * the whole process, which is why the fixture resets them around the tests.
 */
#include "operations/FileOperation.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ProgressCenter.h"
#include "platform/FileRoutines.h"
#include "platform/Pasteboard.h"
#include "platform/Trash.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

bool trashTestExists(const QString& path)
{
    // lstat looks at a link itself rather than its target, so a link whose target is gone still
    // counts as existing.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QByteArray trashTestRead(const QString& path)
{
    QFile file(path);
    // The marker keeps an unreadable file apart from an empty one, and makes a failed comparison
    // say which it was.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList trashTestEntries(const QString& folder)
{
    // Hidden and System entries are listed too, so a leftover dot file or broken link cannot slip
    // past an "is empty" check. Sorting by name lets the tests compare with fixed lists.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QUrl trashTestURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Runs one command to its end, answering its error questions with `answer` and recording their titles.
struct CommandRun
{
    FileOperation::ErrorAnswer answer = FileOperation::ErrorAnswer::skip;
    QStringList errorTitles;

    bool operator()(const std::shared_ptr<FileOperation>& operation, const std::function<void()>& start)
    {
        bool finished = false;
        // The lambdas below capture locals by reference. Using this object as their context cuts
        // the connections when the call returns, even if the operation lives on after a timeout.
        QObject context;
        QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
        // The changed signal can arrive several times while one error is up. Only the step from no
        // error to error records a title and sends an answer, so each question is counted once.
        bool errorUp = false;
        QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
            OperationProgress& progress = operation->operationProgress();
            const bool now = progress.noAccess();
            if (now && !errorUp) {
                errorTitles.append(progress.errorTitle());
                // The answer waits for the next turn of the event loop instead of being given from
                // inside the changed signal. The lambda holds the shared pointer, so the operation
                // is still alive by then.
                QTimer::singleShot(0, &context, [operation, this] { operation->answerError(answer); });
            }
            errorUp = now;
        });
        // Starts only after both connections are made, so a signal sent from within the start
        // itself is not missed.
        start();
        return waitUntil([&] { return finished; }, 60s);
    }
};

// Each test has a home Trash and a private trash of its own.
class TrashCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // The home Trash lies below XDG_DATA_HOME, so this keeps the tests out of the Trash of
        // whoever runs them. The expected paths in homeTrashFiles() and homeTrashInfo() build on
        // the same "data" folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        privateTrash = dir.mkdir(QStringLiteral("private-trash"));
        m_savedPrivateTrash = workingFolders().privateTrashFolderURL();
        workingFolders().setPrivateTrashFolderURL(trashTestURL(privateTrash));
        cutItems().clear();
        cutToTrashItems().clear();
    }
    void TearDown() override
    {
        FileFaults::reset();
        workingFolders().setPrivateTrashFolderURL(m_savedPrivateTrash);
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        Preferences::shared().setCutViaTrash(true);
        Preferences::shared().setUsePrivateTrash(true);
        // A test may have installed a handler that captures its own locals by reference; it must
        // not outlive that test.
        FileOperation::setTrashQuestion({});
        cutItems().clear();
        cutToTrashItems().clear();
        temporaryItemURLs().clear();
    }

    std::shared_ptr<FileOperation> makeOperation() { return FileOperation::create(&window); }
    QString homeTrashFiles() const { return dir.filePath(QStringLiteral("data/Trash/files")); }
    QString homeTrashInfo() const { return dir.filePath(QStringLiteral("data/Trash/info")); }

    // Runs the window's undo (or redo) and waits until its operation has ended.
    void undoAndWait(bool redo = false)
    {
        if (redo)
            window.undoManager.redo();
        else
            window.undoManager.undo();
        // An undo step starts an operation that goes on after the call returns, so its end is read
        // from the progress entries. A timeout fails the test but returns only from this helper.
        ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        // The operation's end on the main queue comes after its entry is gone.
        spinEventLoop(50ms);
    }

    TempDir dir;
    States window;
    QString privateTrash;

private:
    QByteArray m_savedDataHome;
    std::optional<QUrl> m_savedPrivateTrash;
};

} // namespace

TEST_F(TrashCommandsTest, moveToTrashUndoPutsBackExactlyWhatWentAndRedoTrashesItAgain)
{
    const QString a = dir.write(QStringLiteral("work/a.txt"), "alpha");
    const QString b = dir.write(QStringLiteral("work/sub/b.txt"), "bravo");
    const QString ours = dir.write(QStringLiteral("work/ours.tmp"), "temporary");
    // Being on this list is what makes the operation refuse the item.
    temporaryItemURLs().append(trashTestURL(ours));

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        // The refused item stands between the two others, so the test also shows that skipping an
        // error lets the rest go on.
        operation->moveToTrash({trashTestURL(a), trashTestURL(ours), trashTestURL(b)});
    }));
    EXPECT_TRUE(operation->operationProgress().manyItems());
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"})
        << "our own temporary item is refused";
    EXPECT_TRUE(trashTestExists(ours));
    EXPECT_FALSE(trashTestExists(a));
    EXPECT_FALSE(trashTestExists(b));
    EXPECT_EQ(trashTestEntries(homeTrashFiles()), (QStringList {"a.txt", "b.txt"}));
    EXPECT_EQ(trashTestEntries(homeTrashInfo()), (QStringList {"a.txt.trashinfo", "b.txt.trashinfo"}));
    ASSERT_TRUE(window.undoManager.canUndo());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Move to Trash"));

    undoAndWait();
    EXPECT_EQ(trashTestRead(a), "alpha");
    EXPECT_EQ(trashTestRead(b), "bravo");
    EXPECT_TRUE(trashTestEntries(homeTrashFiles()).isEmpty());
    EXPECT_TRUE(trashTestEntries(homeTrashInfo()).isEmpty()) << "records leave with their items";
    // Undo asks the window to select the items it brought back, in the order they were given and
    // without the refused one.
    EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {trashTestURL(a), trashTestURL(b)}));
    ASSERT_TRUE(window.undoManager.canRedo());

    undoAndWait(true);
    EXPECT_FALSE(trashTestExists(a));
    EXPECT_FALSE(trashTestExists(b));
    EXPECT_TRUE(trashTestExists(ours));
    // The names are free of number suffixes because the undo removed both the trashed files and
    // their records.
    EXPECT_EQ(trashTestEntries(homeTrashFiles()), (QStringList {"a.txt", "b.txt"}));
}

TEST_F(TrashCommandsTest, aSingleItemIsNotManyAndNothingTrashedLeavesNoUndo)
{
    const QString a = dir.write(QStringLiteral("one.txt"));
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    EXPECT_FALSE(operation->operationProgress().manyItems());
    EXPECT_TRUE(window.undoManager.canUndo());
    // Drops the first operation's step, so that the canUndo() check at the end speaks only for the
    // second one.
    window.undoManager.removeAllActions();

    // The item vanished before its step: reported, and no undo step stays.
    auto second = makeOperation();
    ASSERT_TRUE(
        run(second, [&] { second->moveToTrash({trashTestURL(dir.filePath(QStringLiteral("gone.txt")))}); }));
    // The same run served both operations, so this exact list also proves that the first one
    // raised no error.
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"});
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aVolumeWithoutAUsableTrashSendsItemsToThePrivateTrashAndUndoBringsThemBack)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // Its Trash folder is a link: not usable.
    volume.mkdir(QStringLiteral("elsewhere"));
    // A volume's own Trash carries the user id in its name, such as .Trash-1000 for user 1000. The
    // link target is checked below to have stayed empty, which shows that nothing was moved
    // through the link.
    QFile::link(volume.filePath(QStringLiteral("elsewhere")),
        volume.filePath(QStringLiteral(".Trash-") + QString::number(::getuid())));
    const QString item = volume.write(QStringLiteral("docs/report.txt"), "report");

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(item)}); }));
    EXPECT_TRUE(run.errorTitles.isEmpty());
    EXPECT_FALSE(trashTestExists(item));
    EXPECT_EQ(trashTestRead(privateTrash + "/report.txt"), "report");
    EXPECT_TRUE(trashTestEntries(volume.filePath(QStringLiteral("elsewhere"))).isEmpty());

    undoAndWait();
    EXPECT_EQ(trashTestRead(item), "report");
    EXPECT_TRUE(trashTestEntries(privateTrash).isEmpty());
}

TEST_F(TrashCommandsTest, withoutPrivateTrashTheUserDecidesAndNothingIsDeletedUnasked)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // A plain file under the name of the Trash folder stands in the way of creating that folder,
    // and with the private trash switched off no other place remains.
    volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
    Preferences::shared().setUsePrivateTrash(false);
    struct Case
    {
        FileOperation::TrashAnswer answer;
        bool itemsStay;
    };
    for (const Case& c :
        {Case {FileOperation::TrashAnswer::skip, true}, Case {FileOperation::TrashAnswer::cancel, true},
            Case {FileOperation::TrashAnswer::deleteAll, false}}) {
        // Written anew in each round, because the outcome of one answer must not decide what the
        // next one finds.
        const QString first = volume.write(QStringLiteral("a.txt"), "a");
        const QString second = volume.write(QStringLiteral("b.txt"), "b");
        int questions = 0;
        // The handler refers to this round's counter and case, so each round installs its own
        // before starting the operation.
        FileOperation::setTrashQuestion([&](const QString& message, const QString&, bool manyItems) {
            ++questions;
            EXPECT_EQ(message, QStringLiteral("Trash Is Unavailable for This Location"));
            EXPECT_TRUE(manyItems);
            return c.answer;
        });
        auto operation = makeOperation();
        CommandRun run;
        ASSERT_TRUE(run(operation, [&] {
            operation->moveToTrash({trashTestURL(first), trashTestURL(second)});
        }));
        // Skip settles one item only, so two items bring two questions. Cancel ends the command
        // and deleteAll covers the remaining items, so both ask once.
        EXPECT_EQ(questions, c.answer == FileOperation::TrashAnswer::skip ? 2 : 1) << int(c.answer);
        EXPECT_EQ(trashTestExists(first), c.itemsStay) << int(c.answer);
        EXPECT_EQ(trashTestExists(second), c.itemsStay) << int(c.answer);
        EXPECT_FALSE(window.undoManager.canUndo()) << "nothing went to a trash";
    }
}

TEST_F(TrashCommandsTest, putBackNeverReplacesWhatTookThePlaceAgain)
{
    const QString a = dir.write(QStringLiteral("keep/a.txt"), "old");
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    // A new file takes the old place while the trashed one still waits, so the undo finds its
    // destination occupied.
    dir.write(QStringLiteral("keep/a.txt"), "new");

    undoAndWait();
    EXPECT_EQ(trashTestRead(a), "new");
    EXPECT_EQ(trashTestRead(homeTrashFiles() + "/a.txt"), "old");
    // The record has to stay as long as its item does, since it holds the place the item came
    // from.
    EXPECT_EQ(trashTestEntries(homeTrashInfo()), QStringList {"a.txt.trashinfo"});
}

TEST_F(TrashCommandsTest, putBackAcrossVolumesMergesIntoAFolderThatExistsAgainAndSkipsExistingFiles)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // As the private trash holds it, on the startup volume.
    dir.write(QStringLiteral("private-trash/Photos/one.jpg"), "one");
    // The same name exists on both sides with different contents, so the checks can tell which of
    // the two survived. The other file, one.jpg, has no rival and must arrive.
    dir.write(QStringLiteral("private-trash/Photos/two.jpg"), "two from trash");
    volume.write(QStringLiteral("Photos/two.jpg"), "two again");

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        // The pairs run from the place in the trash to the place to restore. The Cut-via-Trash
        // list has them the other way round, with the former place first.
        operation->putBack({{trashTestURL(privateTrash + "/Photos"),
            trashTestURL(volume.filePath(QStringLiteral("Photos")))}});
    }));
    EXPECT_TRUE(run.errorTitles.isEmpty());
    EXPECT_EQ(trashTestRead(volume.filePath(QStringLiteral("Photos/one.jpg"))), "one");
    EXPECT_EQ(trashTestRead(volume.filePath(QStringLiteral("Photos/two.jpg"))), "two again");
    EXPECT_EQ(trashTestRead(privateTrash + "/Photos/two.jpg"), "two from trash")
        << "the skipped file stays in the trash";
}

TEST_F(TrashCommandsTest, pastingAnItemOutOfTheTrashTakesItsRecordAlong)
{
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    // Trashed directly rather than through an operation; the returned path is where the item now
    // lies, which may differ from its old name.
    const QString placed = Trash::moveToTrash(a);
    const QString target = dir.mkdir(QStringLiteral("target"));
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        // An ordinary move, not a put-back: the source lying in a Trash is enough for its
        // .trashinfo record to be removed as well.
        operation->move({{trashTestURL(placed), trashTestURL(target + "/a.txt")}});
    }));
    EXPECT_EQ(trashTestRead(target + "/a.txt"), "a");
    EXPECT_TRUE(trashTestEntries(homeTrashInfo()).isEmpty());
}

TEST_F(TrashCommandsTest, deleteRemovesTreesWithoutFollowingLinksAndRefusesOurOwnItems)
{
    const QString outside = dir.write(QStringLiteral("outside/precious.txt"), "precious");
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << dir.write(QStringLiteral("del/f%1/deep/file.txt").arg(i), "x");
    // Deleting the tree has to remove the link itself. Following it would empty the folder that
    // holds precious.txt.
    dir.symlink(dir.filePath(QStringLiteral("outside")), QStringLiteral("del/f0/link-to-outside"));
    const QString ours = dir.write(QStringLiteral("del/ours.tmp"));
    temporaryItemURLs().append(trashTestURL(ours));

    QList<QUrl> urls;
    for (int i = 0; i < 8; ++i)
        urls << trashTestURL(dir.filePath(QStringLiteral("del/f%1").arg(i)));
    urls << trashTestURL(ours);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->deleteItems(urls); }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while deleting"});
    EXPECT_EQ(trashTestEntries(dir.filePath(QStringLiteral("del"))), QStringList {"ours.tmp"});
    EXPECT_EQ(trashTestRead(outside), "precious");
    // Progress counts the items handed over, not the files inside them: eight folders plus the
    // refused item make nine, so a skipped item is counted as done too.
    EXPECT_EQ(operation->operationProgress().progress.completedUnitCount(), 9);
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aFolderThatCannotBeEmptiedIsReportedNotCountedAsDeleted)
{
    const QString folder = dir.write(QStringLiteral("stuck/inner/file.txt"), "x");
    // The fault sits on the innermost file, so neither of the two folders above it can be emptied.
    // Even so, one title is expected for the whole item, not one per level.
    FileFaults::deny(dir.filePath(QStringLiteral("stuck/inner/file.txt")), EACCES);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(
        operation, [&] { operation->deleteItems({trashTestURL(dir.filePath(QStringLiteral("stuck")))}); }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while deleting"});
    EXPECT_TRUE(trashTestExists(folder));
}

TEST_F(TrashCommandsTest, cutViaTrashPutsTheTrashPlacesOnTheClipboardAndUndoPastesBack)
{
    const QString a = dir.write(QStringLiteral("cut/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("cut/b.txt"), "b");
    // An entry left from an earlier plain cut, there to show that a cut via the Trash empties this
    // list.
    cutItems() = {trashTestURL(dir.filePath(QStringLiteral("older")))};
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->cutViaTrash({trashTestURL(a), trashTestURL(b)}, false); }));
    const QList<QUrl> trashed {
        trashTestURL(homeTrashFiles() + "/a.txt"), trashTestURL(homeTrashFiles() + "/b.txt")};
    EXPECT_EQ(Pasteboard::general().fileURLs(), trashed);
    // The clipboard offers the places in the Trash as an ordinary copy. That they came from a cut
    // is known only from cutToTrashItems(), which pairs each former place with its trashed one.
    EXPECT_FALSE(Pasteboard::general().isCut());
    EXPECT_TRUE(cutItems().isEmpty());
    EXPECT_EQ(cutToTrashItems(),
        (QList<QPair<QUrl, QUrl>> {{trashTestURL(a), trashed[0]}, {trashTestURL(b), trashed[1]}}));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Cut via Trash"));

    undoAndWait();
    EXPECT_EQ(trashTestRead(a), "a");
    EXPECT_EQ(trashTestRead(b), "b");
    // Once the files are back, the pairs would point at places in the Trash that no longer exist.
    EXPECT_TRUE(cutToTrashItems().isEmpty());
    EXPECT_TRUE(trashTestEntries(homeTrashInfo()).isEmpty());
}

TEST_F(TrashCommandsTest, aCutIsPlainWhereTheTrashIsNoPlaceForIt)
{
    const QString a = dir.write(QStringLiteral("plain/a.txt"));
    const QUrl device(QStringLiteral("idevice://0000-1111/DCIM/IMG_1.JPG"));
    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        bool isInTrash;
        bool cutViaTrashSetting;
        bool plain;
    };
    // The first row is the one case that goes through the Trash, and each later row changes one
    // condition. A single device item makes the whole cut plain, even beside a local file. The
    // cloud path is never created on disk.
    const Case cases[] = {
        {"ordinary item", {trashTestURL(a)}, false, true, false},
        {"shown in a Trash", {trashTestURL(a)}, true, true, true},
        {"setting off", {trashTestURL(a)}, false, false, true},
        {"with a device item", {trashTestURL(a), device}, false, true, true},
        {"cloud storage", {trashTestURL(dir.filePath(QStringLiteral("Library/CloudStorage/x")))}, false, true,
            true},
    };
    for (const Case& c : cases) {
        Preferences::shared().setCutViaTrash(c.cutViaTrashSetting);
        EXPECT_EQ(FileOperation::cutIsPlain(c.urls, c.isInTrash), c.plain) << c.name;
    }
    // A plain cut only marks the items, for the paste to move them.
    Preferences::shared().setCutViaTrash(false);
    // No waiting is needed here: a plain cut has marked its items by the time the call returns.
    makeOperation()->cutViaTrash({trashTestURL(a)}, false);
    EXPECT_EQ(cutItems(), QList<QUrl> {trashTestURL(a)});
    EXPECT_TRUE(Pasteboard::general().isCut());
    EXPECT_TRUE(trashTestExists(a));
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aFullDiskDuringTheMoveLeavesTheItemInPlaceAndTheTrashClean)
{
    const QString a = dir.write(QStringLiteral("full/a.txt"), "a");
    // Keeps the private trash from taking the item, so the failure has to surface as an error.
    Preferences::shared().setUsePrivateTrash(false);
    // Only the files folder fails. A record left behind in the info folder would therefore show up
    // in the check below.
    FileFaults::deny(homeTrashFiles(), ENOSPC);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"});
    EXPECT_EQ(trashTestRead(a), "a");
    EXPECT_TRUE(trashTestEntries(homeTrashInfo()).isEmpty());
    EXPECT_FALSE(window.undoManager.canUndo());
}
