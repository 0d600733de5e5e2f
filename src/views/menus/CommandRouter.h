#pragma once

#include "model/commands/Commands.h"

#include <QVariant>

class CommandResponder;
class QObject;
class QWidget;

// Finds the target of a command the way a responder chain would: from the focused widget up through
// its parents to the first that implements `CommandResponder` and takes the action; with no focused
// widget, from the active window; then the application's responder. A focused text field takes the
// edit commands (undo, cut, copy, paste, delete, select all) for its own text. Menus and toolbars send
// their commands here and ask it before they show whether each command is enabled. Main thread.
namespace CommandRouter {

// The first responder that takes `action`, starting at `start` (the focus widget when null, else
// the active window); the application's responder last. Null when none takes it.
CommandResponder* targetForAction(Command action, QWidget* start = nullptr);

// Whether the action has a target and that target validates it.
bool validate(Command action, QWidget* start = nullptr);

// Sends the action to its target when it validates; whether it was carried out.
bool sendAction(Command action, const QVariant& argument = {}, QWidget* start = nullptr);

// The responder asked after every widget of the chain: the application's (new window, settings,
// quit). It is not owned; `object`, when given, clears it when destroyed.
void setApplicationResponder(CommandResponder* responder, QObject* object = nullptr);
CommandResponder* applicationResponder();

// The edit commands a focused text field answers for its own text.
QList<Command> textFieldCommands();

// A file view took the keyboard: it is its window's last file view.
void noteFocusedFileView(QWidget* view);
// Where the window's action bar sends its commands: the focused widget when it is the window's last
// file view or inside it, else that file view while it is shown (the keyboard may be in the sidebar),
// else the focused widget.
QWidget* fileCommandStart(const QWidget* window);

} // namespace CommandRouter
