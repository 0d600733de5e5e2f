/*
 * Builds the submenu of custom actions, starts runs and opens the place where the actions are
 * edited. customActionsMenu() hangs a fresh menu on an item and has fillCustomActionsMenu() fill
 * it from the preferences; choosing an entry sends its action through the command router.
 * startCustomActionRun() starts a run and leaves a small watcher object behind, which reports a
 * failure when that run ends. Editing goes to the opener set from outside or, without one, to a
 * window made here.
 */
#include "views/menus/CustomActionsMenu.h"

#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/Localization.h"
#include "model/utilities/NameCollation.h"
#include "model/tools/CustomActionRun.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CustomActionsOutput.h"
#include "views/menus/CustomActionsScriptingTab.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One function object, made on first use and returned by reference, so that the setter and the
// caller below work on the same one.
std::function<void(QWidget*)>& editorOpener()
{
    static std::function<void(QWidget*)> opener;
    return opener;
}

// The Scripting tab on its own, for as long as no settings window carries it.
void openScriptingWindow(QWidget* parent)
{
    // Closing deletes the dialog and the QPointer turns null, so the next call makes a new one.
    // While it is open, a call just brings it to the front.
    static QPointer<QDialog> window;
    if (!window) {
        window = new QDialog(parent ? parent->window() : nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(standaloneString("Scripting", QStringLiteral("Scripting")));
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(new ScriptingSettingsTab(window));
        window->resize(640, 560);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

bool fillCustomActionsMenu(QMenu* menu, qsizetype count, Command action, QWidget* responderStart)
{
    // The stored order is the user's; only the menu is sorted.
    QList<CustomAction> actions = Preferences::shared().customActions();
    // Stable, so actions whose names compare equal keep their stored order among themselves.
    std::stable_sort(actions.begin(), actions.end(), [](const CustomAction& a, const CustomAction& b) {
        return NameCollation::compare(a.name, b.name) < 0;
    });
    // A QMenu leaves tool tips off by default, and the reason on a disabled entry would not be
    // seen.
    menu->setToolTipsVisible(true);
    // The widget may go before the menu does; the handlers then pass null instead of a dangling
    // pointer.
    QPointer<QWidget> start = responderStart;
    bool anyAvailable = false;
    for (const CustomAction& each : std::as_const(actions)) {
        // "&" would mark a shortcut letter.
        auto* entry = new ActionMenuItem(QString(each.name).replace(u'&', QStringLiteral("&&")), menu);
        entry->actionDef = each;
        if (!each.canRunHere()) {
            entry->setEnabled(false);
            entry->setToolTip(CustomAction::cannotRunReason());
            entry->setStatusTip(CustomAction::cannotRunReason());
        } else {
            entry->setEnabled(each.isAvailable(count));
        }
        // Read back from the entry, so both branches above count. An empty list leaves it false.
        anyAvailable = anyAvailable || entry->isEnabled();
        QObject::connect(entry, &QAction::triggered, menu, [entry, action, start] {
            if (entry->actionDef)
                CommandRouter::sendAction(action, QVariant::fromValue(*entry->actionDef), start);
        });
        menu->addAction(entry);
    }
    menu->addSeparator();
    QAction* edit = menu->addAction(standaloneString("Edit Actions…", QStringLiteral("Edit Actions…")));
    edit->setObjectName(QStringLiteral("editCustomActions"));
    QObject::connect(edit, &QAction::triggered, menu, [start] { openCustomActionsEditor(start); });
    QAction* output = menu->addAction(standaloneString("Show Output", QStringLiteral("Show Output")));
    output->setObjectName(QStringLiteral("showActionOutput"));
    QObject::connect(output, &QAction::triggered, menu, [] {
        // Asking for the run already shown keeps the user's choice and just raises the window.
        ActionOutputWindow& window = ActionOutputWindow::shared();
        window.showRun(window.shownRun());
    });
    return anyAvailable;
}

bool customActionsMenu(
    QAction* item, qsizetype count, Command action, QWidget* owner, QWidget* responderStart)
{
    // The item does not own its menu, so without this the old ones would pile up under their
    // owner. Deletion is deferred because the old menu may still be handling an event.
    if (QMenu* previous = item->menu())
        previous->deleteLater();
    auto* menu = new QMenu(owner);
    menu->setTitle(item->text());
    const bool anyAvailable = fillCustomActionsMenu(menu, count, action, responderStart);
    item->setMenu(menu);
    return anyAvailable;
}

quint64 startCustomActionRun(const CustomAction& action, const QList<QUrl>& urls, const QUrl& folder)
{
    // Has to come before start(), so that the output window's handlers are already connected when
    // this run is announced.
    ActionOutputWindow::followRuns();
    CustomActionRuns& runs = CustomActionRuns::shared();
    const quint64 id = runs.start(action, urls, folder);
    // Exists to carry the connection: runEnded reports other runs too, and deleting the watcher
    // after its own run drops the handler. As a child of the runs object it goes with it at the
    // latest.
    auto* watch = new QObject(&runs);
    QObject::connect(&runs, &CustomActionRuns::runEnded, watch, [watch, id](quint64 ended) {
        if (ended != id)
            return;
        watch->deleteLater();
        const CustomActionRuns::Run* run = CustomActionRuns::shared().run(id);
        // A run that succeeded or was stopped by the user raises no alert.
        if (run && run->state == CustomActionRuns::State::failed)
            showActionFailure(run->action, run->errors);
    });
    return id;
}

void showActionFailure(const CustomAction& action, const QStringList& errors)
{
    if (errors.isEmpty())
        return;
    // Title, an empty line, then one line for each error.
    showErrorText(actionFailureTitle(action) + QStringLiteral("\n\n") + errors.join(u'\n'));
}

// Passing an empty function brings back the separate window, since openCustomActionsEditor() tests
// for one.
void setCustomActionsEditorOpener(std::function<void(QWidget* parent)> opener)
{
    editorOpener() = std::move(opener);
}

void openCustomActionsEditor(QWidget* parent)
{
    if (editorOpener())
        editorOpener()(parent);
    else
        openScriptingWindow(parent);
}
