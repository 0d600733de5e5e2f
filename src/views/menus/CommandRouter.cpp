/*
 * Decides which object carries out a command and hands the command over. The work is in
 * targetForAction, which asks the text field at the starting widget, then that widget and its
 * parents, then the application's responder, and stops at the first that takes the action.
 * validate and sendAction both build on it, so a menu item's enabled state and the effect of
 * choosing it follow one rule. File-level statics hold the application slot, the text field
 * adapter and each window's last file view, without locks.
 */
#include "views/menus/CommandRouter.h"

#include "model/commands/Responders.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {

struct ApplicationResponderSlot
{
    CommandResponder* responder = nullptr;
    QPointer<QObject> owner;
    // Set when the slot was given an object. A null owner alone cannot tell "no object was given"
    // from "the object is gone".
    bool owned = false;
};

ApplicationResponderSlot& applicationSlot()
{
    static ApplicationResponderSlot slot;
    return slot;
}

// Also the gate for the switches below: their default branches treat whatever is left as select
// all, so a command added here needs its own case in each of them.
bool isTextEditAction(Command action)
{
    switch (action) {
    case Command::undo:
    case Command::redo:
    case Command::cut:
    case Command::copy:
    case Command::paste:
    case Command::deleteSelection:
    case Command::selectAll:
        return true;
    default:
        return false;
    }
}

// QTextEdit and QPlainTextEdit share these calls without a common base.
template <typename Edit> bool validateTextDocument(const Edit& edit, Command action)
{
    const bool selection = edit.textCursor().hasSelection();
    switch (action) {
    case Command::undo:
        return !edit.isReadOnly() && edit.document()->isUndoAvailable();
    case Command::redo:
        return !edit.isReadOnly() && edit.document()->isRedoAvailable();
    case Command::cut:
    case Command::deleteSelection:
        return !edit.isReadOnly() && selection;
    case Command::copy:
        return selection;
    case Command::paste:
        // canPaste is already false for a read-only editor, so there is no separate check as in
        // the other cases.
        return edit.canPaste();
    default:
        return !edit.document()->isEmpty();
    }
}

// Checks nothing itself: sendAction has validated the action on the same editor just before.
template <typename Edit> void performTextDocument(Edit& edit, Command action)
{
    switch (action) {
    case Command::undo:
        edit.undo();
        break;
    case Command::redo:
        edit.redo();
        break;
    case Command::cut:
        edit.cut();
        break;
    case Command::copy:
        edit.copy();
        break;
    case Command::paste:
        edit.paste();
        break;
    case Command::deleteSelection:
        // textCursor() gives a copy, but a copy edits the same document, and the editor's own
        // cursor follows the change.
        edit.textCursor().removeSelectedText();
        break;
    default:
        edit.selectAll();
    }
}

bool validateLine(const QLineEdit& line, Command action)
{
    // A field that masks its text gives none of it to the clipboard, so cut and copy need the
    // normal echo mode. Deleting the selection stays allowed, as nothing leaves the field.
    const bool plain = line.echoMode() == QLineEdit::Normal;
    switch (action) {
    case Command::undo:
        return !line.isReadOnly() && line.isUndoAvailable();
    case Command::redo:
        return !line.isReadOnly() && line.isRedoAvailable();
    case Command::cut:
        return !line.isReadOnly() && plain && line.hasSelectedText();
    case Command::copy:
        return plain && line.hasSelectedText();
    case Command::paste:
        return !line.isReadOnly() && !QApplication::clipboard()->text().isEmpty();
    case Command::deleteSelection:
        return !line.isReadOnly() && line.hasSelectedText();
    default:
        return !line.text().isEmpty();
    }
}

void performLine(QLineEdit& line, Command action)
{
    switch (action) {
    case Command::undo:
        line.undo();
        break;
    case Command::redo:
        line.redo();
        break;
    case Command::cut:
        line.cut();
        break;
    case Command::copy:
        line.copy();
        break;
    case Command::paste:
        line.paste();
        break;
    case Command::deleteSelection:
        line.del();
        break;
    default:
        line.selectAll();
    }
}

