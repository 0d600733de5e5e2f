/*
 * Implements menus whose items carry their command, argument and tag as dynamic properties, so
 * that plain QActions can be made in one place and adopted in another. Opening a menu runs the
 * builder, then validates every item, then marks the menu as tracked; hiding undoes the tracking.
 * Validation and sending both first bring a command item into the form its target gives it now, so
 * title, icon and command agree. A validator that implements MenuItemTarget takes the place of the
 * command router in both steps.
 */
#include "views/menus/ValidatingMenu.h"

#include "model/prefs/MenuState.h"
#include "model/utilities/SharedObjects.h"
#include "platform/NotificationCenter.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CommandRouter.h"
#include "model/commands/Responders.h"
#include "model/commands/ShortcutTable.h"

#include <QIcon>
#include <QWidgetAction>

namespace {

const char* const commandProperty = "arvenzoCommand";
// The action the item was made with; while its target gives it another form, the title and icon
// it had before.
const char* const baseCommandProperty = "arvenzoBaseCommand";
// The command of an item that runs it itself.
const char* const itemCommandProperty = "arvenzoItemCommand";
// Doubles as the mark that a form is in force: it is set only while the item shows a title other
// than its own.
const char* const baseTitleProperty = "arvenzoBaseTitle";
const char* const baseIconProperty = "arvenzoBaseIcon";
const char* const argumentProperty = "arvenzoArgument";
const char* const tagProperty = "tag";

// Puts the item into the form its target gives it now, or back into the form it had before.
void applyCommandForm(QAction* item, QWidget* start)
{
    const QVariant stored = item->property(baseCommandProperty);
    if (!stored.isValid())
        return;
    const Command base = stored.value<Command>();
    // The target is looked up with the base command, not the current one, so an item already in
    // another form can still find its way back.
    const CommandResponder* target = CommandRouter::targetForAction(base, start);
    const std::optional<CommandForm> form = target ? target->commandForm(base) : std::nullopt;
    const bool changed = item->property(baseTitleProperty).isValid();
    if (!form) {
        if (!changed)
            return;
        item->setProperty(commandProperty, QVariant::fromValue(base));
        item->setText(item->property(baseTitleProperty).toString());
        item->setIcon(item->property(baseIconProperty).value<QIcon>());
        // An invalid QVariant removes a dynamic property, so the next call sees the item as
        // unchanged.
        item->setProperty(baseTitleProperty, QVariant());
        item->setProperty(baseIconProperty, QVariant());
        return;
    }
    // Saved only on the way out of the base form. If one form followed another, saving again would
    // keep the first form's title as the base title.
    if (!changed) {
        item->setProperty(baseTitleProperty, item->text());
        item->setProperty(baseIconProperty, QVariant::fromValue(item->icon()));
    }
    item->setProperty(commandProperty, QVariant::fromValue(form->command));
    item->setText(form->title);
    // A form without a symbol shows the base icon, not that of the form before it.
    item->setIcon(form->symbol.isEmpty() ? item->property(baseIconProperty).value<QIcon>()
                                         : ThemeIcons::icon(ThemeIcons::namesForSymbol(form->symbol)));
}

struct StateItem
{
    // An empty function means the state is not asked for, and validateItems leaves it as it is.
    std::function<bool()> enabled;
    std::function<bool()> checked;
};

// Kept on the action so that a menu rebuilt by its builder drops it with the action.
class StateItemHolder : public QObject
{
public:
    StateItemHolder(StateItem item, QObject* parent)
        : QObject(parent)
        , item(std::move(item))
    { }
    StateItem item;
};

} // namespace

ValidatingMenu::ValidatingMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    // A menu is laid out as it opens. A new widget's first resize waits for its window's next
    // drawing through a graphics effect instead, which would lay out every menu of the menu bar.
    setAttribute(Qt::WA_PendingResizeEvent, false);
    connect(this, &QMenu::aboutToShow, this, &ValidatingMenu::onAboutToShow);
    connect(this, &QMenu::aboutToHide, this, &ValidatingMenu::onAboutToHide);
}

