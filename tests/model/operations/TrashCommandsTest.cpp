/*
 * Runs the trash commands (move to Trash, put back, delete, cut via Trash) on real files and
 * checks the disk, the trash records, the clipboard and the undo stack afterwards. Each test
 * creates operations on the fixture's window and mostly hands them to CommandRun, which spins the
 * event loop to the end and answers error questions on the way. Undo and redo start operations of
 * their own, which undoAndWait follows through the shared ProgressCenter. Small mounted volumes
 * and FileFaults supply the hard cases: an unusable Trash, a full disk, a refused delete.
 * Preferences, the trash question and the temporary item list are shared by the process, so
 * TearDown resets them.
 */
#include "model/operations/FileOperation.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/operations/ProgressCenter.h"
#include "model/operations/TrashContents.h"
#include "model/operations/UnpastedCutItems.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/Trash.h"
#include "support/OwnTrashes.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QUrl trashTestURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A volume of the test's own whose Trash the desktop cannot use (its ".Trash-$uid" is a file).
void refuseTrashOn(const PrivateVolume& volume)
{
    // A plain file under this name blocks the folder that would have to be there, so items of this
    // volume need another trash.
    volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
}

// Runs one command to its end, answering its error questions with `answer` and recording their titles.
struct CommandRun
{
    FileOperation::ErrorAnswer answer = FileOperation::ErrorAnswer::skip;
    // Grows over all runs of the same CommandRun, so a test that reuses one sees the titles of its
    // earlier runs too.
    QStringList errorTitles;

    bool operator()(const std::shared_ptr<FileOperation>& operation, const std::function<void()>& start)
    {
        bool finished = false;
        // Receiver for both connections and the timer: when it is destroyed on return they are
        // dropped, so no callback can reach these locals or `this` later.
        QObject context;
        QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
        bool errorUp = false;
        QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
            OperationProgress& progress = operation->operationProgress();
            const bool now = progress.noAccess();
            // The changed signal can fire several times while one question is open. Only the step
            // from no question to question counts: noAccess values of false, true, true, false,
            // true record two titles and send two answers.
            if (now && !errorUp) {
                errorTitles.append(progress.errorTitle());
                // Answered from the event loop and not inside the signal, so the operation is not
                // re-entered while it is still reporting the change.
                QTimer::singleShot(0, &context, [operation, this] { operation->answerError(answer); });
            }
            errorUp = now;
        });
        // Started after the connections are made, so a signal sent during the start is not lost.
        start();
        return waitUntil([&] { return finished; }, 60s);
    }
};

// Each test has a home Trash and a private trash of its own.
class TrashCommandsTest : public ::testing::Test
{
protected:
    // Resets state that outlives the fixture. The preferences are set to true without reading
    // their former value, so tests can rely on both being on unless they change them.
    void TearDown() override
    {
        FileFaults::reset();
        Preferences::shared().setCutViaTrash(true);
        Preferences::shared().setUsePrivateTrash(true);
        FileOperation::setTrashQuestion({});
        temporaryItemURLs().clear();
    }

    std::shared_ptr<FileOperation> makeOperation() { return FileOperation::create(&window); }
    QString homeTrashFiles() const { return trashes.homeTrashFiles; }
    QString homeTrashInfo() const { return trashes.homeTrashInfo; }

    // Runs the window's undo (or redo) and waits until its operation has ended.
    void undoAndWait(bool redo = false)
    {
        if (redo)
            window.undoManager.redo();
        else
            window.undoManager.undo();
        // Waits for the whole list to be empty, so no other operation may be running. A failed
        // ASSERT here leaves just this function; the calling test goes on.
        ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        // The operation's end on the main queue comes after its entry is gone.
        spinEventLoop(50ms);
    }

    TempDir dir;
    // Built from `dir`, so it must stay declared after it; `privateTrash` below depends on this
    // member in the same way.
    OwnTrashes trashes {dir};
    States window;
    const QString privateTrash = trashes.privateTrash;
};

} // namespace

