/*
 * Exercises the commands of the file table, from the rules that enable them to their effect on
 * real files in temporary folders. The first tests call the pure decision functions with hand-made
 * facts; the others show a folder, select rows, and send commands through CommandRouter, key
 * presses, a context menu or synthetic drops. Operations finish in the background, so results are
 * awaited with waitUntil before files are compared, and a short fixed wait is used where nothing
 * is meant to happen. The clipboard, the pending cuts and the preferences live outside the
 * fixture, so tests that change them often put them back.
 */
#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/files/TagVocabulary.h"
#include "model/operations/AliasRecords.h"
#include "model/operations/ProgressCenter.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/Trash.h"
#include "sheets/ArchivePasswordSheets.h"
#include "support/AlertAnswers.h"
#include "support/RecordingLauncher.h"
#include "views/common/FileCommands.h"
#include "views/common/FileViewController.h"
#include "views/common/TargetBorderView.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

// A table of facts and expected answers, with no window or files involved. Many refusals repeat an
// enabled case with one more flag set, so that a failure points at the flag that should have
// blocked the command.
TEST(FileCommandValidation, eachCommandIsEnabledByItsRule)
{
    // The count is set before the change runs, on facts that otherwise keep their defaults, so a
    // case names only what matters to it. The parameter is auto because each lambda has a type of
    // its own.
    const auto make = [](int count, auto change) {
        FileCommandFacts facts;
        facts.count = count;
        change(facts);
        return facts;
    };
    const auto plain = [](FileCommandFacts&) {};
    struct Case
    {
        Command action;
        FileCommandFacts facts;
        bool enabled;
    };
    // Chained assignments set several flags at once: pasteboardHasFiles = searching = true
    // describes a full clipboard over search results, where paste is refused although the same
    // clipboard with no other flag enables it.
    const QList<Case> cases {
        {Command::open, make(0, plain), false},
        {Command::open, make(2, plain), true},
        {Command::copy, make(1, plain), true},
        {Command::copy, make(0, plain), false},
        {Command::paste, make(0, plain), false},
        {Command::paste, make(0, [](FileCommandFacts& f) { f.pasteboardHasFiles = true; }), true},
        {Command::paste, make(0, [](FileCommandFacts& f) { f.pasteboardHasFiles = f.searching = true; }),
            false},
        {Command::paste, make(0, [](FileCommandFacts& f) { f.pasteboardHasFiles = f.inTrash = true; }),
            false},
        {Command::pasteAsSymlinks,
            make(0, [](FileCommandFacts& f) { f.pasteboardHasFiles = f.cutPending = true; }), false},
        {Command::cut, make(1, [](FileCommandFacts& f) { f.inTrash = true; }), true},
        {Command::cutViaTrash, make(1, [](FileCommandFacts& f) { f.offersCutViaTrash = true; }), true},
        {Command::cutViaTrash, make(1, plain), false},
        {Command::cutViaTrash, make(1, [](FileCommandFacts& f) { f.offersCutViaTrash = f.inTrash = true; }),
            false},
        {Command::pasteIntoDir,
            make(1, [](FileCommandFacts& f) { f.pasteboardHasFiles = f.anyDirectory = true; }), true},
        {Command::pasteIntoDir,
            make(2, [](FileCommandFacts& f) { f.pasteboardHasFiles = f.anyDirectory = true; }), false},
        // Rename: one item in place, none or several by the batch rename.
        {Command::rename, make(0, plain), true},
        {Command::rename, make(3, plain), true},
        {Command::rename, make(1, [](FileCommandFacts& f) { f.singleIsDocumentContainer = true; }), false},
        {Command::rename, make(1, [](FileCommandFacts& f) { f.searching = true; }), false},
        {Command::rename, make(1, [](FileCommandFacts& f) { f.inTrash = true; }), false},
        {Command::trash, make(1, plain), true},
        {Command::trash, make(1, [](FileCommandFacts& f) { f.editing = true; }), false},
        {Command::trash, make(0, plain), false},
        {Command::newDir, make(0, plain), true},
        {Command::newDir, make(0, [](FileCommandFacts& f) { f.querying = true; }), false},
        {Command::newDir, make(0, [](FileCommandFacts& f) { f.inTrash = true; }), false},
        {Command::newClipboardFile, make(0, plain), false},
        {Command::newClipboardFile, make(0, [](FileCommandFacts& f) { f.clipboardCanBecomeFile = true; }),
            true},
        {Command::newClipboardFile,
            make(0, [](FileCommandFacts& f) { f.clipboardCanBecomeFile = f.searching = true; }), false},
        {Command::revealHere, make(1, plain), false},
        {Command::revealHere, make(1, [](FileCommandFacts& f) { f.searching = true; }), true},
        // A device's listing opens folders only.
        {Command::open, make(1, [](FileCommandFacts& f) { f.onDevice = true; }), false},
        {Command::open,
            make(2, [](FileCommandFacts& f) { f.onDevice = f.anyDirectory = f.allDirectories = true; }),
            true},
        {Command::copyAsPath, make(1, [](FileCommandFacts& f) { f.onDevice = true; }), false},
        {Command::deselectAll, make(1, plain), false},
        {Command::undo, make(0, plain), false},
        {Command::undo, make(0, [](FileCommandFacts& f) { f.canUndo = true; }), true},
        {Command::openNewWin, make(1, [](FileCommandFacts& f) { f.anyDirectory = true; }), true},
        {Command::openNewWin, make(1, [](FileCommandFacts& f) { f.anyDirectory = f.fullScreen = true; }),
            false},
        {Command::openNewTab, make(1, plain), false},
        // Folder sizes: some folder among the items, not on a device.
        {Command::calculate, make(2, [](FileCommandFacts& f) { f.anyDirectory = true; }), true},
        {Command::calculate, make(1, plain), false},
        {Command::calculate, make(1, [](FileCommandFacts& f) { f.anyDirectory = f.onDevice = true; }), false},
        // The terminal opens at the one selected folder, else at the shown folder; never in the Trash.
        {Command::terminal, make(0, plain), true},
        {Command::terminal, make(1, plain), true},
        {Command::terminal, make(3, [](FileCommandFacts& f) { f.anyDirectory = true; }), true},
        {Command::terminal, make(1, [](FileCommandFacts& f) { f.inTrash = true; }), false},
        {Command::terminal, make(1, [](FileCommandFacts& f) { f.onDevice = true; }), false},
        // Favourites: one rule for both forms of the item; never in the Trash or on a device.
        {Command::addToFav, make(1, [](FileCommandFacts& f) { f.favorites = FavoritesCommand::add; }), true},
        {Command::removeFromFav, make(1, [](FileCommandFacts& f) { f.favorites = FavoritesCommand::remove; }),
            true},
        {Command::addToFav, make(2, [](FileCommandFacts& f) { f.favorites = FavoritesCommand::unavailable; }),
            false},
        {Command::addToFav,
            make(1,
                [](FileCommandFacts& f) {
                    // The favourites state alone would enable the command, as the one-item case
                    // above shows; the Trash flag has to win over it.
                    f.favorites = FavoritesCommand::add;
                    f.inTrash = true;
                }),
            false},
        {Command::removeFromFav,
            make(1,
                [](FileCommandFacts& f) {
                    // The same precedence for a device: remove is the state that enables this
                    // command elsewhere, and onDevice turns it off.
                    f.favorites = FavoritesCommand::remove;
                    f.onDevice = true;
                }),
            false},
        // Compress takes any selection with something that is not a link; Extract one archive.
        {Command::compress, make(0, plain), false},
        {Command::compress, make(2, [](FileCommandFacts& f) { f.anyNotSymlink = true; }), true},
        {Command::compress, make(1, plain), false},
        {Command::compressTo, make(1, [](FileCommandFacts& f) { f.anyNotSymlink = f.searching = true; }),
            false},
        {Command::compress, make(1, [](FileCommandFacts& f) { f.anyNotSymlink = f.inTrash = true; }), false},
        {Command::compress, make(1, [](FileCommandFacts& f) { f.anyNotSymlink = f.onDevice = true; }), false},
        {Command::unarchive, make(1, [](FileCommandFacts& f) { f.singleIsArchive = true; }), true},
        {Command::unarchive, make(1, plain), false},
        {Command::unarchive, make(2, [](FileCommandFacts& f) { f.singleIsArchive = true; }), false},
        {Command::unarchive, make(1, [](FileCommandFacts& f) { f.singleIsArchive = f.querying = true; }),
            false},
        // Eject: one row that is an ejectable volume.
        {Command::eject, make(1, [](FileCommandFacts& f) { f.singleIsEjectableVolume = true; }), true},
        {Command::eject, make(1, [](FileCommandFacts& f) { f.anyDirectory = f.allDirectories = true; }),
            false},
        {Command::eject, make(2, [](FileCommandFacts& f) { f.singleIsEjectableVolume = true; }), false},
    };
    // The expectation does not stop the loop, so one run reports each rule that differs. The
    // command's name and the count are printed because a bare true or false would not tell the
    // cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(validateFileCommand(c.action, c.facts), c.enabled)
            << Commands::name(c.action).toStdString() << " n=" << c.facts.count;
}

