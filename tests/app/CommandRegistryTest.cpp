#include "WindowFixture.h"

#include "views/table/MyTableView.h"
#include "views/menus/CommandRouter.h"
#include "model/commands/Commands.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/ValidatingMenu.h"
#include "views/sidebar/MyOutlineView.h"

#include <QHash>
#include <QSet>

namespace {

// Every command sent through the responder chain has a view, window or the application that carries
// it out; a command only a menu item runs is offered by the menu bar.
TEST(CommandRegistry, everyCommandHasSomethingThatCarriesItOut)
{
    QSet<Command> handled;
    for (const QList<Command>& commands : {MyTableView::handledCommands(), MyOutlineView::handledCommands(),
             ContentView::handledCommands(), BrowserWindow::handledCommands(), WindowGroup::handledCommands(),
             CommandRouter::textFieldCommands()}) {
        for (Command command : commands)
            handled.insert(command);
    }
    for (Command command : Commands::all()) {
        if (Commands::spec(command).route == CommandRoute::responders)
            EXPECT_TRUE(handled.contains(command))
                << Commands::name(command).toStdString() << " is handled by no view";
    }
}

TEST(CommandRegistry, namesAreUniqueAndFindTheirCommand)
{
    for (Command command : Commands::all())
        EXPECT_EQ(Commands::named(Commands::name(command)), command) << Commands::name(command).toStdString();
    EXPECT_FALSE(Commands::named(u"pasteAsSymlink"));
}

// The keys of the window: none needs Meta (the desktop keeps it) and no key belongs to two commands.
TEST(CommandRegistry, noKeyNeedsMetaOrBelongsToTwoCommands)
{
    QHash<QKeySequence, Command> owner;
    for (Command command : Commands::all()) {
        QList<QKeySequence> keys = ShortcutTable::shortcuts(command);
        if (!ShortcutTable::hiddenShortcut(command).isEmpty())
            keys.append(ShortcutTable::hiddenShortcut(command));
        for (const QKeySequence& key : std::as_const(keys)) {
            const std::string text = key.toString().toStdString();
            EXPECT_FALSE(key[0].keyboardModifiers() & Qt::MetaModifier)
                << Commands::name(command).toStdString() << " " << text;
            const auto found = owner.constFind(key);
            EXPECT_TRUE(found == owner.constEnd())
                << text << " belongs to " << Commands::name(command).toStdString() << " and "
                << (found == owner.constEnd() ? std::string() : Commands::name(*found).toStdString());
            owner.insert(key, command);
        }
    }
}

class CommandRegistryWindow : public WindowFixture
{
};

// The menu bar offers every command that has keys or that a menu item runs, with the registry's keys,
// so each key works in the window.
TEST_F(CommandRegistryWindow, theMenuBarOffersEveryCommandWithItsKeys)
{
    BrowserWindow* window = openWindow();
    QHash<Command, QList<QKeySequence>> offered;
    for (QAction* item : window->menuBar()->findChildren<QAction*>()) {
        if (const std::optional<Command> command = ValidatingMenu::offeredCommandOf(item))
            offered[*command] += item->shortcuts();
    }
    for (Command command : Commands::all()) {
        const std::string name = Commands::name(command).toStdString();
        const CommandSpec& spec = Commands::spec(command);
        if (spec.route == CommandRoute::menuItem || !ShortcutTable::shortcuts(command).isEmpty())
            EXPECT_TRUE(offered.contains(command)) << name << " is not in the menu bar";
        for (const QKeySequence& key : ShortcutTable::shortcuts(command))
            EXPECT_TRUE(offered.value(command).contains(key)) << name << " " << key.toString().toStdString();
    }
}

} // namespace
