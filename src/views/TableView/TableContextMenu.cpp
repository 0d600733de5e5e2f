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
#include "views/menus/CompressMenu.h"
#include "views/menus/CustomActionsMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "views/menus/ShortcutTable.h"
#include "views/sidebar/SidebarMenus.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

// What an entry of the menu is: a command, or one of the parts that are made otherwise.
enum class TableMenuPart : quint8 {
    command,
    separator,
    openWith,
    links,
    linksAlternate,
    tagRow,
    textTags,
    compress,
    actions
};

struct TableMenuEntry
{
    TableMenuPart part;
    Command command;
    const char* title;
    // Shown for the folder itself (a menu on empty space), for items, or both.
    bool forFolder;
    bool forItems;
    // Replaces the entry before it while Alt is held.
    bool alternate = false;
};

constexpr TableMenuEntry separatorEntry {TableMenuPart::separator, Command::nothing, "", true, true};

TableMenuEntry commandEntry(
    Command command, const char* title, bool forFolder, bool forItems, bool alternate = false)
{
    return {TableMenuPart::command, command, title, forFolder, forItems, alternate};
}

TableMenuEntry partEntry(
    TableMenuPart part, const char* title, bool forFolder, bool forItems, bool alternate = false)
{
    return {part, Command::nothing, title, forFolder, forItems, alternate};
}

// The object name of a part made otherwise than from a command.
QString partName(TableMenuPart part)
{
    switch (part) {
    case TableMenuPart::openWith:
        return QStringLiteral("openWith");
    case TableMenuPart::links:
        return QStringLiteral("pasteAsLinks");
    case TableMenuPart::linksAlternate:
        return QStringLiteral("pasteAsLinksAlt");
    case TableMenuPart::tagRow:
        return QStringLiteral("tagRow");
    case TableMenuPart::textTags:
        return QStringLiteral("textTags");
    case TableMenuPart::actions:
        return QStringLiteral("actions");
    default:
        return {};
    }
}

