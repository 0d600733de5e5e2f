/*
 * Turns a window's repository state into five flags, decides from them which git commands can run,
 * and fills a menu from one static table. The table sets the menu order and is also what
 * isSourceControlCommand searches, while `allows` has its own switch, so a new git command needs
 * an entry in both. The flags are a snapshot: a change in the window or repository shows only
 * after `of` is called again.
 */
#include "views/menus/SourceControlMenu.h"

#include "model/prefs/States.h"
#include "model/tools/GitRepo.h"
#include "model/utilities/Localization.h"
#include "views/menus/ValidatingMenu.h"

#include <algorithm>

SourceControlFacts SourceControlFacts::of(const States* states)
{
    SourceControlFacts facts;
    const GitRepoPtr repo = states ? states->gitRepo() : nullptr;
    // With no window or no repository the flags all stay false, and `allows` then refuses every
    // command.
    if (!repo)
        return facts;
    facts.repo = true;
    facts.selection = !states->selection().isEmpty();
    facts.remote = repo->hasRemote;
    for (const GitItemStatus& status : repo->statusByRelPath) {
        // Ignored files are listed too, but are no change to stage.
        facts.unstaged = facts.unstaged || status.unstaged;
        // One file can set both flags: staged and then edited again, it allows Stage All and
        // Unstage All together.
        facts.staged = facts.staged || status.staged;
    }
    return facts;
}

bool SourceControlFacts::allows(Command command) const
{
    switch (command) {
    case Command::gitCommit:
        return repo;
    case Command::gitStage:
    case Command::gitUnstage:
    case Command::gitDiscard:
        return repo && selection;
    case Command::gitStageAll:
        return repo && unstaged;
    case Command::gitUnstageAll:
        return repo && staged;
    case Command::gitPull:
    case Command::gitPush:
        return repo && remote;
    default:
        return false;
    }
}

const QList<SourceControlItem>& sourceControlItems()
{
    static const QList<SourceControlItem> items {
        {Command::gitCommit, true},
        {Command::gitStage, false},
        {Command::gitUnstage, false},
        {Command::gitStageAll, false},
        {Command::gitUnstageAll, true},
        {Command::gitDiscard, true},
        {Command::gitPull, false},
        {Command::gitPush, false},
    };
    return items;
}

bool isSourceControlCommand(Command command)
{
    const QList<SourceControlItem>& items = sourceControlItems();
    return std::any_of(items.begin(), items.end(),
        [command](const SourceControlItem& item) { return item.command == command; });
}

QString sourceControlMenuTitle()
{
    return standaloneString("Source Control", QStringLiteral("Source Control"));
}

void fillSourceControlMenu(ValidatingMenu& menu)
{
    menu.clear();
    for (const SourceControlItem& item : sourceControlItems()) {
        menu.addCommand(item.command);
        if (item.separatorAfter)
            menu.addSeparator();
    }
}