// A focused text field answers the edit commands itself, so Edit menu items act on its text.
class TextFieldResponder : public CommandResponder
{
public:
    // Gives null for a widget that is not a text editor. Otherwise one shared adapter is pointed
    // at the widget, so the result is valid for this field only until the next call: use it at
    // once and do not store it.
    static TextFieldResponder* forWidget(QWidget* widget)
    {
        if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QTextEdit*>(widget)
            && !qobject_cast<QPlainTextEdit*>(widget))
            return nullptr;
        static TextFieldResponder responder;
        responder.m_field = widget;
        return &responder;
    }

    // The field is held weakly: once it is destroyed the adapter declines every action instead of
    // reaching a dead widget.
    bool respondsToAction(Command action) const override { return m_field && isTextEditAction(action); }

    bool validateAction(Command action) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_field))
            return validateLine(*line, action);
        if (auto* text = qobject_cast<QTextEdit*>(m_field))
            return validateTextDocument(*text, action);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
            return validateTextDocument(*plain, action);
        return false;
    }

    void performAction(Command action, const QVariant&) override
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_field))
            performLine(*line, action);
        else if (auto* text = qobject_cast<QTextEdit*>(m_field))
            performTextDocument(*text, action);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
            performTextDocument(*plain, action);
    }

private:
    QPointer<QWidget> m_field;
};
} // namespace

namespace CommandRouter {

namespace {

// The last file view of each window. The window pointers serve as keys only and are never
// dereferenced, so an entry may outlive its window.
QHash<const QWidget*, QPointer<QWidget>>& lastFileViews()
{
    static QHash<const QWidget*, QPointer<QWidget>> views;
    return views;
}

} // namespace

void noteFocusedFileView(QWidget* view)
{
    if (!view || !view->window())
        return;
    QHash<const QWidget*, QPointer<QWidget>>& views = lastFileViews();
    // Closed windows leave their entries empty; they go here rather than at every close.
    views.removeIf([](const auto& entry) { return entry.value().isNull(); });
    views.insert(view->window(), view);
}

QWidget* fileCommandStart(const QWidget* window)
{
    if (!window)
        return nullptr;
    QWidget* focused = window->focusWidget();
    const QPointer<QWidget> last = lastFileViews().value(window);
    // The remembered view must still belong to this window and be visible. When the focus is
    // inside it, the focused widget is the better start: a text field within the view then gets
    // the edit commands for its own text.
    if (last && last->window() == window && last->isVisible()
        && !(focused && (focused == last || last->isAncestorOf(focused))))
        return last;
    return focused;
}

QList<Command> textFieldCommands()
{
    QList<Command> commands;
    for (Command command : Commands::all()) {
        if (isTextEditAction(command))
            commands.append(command);
    }
    return commands;
}

CommandResponder* targetForAction(Command action, QWidget* start)
{
    // The text field check and the walk up the parents both begin at this widget. It can still be
    // null when no window is active, and then just the application's responder is asked.
    QWidget* widget = start ? start : QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    if (isTextEditAction(action)) {
        // The field is the target even when it cannot act now. With the focus in a field without a
        // selection, copy is therefore disabled rather than passed on to a file view around it.
        if (TextFieldResponder* field = TextFieldResponder::forWidget(widget))
            return field;
    }
    // parentWidget() goes on past a window's edge, so a command nobody takes in a dialog reaches
    // the window that is the dialog's parent.
    for (; widget; widget = widget->parentWidget()) {
        // A cross cast: the widget's actual class may inherit the responder interface beside
        // QWidget.
        auto* responder = dynamic_cast<CommandResponder*>(widget);
        if (responder && responder->respondsToAction(action))
            return responder;
    }
    CommandResponder* last = applicationResponder();
    if (last && last->respondsToAction(action))
        return last;
    return nullptr;
}

bool validate(Command action, QWidget* start)
{
    CommandResponder* target = targetForAction(action, start);
    return target && target->validateAction(action);
}

// Validates again at the moment of sending, since the state may have changed after a menu or
// button was last updated. A target that refuses ends the search; no responder further up is
// tried.
bool sendAction(Command action, const QVariant& argument, QWidget* start)
{
    CommandResponder* target = targetForAction(action, start);
    if (!target || !target->validateAction(action))
        return false;
    target->performAction(action, argument);
    return true;
}

// Replaces the earlier responder. Without an object the slot never clears itself, so the caller
// must set another responder, or null, before this one is destroyed.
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