TEST_F(TrashCommandsTest, moveToTrashUndoPutsBackExactlyWhatWentAndRedoTrashesItAgain)
{
    const QString a = dir.write(QStringLiteral("work/a.txt"), "alpha");
    const QString b = dir.write(QStringLiteral("work/sub/b.txt"), "bravo");
    const QString ours = dir.write(QStringLiteral("work/ours.tmp"), "temporary");
    // Marks the file as one of the application's own temporary items, which the command must
    // refuse.
    temporaryItemURLs().append(trashTestURL(ours));

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        // The refused item stands between the other two, so b.txt going to the Trash shows that
        // skipping an error does not end the command.
        operation->moveToTrash({trashTestURL(a), trashTestURL(ours), trashTestURL(b)});
    }));
    EXPECT_TRUE(operation->operationProgress().manyItems());
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"})
        << "our own temporary item is refused";
    EXPECT_TRUE(pathExists(ours));
    EXPECT_FALSE(pathExists(a));
    EXPECT_FALSE(pathExists(b));
    EXPECT_EQ(folderEntries(homeTrashFiles()), (QStringList {"a.txt", "b.txt"}));
    EXPECT_EQ(folderEntries(homeTrashInfo()), (QStringList {"a.txt.trashinfo", "b.txt.trashinfo"}));
    ASSERT_TRUE(window.undoManager.canUndo());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Move to Trash"));

    undoAndWait();
    EXPECT_EQ(fileContents(a), "alpha");
    EXPECT_EQ(fileContents(b), "bravo");
    EXPECT_TRUE(folderEntries(homeTrashFiles()).isEmpty());
    EXPECT_TRUE(folderEntries(homeTrashInfo()).isEmpty()) << "records leave with their items";
    // The refused item is not selected: undo covers the two items that were moved.
    EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {trashTestURL(a), trashTestURL(b)}));
    ASSERT_TRUE(window.undoManager.canRedo());

    // Redo must again leave the refused file alone and reuse the plain names, which are free
    // because undo emptied the Trash.
    undoAndWait(true);
    EXPECT_FALSE(pathExists(a));
    EXPECT_FALSE(pathExists(b));
    EXPECT_TRUE(pathExists(ours));
    EXPECT_EQ(folderEntries(homeTrashFiles()), (QStringList {"a.txt", "b.txt"}));
}

TEST_F(TrashCommandsTest, aSingleItemIsNotManyAndNothingTrashedLeavesNoUndo)
{
    const QString a = dir.write(QStringLiteral("one.txt"));
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    EXPECT_FALSE(operation->operationProgress().manyItems());
    EXPECT_TRUE(window.undoManager.canUndo());
    // Clears the first command's step, so the last check speaks about the second command alone.
    window.undoManager.removeAllActions();

    // The item vanished before its step: reported, and no undo step stays.
    auto second = makeOperation();
    ASSERT_TRUE(
        run(second, [&] { second->moveToTrash({trashTestURL(dir.filePath(QStringLiteral("gone.txt")))}); }));
    // `run` is reused, so this single title also shows that the first command raised no error.
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"});
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aVolumeWithoutAUsableTrashSendsItemsToThePrivateTrashAndUndoBringsThemBack)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // Its Trash folder is a link: not usable.
    volume.mkdir(QStringLiteral("elsewhere"));
    // The link leads to a real folder, so a move that followed it would succeed. The check that
    // `elsewhere` stays empty catches that.
    QFile::link(volume.filePath(QStringLiteral("elsewhere")),
        volume.filePath(QStringLiteral(".Trash-") + QString::number(::getuid())));
    const QString item = volume.write(QStringLiteral("docs/report.txt"), "report");

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(item)}); }));
    EXPECT_TRUE(run.errorTitles.isEmpty());
    EXPECT_FALSE(pathExists(item));
    // The item ends up in the private trash under its own name, without its `docs` folder.
    EXPECT_EQ(fileContents(privateTrash + "/report.txt"), "report");
    EXPECT_TRUE(folderEntries(volume.filePath(QStringLiteral("elsewhere"))).isEmpty());

    undoAndWait();
    EXPECT_EQ(fileContents(item), "report");
    EXPECT_TRUE(folderEntries(privateTrash).isEmpty());
}

