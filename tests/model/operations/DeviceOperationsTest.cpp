#include "model/operations/FileOperation.h"
#include "model/operations/TrashWork.h"

#include "OperationTestSupport.h"
#include "model/devices/DeviceFiles.h"
#include "model/devices/IDeviceManager.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "support/FolderAfcClient.h"
#include "support/OwnTrashes.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace opstest;

// Copies, moves and renames between this computer and an iOS device whose file service is a
// local folder ("phone").
class DeviceOperationsTest : public ::testing::Test
{
protected:
    static constexpr const char* udid = "00008030-00BB";

    // Tests also call this halfway through to plug the device back in. The folders and their files
    // stay, but `afc` becomes a new client, so faults set on the old one no longer apply and
    // `calledOnMainThread` then covers just the calls made since.
    void SetUp() override
    {
        phone = dir.mkdir("phone");
        local = dir.mkdir("local");
        afc = std::make_shared<FolderAfcClient>(phone);
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = QString::fromLatin1(udid);
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }
    // The device manager is shared by the whole process, so the device has to leave it before the
    // next test registers its own. Some tests have already disconnected it by now, which makes
    // this a second call for the same udid.
    void TearDown() override { IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid)); }

    static QUrl on(const QString& path)
    {
        return QUrl(QStringLiteral("idevice://%1%2").arg(QLatin1String(udid), path));
    }

    // Runs a copy or a move to its end.
    std::shared_ptr<FileOperation> run(const PairList& pairs, bool move, Answerer& answers)
    {
        // Each call gets its own operation, but all of them share `window`, so undo steps of
        // successive runs gather there until a test clears them. The operation is returned so that
        // a caller can read its progress after the end.
        auto operation = FileOperation::create(&window);
        EXPECT_TRUE(runToEnd(
            operation, [&] { move ? operation->move(pairs) : operation->copy(pairs); }, answers));
        return operation;
    }

    // Returns whether the item was renamed. The `FileOperation` is a temporary that is gone once
    // its statement ends, so the result comes through the callback alone.
    bool rename(const QUrl& from, const QUrl& to)
    {
        // Empty means no answer yet, which is different from an answer of false. Without that
        // difference the wait below could not tell a refused rename from one still under way.
        std::optional<bool> outcome;
        FileOperation(&window).rename(from, to, true, [&](bool renamed) { outcome = renamed; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10s));
        return outcome.value_or(false);
    }

    // Undo whose work refuses: waits for the work (on the global queue) and its end on the interface
    // thread, after which nothing is left to redo.
    void undoThatKeepsEverything()
    {
        window.undoManager.undo();
        // The order matters: the work has to finish first, since only then is its end queued for
        // the interface thread, and the short spin of the event loop delivers it.
        DispatchQueue::global().waitUntilIdle();
        spinEventLoop(50ms);
        EXPECT_FALSE(window.undoManager.canRedo()) << "nothing was undone";
    }

    // Recreates the two roots at the same paths, so `phone`, `local` and the client that serves
    // `phone` stay valid between the cases of a test.
    void emptyBothSides()
    {
        QDir(phone).removeRecursively();
        QDir(local).removeRecursively();
        dir.mkdir("phone");
        dir.mkdir("local");
    }

    // No item under construction was left behind anywhere.
    void expectNoStagingLeft()
    {
        // The keys are paths relative to the root, so a hidden item is found by a leading dot at
        // the top level and by `/.` further down. Any hidden item counts as a leftover, which
        // means that a test using this check must not create dot files of its own.
        for (const QString& root : {phone, local}) {
            for (const QString& item : itemsBelow(root).keys())
                EXPECT_FALSE(item.contains(QStringLiteral(".arvenzo-")) || item.contains(QStringLiteral("/."))
                    || item.startsWith(u'.'))
                    << item.toStdString();
        }
    }

    // Declared first and therefore destroyed last: `window`, with its undo steps, and the client
    // go while the folders they refer to still exist.
    TempDir dir;
    QString phone;
    QString local;
    std::shared_ptr<FolderAfcClient> afc;
    // Stands for the window that started the operations: it receives their undo steps, the URLs to
    // select and the errors to show.
    States window;
};