// The entries in menu order.
const QList<TableMenuEntry>& tableMenuEntries()
{
    using P = TableMenuPart;
    static const QList<TableMenuEntry> entries {
        commandEntry(Command::open, QT_TRANSLATE_NOOP("TableContextMenu", "Open"), false, true),
        partEntry(P::openWith, QT_TRANSLATE_NOOP("TableContextMenu", "Open With"), true, true),
        commandEntry(
            Command::openNewWin, QT_TRANSLATE_NOOP("TableContextMenu", "Open in New Window"), false, true),
        commandEntry(
            Command::openNewTab, QT_TRANSLATE_NOOP("TableContextMenu", "Open in New Tab"), false, true),
        commandEntry(Command::revealHere, QT_TRANSLATE_NOOP("TableContextMenu", "Show in Enclosing Folder"),
            false, true),
        commandEntry(Command::revealInNewWindow,
            QT_TRANSLATE_NOOP("TableContextMenu", "Containing Folder in New Window"), false, true),
        commandEntry(Command::revealInNewTab,
            QT_TRANSLATE_NOOP("TableContextMenu", "Containing Folder in New Tab"), false, true),
        separatorEntry,
        commandEntry(Command::newDir, QT_TRANSLATE_NOOP("TableContextMenu", "New Folder"), true, false),
        commandEntry(Command::newDirAndMove,
            QT_TRANSLATE_NOOP("TableContextMenu", "New Folder with Selection"), false, true),
        commandEntry(Command::newFile, QT_TRANSLATE_NOOP("TableContextMenu", "New File..."), true, false),
        separatorEntry,
        commandEntry(Command::rename, QT_TRANSLATE_NOOP("TableContextMenu", "Rename..."), false, true),
        commandEntry(Command::duplicate, QT_TRANSLATE_NOOP("TableContextMenu", "Duplicate"), false, true),
        // With the "Compress to" submenu after it.
        partEntry(P::compress, "", false, true),
        commandEntry(Command::unarchive, QT_TRANSLATE_NOOP("TableContextMenu", "Extract"), false, true),
        separatorEntry,
        commandEntry(Command::cut, QT_TRANSLATE_NOOP("TableContextMenu", "Cut"), false, true),
        commandEntry(Command::copy, QT_TRANSLATE_NOOP("TableContextMenu", "Copy"), false, true),
        commandEntry(
            Command::copyAsPath, QT_TRANSLATE_NOOP("TableContextMenu", "Copy as Path"), false, true, true),
        commandEntry(Command::paste, QT_TRANSLATE_NOOP("TableContextMenu", "Paste"), true, true),
        commandEntry(
            Command::moveItemHere, QT_TRANSLATE_NOOP("TableContextMenu", "Move Item Here"), true, true, true),
        commandEntry(
            Command::pasteIntoDir, QT_TRANSLATE_NOOP("TableContextMenu", "Paste into Folder"), false, true),
        partEntry(P::links, "", true, true),
        partEntry(P::linksAlternate, "", true, true, true),
        separatorEntry,
        commandEntry(Command::trash, QT_TRANSLATE_NOOP("TableContextMenu", "Move to Trash"), false, true),
        commandEntry(
            Command::rm, QT_TRANSLATE_NOOP("TableContextMenu", "Delete Immediately..."), false, true, true),
        commandEntry(Command::putBack, QT_TRANSLATE_NOOP("TableContextMenu", "Put Back"), false, true),
        separatorEntry,
        commandEntry(
            Command::addToFav, QT_TRANSLATE_NOOP("TableContextMenu", "Add to Favorites"), false, true),
        separatorEntry,
        partEntry(P::tagRow, "", false, true),
        partEntry(P::textTags, QT_TRANSLATE_NOOP("TableContextMenu", "Text Tags & Ratings"), false, true),
        separatorEntry,
        commandEntry(
            Command::calculate, QT_TRANSLATE_NOOP("TableContextMenu", "Calculate Folder Size"), false, true),
        commandEntry(Command::revealInFinder, QT_TRANSLATE_NOOP("TableContextMenu", "Show in File Manager"),
            true, true),
        commandEntry(
            Command::terminal, QT_TRANSLATE_NOOP("TableContextMenu", "Open in Terminal"), true, true),
        separatorEntry,
        partEntry(P::actions, "", true, true),
    };
    return entries;
}

bool tableEntryMakesLinks(const TableMenuEntry& entry)
{
    return entry.part == TableMenuPart::links || entry.part == TableMenuPart::linksAlternate;
}

// The entries that need files on the clipboard, and those that also need no Cut waiting.
bool tableEntryNeedsFiles(const TableMenuEntry& entry)
{
    if (tableEntryMakesLinks(entry))
        return true;
    return entry.part == TableMenuPart::command
        && (entry.command == Command::paste || entry.command == Command::moveItemHere
            || entry.command == Command::pasteIntoDir);
}

// Extract is offered for one archive, not shown disabled for every other item.
bool tableMenuOffersExtract(const FileViewHost* table)
{
    return table && table->affectedItems.size() == 1
        && ArchiveFormats::fromUrl(table->affectedItems.first()->url);
}

// The link entry: aliases are not offered on this desktop, so links are symbolic links and the
// alternate entry stays away.
std::optional<Command> tableLinkCommand(TableMenuPart part)
{
    if (part == TableMenuPart::links)
        return Command::pasteAsSymlinks;
    return std::nullopt;
}

// The user's actions are offered where they can change things: not for search results, the Trash, a
// device's listing or the shown query without a selection, and not at all while there are none.
bool tableMenuOffersActions(const FileViewHost* table)
{
    const States* states = table ? table->states() : nullptr;
    if (!states || states->isSearching() || Preferences::shared().customActions().isEmpty())
        return false;
    if (const DirItemPtr& dir = states->currDir(); dir && (dir->isInTrash || dir->isIDevice()))
        return false;
    return !(states->isQuerying && table->affectedItems.isEmpty());
}

