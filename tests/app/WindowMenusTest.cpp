/*
 * Drives the View and Go menus of a real window's menu bar and checks both what they list and what
 * their items do. The helpers in the anonymous namespace find a menu by title, emit the signals
 * that Qt sends when a menu opens and closes, and trigger items by their text. Each test first
 * waits for its window to become the key one, because the items act on the states that
 * keyWindowStates() points to. Each ends by clearing that pointer to see which items remain.
 */
#include "WindowFixture.h"

#include "model/prefs/StoredRecords.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathController.h"
#include "views/pathbar/StatusView.h"

#include <QMenu>
#include <QMenuBar>

namespace {

// Compares titles with the mnemonic marker removed, so an action with the text "&View" is found as
// "View". The removal works on the copy that text() returns and leaves the action unchanged. Gives
// null when no top-level menu matches.
QMenu* barMenu(QMainWindow* window, const QString& title)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    }
    return nullptr;
}

// Opens the menu as the menu bar does (its items are validated and titled) and closes it again.
QStringList openMenu(QMenu* menu)
{
    // Only the opening signal is sent here, so the menu counts as open until choose() or the
    // caller emits aboutToHide.
    emit menu->aboutToShow();
    QStringList shown;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    }
    return shown;
}

// Matches the exact text, hidden items included. An item that changes its title with its state
// must be looked up by the title it has now.
QAction* itemNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Chooses an item of an open menu, then closes it.
void choose(QMenu* menu, const QString& text)
{
    QAction* item = itemNamed(menu, text);
    // A fatal assertion leaves only this helper: the calling test carries on, and aboutToHide is
    // not emitted.
    ASSERT_TRUE(item) << text.toStdString();
    ASSERT_TRUE(item->isEnabled()) << text.toStdString();
    item->trigger();
    emit menu->aboutToHide();
}

TEST_F(WindowFixture, theViewMenuActsOnTheKeyWindowAndShowsNothingWithoutOne)
{
    // The second window is the control: its states must stay as they were while the menu changes
    // the key window.
    BrowserWindow* other = openWindow();
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(waitUntil([&] { return keyWindowStates() == statesOf(window); }));
    QMenu* view = barMenu(window, QStringLiteral("View"));
    ASSERT_TRUE(view);
    States* key = statesOf(window);

    QStringList items = openMenu(view);
    for (const char* title : {"View as Icons", "View as Gallery", "Group Folders First", "Sorting", "Grouping",
             "Hide Sidebar", "Hide Path Bar", "Show Hidden Files", "Hide Time in Dates", "Show File Info",
             "Remember View Options for This Folder", "Customize Toolbar..."})
        EXPECT_TRUE(items.contains(QLatin1String(title))) << title << ": " << items.join(", ").toStdString();

    // Switches flip the key window only, and the item names the other state next time.
    choose(view, QStringLiteral("Hide Path Bar"));
    EXPECT_FALSE(key->showPathBar.value());
    EXPECT_TRUE(statesOf(other)->showPathBar.value());
    EXPECT_FALSE(window->currentContent()->pathBar()->isVisible());
    EXPECT_TRUE(openMenu(view).contains(QStringLiteral("Show Path Bar")));
    choose(view, QStringLiteral("Show Hidden Files"));
    EXPECT_TRUE(key->applied.showHiddenFiles);
    EXPECT_FALSE(statesOf(other)->applied.showHiddenFiles);
    EXPECT_TRUE(openMenu(view).contains(QStringLiteral("Hide Hidden Files")));
    emit view->aboutToHide();

    // Folders first and last exclude each other.
    MenuState& mirror = group->menuState();
    openMenu(view);
    choose(view, QStringLiteral("Group Folders Last"));
    // The key window copies its changed options into the mirror the menu reads.
    ASSERT_TRUE(waitUntil([&] { return key->applied.foldersLast && mirror.foldersLast() && !mirror.foldersFirst(); }));
    openMenu(view);
    choose(view, QStringLiteral("Group Folders First"));
    EXPECT_TRUE(waitUntil([&] {
        return key->applied.foldersFirst && !key->applied.foldersLast && mirror.foldersFirst() && !mirror.foldersLast();
    }));
    // Opened again so that the check marks are brought up to date from the mirror before they are
    // read.
    openMenu(view);
    EXPECT_TRUE(itemNamed(view, QStringLiteral("Group Folders First"))->isChecked());
    EXPECT_FALSE(itemNamed(view, QStringLiteral("Group Folders Last"))->isChecked());
    emit view->aboutToHide();

    // In an archive the view kinds and Grouping are off; the folder order stays.
    key->currDir()->isArchive = true;
    openMenu(view);
    for (const char* title : {"View as Icons", "View as List", "View as Table", "View as Gallery", "Grouping"})
        EXPECT_FALSE(itemNamed(view, QLatin1String(title))->isEnabled()) << title;
    EXPECT_TRUE(itemNamed(view, QStringLiteral("Group Folders First"))->isEnabled());
    EXPECT_TRUE(itemNamed(view, QStringLiteral("Hide Time in Dates"))->isEnabled());
    emit view->aboutToHide();
    key->currDir()->isArchive = false;

    // No key window: none of the window's items.
    keyWindowStates() = nullptr;
    EXPECT_EQ(openMenu(view), QStringList {QStringLiteral("Customize Toolbar...")});
    emit view->aboutToHide();
    // Closed again, the items take their keys.
    EXPECT_TRUE(itemNamed(view, QStringLiteral("View as Icons"))->isVisible());
}

