/*
 * Drives the text editor and the picture editor against real files in temporary folders, checking
 * both what the widgets show and the bytes left on disk. Loads, saves and picture changes finish
 * in the event loop, so a test starts one and waits for its signal before looking at the result.
 * The fixture's helpers wrap that cycle for local text files, and undo runs through the states
 * handed over with each item. The picture test has no fixture and swaps the shared trash folder
 * itself.
 */
#include "views/info/TextEdit.h"
#include "views/info/ImageEditing.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

FileItemPtr textItem(const QString& path)
{
    // Built by hand rather than read from disk, so the text mark and the size have to be set here.
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
    item->setIsText(true);
    item->setFileSize(QFileInfo(path).size());
    return item;
}

// Sets or clears the immutable flag, as chattr does; false when the file system refuses.
bool setImmutable(const QString& path, bool on)
{
    // An immutable file cannot be opened for writing, even by root; a read-only descriptor is
    // enough for the ioctl and lets the flag be cleared again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the one bit changes, so the file's other flags survive. If they could not be read, the
    // check of done below keeps anything from being written.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from passing for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Members are destroyed in reverse order: the editor goes first, while the states and folders it
// was given still exist. TearDown runs before that, so the shared folders no longer point into
// work when it is deleted.
class TextEditTest : public ::testing::Test
{
protected:
    // The application's working folder stages a file's earlier contents for undo.
    void SetUp() override
    {
        WorkingFolders& folders = workingFolders();
        m_before[0] = folders.privateTrashFolderURL();
        m_before[1] = folders.appWorkFolderURL();
        m_before[2] = folders.favoritesFolderURL();
        // Only the middle folder is replaced; the other two are passed back as they were, because
        // set takes all three.
        folders.set(m_before[0], QUrl::fromLocalFile(work.path()), m_before[2]);
    }
    void TearDown() override { workingFolders().set(m_before[0], m_before[1], m_before[2]); }

    std::optional<QUrl> m_before[3];
    TempDir work;
    TempDir dir;
    States states;
    TextEdit editor;

    void show(const QString& path)
    {
        // wait counts only signals that arrive after it starts, so this relies on loaded coming
        // from the event loop and not from within showItem.
        QSignalSpy loaded(&editor, &TextEdit::loaded);
        editor.showItem({textItem(path), &states}, false);
        ASSERT_TRUE(loaded.wait(5000));
    }
    void type(const QString& text)
    {
        // Replaces the whole text; a test that appends passes editor.text() plus the addition.
        editor.findChild<QPlainTextEdit*>(QStringLiteral("editor"))->setPlainText(text);
    }
    bool save()
    {
        QSignalSpy saved(&editor, &TextEdit::saved);
        editor.save();
        // True only if the signal comes within five seconds and its first argument says the save
        // worked; a timeout gives false too.
        return saved.wait(5000) && saved.first().first().toBool();
    }
};

} // namespace

TEST_F(TextEditTest, aSaveKeepsTheFilesEncodingAndIsUndone)
{
    // In Latin-1 é is the single byte E9, which before a plain letter is not valid UTF-8, so these
    // bytes cannot be read as UTF-8.
    const QByteArray latin1
        = QStringLiteral("Déjà vu à Noël, où l'été était très chaud.\n").repeated(6).toLatin1();
    const QString path = dir.write(QStringLiteral("notes.txt"), latin1);
    show(path);
    EXPECT_EQ(editor.encoding(), QByteArray("ISO-8859-1"));
    // isVisibleTo asks about the button relative to the editor, whether or not the editor itself
    // is on screen.
    EXPECT_FALSE(editor.findChild<QWidget*>(QStringLiteral("save"))->isVisibleTo(&editor));
    type(editor.text() + QStringLiteral("Fin."));
    EXPECT_TRUE(editor.isDirty());
    EXPECT_TRUE(save());
    // Compares bytes: saved as UTF-8, each accented letter would take two and the files would
    // differ.
    EXPECT_EQ(contentsOf(path), latin1 + "Fin.");
    EXPECT_FALSE(editor.isDirty());
    ASSERT_TRUE(waitUntil([&] { return states.undoManager.canUndo(); }));
    states.undoManager.undo();
    EXPECT_TRUE(waitUntil([&] { return contentsOf(path) == latin1; }));
}