TEST_F(TrashCommandsTest, withoutPrivateTrashTheUserDecidesAndNothingIsDeletedUnasked)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
    // With the private trash off as well, no trash is left for this volume and the question has to
    // be asked.
    Preferences::shared().setUsePrivateTrash(false);
    struct Case
    {
        FileOperation::TrashAnswer answer;
        // Whether both files must still exist after the answer; deleteAll is the one case where
        // they go.
        bool itemsStay;
    };
    for (const Case& c :
        {Case {FileOperation::TrashAnswer::skip, true}, Case {FileOperation::TrashAnswer::cancel, true},
            Case {FileOperation::TrashAnswer::deleteAll, false}}) {
        // Written anew in each pass, because a pass that deletes leaves nothing for the next.
        const QString first = volume.write(QStringLiteral("a.txt"), "a");
        const QString second = volume.write(QStringLiteral("b.txt"), "b");
        int questions = 0;
        // The function refers to locals of this pass, so it must not be called after it; the next
        // pass replaces it and TearDown clears it after the last.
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
        // Skip settles one item, so two items bring two questions. Cancel and deleteAll settle the
        // whole command with the first.
        EXPECT_EQ(questions, c.answer == FileOperation::TrashAnswer::skip ? 2 : 1) << int(c.answer);
        EXPECT_EQ(pathExists(first), c.itemsStay) << int(c.answer);
        EXPECT_EQ(pathExists(second), c.itemsStay) << int(c.answer);
        EXPECT_FALSE(window.undoManager.canUndo()) << "nothing went to a trash";
    }
}

TEST_F(TrashCommandsTest, putBackNeverReplacesWhatTookThePlaceAgain)
{
    const QString a = dir.write(QStringLiteral("keep/a.txt"), "old");
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    // Takes the former place while the old file is in the Trash, so undo finds it occupied.
    dir.write(QStringLiteral("keep/a.txt"), "new");

    undoAndWait();
    EXPECT_EQ(fileContents(a), "new");
    EXPECT_EQ(fileContents(homeTrashFiles() + "/a.txt"), "old");
    // The record stays along with the item, so the file in the Trash still has its former place on
    // record.
    EXPECT_EQ(folderEntries(homeTrashInfo()), QStringList {"a.txt.trashinfo"});
}

TEST_F(TrashCommandsTest, putBackAcrossVolumesMergesIntoAFolderThatExistsAgainAndSkipsExistingFiles)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // As the private trash holds it, on the startup volume.
    dir.write(QStringLiteral("private-trash/Photos/one.jpg"), "one");
    // Present on both sides with different contents, so the checks can tell which copy survived,
    // while one.jpg exists only in the trash.
    dir.write(QStringLiteral("private-trash/Photos/two.jpg"), "two from trash");
    volume.write(QStringLiteral("Photos/two.jpg"), "two again");

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        // The pair is the place in the trash first, then the former place.
        operation->putBack({{trashTestURL(privateTrash + "/Photos"),
            trashTestURL(volume.filePath(QStringLiteral("Photos")))}});
    }));
    EXPECT_TRUE(run.errorTitles.isEmpty());
    EXPECT_EQ(fileContents(volume.filePath(QStringLiteral("Photos/one.jpg"))), "one");
    EXPECT_EQ(fileContents(volume.filePath(QStringLiteral("Photos/two.jpg"))), "two again");
    EXPECT_EQ(fileContents(privateTrash + "/Photos/two.jpg"), "two from trash")
        << "the skipped file stays in the trash";
}

TEST_F(TrashCommandsTest, pastingAnItemOutOfTheTrashTakesItsRecordAlong)
{
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    // Trashed directly and not by a command, so the window has no undo step and the record is
    // there for the move to clean up.
    const QString placed = Trash::moveToTrash(a);
    const QString target = dir.mkdir(QStringLiteral("target"));
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        operation->move({{trashTestURL(placed), trashTestURL(target + "/a.txt")}});
    }));
    EXPECT_EQ(fileContents(target + "/a.txt"), "a");
    EXPECT_TRUE(folderEntries(homeTrashInfo()).isEmpty());
}

