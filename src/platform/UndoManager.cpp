/*
 * Collects handlers into groups, keeps closed groups on two deques, and runs a group backwards to
 * undo or redo it. A registration appends to the one open group; closing that group moves it to
 * the stack that m_state selects. replay() takes the newest group off one stack, runs it with a
 * fresh open group in place, and pushes what the handlers registered onto the other.
 * m_groupingLevel counts nesting, with the event group as one level. Steps may own their targets,
 * so code that drops steps makes the stacks consistent first and lets the steps die afterwards.
 */
#include "platform/UndoManager.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

void diagnostic(const char* method, const QString& text)
{
    writeDiagnostic(QStringLiteral("UndoManager.") + QLatin1String(method) + QStringLiteral(": ") + text);
}

} // namespace

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{ }

UndoManager::~UndoManager()
{
    // Destroying the stacks can destroy targets that steps own, and their destroyed signal would
    // call removeAllActions() on a manager whose members are already going. QObject's own
    // destructor cuts connections only after those members are gone, which is too late.
    for (const auto& connection : std::as_const(m_watched))
        disconnect(connection);
}

void UndoManager::registerUndo(QObject* target, Handler handler, Readiness ready)
{
    if (m_disableCount > 0)
        return;
    // Dropped redo steps may own their targets, whose end withdraws their steps again: they end
    // when this call returns, with the stacks sound.
    std::deque<Group> droppedRedo;
    // Only in the normal state: a handler registering during an undo must not discard the older
    // redo groups, on top of which its own group will be pushed.
    if (m_state == State::Normal && !m_redoStack.empty())
        droppedRedo.swap(m_redoStack);

    // Without event grouping a registration outside a group is a group of its own.
    const bool single = m_groupingLevel == 0 && !m_groupsByEvent;
    if (m_groupingLevel == 0) {
        openGroup();
        m_groupingLevel = 1;
        if (!single) {
            // The event group itself takes level 1, so an explicit group begun inside it runs from
            // 2 back to 1 and does not close it.
            m_eventGroupOpen = true;
            if (!m_eventCloseScheduled) {
                m_eventCloseScheduled = true;
                QMetaObject::invokeMethod(this, &UndoManager::closeEventGroup, Qt::QueuedConnection);
            }
        }
    }

    auto step = std::make_shared<Step>();
    step->target = target;
    // The QPointer is already null when destroyed is emitted, so the raw address is kept as the
    // key for finding the target's steps. It is compared, never dereferenced.
    step->targetKey = target;
    step->handler = std::move(handler);
    step->ready = std::move(ready);
    m_openGroup->steps.push_back(std::move(step));
    watch(target);

    if (single) {
        m_groupingLevel = 0;
        closeGroup();
        return;
    }
    emit changed();
}

void UndoManager::setActionName(const QString& name)
{
    if (m_openGroup) {
        m_openGroup->name = name;
        // Kept apart from the text so that replay() can tell a name set by a handler, even an
        // empty one, from no name at all.
        m_openGroup->named = true;
    } else if (!m_undoStack.empty()) {
        m_undoStack.back().name = name;
        m_undoStack.back().named = true;
    } else {
        return;
    }
    emit changed();
}

void UndoManager::beginUndoGrouping()
{
    if (m_groupingLevel == 0)
        openGroup();
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0) {
        diagnostic("endUndoGrouping", QStringLiteral("no undo group is open"));
        return;
    }
    --m_groupingLevel;
    if (m_groupingLevel == 0) {
        m_eventGroupOpen = false;
        closeGroup();
    } else if (m_groupingLevel == 1 && m_eventGroupOpen && !m_eventCloseScheduled) {
        // An explicit group inside the event group outlived the event that opened it.
        m_eventCloseScheduled = true;
        QMetaObject::invokeMethod(this, &UndoManager::closeEventGroup, Qt::QueuedConnection);
    }
}

void UndoManager::setGroupsByEvent(bool on)
{
    m_groupsByEvent = on;
}

const UndoManager::Group* UndoManager::topUndoGroup() const
{
    // The group being built counts as the newest, so undo is offered before the event loop has
    // closed it. During a replay the open group holds the opposite steps and is passed over.
    if (m_state == State::Normal && m_openGroup && !m_openGroup->steps.empty())
        return &*m_openGroup;
    if (!m_undoStack.empty())
        return &m_undoStack.back();
    return nullptr;
}

bool UndoManager::isReady(const Group& group)
{
    // A group is never split, so one step that is not ready holds back the whole group. A step
    // without a readiness function counts as ready.
    for (const std::shared_ptr<Step>& step : group.steps) {
        if (!step->removed && step->ready && !step->ready())
            return false;
    }
    return true;
}

