/*
 * Builds the settings page that installs or removes the command-line launcher and manages the list
 * of custom actions. refreshScriptingState() reads both from outside, the launcher's file and the
 * stored actions, at construction and again when the page is shown. A launcher change runs on a
 * background queue and returns to the main queue in finishLauncherTask(); m_busy keeps a second
 * one from starting meanwhile. Changes to actions are made in m_actions, and storeActions() then
 * writes the whole list to the preferences and rebuilds the rows.
 */
#include "views/menus/CustomActionsScriptingTab.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/Localization.h"
#include "model/utilities/ModalDepth.h"
#include "model/utilities/NameCollation.h"
#include "model/operations/RootHelper.h"
#include "platform/DispatchQueue.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CustomActionsEditor.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString installedLauncherPath = QStringLiteral("/usr/local/bin/arvenzo");

// For texts whose key is the English wording itself. Longer texts, and those with markup or a path
// to fill in, call standaloneString() with the two given apart.
QString scriptingText(const char* key)
{
    return standaloneString(key, QString::fromUtf8(key));
}

// Help text: the small font in the secondary colour, wrapped, clear of the trailing edge.
QLabel* helpLabel(const QString& html, QWidget* parent)
{
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 120, 0);
    QFont font = label->font();
    font.setPointSizeF(10.5);
    label->setFont(font);
    // A palette role rather than a fixed colour, so the text follows a change of theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPixmap symbolPixmap(const char* symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol))).pixmap(16, 16);
}

// The constructor stores this as m_work and it is called on a background queue, so it must not
// touch widgets. An empty result stands for success and for a dismissed authentication alike;
// finishLauncherTask() tells them apart by looking at the file.
std::optional<QString> changeLauncherThroughHelper(bool install)
{
    const RootHelper::RunResult result = RootHelper::shared().changeLauncher(install);
    // A dismissed authentication is no failure: nothing is said.
    if (result.kind != RootHelper::RunResult::Kind::failure)
        return std::nullopt;
    return result.message;
}

} // namespace

// Works on its own copy, so the caller's list keeps the stored order. Actions whose names compare
// equal stay in that order too.
QList<CustomAction> sortedCustomActions(QList<CustomAction> actions)
{
    std::stable_sort(actions.begin(), actions.end(), [](const CustomAction& a, const CustomAction& b) {
        return NameCollation::compare(a.name, b.name) < 0;
    });
    return actions;
}

ScriptingSettingsTab::ScriptingSettingsTab(QWidget* parent)
    : QWidget(parent)
    , m_work(changeLauncherThroughHelper)
    , m_launcherPath(installedLauncherPath)
{
    setObjectName(QStringLiteral("scriptingTab"));
    auto* column = new QVBoxLayout(this);

    auto* launcher = new QGroupBox(scriptingText("CLI Launcher"), this);
    auto* launcherColumn = new QVBoxLayout(launcher);
    launcherColumn->setSpacing(6);
    auto* intro = new QLabel(
        standaloneString("Install the arvenzo command-line tool",
            QStringLiteral("Install the <b>arvenzo</b> command-line tool to open items from a terminal.")),
        launcher);
    intro->setWordWrap(true);
    launcherColumn->addWidget(intro);
    launcherColumn->addWidget(
        helpLabel(standaloneString("Launcher help",
                      QStringLiteral("Run <b><code>arvenzo</code></b> <i><code>folder</code></i> to "
                                     "open a folder in a new window, or <b><code>arvenzo</code></b> "
                                     "<i><code>file</code></i> to reveal a file. With no argument, "
                                     "<b><code>arvenzo</code></b> opens a new window.")),
            launcher));
    auto* row = new QHBoxLayout;
    m_launcherIcon = new QLabel(launcher);
    m_launcherText = new QLabel(launcher);
    m_launcherText->setObjectName(QStringLiteral("launcherState"));
    m_spinner = new QProgressBar(launcher);
    // An empty range turns the bar into a busy indicator, since the helper reports no progress.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedWidth(48);
    m_spinner->setTextVisible(false);
    m_launcherButton = new QPushButton(launcher);
    m_launcherButton->setObjectName(QStringLiteral("launcherButton"));
    row->addWidget(m_launcherIcon);
    row->addWidget(m_launcherText);
    row->addStretch(1);
    row->addWidget(m_spinner);
    row->addWidget(m_launcherButton);
    launcherColumn->addLayout(row);
    m_launcherNote = helpLabel(QString(), launcher);
    launcherColumn->addWidget(m_launcherNote);
    column->addWidget(launcher);
    // One button serves both directions: m_installed is read at the click, so it has to agree with
    // the label that updateLauncherRow() gave the button.
    connect(m_launcherButton, &QPushButton::clicked, this, [this] { runLauncherTask(!m_installed); });

    auto* actionsBox = new QGroupBox(scriptingText("Actions"), this);
    auto* actionsColumn = new QVBoxLayout(actionsBox);
    // The rows have a layout of their own, which rebuildActionRows() can empty without touching
    // the add button and the note below it.
    m_actionRows = new QVBoxLayout;
    m_actionRows->setSpacing(4);
    actionsColumn->addLayout(m_actionRows);
    auto* add = new QPushButton(scriptingText("Add Action…"), actionsBox);
    add->setObjectName(QStringLiteral("addAction"));
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    actionsColumn->addLayout(addRow);
    actionsColumn->addWidget(helpLabel(scriptingText("Note: these actions are not undoable."), actionsBox));
    column->addWidget(actionsBox);
    column->addStretch(1);
    connect(add, &QPushButton::clicked, this, &ScriptingSettingsTab::addCustomAction);

    refreshScriptingState();
}

