#pragma once

#include "tools/CustomAction.h"
#include "views/menus/Commands.h"

#include <QAction>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// An item of the custom-actions submenu: the action it runs, copied when the menu was made, so that
// editing the list never changes a menu already open.
class ActionMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    std::optional<CustomAction> actionDef;
};

// Gives `item` a new submenu (owned by `owner`) holding one item per custom action of the settings,
// sorted by name as the file views sort names; each sends `action` with its CustomAction as argument
// through the command router from `responderStart`, and is enabled when it is available for `count`
// items. Whether at least one of them is; false for an empty list. Main thread.
bool customActionsMenu(
    QAction* item, qsizetype count, Command action, QWidget* owner, QWidget* responderStart);

// Tells the user, in the window's error alert, which commands of a run of `action` failed.
void showActionFailure(const CustomAction& action, const QStringList& errors);
