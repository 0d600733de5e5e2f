/*
 * Drives the sidebar's node menus and drag and drop on real folders and zip files, then checks the
 * outcome on disk, on the clipboard and in the preferences. A test creates its folders, shows the
 * sidebar, looks up a node and then triggers a menu entry by its object name or sends drag events
 * to the outline's viewport. File operations finish asynchronously, so the tests poll with
 * waitUntil for the result, often followed by an empty ProgressCenter, before they read files. The
 * cut lists, the clipboard and XDG_DATA_HOME are shared by the whole process, so the fixture
 * resets them around the tests.
 */
#include "SidebarFixture.h"
#include "views/menus/MenuKeyItems.h"

#include "support/AlertAnswers.h"

#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveWriting.h"
#include "model/operations/AliasRecords.h"
#include "model/operations/ArchiveEntriesMimeData.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "model/operations/TrashState.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "views/sidebar/SidebarMenus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>
#include <zip.h>

using namespace std::chrono_literals;

namespace {

// An entry of the menu or of one of its submenus.
QAction* sidebarOpsAction(const QMenu& menu, const QString& id)
{
    // The search goes depth first: an action's own id is compared before its submenu is entered,
    // and the first match in menu order wins. A null result means that the entry is not in the
    // menu at all, which is different from being there but disabled.
    for (QAction* action : menu.actions()) {
        if (action->objectName() == id)
            return action;
        if (action->menu()) {
            if (QAction* inner = sidebarOpsAction(*action->menu(), id))
                return inner;
        }
    }
    return nullptr;
}

// The names of a zip file's entries; none when it cannot be read.
QStringList zipEntries(const QString& path)
{
    // An unreadable archive and one without entries both give an empty list, so a caller can poll
    // for a name while the file is still missing or being written.
    QStringList names;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    // libzip counts with a signed number but takes an unsigned index, hence the cast.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)));
    // Discarding frees the handle without writing to the file, which is all that a read-only look
    // needs.
    zip_discard(archive);
    return names;
}

// A file that cannot be opened gives a marker instead of an empty array, so a failed comparison
// tells a missing file from an empty one.
QByteArray sidebarOpsRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The sidebar's commands that run file operations, on real folders, with a Trash of the test's own
// on the same volume as the sidebar's folders.
class SidebarOperations : public SidebarFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first; the steps after it redirect the Trash and drop leftovers,
        // before a test body can start an operation.
        SidebarFixture::SetUp();
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // This sets just the path and creates nothing. Tests that need the Trash folder before the
        // first item is trashed make it themselves with mkpath(trashFiles()).
        qputenv("XDG_DATA_HOME", QFile::encodeName(elsewhere.filePath(QStringLiteral("data"))));
        // Both lists are global. A leftover from an earlier test would count as a waiting Cut, and
        // the menu then drops its link entries.
        cutItems().clear();
        cutToTrashItems().clear();
    }
    void TearDown() override
    {
        // A running operation still uses the redirected Trash and the test's folders, so both stay
        // in place until the ProgressCenter is empty. EXPECT is used rather than ASSERT so that
        // the cleanup below also runs after a timeout.
        EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        // Lets events that are still queued when the last entry goes be delivered before the
        // shared state is cleared.
        spinEventLoop(50ms);
        Pasteboard::general().clear();
        cutItems().clear();
        cutToTrashItems().clear();
        // The old value comes back after the wait above, so an operation that finished within it
        // saw one data folder throughout.
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        SidebarFixture::TearDown();
    }

    // Creates the folders under the sidebar's Home before the sidebar is shown, so its first
    // listing can already find them. An empty list just shows the sidebar and waits.
    void showWith(const QStringList& folders)
    {
        for (const QString& folder : folders)
            temp.mkdir(folder);
        showSidebar();
        // Tests look up nodes and row positions right after this, so it returns once Home is the
        // current folder. A failed ASSERT ends this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    }
    // Triggers a node menu's entry, validated as the open menu would be.
    void trigger(const DirItemPtr& node, const QString& id, bool alternate = false)
    {
        // The ASSERTs here return from this helper alone; the calling test goes on and notices the
        // missing effect in its own waits.
        ASSERT_TRUE(node);
        const std::unique_ptr<ValidatingMenu> menu = openNodeMenu(node);
        ASSERT_TRUE(menu);
        // An alternate is chosen with Alt held; a hidden action counts as disabled.
        menu->findChild<MenuKeyItems*>(QString(), Qt::FindDirectChildrenOnly)->showAlternates(alternate);
        // Validation has to follow the switch of alternates, since it sets the enabled state that
        // is checked below for the entries shown at that moment.
        menu->validateItems();
        QAction* item = sidebarOpsAction(*menu, id);
        ASSERT_TRUE(item) << id.toStdString();
        // A disabled entry is reported without returning, so the menu is still closed below. The
        // menu object itself lives until the end of the function, past closeNodeMenu().
        EXPECT_TRUE(item->isEnabled()) << id.toStdString();
        item->trigger();
        closeNodeMenu();
    }
    // The freedesktop Trash layout below the redirected XDG_DATA_HOME: items lie in "files", their
    // .trashinfo records in the "info" folder next to it. The same path, prefixed with "trash:",
    // also yields the id by which tests find the Trash's node.
    QString trashFiles() const { return elsewhere.filePath(QStringLiteral("data/Trash/files")); }
    // Drags the URLs over the outline to `at` and drops them there; the action of an accepted drop.
    std::optional<Qt::DropAction> dragTo(
        const QPoint& at, const QList<QUrl>& urls, Qt::KeyboardModifiers keys)
    {
        // sendEvent delivers synchronously, so the data can live on the stack for the whole enter,
        // move and drop sequence.
        QMimeData data;
        data.setUrls(urls);
        // Both actions are on offer in each drag, so the one that comes back is the sidebar's
        // choice from the target and the held keys.
        const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline()->viewport(), &enter);
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline()->viewport(), &move);
        // As in a real drag, a refused move is not followed by a drop. nullopt therefore means
        // that the target refused either at the move or at the drop.
        if (!move.isAccepted())
            return std::nullopt;
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(outline()->viewport(), &drop);
        return drop.isAccepted() ? std::optional<Qt::DropAction>(drop.dropAction()) : std::nullopt;
    }

    // Holds the data folder with the Trash, and source files that lie outside the sidebar's Home.
    TempDir elsewhere;