// The launcher or the stored actions may have changed while the page was hidden, so both are read
// again.
void ScriptingSettingsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshScriptingState();
}

// Replaces m_actions with the stored list. Nothing is lost by that, because the changes made on
// this page are stored at once.
void ScriptingSettingsTab::refreshScriptingState()
{
    m_installed = QFileInfo::exists(m_launcherPath);
    m_actions = Preferences::shared().customActions();
    updateLauncherRow();
    rebuildActionRows();
}

void ScriptingSettingsTab::updateLauncherRow()
{
    if (m_installed) {
        m_launcherIcon->setPixmap(symbolPixmap("checkmark.circle.fill"));
        // The key carries %@ but the text carries %1, the mark that arg() fills with the path.
        m_launcherText->setText(standaloneString("Installed at %@", QStringLiteral("Installed at %1"))
                                    .arg(m_launcherPath.toHtmlEscaped()));
        m_launcherButton->setText(scriptingText("Uninstall"));
        m_launcherNote->hide();
    } else {
        m_launcherIcon->setPixmap(symbolPixmap("terminal"));
        m_launcherText->setText(standaloneString("The arvenzo command is not installed.",
            QStringLiteral("The <b>arvenzo</b> command is not installed.")));
        m_launcherButton->setText(scriptingText("Install…"));
        m_launcherNote->setText(standaloneString("The tool will be copied to %@.",
            QStringLiteral("The tool will be installed at %1. Administrator privileges are required."))
                                    .arg(m_launcherPath.toHtmlEscaped()));
        m_launcherNote->show();
    }
    // Set after both branches, so a running change shows the spinner and locks the button
    // whichever state the launcher is in.
    m_spinner->setVisible(m_busy);
    m_launcherButton->setEnabled(!m_busy);
}

void ScriptingSettingsTab::runLauncherTask(bool install)
{
    if (m_busy)
        return;
    // Set and drawn before the work is queued, so that a second click finds the button disabled
    // and the guard above closed.
    m_busy = true;
    updateLauncherRow();
    // The page may be closed while the helper is still at work. The pointer is tested on the main
    // queue, where widgets are destroyed, and the result is dropped if the page is gone.
    QPointer<ScriptingSettingsTab> self(this);
    // m_work is copied into the task, so the background queue does not read a member of the page.
    // With no function set, the task reports no error.
    DispatchQueue::global().async([self, install, work = m_work] {
        const std::optional<QString> error = work ? work(install) : std::nullopt;
        DispatchQueue::main().async([self, error] {
            if (self)
                self->finishLauncherTask(error);
        });
    });
}

void ScriptingSettingsTab::finishLauncherTask(const std::optional<QString>& error)
{
    m_busy = false;
    if (error) {
        QMessageBox alert(QMessageBox::Warning, scriptingText("Could not update the command-line tool"),
            scriptingText("Could not update the command-line tool"), QMessageBox::Ok, this);
        alert.setObjectName(QStringLiteral("launcherError"));
        alert.setInformativeText(*error);
        // Declared in this block so that it lasts for the whole of exec() and ends with the alert.
        const ModalDepthScope modal;
        alert.exec();
    }
    // The file decides, not the request: after a failed or dismissed installation it is still
    // absent and the button offers to install again.
    m_installed = QFileInfo::exists(m_launcherPath);
    updateLauncherRow();
}

