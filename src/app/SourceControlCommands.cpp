#include "app/SourceControlCommands.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "tools/GitRepo.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace SourceControlCommands {

void fillMenu(QMenu& menu, States* states)
{
    menu.clear();
    const GitRepoPtr repo = states ? states->gitRepo() : nullptr;
    const bool hasRepo = repo != nullptr;
    const bool selectionEmpty = !states || states->selection().isEmpty();
    const bool hasRemote = repo && repo->hasRemote;
    bool hasUnstaged = false;
    bool noneStaged = true;
    if (repo) {
        for (const GitItemStatus& status : repo->statusByRelPath) {
            hasUnstaged = hasUnstaged || status.unstaged;
            noneStaged = noneStaged && !status.staged;
        }
    }

    QPointer<States> target(states);
    const auto add = [&](const char* title, const char* symbol, bool enabled, void (States::*set)(bool),
                         bool later) {
        QAction* item = menu.addAction(ThemeIcons::icon(ThemeIcons::namesForSymbol(QLatin1String(symbol))),
            QCoreApplication::translate("Standalone", title));
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, item, [target, set, later] {
            const auto raise = [target, set] {
                if (target)
                    (target.data()->*set)(true);
            };
            if (later)
                DispatchQueue::main().async(raise);
            else
                raise();
        });
    };
    add("Commit Changes...", "checkmark.seal", hasRepo, &States::setGitCommit, true);
    menu.addSeparator();
    add("Stage Selected", "plus.circle", hasRepo && !selectionEmpty, &States::setGitStage, false);
    add("Unstage Selected", "minus.circle", hasRepo && !selectionEmpty, &States::setGitUnstage, false);
    add("Discard Selected Changes", "arrow.uturn.backward", hasRepo && !selectionEmpty,
        &States::setGitDiscard, false);
    menu.addSeparator();
    add("Stage All", "plus.circle.fill", hasRepo && hasUnstaged, &States::setGitStageAll, false);
    add("Unstage All", "minus.circle.fill", hasRepo && !noneStaged, &States::setGitUnstageAll, false);
    menu.addSeparator();
    add("Pull", "arrow.down.circle", hasRepo && hasRemote, &States::setGitPull, false);
    add("Push", "arrow.up.circle", hasRepo && hasRemote, &States::setGitPush, false);
}

QMenu* makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QCoreApplication::translate("Standalone", "Source Control"), parent);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { fillMenu(*menu, keyWindowStates()); });
    fillMenu(*menu, keyWindowStates());
    return menu;
}

} // namespace SourceControlCommands
