#pragma once

class QMenu;
class QWidget;
class States;

// The "Source Control" menu: commit, stage, unstage, discard, pull and push in the git work tree of
// the active window. Each item raises one request of that window's state; the window runs git.
namespace SourceControlCommands {

// Fills `menu` anew for `states` (none: every item disabled). Called each time the menu opens.
void fillMenu(QMenu& menu, States* states);

// Makes the menu of a window's menu bar; it refills itself for the active window each time it opens.
QMenu* makeMenu(QWidget* parent);

} // namespace SourceControlCommands