private:
    // The value of XDG_DATA_HOME from before the test, put back in TearDown().
    QByteArray m_savedDataHome;
};

TEST_F(SidebarOperations, moveToTrashPutsTheFolderWithItsContentsInTheTrash)
{
    // The file inside shows that the folder is moved as a whole: its text is read again from the
    // Trash below.
    temp.write(QStringLiteral("Old/inside.txt"), "kept");
    showWith({QStringLiteral("Keep")});
    const DirItemPtr old = nodeAt(temp.filePath(QStringLiteral("Old")));
    trigger(old, QStringLiteral("trash"));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("Old"))); }, 30s));
    EXPECT_EQ(sidebarOpsRead(trashFiles() + QStringLiteral("/Old/inside.txt")), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Keep"))).isDir());
    // The sidebar follows: the row goes, its neighbour stays.
    EXPECT_TRUE(relistUntil(homeNode(), {QStringLiteral("Keep")}));
}

TEST_F(SidebarOperations, theHomeRootIsNeverTrashed)
{
    showWith({QStringLiteral("Keep")});
    // No menu is opened here, so the test sets by hand what an open one would: the affected node
    // and the showing flag. Validation of the command then refers to Home.
    outline()->affectedItem = homeNode();
    QAction trash;
    ValidatingMenu::setCommand(&trash, Command::trash);
    outline()->setIsShowingMenu(true);
    EXPECT_FALSE(outline()->validateUserInterfaceItem(&trash));
    // Sent anyway (a key, a stale menu), the command does nothing.
    outline()->performAction(Command::trash);
    outline()->setIsShowingMenu(false);
    // That nothing happens cannot be waited for, so a fixed time gives an operation started by
    // mistake the chance to appear in the ProgressCenter or to touch the disk.
    spinEventLoop(300ms);
    EXPECT_TRUE(ProgressCenter::shared().entries().isEmpty());
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Keep"))).isDir());
    // The Trash folder may be absent or present but empty; both mean that nothing was trashed.
    EXPECT_FALSE(QFileInfo::exists(trashFiles()) && !QDir(trashFiles()).isEmpty());
}