bool UndoManager::canUndo() const
{
    const Group* group = topUndoGroup();
    return group && isReady(*group);
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty() && isReady(m_redoStack.back());
}

void UndoManager::undo()
{
    replay(m_undoStack, State::Undoing, "undo");
}

void UndoManager::redo()
{
    replay(m_redoStack, State::Redoing, "redo");
}

void UndoManager::replay(std::deque<Group>& from, State state, const char* method)
{
    if (m_state != State::Normal) {
        diagnostic(method, QStringLiteral("called while undoing or redoing"));
        return;
    }
    // Comes before the stack is looked at, so that steps registered earlier in the same event are
    // on it and are the ones undone.
    closeEventGroup();
    if (m_groupingLevel > 0) {
        diagnostic(method, QStringLiteral("an undo group is still open"));
        return;
    }
    // A step whose work still runs would be used up with nothing to do.
    if (from.empty() || !isReady(from.back()))
        return;
    // Held locally until this function returns: targets owned by its steps then end after
    // m_replaying is cleared and the state is normal again.
    Group group = std::move(from.back());
    from.pop_back();

    m_state = state;
    if (state == State::Undoing)
        emit willUndo();
    else
        emit willRedo();

    // What the handlers register gathers in one group that becomes the opposite step.
    openGroup();
    // With the level already at 1, registrations by handlers join this group instead of opening an
    // event group and scheduling its close.
    m_groupingLevel = 1;
    m_replaying = &group;
    for (auto it = group.steps.rbegin(); it != group.steps.rend(); ++it) {
        const Step& step = **it;
        // Withdrawn or destroyed while earlier handlers of this group ran.
        if (step.removed || (step.targetKey && !step.target))
            continue;
        if (!step.handler)
            continue;
        try {
            // An exception is logged and the remaining steps still run; letting it out would leave
            // m_state, m_replaying and the open group set as if the replay were going on.
            step.handler();
        } catch (const std::exception& e) {
            diagnostic(method, QString::fromUtf8(e.what()));
        } catch (...) {
            diagnostic(method, QStringLiteral("a handler threw an unknown exception"));
        }
    }
    m_replaying = nullptr;
    if (m_groupingLevel != 1)
        diagnostic(method, QStringLiteral("a handler left an undo group open"));
    m_groupingLevel = 0;
    m_eventGroupOpen = false;
    Group opposite = std::move(*m_openGroup);
    m_openGroup.reset();
    if (!opposite.named) {
        // Undoing a group named "Move" thus gives a redo group named "Move", and redoing that
        // names the new undo group the same.
        opposite.name = group.name;
        opposite.named = group.named;
    }
    if (!opposite.steps.empty())
        push(state == State::Undoing ? m_redoStack : m_undoStack, std::move(opposite));

    // Reset before the signals, so a slot that calls undo() or registers a step is not treated as
    // part of this replay.
    m_state = State::Normal;
    if (state == State::Undoing)
        emit didUndo();
    else
        emit didRedo();
    emit changed();
}

QString UndoManager::undoActionName() const
{
    const Group* group = topUndoGroup();
    return group ? group->name : QString();
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // A negative count becomes 0, which means no limit.
    m_levelsOfUndo = std::max(0, levels);
    const auto before = m_undoStack.size() + m_redoStack.size();
    trim(m_undoStack);
    trim(m_redoStack);
    if (m_undoStack.size() + m_redoStack.size() != before)
        emit changed();
}

void UndoManager::removeAllActions()
{
    // A step may own its target (an object that lives only for its undo step). Its end must not
    // reach back into stacks half cleared: the steps are kept alive here until the state is reset.
    std::vector<std::shared_ptr<Step>> keepAlive;
    for (const auto* stack : {&m_undoStack, &m_redoStack})
        for (const Group& group : *stack)
            keepAlive.insert(keepAlive.end(), group.steps.begin(), group.steps.end());
    if (m_openGroup)
        keepAlive.insert(keepAlive.end(), m_openGroup->steps.begin(), m_openGroup->steps.end());
    auto withdraw = [](Group& group) {
        for (auto& step : group.steps)
            step->removed = true;
        group.steps.clear();
    };
    for (auto& group : m_undoStack)
        withdraw(group);
    for (auto& group : m_redoStack)
        withdraw(group);
    m_undoStack.clear();
    m_redoStack.clear();
    // The open group is emptied but stays open with its level unchanged, so pending calls to
    // endUndoGrouping() still balance. If nothing more is registered, closeGroup() discards it.
    if (m_openGroup)
        withdraw(*m_openGroup);
    if (m_replaying) {
        for (auto& step : m_replaying->steps)
            step->removed = true;
    }
    m_disableCount = 0;
    for (const auto& connection : std::as_const(m_watched))
        disconnect(connection);
    m_watched.clear();
    emit changed();
}

