/*
 * Builds the context menu for a file view and lets the view validate and run its entries. The
 * view's affectedItems list ties the steps together: it is read when the menu is built and again
 * as entries are validated, so it must hold the menu's target before the first step. Validation
 * also refreshes titles, check marks and submenus, and a chosen command goes out through
 * CommandRouter.
 */
#include "views/common/FileViewContextMenu.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/common/FileCommands.h"
#include "views/common/FileItemValidation.h"
#include "views/common/FileView.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/TagMenuView.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The state an item of a check list shows for the affected items (a flag each): on when all carry
// it, a dash when some do.
void showShare(QAction* item, const QList<bool>& flags)
{
    const qsizetype of = flags.size();
    const qsizetype having = flags.count(true);
    item->setCheckable(true);
    // An empty list would pass the equality as 0 == 0, hence the size test. With three flags,
    // three true give a check mark, two true give the dash and no check mark.
    item->setChecked(of > 0 && having == of);
    item->setIcon(having > 0 && having < of
            ? ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("minus")))
            : QIcon());
}

} // namespace

// The caller owns the returned menu; FileViewController deletes it after exec returns.
ValidatingMenu* makeFileViewContextMenu(FileView* view, Surface surface)
{
    return makeContextMenu(
        MenuContext::forItems(surface, view->affectedItems, view->states(), view->fileViewWidget()));
}

bool FileView::validateMenuItem(QAction* item)
{
    // Empty for entries known only by a numeric tag: every comparison below then fails and the
    // switch decides.
    const std::optional<Command> command = ValidatingMenu::commandOf(item);
    if (command == Command::toggleTag) {
        // One inner list per affected item, so an item without color tags still counts as one that
        // lacks them.
        QList<QList<int>> numbers;
        for (const FileItemPtr& each : std::as_const(affectedItems))
            numbers.append(each->colorTagNumbers());
        setTagRowStates(item, numbers);
    } else if (command == Command::toggleTextTag) {
        const QString tag = ValidatingMenu::argumentOf(item).toString();
        showShare(item, fileItemTextTagFlags(affectedItems, tag));
    } else if (const std::optional<int> stars = command ? Commands::starsOf(*command) : std::nullopt) {
        // The branch tests whether a value is present, so a star count of 0 would get here too.
        showShare(item, fileItemFieldTags(affectedItems, *stars));
    } else if (command == Command::pasteAsSymlinks || command == Command::moveItemHere) {
        // The titles count the clipboard's items.
        const bool one = Pasteboard::general().hasFileURL() && Pasteboard::general().itemURLs().size() == 1;
        // An empty clipboard, or one without file URLs, gets the plural title.
        item->setText(command == Command::moveItemHere
                ? (one ? QCoreApplication::translate("TableContextMenu", "Move Item Here")
                       : QCoreApplication::translate("TableContextMenu", "Move Items Here"))
                : (one ? QCoreApplication::translate("TableContextMenu", "Paste as Symlink")
                       : QCoreApplication::translate("TableContextMenu", "Paste as Symlinks")));
    }
    // The branches above only change how the entry looks; its validity is the router's answer.
    if (command)
        return CommandRouter::validate(*command, fileViewWidget());
    switch (ValidatingMenu::tagOf(item)) {
    case 2: {
        // The items, or the shown folder on empty space.
        QList<QUrl> urls = fileItemURLs(affectedItems);
        if (urls.isEmpty() && !shownFolderURL().isEmpty())
            urls.append(shownFolderURL());
        QMenu* old = item->menu();
        QMenu* menu = makeOpenWithMenu(urls, qobject_cast<QWidget*>(item->parent()));
        menu->setTitle(item->text());
        item->setMenu(menu);
        // The action does not own its submenu, so each validation must dispose of the previous
        // one, after the replacement is set.
        if (old)
            old->deleteLater();
        return true;
    }
    case 3:
        // No sharing services on this desktop.
        return false;
    case 4:
        return states() && !states()->isSearching();
    case CompressMenu::compressToTag:
        return validateAction(Command::compress);
    case 7:
        return validateAction(Command::newFile);
    case 8:
        return customActionsMenu(item, affectedItems.size(), Command::runAction,
            qobject_cast<QWidget*>(item->parent()), fileViewWidget());
    default:
        return false;
    }
}

void FileView::performMenuItem(Command command, QAction* item)
{
    // The same widget is passed as in validation, so both start from the same view.
    CommandRouter::sendAction(command, ValidatingMenu::argumentOf(item), fileViewWidget());
}