// Search and query results: rows from anywhere rather than from one folder.
bool tableMenuShowsManyFolders(const FileViewHost* table)
{
    const States* states = table ? table->states() : nullptr;
    return states && (states->isSearching() || states->isQuerying);
}

} // namespace

TableContextMenu::TableContextMenu(FileViewHost* view)
    : ValidatingMenu(QString(), view->fileViewWidget())
    , m_table(view)
{
    setResponderStart(view->fileViewWidget());
    build();
}

void TableContextMenu::build()
{
    const bool forItems = m_table && !m_table->affectedItems.isEmpty();
    // Paste entries show only while the clipboard offers files, the link entries only while no
    // Cut waits; their titles count the clipboard's items.
    const bool filesOffered = Pasteboard::general().hasFileURL();
    const bool cutWaiting = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    const qsizetype offered = filesOffered ? Pasteboard::general().itemURLs().size() : 0;
    // In the Trash nothing moves to the Trash: Delete Permanently stands on its own, with Put Back.
    const States* shown = m_table ? m_table->states() : nullptr;
    const bool inTrash = shown && shown->currDir() && shown->currDir()->isInTrash;
    QAction* previous = nullptr;
    bool pendingSeparator = false;
    for (const TableMenuEntry& entry : tableMenuEntries()) {
        if (!(forItems ? entry.forItems : entry.forFolder))
            continue;
        QAction* primary = std::exchange(previous, nullptr);
        if ((tableEntryNeedsFiles(entry) && !filesOffered) || (tableEntryMakesLinks(entry) && cutWaiting))
            continue;
        if (entry.part == TableMenuPart::separator) {
            pendingSeparator = !actions().isEmpty();
            continue;
        }
        if (pendingSeparator) {
            addSeparator();
            pendingSeparator = false;
        }
        const TableMenuPart part = tableEntryMakesLinks(entry) ? TableMenuPart::command : entry.part;
        const std::optional<Command> link = tableEntryMakesLinks(entry) ? tableLinkCommand(entry.part) : std::nullopt;
        if (tableEntryMakesLinks(entry) && !link)
            continue;
        const Command command = link.value_or(entry.command);
        const bool isCommand = part == TableMenuPart::command;
        if (isCommand && (command == Command::putBack) != inTrash
            && (command == Command::putBack || command == Command::trash))
            continue;
        QString title = tr(entry.title);
        if (isCommand && command == Command::rm && inTrash)
            title = tr("Delete Permanently");
        if (part == TableMenuPart::command) {
            if (command == Command::moveItemHere && offered > 1)
                title = tr("Move Items Here");
            else if (command == Command::pasteAsSymlinks)
                title = offered == 1 ? tr("Paste as Symlink") : tr("Paste as Symlinks");
            else if (command == Command::pasteAsAliases)
                title = offered == 1 ? tr("Paste as Alias") : tr("Paste as Aliases");
        }
        if (part == TableMenuPart::tagRow || part == TableMenuPart::textTags) {
            // Tags change items; search results take none.
            FileViewHost* table = m_table;
            if (!table || !table->states() || table->states()->isSearching())
                continue;
            QAction* item = part == TableMenuPart::tagRow
                ? makeTagRow(table, this)
                : makeTextTagsMenu(table, title, this)->menuAction();
            item->setObjectName(partName(part));
            addAction(item);
            continue;
        }
        if (part == TableMenuPart::compress) {
            previous = CompressMenu::addCompressItems(*this, m_table->fileViewWidget());
            continue;
        }
        if (part == TableMenuPart::actions) {
            if (!tableMenuOffersActions(m_table))
                continue;
            auto* holder = new QAction(standaloneString("Actions", QStringLiteral("Actions")), this);
            holder->setData(int(ActionsTag));
            holder->setObjectName(partName(part));
            holder->setEnabled(customActionsMenu(
                holder, m_table->affectedItems.size(), Command::runAction, this, m_table->fileViewWidget()));
            addAction(holder);
            continue;
        }
        if (part == TableMenuPart::openWith) {
            QList<QUrl> urls;
            if (m_table) {
                for (const FileItemPtr& item : std::as_const(m_table->affectedItems))
                    urls.append(item->url);
            }
            QMenu* submenu = makeOpenWithMenu(urls, this);
            submenu->setTitle(title);
            QAction* item = addMenu(submenu);
            item->setData(int(OpenWithTag));
            item->setObjectName(partName(part));
            continue;
        }
        if (command == Command::unarchive && !tableMenuOffersExtract(m_table))
            continue;
        // Going to an item's folder means something only where the rows come from many folders.
        if ((command == Command::revealHere || command == Command::revealInNewWindow
                || command == Command::revealInNewTab)
            && !tableMenuShowsManyFolders(m_table))
            continue;
        // Offered for folders only, not shown disabled for files.
        if (command == Command::calculate
            && !(m_table
                && validateFileCommand(command,
                    FileCommandFacts::of(m_table->affectedItems, m_table->states(), m_table->isEditing))))
            continue;
        QAction* item = addCommand(title, command);
        item->setObjectName(Commands::name(command));
        if (command == Command::calculate) {
            // The table's own key for it, shown here; it also works while the menu is open.
            item->setShortcut(QKeySequence(Qt::Key_Equal));
            item->setShortcutContext(Qt::WidgetShortcut);
        }
        previous = item;
        if (entry.alternate && primary && !(command == Command::rm && inTrash)) {
            m_alternates.append(qMakePair(QPointer<QAction>(primary), QPointer<QAction>(item)));
            item->setVisible(false);
        }
    }
}

