/*
 * Exercises the shelf's list with a real store, panel, view and model on files made in a temporary
 * folder. The usual path is to write files, add their URLs to the store, call waitUntilIdle
 * because an add is finished later, and then read the result back through the model's roles, the
 * selection, the menu or the view's own methods. Entry states such as unreachable are set directly
 * on the entries, so no file has to vanish for them. Some tests also change state shared by the
 * whole process: preferences, working folders and the key window's pointer. A Restore object puts
 * these back when the test ends, and it has to be declared after whatever the pointer refers to.
 */
#include "model/shelf/ShelfListModel.h"
#include "model/shelf/ShelfStore.h"
#include "views/shelf/ShelfPanel.h"
#include "views/shelf/ShelfTableView.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/MenuKeyItems.h"
#include "views/quicklook/PreviewPanel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A panel with its own store, undo manager and folder. The order of the members matters: each is
// built from those above it, and they are destroyed in reverse, so the tester goes before the
// model it watches and the panel before the store and undo manager it uses.
struct ShelfWindow
{
    TempDir dir;
    ShelfStore store {ShelfStore::Options {.latency = 50ms, .followVolumes = false}};
    UndoManager undo;
    // The callback captures this, so a fixture must stay where it was built: a copy or a move
    // would leave the panel asking the old object for its undo manager.
    ShelfPanel panel {store, [this] { return &undo; }};
    // The table and the model belong to the panel; these references are valid for as long as the
    // panel lives.
    ShelfTableView& table = *panel.tableView();
    ShelfListModel& model = *table.shelfModel();
    // Checks the model's signals and indexes on every change in every test, and ends the program
    // at the first inconsistency, even where the test itself looks at something else.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    ShelfWindow()
    {
        // The tests call undo straight after a command, with no turn of the event loop between, so
        // steps are not grouped by event.
        undo.setGroupsByEvent(false);
        panel.resize(300, 400);
    }
    // Writes one small file for each name and returns the URLs in the order of the names, so a
    // test can refer to urls[i]. Nothing is on the shelf until the test adds them.
    QList<QUrl> files(const QStringList& names)
    {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << localFileURL(dir.write(name, "x"));
        return urls;
    }
    // Reads the names from the model and not from the store, so a comparison also shows that the
    // store's change has reached the rows.
    QStringList rows() const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row).data().toString();
        return names;
    }
    // The selection model promises no order for its rows, so the names are sorted: expected lists
    // are alphabetical, which need not be the order of the rows.
    QStringList selectedRows() const
    {
        QStringList names;
        for (const QModelIndex& index : table.selectionModel()->selectedRows())
            names << index.data().toString();
        names.sort();
        return names;
    }
};

} // namespace

TEST(ShelfView, rowsFollowTheStoreAndKeepTheirSelection)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a", "b", "c", "d"});
    w.store.add(urls);
    w.store.waitUntilIdle();
    EXPECT_EQ(w.rows(), (QStringList {"a", "b", "c", "d"}));
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Select);
    // Moving c to the front gives c, a, b, d. The entries are then read anew, so index 2 in the
    // next line is b, and c, a, d remain. The selection has to travel with c from row 2 to row 0.
    w.store.move({w.store.entries()[2]}, 0);
    w.store.remove({w.store.entries()[2]});
    EXPECT_EQ(w.rows(), (QStringList {"c", "a", "d"}));
    EXPECT_EQ(w.selectedRows(), QStringList {"c"});
}

TEST(ShelfView, deleteRemovesTheSelectedRowsWithAnUndoStep)
{
    ShelfWindow w;
    w.store.add(w.files({"a", "b", "c"}));
    w.store.waitUntilIdle();
    // Rows 0 and 2 leave a gap between them, so undo has to return each item to its own place:
    // appending both would give b, a, c.
    w.table.selectionModel()->select(w.model.index(0), QItemSelectionModel::Select);
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Select);
    QTest::keyClick(&w.table, Qt::Key_Delete);
    EXPECT_EQ(w.rows(), QStringList {"b"});
    ASSERT_TRUE(w.undo.canUndo());
    w.undo.undo();
    EXPECT_EQ(w.rows(), (QStringList {"a", "b", "c"}));
}

// The window's own Delete key (Move to Trash) does not take the key from the shelf.
TEST(ShelfView, deleteReachesTheShelfBeforeTheWindowsShortcut)
{
    ShelfWindow w;
    QAction trash(QStringLiteral("Move to Trash"));
    trash.setShortcut(QKeySequence(Qt::Key_Delete));
    trash.setShortcutContext(Qt::WindowShortcut);
    // Gives the window a second claimant for the Delete key. Without the action in the panel's
    // window there would be no shortcut to compete with the list.
    w.panel.addAction(&trash);
    QSignalSpy trashed(&trash, &QAction::triggered);
    w.panel.show();
    QApplication::setActiveWindow(&w.panel);
    // A window shortcut matches only in the active window. If the key were sent earlier, the
    // action could not fire and the test would pass without having shown anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.panel));
    w.store.add(w.files({"a", "b"}));
    w.store.waitUntilIdle();
    w.table.setFocus();
    w.table.selectionModel()->select(w.model.index(0), QItemSelectionModel::Select);
    QTest::keyClick(&w.table, Qt::Key_Delete);
    EXPECT_EQ(w.rows(), QStringList {"b"});
    EXPECT_EQ(trashed.count(), 0);
    // Only the shelf's row goes: the file stays where it is.
    EXPECT_TRUE(pathExists(w.dir.filePath(QStringLiteral("a"))));
}