// Covers the choice between move, copy and link, and the path comparison that keeps a folder out
// of its own subfolders. Both are plain functions, so no drag is needed here; the drop tests
// further down send real events.
TEST(FileCommandValidation, dropsDecideTheirActionAndNeverEnterThemselves)
{
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Without modifiers the answer is a move, unless the third argument is 2 and the last is true,
    // which gives a copy. The three calls change one argument at a time: (1, true) moves, (2,
    // true) copies, (2, false) moves again.
    EXPECT_EQ(tableDropAction(all, {}, 1, true), Qt::MoveAction);
    EXPECT_EQ(tableDropAction(all, {}, 2, true), Qt::CopyAction);
    EXPECT_EQ(tableDropAction(all, {}, 2, false), Qt::MoveAction);
    // A modifier overrides the default in both directions: Ctrl copies where (1, false) would
    // move, and Shift moves where (2, true) would copy. Ctrl and Shift together mean a link, so
    // the pair must not be read as either key alone.
    EXPECT_EQ(tableDropAction(all, Qt::ControlModifier, 1, false), Qt::CopyAction);
    EXPECT_EQ(tableDropAction(all, Qt::ShiftModifier, 2, true), Qt::MoveAction);
    EXPECT_EQ(tableDropAction(all, Qt::ControlModifier | Qt::ShiftModifier, 1, false), Qt::LinkAction);
    EXPECT_EQ(tableDropAction(Qt::CopyAction, {}, 1, false), Qt::CopyAction);
    // Shift asks for a move that the source does not permit, and the result is no action instead
    // of a quiet copy. The line above shows the contrast: without a modifier the copy-only source
    // simply gets a copy.
    EXPECT_EQ(tableDropAction(Qt::CopyAction, Qt::ShiftModifier, 1, false), std::nullopt);

    // The comparison goes by whole path components. "/a/bc" starts with the characters of "/a/b"
    // but is a sibling, a trailing slash makes no difference, and a parent does not count as
    // inside its child.
    EXPECT_TRUE(isSameOrInsidePath(QStringLiteral("/a/b/c"), QStringLiteral("/a/b")));
    EXPECT_TRUE(isSameOrInsidePath(QStringLiteral("/a/b/"), QStringLiteral("/a/b")));
    EXPECT_FALSE(isSameOrInsidePath(QStringLiteral("/a/bc"), QStringLiteral("/a/b")));
    EXPECT_FALSE(isSameOrInsidePath(QStringLiteral("/a"), QStringLiteral("/a/b")));
    EXPECT_FALSE(isLaunchableApplication(QStringLiteral("/tmp/Downloads/evil.desktop")));
}

// Shared ground for the tests that act on a shown table: helpers to open a context menu and look
// at it while it is open, to tell when this window's operations have ended, and to compare items
// by name. Drop and custom action tests derive from it.
class TableCommandsTest : public FilesViewFixture
{
protected:
    // The clipboard and the record of items cut to the Trash are reached through global accessors,
    // not through the fixture. Left filled, they would make a paste in the next test act on this
    // test's files.
    void TearDown() override
    {
        Pasteboard::general().clear();
        cutToTrashItems().clear();
        FilesViewFixture::TearDown();
    }

    void show()
    {
        // Focus follows the listing because several tests send key presses to the table straight
        // after this call.
        showFolder(temp.path());
        table()->setFocus();
    }

    // Opens the context menu at a viewport point as a right click does, runs `check` while it is
    // open and closes it.
    void withContextMenu(const QPoint& point, const std::function<void(ValidatingMenu*)>& check)
    {
        bool ran = false;
        // The timer has to be started before the event is sent. sendEvent returns only after the
        // menu has closed, so the check runs from the menu's own event loop, and the locals
        // captured by reference are still alive when it does.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<ValidatingMenu*>(QApplication::activePopupWidget());
            if (menu)
                check(menu);
            // Set after the check, and also when an assertion inside the check fails, since that
            // returns from the check's lambda only. It stays false when no menu opened or another
            // kind of popup did, and the expectation at the end reports that.
            ran = menu != nullptr;
            // The popup is looked up again because the check may have triggered items or changed
            // what is open. Closing it is what lets the blocked sendEvent return; without this the
            // test would hang.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // The event needs the point twice, in viewport coordinates to find the row and in screen
        // coordinates to place the menu. It goes to the viewport, since that is the widget a right
        // click over the rows reaches.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(table()->viewport(), &event);
        EXPECT_TRUE(ran);
    }

    // Whether operations of this window are still running (those of earlier tests may linger).
    bool windowHasOperations() const
    {
        // The progress list is shared by the whole process, so an entry counts only if its global
        // pointer is this fixture's states. With no entries the answer is false, which is also the
        // answer before a command has registered its operation; callers therefore wait for a
        // visible result as well.
        const QList<ProgressEntryPtr>& entries = ProgressCenter::shared().entries();
        return std::any_of(entries.cbegin(), entries.cend(),
            [&](const ProgressEntryPtr& entry) { return entry->global.data() == states.get(); });
    }

    // Sorted, so that comparisons do not depend on the order of rows or of selection. Duplicates
    // are kept, so an item listed twice would show.
    QStringList names(const QList<FileItemPtr>& items) const
    {
        QStringList all;
        for (const FileItemPtr& item : items)
            all.append(item->fullFileName);
        all.sort();
        return all;
    }
};

// affectedItems is what the commands of an open menu act on, and it is distinct from the
// selection. The three places a menu can be opened are checked while it is open: a row outside the
// selection, a selected row, and empty space.
TEST_F(TableCommandsTest, aContextMenuActsOnTheClickedRowOrTheSelection)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QString::fromLatin1(name));
    show();
    clickRow(rowOf(QStringLiteral("a.txt")));
    clickRow(rowOf(QStringLiteral("b.txt")), Qt::ControlModifier);

    // On a row outside the selection: that row only, the selection stays.
    withContextMenu(cellCenter(rowOf(QStringLiteral("c.txt"))), [&](ValidatingMenu* menu) {
        EXPECT_EQ(names(table()->affectedItems), QStringList {QStringLiteral("c.txt")});
        EXPECT_TRUE(table()->isShowingMenu());
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("copy")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("newDir")));
    });
    // The flag must fall when the menu closes, or the table would go on treating the menu's items
    // as its target.
    EXPECT_FALSE(table()->isShowingMenu());
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt", "b.txt"}; }));

    // On a selected row: the whole selection.
    withContextMenu(cellCenter(rowOf(QStringLiteral("b.txt"))), [&](ValidatingMenu*) {
        EXPECT_EQ(names(table()->affectedItems), (QStringList {"a.txt", "b.txt"}));
    });

    // On empty space: the folder, with the border around the table while the menu is open.
    const QPoint below(40, table()->viewport()->height() - 10);
    // The point lies 40 pixels in and 10 above the bottom of the viewport. It is empty space only
    // because three rows do not fill the table; more files here would put a row under it.
    withContextMenu(below, [&](ValidatingMenu* menu) {
        EXPECT_TRUE(table()->affectedItems.isEmpty());
        EXPECT_TRUE(view->tableHost()->targetBorder()->isTarget());
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("newDir")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("copy")));
    });
    // The border is tied to the open menu, so closing it without choosing anything must take the
    // border away too.
    EXPECT_FALSE(view->tableHost()->targetBorder()->isTarget());

    // No menu for empty space in search results.
    states->setIsSearching(true);
    // Asked directly instead of through withContextMenu, which expects a menu to open and would
    // report its absence as a failure.
    EXPECT_EQ(table()->makeContextMenu(below), nullptr);
}

TEST_F(TableCommandsTest, altShowsTheAlternateItems)
{
    temp.write(QStringLiteral("a.txt"));
    show();
    withContextMenu(cellCenter(0), [&](ValidatingMenu* menu) {
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("copy")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("copyAsPath")));
        // The key goes to the menu, which holds the keyboard while it is open. The open menu swaps
        // its items in place: rm takes the place of trash while Alt is down, and trash is back
        // once it is released.
        QTest::keyPress(menu, Qt::Key_Alt);
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("copyAsPath")));
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("rm")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("trash")));
        QTest::keyRelease(menu, Qt::Key_Alt);
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("trash")));
    });
}

// Copies two files in one folder and pastes them in another. The table is moved to the target by
// navigation, so the files have to survive on the clipboard while the listing, and the selection
// with it, is replaced.
TEST_F(TableCommandsTest, copyThenPasteCopiesTheItemsIntoTheShownFolder)
{
    const QString from = temp.mkdir(QStringLiteral("From"));
    const QString to = temp.mkdir(QStringLiteral("To"));
    temp.write(QStringLiteral("From/a.txt"), "alpha");
    temp.write(QStringLiteral("From/b.txt"), "beta");
    showFolder(from);
    table()->setFocus();
    table()->selectAll();
    ASSERT_TRUE(CommandRouter::sendAction(Command::copy, {}, table()));
    EXPECT_EQ(Pasteboard::general().fileURLs().size(), 2);

    navigate(to);
    // navigate only asks for the folder; applied tells what the table really shows. Pasting
    // earlier could still target From. The prefix comparison accepts the URL with or without a
    // trailing slash.
    ASSERT_TRUE(waitUntil([&] { return states->applied.dirURL.toLocalFile().startsWith(to); }));
    // Paste waits for files on the clipboard.
    EXPECT_TRUE(CommandRouter::validate(Command::paste, table()));
    ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, table()));
    // The two files are awaited separately, since the order in which they are copied is not fixed.
    // The ten seconds are an upper limit for a slow machine; the wait ends as soon as the file is
    // there.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(to + QStringLiteral("/b.txt")); }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(to + QStringLiteral("/a.txt")); }, std::chrono::seconds(10)));
    // The source still being there is what tells a copy from a move; the contents of the new file
    // are compared after that.
    EXPECT_TRUE(QFileInfo::exists(from + QStringLiteral("/a.txt")));
    QFile copy(to + QStringLiteral("/a.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("alpha"));
}

// The clipboard holds a relative path, a web address and a file URL whose file does not exist. The
// first two are dropped when the URLs are read, the third survives that step and must come to
// nothing in the paste.
TEST_F(TableCommandsTest, aClipboardWithoutUsableFilesPastesNothing)
{
    temp.write(QStringLiteral("here.txt"));
    show();
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"),
        "relative/path.txt\r\nhttps://example.com/x.txt\r\nfile:///nonexistent-arvenzo-test/gone.txt\r\n");
    Pasteboard::general().writeData(data);
    // The missing file is still listed here: this function filters by the form of the URL and does
    // not look at the disk.
    EXPECT_EQ(pastedFileURLs(Pasteboard::general().mimeData()),
        QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/nonexistent-arvenzo-test/gone.txt"))});
    CommandRouter::sendAction(Command::paste, {}, table());
    // There is no event to wait for when nothing should happen, so the operation gets a fixed 300
    // ms in which it could do harm. The listing below includes hidden entries, so a dotted
    // leftover would be noticed too.
    QTest::qWait(300);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList {QStringLiteral("here.txt")});
}