// A save that cannot be done leaves the file as it was, says so and keeps the edit: text the
// file's encoding cannot hold, and a file locked against every change (even root's).
TEST_F(TextEditTest, aSaveThatCannotBeDoneLeavesTheFileAndKeepsTheEdit)
{
    const QByteArray latin1
        = QStringLiteral("Prix à payer : douze francs, très cher.\n").repeated(6).toLatin1();
    const struct
    {
        const char* name;
        QString edit;
        // The euro sign does not exist in ISO-8859-1, so the first row fails on encoding; "Douze."
        // fits, so the second can fail only because of the lock.
        bool locked;
    } cases[]
        = {{"prix.txt", QStringLiteral("Douze €."), false}, {"locked.txt", QStringLiteral("Douze."), true}};
    for (const auto& row : cases) {
        const QString path = dir.write(QString::fromLatin1(row.name), latin1);
        show(path);
        if (row.locked)
            ASSERT_TRUE(setImmutable(path, true));
        type(editor.text() + row.edit);
        EXPECT_FALSE(save()) << row.name;
        // Unlocked before the checks, since an immutable file cannot be deleted with its folder.
        if (row.locked)
            setImmutable(path, false);
        EXPECT_EQ(contentsOf(path), latin1) << row.name;
        EXPECT_TRUE(editor.findChild<QLabel*>(QStringLiteral("error"))->isVisibleTo(&editor)) << row.name;
        // The edit stays for the user to change.
        EXPECT_TRUE(editor.text().endsWith(row.edit)) << row.name;
    }
}

TEST_F(TextEditTest, aReloadNeverDiscardsEditsWithoutAsking)
{
    const QString path = dir.write(QStringLiteral("a.txt"), "first\n");
    show(path);
    type(QStringLiteral("mine\n"));
    int asked = 0;
    bool answer = false;
    // Stands in for the question to the user. It captures by reference, so setting answer later
    // changes the next reply, where true means discard.
    editor.askDiscard = [&] {
        ++asked;
        return answer;
    };
    // Unchanged on disk: the edits stay, nobody is asked.
    QSignalSpy loaded(&editor, &TextEdit::loaded);
    // Raising this flag makes the editor load again without a call to reload().
    states.setSelectionNeedsUpdate(true);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(editor.text(), QStringLiteral("mine\n"));
    // Changed on disk: asked; keeping the edits keeps them, discarding shows the file.
    dir.write(QStringLiteral("a.txt"), "theirs\n");
    editor.reload();
    // loaded is emitted even when the edits are kept: it marks the end of the reload, not a change
    // of text.
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor.text(), QStringLiteral("mine\n"));
    dir.write(QStringLiteral("a.txt"), "theirs again\n");
    answer = true;
    editor.reload();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(editor.text(), QStringLiteral("theirs again\n"));
}

TEST_F(TextEditTest, aLateLoadNeverWritesAnotherFilesTextAndSaveWaitsForTheLoad)
{
    const QString a = dir.write(QStringLiteral("a.txt"), "text of a\n");
    const QString b = dir.write(QStringLiteral("b.txt"), "text of b\n");
    // Not waited for, so the load of a can still be under way when b is shown; the 200 ms below
    // give a late result time to arrive.
    editor.showItem({textItem(a), &states}, false);
    show(b);
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(editor.text(), QStringLiteral("text of b\n"));
    // Save pressed while a load runs: written once the load has told the encoding.
    editor.reload();
    type(QStringLiteral("new b\n"));
    EXPECT_TRUE(save());
    EXPECT_EQ(contentsOf(b), QByteArray("new b\n"));
    EXPECT_EQ(contentsOf(a), QByteArray("text of a\n"));
}

