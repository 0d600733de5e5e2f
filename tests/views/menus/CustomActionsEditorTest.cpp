#include "views/menus/CustomActionsEditor.h"
#include "model/prefs/Preferences.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "model/tools/CustomAction.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/CustomActionsScriptingTab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <atomic>

namespace {

CustomAction action(const char* name, CustomAction::Kind kind = CustomAction::Kind::shell)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), kind, QStringLiteral("ls {path}"), false};
}

// The stored actions as they were before a test, put back after it.
auto keepStoredActions()
{
    return qScopeGuard(
        [stored = Preferences::shared().customActions()] { Preferences::shared().setCustomActions(stored); });
}

} // namespace

// The editor works on its copy: the title follows the name, Save waits for a name and a command
// that are more than white space, and saving hands over the copy with its identity, untrimmed.
TEST(ActionEditView, saveNeedsANameAndACommandAndKeepsTheIdentity)
{
    const CustomAction fresh {QUuid::createUuid(), {}, CustomAction::Kind::shell, {}, false};
    std::optional<CustomAction> saved;
    ActionEditView editor(fresh, [&](const CustomAction& action) { saved = action; });
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("actionName"));
    auto* body = editor.findChild<QPlainTextEdit*>(QStringLiteral("actionBody"));
    auto* save = editor.findChild<QPushButton*>(QStringLiteral("actionSave"));
    auto* title = editor.findChild<QLabel*>(QStringLiteral("actionEditorTitle"));
    ASSERT_TRUE(name && body && save && title);
    EXPECT_EQ(title->text(), QStringLiteral("Add / Edit Action"));
    EXPECT_FALSE(save->isEnabled());
    const QList<std::tuple<QString, QString, bool>> cases {
        {QStringLiteral("   "), QStringLiteral("ls"), false},
        {QStringLiteral("List"), QStringLiteral("\n  \n"), false},
        {QStringLiteral(" List "), QStringLiteral("{dir}"), true},
    };
    for (const auto& [typedName, typedBody, valid] : cases) {
        name->setText(typedName);
        body->setPlainText(typedBody);
        EXPECT_EQ(save->isEnabled(), valid) << typedName.toStdString() << typedBody.toStdString();
        EXPECT_EQ(title->text(), typedName);
    }
    save->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, fresh.id);
    EXPECT_EQ(saved->name, QStringLiteral(" List "));
    EXPECT_EQ(saved->body, QStringLiteral("{dir}"));
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

// An AppleScript action can be read, not saved: this system cannot run it.
TEST(ActionEditView, anAppleScriptActionOpensToBeRead)
{
    bool saved = false;
    ActionEditView editor(
        action("Old", CustomAction::Kind::appleScript), [&](const CustomAction&) { saved = true; });
    auto* body = editor.findChild<QPlainTextEdit*>(QStringLiteral("actionBody"));
    auto* save = editor.findChild<QPushButton*>(QStringLiteral("actionSave"));
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(body->toPlainText(), QStringLiteral("ls {path}"));
    EXPECT_FALSE(saved);
}

// The tab lists the stored actions by name, adds a saved new one at the end of the stored list,
// replaces an edited one in place and deletes without asking; the menus then read the new list, an
// AppleScript action disabled with its reason.
TEST(ScriptingSettingsTab, actionsAreListedSavedInPlaceAndDeleted)
{
    const auto restore = keepStoredActions();
    const CustomAction ten = action("Item 10");
    const CustomAction two = action("Item 2");
    const CustomAction script = action("Script", CustomAction::Kind::appleScript);
    Preferences::shared().setCustomActions({ten, two, script});
    ScriptingSettingsTab tab;
    tab.refreshScriptingState();
    EXPECT_EQ(tab.actions(), (QList<CustomAction> {ten, two, script}));
    QStringList listed;
    for (const CustomAction& each : sortedCustomActions(tab.actions()))
        listed << each.name;
    EXPECT_EQ(listed, (QStringList {"Item 2", "Item 10", "Script"}));

    CustomAction edited = two;
    edited.body = QStringLiteral("echo {name}");
    tab.storeEditedAction(edited);
    const CustomAction added = action("");
    tab.storeEditedAction(added);
    EXPECT_EQ(Preferences::shared().customActions(), (QList<CustomAction> {ten, edited, script, added}));
    tab.deleteCustomAction(ten);
    EXPECT_EQ(Preferences::shared().customActions(), (QList<CustomAction> {edited, script, added}));

    QMenu menu;
    EXPECT_TRUE(fillCustomActionsMenu(&menu, 1, Command::runAction, nullptr));
    const QList<QAction*> items = menu.actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Script"));
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_EQ(items[2]->toolTip(), CustomAction::cannotRunReason());
}

// Install… runs its work once however often it is pressed while busy; a dismissed authentication
// (no text) shows no alert, and the row shows what is on disk afterwards.
TEST(ScriptingSettingsTab, theLauncherRunsOneTaskAtATimeAndADismissalSaysNothing)
{
    TempDir bin;
    const QString launcher = bin.filePath(QStringLiteral("arvenzo"));
    ScriptingSettingsTab tab;
    tab.setLauncherPath(launcher);
    tab.refreshScriptingState();
    EXPECT_FALSE(tab.isLauncherInstalled());
    std::atomic<int> runs = 0;
    std::atomic<bool> release = false;
    tab.setLauncherWork([&](bool install) -> std::optional<QString> {
        ++runs;
        while (!release)
            QThread::msleep(5);
        if (install)
            bin.write(QStringLiteral("arvenzo"), "#!/bin/sh\n");
        return std::nullopt;
    });
    auto* button = tab.findChild<QPushButton*>(QStringLiteral("launcherButton"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(tab.isLauncherBusy());
    EXPECT_FALSE(button->isEnabled());
    tab.runLauncherTask(true);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !tab.isLauncherBusy(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(tab.isLauncherInstalled());
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(),
        [](QWidget* widget) { return widget->objectName() == u"launcherError" && widget->isVisible(); }));
}
