#include "app/AppMenus.h"

#include "app/HelpCommands.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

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

} // namespace

void completeMenuBar(QMenuBar& bar, const std::function<void()>& quit)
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
    QAction* quitItem = file->addAction(QCoreApplication::translate("AppMenus", "Quit"));
    quitItem->setShortcut(QKeySequence::Quit);
    quitItem->setMenuRole(QAction::QuitRole);
    QObject::connect(quitItem, &QAction::triggered, quitItem, [quit] {
        if (quit)
            quit();
    });

    auto* help = new QMenu(QCoreApplication::translate("AppMenus", "&Help"), &bar);
    HelpCommands::fillHelpMenu(*help);
    bar.addMenu(help);
}
