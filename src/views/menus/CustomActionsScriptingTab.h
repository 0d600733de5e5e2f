#pragma once

#include "model/tools/CustomAction.h"
#include "views/menus/CustomActionsEditor.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// What the settings window stores ("settingsSelectedTab") for the Scripting tab.
inline constexpr int scriptingTabNumber = 4;

// The settings window's Scripting tab: the command-line launcher at /usr/local/bin/arvenzo, installed
// and removed through the privileged helper, and the custom actions, listed by name, added, edited
// in the action editor and deleted. The list and the launcher's state are read again each time the
// tab is shown. Main thread.
class ScriptingSettingsTab : public QWidget
{
    Q_OBJECT
public:
    explicit ScriptingSettingsTab(QWidget* parent = nullptr);

    // What Install… and Uninstall run off the interface thread: none on success or when the user
    // dismissed the authentication, else the text to show. The privileged helper by default.
    using LauncherWork = std::function<std::optional<QString>(bool install)>;
    void setLauncherWork(LauncherWork work) { m_work = std::move(work); }
    // Where the launcher is looked for; "/usr/local/bin/arvenzo" by default.
    void setLauncherPath(const QString& path) { m_launcherPath = path; }

    // Reads the launcher's state and the stored actions again.
    void refreshScriptingState();
    // Starts an install (true) or a removal; a request while one runs is dropped.
    void runLauncherTask(bool install);
    bool isLauncherBusy() const { return m_busy; }
    bool isLauncherInstalled() const { return m_installed; }

    // The tab's working copy of the stored actions, in stored order.
    const QList<CustomAction>& actions() const { return m_actions; }
    // Opens the editor on a new shell action, or on a copy of `action`.
    void addCustomAction();
    void editCustomAction(const CustomAction& action);
    void deleteCustomAction(const CustomAction& action);
    // The editor's save: replaces the action of the same identity in place, else appends it; stores.
    void storeEditedAction(const CustomAction& action);
    ActionEditView* editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finishLauncherTask(const std::optional<QString>& error);
    void updateLauncherRow();
    void rebuildActionRows();
    void storeActions();

    LauncherWork m_work;
    QString m_launcherPath;
    bool m_busy = false;
    bool m_installed = false;
    QList<CustomAction> m_actions;
    QPointer<ActionEditView> m_editor;

    QLabel* m_launcherIcon = nullptr;
    QLabel* m_launcherText = nullptr;
    QLabel* m_launcherNote = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_launcherButton = nullptr;
    QVBoxLayout* m_actionRows = nullptr;
};

// The sorted copy the tab and the menus list: by name as the file views sort names, equal names in
// stored order.
QList<CustomAction> sortedCustomActions(QList<CustomAction> actions);