// Sends a folder tree and a single file through each pairing of copy or move with either
// direction, then undoes it. Both items go in one operation, so the progress total, the selection
// and the undo step must cover them together.
TEST_F(DeviceOperationsTest, copiesAndMovesEitherWayWithProgressTheSelectionAndUndo)
{
    struct Case
    {
        const char* what;
        bool move;
        bool toDevice;
    };
    const Case cases[] = {
        {"copy to the device", false, true},
        {"copy from the device", false, false},
        {"move to the device", true, true},
        {"move from the device", true, false},
    };
    // `itemsBelow` gives the bytes of a file and the word `dir` for a folder. That way the
    // comparison also notices a lost empty folder, which a check of file contents alone would
    // miss.
    const QMap<QString, QByteArray> tree {
        {"a.txt", "alpha"}, {"sub", "dir"}, {"sub/b.bin", QByteArray(3 << 20, 'b')}, {"sub/empty", "dir"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyBothSides();
        const QString from = c.toDevice ? local : phone;
        const QString to = c.toDevice ? phone : local;
        // `dir.write` takes a path relative to the temporary folder, while `from` is absolute, so
        // only its last part, `phone` or `local`, is passed on. Missing parent folders are created
        // by the write.
        dir.write(QFileInfo(from).fileName() + "/One/a.txt", "alpha");
        dir.write(QFileInfo(from).fileName() + "/One/sub/b.bin", QByteArray(3 << 20, 'b'));
        dir.mkdir(QFileInfo(from).fileName() + "/One/sub/empty");
        dir.write(QFileInfo(from).fileName() + "/photo.jpg", "jpeg");
        // Exactly one of the two sides is a device URL in each case. Both helpers take the same
        // path and choose the form by direction, so the code below is the same for all four cases.
        const auto source = [&](const QString& path) { return c.toDevice ? url(local + path) : on(path); };
        const auto target = [&](const QString& path) { return c.toDevice ? on(path) : url(local + path); };

        Answerer answers;
        auto operation = run({{source("/One"), target("/One")}, {source("/photo.jpg"), target("/photo.jpg")}},
            c.move, answers);
        EXPECT_EQ(answers.fileQuestions + answers.folderQuestions + answers.errorQuestions, 0);
        EXPECT_EQ(itemsBelow(to + "/One"), tree);
        EXPECT_EQ(readAll(to + "/photo.jpg"), "jpeg");
        // With a copy both items are still at the source, so the emptiness of that side must equal
        // `c.move`.
        EXPECT_EQ(entriesOf(from).isEmpty(), c.move) << "a move takes exactly what it copied";
        expectNoStagingLeft();
        const OperationProgress& progress = operation->operationProgress();
        // The total is counted in bytes of file content: 5 for `alpha`, 3,145,728 for `b.bin` and
        // 4 for `jpeg`, which makes 3,145,737. The folders add nothing.
        EXPECT_EQ(progress.progress.totalUnitCount(), 5 + (3 << 20) + 4);
        EXPECT_EQ(progress.progress.completedUnitCount(), progress.progress.totalUnitCount());
        EXPECT_EQ(window.pendingSelectURLs, (QList<QUrl> {target("/One"), target("/photo.jpg")}));
        // Device calls can block for a long time, so they have to stay off the interface thread;
        // the client records it if one arrives there.
        EXPECT_FALSE(afc->calledOnMainThread);

        // Undo takes the items back where they came from, or away again.
        ASSERT_TRUE(undoStepAndWait(window, false, [&] { return !exists(to + "/photo.jpg"); }));
        EXPECT_EQ(readAll(from + "/photo.jpg"), "jpeg");
        EXPECT_EQ(itemsBelow(from + "/One"), tree);
        EXPECT_FALSE(exists(to + "/One"));
        expectNoStagingLeft();
        // The undo leaves a step to redo. It is dropped here because the next case empties both
        // folders, and a step about items that are gone must not mix with that case's own.
        window.undoManager.removeAllActions();
    }
}

// Copies a file onto a name that is already taken and answers the one question it raises. Skipping
// must leave `old` at the target, replacing must put `new` there, and the source keeps its content
// either way.
TEST_F(DeviceOperationsTest, aTakenNameAsksAndOnlyTheAnswerReplaces)
{
    struct Case
    {
        const char* what;
        bool toDevice;
        FileOperation::FileAnswer answer;
        QByteArray atTarget;
    };
    const Case cases[] = {
        {"to the device, skipped", true, FileOperation::FileAnswer::skip, "old"},
        {"to the device, replaced", true, FileOperation::FileAnswer::replace, "new"},
        {"from the device, skipped", false, FileOperation::FileAnswer::skip, "old"},
        {"from the device, replaced", false, FileOperation::FileAnswer::replace, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = c.toDevice ? local : phone;
        const QString to = c.toDevice ? phone : local;
        // Both files are written again for each case. A replacing case leaves `new` at its target,
        // which would otherwise hide whether the following case changed anything.
        dir.write(QFileInfo(from).fileName() + "/n.txt", "new");
        dir.write(QFileInfo(to).fileName() + "/n.txt", "old");
        Answerer answers;
        answers.file = [&](FileOperation& asked) { asked.answerFileConflict(c.answer, false); };
        const QUrl source = c.toDevice ? url(local + "/n.txt") : on("/n.txt");
        const QUrl target = c.toDevice ? on("/n.txt") : url(local + "/n.txt");
        run({{source, target}}, false, answers);
        EXPECT_EQ(answers.fileQuestions, 1);
        EXPECT_EQ(readAll(to + "/n.txt"), c.atTarget);
        EXPECT_EQ(readAll(from + "/n.txt"), "new");
        expectNoStagingLeft();
    }
}

// Breaks a move in different ways and expects neither a partial target nor a lost source. The
// operations are moves rather than copies, because only a move could remove a source whose target
// never got complete.
TEST_F(DeviceOperationsTest, aFailedOrRefusedCopyLeavesNothingBehind)
{
    dir.write("local/big.bin", QByteArray(3 << 20, 'x'));
    dir.write("phone/DCIM/shot.png", "png");
    dir.write("phone/DCIM/clip.mov", QByteArray(3 << 20, 'm'));
    struct Case
    {
        const char* what;
        QUrl source;
        QUrl target;
        // Called right before the operation starts. The budgets are smaller than the files, so the
        // transfer breaks off inside one: `3 << 19` is half of the `3 << 20` bytes of `clip.mov`,
        // and `1 << 20` is a third of `big.bin`.
        std::function<void()> fault;
        // Left empty where the target has no folder here that could be looked at, as with the
        // second device; the check is then skipped.
        QString mustNotExist;
    };
    // The case that disconnects the device has to stay last. The loop resets the client's faults
    // after each case but does not register the device again, so a case after it would fail for
    // the wrong reason.
    const Case cases[] = {
        // Read ahead of its writes: the failure reaches the copy all the same.
        {"the device is unplugged within a large file", on("/DCIM/clip.mov"), url(local + "/clip.mov"),
            [&] { afc->readBudget = 3 << 19; }, local + "/clip.mov"},
        {"the device fills up", url(local + "/big.bin"), on("/big.bin"), [&] { afc->writeBudget = 1 << 20; },
            phone + "/big.bin"},
        {"the device stops reading", on("/DCIM/shot.png"), url(local + "/shot.png"),
            [&] { afc->failPath("/DCIM/shot.png"); }, local + "/shot.png"},
        {"two devices", on("/DCIM/shot.png"), QUrl("idevice://another-device/shot.png"), [] {}, {}},
        {"the device is gone", url(local + "/big.bin"), on("/big.bin"),
            [] { IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid)); },
            phone + "/big.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        Answerer answers;
        run({{c.source, c.target}}, true, answers);
        if (!c.mustNotExist.isEmpty())
            EXPECT_FALSE(exists(c.mustNotExist));
        // All three source files are checked after each case, not just the one that was moved,
        // since the following cases still need them.
        EXPECT_TRUE(exists(local + "/big.bin")) << "a failed move keeps its source";
        EXPECT_TRUE(exists(phone + "/DCIM/shot.png"));
        EXPECT_EQ(readAll(phone + "/DCIM/clip.mov").size(), 3 << 20);
        expectNoStagingLeft();
        // A budget of -1 means no limit. The faults live in the client, which the cases share, so
        // each of them has to be taken back before the next case sets its own.
        afc->writeBudget = -1;
        afc->readBudget = -1;
        afc->disconnected = false;
        afc->clearFailures();
    }
}

// Tries three renames that must be refused, then one that succeeds and is undone, and ends with a
// batch rename undone in a single step.
TEST_F(DeviceOperationsTest, renamesOnTheDeviceNeverReplaceAndUndoRenamesBack)
{
    dir.write("phone/DCIM/a.jpg", "a");
    dir.write("phone/DCIM/b.jpg", "b");
    dir.mkdir("phone/Books");
    struct Case
    {
        const char* what;
        QString from;
        QString to;
        bool renamed;
    };
    // The successful rename comes last: the refused ones start from `/DCIM/a.jpg` and need it in
    // place, and the check that there is nothing to undo holds for them only as long as nothing
    // has been renamed.
    const Case cases[] = {
        {"a top-level folder", "/Books", "/Novels", false},
        {"onto a taken name", "/DCIM/a.jpg", "/DCIM/b.jpg", false},
        {"the device gone", "/DCIM/a.jpg", "/DCIM/c.jpg", false},
        {"a file two levels down", "/DCIM/a.jpg", "/DCIM/c.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The conversion to `QByteArray` compares the text; `==` between two plain `const char*`
        // would compare addresses.
        const bool gone = QByteArray(c.what) == "the device gone";
        if (gone)
            IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
        EXPECT_EQ(rename(on(c.from), on(c.to)), c.renamed);
        // Reconnects the device for the following case and the rest of the test. The files are
        // still there, since only the registration was removed.
        if (gone)
            SetUp();
        EXPECT_EQ(exists(phone + c.from), !c.renamed);
        EXPECT_EQ(readAll(phone + "/DCIM/b.jpg"), "b");
        EXPECT_EQ(window.undoManager.canUndo(), c.renamed);
    }
    EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {on("/DCIM/c.jpg")});
    // The second argument chooses the direction, false for undo and true for redo, and the last
    // one is the condition that tells when the step has taken effect on disk.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return exists(phone + "/DCIM/a.jpg"); }));
    EXPECT_FALSE(exists(phone + "/DCIM/c.jpg"));

    // A batch rename on the device, undone as one step.
    auto operation = FileOperation::create(&window);
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        operation,
        [&] {
            operation->batchRename(
                {{on("/DCIM/a.jpg"), on("/DCIM/1.jpg")}, {on("/DCIM/b.jpg"), on("/DCIM/2.jpg")}});
        },
        answers));
    EXPECT_EQ(entriesOf(phone + "/DCIM"), (QStringList {"1.jpg", "2.jpg"}));
    // One undo is requested, yet both names must be back. The wait looks at the second pair and
    // the listing below then covers the first as well.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return exists(phone + "/DCIM/b.jpg"); }));
    EXPECT_EQ(entriesOf(phone + "/DCIM"), (QStringList {"a.jpg", "b.jpg"}));
    EXPECT_FALSE(afc->calledOnMainThread);
}