ValidatingMenu::~ValidatingMenu()
{
    // Destroyed while open, the menu would otherwise stay in the tracking set as a dangling
    // pointer, and the end of tracking would not be posted.
    if (m_tracking)
        onAboutToHide();
}

QAction* ValidatingMenu::addCommand(Command command)
{
    QAction* item = addCommand(Commands::title(command), command);
    if (const QString symbol = Commands::symbol(command); !symbol.isEmpty())
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)));
    return item;
}

QAction* ValidatingMenu::addCommand(
    const QString& title, Command command, const QVariant& argument, std::function<bool()> checked)
{
    QAction* item = makeCommandItem(title, command, argument, this);
    if (checked) {
        item->setCheckable(true);
        // `enabled` stays empty because validation of the command decides that. The item owns the
        // holder, so both go together.
        new StateItemHolder(StateItem {{}, std::move(checked)}, item);
    }
    adoptItem(item);
    return item;
}

QAction* ValidatingMenu::makeCommandItem(
    const QString& title, Command command, const QVariant& argument, QObject* parent)
{
    auto* item = new QAction(title, parent);
    item->setProperty(commandProperty, QVariant::fromValue(command));
    item->setProperty(baseCommandProperty, QVariant::fromValue(command));
    if (argument.isValid())
        item->setProperty(argumentProperty, argument);
    item->setShortcuts(ShortcutTable::shortcuts(command));
    return item;
}

void ValidatingMenu::adoptItem(QAction* item, QAction* before)
{
    insertAction(before, item);
    // The command must be on the item by now: one without it is inserted but not connected, and
    // setting a command later does not connect it.
    if (commandOf(item))
        wireCommandItem(item);
}

void ValidatingMenu::wireCommandItem(QAction* item)
{
    connect(item, &QAction::triggered, this, [this, item] { sendItemCommand(item); });
}

void ValidatingMenu::sendItemCommand(QAction* item)
{
    // A validator that has been destroyed, or that does not implement MenuItemTarget, gives null
    // here, and the command goes to the router instead.
    if (auto* target = dynamic_cast<MenuItemTarget*>(m_validator.data())) {
        applyCommandForm(item, m_validator);
        // Read after the form is applied, since that can have replaced the command. The argument
        // is not passed along; the target can read it from the item with argumentOf.
        if (const std::optional<Command> current = commandOf(item))
            target->performMenuItem(*current, item);
        return;
    }
    // A key validates as a menu does: the item takes its current form before its command goes.
    applyCommandForm(item, m_responderStart);
    if (const std::optional<Command> current = commandOf(item))
        CommandRouter::sendAction(*current, item->property(argumentProperty), m_responderStart);
}

void ValidatingMenu::setValidator(QWidget* validator)
{
    m_validator = validator;
    // Clearing the validator with null leaves the responder start where it was.
    if (validator)
        m_responderStart = validator;
}

QVariant ValidatingMenu::argumentOf(const QAction* item)
{
    return item ? item->property(argumentProperty) : QVariant();
}

int ValidatingMenu::tagOf(const QAction* item)
{
    return item ? item->property(tagProperty).toInt() : 0;
}

void ValidatingMenu::setTag(QAction* item, int tag)
{
    item->setProperty(tagProperty, tag);
}

QAction* ValidatingMenu::addItem(const QString& title, std::function<void()> run,
    std::function<bool()> enabled, std::function<bool()> checked)
{
    QAction* item = addAction(title);
    if (checked)
        item->setCheckable(true);
    new StateItemHolder(StateItem {std::move(enabled), std::move(checked)}, item);
    connect(item, &QAction::triggered, this, [run = std::move(run)] {
        if (run)
            run();
    });
    return item;
}

QAction* ValidatingMenu::addItem(
    Command command, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)
{
    QAction* item = addItem(Commands::title(command), std::move(run), std::move(enabled), std::move(checked));
    // Marked as offered rather than given the command property: commandOf stays empty for it, so
    // validation leaves the item to its own functions and the router is not involved.
    markOffered(item, command);
    item->setShortcuts(ShortcutTable::shortcuts(command));
    if (const QString symbol = Commands::symbol(command); !symbol.isEmpty())
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol)));
    return item;
}

