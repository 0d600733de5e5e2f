#include "WindowFixture.h"

#include "model/tools/GitRepo.h"

#include <QMenu>
#include <QMenuBar>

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
