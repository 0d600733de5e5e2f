/*
 * Drives the sidebar's outline view through its row menus, section menu and in-place name editor,
 * then checks the outcome on the disk, the clipboard, the window's states and the undo manager.
 * The fixture tests use showWith to make folders and wait until home is the current folder. They
 * then either trigger an item of a menu or set affectedItem and call performAction. The view's
 * affected item and its menu-showing flag are shared by both paths and decide which node a command
 * acts on. Results that arrive later, such as a rename on the disk, are awaited with waitUntil.
 */
#include "SidebarFixture.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "views/menus/ValidatingMenu.h"
#include "views/sidebar/MyTextField2.h"
#include "views/sidebar/SidebarMenus.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {

// Keeps the menu's order and looks at the top level only, so items inside a submenu are not in the
// result.
QStringList actionIds(const QMenu& menu)
{
    QStringList ids;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            ids << action->objectName();
    }
    return ids;
}

// Gives the first match at the top level, or null. An item of a submenu needs a second call on
// that submenu, as the rating test does.
QAction* actionNamed(const QMenu& menu, const QString& id)
{
    for (QAction* action : menu.actions()) {
        if (action->objectName() == id)
            return action;
    }
    return nullptr;
}

} // namespace

class SidebarActions : public SidebarFixture
{
protected:
    // The menu of a secondary click on a node's row.
    std::unique_ptr<QMenu> menuOn(const DirItemPtr& node)
    {
        // The row's centre goes through the same point lookup as a real click. The caller owns the
        // menu, and the result may be null, as it is for a section header.
        const QModelIndex row = rowOf(node);
        EXPECT_TRUE(row.isValid());
        return std::unique_ptr<QMenu>(outline()->menuForPosition(outline()->visualRect(row).center()));
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
    // failed wait ends the helper but not the test that called it.
    void showWith(const QStringList& folders)
    {
        for (const QString& folder : folders)
            temp.mkdir(folder);
        showSidebar();
        ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    }
    // Null while no name is being edited, so it also serves to check that an edit has not begun or
    // is over.
    MyTextField2* editor() const { return outline()->viewport()->findChild<MyTextField2*>(); }
};

TEST_F(SidebarActions, emptySpaceOffersTheSectionSwitches)
{
    showWith({QStringLiteral("Shown"), QStringLiteral(".secret")});
    // An affected item is set beforehand so that the later check proves the click on empty space
    // cleared it, and not merely that it was never set.
    outline()->affectedItem = homeNode();
    // Two pixels above the lower edge. The assertion that follows stops the test if a row reaches
    // that far, since the click would then give a row's menu.
    const QPoint below(10, outline()->viewport()->height() - 2);
    ASSERT_FALSE(outline()->indexAt(below).isValid());
    std::unique_ptr<QMenu> menu(outline()->menuForPosition(below));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(outline()->affectedItem);
    const QStringList ids = actionIds(*menu);
    for (const char* id : {"toggleArchives", "togglePackages", "toggleHiddenDirs", "openTreeSettings"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    // The enabled and checked marks are read only after validate() has run on the menu.
    auto* validating = qobject_cast<SidebarMenu*>(menu.get());
    ASSERT_TRUE(validating);
    validating->validate();
    QAction* hidden = actionNamed(*menu, QStringLiteral("toggleHiddenDirs"));
    EXPECT_TRUE(hidden->isEnabled());
    EXPECT_FALSE(hidden->isChecked());

    // The switch shows the hidden folder at once.
    hidden->trigger();
    EXPECT_TRUE(states->showHiddenDirs.value());
    EXPECT_TRUE(waitUntil([&] { return rowNames(rowOf(homeNode())).contains(QStringLiteral(".secret")); }));
}

TEST_F(SidebarActions, sectionSwitchKeepsHomeOrDrivesShown)
{
    showWith({});
    Preferences& preferences = Preferences::shared();
    // With the drives off, home is the one section left of the two. Unticking it must turn the
    // drives on: showHome and showHD go from true and false to false and true, so the sidebar does
    // not lose both.
    preferences.setShowHD(false);
    std::unique_ptr<QMenu> menu(outline()->makeSectionMenu());
    QAction* home = nullptr;
    // The entry is found by its data, not by its object name as elsewhere, so actionNamed is no
    // help here.
    for (QAction* action : menu->actions()) {
        if (action->data().toString() == QLatin1String("home"))
            home = action;
    }
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isChecked());
    home->trigger();
    EXPECT_FALSE(preferences.showHome());
    EXPECT_TRUE(preferences.showHD());
    // Removing the stored key keeps the changed value from reaching tests that run later with the
    // same preferences.
    preferences.storage().remove(QStringLiteral("showHD"));
}

TEST_F(SidebarActions, sectionHeaderGivesNoMenuButBecomesTheAffectedItem)
{
    // The setting is made before the section roots are added, and both come before the sidebar is
    // shown, so that the model has a header row for the loop to find.
    Preferences::shared().setShowRatings(true);
    DirTree::shared().addSectionRoots();
    showWith({});
    DirItemPtr header;
    // Stops at the first top-level row marked as a category. If there is none, header stays null
    // and the next assertion ends the test.
    for (int row = 0; row < model()->rowCount() && !header; ++row) {
        if (model()->node(model()->index(row, 0))->isCategory)
            header = model()->node(model()->index(row, 0));
    }
    ASSERT_TRUE(header);
    // The missing menu does not mean the click was ignored: the same call must still have moved
    // the affected item to the header.
    EXPECT_FALSE(menuOn(header));
    ASSERT_TRUE(outline()->affectedItem);
    EXPECT_EQ(outline()->affectedItem->key(), header->key());
}

TEST_F(SidebarActions, folderMenuCopiesCreatesAndOpens)
{
    showWith({QStringLiteral("Work")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    std::unique_ptr<QMenu> menu = menuOn(work);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(outline()->affectedItem);
    EXPECT_EQ(outline()->affectedItem->key(), work->key());
    const QStringList ids = actionIds(*menu);
    for (const char* id : {"newDir", "newFile", "openNewTab", "rename", "copy", "copyAsPath", "terminal"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    // While the flag is set, commands act on the clicked row. The current folder is still home
    // here, so without the flag they would turn to home instead of Work.
    outline()->setIsShowingMenu(true);
    // As the menu opens: Copy as Path is the alternate of Copy, hidden until Alt is held.
    emit menu->aboutToShow();
    EXPECT_FALSE(actionNamed(*menu, QStringLiteral("copyAsPath"))->isVisible());
    EXPECT_TRUE(actionNamed(*menu, QStringLiteral("copy"))->isEnabled());

    actionNamed(*menu, QStringLiteral("copy"))->trigger();
    // The clipboard owns this object and may replace it at the next copy, so all checks on it come
    // before Copy as Path is triggered.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->urls().size(), 1);
    // A folder's URL may end in a slash. cleanPath drops it, so that the comparison is about the
    // folder and not about how its path is spelled.
    EXPECT_EQ(QDir::cleanPath(copied->urls().first().toLocalFile()), temp.filePath(QStringLiteral("Work")));
    EXPECT_EQ(copied->text(), QStringLiteral("Work"));
    // The form every view and other file managers paste.
    EXPECT_TRUE(copied->hasFormat(QString::fromLatin1(Pasteboard::gnomeCopiedFilesType)));

    // Here the clipboard text is the whole path, where Copy gave just the name Work.
    actionNamed(*menu, QStringLiteral("copyAsPath"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), temp.filePath(QStringLiteral("Work")));

    // The outcome is read from the window's states: a flag, and the folder to create in, which
    // must be the clicked row and not the current folder.
    actionNamed(*menu, QStringLiteral("newDir"))->trigger();
    EXPECT_TRUE(states->newFolder());
    ASSERT_TRUE(states->newFolderAtDir);
    EXPECT_EQ(states->newFolderAtDir->key(), work->key());

    // A spy records only signals sent after it is made, so it has to come before the trigger. The
    // node is the first argument of the one recorded signal.
    QSignalSpy tabs(outline(), &MyOutlineView::openInNewTabRequested);
    actionNamed(*menu, QStringLiteral("openNewTab"))->trigger();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs.first().first().value<DirItemPtr>()->key(), work->key());
    outline()->setIsShowingMenu(false);
}

TEST_F(SidebarActions, withoutMenuTheCommandsActOnTheSelectedRow)
{
    showWith({QStringLiteral("Work")});
    states->setAppendPath(temp.filePath(QStringLiteral("Work")));
    ASSERT_TRUE(
        waitUntil([&] { return states->currDir() == nodeAt(temp.filePath(QStringLiteral("Work"))); }));
    // Home is set as a decoy. With no menu showing, validation must replace it with the selected
    // row, Work. Had Work been set here, the test would pass even if nothing were replaced.
    outline()->affectedItem = homeNode();
    QAction copy;
    // A bare action with no name or menu: the command in its "action" property is all it has to
    // say what it stands for.
    copy.setProperty("action", QVariant::fromValue(Command::copy));
    EXPECT_TRUE(outline()->validateUserInterfaceItem(&copy));
    ASSERT_TRUE(outline()->affectedItem);
    EXPECT_EQ(outline()->affectedItem->key(), states->currDir()->key());
    outline()->performAction(Command::copy);
    const QList<QUrl> copied = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(QDir::cleanPath(copied.first().toLocalFile()), temp.filePath(QStringLiteral("Work")));
}

// Duplicate in the sidebar's menu makes a copy of the folder beside it.
TEST_F(SidebarActions, duplicateInTheMenuCopiesTheFolderBesideIt)
{
    // The file lets the test tell a full copy from a new empty folder.
    temp.write(QStringLiteral("Work/notes.txt"), "kept");
    showWith({QStringLiteral("Work")});
    std::unique_ptr<QMenu> menu = menuOn(nodeAt(temp.filePath(QStringLiteral("Work"))));
    ASSERT_TRUE(menu);
    outline()->setIsShowingMenu(true);
    emit menu->aboutToShow();
    // Triggering a disabled action does nothing, so both assertions come first. Otherwise a
    // disabled item would show up only as a timeout of the long wait below.
    QAction* duplicate = actionNamed(*menu, QStringLiteral("duplicate"));
    ASSERT_TRUE(duplicate);
    ASSERT_TRUE(duplicate->isEnabled());
    duplicate->trigger();
    outline()->setIsShowingMenu(false);
    // Waits for the inner file, since the new folder can exist before its contents do. The
    // original is checked afterwards to show that it was copied and not moved.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(temp.filePath(QStringLiteral("Work copy/notes.txt"))); },
        std::chrono::seconds(10)));
    EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("Work/notes.txt"))));
}

