#include "app/FileEditMenus.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/ThemeIcons.h"
#include "views/common/FileView.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/MenuRegistry.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FileEditMenus", text);
}

QAction* command(ValidatingMenu& menu, Command action)
{
    return menu.addCommand(action);
}

QAction* hiddenCommand(ValidatingMenu& menu, MenuKeyItems& keys, Command action)
{
    QAction* item = menu.addCommand(Commands::title(action), action);
    item->setShortcut(ShortcutTable::hiddenShortcut(action));
    keys.addHidden(item);
    return item;
}

// "Undo Move of 3 Items" while the key window can undo it, else plain "Undo".
QString undoTitle(const char* plain, bool redo)
{
    const States* key = keyWindowStates();
    const QString name = !key ? QString()
        : redo                ? key->undoManager.redoActionName()
                              : key->undoManager.undoActionName();
    return name.isEmpty() ? tr(plain) : tr(plain) + u' ' + name;
}

// The file view the File menu's item commands go to (the focused one, as the router finds it), with its
// selection as the items acted on; none when the focus is elsewhere or the view shows search results.
FileView* tableForItemMenus()
{
    auto* table = dynamic_cast<FileView*>(CommandRouter::targetForAction(Command::open));
    if (!table || !table->states() || table->states()->isSearching())
        return nullptr;
    table->affectedItems = table->selectedItems();
    return table->affectedItems.isEmpty() ? nullptr : table;
}

// Swaps `item`'s submenu for `replacement`; none leaves an empty one and disables the item.
void replaceSubmenu(QAction* item, QMenu* replacement, const QString& title, QWidget* parent)
{
    QMenu* old = item->menu();
    item->setMenu(replacement ? replacement : new QMenu(parent));
    // The menu's title becomes the item's text; "&" would mark a shortcut letter.
    item->menu()->setTitle(QString(title).replace(u'&', QStringLiteral("&&")));
    item->setEnabled(replacement != nullptr);
    if (old)
        old->deleteLater();
}

// Puts the registry's item `id` for `context` before `before`, in the place of `old` when given. The tag row
// takes the states of the view's items (filled, hollow or half filled); no view leaves the item off.
QAction* replaceWithEntry(ValidatingMenu& file, QAction* before, QAction* old, const QString& id,
    const MenuContext& context, FileView* view)
{
    const MenuEntry* entry = menuEntry(id);
    QAction* fresh = entry ? entry->make(context, &file) : nullptr;
    if (!fresh)
        fresh = new QAction(&file);
    fresh->setObjectName(id);
    file.adoptItem(fresh, before);
    const bool usable = view && entry && entry->applies(context)
        && (!ValidatingMenu::commandOf(fresh) || view->validateMenuItem(fresh));
    fresh->setEnabled(usable);
    if (old) {
        file.removeAction(old);
        old->deleteLater();
    }
    return fresh;
}

// The items whose content follows the selection of the focused view: Open With, the colour-tag row
// and Text Tags & Ratings, made anew each time the menu opens.
void addItemMenus(ValidatingMenu& file, MenuKeyItems& keys, QAction* openWithBefore, QAction* tagsBefore)
{
    // The items belong to the menu; their submenus are replaced at each opening.
    const QString openWithTitle = tr("Open With");
    auto* openWithItem = new QAction(&file);
    openWithItem->setObjectName(QStringLiteral("openWith"));
    openWithItem->setIcon(
        ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("arrow.up.forward.app"))));
    replaceSubmenu(openWithItem, nullptr, openWithTitle, &file);
    file.insertAction(openWithBefore, openWithItem);

    QAction* tagRow = replaceWithEntry(file, tagsBefore, nullptr, QStringLiteral("tagRow"), {}, nullptr);
    QAction* textTagsItem
        = replaceWithEntry(file, tagsBefore, nullptr, QStringLiteral("textTags"), {}, nullptr);
    file.insertSeparator(tagsBefore);
    // The rating keys work while the menus are closed; Text Tags & Ratings shows them.
    for (int stars = 0; stars <= 5; ++stars) {
        auto* rate = new QAction(tr("Rating %1").arg(stars), &file);
        rate->setObjectName(QStringLiteral("ratingKey%1").arg(stars));
        rate->setShortcut(ShortcutTable::shortcut(Commands::rating(stars)));
        ValidatingMenu::markOffered(rate, Commands::rating(stars));
        QObject::connect(rate, &QAction::triggered, &file,
            [stars] { CommandRouter::sendAction(Commands::rating(stars)); });
        file.insertAction(tagsBefore, rate);
        keys.addHidden(rate);
    }

    auto tags = std::make_shared<std::pair<QPointer<QAction>, QPointer<QAction>>>(tagRow, textTagsItem);
    QObject::connect(&file, &QMenu::aboutToShow, &file, [&file, tags, openWithItem, openWithTitle] {
        FileView* table = tableForItemMenus();
        QList<QUrl> urls;
        if (table) {
            for (const FileItemPtr& item : std::as_const(table->affectedItems))
                urls << item->url;
        }
        replaceSubmenu(openWithItem, table ? makeOpenWithMenu(urls, &file) : nullptr, openWithTitle, &file);
        // The same tag row and text tags as the context menus, for the selection of the focused view.
        const MenuContext context = table ? MenuContext::forItems(Surface::table, table->affectedItems,
                                        table->states(), table->fileViewWidget())
                                          : MenuContext {};
        tags->first
            = replaceWithEntry(file, tags->first, tags->first, QStringLiteral("tagRow"), context, table);
        tags->second
            = replaceWithEntry(file, tags->second, tags->second, QStringLiteral("textTags"), context, table);
    });
}
} // namespace

