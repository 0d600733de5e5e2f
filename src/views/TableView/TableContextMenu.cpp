/*
 * Builds the context menu of a file view, keeps its items up to date and makes the tag and rating
 * entries for the menu bar. Validation runs per menu item: it first refreshes the item's check
 * mark, title or submenu from the affected items and the clipboard, then returns whether the item
 * is enabled. A chosen command goes through CommandRouter with the view's widget as its target.
 * The tag row and the text tag menu instead capture a copy of the affected items when they are
 * built, so their clicks act on those items even if the selection has changed since.
 */
#include "views/TableView/TableContextMenu.h"

#include "archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "views/fileview/FileCommands.h"
#include "views/fileview/FileViewHost.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "views/menus/ShortcutTable.h"
#include "views/menus/TagMenuView.h"
#include "views/sidebar/SidebarMenus.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

// The state an item of a check list shows for the affected items: on when all carry it, a dash when
// some do.
void showShare(QAction* item, qsizetype having, qsizetype of)
{
    item->setCheckable(true);
    // Without the test for zero an empty selection would compare 0 with 0 and show a check mark.
    item->setChecked(of > 0 && having == of);
    // With 2 of 3 items the entry is unchecked and shows the dash. In the other cases the icon is
    // cleared, because the same action is validated again and would otherwise keep an old dash.
    item->setIcon(having > 0 && having < of ? ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("minus")))
                                            : QIcon());
}

} // namespace

ValidatingMenu* makeFileViewContextMenu(FileViewHost* view, Surface surface)
{
    return makeContextMenu(MenuContext::forItems(surface, view->affectedItems, view->states(), view->fileViewWidget()));
}

