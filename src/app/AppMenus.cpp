#include "app/AppMenus.h"

#include "app/HelpCommands.h"
#include "model/commands/ShortcutTable.h"
#include "model/tools/GitRepo.h"
#include "platform/DispatchQueue.h"
#include "settings/SettingsWindow.h"
#include "views/menus/SourceControlMenu.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {

const char* completedProperty = "arvenzoMenusCompleted";

QMenu* menuTitled(QMenuBar& bar, const QString& plainTitle)
{
    for (QAction* action : bar.actions()) {
        QString title = action->text();
        title.remove(u'&');
        if (action->menu() && title == plainTitle)
            return action->menu();
    }
    return nullptr;
}

// Shows the Source Control menu once git answered, asked off the interface thread (the answer is
// found once per process, so the menu never comes and goes during a run). The start asks first
// thing, so the first window's bar usually has the answer, and the menu, from its first frame.
void showWhenGitRuns(QAction* menuItem)
{
    if (const std::optional<bool> known = gitAvailableIfKnown()) {
        menuItem->setVisible(*known);
        return;
    }
    menuItem->setVisible(false);
    DispatchQueue::global().async([item = QPointer<QAction>(menuItem)] {
        const bool available = gitAvailable();
        DispatchQueue::main().async([item, available] {
            if (item)
                item->setVisible(available);
        });
    });
}

} // namespace

void completeMenuBar(QMenuBar& bar)
{
    if (bar.property(completedProperty).toBool())
        return;
    bar.setProperty(completedProperty, true);

    QMenu* file = menuTitled(bar, QCoreApplication::translate("AppMenus", "File"));
    if (!file) {
        file = new QMenu(QCoreApplication::translate("AppMenus", "&File"), &bar);
        bar.insertMenu(bar.actions().value(0), file);
    }
    file->addSeparator();
    QAction* quitItem = file->addAction(Commands::title(Command::quit));
    quitItem->setShortcuts(ShortcutTable::shortcuts(Command::quit));
    quitItem->setMenuRole(QAction::QuitRole);
    ValidatingMenu::markOffered(quitItem, Command::quit);
    QObject::connect(quitItem, &QAction::triggered, quitItem, [] { requestApplicationQuit(); });

    // Preferences end the Edit menu, as on the common desktops.
    if (QMenu* edit = menuTitled(bar, QCoreApplication::translate("FileEditMenus", "Edit"))) {
        edit->addSeparator();
        QAction* preferences = edit->addAction(Commands::title(Command::preferences));
        preferences->setObjectName(QStringLiteral("preferences"));
        preferences->setShortcuts(ShortcutTable::shortcuts(Command::preferences));
        preferences->setMenuRole(QAction::PreferencesRole);
        ValidatingMenu::markOffered(preferences, Command::preferences);
        QObject::connect(preferences, &QAction::triggered, preferences,
            [] { QTimer::singleShot(0, [] { SettingsWindow::showWindow(); }); });
    }

    // Its commands act on the tab the responder chain reaches: the current tab of the active window.
    auto* sourceControl = new ValidatingMenu(sourceControlMenuTitle(), &bar);
    fillSourceControlMenu(*sourceControl);
    QMenu* windowMenu = menuTitled(bar, QCoreApplication::translate("AppMenus", "Window"));
    QAction* sourceControlItem
        = windowMenu ? bar.insertMenu(windowMenu->menuAction(), sourceControl) : bar.addMenu(sourceControl);
    showWhenGitRuns(sourceControlItem);

    auto* help = new QMenu(QCoreApplication::translate("AppMenus", "&Help"), &bar);
    HelpCommands::fillHelpMenu(*help);
    // The application menu of other desktops has no bar of its own here: About opens Help.
    QAction* first = help->actions().value(0);
    auto* about = new QAction(Commands::title(Command::about), help);
    help->insertAction(first, about);
    help->insertSeparator(first);
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    ValidatingMenu::markOffered(about, Command::about);
    QObject::connect(
        about, &QAction::triggered, about, [] { QTimer::singleShot(0, [] { AboutWindow::show(); }); });
    bar.addMenu(help);
}