// refusal() gives no value for a usable name and a full message otherwise. The limit is tested on
// both sides: 255 one-byte letters pass and 256 are refused.
TEST(SidebarRenameField, namesAreCheckedAndSelectedUpToTheExtension)
{
    // Only what no name can hold is refused: a colon, a line break or a tab is a name's own.
    for (const QString& usable : {QStringLiteral("a:b"), QStringLiteral("line\nbreak"),
             QStringLiteral("tab\there"), QStringLiteral("plain name.txt"), QString(255, QLatin1Char('x'))})
        EXPECT_FALSE(MyTextField2::refusal(usable, QStringLiteral("old"))) << usable.toStdString();
    const QString prefix = QStringLiteral("Unable to rename “old”: ");
    const QString tooLong = prefix + QStringLiteral("The name is too long: a name holds at most 255 bytes.");
    const std::vector<std::pair<QString, QString>> refused = {
        {QString(), prefix + QStringLiteral("The new name cannot be empty.")},
        {QStringLiteral(".."), prefix + QStringLiteral("A name cannot be “.” or “..”.")},
        {QStringLiteral("a/b"), prefix + QStringLiteral("A name cannot contain “/”.")},
        {QString(256, QLatin1Char('x')), tooLong},
        // Multi-byte names count in bytes: 128 two-byte letters are 256 bytes.
        {QString(128, QChar(0x00e9)), tooLong},
    };
    // An accepted name gives no value, which value_or turns into an empty string. That differs
    // from every expected message, so the case fails with a readable difference.
    for (const auto& [name, error] : refused)
        EXPECT_EQ(MyTextField2::refusal(name, QStringLiteral("old")).value_or(QString()), error)
            << name.size();

    // The last dot decides. In "report.final.pdf" it stands at index 12, so the 12 characters
    // before it are selected. "Makefile" has no dot and is selected whole, all 8. In ".profile"
    // the dot is at index 0, so nothing is selected.
    const std::vector<std::pair<QString, int>> selections
        = {{"report.final.pdf", 12}, {"Makefile", 8}, {".profile", 0}};
    for (const auto& [name, length] : selections)
        EXPECT_EQ(MyTextField2::selectionLength(name), length) << name.toStdString();
}