// Undoing a copy means removing the copied file, which would destroy anything written to it since.
// The test changes the file on the phone after the copy and expects the undo to leave both sides
// as they are and to offer no redo.
TEST_F(DeviceOperationsTest, undoKeepsADeviceCopyThatChangedSinceTheCopy)
{
    dir.write("local/notes.txt", "notes");
    Answerer answers;
    run({{url(local + "/notes.txt"), on("/notes.txt")}}, false, answers);
    ASSERT_EQ(readAll(phone + "/notes.txt"), "notes");
    dir.write("phone/notes.txt", "notes, and what the user wrote on the phone");
    window.undoManager.undo();
    // The undo's run is on the progress centre from the start until its end.
    ASSERT_TRUE(waitUntil([&] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
    EXPECT_FALSE(window.undoManager.canRedo()) << "nothing was undone";
    EXPECT_EQ(readAll(phone + "/notes.txt"), "notes, and what the user wrote on the phone");
    EXPECT_EQ(readAll(local + "/notes.txt"), "notes");
}

// A device has no Trash: its items go to the private trash on the computer, and undo brings them
// back; Delete removes them from the device for good.
TEST_F(DeviceOperationsTest, trashedDeviceItemsGoToThePrivateTrashAndDeletedOnesAreGone)
{
    OwnTrashes trashes(dir);
    dir.write("phone/DCIM/a.jpg", "a");
    dir.write("phone/DCIM/Album/b.jpg", "b");
    dir.write("phone/DCIM/c.jpg", "c");

    auto trash = FileOperation::create(&window);
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        trash,
        [&] {
            trash->moveToTrash({on("/DCIM/a.jpg"), on("/DCIM/Album")});
        },
        answers));
    // `Album` is trashed as a whole, with its contents, so `c.jpg`, which was not named, is all
    // that remains in the folder.
    EXPECT_EQ(entriesOf(phone + "/DCIM"), QStringList {"c.jpg"});
    EXPECT_EQ(readAll(trashes.privateTrash + "/a.jpg"), "a");
    EXPECT_EQ(readAll(trashes.privateTrash + "/Album/b.jpg"), "b");
    // The undo restored everything, so `a.jpg`, `Album` and `c.jpg` are in place again for the
    // deletion below.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return exists(phone + "/DCIM/Album/b.jpg"); }));
    EXPECT_EQ(readAll(phone + "/DCIM/a.jpg"), "a");
    EXPECT_TRUE(entriesOf(trashes.privateTrash).isEmpty());
    expectNoStagingLeft();

    auto removal = FileOperation::create(&window);
    ASSERT_TRUE(runToEnd(
        removal,
        [&] {
            removal->deleteItems({on("/DCIM/Album"), on("/DCIM/c.jpg")});
        },
        answers));
    EXPECT_EQ(entriesOf(phone + "/DCIM"), QStringList {"a.jpg"});
    EXPECT_EQ(answers.errorQuestions, 0);
    // A list that mixes a device item with a local folder gets a single worker.
    EXPECT_EQ(deleteWorkerCount({on("/DCIM/a.jpg"), url(local)}), 1);
    EXPECT_FALSE(afc->calledOnMainThread);
}