TEST(ImageEditing, aTurnRewritesThePictureAndAnotherPictureClearsTheState)
{
    TempDir dir;
    States states;
    // The private trash keeps the picture's earlier version for undo.
    const std::optional<QUrl> trashBefore = workingFolders().privateTrashFolderURL();
    workingFolders().setPrivateTrashFolderURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("trash"))));
    QDir().mkpath(dir.filePath(QStringLiteral("trash")));
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    // Not square, so a quarter turn shows in the size: 40 by 20 becomes 20 by 40.
    QImage(40, 20, QImage::Format_RGB32).save(path);
    const FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(path));
    ASSERT_TRUE(item->isEditableImage);
    ImageEditing editing;
    editing.showItem({item, &states}, false);
    EXPECT_FALSE(editing.isHidden());
    QSignalSpy finished(&editing, &ImageEditing::finished);
    editing.findChild<QToolButton*>(QStringLiteral("transform3"))->click();
    // The click returns while the work is still running, with the buttons disabled until finished.
    EXPECT_TRUE(editing.inProgress());
    EXPECT_FALSE(editing.findChild<QWidget*>(QStringLiteral("transform0"))->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(editing.wasError());
    EXPECT_EQ(QImage(path).size(), QSize(20, 40));
    EXPECT_TRUE(editing.findChild<QWidget*>(QStringLiteral("transform0"))->isEnabled());
    // A picture that cannot be rewritten shows the failure; another picture clears it.
    auto missing = std::make_shared<FileItem>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))));
    missing->isImage = true;
    missing->isEditableImage = true;
    editing.showItem({missing, &states}, false);
    // finished comes after a failure as well, so the same spy serves both outcomes.
    editing.perform(0);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(editing.wasError());
    EXPECT_FALSE(editing.findChild<QWidget*>(QStringLiteral("error"))->isHidden());
    editing.showItem({item, &states}, false);
    EXPECT_FALSE(editing.wasError());
    EXPECT_TRUE(editing.findChild<QWidget*>(QStringLiteral("error"))->isHidden());
    // Restored before dir is deleted at the end of the scope.
    workingFolders().setPrivateTrashFolderURL(trashBefore);
}

// A text on a device is read from a private copy, edited and saved back to the device; the saved
// text is clean at once. An unplugged device takes the editor away.
TEST_F(TextEditTest, aDeviceTextIsReadFromACopyAndSavedToTheDevice)
{
    TempDir phone;
    phone.write(QStringLiteral("note.txt"), "on the phone\n");
    ConnectedFolderDevice device(QStringLiteral("00008030-00TE"), phone.path());
    const QUrl url = device.url(QStringLiteral("/note.txt"));
    // The size matches the file: "on the phone" is 12 bytes and the line break makes 13.
    const FileItemPtr item
        = FileItem::fromDeviceAttributes({{QStringLiteral("st_ifmt"), QStringLiteral("S_IFREG")},
                                             {QStringLiteral("st_size"), QStringLiteral("13")}},
            url);
    ASSERT_TRUE(item->isOnIDevice);
    item->setIsText(true);
    {
        // The fixture's show() builds a local item from a path, so its steps are repeated here for
        // the device item.
        QSignalSpy loaded(&editor, &TextEdit::loaded);
        editor.showItem({item, &states}, false);
        ASSERT_TRUE(loaded.wait(5000));
    }
    EXPECT_EQ(editor.text(), QStringLiteral("on the phone\n"));
    // The private copy is gone once its text is in the editor.
    EXPECT_TRUE(folderEntries(work.filePath(QStringLiteral("DeviceCopies"))).isEmpty());
    type(QStringLiteral("changed\n"));
    ASSERT_TRUE(save());
    EXPECT_EQ(contentsOf(phone.filePath(QStringLiteral("note.txt"))), QByteArray("changed\n"));
    EXPECT_FALSE(editor.isDirty());

    device.afc->disconnected = true;
    editor.reload();
    EXPECT_TRUE(waitUntil([&] { return editor.isHidden(); }));
    // The item itself loses its text mark, besides the editor being hidden.
    EXPECT_FALSE(item->isText());
}