TEST_F(SidebarActions, renameInPlaceRenamesTheFolderAndUndoPutsItBack)
{
    showWith({QStringLiteral("report.final.d")});
    const DirItemPtr folder = nodeAt(temp.filePath(QStringLiteral("report.final.d")));
    outline()->affectedItem = folder;
    outline()->performAction(Command::rename);
    MyTextField2* field = editor();
    ASSERT_TRUE(field);
    EXPECT_TRUE(outline()->isEditing);
    EXPECT_EQ(field->text(), QStringLiteral("report.final.d"));
    // Typing must wait for this selection, because the keys replace just the selected part:
    // "report.final" becomes "a:b c" and the unselected ".d" stays, which gives "a:b c.d".
    EXPECT_TRUE(waitUntil([&] { return field->selectedText() == QLatin1String("report.final"); }));

    // A typed colon is kept.
    QTest::keyClicks(field, QStringLiteral("a:b c"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(outline()->isEditing);
    // The rename runs off the interface thread.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(temp.filePath(QStringLiteral("a:b c.d"))).isDir(); }));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("report.final.d"))));
    EXPECT_TRUE(relistUntil(homeNode(), {QStringLiteral("a:b c.d")}));

    // The disk and the sidebar's rows are checked separately, after the rename and again after the
    // undo, since a correct name on the disk does not prove that the tree has followed.
    ASSERT_TRUE(states->undoManager.canUndo());
    states->undoManager.undo();
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo(temp.filePath(QStringLiteral("report.final.d"))).isDir(); }));
    EXPECT_TRUE(relistUntil(homeNode(), {QStringLiteral("report.final.d")}));
}

