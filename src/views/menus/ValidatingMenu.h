#pragma once

#include "views/menus/Commands.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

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

    // An item sending `command` (with `argument`) to the responder chain, with the keys the shortcut
    // table gives the command; `checked`, when given, is asked each time the menu opens.
    QAction* addCommand(const QString& title, Command command, const QVariant& argument = {},
        std::function<bool()> checked = {});
    // The same with the command's own title and picture from the registry.
    QAction* addCommand(Command command);

    // An item running `run`; `enabled` and `checked` (when given) are asked each time the menu opens.
    QAction* addItem(const QString& title, std::function<void()> run, std::function<bool()> enabled = {},
        std::function<bool()> checked = {});

    // An item for a command the menu runs itself (view options, the Go menu's field), with its title,
    // picture and keys from the registry.
    QAction* addItem(Command command, std::function<void()> run, std::function<bool()> enabled = {},
        std::function<bool()> checked = {});

    // Refills the menu each time it opens (the previous content is cleared first).
    void setContentBuilder(std::function<void(ValidatingMenu&)> builder);

    // Where command items start the responder search; the focus widget when none is set.
    void setResponderStart(QWidget* start) { m_responderStart = start; }

    // Updates enabled and checked states as before showing; called by the menu itself.
    void validateItems();

    // The command an item sends; none for other items.
    static std::optional<Command> commandOf(const QAction* action);
    // Marks an item of another menu as the one that offers `command` (its keys, its title).
    static void markOffered(QAction* item, Command command);
    // The command an item runs itself, or sends; none for other items.
    static std::optional<Command> offeredCommandOf(const QAction* action);

private:
    void onAboutToShow();
    void onAboutToHide();

    std::function<void(ValidatingMenu&)> m_builder;
    QPointer<QWidget> m_responderStart;
    bool m_tracking = false;
};