// Creates folders at a taken name, below a missing parent and at a free name. Then it checks that
// undo removes the new folder, redo makes it again, and a further undo keeps it once there is a
// file inside.
TEST_F(DeviceOperationsTest, newFolderOnADeviceAndItsUndoNeverTakeWhatIsThere)
{
    dir.mkdir("phone/DCIM/Taken");
    struct Case
    {
        const char* what;
        QString path;
        bool made;
    };
    // The case that creates a folder comes last because each round starts by clearing the undo
    // steps, and the part after the loop needs the step it leaves.
    const Case cases[] = {
        {"a taken name", "/DCIM/Taken", false},
        {"a missing parent", "/Nowhere/New", false},
        {"a new name", "/DCIM/New", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.undoManager.removeAllActions();
        // The New Folder sheet closes at the end, made or not.
        window.setNewFolder(true);
        FileOperation(&window).createFolder(on(c.path));
        ASSERT_TRUE(waitUntil([&] { return !window.newFolder(); }, 10s));
        // Lets events that are still queued when the sheet closes run, before the undo step and
        // the selection are looked at.
        spinEventLoop(20ms);
        EXPECT_EQ(window.undoManager.canUndo(), c.made);
        // `Taken` is a folder before and after its refused case, so it has to be there even though
        // nothing was made.
        EXPECT_EQ(QFileInfo(phone + c.path).isDir(), c.made || c.path == u"/DCIM/Taken");
        // A missing parent is an error and must not be created along the way.
        EXPECT_FALSE(exists(phone + "/Nowhere"));
        if (c.made)
            EXPECT_EQ(window.pendingSelectURLs, QList<QUrl> {on(c.path)});
    }
    // Undo removes the new folder while it is empty; one that got something meanwhile stays.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return !exists(phone + "/DCIM/New"); }));
    ASSERT_TRUE(undoStepAndWait(window, true, [&] { return exists(phone + "/DCIM/New"); }));
    // The file is written behind the operation's back, directly into the phone's folder, as if
    // another app on the device had done it.
    dir.write("phone/DCIM/New/kept.jpg", "kept");
    undoThatKeepsEverything();
    EXPECT_EQ(readAll(phone + "/DCIM/New/kept.jpg"), "kept");
    EXPECT_FALSE(afc->calledOnMainThread);
}

// Within one device: Duplicate and copy go through the computer block by block, a move is a rename
// there; a folder is never copied into itself.
TEST_F(DeviceOperationsTest, withinOneDeviceItemsAreCopiedAndMoved)
{
    dir.write("phone/Docs/a.txt", "alpha");
    dir.write("phone/Docs/Sub/b.txt", "bravo");
    dir.write("phone/top.txt", "top");
    const QMap<QString, QByteArray> docs {{"a.txt", "alpha"}, {"Sub", "dir"}, {"Sub/b.txt", "bravo"}};

    auto duplicate = FileOperation::create(&window);
    Answerer answers;
    ASSERT_TRUE(runToEnd(
        duplicate,
        [&] {
            duplicate->duplicate({on("/Docs"), on("/top.txt")});
        },
        answers));
    // The names of the copies show the rule: a folder gets ` copy` at the end, a file gets it
    // before its extension, so `top.txt` becomes `top copy.txt`. Only the relative paths of the
    // tree are compared here, not the contents.
    EXPECT_EQ(itemsBelow(phone + "/Docs copy").keys(), docs.keys());
    EXPECT_EQ(readAll(phone + "/top copy.txt"), "top");

    // Undo of the copy takes the unchanged copies away again.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return !exists(phone + "/Docs copy"); }));
    EXPECT_FALSE(exists(phone + "/top copy.txt"));
    window.undoManager.removeAllActions();

    // Source and target differ in both folder and name, so the move has to change the two at once:
    // `/Docs/Sub` becomes `/Moved`, with `b.txt` still inside.
    run({{on("/Docs/Sub"), on("/Moved")}}, true, answers);
    // A caller that says both sides share a volume still moves through the device.
    auto sameVolume = FileOperation::create(&window);
    ASSERT_TRUE(runToEnd(
        sameVolume,
        [&] {
            sameVolume->move({{on("/top.txt"), on("/Docs/top.txt")}}, true);
        },
        answers));
    EXPECT_EQ(readAll(phone + "/Docs/top.txt"), "top");
    EXPECT_EQ(readAll(phone + "/Moved/b.txt"), "bravo");
    EXPECT_FALSE(exists(phone + "/Docs/Sub"));

    // Copying a folder to a place below itself would make the copy part of its own source, with no
    // natural end. It must be refused before `Inside` is created.
    run({{on("/Docs"), on("/Docs/Inside")}}, false, answers);
    EXPECT_FALSE(exists(phone + "/Docs/Inside"));
    // The same `answers` served every run of this test, so the count covers the duplicate and both
    // moves as well as the refused copy.
    EXPECT_EQ(answers.fileQuestions + answers.folderQuestions, 0);
    expectNoStagingLeft();
}

// A folder that meets one of its name merges when the user says so, either way, moved or copied;
// the item both hold is asked about and kept.
TEST_F(DeviceOperationsTest, foldersMergeWithADeviceFolderEitherWay)
{
    for (const bool toDevice : {true, false}) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(toDevice ? "to" : "from")
                + (move ? " the device, moved" : " the device, copied"));
            // The roots are not made again as in `emptyBothSides`, because the writes below bring
            // them back together with their `Album` folders.
            QDir(phone).removeRecursively();
            QDir(local).removeRecursively();
            // These are names relative to the temporary folder, not the absolute paths that `from`
            // and `to` hold in other tests. That is why they go through `dir.filePath` before they
            // are read.
            const QString from = toDevice ? "local" : "phone";
            const QString to = toDevice ? "phone" : "local";
            dir.write(from + "/Album/new.jpg", "new");
            dir.write(from + "/Album/both.jpg", "theirs");
            dir.write(to + "/Album/old.jpg", "old");
            dir.write(to + "/Album/both.jpg", "ours");
            Answerer answers;
            // Only the folder question gets an answer of its own. The question about `both.jpg` is
            // left to the default of `Answerer`, and the checks below show that the existing file
            // is kept.
            answers.folder = [](FileOperation& asked) {
                asked.answerDirConflict(FileOperation::DirAnswer::merge, false);
            };
            const QUrl source = toDevice ? url(local + "/Album") : on("/Album");
            const QUrl target = toDevice ? on("/Album") : url(local + "/Album");
            run({{source, target}}, move, answers);
            EXPECT_EQ(answers.folderQuestions, 1);
            EXPECT_EQ(answers.fileQuestions, 1);
            const QString place = dir.filePath(to + "/Album");
            EXPECT_EQ(entriesOf(place), (QStringList {"both.jpg", "new.jpg", "old.jpg"}));
            EXPECT_EQ(readAll(place + "/both.jpg"), "ours");
            // A move takes away just what it delivered: `new.jpg` leaves the source, while
            // `both.jpg` was not copied and stays behind in its folder. After a copy the source
            // still has both.
            EXPECT_EQ(entriesOf(dir.filePath(from + "/Album")),
                move ? QStringList {"both.jpg"} : (QStringList {"both.jpg", "new.jpg"}));
            EXPECT_FALSE(exists("/new.jpg")) << "nothing lands at the top of this computer";
            expectNoStagingLeft();
        }
    }
}