// A folder whose name is not UTF-8, beside the look-alike a conversion to text and back names, is
// edited by its own name: Return alone renames nothing, a typed ending keeps the name's bytes.
TEST_F(SidebarActions, renamingAFolderWhoseNameIsNotUtf8KeepsItsBytes)
{
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes, and a dot is none, so this
    // name cannot be decoded as UTF-8. The second folder bears the displayed form, so a rename
    // that went by the shown text would hit that one.
    const QString name = decodedFileName("caf\xe9.d");
    showWith({name, displayedFileName(name)});
    struct Case
    {
        QString typed;
        QString renamed;
    };
    // With nothing typed the name must come back unchanged. With "x" typed at the end it must be
    // the old name, odd byte included, plus that letter.
    for (const Case& c : {Case {QString(), name}, Case {QStringLiteral("x"), name + u'x'}}) {
        SCOPED_TRACE(c.typed.toStdString());
        const DirItemPtr node = nodeAt(temp.filePath(name));
        ASSERT_TRUE(node);
        outline()->affectedItem = node;
        outline()->performAction(Command::rename);
        MyTextField2* field = editor();
        ASSERT_TRUE(field);
        // The field shows the name as the views do, a byte that is no UTF-8 as U+FFFD.
        EXPECT_EQ(field->text(), displayedFileName(name));
        // End clears the selection the editor opens with. Without it the typed letter would
        // replace the selected part instead of being added after the ending.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        // The editor goes once the edit ends.
        ASSERT_TRUE(waitUntil([&] { return !editor(); }));
        EXPECT_TRUE(waitUntil([&] { return pathIsFolder(temp.filePath(c.renamed)); }));
        // Checked in both cases: the look-alike must still be there, whichever way the edit ended.
        EXPECT_TRUE(pathIsFolder(temp.filePath(displayedFileName(name))));
        EXPECT_FALSE(states->showError());
        if (c.renamed != name) {
            EXPECT_FALSE(pathIsFolder(temp.filePath(name)));
            // The undo is registered once the rename has told the window it ended.
            ASSERT_TRUE(waitUntil([&] { return states->undoManager.canUndo(); }));
            states->undoManager.undo();
            EXPECT_TRUE(waitUntil([&] { return pathIsFolder(temp.filePath(name)); }));
        }
    }
}

TEST_F(SidebarActions, emptyNameAndTakenNameRenameNothing)
{
    showWith({QStringLiteral("One"), QStringLiteral("Two")});
    const DirItemPtr one = nodeAt(temp.filePath(QStringLiteral("One")));
    // An empty string types nothing, so the field stays blank after the deletion. "Two" is the
    // name of the folder beside it.
    for (const QString& typed : {QString(), QStringLiteral("Two")}) {
        outline()->affectedItem = one;
        outline()->performAction(Command::rename);
        MyTextField2* field = editor();
        ASSERT_TRUE(field);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // That nothing happens cannot be awaited as a condition, so a wrongly started rename gets
        // a short time to show on the disk before both folders are checked.
        spinEventLoop(std::chrono::milliseconds(50));
        EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("One"))).isDir()) << typed.toStdString();
        EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("Two"))).isDir()) << typed.toStdString();
    }
    // A refused rename withdraws the step it registered.
    EXPECT_TRUE(waitUntil([&] { return !states->undoManager.canUndo(); }));
}

