// A folder on a volume whose Trash cannot be used travels into the private trash (on another volume)
// file by file: each source goes once its copy is in place, the emptied folders last.
#include "model/operations/FileOperation.h"
#include "model/operations/TrashWork.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "support/OwnTrashes.h"
#include "support/PrivateVolume.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include "OperationTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Each test fills "Project" on the volume, runs a real trash operation on it and compares listings
// of the source and the private trash with one taken beforehand. The operation is created for
// `window`, whose undo stack then puts the items back.
class PrivateTrashMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(volume.isMounted());
        // The volume's Trash folder is a file: the desktop Trash refuses its items.
        volume.write(QStringLiteral(".Trash-") + QString::number(::getuid()), "a file, not a folder");
    }
    // Runs even when an assertion ended the test early, so a fault set by one test does not reach
    // the next.
    void TearDown() override { FileFaults::reset(); }

    // Moves the volume's folder "Project" to the trash, answering error questions with `answer`;
    // gives the titles of the questions asked.
    QStringList trashProject(FileOperation::ErrorAnswer answer = FileOperation::ErrorAnswer::skip)
    {
        // Kept in the fixture so that a test can cancel it from a fault callback and read its
        // title after the run.
        operation = FileOperation::create(&window);
        QStringList titles;
        opstest::Answerer answers;
        answers.error = [&titles, answer](FileOperation& asked) {
            titles.append(asked.operationProgress().errorTitle());
            asked.answerError(answer);
        };
        const QUrl project = opstest::url(source);
        // An expectation rather than an assertion, since a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(opstest::runToEnd(
            operation, [&] { operation->moveToTrash({project}); }, answers));
        return titles;
    }

    // Undo, and waits until nothing of the put back runs any more.
    void undo()
    {
        // The condition holds at once, so the wait ends when the progress centre has no entries
        // left. A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(opstest::undoStepAndWait(window, false, [] { return true; }));
    }

    // The order matters: `trashes` is built from `dir`, and the two paths at the end read `volume`
    // and `trashes`. Destruction runs backwards, so this reference to the operation is dropped
    // before the window goes.
    TempDir dir;
    OwnTrashes trashes {dir};
    PrivateVolume volume;
    States window;
    std::shared_ptr<FileOperation> operation;
    const QString source = volume.filePath(QStringLiteral("Project"));
    const QString trashed = trashes.privateTrash + QStringLiteral("/Project");
};

} // namespace

TEST_F(PrivateTrashMoveTest, theWholeTreeArrivesTheSourceGoesAndALinkTravelsAsALink)
{
    volume.write(QStringLiteral("Project/a.txt"), "alpha");
    volume.write(QStringLiteral("Project/src/deep/c.txt"), "charlie");
    volume.mkdir(QStringLiteral("Project/empty"));
    for (int i = 0; i < 40; ++i)
        volume.write(QStringLiteral("Project/many/%1.txt").arg(i), QByteArray::number(i));
    // A link to a folder outside the tree: the link moves, what it leads to stays as it is.
    const QString outside = volume.write(QStringLiteral("Outside/keep.txt"), "kept");
    ASSERT_TRUE(QFile::link(volume.filePath(QStringLiteral("Outside")), source + QStringLiteral("/outside")));
    // Holds the link as its text, so comparing it with the trash also shows that the link was not
    // replaced by the folder's contents.
    const QMap<QString, QByteArray> before = opstest::itemsBelow(source);

    EXPECT_EQ(trashProject(), QStringList {});
    EXPECT_FALSE(pathExists(source));
    EXPECT_EQ(opstest::itemsBelow(trashed), before);
    // The title counts what has arrived, never a total it does not know.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Moving [1-9][0-9]* items to private trash\\.\\.\\.$"))
                    .match(operation->operationProgress().title())
                    .hasMatch())
        << operation->operationProgress().title().toStdString();
    EXPECT_EQ(fileContents(outside), "kept");
    EXPECT_EQ(folderEntries(volume.filePath(QStringLiteral("Outside"))), QStringList {"keep.txt"});

    undo();
    EXPECT_EQ(opstest::itemsBelow(source), before);
    EXPECT_EQ(folderEntries(trashes.privateTrash), QStringList {});
}