TEST_F(SidebarOperations, pasteIntoAFolderCopiesMovesCutItemsAndMoveHereMovesAll)
{
    struct Case
    {
        // The entry's id, whether it is an Alt alternate, whether the clipboard is written as a
        // Cut, and whether the source file must still exist afterwards.
        const char* entry;
        bool alternate;
        bool cut;
        bool sourceStays;
    };
    // A plain paste copies, a paste after a Cut moves, and the alternate moveItemHere moves
    // although nothing was cut.
    const Case cases[] = {
        {"paste", false, false, true}, {"paste", false, true, false}, {"moveItemHere", true, false, false}};
    showWith({QStringLiteral("Work")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.cut ? " cut" : ""));
        // A new name per pass (item1.txt, item2.txt, item3.txt) keeps the wait for the target from
        // being met by the file of an earlier pass.
        const QString name = QStringLiteral("item%1.txt").arg(++number);
        const QString source = elsewhere.write(QStringLiteral("src/") + name, name.toUtf8());
        // The folder itself is on the clipboard too: it is never pasted into itself.
        Pasteboard::general().writeURLs(
            {QUrl::fromLocalFile(source), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work")))}, c.cut);
        trigger(work, QString::fromLatin1(c.entry), c.alternate);
        const QString target = temp.filePath(QStringLiteral("Work/") + name);
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(target); }, 30s));
        // The target can show up before its contents are complete or the source is removed, so the
        // checks below wait for the operation to end as well.
        ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        EXPECT_EQ(sidebarOpsRead(target), name.toUtf8());
        // For the third case the source is gone, yet the clipboard check below still expects URLs,
        // because that check follows the cut flag and not the move.
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Work/Work"))));
        // A cut is pasted once: the clipboard no longer offers it; a copy stays on offer.
        EXPECT_EQ(Pasteboard::general().fileURLs().isEmpty(), c.cut);
    }
}

TEST_F(SidebarOperations, dropsOnAFolderRowMoveOrCopyWithCtrlAndNeverIntoThemselves)
{
    struct Case
    {
        Qt::KeyboardModifiers keys;
        Qt::DropAction action;
        bool sourceStays;
    };
    // The same drop moves without a modifier and copies with Ctrl. In the move case the source
    // file must be gone, in the copy case it must remain.
    const Case cases[]
        = {{Qt::NoModifier, Qt::MoveAction, false}, {Qt::ControlModifier, Qt::CopyAction, true}};
    showWith({QStringLiteral("Work"), QStringLiteral("Work 2")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    const QPoint onWork = outline()->visualRect(rowOf(work)).center();
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.keys));
        const QString name = QStringLiteral("dropped%1").arg(++number);
        const QString source
            = temp.write(QStringLiteral("Work 2/") + name + QStringLiteral("/file.txt"), "x");
        // The folder itself is dragged, not the file in it. Dropping "Work 2/dropped1" on Work
        // therefore has to give "Work/dropped1/file.txt".
        const std::optional<Qt::DropAction> action
            = dragTo(onWork, {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work 2/")) + name)}, c.keys);
        // The action is returned when the drop is accepted, while the files follow later; hence
        // the two waits before the contents are compared.
        ASSERT_EQ(action, c.action);
        const QString target = temp.filePath(QStringLiteral("Work/") + name + QStringLiteral("/file.txt"));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(target); }, 30s));
        ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        EXPECT_EQ(sidebarOpsRead(target), QByteArray("x"));
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
    }
    // A folder onto itself is refused; its sibling whose name starts alike takes it.
    EXPECT_EQ(dragTo(onWork, {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work")))}, Qt::NoModifier),
        std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Work/Work"))));
    // The path of "Work 2" begins with the whole path of "Work". A test for "inside itself" that
    // compared bare prefixes without the separator would refuse this drop.
    const DirItemPtr work2 = nodeAt(temp.filePath(QStringLiteral("Work 2")));
    EXPECT_EQ(dragTo(outline()->visualRect(rowOf(work2)).center(),
                  {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work")))}, Qt::NoModifier),
        Qt::MoveAction);
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo(temp.filePath(QStringLiteral("Work 2/Work"))).isDir(); }, 30s));
}

TEST_F(SidebarOperations, aDropOnTheTrashMovesItemsThereButNeverTheHomeFolder)
{
    temp.write(QStringLiteral("Old/inside.txt"), "kept");
    // The folder and the preference are in place before the tree is reset and its section roots
    // are added again, so the new roots are built with both in effect.
    QDir().mkpath(trashFiles());
    Preferences::shared().setShowTrash(true);
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    showSidebar();
    // The id is computed from the path of the Trash folder, so the node is found whatever title
    // the row shows.
    const DirItemPtr trash = findDirItem(
        DirTree::shared().allData, stableUUIDForString(QStringLiteral("trash:") + trashFiles()));
    ASSERT_TRUE(trash);
    // A node in the tree need not have a row. Without a valid row the rectangle below would be
    // empty and the drops would miss the Trash.
    ASSERT_TRUE(rowOf(trash).isValid());
    const QPoint onTrash = outline()->visualRect(rowOf(trash)).center();

    // The sidebar's Home is the temp folder itself. Its refusal is tried first, while the folder
    // still has contents that a wrong move would carry off.
    EXPECT_EQ(dragTo(onTrash, {QUrl::fromLocalFile(temp.path())}, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(dragTo(onTrash, {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Old")))}, Qt::NoModifier),
        Qt::MoveAction);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("Old"))); }, 30s));
    EXPECT_EQ(sidebarOpsRead(trashFiles() + QStringLiteral("/Old/inside.txt")), QByteArray("kept"));
    // It went as a trashed item, with the record that puts it back.
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("data/Trash/info/Old.trashinfo"))));
    EXPECT_TRUE(QFileInfo(temp.path()).isDir());
}

