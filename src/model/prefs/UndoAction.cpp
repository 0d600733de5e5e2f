#include "model/prefs/UndoAction.h"

#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "platform/OwnThreadShared.h"

UndoAction::UndoAction(const QString& name, States* global)
    : name(name)
    , global(global)
{ }

std::shared_ptr<UndoAction> UndoAction::create(const QString& name, States* global)
{
    // Worker closures hold steps too; the last of them may let go off the main thread.
    std::shared_ptr<UndoAction> step = shareOnOwnThread(new UndoAction(name, global));
    if (!global)
        return step;
    // The handler reads `action` when it runs, so an action set later is the one that undoes.
    // A step nobody else holds any more belongs to work that ended without an action: it undoes nothing.
    global->undoManager.registerUndo(
        step.get(),
        [step] {
            if (step->action)
                step->action();
        },
        [weak = std::weak_ptr<UndoAction>(step)] {
            const std::shared_ptr<UndoAction> held = weak.lock();
            return !held || held->action || held.use_count() <= 2;
        });
    global->undoManager.setActionName(name);
    return step;
}

void UndoAction::withdraw()
{
    if (global)
        global->undoManager.removeAllActions(this);
}

QString undoActionName(const char* englishName)
{
    const QByteArray key = QByteArray(englishName) + " 1";
    return localizedString(key.constData(), QString::fromUtf8(englishName));
}