TEST_F(PrivateTrashMoveTest, aFileThatFailsToCopyStaysWithItsFoldersAndTheOthersMove)
{
    volume.write(QStringLiteral("Project/a.txt"), "alpha");
    volume.write(QStringLiteral("Project/sub/b.txt"), "bravo");
    const QString locked = volume.write(QStringLiteral("Project/sub/locked.txt"), "locked");
    volume.write(QStringLiteral("Project/sub/deeper/c.txt"), "charlie");
    const QMap<QString, QByteArray> before = opstest::itemsBelow(source);
    // One denied file should lead to one question, which trashProject answers with skip, and the
    // move then goes on with the rest.
    FileFaults::deny(locked, EACCES);

    EXPECT_EQ(trashProject(), QStringList {"Error while copying"});
    // "sub" stays because it still holds the locked file, while "sub/deeper" was emptied and goes.
    EXPECT_EQ(opstest::itemsBelow(source),
        (QMap<QString, QByteArray> {{"sub", "dir"}, {"sub/locked.txt", "locked"}}));
    QMap<QString, QByteArray> arrived = before;
    // Just the file is taken out of the expected listing: "sub" itself must exist in both places.
    arrived.remove(QStringLiteral("sub/locked.txt"));
    EXPECT_EQ(opstest::itemsBelow(trashed), arrived);

    // What moved is on record: undo brings it back beside what stayed.
    FileFaults::reset();
    undo();
    EXPECT_EQ(opstest::itemsBelow(source), before);
    EXPECT_EQ(folderEntries(trashes.privateTrash), QStringList {});
}

TEST_F(PrivateTrashMoveTest, aCancelMidwayLeavesEveryFileInExactlyOnePlace)
{
    // Makes 60 files, so a cancel at the 20th leaves work on both sides. Within a folder each file
    // is filled with its own letter, from 'a' to 't', which would reveal swapped contents.
    for (int folder = 0; folder < 3; ++folder) {
        volume.mkdir(QStringLiteral("Project/folder%1/empty").arg(folder));
        for (int i = 0; i < 20; ++i)
            volume.write(QStringLiteral("Project/folder%1/%2.bin").arg(folder).arg(i),
                QByteArray(8192, char('a' + i)));
    }
    const QMap<QString, QByteArray> before = opstest::itemsBelow(source);
    // The panel's Cancel, pressed while the 20th file goes across.
    FileFaults::atBlock(20, [this] {
        // The callback then holds the copy for up to 5 seconds (500 waits of 10 ms) until the
        // cancel has arrived. It relies on running off the main thread, which has to stay free to
        // deliver that cancel.
        operation->operationProgress().progress.cancel();
        // The cancel reaches the operation through the main thread.
        for (int i = 0; i < 500 && !operation->isCancelled; ++i)
            std::this_thread::sleep_for(10ms);
    });

    EXPECT_EQ(trashProject(), QStringList {});
    const QMap<QString, QByteArray> stayed = opstest::itemsBelow(source);
    const QMap<QString, QByteArray> arrived = opstest::itemsBelow(trashed);
    int moved = 0;
    int kept = 0;
    for (auto item = before.begin(); item != before.end(); ++item) {
        // Folders are left out of the count because a half-moved folder rightly exists on both
        // sides.
        if (item.value() == "dir")
            continue;
        const bool there = stayed.contains(item.key());
        const bool here = arrived.contains(item.key());
        // Two equal flags mean the file was either lost or doubled, and both fail here.
        EXPECT_NE(there, here) << item.key().toStdString() << " must be in exactly one place";
        EXPECT_EQ(there ? stayed.value(item.key()) : arrived.value(item.key()), item.value());
        (here ? moved : kept) += 1;
    }
    // Without these two checks, a move that finished or never began would pass as a cancel midway.
    EXPECT_GT(moved, 0);
    EXPECT_GT(kept, 0);

    // A cancelled move must still be undoable for the part that was done.
    undo();
    EXPECT_EQ(opstest::itemsBelow(source), before);
    EXPECT_EQ(folderEntries(trashes.privateTrash), QStringList {});
}

