#include "views/menus/CommandRouter.h"

#include "views/menus/Responders.h"

#include <QApplication>
#include <QClipboard>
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
    bool owned = false;
};

ApplicationResponderSlot& applicationSlot()
{
    static ApplicationResponderSlot slot;
    return slot;
}

bool isTextEditAction(const QString& action)
{
    static const QStringList actions {QStringLiteral("undo:"), QStringLiteral("redo:"), QStringLiteral("cut:"),
        QStringLiteral("copy:"), QStringLiteral("paste:"), QStringLiteral("delete:"), QStringLiteral("selectAll:")};
    return actions.contains(action);
}

// QTextEdit and QPlainTextEdit share these calls without a common base.
template <typename Edit> bool validateTextDocument(const Edit& edit, const QString& action)
{
    const bool selection = edit.textCursor().hasSelection();
    if (action == u"undo:")
        return !edit.isReadOnly() && edit.document()->isUndoAvailable();
    if (action == u"redo:")
        return !edit.isReadOnly() && edit.document()->isRedoAvailable();
    if (action == u"cut:" || action == u"delete:")
        return !edit.isReadOnly() && selection;
    if (action == u"copy:")
        return selection;
    if (action == u"paste:")
        return edit.canPaste();
    return !edit.document()->isEmpty();
}

template <typename Edit> void performTextDocument(Edit& edit, const QString& action)
{
    if (action == u"undo:")
        edit.undo();
    else if (action == u"redo:")
        edit.redo();
    else if (action == u"cut:")
        edit.cut();
    else if (action == u"copy:")
        edit.copy();
    else if (action == u"paste:")
        edit.paste();
    else if (action == u"delete:")
        edit.textCursor().removeSelectedText();
    else
        edit.selectAll();
}

// A focused text field answers the edit commands itself, so Edit menu items act on its text.
class TextFieldResponder : public CommandResponder
{
public:
    static TextFieldResponder* forWidget(QWidget* widget)
    {
        if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QTextEdit*>(widget)
            && !qobject_cast<QPlainTextEdit*>(widget))
            return nullptr;
        static TextFieldResponder responder;
        responder.m_field = widget;
        return &responder;
    }

    bool respondsToAction(const QString& action) const override { return m_field && isTextEditAction(action); }

    bool validateAction(const QString& action) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
            const bool plain = line->echoMode() == QLineEdit::Normal;
            if (action == u"undo:")
                return !line->isReadOnly() && line->isUndoAvailable();
            if (action == u"redo:")
                return !line->isReadOnly() && line->isRedoAvailable();
            if (action == u"cut:")
                return !line->isReadOnly() && plain && line->hasSelectedText();
            if (action == u"copy:")
                return plain && line->hasSelectedText();
            if (action == u"paste:")
                return !line->isReadOnly() && !QApplication::clipboard()->text().isEmpty();
            if (action == u"delete:")
                return !line->isReadOnly() && line->hasSelectedText();
            return !line->text().isEmpty();
        }
        if (auto* text = qobject_cast<QTextEdit*>(m_field))
            return validateTextDocument(*text, action);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
            return validateTextDocument(*plain, action);
        return false;
    }

    void performAction(const QString& action, const QVariant&) override
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
            if (action == u"undo:")
                line->undo();
            else if (action == u"redo:")
                line->redo();
            else if (action == u"cut:")
                line->cut();
            else if (action == u"copy:")
                line->copy();
            else if (action == u"paste:")
                line->paste();
            else if (action == u"delete:")
                line->del();
            else
                line->selectAll();
        } else if (auto* text = qobject_cast<QTextEdit*>(m_field)) {
            performTextDocument(*text, action);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field)) {
            performTextDocument(*plain, action);
        }
    }

private:
    QPointer<QWidget> m_field;
};

} // namespace

namespace CommandRouter {

CommandResponder* targetForAction(const QString& action, QWidget* start)
{
    QWidget* widget = start ? start : QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    if (isTextEditAction(action)) {
        if (TextFieldResponder* field = TextFieldResponder::forWidget(widget))
            return field;
    }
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