// Return on a mixed selection splits three ways: the first folder is entered in this window, the
// second is announced by a signal, and the file goes to a launcher.
TEST_F(TableCommandsTest, openOpensTheFirstFolderHereAndTheOthersInNewWindows)
{
    // The recorder must exist before Return is pressed, or the launch of the note would not be
    // recorded.
    RecordingLauncher launcher;
    temp.mkdir(QStringLiteral("One"));
    temp.mkdir(QStringLiteral("Two"));
    const QString note = temp.write(QStringLiteral("note.txt"), "text");
    show();
    QSignalSpy windows(table()->inputController, &FileViewController::openInNewWindowRequested);
    table()->selectAll();
    QTest::keyClick(table(), Qt::Key_Return);
    // One comes before Two in the rows, so One is entered here and exactly one signal is left,
    // carrying Two. Both are ready as soon as the key press returns; only the launch of the file
    // has to be awaited.
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("One")));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first().first().toUrl(), QUrl::fromLocalFile(temp.filePath(QStringLiteral("Two"))));
    ASSERT_TRUE(launcher.waitForLaunches(1));
    EXPECT_TRUE(launcher.launches().first().contains(QStringLiteral("arg=") + note));
}

// The same command has two outcomes, chosen by the number of selected rows: an editor in the row
// for one, a request to the window for two.
TEST_F(TableCommandsTest, renameCommandRenamesOneItemInPlaceOrAsksForTheBatchRename)
{
    temp.write(QStringLiteral("a.txt"));
    temp.write(QStringLiteral("b.txt"));
    show();
    clickRow(rowOf(QStringLiteral("a.txt")));
    ASSERT_TRUE(CommandRouter::sendAction(Command::rename, {}, table()));
    EXPECT_TRUE(table()->isEditing);
    // While a name is edited, the focus is on the editor and not on the table, so Escape is sent
    // to whatever has the focus. The edit must end without renaming before the selection is
    // changed below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    table()->selectAll();
    ASSERT_TRUE(CommandRouter::sendAction(Command::rename, {}, table()));
    EXPECT_TRUE(states->batchRename());
    // The request covers the selected rows, so the flag for the whole folder must stay off.
    EXPECT_FALSE(states->batchRenameAll);
}

// Adds a simulated drag to the table tests. The events are built by hand and sent to the viewport,
// so no real pointer or drag loop is involved, and the tests choose the modifiers and the actions
// the source permits.
class TableDropsTest : public TableCommandsTest
{
protected:
    // Drags `urls` over the viewport point and drops them; whether the drop was taken.
    bool drop(const QList<QUrl>& urls, const QPoint& point, Qt::KeyboardModifiers modifiers = {},
        Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        // The mime data lives on the stack and the events only point to it, so it has to last
        // until the last event has been handled.
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = table()->viewport();
        // The order is that of a real drag. Qt hands a widget move events only after an accepted
        // enter, and the table decides about the row under the pointer on the move, so both come
        // before the drop.
        QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(point, possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &move);
        // A refusal shows on the move, and a real drag then delivers no drop. The leave event ends
        // the drag, so that the table can clear the marks it set; later checks look at the drop
        // row and the border.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return false;
        }
        QDropEvent dropped(QPointF(point), possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &dropped);
        // True means only that the table took the drop. The file operation runs afterwards, so
        // callers have to wait for its result on disk.
        return dropped.isAccepted();
    }
};

// Makes an archive with the compress command and drops files on its row. The archive is changed in
// place, so success shows as a different size, an untouched source file and a named undo step.
TEST_F(TableDropsTest, itemsDroppedOnAnArchiveRowBecomeItsEntries)
{
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    TempDir outside;
    // Where the archive's earlier version waits for undo.
    const std::optional<QUrl> savedWork = workingFolders().appWorkFolderURL();
    // set() replaces three folders at once, so the private trash and the favourites folder are
    // passed back as they are and only the work folder changes. The saved value goes back the same
    // way at the end.
    workingFolders().set(workingFolders().privateTrashFolderURL(),
        QUrl::fromLocalFile(outside.mkdir(QStringLiteral("work"))), workingFolders().favoritesFolderURL());
    const QString dropped = outside.write(QStringLiteral("dropped.txt"), "d");
    const QString inner = temp.write(QStringLiteral("inner.txt"), "i");
    temp.write(QStringLiteral("plain.txt"));
    show();
    clickRow(rowOf(QStringLiteral("inner.txt")));
    ASSERT_TRUE(CommandRouter::sendAction(Command::compress, {}, table()));
    const QString archive = temp.filePath(QStringLiteral("inner.zip"));
    // The row is awaited, not just the file, because the drop below needs its position in the
    // table.
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("inner.zip")) >= 0; }, std::chrono::seconds(10)));
    const QPoint row = cellCenter(rowOf(QStringLiteral("inner.zip")));

    // Only as a copy, and never the archive into itself.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(dropped)}, row, {}, Qt::MoveAction));
    // Dropping the archive on its own row would make it an entry of itself. This is refused during
    // the drag, before any file is touched, so the size read next is still the original one.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(archive)}, row));
    const qint64 before = QFileInfo(archive).size();
    ASSERT_TRUE(drop({QUrl::fromLocalFile(dropped)}, row));
    // Both conditions are needed. No running operation is also true before this one has
    // registered, and a changed size alone could be read while the archive is still being written.
    EXPECT_TRUE(waitUntil([&] { return !windowHasOperations() && QFileInfo(archive).size() != before; },
        std::chrono::seconds(10)));
    EXPECT_TRUE(QFileInfo::exists(dropped));
    EXPECT_EQ(fileContents(inner), "i");
    // Once the drop is done, no row may stay marked as its target.
    EXPECT_FALSE(table()->dropRow().has_value());
    EXPECT_EQ(states->undoManager.undoActionName(), QStringLiteral("Add Entries to Archive"));
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), savedWork, workingFolders().favoritesFolderURL());
}

// The same folder row gets two drops: without modifiers the file leaves its place, with Ctrl it
// stays. The files come from a second temporary folder, so a move is a real change of folder.
TEST_F(TableDropsTest, aDropOnAFolderRowMovesAndWithCtrlCopies)
{
    TempDir outside;
    const QString moved = outside.write(QStringLiteral("moved.txt"), "m");
    const QString copied = outside.write(QStringLiteral("copied.txt"), "c");
    temp.mkdir(QStringLiteral("Box"));
    temp.write(QStringLiteral("plain.txt"));
    show();
    const QPoint box = cellCenter(rowOf(QStringLiteral("Box")));
    ASSERT_TRUE(drop({QUrl::fromLocalFile(moved)}, box));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Box/moved.txt"))); },
        std::chrono::seconds(10)));
    // Waited for separately, since a move may be carried out as a copy followed by a removal; the
    // new file can then be there before the old one is gone.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(moved); }));

    // The centre of Box can be used again: the first drop added a file inside Box and none beside
    // it, so the rows have not shifted.
    ASSERT_TRUE(drop({QUrl::fromLocalFile(copied)}, box, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Box/copied.txt"))); },
        std::chrono::seconds(10)));
    EXPECT_TRUE(QFileInfo::exists(copied));
    EXPECT_FALSE(table()->dropRow().has_value());
}

// Starts with a drop on empty space, which targets the shown folder, and goes on to three drops
// that must be refused: a folder on itself, a folder on its own subfolder, and an item on the
// folder it is already in.
TEST_F(TableDropsTest, aDropBesideTheRowsLandsInTheShownFolderAndAFolderNeverEntersItself)
{
    TempDir outside;
    const QString file = outside.write(QStringLiteral("in.txt"), "i");
    const QString box = temp.mkdir(QStringLiteral("Box"));
    temp.mkdir(QStringLiteral("Box/Inner"));
    temp.write(QStringLiteral("plain.txt"));
    show();
    const QPoint below(40, table()->viewport()->height() - 10);
    ASSERT_TRUE(drop({QUrl::fromLocalFile(file)}, below, Qt::ControlModifier));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("in.txt"))); },
        std::chrono::seconds(10)));

    // The folder onto its own row, and a parent onto its child's folder: refused, nothing moves.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(box)}, cellCenter(rowOf(QStringLiteral("Box")))));
    // After navigating into Box, its only row is Inner. Dropping Box there would move /Box into
    // /Box/Inner, a folder below itself.
    navigate(box);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("Inner")}; }));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(box)}, cellCenter(0)));
    // Items moved onto the folder they are in: nothing to do.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(box + QStringLiteral("/Inner"))}, below));
    // The refusals are already known from the return values; the pause gives an operation started
    // by mistake time to show on disk.
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo(box + QStringLiteral("/Inner")).isDir());
    EXPECT_FALSE(view->tableHost()->targetBorder()->isTarget());
}