// A colour tag given to a shelved item (here by another program) shows on its row once the shelf
// notices the change, without the item being added again.
TEST(ShelfView, aShelvedItemsNewColourTagShowsOnItsRow)
{
    ShelfWindow w;
    w.store.add(w.files({"a"}));
    w.store.waitUntilIdle();
    // The tag is written only after the watcher has applied what it has to watch; a change made
    // before that could go unnoticed.
    w.store.watcher().waitUntilApplied();
    ASSERT_EQ(w.rows(), QStringList {"a"});
    // Asks the model afresh on each call, so the waits below see the tags as they are at that
    // moment.
    const auto rowTags
        = [&] { return w.model.index(0).data(ShelfListModel::TagColorsRole).value<QList<QColor>>(); };
    EXPECT_TRUE(rowTags().isEmpty());
    QSignalSpy changed(&w.model, &QAbstractItemModel::dataChanged);
    // One index picks both the text written to the file and the colour expected on the row, so the
    // two belong to the same label.
    const int red = 6;
    writeTagList(w.dir.filePath(QStringLiteral("a")), {TagVocabulary::labelTagTexts()[red]});
    ASSERT_TRUE(waitUntil([&] { return !rowTags().isEmpty(); }));
    EXPECT_EQ(rowTags(), QList<QColor> {TagVocabulary::labelColors()[red]});
    // The right value in the model is not enough: a view repaints the row only when dataChanged
    // tells it to. More than one signal is allowed.
    EXPECT_GE(changed.count(), 1);
    writeTagList(w.dir.filePath(QStringLiteral("a")), {});
    EXPECT_TRUE(waitUntil([&] { return rowTags().isEmpty(); }));
}

