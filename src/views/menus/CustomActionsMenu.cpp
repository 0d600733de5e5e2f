#include "views/menus/CustomActionsMenu.h"

#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/NameCollation.h"
#include "tools/CustomActionRun.h"
#include "views/menus/CommandRouter.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>

bool customActionsMenu(
    QAction* item, qsizetype count, Command action, QWidget* owner, QWidget* responderStart)
{
    // The stored order is the user's; only the menu is sorted.
    QList<CustomAction> actions = Preferences::shared().customActions();
    std::stable_sort(actions.begin(), actions.end(), [](const CustomAction& a, const CustomAction& b) {
        return NameCollation::compare(a.name, b.name) < 0;
    });
    if (QMenu* previous = item->menu())
        previous->deleteLater();
    auto* menu = new QMenu(owner);
    menu->setTitle(item->text());
    QPointer<QWidget> start = responderStart;
    bool anyAvailable = false;
    for (const CustomAction& each : std::as_const(actions)) {
        // "&" would mark a shortcut letter.
        auto* entry = new ActionMenuItem(QString(each.name).replace(u'&', QStringLiteral("&&")), menu);
        entry->actionDef = each;
        entry->setEnabled(each.isAvailable(count));
        anyAvailable = anyAvailable || entry->isEnabled();
        QObject::connect(entry, &QAction::triggered, menu, [entry, action, start] {
            if (entry->actionDef)
                CommandRouter::sendAction(action, QVariant::fromValue(*entry->actionDef), start);
        });
        menu->addAction(entry);
    }
    item->setMenu(menu);
    return anyAvailable;
}

void showActionFailure(const CustomAction& action, const QStringList& errors)
{
    if (errors.isEmpty())
        return;
    showErrorText(actionFailureTitle(action) + QStringLiteral("\n\n") + errors.join(u'\n'));
}
