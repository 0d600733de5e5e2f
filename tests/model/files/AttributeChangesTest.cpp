/*
 * Runs attribute and permission changes on real files in a temporary folder and checks three
 * results together: the state on disk, the undo stack and the error shown through States.
 * Successful changes are followed through undo and redo, while changes that are refused or alter
 * nothing must leave no undo step. Errors can arrive after the call returns, so the tests wait for
 * them or let the event loop run before checking.
 */
#include "model/files/AttributeChanges.h"

#include "model/files/FileItem.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileModes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about existence check it separately.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned modeOf(const QString& path)
{
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky, so the result compares directly with values such as 0644.
    return statAttributes(path, false).mode & 07777;
}

class AttributeChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests undo straight after a change without running the event loop in between, so
        // undo groups must not depend on events.
        states.undoManager.setGroupsByEvent(false);
        keyWindowStates() = &states;
    }
    // The global pointer refers to a member of this fixture. TearDown runs before the fixture is
    // destroyed, so clearing it here keeps it from dangling into the next test.
    void TearDown() override { keyWindowStates() = nullptr; }

    States states;
    TempDir dir;
};

using Key = FileAttributeKey;

} // namespace

TEST_F(AttributeChanges, hidingWritesTheFoldersHiddenListAndUndoRestoresItExactly)
{
    // The list mixes a CRLF line with LF lines and has no final line break. Adding a name
    // therefore needs a break after "other" first, and the existing bytes, including the \r, must
    // stay as they are.
    const QByteArray before = "keep me\r\n.odd\nother";
    const QString list = dir.write(QStringLiteral(".hidden"), before);
    const QUrl item = QUrl::fromLocalFile(dir.write(QStringLiteral("plain name.txt")));

    changeFileAttribute(item, Key::isHidden, true, &states);
    EXPECT_TRUE(readAll(list).split('\n').contains("plain name.txt")) << readAll(list).constData();
    EXPECT_TRUE(readAll(list).startsWith(before));
    EXPECT_TRUE(FileItem::fromLocalUrl(item)->isHidden);
    EXPECT_TRUE(states.selectionNeedsUpdate());
    EXPECT_EQ(states.undoManager.undoMenuItemTitle(), QStringLiteral("Undo Change File Attribute"));

    states.undoManager.undo();
    EXPECT_FALSE(FileItem::fromLocalUrl(item)->isHidden);
    // Undo takes out the added name but leaves the line break that was put after "other", so the
    // list ends one byte longer than it began.
    EXPECT_EQ(readAll(list), before + '\n');
    EXPECT_EQ(states.undoManager.redoMenuItemTitle(), QStringLiteral("Redo Change File Attribute"));
    states.undoManager.redo();
    EXPECT_TRUE(FileItem::fromLocalUrl(item)->isHidden);
}

// An item in a folder whose name is not UTF-8, beside the look-alike folder that a conversion to text
// and back would name: its mode and its folder's hidden list change, the look-alike's stay.
TEST_F(AttributeChanges, anItemInAFolderWhoseNameIsNotUtf8IsTheOneChanged)
{
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but nothing follows it here, so the name
    // cannot be decoded as plain UTF-8 text.
    const QString folder = decodedFileName("dossier\xe9");
    const QString lookAlike = displayedFileName(folder);
    const QString item = dir.write(folder + QStringLiteral("/item"));
    const QString other = dir.write(lookAlike + QStringLiteral("/item"));
    // Both files start from the same explicit mode, so the umask has no say and a change that
    // lands on the wrong file shows up.
    setPermissions(item, 0644);
    setPermissions(other, 0644);

    changeFilePermissions(localFileURL(item), 0600, &states);
    EXPECT_EQ(modeOf(item), 0600u);
    EXPECT_EQ(modeOf(other), 0644u);

    changeFileAttribute(localFileURL(item), Key::isHidden, true, &states);
    EXPECT_EQ(fileContents(dir.filePath(folder + QStringLiteral("/.hidden"))), "item\n");
    EXPECT_FALSE(pathExists(dir.filePath(lookAlike + QStringLiteral("/.hidden"))));
    EXPECT_TRUE(FileItem::fromLocalUrl(localFileURL(item))->isHidden);
    EXPECT_FALSE(FileItem::fromLocalUrl(localFileURL(other))->isHidden);
    EXPECT_FALSE(states.showError());
}