void UndoManager::removeAllActions(const QObject* target)
{
    // As above: the withdrawn steps (which may own the target) end only when the stacks are sound.
    std::vector<std::shared_ptr<Step>> keepAlive;
    const auto keep = [&](const Group& group) {
        for (const auto& step : group.steps)
            if (step->targetKey == target)
                keepAlive.push_back(step);
    };
    for (const auto* stack : {&m_undoStack, &m_redoStack})
        for (const Group& group : *stack)
            keep(group);
    if (m_openGroup)
        keep(*m_openGroup);
    bool any = false;
    for (auto* stack : {&m_undoStack, &m_redoStack}) {
        for (auto it = stack->begin(); it != stack->end();) {
            // The call stands left of the ||, as the other order would stop removing steps after
            // the first match.
            any = removeSteps(*it, target) || any;
            // An emptied group would be an undo that does nothing, so it goes. A group with steps
            // of other targets stays, with its name.
            it = it->steps.empty() ? stack->erase(it) : it + 1;
        }
    }
    if (m_openGroup)
        any = removeSteps(*m_openGroup, target) || any;
    if (m_replaying) {
        for (auto& step : m_replaying->steps) {
            if (step->targetKey == target)
                step->removed = true;
        }
    }
    // Dropping the entry lets watch() connect again if the target, or a new object at the same
    // address, registers later.
    if (const auto found = m_watched.constFind(target); found != m_watched.constEnd()) {
        disconnect(*found);
        m_watched.erase(found);
    }
    if (any)
        emit changed();
}

bool UndoManager::removeSteps(Group& group, const QObject* target)
{
    const auto before = group.steps.size();
    std::erase_if(group.steps, [target](const std::shared_ptr<Step>& step) {
        if (step->targetKey != target)
            return false;
        step->removed = true;
        return true;
    });
    return group.steps.size() != before;
}

void UndoManager::disableUndoRegistration()
{
    // Handlers are subject to this count too: an undo run while it is above zero leaves nothing to
    // redo.
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0) {
        diagnostic("enableUndoRegistration", QStringLiteral("registration is not disabled"));
        return;
    }
    --m_disableCount;
}

void UndoManager::openGroup()
{
    m_openGroup = Group {};
}

void UndoManager::closeGroup()
{
    if (!m_openGroup)
        return;
    Group group = std::move(*m_openGroup);
    m_openGroup.reset();
    if (group.steps.empty())
        return;
    // Redoing fills the undo stack just as normal registration does; only undoing feeds the redo
    // stack.
    push(m_state == State::Undoing ? m_redoStack : m_undoStack, std::move(group));
    emit changed();
}

void UndoManager::closeEventGroup()
{
    // Cleared even when the group cannot close yet, since endUndoGrouping() schedules another call
    // only if none is pending. A queued call that finds the group already closed, for instance by
    // replay(), just returns.
    m_eventCloseScheduled = false;
    // An explicit group still open inside it keeps it open; its end schedules this again.
    if (!m_eventGroupOpen || m_groupingLevel != 1)
        return;
    m_eventGroupOpen = false;
    m_groupingLevel = 0;
    closeGroup();
}

void UndoManager::push(std::deque<Group>& stack, Group group)
{
    stack.push_back(std::move(group));
    // Trimming after the append takes from the front, so the new group survives: with a limit of
    // 3, a fourth push drops the first group.
    trim(stack);
}

void UndoManager::trim(std::deque<Group>& stack)
{
    if (m_levelsOfUndo <= 0)
        return;
    // As when redo steps are dropped: the oldest steps end once the stack is sound.
    std::vector<Group> dropped;
    while (stack.size() > static_cast<std::size_t>(m_levelsOfUndo)) {
        dropped.push_back(std::move(stack.front()));
        stack.pop_front();
    }
}

void UndoManager::watch(QObject* target)
{
    if (!target || m_watched.contains(target))
        return;
    // One connection serves all steps of a target. The lambda passes on the address only as a key,
    // since the object is being destroyed by then.
    m_watched.insert(
        target, connect(target, &QObject::destroyed, this, [this, target] { removeAllActions(target); }));
}
