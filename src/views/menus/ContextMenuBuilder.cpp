/*
 * Turns an ordered list of item ids into the actions of a context menu. makeContextMenu picks the
 * order, buildMenuItems makes one level and calls itself for each group, and the finished actions
 * are then adopted by their menu. Within a level, alternates are paired before the separators are
 * tidied, because tidying deletes actions. completeMenuOrder merges a stored order with the
 * registry's table, and menuOrderItemTitle makes an entry's item for an invented selection just to
 * read its title and icon.
 */
#include "views/menus/ContextMenuBuilder.h"

#include "model/prefs/Preferences.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/OptionHintView.h"
#include "views/menus/ValidatingMenu.h"

#include <QHash>
#include <QSet>
#include <QWidgetAction>

namespace {

const QLatin1String userSeparatorPrefix("sep.custom.");

// What follows the prefix has to differ between user separators, since completeMenuOrder drops a
// repeated id.
bool isUserSeparator(const QString& id)
{
    return id.startsWith(userSeparatorPrefix);
}

bool placeable(const MenuOrderItem& item)
{
    return !item.isUndecoded() && (menuEntry(item.id) || isUserSeparator(item.id));
}

// One item made for a menu level, with what it was made from. The order pointer refers into the
// caller's list, so rows must not outlive that list.
struct BuiltMenuRow
{
    const MenuOrderItem* order;
    // Null for a user separator.
    const MenuEntry* entry;
    QAction* item;
};

bool isSeparatorRow(const BuiltMenuRow& row)
{
    return !row.entry || row.entry->kind == MenuEntryKind::separator;
}

QAction* separatorItem(QObject* owner, const QString& id)
{
    auto* item = new QAction(owner);
    item->setSeparator(true);
    item->setObjectName(id);
    return item;
}

// Alternates never chain: the row after one that became an alternate shows as a normal item.
void assignAlternates(const QList<BuiltMenuRow>& rows, MenuKeyItems& keys)
{
    bool previousBecameAlternate = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const BuiltMenuRow& row = rows.at(i);
        // Works on the rows that were really made, so an alternate pairs with the item shown above
        // it, not with a hidden neighbour in the order. For A, B, C, D with the last three marked
        // alternate, B becomes A's alternate, C stays normal, and D becomes C's.
        const bool becomes = i > 0 && row.order->alternate && row.entry && row.entry->canBeAlternate
            && !isSeparatorRow(row) && !isSeparatorRow(rows.at(i - 1)) && !previousBecameAlternate;
        if (becomes) {
            keys.addAlternate(rows.at(i - 1).item, row.item);
            // Each keeps the keys of its own command (Delete Permanently its Shift+Delete).
            row.item->setProperty("menuAlternate", true);
        }
        previousBecameAlternate = becomes;
    }
}

// Drops leading, repeated and trailing separators: "- A - - B -" becomes "A - B". Dropped actions
// are deleted, so only the returned list may be used afterwards.
QList<QAction*> tidySeparators(const QList<QAction*>& items)
{
    QList<QAction*> tidy;
    for (QAction* item : items) {
        if (item->isSeparator() && (tidy.isEmpty() || tidy.constLast()->isSeparator())) {
            delete item;
            continue;
        }
        tidy.append(item);
    }
    while (!tidy.isEmpty() && tidy.constLast()->isSeparator())
        delete tidy.takeLast();
    return tidy;
}

void addOptionHint(ValidatingMenu& menu, const MenuContext& context)
{
    // The check for an empty menu matters: a hint added there would make makeContextMenu show a
    // menu with nothing but the hint.
    if (Preferences::shared().hideOptionHintForever() || context.place() != MenuPlace::normal
        || !(context.isTree() || context.count >= 1) || menu.isEmpty())
        return;
    menu.addSeparator();
    menu.addAction(makeOptionHintItem(&menu));
}

} // namespace

