#pragma once

#include "model/commands/Commands.h"

#include <QKeySequence>
#include <QList>
#include <QString>

// The application's keyboard shortcuts, read from the command registry: the desktop's standard key
// of a command first, then its own keys given as the Mac menus write them and translated once
// (Command becomes Ctrl, Option Alt, Shift stays). No key needs Meta, which the desktop keeps. Menus
// set these on their items; tooltips name the keys with `withShortcut`.
namespace ShortcutTable {

// Every key of a command, the one menus show first; empty for a command without keys.
QList<QKeySequence> shortcuts(Command command);

// The first key of a command; empty for a command without one.
QKeySequence shortcut(Command command);

// The second key of a command, for a menu item that is never shown but whose key works (Delete for
// Move to Trash); empty for most commands.
QKeySequence hiddenShortcut(Command command);

// The text of a command's first key as the desktop writes it ("Ctrl+Alt+S"); empty without one.
QString shortcutText(Command command);

// "text (keys)" when the command has a key, else the text alone.
QString withShortcut(const QString& text, Command command);

// A key combination in the Mac notation ("⌥⌘S", "⇧⌘N", "⌘↑", "F5") as a key sequence; empty for a
// text it cannot read.
QKeySequence fromMacNotation(const QString& notation);

} // namespace ShortcutTable