void ValidatingMenu::setContentBuilder(std::function<void(ValidatingMenu&)> builder)
{
    m_builder = std::move(builder);
}

std::optional<Command> ValidatingMenu::commandOf(const QAction* action)
{
    const QVariant stored = action ? action->property(commandProperty) : QVariant();
    if (!stored.isValid())
        return std::nullopt;
    return stored.value<Command>();
}

void ValidatingMenu::setCommand(QAction* item, Command command)
{
    // The base command is left alone, so a later change of form can replace what is set here.
    item->setProperty(commandProperty, QVariant::fromValue(command));
}

void ValidatingMenu::markOffered(QAction* item, Command command)
{
    item->setProperty(itemCommandProperty, QVariant::fromValue(command));
}

std::optional<Command> ValidatingMenu::offeredCommandOf(const QAction* action)
{
    const QVariant stored = action ? action->property(itemCommandProperty) : QVariant();
    if (stored.isValid())
        return stored.value<Command>();
    return commandOf(action);
}

void ValidatingMenu::validateItems()
{
    auto* target = dynamic_cast<MenuItemTarget*>(m_validator.data());
    for (QAction* item : actions()) {
        if (commandOf(item)) {
            applyCommandForm(item, m_responderStart);
            // The command is read again because applyCommandForm may just have changed it.
            item->setEnabled(target ? target->validateMenuItem(item)
                                    : CommandRouter::validate(*commandOf(item), m_responderStart));
        } else if (tagOf(item) != 0 && m_validator) {
            validateHolder(item, target);
        }
        // By its exact type: the holder has no meta-object of its own, and the action may carry other
        // children (the exclusive group of a row of choices).
        const StateItemHolder* holder = nullptr;
        for (const QObject* child : item->children()) {
            if ((holder = dynamic_cast<const StateItemHolder*>(child)))
                break;
        }
        if (!holder)
            continue;
        // Runs after the command or tag check, so where an `enabled` function exists it has the
        // last word.
        if (holder->item.enabled)
            item->setEnabled(holder->item.enabled());
        if (holder->item.checked)
            item->setChecked(holder->item.checked());
    }
}

void ValidatingMenu::validateHolder(QAction* item, MenuItemTarget* target)
{
    // A submenu taken off earlier is put back first, so the target sees the item as it was made.
    if (!item->menu()) {
        // `take` also drops the entry, and gives null when nothing was stored or the submenu has
        // been deleted since; the item then stays without one.
        if (const QPointer<QMenu> detached = m_detachedSubmenus.take(item))
            item->setMenu(detached);
    }
    const bool usable = target && target->validateMenuItem(item);
    if (!usable && item->menu() && !qobject_cast<QWidgetAction*>(item)) {
        // Stored before it is taken off, as the item no longer knows its submenu afterwards. The
        // next validation puts it back, asks the target, and takes it off again if the answer is
        // still no.
        m_detachedSubmenus.insert(item, item->menu());
        item->setMenu(static_cast<QMenu*>(nullptr));
    }
    item->setEnabled(usable);
}

void ValidatingMenu::onAboutToShow()
{
    if (m_builder) {
        // Clearing comes before the builder, or each opening would add the rows once more, and
        // validation comes after it, so that new items get their states before they show.
        clear();
        m_builder(*this);
    }
    validateItems();
    // Guards against a repeated show: the begin is posted once until the matching end. The menu
    // enters the set before the post, so observers already find it there.
    if (!m_tracking) {
        m_tracking = true;
        menuTrackingSet().insert(this);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(MenuState::menuDidBeginTracking));
    }
}

void ValidatingMenu::onAboutToHide()
{
    // Keys reach command items while the menu is closed; the router validates them when they fire.
    for (QAction* item : actions()) {
        // A disabled QAction does not fire its shortcut, so the state from the last opening would
        // block the key. Items without a command keep their state until the next validation.
        if (commandOf(item))
            item->setEnabled(true);
    }
    if (!m_tracking)
        return;
    m_tracking = false;
    // Removed before the post, so that observers of the end no longer count this menu as open.
    menuTrackingSet().remove(this);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(MenuState::menuDidEndTracking));
}