// Header, list and footer fade while the window that holds the panel is not active, and come back
// with it.
TEST(ShelfView, thePanelDimsWithAnInactiveWindow)
{
    ShelfWindow w;
    // Declared after the fixture, so it is destroyed first, and a widget deletes its children. The
    // panel is a member of the fixture and not on the heap, which is why the test takes it out of
    // this window again at the end.
    QWidget window;
    window.resize(400, 400);
    // Done before the window is shown: setParent hides a widget, and showing the parent then shows
    // the panel with it.
    w.panel.setParent(&window);
    QWidget other;
    other.resize(100, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(w.panel.isDimmed());
    keepScreenshot(window.grab().toImage(), QStringLiteral("shelf-panel-active"));
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The dimming may come a little later than the activation of the other window, so it is waited
    // for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return w.panel.isDimmed(); }));
    keepScreenshot(window.grab().toImage(), QStringLiteral("shelf-panel-inactive"));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(waitUntil([&] { return !w.panel.isDimmed(); }));
    // The fixture owns the panel.
    w.panel.setParent(nullptr);
}

TEST(ShelfView, dropsAddUrlsAtTheirRowAndRowsDraggedWithinTheShelfMove)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a", "b", "c", "new"});
    w.store.add(urls.mid(0, 3));
    w.store.waitUntilIdle();

    std::unique_ptr<QMimeData> outside(Pasteboard::makeMimeData({urls[3]}, false));
    // Row 1 with an invalid parent means the gap between rows 0 and 1, so the new item lands after
    // a and pushes b and c down.
    EXPECT_TRUE(w.model.dropMimeData(outside.get(), Qt::CopyAction, 1, 0, {}));
    w.store.waitUntilIdle();
    EXPECT_EQ(w.rows(), (QStringList {"a", "new", "b", "c"}));

    // Rows 0 and 1 are a and new by now. The data carries their file URLs for other programs as
    // well as what the shelf needs to recognise its own rows.
    std::unique_ptr<QMimeData> dragged(w.model.mimeData({w.model.index(0), w.model.index(1)}));
    EXPECT_EQ(Pasteboard::fileURLs(dragged.get()), (QList<QUrl> {urls[0], urls[3]}));
    // The view leaves the rows to the store's move.
    EXPECT_FALSE(w.model.dropMimeData(dragged.get(), Qt::MoveAction, 4, 0, {}));
    // The target row 4 is counted before the dragged rows leave: a, new, b, c with the first two
    // moved past the end becomes b, c, a, new.
    EXPECT_EQ(w.rows(), (QStringList {"b", "c", "a", "new"}));

    // Another program's drag with the same rows list does not reorder: it brings nothing new.
    QMimeData foreign;
    foreign.setData(ShelfListModel::rowsType, "1:0 1");
    EXPECT_FALSE(w.model.canDropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
}

TEST(ShelfView, thePanelShowsWhatToDoWhenEmptyAndCountsItsItems)
{
    ShelfWindow w;
    w.panel.show();
    // The panel switches between pages of one stack. The test asks only whether the list is the
    // current page, so it does not depend on which widget shows the hint.
    auto* stack = w.panel.findChild<QStackedLayout*>();
    ASSERT_TRUE(stack);
    EXPECT_NE(stack->currentWidget(), &w.table);
    w.store.add(w.files({"a", "b"}));
    w.store.waitUntilIdle();
    EXPECT_EQ(stack->currentWidget(), &w.table);
    QStringList texts;
    // Hidden labels are left out, since the text of a page that is not current is not what the
    // user reads.
    for (const QLabel* label : w.panel.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains("2 items")) << texts.join('|').toStdString();
    // Emptying the shelf takes effect at once, unlike an add, so the page is checked without
    // waiting.
    w.store.setEntries({});
    EXPECT_NE(stack->currentWidget(), &w.table);
}

TEST(ShelfView, quickLookAndCopyAsPathTakeTheSelectedItemsThatCanBeReached)
{
    ShelfWindow w;
    const QList<QUrl> urls = w.files({"a.txt", "b.txt", "c.txt"});
    w.store.add(urls);
    w.store.waitUntilIdle();
    // The middle item goes missing, so the previews have to close the gap: of a, b and c only a
    // and c remain, and index 1 is c.txt.
    w.store.entries()[1]->state = ShelfEntry::State::unreachable;
    for (int row = 0; row < 3; ++row)
        w.table.selectionModel()->select(w.model.index(row), QItemSelectionModel::Select);
    EXPECT_EQ(w.table.numberOfPreviewItems(nullptr), 2);
    EXPECT_EQ(w.table.previewItemAt(nullptr, 1), urls[2]);
    // An index past the last preview gives an empty URL.
    EXPECT_EQ(w.table.previewItemAt(nullptr, 2), QUrl());

    // Copying paths follows another rule than previewing: the missing item's path is taken too, so
    // three selected rows give three lines.
    w.table.copyPaths(w.table.affectedEntries());
    EXPECT_EQ(Pasteboard::general().text(),
        QStringList({localFilePath(urls[0]), localFilePath(urls[1]), localFilePath(urls[2])}).join('\n'));
}

namespace {

// Separators become "-", so comparing the list checks the grouping of the commands along with
// their order. Hidden actions are listed as well, which is why "Copy" and "Copy as Path" both
// appear although one replaces the other on screen.
QStringList menuTitles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Finds the first action with exactly this text, or returns nullptr. Titles that change with a
// setting, such as that of the cut command, are found only under their current wording.
QAction* menuItem(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Validates the menu's items as it does before it shows.
void validate(QMenu& menu)
{
    // A menu of another class has nothing to validate and is left as it is.
    if (auto* validating = qobject_cast<ValidatingMenu*>(&menu))
        validating->validateItems();
}

// The point is in the viewport's coordinates, as contextMenuAt and a click on the viewport expect.
// Tests show the panel and process events first, so that the rows lie where they will be drawn.
QPoint rowCentre(ShelfTableView& table, int row)
{
    return table.visualRect(table.shelfModel()->index(row)).center();
}

// Runs `undo` when the test ends: settings and shared folders go back to what they were.
struct Restore
{
    // Called from the destructor, so it also runs when a failed ASSERT leaves the test early. It
    // must be set: calling an empty function throws, and an exception leaving a destructor ends
    // the program.
    std::function<void()> undo;
    ~Restore() { undo(); }
};

} // namespace

TEST(ShelfView, rowsMarkTheirStateSharedNamesAndTags)
{
    ShelfWindow w;
    // Three names that differ only in folder or in case, plus one hidden by its leading dot.
    // two/report.txt and two/Report.TXT are separate files only on a file system that tells case
    // apart, so the test needs one.
    const QString first = w.dir.write("one/report.txt", "x");
    const QString second = w.dir.write("two/report.txt", "x");
    const QString other = w.dir.write("two/Report.TXT", "x");
    const QString hidden = w.dir.write("two/.hidden", "x");
    w.store.add({localFileURL(first), localFileURL(second), localFileURL(other), localFileURL(hidden)});
    w.store.waitUntilIdle();
    ASSERT_EQ(w.model.rowCount(), 4);
    // An empty string stands for a row without a badge, so both cases can be compared as plain
    // text.
    const auto badgeOf = [&](int row) {
        const QVariant badge = w.model.index(row).data(ShelfListModel::BadgeRole);
        return badge.isValid() ? badge.value<ShelfBadge>().symbol : QString();
    };
    // The same name in two folders marks both; a name differing only in case is another name.
    EXPECT_EQ(badgeOf(0), "exclamationmark.triangle");
    EXPECT_EQ(badgeOf(1), "exclamationmark.triangle");
    EXPECT_EQ(badgeOf(2), QString());
    EXPECT_EQ(w.model.index(0).data(Qt::ToolTipRole).toString(),
        first + "\nAnother shelved item has this name; one of them will be renamed.");
    // Without a name conflict the tooltip is the path alone, with no second line.
    EXPECT_EQ(w.model.index(2).data(Qt::ToolTipRole).toString(), other);
    EXPECT_DOUBLE_EQ(ShelfRowDelegate::contentOpacity(w.model.index(3)), 0.4);

    w.store.entries()[2]->state = ShelfEntry::State::trashed;
    w.store.entries()[3]->state = ShelfEntry::State::unreachable;
    EXPECT_EQ(badgeOf(2), "trash.circle");
    EXPECT_TRUE(w.model.index(2).data(Qt::ToolTipRole).toString().startsWith("In the Trash: "));
    EXPECT_DOUBLE_EQ(ShelfRowDelegate::contentOpacity(w.model.index(2)), 0.5);
    EXPECT_EQ(badgeOf(3), "nosign");
    EXPECT_TRUE(w.model.index(3).data(Qt::ToolTipRole).toString().startsWith("Missing: "));
    // This row is both hidden and missing. The value for missing, 0.35, replaces the 0.4 it had as
    // a hidden file; the two are not multiplied.
    EXPECT_DOUBLE_EQ(ShelfRowDelegate::contentOpacity(w.model.index(3)), 0.35);

    // Once one of the pair has gone, the other no longer carries the mark.
    w.store.remove({w.store.entries()[1]});
    EXPECT_EQ(badgeOf(0), QString());

    // Colour tags ride along in their order.
    const QList<QColor> colors {QColor(255, 59, 48), QColor(0, 122, 255)};
    // The tags are set on the item itself, and the model has to pass them on unsorted: comparing
    // lists also compares their order.
    w.store.entries()[0]->item->setColorTags(colors);
    EXPECT_EQ(w.model.index(0).data(ShelfListModel::TagColorsRole).value<QList<QColor>>(), colors);
}

namespace {

// Asking for the decoration is not only a query: for a file that can have a picture, it also
// starts the background load. Without an image it returns an invalid colour, which differs from
// red.
QColor iconCentre(const QModelIndex& row)
{
    const QImage image = row.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Tells whether a load for the row's icon has been claimed. The set is shared with the background
// loads, so it is read under their lock.
bool claimed16(const ShelfEntry& entry)
{
    const std::lock_guard guard(thumbnailClaimLock());
    return entry.item->thumbnailsClaimed.contains(ShelfListModel::rowIconSlot);
}

} // namespace

// A picture's row shows the picture once it is made in the background, one load per item; folders
// and missing items keep their icons and start none.
TEST(ShelfView, rowIconsOfFilesAreLoadedOnceAndFoldersAndMissingItemsKeepTheirIcons)
{
    ShelfWindow w;
    // One plain colour, so the pixel in the middle tells the picture from a file icon at any size.
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = w.dir.write("red.png");
    ASSERT_TRUE(red.save(picture));
    const QString missing = w.dir.write("gone.png");
    // The item to be marked missing is a readable picture too. If a load were started for it by
    // mistake, it would succeed and be caught below.
    ASSERT_TRUE(red.save(missing));
    QDir(w.dir.path()).mkdir("folder");
    w.store.add({localFileURL(picture), localFileURL(w.dir.path() + "/folder"), localFileURL(missing)});
    w.store.waitUntilIdle();
    ASSERT_EQ(w.model.rowCount(), 3);
    // Set before any icon is asked for, since the first request is what would start a load.
    w.store.entries()[2]->state = ShelfEntry::State::unreachable;

    EXPECT_NE(iconCentre(w.model.index(0)), QColor(Qt::red));
    // The claim is there as soon as the icon has been asked for, before the picture is ready. It
    // is what keeps the repeated requests in the wait below from starting further loads.
    EXPECT_TRUE(claimed16(*w.store.entries()[0]));
    ASSERT_TRUE(waitUntil([&] { return iconCentre(w.model.index(0)) == QColor(Qt::red); }));
    EXPECT_TRUE(w.store.entries()[0]->item->thumbnail(16));
    for (const int row : {1, 2}) {
        // Called for its effect: the request would start a load if the folder or the missing item
        // were allowed one.
        iconCentre(w.model.index(row));
        EXPECT_FALSE(claimed16(*w.store.entries()[size_t(row)])) << row;
        EXPECT_FALSE(w.store.entries()[size_t(row)]->item->thumbnail(16)) << row;
    }
}

// Fixes the order of precedence: the entry's state comes first, then a name conflict, then being
// temporary. A trashed entry with both other flags shows the trash mark; a present one with both
// shows the warning, and the timer appears only when nothing else applies.
TEST(ShelfView, theStateMarkFollowsTheEntryConflictAndTemporaryState)
{
    using S = ShelfEntry::State;
    using T = ShelfBadge::Tint;
    struct Case
    {
        S state;
        bool conflict;
        bool temporary;
        std::optional<ShelfBadge> badge;
    };
    const Case cases[] {
        {S::present, false, false, std::nullopt},
        {S::present, true, false, ShelfBadge {"exclamationmark.triangle", T::warning}},
        {S::present, true, true, ShelfBadge {"exclamationmark.triangle", T::warning}},
        {S::present, false, true, ShelfBadge {"timer", T::faintText}},
        {S::trashed, true, true, ShelfBadge {"trash.circle", T::text}},
        {S::unreachable, true, false, ShelfBadge {"nosign", T::text}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShelfListModel::stateBadge(c.state, c.conflict, c.temporary), c.badge)
            << int(c.state) << c.conflict << c.temporary;
}

TEST(ShelfView, theContextMenuActsOnTheClickedRowOrTheSelectionAndKeepsTheSelection)
{
    ShelfWindow w;
    w.panel.show();
    w.store.add(w.files({"a", "b", "c"}));
    w.store.waitUntilIdle();
    QApplication::processEvents();
    w.table.selectionModel()->select(w.model.index(0), QItemSelectionModel::Select);
    w.table.selectionModel()->select(w.model.index(1), QItemSelectionModel::Select);

    // The menu is built but not shown, so no event loop of its own blocks the test. The clicked
    // row 2 lies outside the selection of rows 0 and 1.
    std::unique_ptr<QMenu> menu(w.table.contextMenuAt(rowCentre(w.table, 2)));
    EXPECT_EQ(menuTitles(*menu),
        (QStringList {"Remove from Shelf", "-", "Open", "Open With", "-", "Batch Rename...", "-",
            "Compress to "
                + CompressMenu::formatTitle(
                    ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()), true),
            "Compress to", "-", "Quick Look", "-", ShelfTableView::cutTitle({}), "Copy", "Copy as Path",
            "Share"}));
    // With Alt held "Copy as Path" takes the place of "Copy"; without it, the other way round.
    auto* keys = menu->findChild<MenuKeyItems*>();
    // The key handling is a child object of the menu. Driving it directly saves the test from
    // having to hold a real Alt key down.
    ASSERT_TRUE(keys);
    for (const bool alt : {true, false}) {
        keys->showAlternates(alt);
        EXPECT_EQ(menuItem(*menu, "Copy")->isVisible(), !alt);
        EXPECT_EQ(menuItem(*menu, "Copy as Path")->isVisible(), alt);
    }
    // While the menu is open its commands act on the clicked row alone.
    w.table.setShowingMenu(true);
    // The flag set above switches affectedEntries from the selection to the clicked row. The
    // selection itself stays untouched, as the check after the command shows.
    EXPECT_EQ(w.table.affectedEntries(), std::vector<ShelfEntryPtr> {w.store.entries()[2]});
    menuItem(*menu, "Copy as Path")->trigger();
    EXPECT_EQ(Pasteboard::general().text(), localFilePath(w.store.entries()[2]->url()));
    w.table.setShowingMenu(false);
    EXPECT_EQ(w.selectedRows(), (QStringList {"a", "b"}));
    // Nor does the press of the secondary button change it.
    QTest::mouseClick(w.table.viewport(), Qt::RightButton, {}, rowCentre(w.table, 2));
    EXPECT_EQ(w.selectedRows(), (QStringList {"a", "b"}));

    // On a selected row: the whole selection, in row order.
    menu.reset(w.table.contextMenuAt(rowCentre(w.table, 1)));
    // Row 1 is part of the selection, so the command covers a and b and not just the row under the
    // pointer.
    w.table.setShowingMenu(true);
    menuItem(*menu, "Copy as Path")->trigger();
    w.table.setShowingMenu(false);
    EXPECT_EQ(Pasteboard::general().text(),
        QStringList({localFilePath(w.store.entries()[0]->url()), localFilePath(w.store.entries()[1]->url())})
            .join('\n'));

    // Beside the rows: only "Hide Shelf", which hides the shelf everywhere.
    Restore enabled {
        [kept = Preferences::shared().shelfEnabled()] { Preferences::shared().setShelfEnabled(kept); }};
    // Set to true first, so that the change to false made by the command can be seen whatever the
    // setting was before. The old value has already been captured for Restore.
    Preferences::shared().setShelfEnabled(true);
    // Two pixels above the viewport's lower edge: three rows do not reach down that far in a panel
    // 400 high.
    menu.reset(w.table.contextMenuAt(QPoint(5, w.table.viewport()->height() - 2)));
    EXPECT_EQ(menuTitles(*menu), QStringList {"Hide Shelf"});
    menu->actions().first()->trigger();
    EXPECT_FALSE(Preferences::shared().shelfEnabled());
}

TEST(ShelfView, menuCommandsAreEnabledByWhatTheAffectedItemsAllow)
{
    ShelfWindow w;
    w.panel.show();
    const QList<QUrl> urls = w.files({"a.txt", "b.txt"});
    w.store.add(urls);
    w.store.waitUntilIdle();
    QApplication::processEvents();
    w.store.entries()[1]->state = ShelfEntry::State::unreachable;

    // A missing item: only removal and its path.
    std::unique_ptr<QMenu> menu(w.table.contextMenuAt(rowCentre(w.table, 1)));
    // Nothing is selected in this test, so the commands can learn of the missing item only through
    // the clicked row. The flag therefore has to be set before the menu is validated.
    w.table.setShowingMenu(true);
    validate(*menu);
    QStringList enabled;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled << action->text();
    EXPECT_EQ(enabled, (QStringList {"Remove from Shelf", "Copy as Path"}));

    // Cut marks the items for the next paste when the setting does not go through the Trash.
    Restore viaTrash {
        [kept = Preferences::shared().cutViaTrash()] { Preferences::shared().setCutViaTrash(kept); }};
    Preferences::shared().setCutViaTrash(false);
    States window;
    keyWindowStates() = &window;
    // Declared after the local States it clears: locals are destroyed in reverse order, so the
    // pointer is reset before the object it refers to is gone.
    Restore keyWindow {[] { keyWindowStates() = nullptr; }};
    menu.reset(w.table.contextMenuAt(rowCentre(w.table, 0)));
    validate(*menu);
    QAction* cut = menuItem(*menu, "Cut");
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->isEnabled());
    cut->trigger();
    EXPECT_EQ(cutItems(), QList<QUrl> {urls[0]});
    // A copy afterwards clears that mark.
    menuItem(*menu, "Copy")->trigger();
    // The mark for cutting is kept apart from the pasteboard: the copy empties the one while the
    // file's URL stands on the other.
    EXPECT_TRUE(cutItems().isEmpty());
    EXPECT_EQ(Pasteboard::general().itemURLs(), QList<QUrl> {urls[0]});
    // "Share" has no service to offer here.
    EXPECT_FALSE(menuItem(*menu, "Share")->isEnabled());
    w.table.setShowingMenu(false);
}

TEST(ShelfView, compressingPutsTheArchiveOnTheShelfAndRemovesTheItemsOnceItExists)
{
    ShelfWindow w;
    // Archives are made below the fixture's own folder and disappear with it.
    const QString work = w.dir.filePath("work");
    QDir().mkpath(work);
    Restore folders {[kept = workingFolders().appWorkFolderURL()] {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), kept, workingFolders().favoritesFolderURL());
    }};
    // The three folders can be set only together, so the other two are passed back as they are.
    // Restore does the same with the folder that was captured before this call.
    workingFolders().set(
        workingFolders().privateTrashFolderURL(), localFileURL(work), workingFolders().favoritesFolderURL());
    States window;
    // The archive command records its undo step with the key window's manager, not with the
    // fixture's, so this is the one that has to be ready for an undo straight after the command.
    window.undoManager.setGroupsByEvent(false);
    keyWindowStates() = &window;
    Restore keyWindow {[] { keyWindowStates() = nullptr; }};

    struct Case
    {
        QStringList names;
        ArchiveFormat format;
        QString archive;
    };
    // A single file gives the archive its name: bzip2 adds its suffix to the whole name,
    // notes.txt.bz2, while zip replaces the extension, notes.zip. With several files there is no
    // one name to take, so it is Archive.tar.
    const Case cases[] {
        {{"notes.txt"}, ArchiveFormat::tarBz2, "notes.txt.bz2"},
        {{"notes.txt"}, ArchiveFormat::zip, "notes.zip"},
        {{"one.txt", "two.txt"}, ArchiveFormat::tar, "Archive.tar"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty shelf; the undo at the end of the one before brought its
        // items back.
        w.store.setEntries({});
        w.store.setRemoveAfterUse(true);
        const QList<QUrl> urls = w.files(c.names);
        w.store.add(urls);
        w.store.waitUntilIdle();
        w.table.compressEntries(w.store.entries(), c.format);
        ASSERT_TRUE(waitUntil(
            [&] {
                w.store.waitUntilIdle();
                // The name is checked beside the count because a case with one file has one entry
                // both before and after: only the name tells that the archive has taken its place.
                return w.store.entries().size() == 1 && w.store.entries()[0]->url().fileName() == c.archive;
            },
            std::chrono::seconds(60)))
            << c.archive.toStdString();
        EXPECT_TRUE(w.store.entries()[0]->isTemporary());
        EXPECT_TRUE(localFilePath(w.store.entries()[0]->url()).startsWith(work + '/'));
        // The removal is one undo step of the window.
        ASSERT_TRUE(window.undoManager.canUndo());
        window.undoManager.undo();
        // Undo brings the items back and leaves the archive on the shelf: for one.txt and two.txt
        // that makes 1 + 2 = 3 entries.
        EXPECT_EQ(int(w.store.entries().size()), 1 + int(urls.size()));
    }
}

namespace {

// The names in an archive, as another program reads them.
QStringList archiveNames(const QString& archive)
{
    // If bsdtar cannot be started the list is empty, so a comparison with expected names fails.
    // The names are sorted because their order in an archive is not what the test is about.
    QProcess list;
    list.start("bsdtar", {"-tf", archive});
    list.waitForFinished(60'000);
    QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Answers the next warning box with OK, keeping its text.
void answerWarning(QString* text)
{
    // Has to be called before the command that opens the box. The box runs its own event loop and
    // blocks the caller; the zero timer fires inside that loop. It looks once, so it suits a
    // warning shown directly by the call, and the text it writes to must still exist then.
    QTimer::singleShot(0, [text] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                *text = box->text();
                box->accept();
                return;
            }
    });
}

} // namespace

// Items on a phone are read into a private folder and archived under their own names; the copies go
// once the archive exists. Phone and local items are not mixed in one archive.
TEST(ShelfView, compressingItemsOnADeviceArchivesTheirCopiesAndNeverMixesThemWithLocalItems)
{
    ShelfWindow w;
    // An ordinary folder plays the phone's storage; ScriptedDevice serves it under the device's
    // URLs. The second file lies in a folder, so the copying has to go into subfolders too.
    w.dir.write("phone/DCIM/IMG_1.JPG", "one");
    w.dir.write("phone/DCIM/Clips/IMG_2.MOV", "two");
    ScriptedDevice phone(w.dir.filePath("phone"), "00008030-000A1B2C3D4E5F60");
    States window;
    window.undoManager.setGroupsByEvent(false);
    keyWindowStates() = &window;
    Restore keyWindow {[] { keyWindowStates() = nullptr; }};
    w.store.setRemoveAfterUse(true);
    w.store.add({phone.url("/DCIM/IMG_1.JPG"), phone.url("/DCIM/Clips")});
    w.store.waitUntilIdle();
    ASSERT_EQ(w.store.entries().size(), 2u);

    const std::vector<ShelfEntryPtr> shelved = w.store.entries();
    w.table.compressEntries(shelved, ArchiveFormat::zip);
    ASSERT_TRUE(waitUntil(
        [&] {
            w.store.waitUntilIdle();
            return w.store.entries().size() == 1 && w.store.entries()[0]->url().fileName() == "Archive.zip";
        },
        std::chrono::seconds(60)));
    const QString archive = localFilePath(w.store.entries()[0]->url());
    // Archives of device items go into the device's own work folder, not among the phone's files.
    EXPECT_TRUE(archive.startsWith(phone.workFolder() + '/'));
    // The names start at the shelved items: DCIM, the folder they came from, is not part of them.
    // The trailing slash marks a folder.
    EXPECT_EQ(archiveNames(archive), (QStringList {"Clips/", "Clips/IMG_2.MOV", "IMG_1.JPG"}));
    const QString copies = QFileInfo(archive).path() + "/.items";
    // The archive may reach the shelf before the copies have been deleted, so their removal is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(copies); }));
    // The phone's files stay as they were.
    EXPECT_EQ(fileContents(phone.afc->localPath("/DCIM/IMG_1.JPG")), "one");

    // A phone item beside a local one: nothing is made, the user is told why.
    w.store.setEntries({});
    w.store.add({phone.url("/DCIM/IMG_1.JPG"), localFileURL(w.dir.write("notes.txt", "x"))});
    w.store.waitUntilIdle();
    ASSERT_EQ(w.store.entries().size(), 2u);
    QString told;
    // Armed before the call, which does not return until the warning has been answered.
    answerWarning(&told);
    w.table.compressEntries(w.store.entries(), ArchiveFormat::zip);
    EXPECT_TRUE(told.contains("cannot go into one archive")) << told.toStdString();
    // That nothing is made can only be checked by giving it time: an archive started by mistake
    // could turn up on the shelf during this wait.
    spinEventLoop(std::chrono::milliseconds(200));
    w.store.waitUntilIdle();
    EXPECT_EQ(w.store.entries().size(), 2u);
}

// A link put in place of the folder of device item copies goes as a link, whether the archive is
// made or the device fails: what it leads to stays.
TEST(ShelfView, theCopiesOfDeviceItemsGoWithoutFollowingALinkInTheirPlace)
{
    ShelfWindow w;
    // The file the planted link leads to. It would be lost if the clean-up went through the link
    // instead of removing the link itself.
    const QString kept = w.dir.write("kept/precious.txt", "mine");
    w.dir.write("phone/DCIM/IMG_1.JPG", "one");
    ScriptedDevice phone(w.dir.filePath("phone"), "00008030-000A1B2C3D4E5F61");
    States window;
    window.undoManager.setGroupsByEvent(false);
    keyWindowStates() = &window;
    Restore keyWindow {[] { keyWindowStates() = nullptr; }};
    // The folders of copies there are, real or linked.
    const auto copiesFolders = [&] {
        QStringList found;
        for (const QString& folder : QDir(phone.workFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QFileInfo copies(phone.workFolder() + '/' + folder + "/.items");
            // exists() follows a link and is false when its target is gone, so isSymLink() is
            // asked too: a dangling link must still count as left behind.
            if (copies.exists() || copies.isSymLink())
                found << copies.filePath();
        }
        return found;
    };
    // The phone item stays on the shelf, so success shows as two entries, the item and its
    // archive.
    w.store.setRemoveAfterUse(false);
    for (const bool deviceFails : {false, true}) {
        w.store.setEntries({});
        w.store.add({phone.url("/DCIM/IMG_1.JPG")});
        w.store.waitUntilIdle();
        ASSERT_EQ(w.store.entries().size(), 1u);
        // Atomic because the hook sets it while the copying runs on another thread and the test
        // reads it here.
        std::atomic<bool> planted = false;
        // Runs as the device file is opened, when the folder for the copies exists but the copy is
        // not finished. The real folder is moved aside and a link to the kept folder takes its
        // place, so the later clean-up meets the link.
        phone.afc->onOpen = [&](const QString&) {
            const QStringList folders = copiesFolders();
            if (folders.size() == 1)
                planted = QFile::rename(folders[0], folders[0] + "-moved")
                    && QFile::link(w.dir.filePath("kept"), folders[0]);
            // Thrown only after the link is in place, so the clean-up after a failure meets it as
            // well as the one after success.
            if (deviceFails)
                throw std::runtime_error("the device stopped answering");
        };
        // The warning comes once the copy has failed on its thread: looked for until it shows.
        QString told;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    told = box->text();
                    box->accept();
                }
        });
        if (deviceFails)
            answer.start();
        w.table.compressEntries(w.store.entries(), ArchiveFormat::zip);
        ASSERT_TRUE(waitUntil(
            [&] {
                w.store.waitUntilIdle();
                // The two passes end differently: a failing device is recognised by the text of
                // its warning, a working one by the archive as the second entry.
                return deviceFails ? !told.isEmpty() : w.store.entries().size() == 2;
            },
            std::chrono::seconds(60)))
            << deviceFails;
        // Without this a swap that did not work would go unnoticed, and the checks below would
        // pass with no link ever having been there.
        EXPECT_TRUE(planted) << deviceFails;
        EXPECT_TRUE(waitUntil([&] { return copiesFolders().isEmpty(); })) << deviceFails;
        EXPECT_EQ(fileContents(kept), "mine") << deviceFails;
        // The hook refers to locals of this pass of the loop, so it is taken away before they go
        // out of scope.
        phone.afc->onOpen = nullptr;
    }
}

