/*
 * Turns Backspace, horizontal swipes and the extra mouse buttons into a trash command or a step
 * through the window's history. The key path asks focusTakesText first, so that an edit field
 * keeps its Backspace, and tells through its result whether the key was used. A step back or
 * forward is only requested here, by setting a flag on States once the matching history list is
 * known to have entries.
 */
#include "app/WindowInput.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/menus/CommandRouter.h"
#include "model/commands/Responders.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

bool focusTakesText(const QWidget* focus)
{
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    // A read-only text view has no use for Backspace, so the window may act on it.
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    // Item views take input methods only to select by typing; their rename fields are line edits.
    if (qobject_cast<const QAbstractItemView*>(focus))
        return false;
    // The item view test has to come first: a view with this attribute set would otherwise count
    // as a text field.
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

bool handleDeleteKey(const QKeyEvent& event, States& states, const Preferences& preferences)
{
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Backspace)
        return false;
    // Other modifier bits, such as the keypad flag, are masked out and don't stop the key.
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (focusTakesText(focus))
        return false;
    // Matched by class name at run time, subclasses included, so the string has to follow any
    // renaming of the class.
    if (focus && focus->inherits("ShelfTableView"))
        return false;
    // Trash wins when both preferences are on: a refused trash leaves the key unused and does not
    // fall through to going back.
    if (preferences.trashWithDelete()) {
        CommandResponder* target = CommandRouter::targetForAction(Command::trash);
        if (!target || !target->validateAction(Command::trash))
            return false;
        target->performAction(Command::trash, {});
        return true;
    }
    if (preferences.backWithDelete()) {
        if (states.navBack().isEmpty())
            return false;
        states.setNavigateBack(true);
        return true;
    }
    return false;
}

void handleNavigationEvent(const QEvent& event, States& states)
{
    if (event.type() == QEvent::NativeGesture) {
        const auto& gesture = static_cast<const QNativeGestureEvent&>(event);
        if (gesture.gestureType() != Qt::SwipeNativeGesture)
            return;
        // Only exactly 1.0 or -1.0 counts; a swipe with a horizontal delta of 0 matches neither.
        const double dx = gesture.delta().x();
        if (dx == 1.0 && !states.navBack().isEmpty())
            states.setNavigateBack(true);
        else if (dx == -1.0 && !states.navFwd().isEmpty())
            states.setNavigateFwd(true);
        return;
    }
    if (event.type() != QEvent::MouseButtonPress)
        return;
    const Qt::MouseButton button = static_cast<const QMouseEvent&>(event).button();
    if (button == Qt::BackButton && !states.navBack().isEmpty())
        states.setNavigateBack(true);
    else if (button == Qt::ForwardButton && !states.navFwd().isEmpty())
        states.setNavigateFwd(true);
}
