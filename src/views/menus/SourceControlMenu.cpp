#include "views/menus/SourceControlMenu.h"

#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "model/tools/GitRepo.h"

#include <QCoreApplication>
#include <QMenu>

ClosureMenuItem::ClosureMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent)
    , m_handler(std::move(handler))
{
    connect(this, &QAction::triggered, this, &ClosureMenuItem::fire);
}

void ClosureMenuItem::fire()
{
    if (m_handler)
        m_handler();
}

SourceControlFacts SourceControlFacts::of(const States* states)
{
    SourceControlFacts facts;
    const GitRepoPtr repo = states ? states->gitRepo() : nullptr;
    if (!repo)
        return facts;
    facts.repo = true;
    facts.selection = !states->selection().isEmpty();
    facts.remote = repo->hasRemote;
    for (const GitItemStatus& status : repo->statusByRelPath) {
        // Ignored files are listed too, but are no change to stage.
        facts.unstaged = facts.unstaged || status.unstaged;
        facts.staged = facts.staged || status.staged;
    }
    return facts;
}

const QList<SourceControlRow>& sourceControlRows()
{
    using F = const SourceControlFacts&;
    static const QList<SourceControlRow> rows {
        {QT_TRANSLATE_NOOP("Standalone", "Commit Changes..."), "checkmark.seal", [](F f) { return f.repo; },
            &States::setGitCommit, true, true},
        {QT_TRANSLATE_NOOP("Standalone", "Stage Selected"), "plus.circle",
            [](F f) { return f.repo && f.selection; }, &States::setGitStage, false, false},
        {QT_TRANSLATE_NOOP("Standalone", "Unstage Selected"), "minus.circle",
            [](F f) { return f.repo && f.selection; }, &States::setGitUnstage, false, false},
        {QT_TRANSLATE_NOOP("Standalone", "Stage All"), "plus.circle.fill",
            [](F f) { return f.repo && f.unstaged; }, &States::setGitStageAll, false, false},
        {QT_TRANSLATE_NOOP("Standalone", "Unstage All"), "minus.circle.fill",
            [](F f) { return f.repo && f.staged; }, &States::setGitUnstageAll, false, true},
        {QT_TRANSLATE_NOOP("Standalone", "Discard Changes..."), "arrow.uturn.backward",
            [](F f) { return f.repo && f.selection; }, &States::setGitDiscard, true, true},
        {QT_TRANSLATE_NOOP("Standalone", "Pull"), "arrow.down.circle", [](F f) { return f.repo && f.remote; },
            &States::setGitPull, false, false},
        {QT_TRANSLATE_NOOP("Standalone", "Push"), "arrow.up.circle", [](F f) { return f.repo && f.remote; },
            &States::setGitPush, false, false},
    };
    return rows;
}

ClosureMenuItem* makeSourceControlItem(
    const SourceControlRow& row, const QPointer<States>& states, QObject* parent)
{
    auto raise = [states, set = row.raise] {
        if (states)
            (states.data()->*set)(true);
    };
    std::function<void()> handler = raise;
    if (row.later)
        handler = [raise] { DispatchQueue::main().async(raise); };
    auto* item = new ClosureMenuItem(QCoreApplication::translate("Standalone", row.title), handler, parent);
    item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(row.symbol))));
    item->setEnabled(states && row.enabled(SourceControlFacts::of(states)));
    return item;
}

void fillSourceControlMenu(QMenu& menu, States* states)
{
    menu.clear();
    const QPointer<States> target(states);
    for (const SourceControlRow& row : sourceControlRows()) {
        menu.addAction(makeSourceControlItem(row, target, &menu));
        if (row.separatorAfter)
            menu.addSeparator();
    }
}