QList<QAction*> buildMenuItems(
    const QString& parent, const MenuContext& context, const QList<MenuOrderItem>& order, QMenu& owner)
{
    QList<BuiltMenuRow> rows;
    for (const MenuOrderItem& orderItem : order) {
        const MenuEntry* entry = orderItem.isUndecoded() ? nullptr : menuEntry(orderItem.id);
        if (!entry) {
            // User separators exist only at the top level.
            if (parent.isEmpty() && !orderItem.hidden && isUserSeparator(orderItem.id))
                rows.append({&orderItem, nullptr, separatorItem(&owner, orderItem.id)});
            continue;
        }
        // The order is one flat list for all levels, so entries of other levels are skipped here.
        // A group's children are found by their parent id wherever they stand, and only their
        // order among themselves counts.
        if (entry->parent != parent || orderItem.hidden || !entry->surfaces.testFlag(context.surface)
            || !entry->applies(context))
            continue;
        QAction* item = nullptr;
        switch (entry->kind) {
        case MenuEntryKind::command:
            item = entry->make(context, &owner);
            break;
        case MenuEntryKind::separator:
            item = separatorItem(&owner, entry->id);
            break;
        case MenuEntryKind::group: {
            auto* submenu = new ValidatingMenu(QString(), &owner);
            // Children come first: a group with none that apply is left out, and its own item is
            // never made. Deleting the submenu also deletes the children it owns.
            const QList<QAction*> children = buildMenuItems(entry->id, context, order, *submenu);
            if (children.isEmpty()) {
                delete submenu;
                break;
            }
            item = entry->make(context, &owner);
            if (!item) {
                delete submenu;
                break;
            }
            submenu->setTitle(item->text());
            // Without a validator the submenu's items keep the enabled state they were made with.
            submenu->setValidator(entry->autoenablesItems ? context.validator.data() : nullptr);
            for (QAction* child : children)
                submenu->adoptItem(child);
            item->setMenu(submenu);
            break;
        }
        }
        if (!item)
            continue;
        // The entry id becomes the object name, which shownMenuIds reads back.
        item->setObjectName(entry->id);
        if (entry->kind != MenuEntryKind::separator && orderItem.imageVisible == false)
            item->setIconVisibleInMenu(false);
        rows.append({&orderItem, entry, item});
    }
    // Looks at direct children only, because a submenu built above may hold its own MenuKeyItems,
    // which a deeper search could return for this menu.
    auto* keys = owner.findChild<MenuKeyItems*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keys)
        keys = new MenuKeyItems(owner);
    assignAlternates(rows, *keys);
    QList<QAction*> items;
    for (const BuiltMenuRow& row : std::as_const(rows))
        items.append(row.item);
    return tidySeparators(items);
}

