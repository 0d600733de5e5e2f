#include "views/menus/ValidatingMenu.h"

#include "model/prefs/MenuState.h"
#include "model/utilities/SharedObjects.h"
#include "platform/NotificationCenter.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ShortcutTable.h"

namespace {

const char* const commandProperty = "arvenzoCommand";

struct StateItem
{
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
    {
    }
    StateItem item;
};

} // namespace

ValidatingMenu::ValidatingMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    connect(this, &QMenu::aboutToShow, this, &ValidatingMenu::onAboutToShow);
    connect(this, &QMenu::aboutToHide, this, &ValidatingMenu::onAboutToHide);
}

ValidatingMenu::~ValidatingMenu()
{
    if (m_tracking)
        onAboutToHide();
}

QAction* ValidatingMenu::addCommand(
    const QString& title, const QString& action, const QVariant& argument, std::function<bool()> checked)
{
    QAction* item = addAction(title);
    item->setProperty(commandProperty, action);
    if (checked) {
        item->setCheckable(true);
        new StateItemHolder(StateItem {{}, std::move(checked)}, item);
    }
    item->setShortcut(ShortcutTable::shortcut(action));
    connect(item, &QAction::triggered, this, [this, action, argument] {
        CommandRouter::sendAction(action, argument, m_responderStart);
    });
    return item;
}

QAction* ValidatingMenu::addItem(
    const QString& title, std::function<void()> run, std::function<bool()> enabled, std::function<bool()> checked)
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

void ValidatingMenu::setContentBuilder(std::function<void(ValidatingMenu&)> builder)
{
    m_builder = std::move(builder);
}

QString ValidatingMenu::commandOf(const QAction* action)
{
    return action ? action->property(commandProperty).toString() : QString();
}

void ValidatingMenu::validateItems()
{
    for (QAction* item : actions()) {
        const QString command = commandOf(item);
        if (!command.isEmpty())
            item->setEnabled(CommandRouter::validate(command, m_responderStart));
        const auto* holder = item->findChild<StateItemHolder*>(QString(), Qt::FindDirectChildrenOnly);
        if (!holder)
            continue;
        if (holder->item.enabled)
            item->setEnabled(holder->item.enabled());
        if (holder->item.checked)
            item->setChecked(holder->item.checked());
    }
}

void ValidatingMenu::onAboutToShow()
{
    if (m_builder) {
        clear();
        m_builder(*this);
    }
    validateItems();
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
        if (!commandOf(item).isEmpty())
            item->setEnabled(true);
    }
    if (!m_tracking)
        return;
    m_tracking = false;
    menuTrackingSet().remove(this);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(MenuState::menuDidEndTracking));
}