TEST_F(PrivateTrashMoveTest, aFileChangedWhileItWasCopiedStaysAndTheUserIsTold)
{
    const QString file = volume.write(QStringLiteral("Project/notes.txt"), "first draft");
    // The message is expected in the key window, so this window takes that role for the test. The
    // former one is put back at the end because `window` dies with the fixture.
    const QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = &window;
    // Appends to the source while its copy is being made; the copy is expected to hold the first
    // text alone.
    FileFaults::atBlock(1, [file] {
        QFile changing(file);
        ASSERT_TRUE(changing.open(QIODevice::Append));
        changing.write(", then more");
    });

    EXPECT_EQ(trashProject(), QStringList {});
    // Removing the source here would lose the added words, since the copy does not have them.
    EXPECT_EQ(fileContents(file), "first draft, then more");
    EXPECT_EQ(fileContents(trashed + QStringLiteral("/notes.txt")), "first draft");
    EXPECT_TRUE(waitUntil([this] { return window.showError(); }));
    EXPECT_TRUE(window.errorText.contains(file)) << window.errorText.toStdString();
    keyWindowStates() = previousKeyWindow;
}

TEST_F(PrivateTrashMoveTest, onlyEmptyFoldersThatWereCopiedGoAndNeverThroughALink)
{
    struct Case
    {
        const char* name;
        // The folders that exist at the copy's place; none: every empty folder may go.
        std::optional<QStringList> copied;
        // Listed in sorted order, because the keys of a QMap come out sorted and are compared as a
        // list.
        QStringList stays;
        // Also decides how the tree is built: when false, it gets a file and a link that must keep
        // the root in place.
        bool rootGoes;
    };
    // In the second case "a" is empty and was copied, so it goes. "b/c" is just as empty but has
    // no counterpart in the copy, so it stays and keeps "b" with it; "full" was copied but holds a
    // file.
    const Case cases[] = {
        {"no copy to compare", std::nullopt, {"full", "full/file.txt", "link"}, false},
        {"only some folders copied", QStringList {"a", "full"}, {"b", "b/c", "full", "full/file.txt", "link"},
            false},
        {"everything gone but folders", QStringList {"a", "b", "b/c", "full"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir tree;
        const QString root = tree.mkdir(QStringLiteral("root"));
        tree.mkdir(QStringLiteral("root/a"));
        tree.mkdir(QStringLiteral("root/b/c"));
        tree.mkdir(QStringLiteral("root/full"));
        // An empty folder reachable through the link: a walk that followed links would find it and
        // remove it.
        const QString outsideEmpty = tree.mkdir(QStringLiteral("outside/empty"));
        if (!c.rootGoes) {
            tree.write(QStringLiteral("root/full/file.txt"), "content");
            tree.symlink(tree.filePath(QStringLiteral("outside")), QStringLiteral("root/link"));
        }
        // Left without a value when the case names no copy, which differs from a copy that holds
        // no folders.
        std::optional<QUrl> copiedTo;
        if (c.copied) {
            const QString copy = tree.mkdir(QStringLiteral("copy"));
            for (const QString& folder : *c.copied)
                tree.mkdir(QStringLiteral("copy/") + folder);
            copiedTo = opstest::url(copy);
        }
        auto remover = FileOperation::create(&window);
        // The result tells whether the root itself went, which takes every folder below it going
        // first.
        EXPECT_EQ(TrashWork(*remover).removeEmptyFolderTree(opstest::url(root), copiedTo), c.rootGoes);
        EXPECT_EQ(pathExists(root), !c.rootGoes);
        if (!c.rootGoes)
            EXPECT_EQ(opstest::itemsBelow(root).keys(), c.stays);
        EXPECT_TRUE(pathExists(outsideEmpty)) << "nothing is removed through a link";
    }

    // A file is the caller's to move: nothing happens to it here.
    const QString file = dir.write(QStringLiteral("single.txt"), "single");
    auto mover = FileOperation::create(&window);
    EXPECT_FALSE(TrashWork(*mover).copyIntoPrivateTrash(
        opstest::url(file), opstest::url(trashes.privateTrash + "/single.txt")));
    EXPECT_EQ(fileContents(file), "single");
}