// Entries dragged out of an archive onto the Trash's node are taken by the Trash (their archive lets
// them go when the drag ends) and nothing is written out for it; entries of an archive that cannot
// let them go are refused there. Onto another archive's node they are received into it.
TEST_F(SidebarOperations, archiveEntriesOnTheTrashAreTakenAndOnAnArchiveAreReceived)
{
    // The app's work folder is pointed here, so that its emptiness can be checked after the drops.
    // The leading dot keeps it out of the Home listing, which is compared by exact names below.
    const QString work = temp.mkdir(QStringLiteral(".work"));
    const std::optional<QUrl> savedWork = workingFolders().appWorkFolderURL();
    // set() takes three folders together, so the two that stay as they are get passed back in.
    workingFolders().set(workingFolders().privateTrashFolderURL(), QUrl::fromLocalFile(work),
        workingFolders().favoritesFolderURL());
    // A guard, because a failed ASSERT returns from the middle of the test and the setting is
    // shared.
    const auto restoreWork = qScopeGuard([&] {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), savedWork, workingFolders().favoritesFolderURL());
    });
    temp.write(QStringLiteral("Box/top.txt"), "top");
    temp.write(QStringLiteral("Other/keep.txt"), "keep");
    // The second argument is the folder that entry names are relative to: the entry becomes
    // "top.txt", not "Box/top.txt".
    writeArchive({temp.filePath(QStringLiteral("Box/top.txt"))}, temp.filePath(QStringLiteral("Box")),
        temp.filePath(QStringLiteral("Box.zip")), ArchiveFormat::zip, std::nullopt, {});
    writeArchive({temp.filePath(QStringLiteral("Other/keep.txt"))}, temp.filePath(QStringLiteral("Other")),
        temp.filePath(QStringLiteral("Other.zip")), ArchiveFormat::zip, std::nullopt, {});
    QDir().mkpath(trashFiles());
    Preferences::shared().setShowTrash(true);
    // Archives get rows of their own only with this on, and Other.zip needs one as a drop target.
    states->showArchives.setValue(true);
    const auto hideArchives = qScopeGuard([&] { states->showArchives.setValue(false); });
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    showWith({});
    // The row positions used for the drops are taken after this, when the listing has its final
    // four rows.
    ASSERT_TRUE(relistUntil(homeNode(),
        {QStringLiteral("Box"), QStringLiteral("Box.zip"), QStringLiteral("Other"),
            QStringLiteral("Other.zip")}));
    const DirItemPtr trash = findDirItem(
        DirTree::shared().allData, stableUUIDForString(QStringLiteral("trash:") + trashFiles()));
    ASSERT_TRUE(trash);
    const QUrl box = QUrl::fromLocalFile(temp.filePath(QStringLiteral("Box.zip")));
    SomeArchiveEntry top;
    top.path = QStringLiteral("top.txt");
    // Sends one drag with a single entry of Box.zip and returns two flags: whether the drop was
    // accepted, and whether the Trash marked the data as taken. mayLeave says whether the archive
    // can let the entry go.
    const auto dropEntries = [&](const QPoint& at, bool mayLeave) {
        // New data for each call, so a mark left by one drop cannot show up in the result of the
        // next.
        ArchiveEntriesMimeData data(box, {std::make_shared<ArchiveItem>(box, top)}, std::nullopt);
        data.setMayLeaveArchive(mayLeave);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        if (move.isAccepted())
            QCoreApplication::sendEvent(outline()->viewport(), &drop);
        // The drop event exists even when it was not sent; the && makes sure that its state counts
        // just after an accepted move.
        return std::pair {move.isAccepted() && drop.isAccepted(), data.isTakenByTrash()};
    };
    const QPoint onTrash = outline()->visualRect(rowOf(trash)).center();
    // The first flag pair is an entry that may leave, accepted and marked as taken; the second is
    // one that may not, refused and left unmarked.
    EXPECT_EQ(dropEntries(onTrash, true), std::pair(true, true));
    EXPECT_EQ(dropEntries(onTrash, false), std::pair(false, false));
    EXPECT_TRUE(folderEntries(work).isEmpty());
    EXPECT_TRUE(folderEntries(trashFiles()).isEmpty());
    // The Trash only marks the data. No drag source is at work in this test to remove the entry at
    // the end, so Box.zip still lists it.
    EXPECT_EQ(zipEntries(temp.filePath(QStringLiteral("Box.zip"))), QStringList {"top.txt"});

    const QString other = temp.filePath(QStringLiteral("Other.zip"));
    // The other archive accepts the same data but does not mark it as taken by the Trash, hence
    // the pair true, false.
    EXPECT_EQ(
        dropEntries(outline()->visualRect(rowOf(nodeAt(other))).center(), true), std::pair(true, false));
    // The entry is added in the background. The check after it makes sure that the archive was
    // added to, not replaced.
    ASSERT_TRUE(waitUntil([&] { return zipEntries(other).contains(QStringLiteral("top.txt")); }, 30s));
    EXPECT_TRUE(zipEntries(other).contains(QStringLiteral("keep.txt")));
    EXPECT_EQ(zipEntries(temp.filePath(QStringLiteral("Box.zip"))), QStringList {"top.txt"});
}