TEST_F(SidebarActions, topLevelNodesAreNotEditedInPlace)
{
    showWith({});
    // Home is a top-level node, so the command must leave no field behind and must not set the
    // editing flag either.
    outline()->affectedItem = homeNode();
    outline()->performAction(Command::rename);
    EXPECT_FALSE(editor());
    EXPECT_FALSE(outline()->isEditing);
}

TEST_F(SidebarActions, tagRowAndRatingsLabelTheFolder)
{
    showWith({QStringLiteral("Work")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    std::unique_ptr<QMenu> menu = menuOn(work);
    ASSERT_TRUE(menu);
    outline()->setIsShowingMenu(true);
    // Brings the items up to date for the clicked row, so that the tag button's enabled and
    // checked marks can be read.
    qobject_cast<ValidatingMenu*>(menu.get())->validateItems();
    // The tags are buttons inside one widget action, not actions of their own, so the button is
    // looked up by name within the action's widget.
    auto* row = qobject_cast<QWidgetAction*>(actionNamed(*menu, QStringLiteral("tagRow")));
    ASSERT_TRUE(row);
    auto* red = row->defaultWidget()->findChild<QAbstractButton*>(QStringLiteral("tagButton6"));
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->isEnabled());
    EXPECT_FALSE(red->isChecked());
    red->click();
    // A new FileItem has no labels of its own until readTags loads them, so the check covers what
    // was stored and not what a node remembers. The rating is checked in the same way.
    const QUrl url = QUrl::fromLocalFile(temp.filePath(QStringLiteral("Work")));
    FileItem labelled(url);
    labelled.readTags();
    EXPECT_TRUE(labelled.colorTags().contains(TagVocabulary::tagColorByNumberText().value("6")));

    QMenu* ratings = actionNamed(*menu, QStringLiteral("textTags"))->menu();
    ASSERT_TRUE(ratings);
    QAction* three = actionNamed(*ratings, QStringLiteral("rating3"));
    ASSERT_TRUE(three);
    three->trigger();
    FileItem rated(url);
    rated.readStarRating();
    EXPECT_EQ(rated.starRating, 3);
    outline()->setIsShowingMenu(false);
    // Both changes are one undo step each.
    EXPECT_TRUE(states->undoManager.canUndo());
}

// The menus fit their texts; with ARVENZO_SHOT_DIR set they are saved to be looked at.
TEST_F(SidebarActions, menusShowTheirTextsWhole)
{
    showWith({QStringLiteral("Work")});
    const DirItemPtr work = nodeAt(temp.filePath(QStringLiteral("Work")));
    const QString shots = qEnvironmentVariable("ARVENZO_SHOT_DIR");
    for (const bool section : {false, true}) {
        // Both branches must give a plain pointer, so menuOn's result is released and at once
        // owned again by the new unique_ptr.
        std::unique_ptr<QMenu> menu(section ? outline()->makeSectionMenu() : menuOn(work).release());
        ASSERT_TRUE(menu);
        outline()->setIsShowingMenu(!section);
        // popup() returns at once, where exec() would block the test until the menu closed.
        menu->popup(outline()->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        const QFontMetrics metrics(menu->font());
        // Separators and hidden items have no text to measure, and a widget action draws its own
        // contents, so they are left out.
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || qobject_cast<QWidgetAction*>(action))
                continue;
            const QRect item = menu->actionGeometry(action);
            // The width must be strictly greater than the text's, as an item also needs room
            // beside its text. For the height, a line of the font is enough.
            EXPECT_GT(item.width(), metrics.horizontalAdvance(action->text()))
                << action->text().toStdString();
            EXPECT_GE(item.height(), metrics.height()) << action->text().toStdString();
        }
        if (!shots.isEmpty()) {
            menu->grab().save(shots
                + (section ? QStringLiteral("/sidebar-section-menu.png")
                           : QStringLiteral("/sidebar-context-menu.png")));
            view->grab().save(shots + QStringLiteral("/sidebar-with-menu.png"));
        }
        menu->close();
        outline()->setIsShowingMenu(false);
    }
}
