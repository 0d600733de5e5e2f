#include "app/FileEditMenus.h"

#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/ThemeIcons.h"
#include "views/menus/MenuKeyItems.h"
#include "views/menus/ShortcutTable.h"
#include "views/menus/ValidatingMenu.h"

#include <QCoreApplication>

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
    file->addMenu(newFile)->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("doc.badge.plus"))));
    QAction* open = command(*file, "Open", "open", "arrow.up.forward");
    keys->addAlternate(open, command(*file, "Open in New Window", "openNewWin", "arrow.up.forward.rectangle"));
    command(*file, "Open in New Tab", "openNewTab", "arrow.up.forward.square.on.square");
    file->addSeparator();
    command(*file, "Close Tab", "closeTab");
    QAction* close = command(*file, "Close Window", "closeWindow", "xmark");
    keys->addAlternate(close, command(*file, "Close All Windows", "closeAllWindows", "xmark"));
    file->addSeparator();
    QAction* trash = command(*file, "Move to Trash", "trash", "trash");
    keys->addAlternate(trash, command(*file, "Delete Permanently", "rm", "trash.fill"));
    hiddenCommand(*file, *keys, "Move to Trash", "trash");
    hiddenCommand(*file, *keys, "Delete Permanently", "rm");
    file->addSeparator();
    command(*file, "Rename", "rename", "pencil");
    command(*file, "Duplicate", "duplicate", "rectangle.portrait.on.rectangle.portrait");
    command(*file, "Touch", "touch", "hand.point.up");
    file->addSeparator();
    command(*file, "Open Terminal", "terminal", "terminal");
    file->addSeparator();
    command(*file, "Find", "find", "magnifyingglass");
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
    command(*edit, "Paste as Aliases", "pasteAsAliases", "alias");
    command(*edit, "Delete", "delete:", "delete.left");
    QAction* all = command(*edit, "Select All", "selectAll:", "checkmark.circle");
    keys->addAlternate(all, command(*edit, "Deselect All", "deselAll:", "character.textbox"));
    return edit;
}

} // namespace FileEditMenus
