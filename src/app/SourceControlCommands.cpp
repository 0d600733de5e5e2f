/*
 * Builds the menu around a shared filler, looking up the key window's state at each fill instead
 * of holding on to one.
 */
#include "app/SourceControlCommands.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "views/menus/SourceControlMenu.h"

#include <QCoreApplication>
#include <QMenu>

namespace SourceControlCommands {

void fillMenu(QMenu& menu, States* states)
{
    fillSourceControlMenu(menu, states);
}

QMenu* makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QCoreApplication::translate("Standalone", "Source Control"), parent);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { fillMenu(*menu, keyWindowStates()); });
    // Filled once here too, so the menu has content before it first opens.
    fillMenu(*menu, keyWindowStates());
    return menu;
}

} // namespace SourceControlCommands