TEST(ShelfView, aDragShowsTheRowsWhereTheyLieAroundThePointerAndLeavesMissingOnesOut)
{
    ShelfWindow w;
    w.panel.show();
    w.store.add(w.files({"a", "b", "c", "d", "e"}));
    w.store.waitUntilIdle();
    QApplication::processEvents();
    // Measured from the top of one row to the top of the next, so it includes any grid line or
    // spacing that the height of a row would leave out.
    const int step = w.table.visualRect(w.model.index(1)).top() - w.table.visualRect(w.model.index(0)).top();
    ASSERT_GT(step, 0);
    const QPoint pointer = rowCentre(w.table, 4);
    ShelfDragPicture picture = w.table.dragPicture({1, 4}, pointer);
    ASSERT_FALSE(picture.pixmap.isNull());
    // Rows 1 to 4 tall, the pointer on row 4 where it was.
    EXPECT_EQ(picture.pixmap.height() / picture.pixmap.devicePixelRatio(), 4 * step);
    // Rows 1, 2 and 3 lie above the pointer's row in the picture, hence three steps, plus the
    // pointer's distance from the top of its own row. The picture thus appears exactly over the
    // rows it shows.
    EXPECT_EQ(picture.hotSpot.y(), 3 * step + (pointer.y() - w.table.visualRect(w.model.index(4)).top()));
    // The first row's icon and name are drawn; the gap rows between are not.
    const QImage image = picture.pixmap.toImage();
    // Tells whether anything is drawn in a band of the picture. Bands count from the picture's
    // top: 0 is table row 1, 1 is the row 2 that is not dragged, and 3 is row 4. Heights are in
    // logical pixels and are scaled to the image's own, while x already runs over the image's.
    const auto inked = [&](int row) {
        for (int y = row * step; y < (row + 1) * step; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, int(y * picture.pixmap.devicePixelRatio()))) > 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0));
    EXPECT_FALSE(inked(1));
    EXPECT_TRUE(inked(3));

    // A missing row is not dragged: the picture starts at the next one.
    w.store.entries()[1]->state = ShelfEntry::State::unreachable;
    picture = w.table.dragPicture({1, 4}, pointer);
    EXPECT_EQ(picture.pixmap.height() / picture.pixmap.devicePixelRatio(), step);
    // With only a missing row there is nothing to drag, which a null pixmap tells the caller.
    EXPECT_TRUE(w.table.dragPicture({1}, pointer).pixmap.isNull());
}

