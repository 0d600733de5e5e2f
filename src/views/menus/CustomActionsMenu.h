#pragma once

#include "model/tools/CustomAction.h"
#include "model/commands/Commands.h"

#include <QAction>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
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

// Fills `menu` with one item per custom action of the settings, sorted by name as the file views sort
// names; each sends `action` with its CustomAction as argument through the command router from
// `responderStart`, and is enabled when it is available for `count` items (an action that cannot run
// here is disabled, its tool tip saying why). Then, after a separator, "Edit Actions…" and
// "Show Output". Whether at least one action is available. Main thread.
bool fillCustomActionsMenu(QMenu* menu, qsizetype count, Command action, QWidget* responderStart);

// Gives `item` a new submenu (owned by `owner`) filled by fillCustomActionsMenu. Whether at least one
// action is available; false for an empty list. Main thread.
bool customActionsMenu(
    QAction* item, qsizetype count, Command action, QWidget* owner, QWidget* responderStart);

// Runs the action on `urls` shown in `folder` in the background; what it writes shows in the action
// output window, which comes up when there is something to see (or to stop), and a failure raises the
// window's error alert with the failed commands' errors. The run's number. Main thread.
quint64 startCustomActionRun(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder);

// Tells the user, in the window's error alert, which commands of a run of `action` failed; the whole
// output stays in the action output window.
void showActionFailure(const CustomAction& action, const QStringList& errors);

// Where "Edit Actions…" leads: the settings window's Scripting tab once the application has set it.
// Until then the actions are edited in a window of their own.
void setCustomActionsEditorOpener(std::function<void(QWidget* parent)> opener);
void openCustomActionsEditor(QWidget* parent);
