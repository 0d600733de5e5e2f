#pragma once

#include "model/commands/Commands.h"

#include <QList>
#include <QString>

class States;
class ValidatingMenu;

// What the git commands read of a window: whether its folder lies in a work tree, and what can be done.
struct SourceControlFacts
{
    bool repo = false;
    bool selection = false;
    bool unstaged = false;
    bool staged = false;
    bool remote = false;

    static SourceControlFacts of(const States* states);
    // Whether the git command can run now; false for other commands.
    bool allows(Command command) const;
};

// A git command of the Source Control menus, in menu order.
struct SourceControlItem
{
    Command command;
    // A separator follows it in the menus.
    bool separatorAfter;
};
const QList<SourceControlItem>& sourceControlItems();
bool isSourceControlCommand(Command command);

// The title of the Source Control menus and the symbol of the buttons and items that open one.
QString sourceControlMenuTitle();
constexpr const char* sourceControlMenuSymbol = "arrow.triangle.branch";

// Fills `menu` anew with the git commands, their titles and pictures from the registry. The menu
// validates and sends them through the responder chain from its responder start, so they act on the
// tab the chain reaches. Main thread.
void fillSourceControlMenu(ValidatingMenu& menu);