// An application row could take a drop to open the files with it. An entry in an ordinary folder
// must not, and the drop must not fall through to the shown folder either.
TEST_F(TableDropsTest, aDesktopEntryOutsideTheApplicationFoldersTakesNoDrop)
{
    TempDir outside;
    const QString doc = outside.write(QStringLiteral("doc.txt"), "d");
    temp.write(
        QStringLiteral("tool.desktop"), "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/true %F\n");
    show();
    const int row = rowOf(QStringLiteral("tool.desktop"));
    ASSERT_GE(row, 0);
    // Shows that the row is recognised as an application, so the refusal below comes from where
    // the entry lies and not from a failure to read it.
    ASSERT_TRUE(model()->itemAtRow(row)->isApp);
    EXPECT_FALSE(drop({QUrl::fromLocalFile(doc)}, cellCenter(row)));
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(doc));
    // The document is neither taken away nor moved beside the entry, which a drop treated as
    // landing on the folder would have done.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("doc.txt"))));
}

TEST_F(TableDropsTest, theDragOfRowsCarriesTheirURLs)
{
    temp.write(QStringLiteral("a.txt"));
    temp.write(QStringLiteral("b.txt"));
    show();
    // Two columns of row 0 and one of row 1, as a selection of whole rows hands over several
    // indexes for a row. Two URLs must come out of the three indexes.
    const QModelIndexList indexes {model()->index(0, 0), model()->index(0, 1), model()->index(1, 0)};
    // Qt leaves the object returned by mimeData() to the caller, hence the owning pointer.
    std::unique_ptr<QMimeData> data(model()->mimeData(indexes));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl> {model()->itemAtRow(0)->url, model()->itemAtRow(1)->url}));
    EXPECT_TRUE(data->text().contains(QStringLiteral("a.txt")));
}

// Removes two files in two ways. Trashing b.txt asks nothing and moves the selection to the
// neighbour; deleting the c.txt that is now selected needs an answer in an alert, first Cancel and
// then Delete.
TEST_F(TableCommandsTest, trashKeepsTheSelectionPositionAndDeleteAsksFirst)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QString::fromLatin1(name));
    show();
    clickRow(rowOf(QStringLiteral("b.txt")));
    EXPECT_TRUE(CommandRouter::validate(Command::trash, table()));
    ASSERT_TRUE(CommandRouter::sendAction(Command::trash, {}, table()));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("b.txt"))); },
        std::chrono::seconds(10)));
    // The refresh is asked for explicitly, so the test does not depend on a change notice arriving
    // for the folder. b.txt was row 1 of a, b, c; after the reload row 1 is c.txt, which is the
    // row expected to be selected.
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"a.txt", "c.txt"}; }));
    // The row that took its place is selected.
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("c.txt")}; }));

    // Delete asks; Cancel leaves the item, Delete removes it.
    for (const bool confirm : {false, true}) {
        AlertTexts shown;
        // The click is arranged before the command is sent, because the command returns only after
        // the alert has been answered. The texts are collected on the way and can be read right
        // after sendAction.
        clickInAlertLater(QStringLiteral("deleteConfirmation"),
            confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel"), &shown);
        ASSERT_TRUE(CommandRouter::sendAction(Command::rm, {}, table()));
        // The question names the item, and the title does not repeat it.
        EXPECT_EQ(shown.text, QStringLiteral("Delete “c.txt” permanently?"));
        EXPECT_EQ(shown.title, QStringLiteral("Delete Permanently"));
        if (!confirm) {
            // After Cancel nothing should happen, so there is nothing to poll for; the file has to
            // outlast a short wait. Cancel comes first in the loop because the second round needs
            // the file.
            QTest::qWait(200);
            EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("c.txt"))));
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("c.txt"))); },
        std::chrono::seconds(10)));
}

TEST_F(TableCommandsTest, theDeleteQuestionKeepsTheNamesOwnDirectionInARightToLeftWindow)
{
    temp.write(QStringLiteral("--help"));
    show();
    // Only this view is turned right to left. A name such as --help begins with dashes, which have
    // no direction of their own and would move to the other side of the word, so the question is
    // expected to wrap it in U+2066 (left-to-right isolate) and U+2069 (end of isolate). The
    // left-to-right test above expects no such characters.
    view->setLayoutDirection(Qt::RightToLeft);
    clickRow(rowOf(QStringLiteral("--help")));
    AlertTexts shown;
    clickInAlertLater(QStringLiteral("deleteConfirmation"), QStringLiteral("Cancel"), &shown);
    ASSERT_TRUE(CommandRouter::sendAction(Command::rm, {}, table()));
    // The name is isolated left to right inside the question.
    EXPECT_EQ(shown.text,
        QStringLiteral("Delete “") + QChar(0x2066) + QStringLiteral("--help") + QChar(0x2069)
            + QStringLiteral("” permanently?"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("--help"))));
}

// A reload slow enough to empty the list first still selects the row that took the trashed item's
// place once the rows come back.
TEST_F(TableCommandsTest, aReloadThatEmptiedTheListStillSelectsTheRowThatTookTheTrashedOnesPlace)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QString::fromLatin1(name));
    show();
    clickRow(rowOf(QStringLiteral("b.txt")));
    // The command runs with b.txt at row 1. That position has to outlive the empty list set below:
    // with no rows left, the selection itself holds nothing to start from. When a.txt and c.txt
    // come back, row 1 is c.txt.
    ASSERT_TRUE(CommandRouter::sendAction(Command::trash, {}, table()));
    // What a slow reload does first: the list is emptied while the folder is read.
    view->fileList()->setFiltered({});
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(temp.filePath(QStringLiteral("b.txt"))); },
        std::chrono::seconds(10)));
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {"a.txt", "c.txt"}; }));
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("c.txt")}; }));
}

// Touch must change the time of the existing file, and duplicate must make a second one beside it
// with the same contents.
TEST_F(TableCommandsTest, duplicateAndTouchActOnTheSelectedRows)
{
    const QString notes = temp.write(QStringLiteral("notes.txt"), "notes");
    // A fixed time, so whatever touch writes is certain to differ. A file just written could
    // otherwise get a time too close to its old one to tell apart.
    const FileTime old = FileTime(std::chrono::seconds(1'000'000'000));
    setModificationTime(notes, old);
    show();
    clickRow(rowOf(QStringLiteral("notes.txt")));
    ASSERT_TRUE(CommandRouter::sendAction(Command::touch, {}, table()));
    EXPECT_TRUE(waitUntil([&] { return statAttributes(notes).modified != old; }, std::chrono::seconds(10)));

    ASSERT_TRUE(CommandRouter::validate(Command::duplicate, table()));
    ASSERT_TRUE(CommandRouter::sendAction(Command::duplicate, {}, table()));
    // The suffix goes before the extension: notes.txt becomes "notes copy.txt", which keeps the
    // file's type.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("notes copy.txt"))); },
        std::chrono::seconds(10)));
    EXPECT_EQ(fileContents(temp.filePath(QStringLiteral("notes copy.txt"))), "notes");
}