TEST_F(TrashCommandsTest, deleteRemovesTreesWithoutFollowingLinksAndRefusesOurOwnItems)
{
    const QString outside = dir.write(QStringLiteral("outside/precious.txt"), "precious");
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << dir.write(QStringLiteral("del/f%1/deep/file.txt").arg(i), "x");
    // Sits inside f0, one of the folders to be deleted. The link itself must go while the folder
    // it leads to keeps its file.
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
    EXPECT_EQ(folderEntries(dir.filePath(QStringLiteral("del"))), QStringList {"ours.tmp"});
    EXPECT_EQ(fileContents(outside), "precious");
    // Eight folders and the refused file make 9: a skipped item still counts as a finished unit,
    // so the progress reaches its end.
    EXPECT_EQ(operation->operationProgress().progress.completedUnitCount(), 9);
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aFolderThatCannotBeEmptiedIsReportedNotCountedAsDeleted)
{
    // `folder` holds the path of the file that was written, so the last check is that the
    // innermost file survived.
    const QString folder = dir.write(QStringLiteral("stuck/inner/file.txt"), "x");
    // The fault is on the file two levels down, while the command is given `stuck`, so the error
    // has to come up from inside the tree.
    FileFaults::deny(dir.filePath(QStringLiteral("stuck/inner/file.txt")), EACCES);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(
        operation, [&] { operation->deleteItems({trashTestURL(dir.filePath(QStringLiteral("stuck")))}); }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while deleting"});
    EXPECT_TRUE(pathExists(folder));
}

TEST_F(TrashCommandsTest, cutViaTrashPutsTheTrashPlacesOnTheClipboardAndUndoPastesBack)
{
    const QString a = dir.write(QStringLiteral("cut/a.txt"), "a");
    const QString b = dir.write(QStringLiteral("cut/b.txt"), "b");
    // Left over from an earlier plain cut; the new cut must clear it, or a later paste would move
    // it too.
    cutItems() = {trashTestURL(dir.filePath(QStringLiteral("older")))};
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->cutViaTrash({trashTestURL(a), trashTestURL(b)}, false); }));
    const QList<QUrl> trashed {
        trashTestURL(homeTrashFiles() + "/a.txt"), trashTestURL(homeTrashFiles() + "/b.txt")};
    EXPECT_EQ(Pasteboard::general().fileURLs(), trashed);
    // The clipboard holds the places in the Trash without the cut mark. The link back to the
    // former places is kept in cutToTrashItems, as pairs of former place and trash place.
    EXPECT_FALSE(Pasteboard::general().isCut());
    EXPECT_TRUE(cutItems().isEmpty());
    EXPECT_EQ(cutToTrashItems(),
        (QList<QPair<QUrl, QUrl>> {{trashTestURL(a), trashed[0]}, {trashTestURL(b), trashed[1]}}));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Cut via Trash"));

    undoAndWait();
    EXPECT_EQ(fileContents(a), "a");
    EXPECT_EQ(fileContents(b), "b");
    // Once undone, the items are no longer pending as cut, or they would still be tied to places
    // in the Trash that are now empty.
    EXPECT_TRUE(cutToTrashItems().isEmpty());
    EXPECT_TRUE(folderEntries(homeTrashInfo()).isEmpty());
}

