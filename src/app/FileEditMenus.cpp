#include "app/FileEditMenus.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/ThemeIcons.h"
#include "views/TableView/MyTableView.h"
#include "views/TableView/TableContextMenu.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "views/menus/ShortcutTable.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FileEditMenus", text);
}

QAction* command(ValidatingMenu& menu, const char* title, const char* action, const char* symbol = nullptr)
{
    QAction* item = menu.addCommand(tr(title), QString::fromLatin1(action));
    if (symbol)
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol))));
    return item;
}

QAction* hiddenCommand(ValidatingMenu& menu, MenuKeyItems& keys, const char* title, const char* action)
{
    QAction* item = menu.addCommand(tr(title), QString::fromLatin1(action));
    item->setShortcut(ShortcutTable::hiddenShortcut(QString::fromLatin1(action)));
    keys.addHidden(item);
    return item;
}

// "Undo Move of 3 Items" while the key window can undo it, else plain "Undo".
QString undoTitle(const char* plain, bool redo)
{
    const States* key = keyWindowStates();
    const QString name = !key ? QString() : redo ? key->undoManager.redoActionName() : key->undoManager.undoActionName();
    return name.isEmpty() ? tr(plain) : tr(plain) + u' ' + name;
}

// The table the File menu's item commands go to (the focused one, as the router finds it), with its
// selection as the items acted on; none when the focus is elsewhere or the table shows search results.
MyTableView* tableForItemMenus()
{
    auto* table = dynamic_cast<MyTableView*>(CommandRouter::targetForAction(QStringLiteral("open")));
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

// The items whose content follows the selection of the focused table: Open With, the colour-tag row
// and Text Tags & Ratings, made anew each time the menu opens.
void addItemMenus(ValidatingMenu& file, MenuKeyItems& keys, QAction* openWithBefore, QAction* tagsBefore)
{
    // The items belong to the menu; their submenus are replaced at each opening.
    const QString openWithTitle = tr("Open With");
    auto* openWithItem = new QAction(&file);
    openWithItem->setObjectName(QStringLiteral("openWith"));
    openWithItem->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("arrow.up.forward.app"))));
    replaceSubmenu(openWithItem, nullptr, openWithTitle, &file);
    file.insertAction(openWithBefore, openWithItem);

    auto* tagRow = new QAction(tr("Tags: "), &file);
    tagRow->setObjectName(QStringLiteral("tagRow"));
    file.insertAction(tagsBefore, tagRow);
    const QString textTagsTitle = tr("Text Tags & Ratings");
    auto* textTagsItem = new QAction(&file);
    textTagsItem->setObjectName(QStringLiteral("textTags"));
    replaceSubmenu(textTagsItem, nullptr, textTagsTitle, &file);
    file.insertAction(tagsBefore, textTagsItem);
    file.insertSeparator(tagsBefore);
    // The rating keys work while the menus are closed; Text Tags & Ratings shows them.
    for (int stars = 0; stars <= 5; ++stars) {
        auto* rate = new QAction(tr("Rating %1").arg(stars), &file);
        rate->setObjectName(QStringLiteral("ratingKey%1").arg(stars));
        rate->setShortcut(ShortcutTable::shortcut(QStringLiteral("setRating:%1").arg(stars)));
        QObject::connect(rate, &QAction::triggered, &file, [stars] {
            if (MyTableView* table = tableForItemMenus())
                TableContextMenu::rateItems(table, table->affectedItems, stars);
        });
        file.insertAction(tagsBefore, rate);
        keys.addHidden(rate);
    }

    auto row = std::make_shared<QPointer<QAction>>(tagRow);
    QObject::connect(&file, &QMenu::aboutToShow, &file, [&file, row, openWithItem, textTagsItem, openWithTitle, textTagsTitle] {
        MyTableView* table = tableForItemMenus();
        QList<QUrl> urls;
        if (table) {
            for (const FileItemPtr& item : std::as_const(table->affectedItems))
                urls << item->url;
        }
        replaceSubmenu(openWithItem, table ? makeOpenWithMenu(urls, &file) : nullptr, openWithTitle, &file);
        replaceSubmenu(textTagsItem, table ? TableContextMenu::makeTextTagsMenu(table, textTagsTitle, &file) : nullptr,
            textTagsTitle, &file);

        // The row's buttons show the colours every selected item has.
        QAction* fresh = table ? TableContextMenu::makeTagRow(table, &file) : new QAction(tr("Tags: "), &file);
        fresh->setObjectName(QStringLiteral("tagRow"));
        fresh->setText(tr("Tags: "));
        fresh->setEnabled(table != nullptr);
        if (QAction* old = *row) {
            file.insertAction(old, fresh);
            file.removeAction(old);
            old->deleteLater();
        }
        *row = fresh;
    });
}

} // namespace