void ScriptingSettingsTab::rebuildActionRows()
{
    // takeAt() hands over the layout item, which has to be deleted here, but not its widget. The
    // widget is deleted later because the Delete button of a row leads here, and that button is
    // still handling its click.
    while (QLayoutItem* item = m_actionRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Without actions a hint takes the place of the rows. It sits in the same layout, so the loop
    // above removes it on the next rebuild.
    if (m_actions.isEmpty()) {
        m_actionRows->addWidget(
            helpLabel(standaloneString("No actions yet.",
                          QStringLiteral("No actions yet. Add a shell command that receives "
                                         "the selected item(s).")),
                this));
        return;
    }
    // Sorted for display alone; m_actions keeps the order in which it is stored.
    for (const CustomAction& action : sortedCustomActions(m_actions)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("actionRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(action.name.isEmpty() ? scriptingText("Untitled") : action.name, row);
        // The name is free text, and markup in it is to be shown as typed.
        name->setTextFormat(Qt::PlainText);
        auto* kind = new QLabel(action.canRunHere()
                ? CustomAction::label(action.kind)
                : CustomAction::label(action.kind) + QStringLiteral(" — ") + CustomAction::cannotRunReason(),
            row);
        QFont small = kind->font();
        small.setPointSizeF(10);
        kind->setFont(small);
        kind->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(name);
        texts->addWidget(kind);
        line->addLayout(texts);
        line->addStretch(1);
        // Words rather than pictures: icon themes have no pencil of one meaning.
        auto* edit = new QToolButton(row);
        edit->setObjectName(QStringLiteral("editAction"));
        edit->setAutoRaise(true);
        edit->setText(action.canRunHere() ? scriptingText("Edit…") : scriptingText("View…"));
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteAction"));
        remove->setAutoRaise(true);
        remove->setText(scriptingText("Delete"));
        line->addWidget(edit);
        line->addWidget(remove);
        // The action is captured by value, because the sorted list it comes from ends with the
        // loop. Deleting and saving later find the stored entry by its id.
        connect(edit, &QToolButton::clicked, this, [this, action] { editCustomAction(action); });
        connect(remove, &QToolButton::clicked, this, [this, action] { deleteCustomAction(action); });
        m_actionRows->addWidget(row);
    }
}

// The new action gets its id here but does not enter m_actions yet. When it is saved,
// storeEditedAction() finds no entry with that id and appends it; cancelling leaves no trace.
void ScriptingSettingsTab::addCustomAction()
{
    editCustomAction(
        CustomAction {QUuid::createUuid(), QString(), CustomAction::Kind::shell, QString(), false});
}

void ScriptingSettingsTab::editCustomAction(const CustomAction& action)
{
    // One editor at a time. Closing the earlier one counts as a rejection, so its callback is not
    // called and its edits are dropped.
    if (m_editor)
        m_editor->close();
    // The editor is a child of this page and does not outlive it, so the captured this holds when
    // the callback runs.
    m_editor = new ActionEditView(
        action, [this](const CustomAction& saved) { storeEditedAction(saved); }, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of waiting for the dialog, which is why the result comes through the
    // callback.
    m_editor->open();
}

// Compared by id, since two actions may share a name. The list is stored even if no entry matched.
void ScriptingSettingsTab::deleteCustomAction(const CustomAction& action)
{
    m_actions.removeIf([&](const CustomAction& each) { return each.id == action.id; });
    storeActions();
}

// Matching by id lets a renamed action replace its own entry in place: saving B in A, B, C gives
// A, the new B, C, while an unknown D gives A, B, C, D.
void ScriptingSettingsTab::storeEditedAction(const CustomAction& action)
{
    const auto found = std::find_if(
        m_actions.begin(), m_actions.end(), [&](const CustomAction& each) { return each.id == action.id; });
    if (found != m_actions.end())
        *found = action;
    else
        m_actions.append(action);
    storeActions();
}

void ScriptingSettingsTab::storeActions()
{
    // The menus read the stored list each time they are built.
    Preferences::shared().setCustomActions(m_actions);
    // The buttons hold copies of the actions, so the rows are made anew; otherwise Edit would open
    // the version from before the change.
    rebuildActionRows();
}