// Space brings Quick Look up whatever the modifiers held with it (Ctrl+Space stays the view's own
// toggle of the current row's selection); without a selection it does nothing.
TEST(ShelfView, spaceWithOrWithoutShiftOrAltShowsQuickLook)
{
    ShelfWindow w;
    w.store.add(w.files({"a.txt", "b.txt"}));
    w.store.waitUntilIdle();
    w.panel.show();
    // Asks whether the shared panel exists before calling shared(), so that a check does not
    // itself bring a panel into being.
    const auto closePanel = [] {
        if (PreviewPanel::sharedExists())
            PreviewPanel::shared()->close();
    };
    const auto shown = [] { return PreviewPanel::sharedExists() && PreviewPanel::shared()->isVisible(); };
    for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::NoModifier),
             Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier),
             Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier)}) {
        SCOPED_TRACE(int(held));
        // The pass before left row 1 selected, so the check without a selection needs it cleared
        // first.
        w.table.clearSelection();
        QTest::keyClick(&w.table, Qt::Key_Space, held);
        EXPECT_FALSE(shown());
        w.table.selectionModel()->select(w.model.index(1), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(&w.table, Qt::Key_Space, held);
        EXPECT_TRUE(shown());
        // The panel is shared by all passes; left open, it would make the next check for a hidden
        // panel fail.
        closePanel();
    }
}