// New File and New File from Clipboard on a device: never over an existing item; undo removes only
// the file as it was written.
TEST_F(DeviceOperationsTest, newFilesOnADeviceNeverTakeAnExistingNameAndUndoKeepsChangedOnes)
{
    dir.write("phone/Notes/taken.txt", "taken");
    struct Case
    {
        const char* what;
        QString path;
        // Also selects the call: a value goes to `createFileFromClipboard`, no value to
        // `createFileFromTemplate`. An empty byte array would not do as the marker, since it is
        // valid clipboard content.
        std::optional<QByteArray> data;
        QByteArray expected;
    };
    const Case cases[] = {
        {"a taken name", "/Notes/taken.txt", QByteArray("new"), "taken"},
        {"from the clipboard", "/Notes/clip.txt", QByteArray("clipboard"), "clipboard"},
        {"an empty file", "/Notes/empty.dat", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.undoManager.removeAllActions();
        window.setNewFile(true);
        if (c.data)
            FileOperation(&window).createFileFromClipboard(on(c.path), *c.data);
        else
            FileOperation(&window).createFileFromTemplate(on(c.path));
        // The flag is cleared at the end whether or not a file was made, so the wait works for the
        // refused case too.
        ASSERT_TRUE(waitUntil([&] { return !window.newFile(); }, 10s));
        spinEventLoop(20ms);
        EXPECT_EQ(readAll(phone + c.path), c.expected);
        EXPECT_EQ(window.undoManager.canUndo(), c.expected != "taken");
    }
    expectNoStagingLeft();
    // The empty file is still as made: undo removes it. The clipboard's file changed: it stays.
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return !exists(phone + "/Notes/empty.dat"); }));
    // The first undo has left a redo step. Clearing it makes sure that the later check for nothing
    // to redo speaks of `mine.txt` alone.
    window.undoManager.removeAllActions();
    FileOperation(&window).createFileFromClipboard(on("/Notes/mine.txt"), "mine");
    // The new file flag was not set for this file, so it cannot signal the end; the appearance of
    // the undo step does.
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }, 10s));
    dir.write("phone/Notes/mine.txt", "mine, and more the user wrote");
    undoThatKeepsEverything();
    EXPECT_EQ(readAll(phone + "/Notes/mine.txt"), "mine, and more the user wrote");
    EXPECT_FALSE(afc->calledOnMainThread);
}