TEST_F(SidebarOperations, pasteAsLinksMakesSymlinksOffersNoAliasesAndWaitsWhileACutIsPending)
{
    showWith({QStringLiteral("Work")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    struct Case
    {
        // The entry's id, whether it is an Alt alternate, and whether an alias record is expected
        // for the link it makes.
        const char* entry;
        bool alternate;
        bool alias;
    };
    // Aliases are not offered on this desktop: the alternate entry is not in the menu.
    {
        // A file has to be on the clipboard, or there would be nothing to offer link entries for.
        Pasteboard::general().writeURLs({QUrl::fromLocalFile(elsewhere.write(QStringLiteral("x.txt"), "x"))});
        const std::unique_ptr<ValidatingMenu> menu = openNodeMenu(work);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(sidebarOpsAction(*menu, QStringLiteral("pasteAsLinks")));
        EXPECT_FALSE(sidebarOpsAction(*menu, QStringLiteral("pasteAsLinksAlt")));
        closeNodeMenu();
    }
    const Case cases[] = {{"pasteAsLinks", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The source is named after the entry, and the link takes the name of its source, so
        // "pasteAsLinks" is both the entry's id and the file name to wait for.
        const QString source = elsewhere.write(QStringLiteral("src/") + QLatin1String(c.entry), "x");
        Pasteboard::general().writeURLs({QUrl::fromLocalFile(source)});
        trigger(work, QString::fromLatin1(c.entry), c.alternate);
        const QString link = temp.filePath(QStringLiteral("Work/") + QLatin1String(c.entry));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(link).isSymLink(); }, 30s));
        // The alias record follows the link.
        ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), source);
        struct stat info = {};
        // lstat looks at the link itself. stat would follow it and give the device and inode of
        // the source, and the lookup below would ask about the wrong file.
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &info), 0);
        EXPECT_EQ(AliasRecords::find(info.st_dev, info.st_ino).has_value(), c.alias);
    }
    // One item on the clipboard: singular titles. A Cut waiting: no link entries.
    std::unique_ptr<QMenu> menu(outline()->menuForPosition(outline()->visualRect(rowOf(work)).center()));
    ASSERT_TRUE(menu);
    qobject_cast<ValidatingMenu*>(menu.get())->validateItems();
    QAction* symlinks = sidebarOpsAction(*menu, QStringLiteral("pasteAsLinks"));
    ASSERT_TRUE(symlinks);
    EXPECT_EQ(symlinks->text(), QStringLiteral("Paste as Symlink"));
    // Filling the list by hand stands in for a Cut of the same file, without running the command.
    cutItems() = Pasteboard::general().fileURLs();
    // Which entries exist is settled when a menu is built, so the change shows in a new menu and
    // not in the one already held.
    menu.reset(outline()->menuForPosition(outline()->visualRect(rowOf(work)).center()));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(sidebarOpsAction(*menu, QStringLiteral("pasteAsLinks")));
    EXPECT_TRUE(sidebarOpsAction(*menu, QStringLiteral("paste")));
}

