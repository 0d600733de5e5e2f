#include "WindowFixture.h"

#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/ValidatingMenu.h"

#include <QContextMenuEvent>
#include <QTimer>

namespace {

// The row of the item named `name` in the window's table, or -1.
int rowNamed(MyTableView* table, const QString& name)
{
    auto* source = qobject_cast<FileRowModel*>(table->model());
    if (!source)
        return -1;
    const QList<FileItemPtr> items = source->items();
    for (qsizetype row = 0; row < items.size(); ++row) {
        if (items.at(row)->fullFileName == name)
            return int(row);
    }
    return -1;
}

// Opens the table's context menu on `row` as a right click does and chooses the item of `action`;
// answers whether the menu showed it enabled.
bool chooseFromContextMenu(MyTableView* table, int row, const QString& action)
{
    const QPoint point = table->visualRect(table->model()->index(row, 0)).center();
    bool chosen = false;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<ValidatingMenu*>(QApplication::activePopupWidget());
        QAction* item = nullptr;
        if (menu) {
            keepScreenshot(menu->grab().toImage(), QStringLiteral("reveal-menu-") + action);
            for (QAction* entry : menu->actions())
                if (entry->objectName() == action && entry->isVisible() && entry->isEnabled())
                    item = entry;
        }
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (item) {
            item->trigger();
            chosen = true;
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, table->viewport()->mapToGlobal(point));
    QApplication::sendEvent(table->viewport(), &event);
    return chosen;
}

} // namespace

// In search results, the context menu of one found item opens the folder that holds it in a new
// window or a new tab; in a plain folder listing those items are not offered.
TEST_F(WindowFixture, searchResultsRevealAnItemsFolderInANewWindowOrTab)
{
    temp.write(QStringLiteral("Music/Live/notes.md"), "1");
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    auto* table = window->currentContent()->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&] { return rowNamed(table, QStringLiteral("Music")) >= 0; }));
    EXPECT_FALSE(chooseFromContextMenu(
        table, rowNamed(table, QStringLiteral("Music")), QStringLiteral("revealInNewWindow")));
    EXPECT_EQ(group->windows().size(), 1);

    states->setSearchString(QStringLiteral("notes"));
    states->setIsSearching(true);
    ASSERT_TRUE(waitUntil([&] { return rowNamed(table, QStringLiteral("notes.md")) >= 0; }));
    const QString live = temp.filePath(QStringLiteral("Music/Live"));

    ASSERT_TRUE(chooseFromContextMenu(
        table, rowNamed(table, QStringLiteral("notes.md")), QStringLiteral("revealInNewTab")));
    ASSERT_EQ(window->tabCount(), 2);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(window, 1)->currDir();
        return dir && dir->path == live;
    }));

    window->setCurrentIndex(0);
    ASSERT_TRUE(chooseFromContextMenu(
        table, rowNamed(table, QStringLiteral("notes.md")), QStringLiteral("revealInNewWindow")));
    ASSERT_EQ(group->windows().size(), 2);
    EXPECT_TRUE(waitUntil([&] {
        const DirItemPtr dir = statesOf(group->windows().last())->currDir();
        return dir && dir->path == live;
    }));
    keepScreenshot(group->windows().last()->grab().toImage(), QStringLiteral("reveal-new-window"));
}