// One chain of operations: two items are compressed, the result is extracted, one file is
// compressed in another format, then again with a password. The steps wait for the result to be
// selected, which proves at once that the file exists, that its row is listed and that the
// selection moved to it, ready for the next command.
TEST_F(TableCommandsTest, compressAndExtractActOnTheSelectedRowsAndSelectWhatTheyMade)
{
    // The operations' change notices reach the shown folder through the shared monitor.
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    // Compress without an argument uses the last format, and the menu title is built from it, so
    // it has to be known before either is checked.
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);
    temp.write(QStringLiteral("notes.txt"), "notes");
    temp.write(QStringLiteral("Photos/one.jpg"), "one");
    show();
    clickRow(rowOf(QStringLiteral("notes.txt")));
    clickRow(rowOf(QStringLiteral("Photos")), Qt::ControlModifier);
    // Several items give an archive named after the shown folder: notes.txt and Photos in a folder
    // X become X.zip. A single item lends its own name, as notes.txt does further down.
    const QString folderName = QFileInfo(temp.path()).fileName();
    // Looks through the menu's direct items only, not its submenus. The cast gives both return
    // statements the type QAction*, which the lambda needs to deduce one return type.
    const auto menuItem = [](QMenu* menu, const char* name) {
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String(name))
                return item;
        return static_cast<QAction*>(nullptr);
    };

    // Compress names the remembered format; Extract is offered for one archive only.
    withContextMenu(cellCenter(rowOf(QStringLiteral("notes.txt"))), [&](ValidatingMenu* menu) {
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("compressTo")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("unarchive")));
        ASSERT_NE(menuItem(menu, "compress"), nullptr);
        EXPECT_EQ(menuItem(menu, "compress")->text(), QStringLiteral("Compress to .ZIP"));
        EXPECT_TRUE(menuItem(menu, "compress")->isEnabled());
    });
    // Two rows are still selected and neither is an archive, so Extract is refused; after
    // compressing, the archive alone is selected and the same check succeeds.
    EXPECT_FALSE(CommandRouter::validate(Command::unarchive, table()));
    ASSERT_TRUE(CommandRouter::sendAction(Command::compress, {}, table()));
    const QString archiveName = folderName + QStringLiteral(".zip");
    ASSERT_TRUE(
        waitUntil([&] { return selectedNames() == QStringList {archiveName}; }, std::chrono::seconds(10)));

    withContextMenu(cellCenter(rowOf(archiveName)), [&](ValidatingMenu* menu) {
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("unarchive")));
    });
    ASSERT_TRUE(CommandRouter::validate(Command::unarchive, table()));
    // Extraction puts the entries into a new folder with the archive's name without its extension,
    // so X.zip becomes the folder X, and nothing collides with the notes.txt and Photos still
    // lying beside it.
    ASSERT_TRUE(CommandRouter::sendAction(Command::unarchive, {}, table()));
    ASSERT_TRUE(
        waitUntil([&] { return selectedNames() == QStringList {folderName}; }, std::chrono::seconds(10)));
    EXPECT_EQ(fileContents(temp.filePath(folderName + QStringLiteral("/notes.txt"))), "notes");
    EXPECT_EQ(fileContents(temp.filePath(folderName + QStringLiteral("/Photos/one.jpg"))), "one");

    // A format chosen from "Compress to" is remembered; one file in a tar format becomes a stream.
    clickRow(rowOf(QStringLiteral("notes.txt")));
    // The argument carries the format as text. A single file needs no tar around it, so the result
    // is notes.txt.gz and not notes.tar.gz; the remembered format is tarGz all the same.
    ASSERT_TRUE(CommandRouter::sendAction(Command::compressTo, QStringLiteral("tarGz"), table()));
    ASSERT_TRUE(
        waitUntil([&] { return selectedNames() == QStringList {"notes.txt.gz"}; }, std::chrono::seconds(10)));
    EXPECT_EQ(Preferences::shared().lastCompressionFormat(), ArchiveFormat::tarGz);
    // Put back by hand, since the format is a stored preference and the choice above would
    // otherwise reach later readers.
    Preferences::shared().setLastCompressionFormat(ArchiveFormat::zip);

    // "Protected .ZIP" hands the items and the format to the window's password sheet, which
    // encrypts every file with the password typed.
    clickRow(rowOf(QStringLiteral("notes.txt")));
    // This command compresses nothing yet. It leaves the items in urlsToAdd and the format in
    // archivePasswordFmt, and the sheet picks both up from there.
    ASSERT_TRUE(CommandRouter::sendAction(Command::pwdCompressTo, QStringLiteral("zip"), table()));
    EXPECT_EQ(
        states->urlsToAdd, QList<QUrl> {QUrl::fromLocalFile(temp.filePath(QStringLiteral("notes.txt")))});
    ASSERT_EQ(states->archivePasswordFmt(), std::optional<ArchiveFormat>(ArchiveFormat::zip));
    // The sheet is built directly on the window's state, not waited for on screen. The two fields
    // must agree before Return can start the work.
    NewArchivePasswordSheet sheet(states.get(), table());
    EXPECT_EQ(
        sheet.message(), QStringLiteral("\u201Cnotes.zip\u201D will be created with password protection."));
    QTest::keyClicks(sheet.passwordField(), QStringLiteral("pw"));
    QTest::keyClicks(sheet.verifyField(), QStringLiteral("pw"));
    QTest::keyClick(sheet.verifyField(), Qt::Key_Return);
    // Submitting uses up the request: items and format are both cleared, so a sheet opened later
    // does not start with this file.
    EXPECT_TRUE(states->urlsToAdd.isEmpty());
    EXPECT_FALSE(states->archivePasswordFmt());
    ASSERT_TRUE(
        waitUntil([&] { return selectedNames() == QStringList {"notes.zip"}; }, std::chrono::seconds(10)));
    // The archive is opened with libarchive and no password. In a ZIP file the entry headers stay
    // readable, so the encryption mark can be checked without decrypting anything. The archive was
    // made from one file, so the first header is enough.
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    ASSERT_EQ(archive_read_open_filename(
                  reader, QFile::encodeName(temp.filePath(QStringLiteral("notes.zip"))).constData(), 4096),
        ARCHIVE_OK);
    archive_entry* entry = nullptr;
    ASSERT_EQ(archive_read_next_header(reader, &entry), ARCHIVE_OK);
    EXPECT_TRUE(archive_entry_is_encrypted(entry));
    archive_read_free(reader);
}

// The steps start from 0 and end at 16. The last two expected values are equal because the fifth
// press has reached the limit: 4, 8, 12, 16, 16.
TEST_F(TableCommandsTest, iconSizeKeysStepByFourWithinTheLimits)
{
    temp.write(QStringLiteral("a.txt"));
    show();
    Preferences::shared().setTableIconSize(0);
    const QList<double> expected {4, 8, 12, 16, 16};
    for (const double size : expected) {
        QTest::keyClick(table(), Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(Preferences::shared().tableIconSize(), size);
    }
    // The preference is not the width in pixels: at its largest value, 16, the table draws icons
    // 32 wide.
    EXPECT_EQ(table()->iconSize().width(), 32);
    // Five presses for four steps: 16, 12, 8, 4, 0, and the fifth must stay at 0 instead of going
    // negative.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(table(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Preferences::shared().tableIconSize(), 0);
    // The key is removed instead of being set to some number, so that later readers get the
    // default again.
    Preferences::shared().storage().remove(QStringLiteral("tableIconSize"));
}

// Clicking a date cell makes that column the current one. Typing must search the names all the
// same, or "ga" would be compared with dates and find nothing.
TEST_F(TableCommandsTest, typingSelectsByNameWhicheverColumnWasClicked)
{
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"})
        temp.write(QString::fromLatin1(name));
    show();
    const int dateColumn = TableDataSource::columnOfId(QStringLiteral("dateModified"));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCenter(0, dateColumn));
    // The letters have to count as one prefix. If the second one started a search of its own, "a"
    // would lead to alpha.txt instead of gamma.txt.
    QTest::keyClicks(table(), QStringLiteral("ga"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("gamma.txt")}; }));
}

// Cut marks the items (dimmed) and puts them on the clipboard as other file managers read a cut;
// nothing moves until the paste, and a cut replaced by a copy moves nothing. A cut another program
// put on the clipboard pastes as a move too.
TEST_F(TableCommandsTest, aCutOnlyMarksTheItemsAndThePasteMovesThem)
{
    // The three ways to reach the paste. The first two begin with a cut in this table; the third
    // fills the clipboard as another program would, so the table has no record of a cut and must
    // learn of the move from the clipboard.
    enum class Then { paste, copyAnotherThenPaste, cutFromElsewhere };
    struct Case
    {
        const char* name;
        Then then;
        bool moved;
    };
    const Case cases[] = {
        {"pasted", Then::paste, true},
        {"another item copied before the paste", Then::copyAnotherThenPaste, false},
        {"cut by another file manager", Then::cutFromElsewhere, true},
    };
    const int nameColumn = TableDataSource::columnOfId(QStringLiteral("fileName"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, removed when the round ends, so a file pasted in one case
        // cannot satisfy the wait of the next.
        TempDir place;
        const QString from = place.mkdir(QStringLiteral("From"));
        const QString to = place.mkdir(QStringLiteral("To"));
        const QString cutFile = place.write(QStringLiteral("From/cut.txt"), "cut");
        const QString other = place.write(QStringLiteral("From/other.txt"), "other");
        showFolder(from);
        table()->setFocus();
        // The row is looked up again at each call, because positions may change between checks.
        // Dimming is read as data of the model, so nothing has to be painted.
        const auto dimmed = [&](const QString& name) {
            return model()
                ->data(model()->index(rowOf(name), nameColumn), TableDataSource::DimmedRole)
                .toBool();
        };
        if (c.then == Then::cutFromElsewhere) {
            auto* data = new QMimeData;
            // The encoded URL is used in both formats. The plain list only names the file; the
            // word "cut" on the first line of the second format is what makes the paste a move.
            const QByteArray url = QUrl::fromLocalFile(cutFile).toEncoded();
            data->setData(QStringLiteral("text/uri-list"), url + "\r\n");
            data->setData(QStringLiteral("x-special/gnome-copied-files"), "cut\n" + url);
            Pasteboard::general().writeData(data);
        } else {
            clickRow(rowOf(QStringLiteral("cut.txt")));
            ASSERT_TRUE(CommandRouter::sendAction(Command::cut, {}, table()));
            // The file must still be in place after the cut; only the look of its row and the
            // clipboard have changed.
            EXPECT_TRUE(QFileInfo::exists(cutFile));
            EXPECT_TRUE(dimmed(QStringLiteral("cut.txt")));
            EXPECT_FALSE(dimmed(QStringLiteral("other.txt")));
            const QMimeData* clip = Pasteboard::general().mimeData();
            ASSERT_TRUE(clip);
            // Two marks are written for other file managers: the operation on the first line
            // followed by the URL, and a separate format whose value "1" means cut.
            EXPECT_EQ(clip->data(QStringLiteral("x-special/gnome-copied-files")),
                "cut\n" + QUrl::fromLocalFile(cutFile).toEncoded());
            EXPECT_EQ(clip->data(QStringLiteral("application/x-kde-cutselection")), "1");
        }
        if (c.then == Then::copyAnotherThenPaste) {
            clickRow(rowOf(QStringLiteral("other.txt")));
            ASSERT_TRUE(CommandRouter::sendAction(Command::copy, {}, table()));
            // Copying another item ends the pending cut, so the row must no longer look cut before
            // any paste takes place.
            EXPECT_FALSE(dimmed(QStringLiteral("cut.txt")));
        }
        navigate(to);
        ASSERT_TRUE(waitUntil([&] { return states->applied.dirURL.toLocalFile().startsWith(to); }));
        ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, table()));
        const QString pasted = c.then == Then::copyAnotherThenPaste ? QStringLiteral("/other.txt")
                                                                    : QStringLiteral("/cut.txt");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(to + pasted); }, std::chrono::seconds(10)));
        // The new file can appear before a move has removed the old one. The operations have to
        // end before the source folder is judged.
        ASSERT_TRUE(waitUntil([&] { return !windowHasOperations(); }, std::chrono::seconds(10)));
        // One flag decides both sides: a moved file is gone from From and present in To, a file
        // not moved is the reverse. other.txt stays in From in all three cases, also when it is
        // the one pasted, because that is a copy.
        EXPECT_EQ(QFileInfo::exists(cutFile), !c.moved);
        EXPECT_TRUE(QFileInfo::exists(other));
        EXPECT_EQ(QFileInfo::exists(to + QStringLiteral("/cut.txt")), c.moved);
        // Whatever way the cut took, none may be left pending, or the next paste would move files
        // again.
        EXPECT_TRUE(cutItems().isEmpty());
        EXPECT_TRUE(cutToTrashItems().isEmpty());
    }
}

