#pragma once

#include "model/commands/Commands.h"

#include <QString>
#include <QVariant>

#include <optional>

// The form a command's menu item takes when the validation says what the command will do now: the
// command it sends, its title and its symbol ("Add to Favorites" turns into "Remove from Favorites").
struct CommandForm
{
    Command command;
    QString title;
    QString symbol;
};

// A target of menu, toolbar and key commands (`Command::trash`, `Command::newFolder`); the router offers each
// one to the responders along the focus chain and the first that answers it takes it. Main thread.
class CommandResponder
{
public:
    virtual ~CommandResponder() = default;

    // Whether this responder takes the action at all; the router goes on to the next one when not.
    virtual bool respondsToAction(Command action) const = 0;
    // Whether the action can run now; asked before a menu shows and before a key sends it. A
    // responder that does not validate answers true.
    virtual bool validateAction(Command action) const
    {
        Q_UNUSED(action);
        return true;
    }
    // The form the item of `action` (the action it was made with) takes now; none keeps the item as
    // it was made. Asked with the validation and again before a key sends the item's action.
    virtual std::optional<CommandForm> commandForm(Command action) const
    {
        Q_UNUSED(action);
        return std::nullopt;
    }
    // Carries the action out; `argument` is the chosen row's value for menus that pass one.
    virtual void performAction(Command action, const QVariant& argument) = 0;
};

// The commands of the menu bar: a window, a tab or the application.
class MainMenuResponder : public CommandResponder
{
};

// The commands of a view's context menu (the sidebar, the path bar).
class ContextMenuResponder : public CommandResponder
{
};

// The commands of a file view on its items (copy, trash, rename, open).
class FilesViewResponder : public CommandResponder
{
};
