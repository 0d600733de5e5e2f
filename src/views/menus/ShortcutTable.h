#pragma once

#include <QKeySequence>
#include <QString>

// The one table of the application's keyboard shortcuts, by command action. The keys are given as
// the Mac menus write them and translated once: Command becomes Ctrl, Option Alt, Control Meta,
// Shift stays. Menus set these on their actions; tooltips name the keys with `withShortcut`.
namespace ShortcutTable {

// The shortcut of an action; empty for an action without one.
QKeySequence shortcut(const QString& action);

// The second key of an action, for a menu item that is never shown but whose key works (Delete
// for "trash"); empty for most actions.
QKeySequence hiddenShortcut(const QString& action);

// The text of an action's shortcut as the desktop writes it ("Ctrl+Alt+S"); empty without one.
QString shortcutText(const QString& action);

// "text (keys)" when the action has a shortcut, else the text alone.
QString withShortcut(const QString& text, const QString& action);

// A key combination in the Mac notation ("⌥⌘S", "⇧⌘N", "⌘↑", "F5") as a key sequence; empty for a
// text it cannot read.
QKeySequence fromMacNotation(const QString& notation);

} // namespace ShortcutTable