namespace FileEditMenus {

ValidatingMenu* makeFileMenu(QWidget* parent)
{
    auto* file = new ValidatingMenu(tr("&File"), parent);
    auto* keys = new MenuKeyItems(*file);
    command(*file, "New Window", "newWindow", "plus.rectangle");
    command(*file, "New Tab", "newTab", "plus.square.on.square");
    command(*file, "New Folder...", "newFolder", "folder.badge.plus");
    command(*file, "New Folder with Selection...", "newDirAndMove", "square.grid.3x1.folder.badge.plus");
    auto* newFile = new ValidatingMenu(tr("New File"), file);
    command(*newFile, "New Empty File...", "newFile", "doc.badge.plus");
    command(*newFile, "New File from Clipboard...", "newClipboardFile", "clipboard");
    newFile->addSeparator();
    NewDocumentMenu::followEntries(*newFile);
    file->addMenu(newFile)->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("doc.badge.plus"))));
    QAction* open = command(*file, "Open", "open", "arrow.up.forward");
    keys->addAlternate(open, command(*file, "Open in New Window", "openNewWin", "arrow.up.forward.rectangle"));
    command(*file, "Open in New Tab", "openNewTab", "arrow.up.forward.square.on.square");
    QAction* afterOpen = file->addSeparator();
    command(*file, "Close Tab", "closeTab");
    QAction* close = command(*file, "Close Window", "closeWindow", "xmark");
    keys->addAlternate(close, command(*file, "Close All Windows", "closeAllWindows", "xmark"));
    file->addSeparator();
    QAction* trash = command(*file, "Move to Trash", "trash", "trash");
    keys->addAlternate(trash, command(*file, "Delete Permanently", "rm", "trash.fill"));
    hiddenCommand(*file, *keys, "Move to Trash", "trash");
    hiddenCommand(*file, *keys, "Delete Permanently", "rm");
    // The selected volume: the sidebar's node, or a volume's row in the table.
    command(*file, "Eject", "eject:", "eject");
    file->addSeparator();
    command(*file, "Rename", "rename", "pencil");
    command(*file, "Duplicate", "duplicate", "rectangle.portrait.on.rectangle.portrait");
    command(*file, "Touch", "touch", "hand.point.up");
    CompressMenu::addCompressItems(*file);
    command(*file, "Extract", "unarchive", "arrow.up.archivebox");
    command(*file, "Quick Look", "preview", "eye");
    file->addSeparator();
    // The focused view retitles it "Remove from Favorites" when every item is a favourite already.
    command(*file, "Add to Favorites", "addToFav", "star");
    file->addSeparator();
    QAction* terminal = command(*file, "Open Terminal", "terminal", "terminal");
    file->addSeparator();
    command(*file, "Find", "find", "magnifyingglass");
    addItemMenus(*file, *keys, afterOpen, terminal);
    return file;
}

ValidatingMenu* makeEditMenu(QWidget* parent)
{
    auto* edit = new ValidatingMenu(tr("&Edit"), parent);
    auto* keys = new MenuKeyItems(*edit);
    QAction* undo = command(*edit, "Undo", "undo:", "arrow.uturn.backward");
    QAction* redo = command(*edit, "Redo", "redo:", "arrow.uturn.forward");
    QObject::connect(edit, &QMenu::aboutToShow, edit, [undo, redo] {
        undo->setText(undoTitle("Undo", false));
        redo->setText(undoTitle("Redo", true));
    });
    edit->addSeparator();
    command(*edit, "Cut", "cut:", "scissors");
    QAction* copy = command(*edit, "Copy", "copy:", "doc.on.doc");
    keys->addAlternate(copy, command(*edit, "Copy as Path", "copyAsPath", "doc.viewfinder"));
    QAction* paste = command(*edit, "Paste", "paste:", "doc.on.clipboard");
    keys->addAlternate(paste, command(*edit, "Move Item Here", "moveItemHere", "arrow.forward.page.on.clipboard"));
    command(*edit, "Paste as Symlinks", "pasteAsSymlinks", "symlink");
    command(*edit, "Delete", "delete:", "delete.left");
    QAction* all = command(*edit, "Select All", "selectAll:", "checkmark.circle");
    keys->addAlternate(all, command(*edit, "Deselect All", "deselAll:", "character.textbox"));
    return edit;
}

} // namespace FileEditMenus
