#include "WindowFixture.h"

#include "model/files/MergedListings.h"
#include "model/tools/GitRepo.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "support/OwnTrashes.h"
#include "views/menus/ContextToolbar.h"
#include "views/sidebar/DirsView.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/table/MyTableView.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Chooses the View menu's item titled `item` as the menu bar does; whether it was there and enabled.
bool chooseViewMenuItem(BrowserWindow* window, const QString& item)
{
    for (QAction* action : window->menuBar()->actions()) {
        QMenu* menu = action->menu();
        if (!menu || action->text().remove(QLatin1Char('&')) != QLatin1String("View"))
            continue;
        emit menu->aboutToShow();
        bool chosen = false;
        for (QAction* entry : menu->actions()) {
            if (entry->text() == item && entry->isEnabled() && !chosen) {
                entry->trigger();
                chosen = true;
            }
        }
        emit menu->aboutToHide();
        return chosen;
    }
    return false;
}

} // namespace

// A tab that opens on a folder of a git repository shows the bar its folder calls for, Source
// Control included, without a fade: the first listing and its git status are the tab appearing.
// What changes afterwards, as a selection, fades in as before.
TEST_F(WindowFixture, theActionBarOfATabOpeningOnARepositoryDoesNotFadeIn)
{
    // git is one of the installed packages.
    ASSERT_TRUE(gitAvailable());
    // A repository below the home folder, where the sidebar leads.
    temp.write(QStringLiteral("repo/one.txt"), "1");
    temp.write(QStringLiteral("repo/two.txt"), "2");
    const QString repo = temp.filePath(QStringLiteral("repo"));
    QProcess init;
    init.setWorkingDirectory(repo);
    init.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    ASSERT_TRUE(init.waitForFinished(-1) && init.exitCode() == 0);
    BrowserWindow* window = openWindow();
    // The new tab's folder and its status are read while its window is the key window.
    ContentView* tab = window->addTab(std::nullopt, -1, repo);
    activate(window);
    auto* bar = tab->findChild<ContextToolbar*>();
    ASSERT_TRUE(bar);
    auto* table = tab->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    // ".git" shows too where an earlier test left hidden files shown.
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() >= 2; }));
    // The button comes once the work tree is found; the bar is held until its status came too.
    ASSERT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("sourceControl")); }));
    ASSERT_TRUE(waitUntil([&] { return !bar->isHeldStill(); }));
    EXPECT_EQ(bar->fadesStarted(), 0);

    activate(window);
    table->setFocus();
    table->selectRow(1);
    ASSERT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("edit:duplicate")); }));
    EXPECT_GT(bar->fadesStarted(), 0);
}

// Files already on the clipboard when a window opens are offered for pasting once its bar shows.
TEST_F(WindowFixture, theActionBarOffersToPasteWhatTheClipboardHeldWhenItsWindowOpened)
{
    temp.write(QStringLiteral("copied.txt"), "1");
    Pasteboard::general().writeURLs({localFileURL(temp.filePath(QStringLiteral("copied.txt")))});
    const auto cleared = qScopeGuard([] { Pasteboard::general().clear(); });
    BrowserWindow* window = openWindow();
    activate(window);
    auto* bar = window->currentContent()->findChild<ContextToolbar*>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("clipboard:paste:")); }))
        << bar->shownItems().join(u',').toStdString();
}

// The action bar of a real window: it shows under the toolbar, follows the table's selection, its
// buttons act on the table's items, and it hides from its own menu until the View menu shows it.
TEST_F(WindowFixture, theActionBarFollowsTheSelectionAndHidesFromItsOwnMenu)
{
    Pasteboard::general().clear();
    temp.write(QStringLiteral("one.txt"), "1");
    temp.write(QStringLiteral("two.txt"), "2");
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    auto* bar = window->currentContent()->findChild<ContextToolbar*>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    auto* table = window->currentContent()->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() == 2; }));

    table->setFocus();
    table->selectRow(1);
    ASSERT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("edit:duplicate")); }));
    keepScreenshot(window->grab().toImage(), QStringLiteral("action-bar-selection"));
    // Duplicate from the bar: the table keeps the focus and its item is copied.
    bar->buttonFor(QStringLiteral("edit:duplicate"))->click();
    EXPECT_TRUE(table->hasFocus());
    EXPECT_TRUE(waitUntil(
        [&] {
            return QFileInfo::exists(temp.filePath(QStringLiteral("two copy.txt")))
                || QFileInfo::exists(temp.filePath(QStringLiteral("one copy.txt")));
        },
        std::chrono::seconds(10)));

    // With the keyboard in the sidebar the bar still acts on the file view the user worked in.
    const auto copies
        = [&] { return QDir(temp.path()).entryList({QStringLiteral("* copy*")}, QDir::Files).size(); };
    const qsizetype copiesBefore = copies();
    ASSERT_TRUE(waitUntil([&] { return !states->selection().isEmpty(); }));
    MyOutlineView* sidebar = window->currentContent()->dirsView()->outlineView();
    sidebar->setFocus();
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }));
    bar->buttonFor(QStringLiteral("edit:duplicate"))->click();
    EXPECT_TRUE(waitUntil([&] { return copies() > copiesBefore; }, std::chrono::seconds(10)));
    EXPECT_TRUE(sidebar->hasFocus());

    std::unique_ptr<QMenu> menu(bar->makeBarMenu(nullptr));
    menu->actions().first()->trigger();
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    EXPECT_FALSE(states->showActionToolbar.value());
    // The View menu's item brings it back.
    ASSERT_TRUE(chooseViewMenuItem(window, QStringLiteral("Show Action Toolbar")));
    EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(states->showActionToolbar.value());
}

// A desktop Trash never used has no "files" folder yet: it is an empty Trash, shown without an error,
// also when it is read again, and Empty Trash has nothing to do.
TEST_F(WindowFixture, aTrashNeverUsedIsAnEmptyTrash)
{
    const OwnTrashes trashes(temp);
    ASSERT_FALSE(QFileInfo::exists(trashes.homeTrashFiles));
    // The sidebar's Trash is this data folder's.
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    states->setAppendPath(userTrashPath());
    ASSERT_TRUE(waitUntil([&] { return states->currDir() && states->currDir()->path == userTrashPath(); }))
        << (states->currDir() ? states->currDir()->path.toStdString() : std::string()) << " "
        << states->errorText.toStdString();
    auto* bar = window->currentContent()->findChild<ContextToolbar*>();
    ASSERT_TRUE(bar);
    for (const char* read : {"first", "again"}) {
        SCOPED_TRACE(read);
        if (QByteArrayView(read) == "again")
            states->setRefreshFolder(true);
        spinEventLoop(std::chrono::milliseconds(400));
        ASSERT_TRUE(waitUntil([&] { return bar->buttonFor(QStringLiteral("emptyTrash")) != nullptr; }));
        EXPECT_FALSE(states->showError()) << states->errorText.toStdString();
        EXPECT_TRUE(states->errorText.isEmpty()) << states->errorText.toStdString();
        EXPECT_EQ(states->itemCount(), 0);
        EXPECT_TRUE(waitUntil([&] { return !bar->buttonFor(QStringLiteral("emptyTrash"))->isEnabled(); }));
    }
    // Nothing was made for it either.
    EXPECT_FALSE(QFileInfo::exists(trashes.homeTrashFiles));
}