// Ctrl with "=" or "+" (Shift and "=" on most layouts) grows the icons and Ctrl with "-" shrinks them,
// the keys coming through the window as the desktop sends them.
TEST_F(TableCommandsTest, ctrlWithPlusOrEqualsGrowsTheIconsAndMinusShrinksThem)
{
    temp.write(QStringLiteral("a.txt"));
    show();
    view->activateWindow();
    // The keys are sent to the window and not to the table. Qt matches shortcuts against the
    // active window, so the test has to wait until activation has really happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    table()->setFocus();
    const double kept = Preferences::shared().tableIconSize();
    // The cases build on each other, starting from the 8 set below: "=" gives 12, "+" gives 16,
    // "-" goes back to 12. Changing their order changes the expected sizes.
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double size;
    } cases[] = {
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, 12},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 16},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, 12},
    };
    Preferences::shared().setTableIconSize(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(view->windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(Preferences::shared().tableIconSize(), c.size);
    }
    // The size found at the start is stored again, since the preference outlives this test.
    Preferences::shared().setTableIconSize(kept);
}

// This cut does move the file at once, into the Trash, and a record of it is kept for the paste.
// Waiting for the record, not just for the file to vanish, makes sure the paste has something to
// work from.
TEST_F(TableCommandsTest, aPasteAfterACutViaTheTrashMovesTheItemsBackUnderTheirNames)
{
    const QString from = temp.mkdir(QStringLiteral("From"));
    const QString to = temp.mkdir(QStringLiteral("To"));
    temp.write(QStringLiteral("From/cut.txt"), "cut");
    showFolder(from);
    table()->setFocus();
    table()->selectAll();
    ASSERT_TRUE(CommandRouter::sendAction(Command::cutViaTrash, {}, table()));
    // The cut moves the item to the Trash and records where it went.
    ASSERT_TRUE(waitUntil([&] { return !cutToTrashItems().isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("/cut.txt")));
    navigate(to);
    ASSERT_TRUE(waitUntil([&] { return states->applied.dirURL.toLocalFile().startsWith(to); }));
    ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, table()));
    // The file has to arrive as cut.txt, whatever name it had while it lay in the Trash.
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(to + QStringLiteral("/cut.txt")); }, std::chrono::seconds(10)));
    // The paste uses up the record, so a second paste would not look for a file that has already
    // left the Trash.
    EXPECT_TRUE(cutToTrashItems().isEmpty());
}