TEST_F(SidebarOperations, deleteImmediatelyAsksFirstAndCutMovesTheFolderAtTheNextPaste)
{
    temp.write(QStringLiteral("Old/inside.txt"), "old");
    temp.write(QStringLiteral("Cut/inside.txt"), "cut");
    showWith({QStringLiteral("Work")});
    const DirItemPtr old = nodeAt(temp.filePath(QStringLiteral("Old")));
    // Cancel keeps the folder; Delete removes it, without a trip to the Trash.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // The click is arranged before the command is triggered, so that it is already waiting
        // when the alert opens.
        clickInAlertLater(QStringLiteral("deleteConfirmation"),
            confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel"));
        trigger(old, QStringLiteral("rm"), true);
        EXPECT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
        if (!confirm)
            EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("Old/inside.txt"))));
    }
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("Old"))); }, 30s));
    // A deletion that went through the Trash would also make the folder vanish from Home; this
    // tells the two apart.
    EXPECT_FALSE(QFileInfo::exists(trashFiles() + QStringLiteral("/Old")));

    // Cut, then Paste on another folder: the folder moves there with its contents.
    trigger(nodeAt(temp.filePath(QStringLiteral("Cut"))), QStringLiteral("cut"));
    // The Cut may be recorded in either list, and the test accepts both. Pasting before it is
    // recorded would find no Cut waiting.
    ASSERT_TRUE(waitUntil([] { return !cutItems().isEmpty() || !cutToTrashItems().isEmpty(); }, 30s));
    ASSERT_TRUE(waitUntil([] { return ProgressCenter::shared().entries().isEmpty(); }, 30s));
    trigger(nodeAt(temp.filePath(QStringLiteral("Work"))), QStringLiteral("paste"));
    const QString arrived = temp.filePath(QStringLiteral("Work/Cut/inside.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(arrived); }, 30s));
    EXPECT_EQ(sidebarOpsRead(arrived), QByteArray("cut"));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Cut"))));
}

TEST_F(SidebarOperations, compressPutsTheArchiveBesideTheFolderAndExtractUnpacksBesideTheArchive)
{
    // The plain "compress" entry uses the remembered format, so it is fixed here to make the
    // expected name Photos.zip.
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
    temp.write(QStringLiteral("Photos/one.jpg"), "one");
    states->showArchives.setValue(true);
    showWith({QStringLiteral("Keep")});
    trigger(nodeAt(temp.filePath(QStringLiteral("Photos"))), QStringLiteral("compress"));
    const QString archive = temp.filePath(QStringLiteral("Photos.zip"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(archive); }, 30s));
    EXPECT_EQ(sidebarOpsRead(temp.filePath(QStringLiteral("Photos/one.jpg"))), QByteArray("one"));

    // The archive needs a node in the sidebar before its own menu can be opened.
    ASSERT_TRUE(relistUntil(
        homeNode(), {QStringLiteral("Keep"), QStringLiteral("Photos"), QStringLiteral("Photos.zip")}));
    // Compressing left the Photos folder in place, so the unpacked folder cannot have that name
    // and arrives as Photos-1.
    trigger(nodeAt(archive), QStringLiteral("unarchive"));
    // The archive holds one folder, which comes out beside it under the next free name.
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Photos-1/one.jpg"))); }, 30s));
    EXPECT_EQ(sidebarOpsRead(temp.filePath(QStringLiteral("Photos-1/one.jpg"))), QByteArray("one"));

    // Files dropped on the archive's node become its entries; the folder they came from keeps them.
    temp.write(QStringLiteral("Keep/note.txt"), "note");
    const QPoint onArchive = outline()->visualRect(rowOf(nodeAt(archive))).center();
    // Without a modifier a drop on a folder moves, but a drop on an archive copies.
    EXPECT_EQ(dragTo(onArchive, {QUrl::fromLocalFile(temp.filePath(QStringLiteral("Keep/note.txt")))},
                  Qt::NoModifier),
        Qt::CopyAction);
    ASSERT_TRUE(waitUntil([&] { return zipEntries(archive).contains(QStringLiteral("note.txt")); }, 30s));
    EXPECT_TRUE(zipEntries(archive).contains(QStringLiteral("Photos/one.jpg")));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("Keep/note.txt"))));
    // Empties Keep again, so the archives made from it below do not contain the note.
    QFile::remove(temp.filePath(QStringLiteral("Keep/note.txt")));

    // A format of the submenu becomes the remembered one and compresses in it.
    trigger(nodeAt(temp.filePath(QStringLiteral("Keep"))), QStringLiteral("compressTo:tarGz"));
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Keep.tar.gz"))); }, 30s));
    EXPECT_EQ(Preferences::shared().lastCompressionFormat(), ArchiveFormat::tarGz);

    // The protected entry hands the folder to the window's password sheet.
    trigger(nodeAt(temp.filePath(QStringLiteral("Keep"))), QStringLiteral("pwdCompressTo:zip"));
    // Unlike the other compress entries, this one leaves its request in the window's state: the
    // folder in urlsToAdd and the format in archivePasswordFmt.
    ASSERT_EQ(states->urlsToAdd.size(), 1);
    // A folder's URL can end in a slash; cleanPath removes it so that the two paths compare equal.
    EXPECT_EQ(
        QDir::cleanPath(states->urlsToAdd.first().toLocalFile()), temp.filePath(QStringLiteral("Keep")));
    EXPECT_EQ(states->archivePasswordFmt(), std::optional<ArchiveFormat>(ArchiveFormat::zip));
    // The request is withdrawn and the shared settings are put back, so that later tests do not
    // start with them.
    states->setArchivePasswordFmt(std::nullopt);
    states->urlsToAdd.clear();
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
    states->showArchives.setValue(false);
}

