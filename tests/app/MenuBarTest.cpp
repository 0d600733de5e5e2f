#include "WindowFixture.h"

#include "model/files/FileItem.h"
#include "model/tools/GitRepo.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

namespace {

QStringList shownMenuTitles(QMainWindow* window)
{
    QStringList titles;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->isVisible())
            titles << action->text().remove(QLatin1Char('&'));
    }
    return titles;
}

QMenu* menuNamed(QMainWindow* window, const QString& title)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == title)
            return action->menu();
    }
    return nullptr;
}

// Every browser window, however it was opened, has the whole menu bar: Source Control where git
// runs, Help last, Quit at the end of File.
TEST_F(WindowFixture, everyWindowHasTheWholeMenuBar)
{
    temp.mkdir(QStringLiteral("A"));
    BrowserWindow* first = openWindow();
    first->addTab();
    first->moveTabToNewWindow(1);
    ASSERT_EQ(group->windows().size(), 2);
    BrowserWindow* moved = group->windows().last();
    ASSERT_NE(moved, first);

    QStringList expected {"File", "Edit", "View", "Go", "Window", "Help"};
    if (gitAvailable())
        expected.insert(4, QStringLiteral("Source Control"));
    for (BrowserWindow* window : {first, moved}) {
        EXPECT_TRUE(waitUntil([&] { return shownMenuTitles(window) == expected; }))
            << shownMenuTitles(window).join(", ").toStdString();
        QMenu* file = menuNamed(window, QStringLiteral("File"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->actions().last()->text(), QStringLiteral("Quit"));
        QMenu* help = menuNamed(window, QStringLiteral("Help"));
        ASSERT_TRUE(help);
        EXPECT_EQ(help->actions().last()->text(), QStringLiteral("Check for Updates..."));
    }
    // Git has answered by now: a window opened later has the whole bar from its first frame.
    BrowserWindow* later = group->newWindow();
    EXPECT_EQ(shownMenuTitles(later), expected);

    // The Source Control menu acts on the key window: outside a work tree every item is disabled.
    activate(first);
    QMenu* sourceControl = menuNamed(first, QStringLiteral("Source Control"));
    ASSERT_TRUE(sourceControl);
    emit sourceControl->aboutToShow();
    int items = 0;
    for (QAction* action : sourceControl->actions()) {
        if (action->isSeparator())
            continue;
        ++items;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    EXPECT_EQ(items, 8);
}

} // namespace

namespace {

// The Source Control items are commands of the registry: the key tab validates them and raises their
// requests on its own state; Commit and Discard, which ask first, once the menu has closed.
TEST_F(WindowFixture, sourceControlItemsRaiseTheirRequestsOnTheKeyTab)
{
    temp.mkdir(QStringLiteral("Repo"));
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    auto repo = std::make_shared<GitRepo>();
    // No status is known for the selected item, so the listing runs no git for it.
    repo->root = temp.filePath(QStringLiteral("Repo"));
    repo->hasRemote = true;
    repo->statusByRelPath.insert(
        QStringLiteral("notes.txt"), GitItemStatus {GitFileStatus::modified, false, true});
    states->setGitRepo(repo);
    states->setSelection({std::make_shared<FileItem>(QUrl::fromLocalFile(temp.filePath("Repo/other.txt")))});

    QMenu* sourceControl = menuNamed(window, QStringLiteral("Source Control"));
    ASSERT_TRUE(sourceControl);
    emit sourceControl->aboutToShow();
    QList<QAction*> items;
    QList<bool> enabled;
    for (QAction* action : sourceControl->actions()) {
        if (!action->isSeparator()) {
            items << action;
            enabled << action->isEnabled();
        }
    }
    emit sourceControl->aboutToHide();
    // commit, stage, unstage, stage all, unstage all, discard, pull, push
    EXPECT_EQ(enabled, (QList<bool> {true, true, true, true, false, true, true, true}));
    ASSERT_EQ(items.size(), 8);

    // The listing lowers each flag as it takes it: a raise shows as a change.
    QSignalSpy staged(states, &States::gitStageChanged);
    QSignalSpy discarded(states, &States::gitDiscardChanged);
    QSignalSpy pushed(states, &States::gitPushChanged);
    items[1]->trigger();
    EXPECT_GT(staged.count(), 0);
    items[5]->trigger();
    EXPECT_EQ(discarded.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return discarded.count() > 0; }));
    EXPECT_EQ(pushed.count(), 0);
    EXPECT_FALSE(states->gitStage());
}

} // namespace