namespace FileEditMenus {

ValidatingMenu* makeFileMenu(QWidget* parent)
{
    auto* file = new ValidatingMenu(tr("&File"), parent);
    auto* keys = new MenuKeyItems(*file);
    command(*file, Command::newWindow);
    command(*file, Command::newTab);
    command(*file, Command::newFolder);
    command(*file, Command::newDirAndMove);
    auto* newFile = new ValidatingMenu(tr("New File"), file);
    command(*newFile, Command::newFile);
    command(*newFile, Command::newClipboardFile);
    newFile->addSeparator();
    NewDocumentMenu::followEntries(*newFile);
    file->addMenu(newFile)->setIcon(
        ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("doc.badge.plus"))));
    QAction* open = command(*file, Command::open);
    keys->addAlternate(open, command(*file, Command::openNewWin));
    command(*file, Command::openNewTab);
    QAction* afterOpen = file->addSeparator();
    QAction* close = command(*file, Command::closeWindow);
    keys->addAlternate(close, command(*file, Command::closeAllWindows));
    file->addSeparator();
    QAction* trash = command(*file, Command::trash);
    keys->addAlternate(trash, command(*file, Command::rm));
    hiddenCommand(*file, *keys, Command::trash);
    hiddenCommand(*file, *keys, Command::rm);
    // The selected volume: the sidebar's node, or a volume's row in the table.
    command(*file, Command::eject);
    file->addSeparator();
    command(*file, Command::rename);
    command(*file, Command::duplicate);
    command(*file, Command::touch);
    CompressMenu::addCompressItems(*file);
    command(*file, Command::unarchive);
    command(*file, Command::preview);
    file->addSeparator();
    // The focused view retitles it "Remove from Favorites" when every item is a favourite already.
    command(*file, Command::addToFav);
    file->addSeparator();
    QAction* terminal = command(*file, Command::terminal);
    file->addSeparator();
    command(*file, Command::find);
    addItemMenus(*file, *keys, afterOpen, terminal);
    return file;
}

ValidatingMenu* makeEditMenu(QWidget* parent)
{
    auto* edit = new ValidatingMenu(tr("&Edit"), parent);
    auto* keys = new MenuKeyItems(*edit);
    QAction* undo = command(*edit, Command::undo);
    QAction* redo = command(*edit, Command::redo);
    QObject::connect(edit, &QMenu::aboutToShow, edit, [undo, redo] {
        undo->setText(undoTitle("Undo", false));
        redo->setText(undoTitle("Redo", true));
    });
    edit->addSeparator();
    command(*edit, Command::cut);
    command(*edit, Command::cutViaTrash);
    QAction* copy = command(*edit, Command::copy);
    keys->addAlternate(copy, command(*edit, Command::copyAsPath));
    QAction* paste = command(*edit, Command::paste);
    keys->addAlternate(paste, command(*edit, Command::moveItemHere));
    command(*edit, Command::pasteAsSymlinks);
    command(*edit, Command::deleteSelection);
    QAction* all = command(*edit, Command::selectAll);
    keys->addAlternate(all, command(*edit, Command::deselAll));
    return edit;
}

} // namespace FileEditMenus