QStringList TableContextMenu::shownCommands() const
{
    QStringList shown;
    for (QAction* item : actions()) {
        if (!item->isVisible())
            continue;
        if (item->isSeparator())
            shown.append(QStringLiteral("-"));
        else
            shown.append(item->objectName());
    }
    return shown;
}

void TableContextMenu::showAlternates(bool shown)
{
    for (const auto& [primary, alternate] : std::as_const(m_alternates)) {
        if (primary)
            primary->setVisible(!shown);
        if (alternate)
            alternate->setVisible(shown);
    }
}

void TableContextMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        showAlternates(true);
    ValidatingMenu::keyPressEvent(event);
}

void TableContextMenu::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        showAlternates(false);
    ValidatingMenu::keyReleaseEvent(event);
}

QAction* TableContextMenu::makeTagRow(FileViewHost* table, QMenu* menu)
{
    auto* row = new QWidgetAction(menu);
    auto* holder = new QWidget(menu);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(12, 2, 8, 2);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(tr("Tags: "), holder));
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
        QPointer<States> states = table->states();
        connect(button, &QToolButton::clicked, menu, [menu, states, items, number, allHave] {
            if (states) {
                QList<ColorTagChange> changes;
                for (const FileItemPtr& item : items)
                    changes.append(ColorTagChange {item->url, !allHave, std::nullopt});
                FileItem::changeColorTag(changes, number, *states);
            }
            menu->close();
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    row->setDefaultWidget(holder);
    return row;
}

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
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction* newTag = menu->addItem(
        tr("Add Text Tag..."),
        [alive, target, items] {
            if (!alive)
                return;
            target->affectedItems = items;
            target->performAction(Command::newTextTag, {});
        },
        [alive, target] { return alive && target->validateAction(Command::newTextTag); });
    newTag->setObjectName(Commands::name(Command::newTextTag));
    menu->addSeparator();
    for (int stars = 0; stars <= 5; ++stars) {
        const bool allHave = std::all_of(
            items.cbegin(), items.cend(), [&](const FileItemPtr& item) { return item->starRating == stars; });
        const QString label = stars == 0 ? tr("No Rating")
                                         : QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
        QAction* item = menu->addItem(
            label, [states, items, stars] { FileViewHost::rateItems(states, items, stars); }, {},
            [allHave] { return allHave; });
        item->setObjectName(QStringLiteral("rating%1").arg(stars));
        // The key is shown here; the File menu's own items take it while menus are closed.
        item->setShortcut(ShortcutTable::shortcut(Commands::rating(stars)));
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    return menu;
}