TEST_F(WindowFixture, theGoMenuOpensRecentFoldersAndTheTypedPath)
{
    temp.mkdir(QStringLiteral("Projects/Site"));
    // Set before the window opens; the submenu is expected to list the entries in this same order,
    // Site and then Projects.
    Preferences::shared().setHistory({HistoryEntry {QStringLiteral("Site"), temp.filePath(QStringLiteral("Projects/Site"))},
        HistoryEntry {QStringLiteral("Projects"), temp.filePath(QStringLiteral("Projects"))}});
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(waitUntil([&] { return keyWindowStates() == statesOf(window); }));
    QMenu* go = barMenu(window, QStringLiteral("Go"));
    ASSERT_TRUE(go);
    const QStringList items = openMenu(go);
    EXPECT_EQ(items.mid(0, 4), (QStringList {"Back", "Forward", "Enclosing Folder", "Recent Folders"}));
    EXPECT_TRUE(items.contains(QStringLiteral("Go to Folder")));
    EXPECT_FALSE(itemNamed(go, QStringLiteral("Remount All Pinned Shares..."))->isEnabled());
    emit go->aboutToHide();

    // The submenu is a menu of its own and needs its own opening signal before its items are read.
    QMenu* recent = itemNamed(go, QStringLiteral("Recent Folders"))->menu();
    ASSERT_TRUE(recent);
    EXPECT_EQ(openMenu(recent), (QStringList {"Site", "Projects"}));
    choose(recent, QStringLiteral("Site"));
    EXPECT_TRUE(waitUntil([&] {
        // The folder changes some time after the trigger, so the current item is polled and
        // checked for null before its path is compared.
        const DirItemPtr dir = statesOf(window)->currDir();
        return dir && dir->path == temp.filePath(QStringLiteral("Projects/Site"));
    }));

    openMenu(go);
    choose(go, QStringLiteral("Go to Folder"));
    PathBarTextField* field = window->currentContent()->pathBar()->pathBar()->textField();
    // Both the state flag and the visible field are required, so a request that never reaches the
    // path bar fails the test.
    EXPECT_TRUE(waitUntil([&] { return statesOf(window)->goToFolder() && field->isVisible(); }));

    // Without a key window only Refresh, a command of the focused window, is left.
    keyWindowStates() = nullptr;
    EXPECT_EQ(openMenu(go), QStringList {QStringLiteral("Refresh")});
    emit go->aboutToHide();
}

} // namespace