TEST_F(SidebarOperations, makeDefaultAndMakeHomeStoreTheFolderAndUndoPutsTheSettingBack)
{
    Preferences& preferences = Preferences::shared();
    // Starts from an empty default path, so the last undo has a known value to return to.
    preferences.setDefaultPath(QString());
    const QString home = preferences.homePath();
    int questions = 0;
    // Replaces the relaunch question with a counter, so the test can tell that it was asked
    // without a dialog opening.
    FileOperation::setRelaunchQuestion([&] { ++questions; });
    showWith({QStringLiteral("Keep")});
    const DirItemPtr keep = nodeAt(temp.filePath(QStringLiteral("Keep")));
    ASSERT_TRUE(keep);

    trigger(keep, QStringLiteral("makeDefault"));
    ASSERT_TRUE(waitUntil([&] { return preferences.defaultPath() == keep->path; }));
    // Make Home Folder is the Alt alternate, and asks whether to relaunch.
    trigger(keep, QStringLiteral("makeHome"), true);
    ASSERT_TRUE(waitUntil([&] { return preferences.homePath() == keep->path && questions == 1; }));

    // Undo runs backwards: the first step restores the home folder, set last, and the second
    // empties the default path, set first.
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return preferences.homePath() == home; }));
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return preferences.defaultPath().isEmpty(); }));
    EXPECT_EQ(preferences.homePath(), home);
    // The handler refers to the local counter, so it has to be taken out before the test returns.
    FileOperation::setRelaunchQuestion({});
}