// Pasting Box into Box/Sub would copy a folder into its own subfolder. Via is a link to Box, so
// Via/Sub is the same directory under a path that does not begin with Box's; comparing the paths
// as text would miss it.
TEST_F(TableCommandsTest, aFolderIsNeverPastedIntoItselfAlsoWhenReachedThroughALink)
{
    const QString box = temp.mkdir(QStringLiteral("Box"));
    temp.mkdir(QStringLiteral("Box/Sub"));
    temp.symlink(box, QStringLiteral("Via"));
    const QString note = temp.write(QStringLiteral("note.txt"), "n");
    // The subfolder as written, and the same subfolder through a link to its parent.
    for (const QString& shown :
        {temp.filePath(QStringLiteral("Box/Sub")), temp.filePath(QStringLiteral("Via/Sub"))}) {
        SCOPED_TRACE(shown.toStdString());
        // The first round leaves note.txt in the folder both rounds share. Without the removal,
        // the second wait would be satisfied at once by the old file. In the first round there is
        // nothing to remove, and the result is ignored.
        QFile::remove(temp.filePath(QStringLiteral("Box/Sub/note.txt")));
        showFolder(shown);
        table()->setFocus();
        // The forbidden folder and an ordinary file go on the clipboard together, so the test
        // shows that one refused item does not stop the rest.
        Pasteboard::general().writeURLs({QUrl::fromLocalFile(box), QUrl::fromLocalFile(note)});
        ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, table()));
        // The file beside the folder is pasted; the folder itself is not.
        ASSERT_TRUE(
            waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("Box/Sub/note.txt"))); },
                std::chrono::seconds(10)));
        // note.txt may be pasted while other work goes on. Only after the operations have ended
        // does the listing prove that no Box was made inside Sub.
        ASSERT_TRUE(waitUntil([&] { return !windowHasOperations(); }, std::chrono::seconds(10)));
        EXPECT_EQ(
            QDir(temp.filePath(QStringLiteral("Box/Sub"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList {QStringLiteral("note.txt")});
        EXPECT_TRUE(QFileInfo::exists(note));
    }
}

// Follows links from the menu that offers them to the two ways of making them, pasting and
// dropping. The clipboard set at the start serves both the menu checks and the paste.
TEST_F(TableDropsTest, linksArePastedInTheKindTheSettingNamesAndLinkDropsMakeThem)
{
    TempDir outside;
    const QString one = outside.write(QStringLiteral("one.txt"), "1");
    const QString two = outside.write(QStringLiteral("two.txt"), "2");
    temp.mkdir(QStringLiteral("Box"));
    show();
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(one)});
    // The kind "linking" names comes first, the other one with Alt; one item gives the singular.
    const QPoint below(40, table()->viewport()->height() - 10);
    withContextMenu(below, [&](ValidatingMenu* menu) {
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("pasteAsLinks")));
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("pasteAsLinksAlt")));
        const QAction* symlinks = menu->findChild<QAction*>(QStringLiteral("pasteAsLinks"));
        ASSERT_TRUE(symlinks);
        EXPECT_EQ(symlinks->text(), QStringLiteral("Paste as Symlink"));
        EXPECT_TRUE(symlinks->isEnabled());
        // Aliases are not offered on this desktop, not even with Alt.
        QTest::keyPress(menu, Qt::Key_Alt);
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("pasteAsLinksAlt")));
        QTest::keyRelease(menu, Qt::Key_Alt);
    });
    // While a Cut waits, links are not offered.
    cutItems() = {QUrl::fromLocalFile(two)};
    // A pending cut means the clipboard waits for a move, and links to files about to move would
    // lose their targets. Only the plain paste stays on offer.
    EXPECT_FALSE(CommandRouter::validate(Command::pasteAsSymlinks, table()));
    withContextMenu(below, [&](ValidatingMenu* menu) {
        EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("pasteAsLinks")));
        EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("paste")));
    });
    // The made-up cut has to go before the next command, which pastes links and would be refused
    // while a cut is pending.
    cutItems().clear();

    // The command is sent directly, since the menu does not offer it here. On disk an alias is a
    // symbolic link with a record of its own, and the link shows up first.
    ASSERT_TRUE(CommandRouter::sendAction(Command::pasteAsAliases, {}, table()));
    const QString alias = temp.filePath(QStringLiteral("one.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(alias).isSymLink(); }, std::chrono::seconds(10)));
    // The alias record follows the link.
    ASSERT_TRUE(waitUntil([&] { return !windowHasOperations(); }, std::chrono::seconds(10)));
    EXPECT_EQ(QFileInfo(alias).symLinkTarget(), one);
    // lstat describes the link itself. The record is stored under the link's own device and inode,
    // so plain stat, which follows the link to one.txt, would give the wrong key.
    struct stat link = {};
    ASSERT_EQ(::lstat(QFile::encodeName(alias).constData(), &link), 0);
    EXPECT_TRUE(AliasRecords::find(link.st_dev, link.st_ino).has_value());

    // Alt over a folder row links the dragged file into it.
    ASSERT_TRUE(drop({QUrl::fromLocalFile(two)}, cellCenter(rowOf(QStringLiteral("Box"))), Qt::AltModifier));
    // The row gives the folder and Alt the kind of operation, so the link appears inside Box with
    // the dragged file's name, while the file stays where it was.
    const QString dropped = temp.filePath(QStringLiteral("Box/two.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(dropped).isSymLink(); }, std::chrono::seconds(10)));
    EXPECT_EQ(QFileInfo(dropped).symLinkTarget(), two);
    EXPECT_TRUE(QFileInfo::exists(two));
}

// Sets a rating and a colour tag from one open menu and then reads both back from the files. The
// menu is opened on a selected row, so both files are affected.
TEST_F(TableCommandsTest, theTagRowAndRatingsLabelEveryAffectedItem)
{
    for (const char* name : {"a.txt", "b.txt"})
        temp.write(QString::fromLatin1(name));
    show();
    table()->selectAll();
    withContextMenu(cellCenter(0), [&](ValidatingMenu* menu) {
        // The tag buttons sit in a widget embedded in the menu, not among its actions, so the
        // lookup goes through the action to its widget and from there to the button.
        auto* row = qobject_cast<QWidgetAction*>(menu->findChild<QAction*>(QStringLiteral("tagRow")));
        ASSERT_TRUE(row);
        auto* red = row->defaultWidget()->findChild<QAbstractButton*>(QStringLiteral("tagButton6"));
        ASSERT_TRUE(red);
        // Neither file has the tag yet, so the button starts unchecked and the click below adds
        // the tag instead of taking it away.
        EXPECT_FALSE(red->isChecked());
        QMenu* ratings = menu->findChild<QAction*>(QStringLiteral("textTags"))->menu();
        ASSERT_TRUE(ratings);
        QAction* three = ratings->findChild<QAction*>(QStringLiteral("rating3"));
        ASSERT_TRUE(three);
        three->trigger();
        red->click();
        // Add Text Tag... hands the same items to the window's tag sheet.
        QAction* newTag = ratings->findChild<QAction*>(QStringLiteral("newTextTag"));
        ASSERT_TRUE(newTag);
        newTag->trigger();
    });
    EXPECT_TRUE(states->newTextTagSheet());
    // Both items have to be handed to the sheet before the menu closes, since the sheet works on
    // them afterwards.
    EXPECT_EQ(states->affectedItems.size(), 2);
    for (const char* name : {"a.txt", "b.txt"}) {
        SCOPED_TRACE(name);
        // A new item is made from the URL and its tags and rating are read afresh. The rows of the
        // table could show the change without its having been written. The number 6 links the
        // button's name to the colour looked up here.
        FileItem labelled(QUrl::fromLocalFile(temp.filePath(QString::fromLatin1(name))));
        labelled.readTags();
        labelled.readStarRating();
        EXPECT_TRUE(
            labelled.colorTags().contains(TagVocabulary::tagColorByNumberText().value(QStringLiteral("6"))));
        EXPECT_EQ(labelled.starRating, 3);
    }
    // On empty space the folder is the target: no tags.
    withContextMenu(QPoint(40, table()->viewport()->height() - 10),
        [&](ValidatingMenu* menu) { EXPECT_FALSE(shownMenuIds(*menu).contains(QStringLiteral("tagRow"))); });
}

// Builds the submenu on a holder action, without a table. The return value says whether some
// action can run, and the menu is filled even when its entries are disabled.
TEST(CustomActionsMenu, listsTheActionsByNameAndEnablesThoseAvailableForTheItems)
{
    const auto action = [](const char* name, const char* body) {
        return CustomAction {QUuid::createUuid(), QString::fromUtf8(name), CustomAction::Kind::shell,
            QString::fromUtf8(body), true};
    };
    // The stored order is the user's; the menu sorts by name, digit runs as numbers, case ignored.
    const QList<CustomAction> stored {action("Action 10", "ls {path}"), action("beta", "ls {dir}"),
        action("action 2", "echo {stem}"), action("Alpha & Omega", "ls")};
    Preferences::shared().setCustomActions(stored);
    QWidget owner;
    QAction holder(QStringLiteral("Actions"));
    struct Case
    {
        qsizetype count;
        QList<bool> enabled;
        bool anyAvailable;
    };
    // A command that names an item through {path} or {stem} needs at least one; {dir} and a plain
    // ls do not. With no items, the sorted list is therefore off for "action 2" and "Action 10"
    // and on for "Alpha & Omega" and "beta".
    for (const Case& c :
        {Case {0, {false, false, true, true}, true}, Case {2, {true, true, true, true}, true}}) {
        SCOPED_TRACE(c.count);
        // The same holder is used for both counts. The menu has to be refilled and not added to,
        // or the second round would find the titles twice.
        EXPECT_EQ(customActionsMenu(&holder, c.count, Command::runAction, &owner, nullptr), c.anyAvailable);
        ASSERT_TRUE(holder.menu());
        QStringList titles;
        QList<bool> enabled;
        for (QAction* item : holder.menu()->actions()) {
            // "Edit Actions…" and "Show Output" follow the actions.
            if (item->isSeparator())
                break;
            titles.append(item->text());
            enabled.append(item->isEnabled());
            auto* actionItem = qobject_cast<ActionMenuItem*>(item);
            ASSERT_TRUE(actionItem && actionItem->actionDef);
            // In a menu text a single & marks a shortcut letter, so a literal one is doubled.
            // Undoing that must give back the stored name.
            EXPECT_EQ(actionItem->actionDef->name, QString(item->text()).replace("&&", "&"));
        }
        EXPECT_EQ(titles, (QStringList {"action 2", "Action 10", "Alpha && Omega", "beta"}));
        EXPECT_EQ(enabled, c.enabled);
    }
    // Sorting is for display only; the order the user stored must be the same after the menu was
    // built twice.
    EXPECT_EQ(Preferences::shared().customActions(), stored);

    Preferences::shared().setCustomActions({action("Needs one", "ls {name}")});
    // The only action needs an item and there is none, so nothing can run. The empty list below
    // gives the same answer even for three items, and must also clear the action left in the menu
    // from this call.
    EXPECT_FALSE(customActionsMenu(&holder, 0, Command::runAction, &owner, nullptr));
    Preferences::shared().setCustomActions({});
    EXPECT_FALSE(customActionsMenu(&holder, 3, Command::runAction, &owner, nullptr));
    const QList<QAction*> left = holder.menu()->actions();
    EXPECT_TRUE(std::none_of(
        left.cbegin(), left.cend(), [](QAction* item) { return qobject_cast<ActionMenuItem*>(item); }));
    Preferences::shared().storage().remove(QStringLiteral("customActions"));
}

// Adds custom shell actions to the table tests, with helpers that find the submenu and its entries
// in an open context menu.
class TableActionsTest : public TableCommandsTest
{
protected:
    void TearDown() override
    {
        // Removing the key is not the same as storing an empty list: a missing key brings back the
        // built-in samples, while an empty list means there are no actions and hides the submenu.
        Preferences::shared().storage().remove(QStringLiteral("customActions"));
        TableCommandsTest::TearDown();
    }

    static CustomAction action(const QString& name, const QString& body, bool oncePerFile)
    {
        return CustomAction {QUuid::createUuid(), name, CustomAction::Kind::shell, body, oncePerFile};
    }

    // The Actions submenu of an open context menu, or null when the menu has none.
    static QMenu* actionsMenu(ValidatingMenu* menu)
    {
        // Null also when the holder is there but has no menu, so callers can read the result as
        // whether actions are offered.
        QAction* holder = menu->findChild<QAction*>(QStringLiteral("actions"));
        return holder ? holder->menu() : nullptr;
    }
    static ActionMenuItem* actionItem(QMenu* submenu, const QString& title)
    {
        // Matches the exact title and returns null for an unknown one, or for an entry with that
        // title that is not a custom action, such as those after the separator.
        for (QAction* item : submenu->actions()) {
            if (item->text() == title)
                return qobject_cast<ActionMenuItem*>(item);
        }
        return nullptr;
    }
};

// Chosen from the context menu, an action runs on what the menu was opened on, in the shown folder,
// with the names reaching the command as they are.
TEST_F(TableActionsTest, theActionsSubmenuRunsTheChosenActionOnTheMenusItems)
{
    // One name has a space, which would split it into two words. The other is a command
    // substitution that would create a file named pwned if the shell ever evaluated it.
    const QStringList names {QStringLiteral("a b.txt"), QStringLiteral("$(touch pwned)")};
    for (const QString& name : names)
        temp.write(name);
    // The last argument chooses one run per file or one run for all. "Copy Names" runs twice and
    // writes a .name file beside each item; "Count Items" runs once and prints its number of
    // arguments. It mentions {path} so that the items are passed to it; "List Folder" mentions
    // none and so also works without a selection.
    Preferences::shared().setCustomActions({action("Copy Names", "printf %s {name} > {path}.name", true),
        action("List Folder", "ls > listing", false),
        action("Count Items", "echo $# > count; echo {path} >/dev/null", false)});
    show();
    table()->selectAll();
    withContextMenu(cellCenter(0), [&](ValidatingMenu* menu) {
        // The last command, above the Alt hint when it shows.
        QStringList shown = shownMenuIds(*menu);
        // When the hint is shown, the last two entries are dropped, the hint and the one before
        // it, so the comparison finds the last command in either case.
        if (shown.last() == QLatin1String("optionHint"))
            shown.resize(shown.size() - 2);
        EXPECT_EQ(shown.last(), QStringLiteral("actions"));
        QMenu* submenu = actionsMenu(menu);
        ASSERT_TRUE(submenu);
        EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("actions"))->isEnabled());
        // As the user sees it (kept for a look with ARVENZO_SCREENSHOT_DIR set).
        const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            submenu->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
            ASSERT_TRUE(waitUntil([&] { return submenu->isVisible(); }));
            const QImage main = menu->grab().toImage();
            const QImage sub = submenu->grab().toImage();
            QImage both(
                main.width() + sub.width(), std::max(main.height(), sub.height()), QImage::Format_ARGB32);
            both.fill(Qt::darkGray);
            QPainter painter(&both);
            painter.drawImage(0, 0, main);
            painter.drawImage(main.width(), main.height() - sub.height(), sub);
            painter.end();
            both.save(QDir(folder).filePath(QStringLiteral("table-context-menu-actions.png")));
            submenu->hide();
        }
        ActionMenuItem* copyNames = actionItem(submenu, QStringLiteral("Copy Names"));
        ASSERT_TRUE(copyNames);
        EXPECT_TRUE(copyNames->isEnabled());
        // Triggered while the menu is open, because the items the action runs on are those of the
        // open menu. The commands finish later, so their output is awaited after the menu has
        // closed.
        copyNames->trigger();
        ActionMenuItem* count = actionItem(submenu, QStringLiteral("Count Items"));
        ASSERT_TRUE(count);
        count->trigger();
    });
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString made = temp.filePath(name + QStringLiteral(".name"));
        // The contents are polled, not just the file's existence: the shell creates the output
        // file before printf has written to it. A name split at its space or expanded would never
        // match.
        ASSERT_TRUE(waitUntil([&] { return fileContents(made) == name.toUtf8(); }, std::chrono::seconds(20)));
    }
    ASSERT_TRUE(
        waitUntil([&] { return fileContents(temp.filePath("count")) == "2\n"; }, std::chrono::seconds(20)));
    // Checked after both outputs have arrived, so the commands that received the dangerous name
    // have already run.
    EXPECT_FALSE(pathExists(temp.filePath(QStringLiteral("pwned"))));

    // On empty space no item is affected: only the action that needs none can run, in the shown folder.
    withContextMenu(QPoint(40, table()->viewport()->height() - 10), [&](ValidatingMenu* menu) {
        QMenu* submenu = actionsMenu(menu);
        ASSERT_TRUE(submenu);
        EXPECT_FALSE(actionItem(submenu, QStringLiteral("Copy Names"))->isEnabled());
        EXPECT_FALSE(actionItem(submenu, QStringLiteral("Count Items"))->isEnabled());
        ActionMenuItem* list = actionItem(submenu, QStringLiteral("List Folder"));
        ASSERT_TRUE(list && list->isEnabled());
        list->trigger();
    });
    // The listing holds the other files of the folder as well, so it is searched for one known
    // name. Finding it shows that the command ran in the shown folder.
    ASSERT_TRUE(waitUntil([&] { return fileContents(temp.filePath("listing")).contains("a b.txt"); },
        std::chrono::seconds(20)));
}