TEST(ShelfView, quickLooksArrowsStepThroughTheShelfAndGoRoundAtEitherEnd)
{
    ShelfWindow w;
    w.store.add(w.files({"a", "b", "c"}));
    w.store.waitUntilIdle();
    // Hands the key to the view as the preview panel would. The result tells whether the view took
    // it; false leaves the key to the panel.
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return w.table.handleEvent(nullptr, &event);
    };
    // Without a selection the panel keeps the arrows.
    EXPECT_FALSE(press(Qt::Key_Right));
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Select);
    // From c, the last row, the step forward goes round to a; the step back from a then returns to
    // c.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(w.selectedRows(), QStringList {"a"});
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(w.selectedRows(), QStringList {"c"});
    // From a run of rows: after its last, or before its first.
    w.table.selectionModel()->select(w.model.index(0), QItemSelectionModel::Select);
    w.table.selectionModel()->select(w.model.index(1), QItemSelectionModel::Select);
    // c is still selected from the step before, and Select only adds. Taking it out leaves the run
    // a, b, from which Down goes to the row after b.
    w.table.selectionModel()->select(w.model.index(2), QItemSelectionModel::Deselect);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(w.selectedRows(), QStringList {"c"});
    // Space is not one of the keys for stepping, so it is left to the panel even with a row
    // selected.
    EXPECT_FALSE(press(Qt::Key_Space));
}