TEST_F(SidebarOperations, theTrashListsTrashedFoldersPutsThemBackAndEmptiesOnlyWhatItCounted)
{
    temp.write(QStringLiteral("Old/inside.txt"), "kept");
    temp.write(QStringLiteral("Gone/inside.txt"), "gone");
    temp.mkdir(QStringLiteral("Keep"));
    QDir().mkpath(trashFiles());
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    showSidebar();
    // One folder at a time: the wait for its arrival in the Trash lets one operation deliver
    // before the next menu is opened.
    for (const char* name : {"Old", "Gone"}) {
        trigger(nodeAt(temp.filePath(QLatin1String(name))), QStringLiteral("trash"));
        ASSERT_TRUE(
            waitUntil([&] { return QFileInfo::exists(trashFiles() + u'/' + QLatin1String(name)); }, 30s));
    }
    // The section shows by default, and lists what was trashed.
    const DirItemPtr trash = findDirItem(
        DirTree::shared().allData, stableUUIDForString(QStringLiteral("trash:") + trashFiles()));
    ASSERT_TRUE(trash);
    ASSERT_TRUE(rowOf(trash).isValid());
    ASSERT_TRUE(relistUntil(trash, {QStringLiteral("Gone"), QStringLiteral("Old")}));
    // Empty Trash is offered once the Trash was looked at in the background.
    ASSERT_TRUE(waitUntil([] { return TrashState::shared().isEmpty() == false; }));

    // The Trash's own menu; an item in it offers Put Back, which brings it home with its record gone.
    {
        const std::unique_ptr<ValidatingMenu> menu = openNodeMenu(trash);
        ASSERT_TRUE(menu);
        for (const char* id : {"emptyTrash", "openWith", "openNewWin", "openNewTab"})
            EXPECT_TRUE(sidebarOpsAction(*menu, QLatin1String(id))) << id;
        closeNodeMenu();
    }
    // The trashed folders are children of the Trash's node, and their rows can be clicked once it
    // is expanded.
    outline()->expand(rowOf(trash));
    DirItemPtr old;
    // The listing was confirmed to hold Old above, so the loop finds it. Its own row has to be
    // valid before its menu can be opened.
    for (const DirItemPtr& child : *trash->children)
        if (child->name == QLatin1String("Old"))
            old = child;
    ASSERT_TRUE(waitUntil([&] { return rowOf(old).isValid() && outline()->isExpanded(rowOf(trash)); }));
    trigger(old, QStringLiteral("putBack"));
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Old/inside.txt"))); }, 30s));
    EXPECT_FALSE(QFileInfo::exists(trashFiles() + QStringLiteral("/Old")));
    // The record goes after the item has moved back.
    EXPECT_TRUE(waitUntil(
        [&] { return !QFileInfo::exists(trashFiles() + QStringLiteral("/../info/Old.trashinfo")); }));

    // The question comes once the Trash folders were listed in the background: it is answered when
    // it shows, `whileOpen` running first; what it asked.
    const auto answerEmptyTrash = [&](const QString& answer, const std::function<void()>& whileOpen) {
        // Doubles as the signal that the question was seen: it stays empty until the poll finds
        // the box.
        QString text;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || box->objectName() != QLatin1String("emptyTrashConfirmation") || !box->isVisible())
                    continue;
                // The text is read and the timer stopped before the click, since the click may
                // close the box and another tick must not answer it twice.
                text = box->text();
                poll.stop();
                // Runs after the box has counted its items and before it gets its answer, which is
                // the gap that the late file below is meant for.
                if (whileOpen)
                    whileOpen();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == answer)
                        button->click();
            }
        });
        poll.start();
        // The poll is already running at this point, so it finds the box even if the command holds
        // control while the question is open.
        trigger(trash, QStringLiteral("emptyTrash"));
        // The timer's handler refers to locals of this function, so it returns after the question
        // has been answered, or after a reported timeout.
        EXPECT_TRUE(waitUntil([&] { return !text.isEmpty(); }, 30s));
        return text;
    };

    // Cancel keeps the Trash as it is.
    answerEmptyTrash(QStringLiteral("Cancel"), {});
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/Gone/inside.txt")));

    // The question counts what is there; an item trashed while it is open is not deleted.
    const QString asked = answerEmptyTrash(QStringLiteral("Empty Trash"), [&] {
        QFile late(trashFiles() + QStringLiteral("/Late.txt"));
        late.open(QIODevice::WriteOnly);
    });
    // The space after "item" rules out the plural "items".
    EXPECT_TRUE(asked.contains(QLatin1String("1 item "))) << asked.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(trashFiles() + QStringLiteral("/Gone")); }, 30s));
    // "files/../info" leads to the folder of records beside the trashed items.
    EXPECT_TRUE(waitUntil(
        [&] { return !QFileInfo::exists(trashFiles() + QStringLiteral("/../info/Gone.trashinfo")); }));
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/Late.txt")));
}

TEST_F(SidebarOperations, aRightClickOnARowOpensNoFolderAndSelectsNothing)
{
    showWith({QStringLiteral("Keep"), QStringLiteral("Other")});
    const DirItemPtr other = nodeAt(temp.filePath(QStringLiteral("Other")));
    ASSERT_TRUE(waitUntil([&] { return rowOf(other).isValid(); }));
    // Taken before the click, so that the check holds whatever was selected when the sidebar
    // opened.
    const QModelIndexList selected = outline()->selectionModel()->selectedRows();
    const QPoint onRow = outline()->visualRect(rowOf(other)).center();
    QTest::mousePress(outline()->viewport(), Qt::RightButton, Qt::NoModifier, onRow);
    QTest::mouseRelease(outline()->viewport(), Qt::RightButton, Qt::NoModifier, onRow);
    // A folder opened by mistake could come through the event loop, so it gets some time before
    // the selection and the current folder are compared.
    spinEventLoop(100ms);
    EXPECT_EQ(outline()->selectionModel()->selectedRows(), selected);
    EXPECT_EQ(states->currDir(), homeNode());
    // The menu the click opens is the row's own.
    const std::unique_ptr<ValidatingMenu> menu = openNodeMenu(other);
    ASSERT_TRUE(menu);
    // Commands of the menu act on affectedItem, so it has to be the clicked row's node although
    // the selection stayed elsewhere.
    EXPECT_EQ(outline()->affectedItem, other);
    closeNodeMenu();
}
