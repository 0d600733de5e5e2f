#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class States;

// One step on a window's undo stack. It is registered at once, under its name, with an action that
// does nothing; the operation that made it sets `action` once it knows how to reverse its work. Undo
// runs the action in force then. Redo is the reverse operation's own step, which it registers while
// the undo manager is undoing. The registered step keeps the object alive. Main thread only.
class UndoAction : public QObject
{
public:
    // Registers the step on the undo manager of `global` with this object as its target, and names
    // the step. Without a window state nothing is registered.
    static std::shared_ptr<UndoAction> create(const QString& name, States* global);

    // Takes the step off its window's undo stack: the work it stood for changed nothing.
    void withdraw();

    const QString name;
    const QPointer<States> global;
    // Set when the work it undoes has ended. Until then, while the work still holds the step, undo
    // waits (the Edit menu's Undo is disabled) instead of using the step up with nothing to do.
    std::function<void()> action;

private:
    UndoAction(const QString& name, States* global);
};

// The localised name of an undo step: the key "<name> 1", with the English name as the default text.
QString undoActionName(const char* englishName);