TEST_F(TrashCommandsTest, aCutIsPlainWhereTheTrashIsNoPlaceForIt)
{
    const QString a = dir.write(QStringLiteral("plain/a.txt"));
    // Not a file URL, so there is no local path to trash. In the table it stands beside an
    // ordinary item, and one such item makes the whole cut plain.
    const QUrl device(QStringLiteral("idevice://0000-1111/DCIM/IMG_1.JPG"));
    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        bool isInTrash;
        bool cutViaTrashSetting;
        bool plain;
    };
    // The first row is the base case and the one that goes via the Trash. The others each change
    // one thing about it, so a failure names the condition that broke.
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
    // Started without CommandRun: the checks follow at once, as a plain cut has marked the items
    // by the time the call returns.
    makeOperation()->cutViaTrash({trashTestURL(a)}, false);
    EXPECT_EQ(cutItems(), QList<QUrl> {trashTestURL(a)});
    EXPECT_TRUE(Pasteboard::general().isCut());
    EXPECT_TRUE(pathExists(a));
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aFullDiskDuringTheMoveLeavesTheItemInPlaceAndTheTrashClean)
{
    const QString a = dir.write(QStringLiteral("full/a.txt"), "a");
    // Turned off so that the private trash cannot take the item and hide the failure.
    Preferences::shared().setUsePrivateTrash(false);
    // The fault is on the folder for the items and not on the one for the records, so a record may
    // already be written when the move fails. The check on homeTrashInfo shows that none is left
    // behind.
    FileFaults::deny(homeTrashFiles(), ENOSPC);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->moveToTrash({trashTestURL(a)}); }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving to trash"});
    EXPECT_EQ(fileContents(a), "a");
    EXPECT_TRUE(folderEntries(homeTrashInfo()).isEmpty());
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(TrashCommandsTest, aFullPrivateTrashVolumeLeavesTheItemWholeWhereItWas)
{
    PrivateVolume source;
    PrivateVolume small("256k");
    ASSERT_TRUE(source.isMounted() && small.isMounted());
    // Pushes the items of `source` to the private trash, which the next lines place on the small
    // volume.
    refuseTrashOn(source);
    const QString fullTrash = small.mkdir(QStringLiteral("private-trash"));
    workingFolders().setPrivateTrashFolderURL(trashTestURL(fullTrash));
    // 192 * 1024 = 196608 bytes, less than the 256k the small volume is made with; the filler is
    // what takes the room away.
    const QByteArray contents(192 * 1024, 'b');
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut via Trash" : "move to Trash");
        // Both commands go through the same move between volumes, so the second pass repeats the
        // setup with the cut.
        const QString item = source.write(QStringLiteral("docs/big.bin"), contents);
        small.fill(QStringLiteral("filler"));
        // A marker: if it is still there afterwards, the failed cut did not touch the clipboard.
        Pasteboard::general().writeText(QStringLiteral("before"));
        auto operation = makeOperation();
        CommandRun run;
        ASSERT_TRUE(run(operation, [&] {
            if (cut)
                operation->cutViaTrash({trashTestURL(item)}, false);
            else
                operation->moveToTrash({trashTestURL(item)});
        }));
        EXPECT_EQ(fileContents(item), contents);
        EXPECT_EQ(folderEntries(fullTrash), QStringList {}) << "nothing half-written in the trash";
        // Looks at the volume's root as well, where a partial copy outside the trash folder would
        // show up.
        EXPECT_EQ(folderEntries(small.path()), (QStringList {"filler", "private-trash"}));
        EXPECT_FALSE(window.undoManager.canUndo());
        EXPECT_TRUE(cutToTrashItems().isEmpty());
        EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("before"));
        // Removed so that the next pass can fill the volume again under the same name.
        QFile::remove(small.filePath(QStringLiteral("filler")));
    }
}

TEST_F(TrashCommandsTest, aFullVolumeDuringPutBackKeepsTheItemInTheTrash)
{
    PrivateVolume volume("256k");
    ASSERT_TRUE(volume.isMounted());
    const QByteArray contents(192 * 1024, 'p');
    // As the private trash holds an item of that volume, on the startup volume.
    dir.write(QStringLiteral("private-trash/big.bin"), contents);
    // The folder exists but the file does not, so the put back fails for lack of room and not
    // because the place is taken. The folder is made before the filler takes the space.
    const QString former = volume.mkdir(QStringLiteral("docs")) + QStringLiteral("/big.bin");
    volume.fill(QStringLiteral("filler"));

    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        operation->putBack({{trashTestURL(privateTrash + "/big.bin"), trashTestURL(former)}});
    }));
    EXPECT_EQ(run.errorTitles, QStringList {"Error while moving items from trash"});
    // The contents are compared in full, since the copy in the trash is the only one left and must
    // not be cut short.
    EXPECT_EQ(fileContents(privateTrash + "/big.bin"), contents);
    EXPECT_EQ(folderEntries(volume.filePath(QStringLiteral("docs"))), QStringList {})
        << "nothing half-written at the former place";
    EXPECT_FALSE(window.undoManager.canUndo()) << "nothing was put back";
}

