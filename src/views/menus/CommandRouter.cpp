#include "views/menus/CommandRouter.h"

#include "views/menus/Responders.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

struct ApplicationResponderSlot
{
    CommandResponder* responder = nullptr;
    QPointer<QObject> owner;
    bool owned = false;
};

ApplicationResponderSlot& applicationSlot()
{
    static ApplicationResponderSlot slot;
    return slot;
}

} // namespace

namespace CommandRouter {

CommandResponder* targetForAction(const QString& action, QWidget* start)
{
    QWidget* widget = start ? start : QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    for (; widget; widget = widget->parentWidget()) {
        auto* responder = dynamic_cast<CommandResponder*>(widget);
        if (responder && responder->respondsToAction(action))
            return responder;
    }
    CommandResponder* last = applicationResponder();
    if (last && last->respondsToAction(action))
        return last;
    return nullptr;
}

bool validate(const QString& action, QWidget* start)
{
    CommandResponder* target = targetForAction(action, start);
    return target && target->validateAction(action);
}

bool sendAction(const QString& action, const QVariant& argument, QWidget* start)
{
    CommandResponder* target = targetForAction(action, start);
    if (!target || !target->validateAction(action))
        return false;
    target->performAction(action, argument);
    return true;
}

void setApplicationResponder(CommandResponder* responder, QObject* object)
{
    ApplicationResponderSlot& slot = applicationSlot();
    slot.responder = responder;
    slot.owner = object;
    slot.owned = object != nullptr;
}

CommandResponder* applicationResponder()
{
    ApplicationResponderSlot& slot = applicationSlot();
    // A responder tied to an object goes with it.
    if (slot.owned && !slot.owner)
        slot.responder = nullptr;
    return slot.responder;
}

} // namespace CommandRouter
