#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A window's undo and redo stacks.
//
// - A step is a handler registered with a target; removeAllActions(target) withdraws every step of
//   that target, and a target's steps go when the target is destroyed.
// - Steps are gathered into groups; undo and redo act on a whole group, running its steps newest
//   first. Explicit groups nest, and nested groups fold into the outermost. With groupsByEvent (the
//   default) steps registered outside an explicit group form one group until control returns to the
//   event loop.
// - While undoing, the steps the handlers register form the redo group, named like the group undone
//   unless a handler sets a name; while redoing, they form the new undo group. Any other registration
//   clears the redo stack.
//
// Main (GUI) thread only: every method, and the handlers run there.
class UndoManager : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;
    // Whether a step can run now; a step whose work is still under way cannot, and undo and redo
    // wait for every step of their group (canUndo and canRedo answer false meanwhile).
    using Readiness = std::function<bool()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // Ignored while registration is disabled. A null target is allowed; such a step goes only with
    // removeAllActions() or as the stack is trimmed.
    void registerUndo(QObject* target, Handler handler, Readiness ready = {});
    // Names the group being built (the redo group while undoing), else the newest undo group.
    void setActionName(const QString& name);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }

    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>"; "Redo" or "Redo <name>".
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // How many groups each stack keeps; 0 keeps all. Lowering it drops the oldest groups at once.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    // Empties both stacks and the group being built, and enables registration again.
    void removeAllActions();
    void removeAllActions(const QObject* target);

    // Nestable: registration resumes when every disable has been matched by an enable.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

signals:
    // After anything the Edit menu shows changed: either stack, a name, an undo or a redo.
    void changed();
    void willUndo();
    void didUndo();
    void willRedo();
    void didRedo();

private:
    enum class State { Normal, Undoing, Redoing };

    struct Step
    {
        QPointer<QObject> target;
        const QObject* targetKey = nullptr;
        Handler handler;
        Readiness ready;
        bool removed = false;
    };
    struct Group
    {
        QString name;
        bool named = false;
        std::vector<std::shared_ptr<Step>> steps;
    };

    void openGroup();
    void closeGroup();
    void closeEventGroup();
    void replay(std::deque<Group>& from, State state, const char* method);
    void push(std::deque<Group>& stack, Group group);
    void trim(std::deque<Group>& stack);
    void watch(QObject* target);
    static bool removeSteps(Group& group, const QObject* target);
    static bool isReady(const Group& group);
    const Group* topUndoGroup() const;

    std::deque<Group> m_undoStack;
    std::deque<Group> m_redoStack;
    std::optional<Group> m_openGroup;
    // The group whose handlers are running; withdrawn steps are only marked, as it is being walked.
    Group* m_replaying = nullptr;
    int m_groupingLevel = 0;
    bool m_eventGroupOpen = false;
    bool m_eventCloseScheduled = false;
    bool m_groupsByEvent = true;
    int m_disableCount = 0;
    int m_levelsOfUndo = 0;
    State m_state = State::Normal;
    QHash<const QObject*, QMetaObject::Connection> m_watched;
};
