#pragma once

#include "model/prefs/MenuOrderItem.h"
#include "views/menus/MenuRegistry.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QMenu;
class ValidatingMenu;

// Builds a view's context menu from the registry when it is asked for: the user's order (completed
// against the registry), the entries that belong to the menu and apply, their items, the groups' submenus,
// the Alt alternates, tidy separators and the hint row. Nothing is kept between menus. Main thread.

// The menu for `context` in `order` (the stored order when none); none when nothing applies, for a
// file view's empty space while searching and for an unreadable folder. The caller owns the menu.
ValidatingMenu* makeContextMenu(
    const MenuContext& context, const std::optional<QList<MenuOrderItem>>& order = std::nullopt);

// The items of one menu level (`parent` empty for the top level), owned by `owner`.
QList<QAction*> buildMenuItems(
    const QString& parent, const MenuContext& context, const QList<MenuOrderItem>& order, QMenu& owner);

// The order the menus and the order editor work with: the stored items the registry can place (a
// repeated id keeps its first place), and every other entry next to its table neighbour with its defaults.
QList<MenuOrderItem> completeMenuOrder(const QList<MenuOrderItem>& order);
// The stored items this registry cannot place (written by another version, or undecodable), which a
// save keeps after the edited order.
QList<MenuOrderItem> unknownMenuOrderItems(const QList<MenuOrderItem>& order);

// What the order editor shows for an entry: its title, picture and whether it opens a submenu.
struct MenuOrderItemTitle
{
    QString title;
    QIcon icon;
    bool hasSubmenu = false;
};
std::optional<MenuOrderItemTitle> menuOrderItemTitle(const MenuEntry& entry);

// The visible items of a menu, in order: each item's identifier (its entry id), "-" for separators.
QStringList shownMenuIds(const QMenu& menu);