// Saved text replaces a device file whole; undo and redo swap the two versions, kept as local
// copies. A device that is gone fails the save, leaving no step.
TEST_F(DeviceOperationsTest, changedContentsOfADeviceFileSwapWithUndoAndRedo)
{
    // The work folder is moved into the temporary folder for this test. The three settings are
    // shared and set together, so all of them are read first, passed on unchanged except for the
    // second, and put back at the end.
    const QString work = dir.mkdir("work");
    const std::optional<QUrl> trash = workingFolders().privateTrashFolderURL();
    const std::optional<QUrl> appWork = workingFolders().appWorkFolderURL();
    const std::optional<QUrl> favorites = workingFolders().favoritesFolderURL();
    workingFolders().set(trash, QUrl::fromLocalFile(work), favorites);
    // Saves the text and waits for the callback. The result is empty on success, the exception's
    // message on failure, and `no answer` if the callback did not come in time.
    const auto save = [&](const QString& text) {
        std::optional<QString> failure;
        FileOperation::create(&window)->changeFileContents(
            on("/Notes/a.txt"), text, "UTF-8", [&](std::exception_ptr error) {
                // Marks the call as answered before the error is looked at, so success is a
                // present but empty string. The wait tests only whether there is a value.
                failure = QString();
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& caught) {
                        failure = QString::fromUtf8(caught.what());
                    }
                }
            });
        EXPECT_TRUE(waitUntil([&] { return failure.has_value(); }, 10s));
        return failure.value_or(QStringLiteral("no answer"));
    };
    dir.write("phone/Notes/a.txt", "one");

    EXPECT_EQ(save(QStringLiteral("two")), QString());
    EXPECT_EQ(readAll(phone + "/Notes/a.txt"), "two");
    ASSERT_TRUE(undoStepAndWait(window, false, [&] { return readAll(phone + "/Notes/a.txt") == "one"; }));
    // Undo must have kept the replaced version: the text `two` exists nowhere on the phone between
    // the two steps, yet redo has to bring it back.
    ASSERT_TRUE(undoStepAndWait(window, true, [&] { return readAll(phone + "/Notes/a.txt") == "two"; }));
    EXPECT_TRUE(window.undoManager.canUndo());
    expectNoStagingLeft();

    window.undoManager.removeAllActions();
    // Only the registration goes; the phone's folder stays readable, which is how the check below
    // can tell that the failed save left `two` untouched.
    IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
    EXPECT_TRUE(save(QStringLiteral("three")).contains(QStringLiteral("not connected")));
    EXPECT_EQ(readAll(phone + "/Notes/a.txt"), "two");
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_FALSE(afc->calledOnMainThread);
    workingFolders().set(trash, appWork, favorites);
}

} // namespace

