#pragma once

#include "model/commands/Commands.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAction;

// The view a context menu acts on when its commands do not travel the responder chain (the sidebar's
// own commands): it validates each item before the menu shows and carries out the chosen ones.
class MenuItemTarget
{
public:
    virtual ~MenuItemTarget() = default;
    // Whether the item is usable now. For an item that carries a tag and no command (Open With, the
    // tag row, Actions) the target may give it its submenu and states here.
    virtual bool validateMenuItem(QAction* item) = 0;
    // Carries out `command` of the chosen `item` (its current form).
    virtual void performMenuItem(Command command, QAction* item) = 0;
};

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
    // The view that validates the menu's items and carries out their commands instead of the responder
    // chain (when it implements `MenuItemTarget`); it also decides for the tagged items without a
    // command, whose submenus are taken off while they do not validate.
    void setValidator(QWidget* validator);
    QWidget* validator() const { return m_validator; }

    // An item that sends `command` (with `argument`) once added to a ValidatingMenu with adoptItem.
    static QAction* makeCommandItem(
        const QString& title, Command command, const QVariant& argument = {}, QObject* parent = nullptr);
    // The argument an item's command is sent with.
    static QVariant argumentOf(const QAction* item);
    // Adds an item made elsewhere (before `before`, at the end when none): command items send their
    // command through this menu.
    void adoptItem(QAction* item, QAction* before = nullptr);
    // The number that tells the file views' validation which item an action-less item is (1 the tag
    // row, 2 Open With, 3 Share, 4 Text Tags & Ratings, 6 Compress to, 7 New File, 8 Actions); 0 none.
    static int tagOf(const QAction* item);
    static void setTag(QAction* item, int tag);
    // Sends the item's command as a click on it would.
    void sendItemCommand(QAction* item);

    // Updates enabled and checked states as before showing; called by the menu itself.
    void validateItems();

    // The command an item sends; none for other items.
    static std::optional<Command> commandOf(const QAction* action);
    // Makes `item` send `command` from now on (a form the validation chose).
    static void setCommand(QAction* item, Command command);
    // Marks an item of another menu as the one that offers `command` (its keys, its title).
    static void markOffered(QAction* item, Command command);
    // The command an item runs itself, or sends; none for other items.
    static std::optional<Command> offeredCommandOf(const QAction* action);

private:
    void onAboutToShow();
    void onAboutToHide();

    void wireCommandItem(QAction* item);
    void validateHolder(QAction* item, MenuItemTarget* target);

    std::function<void(ValidatingMenu&)> m_builder;
    QPointer<QWidget> m_responderStart;
    QPointer<QWidget> m_validator;
    // Submenus taken off tagged items that did not validate, put back when they do.
    QHash<QAction*, QPointer<QMenu>> m_detachedSubmenus;
    bool m_tracking = false;
};
