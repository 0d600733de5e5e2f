#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

// A menu whose items ask before it opens whether they are enabled (and checked). Command items send
// their action through the command router, which also validates them; state items run a function
// and read their enabled and checked state from functions. A content builder, when set, fills the
// menu anew each time it opens. While it is open the menu counts as tracked, so refreshes of the
// menu-bar mirror wait until it closes. Main thread.
class ValidatingMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ValidatingMenu(const QString& title, QWidget* parent = nullptr);
    ~ValidatingMenu() override;

    // An item sending `action` (with `argument`) to the responder chain, with the shortcut the
    // shortcut table gives the action; `checked`, when given, is asked each time the menu opens.
    QAction* addCommand(const QString& title, const QString& action, const QVariant& argument = {},
        std::function<bool()> checked = {});

    // An item running `run`; `enabled` and `checked` (when given) are asked each time the menu opens.
    QAction* addItem(const QString& title, std::function<void()> run, std::function<bool()> enabled = {},
        std::function<bool()> checked = {});

    // Refills the menu each time it opens (the previous content is cleared first).
    void setContentBuilder(std::function<void(ValidatingMenu&)> builder);

    // Where command items start the responder search; the focus widget when none is set.
    void setResponderStart(QWidget* start) { m_responderStart = start; }

    // Updates enabled and checked states as before showing; called by the menu itself.
    void validateItems();

    // The action a command item sends; empty for other items.
    static QString commandOf(const QAction* action);

private:
    void onAboutToShow();
    void onAboutToHide();

    std::function<void(ValidatingMenu&)> m_builder;
    QPointer<QWidget> m_responderStart;
    bool m_tracking = false;
};