namespace {

using namespace opstest;

// The window takes the shown errors while this lives.
class KeyWindow
{
public:
    // The previous window is saved in the initializer list, before the body overwrites it, so
    // nested uses would unwind in the right order.
    explicit KeyWindow(States& window)
        : m_previous(keyWindowStates())
    {
        keyWindowStates() = &window;
    }
    ~KeyWindow() { keyWindowStates() = m_previous; }

private:
    // A `QPointer` becomes null when its object is destroyed, so if the earlier window is gone by
    // then, the destructor puts back null and not a dangling pointer.
    QPointer<States> m_previous;
};

// Error questions are answered as `answer` says, after `before` ran; their texts are kept.
Answerer answeringErrors(
    FileOperation::ErrorAnswer answer, QStringList& texts, std::function<void()> before = {})
{
    Answerer answers;
    // `texts` is captured by reference and must outlive the returned `Answerer`, whereas `answer`
    // and `before` are copied because they end with this function.
    answers.error = [answer, &texts, before](FileOperation& asked) {
        // The text is read before the question is answered, since answering lets the operation go
        // on and its state may change.
        texts.append(asked.operationProgress().error());
        if (before)
            before();
        asked.answerError(answer);
    };
    return answers;
}

// A child of a folder that fails is asked about alone: skipped, it stays behind (a move keeps it at
// its source with its folder); retried, it arrives; cancelled, nothing arrives and nothing goes.
TEST_F(DeviceOperationsTest, aFailingChildIsAskedAboutAloneAndTheRestArrives)
{
    using Answer = FileOperation::ErrorAnswer;
    struct Case
    {
        const char* what;
        bool toDevice;
        bool move;
        Answer answer;
    };
    const Case cases[] = {
        {"to the device, skipped", true, false, Answer::skip},
        {"to the device, moved, skipped", true, true, Answer::skip},
        {"to the device, moved, retried", true, true, Answer::retry},
        {"to the device, moved, cancelled", true, true, Answer::cancel},
        {"from the device, skipped", false, false, Answer::skip},
        {"from the device, moved, skipped", false, true, Answer::skip},
        {"from the device, moved, retried", false, true, Answer::retry},
        {"from the device, moved, cancelled", false, true, Answer::cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyBothSides();
        const QString from = c.toDevice ? local : phone;
        const QString to = c.toDevice ? phone : local;
        const QString fromName = QFileInfo(from).fileName();
        dir.write(fromName + "/One/good.txt", "good");
        dir.write(fromName + "/One/bad.txt", "bad");
        dir.write(fromName + "/One/Sub/deep.txt", "deep");
        // The device will not read or write this one file, wherever it is.
        afc->failItemsNamed("bad.txt");
        QStringList texts;
        // For a retry the fault is removed just before the answer is given, so the second attempt
        // succeeds and no second question follows.
        Answerer answers = answeringErrors(c.answer, texts, [&] {
            if (c.answer == Answer::retry)
                afc->clearFailures();
        });
        const QUrl source = c.toDevice ? url(local + "/One") : on("/One");
        const QUrl target = c.toDevice ? on("/One") : url(local + "/One");
        auto operation = run({{source, target}}, c.move, answers);
        EXPECT_EQ(answers.errorQuestions, 1);

        // The full tree. Each branch below derives its expectation from it: retry delivers all of
        // it, skip all but `bad.txt`, cancel none.
        const QMap<QString, QByteArray> all {
            {"bad.txt", "bad"}, {"good.txt", "good"}, {"Sub", "dir"}, {"Sub/deep.txt", "deep"}};
        switch (c.answer) {
        // Files such as `good.txt` may already have been copied when the question comes.
        // Cancelling has to discard them too, and as this is a move, none of the originals may
        // have been removed yet.
        case Answer::cancel:
            EXPECT_FALSE(exists(to + "/One"));
            EXPECT_EQ(itemsBelow(from + "/One"), all) << "nothing goes from the source";
            break;
        case Answer::retry:
            EXPECT_EQ(itemsBelow(to + "/One"), all);
            EXPECT_FALSE(exists(from + "/One"));
            break;
        default: {
            QMap<QString, QByteArray> arrived = all;
            arrived.remove("bad.txt");
            EXPECT_EQ(itemsBelow(to + "/One"), arrived);
            // After a skipped move only `bad.txt` is left, and the folder `One` remains because it
            // still holds it. `Sub` is gone with its file. A skipped copy leaves the whole source
            // in place.
            const QMap<QString, QByteArray> left
                = c.move ? QMap<QString, QByteArray> {{"bad.txt", "bad"}} : all;
            EXPECT_EQ(itemsBelow(from + "/One"), left);
            break;
        }
        }
        if (c.answer != Answer::cancel) {
            // Every item counts once, the one asked about too: the folder, its three files and Sub.
            EXPECT_EQ(operation->operationProgress().counters().itemsCompleted, 5U);
        }
        expectNoStagingLeft();
        // A skipped or cancelled case leaves the fault set, so it is removed before the next case
        // prepares its own.
        afc->clearFailures();
    }
}

// What a device cannot hold and names a device lists that would leave their folder are told and
// passed over; the rest arrive, and a move takes only what arrived.
TEST_F(DeviceOperationsTest, whatCannotBeCopiedIsToldAndPassedOver)
{
    const KeyWindow key(window);
    dir.write("local/Up/a.txt", "a");
    // A named pipe is neither file nor folder, and opening one for reading waits until something
    // opens it for writing. A copy that tried to read it would hang rather than fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(local + "/Up/pipe").constData(), 0644), 0);
    Answerer answers;
    run({{url(local + "/Up"), on("/Up")}}, true, answers);
    // The run finishes without a question, and the message about what was passed over is shown in
    // the window instead, possibly a little later.
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }, 10s));
    EXPECT_TRUE(
        window.errorText.contains(QStringLiteral("“pipe” was not copied: it is neither a file nor a folder")))
        << window.errorText.toStdString();
    EXPECT_EQ(itemsBelow(phone), (QMap<QString, QByteArray> {{"Up", "dir"}, {"Up/a.txt", "a"}}));
    EXPECT_EQ(entriesOf(local + "/Up"), QStringList {"pipe"}) << "the pipe was never opened, and stays";

    // Reset so that the wait further down ends with the second message and not with the one still
    // showing.
    window.setShowError(false);
    dir.write("phone/Album/a.jpg", "a");
    // Adds a name to the listing of `/Album` that would climb out of the target folder when joined
    // to its path. The item is passed over by its name, while `a.jpg` beside it is moved as usual.
    afc->listAlso("/Album", {"../escape.jpg"});
    run({{on("/Album"), url(local + "/Album")}}, true, answers);
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }, 10s));
    EXPECT_TRUE(window.errorText.contains(QStringLiteral("“../escape.jpg” was not copied")))
        << window.errorText.toStdString();
    EXPECT_EQ(itemsBelow(local + "/Album"), (QMap<QString, QByteArray> {{"a.jpg", "a"}}));
    EXPECT_FALSE(exists(dir.filePath("escape.jpg")));
    EXPECT_EQ(entriesOf(phone + "/Album"), QStringList()) << "what was copied went";
    // Both runs are covered: items passed over are reported at the end and never raise a question.
    EXPECT_EQ(answers.errorQuestions, 0);
}