// One action runs once per file on a, b and c, and succeeds only for b. The errors of the two
// failed runs have to end up together in a single message.
TEST_F(TableActionsTest, aFailingActionShowsItsErrorsInTheWindowsAlert)
{
    for (const char* name : {"a", "b", "c"})
        temp.write(QString::fromLatin1(name));
    Preferences::shared().setCustomActions(
        {action("Check", "[ {name} = b ] || { echo \"{name} is not b\" >&2; exit 1; }", true)});
    show();
    // Errors go to the window the user works in.
    keyWindowStates() = states.get();
    table()->selectAll();
    withContextMenu(cellCenter(0), [&](ValidatingMenu* menu) {
        QMenu* submenu = actionsMenu(menu);
        ASSERT_TRUE(submenu);
        actionItem(submenu, QStringLiteral("Check"))->trigger();
    });
    // The outcome is kept in a variable so that the global pointer to this window can be reset
    // first. An assertion here would leave the test at once and the pointer would outlast the
    // window's state.
    const bool shown = waitUntil([&] { return states->showError(); }, std::chrono::seconds(20));
    keyWindowStates() = nullptr;
    ASSERT_TRUE(shown);
    // The title names the action once, and the lines below are the commands' error output in the
    // order of the rows. Nothing is said about b.
    EXPECT_EQ(states->errorText, QStringLiteral("“Check” failed\n\na is not b\nc is not b"));
    states->setShowError(false);
}

TEST_F(TableActionsTest, theActionsSubmenuIsOfferedOnlyWhereActionsCanRun)
{
    temp.write(QStringLiteral("a.txt"));
    show();
    // Opens a real menu on the first row each time, so a change of preferences or of the window's
    // state made just before is taken into account.
    const auto offered = [&] {
        bool shown = false;
        withContextMenu(cellCenter(0), [&](ValidatingMenu* menu) { shown = actionsMenu(menu) != nullptr; });
        return shown;
    };
    // The built-in samples, while the list was never changed.
    EXPECT_TRUE(offered());
    // Storing an empty list is a choice of the user's and must hide the submenu; it must not bring
    // the samples back.
    Preferences::shared().setCustomActions({});
    EXPECT_FALSE(offered());
    Preferences::shared().setCustomActions({action("List", "ls", false)});
    EXPECT_TRUE(offered());
    // Searching hides the submenu although an action is stored, which the line before has just
    // shown to be enough otherwise.
    states->setIsSearching(true);
    EXPECT_FALSE(offered());
    states->setIsSearching(false);
    // The Trash is checked through the rule itself, since the table shows an ordinary folder here.
    // The lambda is called on the spot to build the facts for this one call.
    EXPECT_FALSE(validateFileCommand(Command::runAction, [] {
        FileCommandFacts facts;
        facts.count = 1;
        facts.inTrash = true;
        return facts;
    }()));
}

// The Trash shown in the table: its items offer Put Back and Delete Permanently instead of Move to
// Trash, and an item a Cut moved there goes back where it was cut from.
TEST_F(TableCommandsTest, inTheTrashItemsArePutBackOrDeletedAndACutItemIsFoundThere)
{
    const TempDir privateTrash;
    const std::optional<QUrl> savedPrivateTrash = workingFolders().privateTrashFolderURL();
    // The private trash folder is pointed at a temporary directory for this test. The object that
    // restores it is declared later than the directory, so the setting is put back before the
    // directory is removed.
    workingFolders().setPrivateTrashFolderURL(QUrl::fromLocalFile(privateTrash.path()));
    const QString trash = Trash::homeTrashFilesPath();
    // Earlier tests of this program may have left items there.
    QDir(Trash::homeTrashDirectory()).removeRecursively();
    // The work is done in a destructor because a failed assertion returns from the middle of the
    // test. The Trash is emptied and the setting restored on that way out too.
    struct Cleanup
    {
        std::optional<QUrl> saved;
        ~Cleanup()
        {
            workingFolders().setPrivateTrashFolderURL(saved);
            QDir(Trash::homeTrashDirectory()).removeRecursively();
        }
    } cleanup {savedPrivateTrash};
    const QString docs = temp.mkdir(QStringLiteral("Docs"));
    for (const char* name : {"kept.txt", "gone.txt", "cut.txt"})
        temp.write(QStringLiteral("Docs/") + QLatin1String(name), name);
    showFolder(docs);
    table()->setFocus();
    clickRow(rowOf(QStringLiteral("kept.txt")));
    clickRow(rowOf(QStringLiteral("gone.txt")), Qt::ControlModifier);
    ASSERT_TRUE(CommandRouter::sendAction(Command::trash, {}, table()));
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(trash + QStringLiteral("/gone.txt")); }, std::chrono::seconds(10)));
    // Moving two items is one command but the wait above looks at one file. The operation has to
    // end before the refresh, or the other file could still be listed.
    ASSERT_TRUE(waitUntil([&] { return !windowHasOperations(); }));
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("cut.txt")}; }));
    clickRow(rowOf(QStringLiteral("cut.txt")));
    // The third file goes to the Trash by a cut, so it gets a record in cutToTrashItems that the
    // other two lack. This is what makes the later put back of cut.txt a separate case.
    ASSERT_TRUE(CommandRouter::sendAction(Command::cutViaTrash, {}, table()));
    ASSERT_TRUE(waitUntil([&] { return !cutToTrashItems().isEmpty(); }, std::chrono::seconds(10)));

    // The Trash is shown as a folder item made by hand, with its path pointing at the directory of
    // the trashed files and the prefix and type that mark it as the Trash.
    DirItem::Init init;
    init.path = trash;
    init.prefix = QStringLiteral("trash:");
    init.nodeType = QStringLiteral("trash");
    setCurrentFolder(*states, DirItem::create(init));
    // On a timeout the names actually shown are printed, since a list of three gives more to go on
    // than a bare failure.
    ASSERT_TRUE(waitUntil([&] {
        return rowNames()
            == QStringList {
                QStringLiteral("cut.txt"), QStringLiteral("gone.txt"), QStringLiteral("kept.txt")};
    })) << rowNames().join(u',').toStdString();

    withContextMenu(cellCenter(rowOf(QStringLiteral("kept.txt"))), [&](ValidatingMenu* menu) {
        const QStringList shown = shownMenuIds(*menu);
        EXPECT_TRUE(shown.contains(QStringLiteral("putBack")));
        EXPECT_TRUE(shown.contains(QStringLiteral("rm")));
        EXPECT_FALSE(shown.contains(QStringLiteral("trash")));
    });
    // Both items must return to Docs, where they came from, although they reached the Trash by
    // different commands. gone.txt is left for the deletion below.
    for (const char* name : {"kept.txt", "cut.txt"}) {
        clickRow(rowOf(QLatin1String(name)));
        EXPECT_TRUE(CommandRouter::validate(Command::putBack, table()));
        ASSERT_TRUE(CommandRouter::sendAction(Command::putBack, {}, table()));
        ASSERT_TRUE(waitUntil(
            [&] { return QFileInfo::exists(docs + u'/' + QLatin1String(name)); }, std::chrono::seconds(10)))
            << name;
    }
    // A trashed item has a companion file in the info directory that remembers its origin. Putting
    // the item back has to remove it, or the Trash would keep a record of a file it no longer
    // holds.
    EXPECT_FALSE(QFileInfo::exists(Trash::homeTrashDirectory() + QStringLiteral("/info/kept.txt.trashinfo")));
    // Putting cut.txt back by hand ends its pending cut, so a paste afterwards has nothing to
    // move.
    EXPECT_TRUE(cutToTrashItems().isEmpty());

    // Delete Permanently asks nothing in the Trash and takes the record with the item.
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("gone.txt")}; }));
    clickRow(rowOf(QStringLiteral("gone.txt")));
    // No click is arranged for an alert here, unlike in the deletion from an ordinary folder; if a
    // question appeared, nothing would answer it.
    ASSERT_TRUE(CommandRouter::sendAction(Command::rm, {}, table()));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Both halves must go, the file and its record. They are tested together in one wait
            // because they are removed one after the other.
            return !QFileInfo::exists(trash + QStringLiteral("/gone.txt"))
                && !QFileInfo::exists(
                    Trash::homeTrashDirectory() + QStringLiteral("/info/gone.txt.trashinfo"));
        },
        std::chrono::seconds(10)));
}