ValidatingMenu* makeContextMenu(const MenuContext& context, const std::optional<QList<MenuOrderItem>>& order)
{
    if ((!context.isTree() && context.count == 0 && context.isSearching)
        || context.singleIsUnreadableDirectory)
        return nullptr;
    // A given order is used exactly as it is, so entries missing from it do not appear; only the
    // stored order is completed.
    const QList<MenuOrderItem> used
        = order ? *order : completeMenuOrder(Preferences::shared().contextMenuOrder());
    auto* menu = new ValidatingMenu(QString(), context.validator);
    menu->setValidator(context.validator);
    for (QAction* item : buildMenuItems(QString(), context, used, *menu))
        menu->adoptItem(item);
    addOptionHint(*menu, context);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QList<MenuOrderItem> completeMenuOrder(const QList<MenuOrderItem>& order)
{
    QList<MenuOrderItem> complete;
    QSet<QString> kept;
    for (const MenuOrderItem& item : order) {
        // A repeated id keeps its first place only: the menus never show an item twice.
        if (!placeable(item) || kept.contains(item.id))
            continue;
        complete.append(item);
        kept.insert(item.id);
    }
    // Goes through the table in order, so everything before a missing entry is already placed when
    // its turn comes. With the table A, B, C, D and the stored order D, A, entry B goes after A
    // and C after B, giving D, A, B, C. A missing first entry goes to the front.
    const QList<MenuEntry>& table = menuEntryTable();
    for (qsizetype t = 0; t < table.size(); ++t) {
        const MenuEntry& entry = table.at(t);
        if (kept.contains(entry.id))
            continue;
        qsizetype at = 0;
        for (qsizetype back = t - 1; back >= 0; --back) {
            if (!kept.contains(table.at(back).id))
                continue;
            const QString& neighbour = table.at(back).id;
            for (qsizetype i = 0; i < complete.size(); ++i) {
                if (complete.at(i).id == neighbour) {
                    at = i + 1;
                    break;
                }
            }
            break;
        }
        MenuOrderItem added;
        added.id = entry.id;
        added.hidden = entry.defaultHidden;
        added.alternate = entry.defaultAlternate;
        added.imageVisible = entry.defaultImageVisible;
        complete.insert(at, added);
        kept.insert(entry.id);
    }
    return complete;
}

// The items completeMenuOrder leaves out because they cannot be placed. A dropped repeat of a
// known id is not among them.
QList<MenuOrderItem> unknownMenuOrderItems(const QList<MenuOrderItem>& order)
{
    QList<MenuOrderItem> unknown;
    for (const MenuOrderItem& item : order) {
        if (!placeable(item))
            unknown.append(item);
    }
    return unknown;
}

std::optional<MenuOrderItemTitle> menuOrderItemTitle(const MenuEntry& entry)
{
    if (entry.kind == MenuEntryKind::separator)
        return std::nullopt;
    // An entry's first answer is kept for the rest of the run. A failure is not kept, so the next
    // call tries again.
    static QHash<QString, MenuOrderItemTitle> remembered;
    if (const auto found = remembered.constFind(entry.id); found != remembered.constEnd())
        return *found;
    // The tag row gets a fixed title, without making its item.
    if (entry.id == QLatin1String("tagRow")) {
        const MenuOrderItemTitle title {QObject::tr("Tags: "), {}, false};
        remembered.insert(entry.id, title);
        return title;
    }
    MenuContext sample;
    // The first surface the entry supports, tried in the order list, tree, table, icons.
    sample.surface = entry.surfaces.testFlag(Surface::list) ? Surface::list
        : entry.surfaces.testFlag(Surface::tree)            ? Surface::tree
        : entry.surfaces.testFlag(Surface::table)           ? Surface::table
                                                            : Surface::icons;
    // Stands for one selected folder with a valid clipboard, so that entries which depend on these
    // facts can make their item.
    sample.count = 1;
    sample.hasDirectories = sample.hasDirectoriesOrDirLinks = sample.allAreDirectories = true;
    sample.anyNotSymlink = sample.singleResolvesToDirectory = sample.isClipboardValid = true;
    // A widget, so that submenus made for the sample (which take a widget parent) go with it.
    QWidget owner;
    QAction* item = entry.make(sample, &owner);
    if (!item)
        return std::nullopt;
    // An item with a tag but no command counts as one that opens a submenu, even though the sample
    // has no menu attached to it. Widget rows are excepted.
    const bool holder = !ValidatingMenu::commandOf(item) && ValidatingMenu::tagOf(item) != 0
        && !qobject_cast<QWidgetAction*>(item);
    // Menu texts write a literal ampersand as two: "A && B" is shown as "A & B". Title and icon
    // are copied out here, before the item goes with its owner.
    MenuOrderItemTitle title {item->text().replace(QLatin1String("&&"), QLatin1String("&")), item->icon(),
        entry.kind == MenuEntryKind::group || item->menu() || holder};
    remembered.insert(entry.id, title);
    return title;
}

QStringList shownMenuIds(const QMenu& menu)
{
    QStringList shown;
    // Goes by each action's own visibility, so it can be asked without opening the menu.
    for (const QAction* item : menu.actions()) {
        if (!item->isVisible())
            continue;
        shown.append(item->isSeparator() ? QStringLiteral("-") : item->objectName());
    }
    return shown;
}