TEST_F(TrashCommandsTest, unpastedCutItemsLeaveThePrivateTrashAndThoseInTheDesktopTrashStayCut)
{
    PrivateVolume volume;
    ASSERT_TRUE(volume.isMounted());
    // Splits the cut in two: away.txt cannot use its own volume's Trash and goes to the private
    // one, while home.txt goes to the home Trash.
    refuseTrashOn(volume);
    const QString away = volume.write(QStringLiteral("cut/away.txt"), "away");
    const QString home = dir.write(QStringLiteral("cut/home.txt"), "home");
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] {
        operation->cutViaTrash({trashTestURL(away), trashTestURL(home)}, false);
    }));
    const QUrl homeTrashed = trashTestURL(homeTrashFiles() + "/home.txt");
    // ASSERT, because the checks below mean nothing unless the two items really went to different
    // trashes.
    ASSERT_EQ(Pasteboard::general().fileURLs(),
        (QList<QUrl> {trashTestURL(privateTrash + "/away.txt"), homeTrashed}));

    const UnpastedCutItems outcome = returnUnpastedCutItems(true);
    // Reports the former place and not the place in the trash.
    EXPECT_EQ(outcome.returned, QList<QUrl> {trashTestURL(away)});
    EXPECT_TRUE(outcome.kept.isEmpty());
    EXPECT_EQ(fileContents(away), "away");
    EXPECT_EQ(folderEntries(privateTrash), QStringList {});
    EXPECT_EQ(fileContents(homeTrashed.toLocalFile()), "home");
    // The returned item has left the list and the other keeps its pair, so the list and the
    // clipboard checked next agree on what is still cut.
    EXPECT_EQ(cutToTrashItems(), (QList<QPair<QUrl, QUrl>> {{trashTestURL(home), homeTrashed}}));
    EXPECT_EQ(Pasteboard::general().fileURLs(), QList<QUrl> {homeTrashed})
        << "what is still cut can be pasted";
}

TEST_F(TrashCommandsTest, anUnpastedCutItemThatDoesNotFitStaysWholeInThePrivateTrash)
{
    PrivateVolume volume("256k");
    ASSERT_TRUE(volume.isMounted());
    refuseTrashOn(volume);
    const QByteArray contents(192 * 1024, 'c');
    const QString item = volume.write(QStringLiteral("cut/big.bin"), contents);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->cutViaTrash({trashTestURL(item)}, false); }));
    ASSERT_EQ(cutToTrashItems().size(), 1);
    // Filled after the cut, which has just freed the item's own space; a filler written earlier
    // would have left that room open for the return.
    volume.fill(QStringLiteral("filler"));

    const UnpastedCutItems outcome = returnUnpastedCutItems(false);
    EXPECT_TRUE(outcome.returned.isEmpty());
    // An item that could not go back is reported as a pair of former place and present place, so
    // the caller can tell where it now is.
    EXPECT_EQ(outcome.kept,
        (QList<QPair<QUrl, QUrl>> {{trashTestURL(item), trashTestURL(privateTrash + "/big.bin")}}));
    EXPECT_EQ(fileContents(privateTrash + "/big.bin"), contents);
    EXPECT_EQ(folderEntries(volume.filePath(QStringLiteral("cut"))), QStringList {})
        << "nothing half-written at the former place";
    // The list is emptied although the item was not returned, so after this call `kept` is what
    // still names its two places.
    EXPECT_TRUE(cutToTrashItems().isEmpty());
}