// A copy keeps its file's modification time, to the nanosecond, whichever way it goes.
TEST_F(DeviceOperationsTest, copiesKeepTheirFilesModificationTimes)
{
    // The nanoseconds use all nine digits, so a loss of precision shows: cut to microseconds,
    // 123456789 would come back as 123456000.
    const FileTime when(std::chrono::seconds(981173106) + std::chrono::nanoseconds(123456789));
    struct Case
    {
        const char* what;
        QString sourcePath;
        QUrl source;
        QUrl target;
        QString targetPath;
    };
    const Case cases[] = {
        {"to the device", local + "/up.txt", url(local + "/up.txt"), on("/up.txt"), phone + "/up.txt"},
        {"from the device", phone + "/down.txt", on("/down.txt"), url(local + "/down.txt"),
            local + "/down.txt"},
        {"within the device", phone + "/down.txt", on("/down.txt"), on("/Copies/down.txt"),
            phone + "/Copies/down.txt"},
    };
    // The copy within the device goes into this folder, which has to exist beforehand.
    dir.mkdir("phone/Copies");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creates an empty file on first use. The last case copies the same `down.txt` as the one
        // before it and finds it already there.
        if (!exists(c.sourcePath))
            QFile(c.sourcePath).open(QIODevice::WriteOnly);
        // Set after the file was created, because creating or writing a file gives it the current
        // time.
        setModificationTime(c.sourcePath, when);
        Answerer answers;
        run({{c.source, c.target}}, false, answers);
        ASSERT_TRUE(exists(c.targetPath));
        EXPECT_EQ(statAttributes(c.targetPath, false).modified, when);
    }
}

// A second device is told from a device that is away; neither gets anything.
TEST_F(DeviceOperationsTest, aSecondDeviceIsToldFromOneThatIsAway)
{
    const KeyWindow key(window);
    dir.write("phone/DCIM/shot.png", "png");
    // Connected as a second device besides the phone, with a folder of its own that must stay
    // empty in all four runs.
    const ConnectedFolderDevice tablet(QStringLiteral("00008101-00CC"), dir.mkdir("tablet"));
    struct Case
    {
        const char* what;
        QUrl target;
        QString text;
    };
    // Both targets name another device than the source. They differ only in whether that device is
    // connected, and that alone decides which message is expected.
    const Case cases[] = {
        {"two devices", tablet.url("/shot.png"), betweenDevicesText()},
        {"a device that is away", QUrl("idevice://00008101-00DD/shot.png"), deviceNotConnectedText()},
    };
    for (const Case& c : cases) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (move ? ", moved" : ", copied"));
            // The flag and the text are both cleared, so a message left from the round before
            // cannot satisfy the checks of this one.
            window.setShowError(false);
            window.errorText.clear();
            Answerer answers;
            run({{on("/DCIM/shot.png"), c.target}}, move, answers);
            EXPECT_TRUE(waitUntil([&] { return window.showError(); }, 10s));
            EXPECT_EQ(window.errorText, c.text);
            EXPECT_TRUE(entriesOf(dir.filePath("tablet")).isEmpty());
            EXPECT_EQ(readAll(phone + "/DCIM/shot.png"), "png");
        }
    }
}

// A device unplugged during a folder ends the folder with one message, not a question per child;
// what was built goes, the device's items stay.
TEST_F(DeviceOperationsTest, aDeviceUnpluggedDuringAFolderEndsIt)
{
    const KeyWindow key(window);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        dir.write(QStringLiteral("phone/Album/") + name, name);
    // Three of the four files fail, so a folder that went on after the device was gone would ask
    // up to three times. The expected count of one shows that it stopped.
    afc->failItemsNamed("b.jpg");
    afc->failItemsNamed("c.jpg");
    afc->failItemsNamed("d.jpg");
    QStringList texts;
    // The device is disconnected while the first question is open, and only then is the question
    // answered with skip, which would normally let the folder continue.
    Answerer answers = answeringErrors(FileOperation::ErrorAnswer::skip, texts,
        [] { IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid)); });
    run({{on("/Album"), url(local + "/Album")}}, true, answers);
    EXPECT_EQ(answers.errorQuestions, 1);
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }, 10s));
    EXPECT_EQ(window.errorText, deviceNotConnectedText());
    // Plugs the device in again with a client free of faults. The phone's folder is not touched by
    // this, so the four files found below are those that the interrupted move left there.
    SetUp();
    EXPECT_FALSE(exists(local + "/Album"));
    // `a.jpg` could be read and may have been copied before the end, but it counts as well: an
    // interrupted move removes nothing from its source.
    EXPECT_EQ(entriesOf(phone + "/Album").size(), 4);
    expectNoStagingLeft();
}

} // namespace