// Runs in two stages. The first chain only changes how the item looks; whether it is enabled is
// decided afterwards, by the router for items with a command and by the numeric tag for the rest.
// An item with neither a command nor a known tag is disabled.
bool FileViewHost::validateMenuItem(QAction* item)
{
    const std::optional<Command> command = ValidatingMenu::commandOf(item);
    if (command == Command::toggleTag) {
        // One list of colour numbers per item, so that the row can tell a colour that all items
        // have from one that only some have.
        QList<QList<int>> numbers;
        for (const FileItemPtr& each : std::as_const(affectedItems))
            numbers.append(each->colorTagNumbers());
        setTagRowStates(item, numbers);
    } else if (command == Command::toggleTextTag) {
        const QString tag = ValidatingMenu::argumentOf(item).toString();
        showShare(item,
            std::count_if(affectedItems.cbegin(), affectedItems.cend(),
                [&](const FileItemPtr& each) { return each->tags().contains(tag); }),
            affectedItems.size());
    } else if (const std::optional<int> stars = command ? Commands::starsOf(*command) : std::nullopt) {
        // Counts exact matches, not "at least": for ratings 4, 4 and 2 the four-star entry shows a
        // dash for 2 of 3, and so does the two-star entry for 1 of 3.
        showShare(item,
            std::count_if(affectedItems.cbegin(), affectedItems.cend(),
                [&](const FileItemPtr& each) { return each->starRating == *stars; }),
            affectedItems.size());
    } else if (command == Command::pasteAsSymlinks || command == Command::moveItemHere) {
        // The titles count the clipboard's items.
        const bool one = Pasteboard::general().hasFileURL() && Pasteboard::general().itemURLs().size() == 1;
        // Set on each validation because the clipboard can change between two openings of the
        // menu. An empty clipboard gets the plural title.
        item->setText(command == Command::moveItemHere
                ? (one ? QCoreApplication::translate("TableContextMenu", "Move Item Here")
                       : QCoreApplication::translate("TableContextMenu", "Move Items Here"))
                : (one ? QCoreApplication::translate("TableContextMenu", "Paste as Symlink")
                       : QCoreApplication::translate("TableContextMenu", "Paste as Symlinks")));
    }
    // Items with a command end here, so the tags below matter only for items that carry none.
    if (command)
        return CommandRouter::validate(*command, fileViewWidget());
    switch (ValidatingMenu::tagOf(item)) {
    case 2: {
        // The items, or the shown folder on empty space.
        QList<QUrl> urls;
        for (const FileItemPtr& each : std::as_const(affectedItems))
            urls.append(each->url);
        if (urls.isEmpty() && !shownFolderURL().isEmpty())
            urls.append(shownFolderURL());
        // The submenu is made anew on each validation, as the items may differ. QAction does not
        // own its menu, so the old one must be released here; deleteLater postpones that to the
        // event loop, in case the old menu is still in use during this call.
        QMenu* old = item->menu();
        QMenu* menu = makeOpenWithMenu(urls, qobject_cast<QWidget*>(item->parent()));
        menu->setTitle(item->text());
        item->setMenu(menu);
        if (old)
            old->deleteLater();
        return true;
    }
    case 3:
        // No sharing services on this desktop.
        return false;
    case 4:
        return states() && !states()->isSearching();
    // A submenu's own entry has no command, so it borrows the rule of the command its entries
    // stand for. The next case does the same with newFile.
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

void FileViewHost::performMenuItem(Command command, QAction* item)
{
    CommandRouter::sendAction(command, ValidatingMenu::argumentOf(item), fileViewWidget());
}

// Builds a widget action that holds a label and one button per colour number from 1 to 7. The
// check marks are worked out once, here, so the row has to be made again when the items or their
// tags change.
QAction* TableContextMenu::makeTagRow(FileViewHost* table, QMenu* menu)
{
    auto* row = new QWidgetAction(menu);
    auto* holder = new QWidget(menu);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(12, 2, 8, 2);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(QCoreApplication::translate("TableContextMenu", "Tags: "), holder));
    // A copy of the list, which the click handlers capture as well; it keeps the items alive as
    // long as the buttons exist.
    const QList<FileItemPtr> items = table->affectedItems;
    const QHash<QString, QColor>& colors = TagVocabulary::tagColorByNumberText();
    for (int number = 1; number <= 7; ++number) {
        const QColor color = colors.value(QString::number(number));
        // On when every item has the colour: a click then takes it off all of them, else puts it on all.
        const bool allHave = std::all_of(items.cbegin(), items.cend(),
            [&](const FileItemPtr& item) { return item->colorTags().contains(color); });
        auto* button = new QToolButton(holder);
        button->setObjectName(QStringLiteral("tagButton%1").arg(number));
        button->setCheckable(true);
        button->setChecked(allHave);
        button->setAutoRaise(true);
        button->setIcon(labelSwatch(color, 18));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(TagVocabulary::labelNames().value(number));
        // The window's states may be gone before the menu is. The click then changes nothing and
        // only closes the menu.
        QPointer<States> states = table->states();
        // The captured allHave decides the direction, not the button's own state, which Qt has
        // already flipped when clicked is sent. If 2 of 3 items have the colour, allHave is false
        // and all three get it.
        QObject::connect(button, &QToolButton::clicked, menu, [menu, states, items, number, allHave] {
            if (states) {
                QList<ColorTagChange> changes;
                for (const FileItemPtr& item : items)
                    changes.append(ColorTagChange {item->url, !allHave, std::nullopt});
                FileItem::changeColorTag(changes, number, *states);
            }
            // A button inside a widget action does not close its menu by itself, as an ordinary
            // entry does.
            menu->close();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // The action takes ownership of the holder, and with it of the label and the buttons.
    row->setDefaultWidget(holder);
    return row;
}

// Lists the known text tags, then the entry for a new tag, then the ratings from 0 to 5. As in the
// tag row, marks and actions share one allHave value taken at building time, so a click does what
// the mark suggests.
QMenu* TableContextMenu::makeTextTagsMenu(FileViewHost* target, const QString& title, QWidget* parent)
{
    // "&" would mark a shortcut letter.
    auto* menu = new ValidatingMenu(QString(title).replace(u'&', QStringLiteral("&&")), parent);
    const QList<FileItemPtr> items = target->affectedItems;
    QPointer<States> states = target->states();
    // The view, while it lasts: the File menu keeps these items beyond it.
    QPointer<QWidget> alive = target->fileViewWidget();
    for (const QString& tag : TagVocabulary::allTagNames()) {
        const bool allHave = std::all_of(items.cbegin(), items.cend(),
            [&](const FileItemPtr& item) { return item->tags().contains(tag); });
        // Only the title is escaped: the tag "R&D" is titled "R&&D", while the change and the
        // object name use the tag as it is.
        QAction* item = menu->addItem(
            QString(tag).replace(u'&', QStringLiteral("&&")),
            [states, items, tag, allHave] {
                if (!states)
                    return;
                QList<TextTagChange> changes;
                for (const FileItemPtr& each : items)
                    changes.append(TextTagChange {each->url, !allHave});
                FileItem::changeTextTag(changes, tag, *states);
            },
            {}, [allHave] { return allHave; });
        item->setObjectName(QStringLiteral("textTag:") + tag);
    }
    // Without any tags the menu would otherwise begin with a separator.
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction* newTag = menu->addItem(
        QCoreApplication::translate("TableContextMenu", "Add Text Tag..."),
        [alive, target, items] {
            if (!alive)
                return;
            // The command works on the view's affected items, which may have changed since the
            // menu was built, so the captured ones are put back first. `target` is a plain pointer
            // and may be used only after `alive` has been checked.
            target->affectedItems = items;
            target->performAction(Command::newTextTag, {});
        },
        [alive, target] { return alive && target->validateAction(Command::newTextTag); });
    newTag->setObjectName(Commands::name(Command::newTextTag));
    menu->addSeparator();
    for (int stars = 0; stars <= 5; ++stars) {
        const bool allHave = std::all_of(
            items.cbegin(), items.cend(), [&](const FileItemPtr& item) { return item->starRating == stars; });
        // Always five signs for a rating: 3 gives three filled and two empty stars.
        const QString label = stars == 0 ? QCoreApplication::translate("TableContextMenu", "No Rating")
                                         : QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
        QAction* item = menu->addItem(
            label, [states, items, stars] { FileViewHost::rateItems(states, items, stars); }, {},
            [allHave] { return allHave; });
        item->setObjectName(QStringLiteral("rating%1").arg(stars));
        // The key is shown here; the File menu's own items take it while menus are closed.
        item->setShortcut(ShortcutTable::shortcut(Commands::rating(stars)));
        // In the default window context Qt would find the same key on two actions and treat it as
        // ambiguous, running neither.
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    return menu;
}