TEST_F(AttributeChanges, nothingChangedRegistersNothing)
{
    // Each call below asks for the state the item already has; ".dotted" counts as hidden through
    // its name alone, without an entry in the list.
    const QUrl visible = QUrl::fromLocalFile(dir.write(QStringLiteral("visible")));
    const QUrl dotted = QUrl::fromLocalFile(dir.write(QStringLiteral(".dotted")));
    changeFileAttribute(visible, Key::isHidden, false, &states);
    changeFileAttribute(dotted, Key::isHidden, true, &states);
    changeFileAttribute(visible, Key::isUserImmutable, false, &states);
    changeFilePermissions(visible, modeOf(visible.toLocalFile()), &states);
    EXPECT_FALSE(states.undoManager.canUndo());
    EXPECT_FALSE(states.selectionNeedsUpdate());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral(".hidden"))));
    // An error may be shown a little later from the event loop, so a check made at once could pass
    // too early.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_FALSE(states.showError());
}

TEST_F(AttributeChanges, refusedChangesAreReportedAndLeaveNoStep)
{
    const QUrl dotted = QUrl::fromLocalFile(dir.write(QStringLiteral(".dotted")));
    // The leading dot hides this item, so it cannot be made visible while it keeps its name, and
    // the request ends in an error that names it.
    changeFileAttribute(dotted, Key::isHidden, false, &states);
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    EXPECT_TRUE(states.errorText.contains(QStringLiteral(".dotted")));

    // The flag is cleared before each new request; otherwise the next wait would be satisfied by
    // the previous error.
    states.setShowError(false);
    const QUrl link
        = QUrl::fromLocalFile(dir.symlink(dir.write(QStringLiteral("target")), QStringLiteral("link")));
    changeFileAttribute(link, Key::isUserImmutable, true, &states);
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    // The refusal must not be bypassed by following the link and locking its target.
    EXPECT_FALSE(statAttributes(dir.filePath(QStringLiteral("target"))).isImmutable());

    states.setShowError(false);
    changeFileAttribute(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))), Key::isHidden, true, &states);
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral(".hidden"))));

    EXPECT_FALSE(states.undoManager.canUndo());
    EXPECT_FALSE(states.selectionNeedsUpdate());
}

TEST_F(AttributeChanges, lockingSetsTheImmutableFlagAndUndoClearsIt)
{
    const QString path = dir.write(QStringLiteral("locked"));
    changeFileAttribute(QUrl::fromLocalFile(path), Key::isUserImmutable, true, &states);
    const bool locked = statAttributes(path, false).isImmutable();
    // Only an administrator may lock on Linux: either it worked, or it said so and left no step.
    if (!locked) {
        EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
        EXPECT_TRUE(states.errorText.contains(QStringLiteral("administrator")))
            << qPrintable(states.errorText);
        EXPECT_FALSE(states.undoManager.canUndo());
        return;
    }
    // An immutable file refuses to be opened for writing even by an administrator, so this holds
    // whoever runs the test.
    EXPECT_FALSE(QFile(path).open(QIODevice::WriteOnly));
    states.undoManager.undo();
    EXPECT_FALSE(statAttributes(path, false).isImmutable());
    states.undoManager.redo();
    EXPECT_TRUE(statAttributes(path, false).isImmutable());
    setImmutable(path, false); // so that the folder can go
}

TEST_F(AttributeChanges, permissionsUndoRestoresTheModeReadBeforeTheChange)
{
    const QString path = dir.write(QStringLiteral("file"));
    setPermissions(path, 0644);
    changeFilePermissions(QUrl::fromLocalFile(path), 0600, &states);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(states.selectionNeedsUpdate());
    EXPECT_EQ(states.undoManager.undoActionName(), QStringLiteral("Change File Permissions"));
    states.undoManager.undo();
    EXPECT_EQ(modeOf(path), 0644u);
    states.undoManager.redo();
    EXPECT_EQ(modeOf(path), 0600u);

    // The item goes: the undo only writes its line and changes nothing.
    QFile::remove(path);
    states.undoManager.undo();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(states.undoManager.canRedo());

    // A missing item makes a permission change throw to the caller, whereas the hidden attribute
    // of a missing item is reported through States. The stack was already emptied by the undo
    // above, so canUndo shows that the failed call added nothing.
    EXPECT_THROW(changeFilePermissions(QUrl::fromLocalFile(path), 0600, &states), SystemError);
    EXPECT_FALSE(states.undoManager.canUndo());
}