TEST_F(TrashCommandsTest, trashingAndDeletingThroughALinkedFolderDropTheSidebarsIdentityForIt)
{
    dir.mkdir(QStringLiteral("real"));
    const QString via = dir.symlink(dir.filePath(QStringLiteral("real")), QStringLiteral("via"));
    // A reference to the shared map and not a copy: the entries added here are seen by the
    // commands, and the one that remains is removed at the end.
    QMap<QString, QUrl>& prefixes = DirTree::shared().prefixes;
    const QString plain = dir.mkdir(QStringLiteral("plain/kept"));
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "delete" : "move to Trash");
        const QString linked = dir.mkdir(QStringLiteral("real/inner"));
        const QString throughLink = via + QStringLiteral("/inner");
        // The key is the path through the link and the value is the real folder, so the two
        // differ. For `plain` both name the same folder, which is the case that must be kept.
        prefixes.insert(hashPrefix(QUrl::fromLocalFile(throughLink + "/")), QUrl::fromLocalFile(linked));
        prefixes.insert(hashPrefix(QUrl::fromLocalFile(plain + "/")), QUrl::fromLocalFile(plain));
        auto operation = makeOperation();
        CommandRun run;
        ASSERT_TRUE(run(operation, [&] {
            const QList<QUrl> urls {trashTestURL(throughLink), trashTestURL(plain)};
            if (remove)
                operation->deleteItems(urls);
            else
                operation->moveToTrash(urls);
        }));
        EXPECT_FALSE(pathExists(linked));
        EXPECT_FALSE(prefixes.contains(hashPrefix(QUrl::fromLocalFile(throughLink + "/"))));
        EXPECT_TRUE(prefixes.contains(hashPrefix(QUrl::fromLocalFile(plain + "/"))))
            << "a place without links keeps its identity";
        // Both commands take this folder away, so it is made again for the next pass; real/inner
        // is made at the start of each pass.
        dir.mkdir(QStringLiteral("plain/kept"));
    }
    prefixes.remove(hashPrefix(QUrl::fromLocalFile(plain + "/")));
}

// Items in the Trash whose names are not UTF-8, beside their look-alikes: each is listed as itself,
// and emptying removes them all.
TEST_F(TrashCommandsTest, itemsInTheTrashWhoseNamesAreNotUtf8AreListedAndEmptiedAsThemselves)
{
    // The byte 0xE9 opens a three-byte sequence in UTF-8 and nothing follows it here, so the name
    // cannot be decoded as UTF-8. The file is written straight into the Trash folder, without a
    // record.
    const QString item = dir.write(QStringLiteral("data/Trash/files/") + decodedFileName("caf\xe9"), "item");
    // A second file whose real name is the text shown for the first. The two look the same on
    // screen but differ in bytes, so mixing them up would list or delete one of them twice.
    const QString lookAlike
        = dir.write(QStringLiteral("data/Trash/files/") + displayedFileName(decodedFileName("caf\xe9")), "look-alike");
    // Keeps the entries of the test's own home Trash, as the listing may hold others. The paths
    // are compared as encoded bytes, which tell the two names apart, and sorted so that the
    // listing order does not matter.
    const auto inHomeTrash = [&](const QList<QUrl>& urls) {
        QList<QByteArray> paths;
        for (const QUrl& url : urls)
            if (localFilePath(url).startsWith(homeTrashFiles() + u'/'))
                paths.append(encodedFileName(localFilePath(url)));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    QList<QByteArray> expected {encodedFileName(item), encodedFileName(lookAlike)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inHomeTrash(trashContents()), expected);
    const QList<QUrl> emptied = listTrashForEmptying();
    EXPECT_EQ(inHomeTrash(emptied), expected);

    // Only the test's own entries are deleted, so whatever else the listing found is left alone.
    QList<QUrl> ours;
    for (const QUrl& url : emptied)
        if (localFilePath(url).startsWith(homeTrashFiles() + u'/'))
            ours.append(url);
    auto operation = makeOperation();
    CommandRun run;
    ASSERT_TRUE(run(operation, [&] { operation->deleteItems(ours); }));
    EXPECT_TRUE(run.errorTitles.isEmpty());
    // Both must be gone: if the first name were turned into its displayed form on the way, the
    // look-alike would be removed and this file would remain.
    EXPECT_FALSE(pathExists(item));
    EXPECT_FALSE(pathExists(lookAlike));
}
