// The sidebar's menus and the actions they send.

#include "views/sidebar/MyOutlineView.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/SystemHelpers.h"
#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "model/network/ConnectedShares.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ClipboardFiles.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/FileOperation.h"
#include "model/operations/FolderPaste.h"
#include "model/operations/TrashContents.h"
#include "model/operations/TrashState.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/SectionSwitches.h"
#include "model/prefs/States.h"
#include "model/prefs/StoredRecords.h"
#include "model/utilities/Localization.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/OpenWithMenu.h"
#include "views/menus/TagMenuView.h"
#include "views/operations/DeleteConfirmation.h"
#include "views/sidebar/SidebarMenus.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// The local item record of a node's folder, for its tags and rating; none on a volume that does not
// answer.
FileItemPtr folderRecordOf(const DirItem& node)
{
    // Returning null here keeps the reads below from waiting on a volume that hangs. The callers
    // take null as "no tags and no rating", so the menu shows such items unchecked.
    if (!node.destinationUrl.isLocalFile() || !volumeIsResponsive(localFilePath(node.destinationUrl)))
        return nullptr;
    // The record is built anew on each call, so a check mark reflects the folder's tags at the
    // moment of validation, at the price of a read for each tag or rating item.
    auto record = std::make_shared<FileItem>(node.destinationUrl);
    record->readTags();
    record->readStarRating();
    return record;
}

// A menu text shown as it stands: "&" would otherwise mark a shortcut letter.
QString menuTitle(QString title)
{
    // `title` is a copy, so it can be changed in place: "R&D" becomes "R&&D", which Qt draws as
    // "R&D".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// An item made without a command carries only its text. The object name is `id` when one is given,
// else the command's name, else empty.
QAction* makeMenuAction(
    QObject* parent, const QString& title, std::optional<Command> command, const QString& id = {})
{
    auto* item = new QAction(menuTitle(title), parent);
    if (command)
        ValidatingMenu::setCommand(item, *command);
    item->setObjectName(id.isEmpty() && command ? Commands::name(*command) : id);
    return item;
}

std::optional<Command> commandOfItem(const QAction* item)
{
    return ValidatingMenu::commandOf(item);
}

// A look at the offered types only: reading the contents may wait on another program.
bool pasteboardHasFiles()
{
    return Pasteboard::general().hasFileURL();
}

} // namespace

void MyOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // The commands of the menu act on this sidebar; a rename in progress keeps its field.
    if (!isEditing)
        setFocus(Qt::MouseFocusReason);
    std::unique_ptr<QMenu> menu(menuForPosition(event->pos()));
    if (!menu)
        return;
    // The flag must be set before exec(), which runs its own event loop. While it is set,
    // validation leaves `affectedItem` at the clicked node; without it, the first validated item
    // would replace that node with the selected row's.
    setIsShowingMenu(true);
    menu->exec(event->globalPos());
    setIsShowingMenu(false);
}

// Sets `affectedItem` before it decides on a menu, so the node is updated even when null is
// returned. A position without a row, or a row without a node, leaves it null and gives the
// section menu.
QMenu* MyOutlineView::menuForPosition(const QPoint& position)
{
    const QModelIndex index = indexAt(position);
    affectedItem = index.isValid() ? nodeAt(index) : nullptr;
    if (!affectedItem)
        return makeSectionMenu();
    // Null tells contextMenuEvent to open nothing; `affectedItem` still points at the header
    // afterwards.
    if (affectedItem->isCategory || affectedItem->isNonEnumerable)
        return nullptr;
    return makeContextMenu();
}

// Builds one item for each stored section, then the display switches and the settings entry. The
// menu has this view as its parent, but a caller may delete it earlier, as contextMenuEvent does
// through its unique_ptr.
QMenu* MyOutlineView::makeSectionMenu()
{
    auto* menu = new SidebarMenu(this);
    menu->setValidator([this](QAction* item) { return validateUserInterfaceItem(item); });
    const auto add = [&](QAction* item) {
        menu->addAction(item);
        // The command is read when the item fires, not when the menu is built. The item goes along
        // as the sender because the handler of toggleTreeItem finds the section's id in its data.
        connect(item, &QAction::triggered, this, [this, item] {
            if (const std::optional<Command> command = commandOfItem(item))
                performAction(*command, item);
        });
    };
    for (const TreeOrderItem2& section : Preferences::shared().treeOrder()) {
        QAction* item = makeMenuAction(
            menu, treeSectionLabel(section.id).value_or(section.label), Command::toggleTreeItem);
        // toggleTreeItem's handler reads this id back and ignores an item whose data is not a
        // QString.
        item->setData(section.id);
        // A section without a switch gets a plain item with no check mark. `entry->get` is a
        // pointer to a member function of Preferences, called here on the shared instance.
        if (const SectionSwitch* entry = sectionSwitch(section.id)) {
            item->setCheckable(true);
            item->setChecked((Preferences::shared().*(entry->get))());
        }
        add(item);
    }
    menu->addSeparator();
    for (const Command action :
        {Command::toggleArchives, Command::togglePackages, Command::toggleHiddenDirs}) {
        const char* title = Commands::spec(action).title;
        QAction* item = makeMenuAction(menu, localizedString(title, QString::fromLatin1(title)), action);
        item->setCheckable(true);
        // Without the window's state the three items are still added, but stay unchecked.
        if (global) {
            item->setChecked(action == Command::toggleArchives ? global->showArchives.value()
                    : action == Command::togglePackages        ? global->showPackages.value()
                                                               : global->showHiddenDirs.value());
        }
        add(item);
    }
    menu->addSeparator();
    add(makeMenuAction(menu,
        localizedString("Open Tree Settings...", QStringLiteral("Open Tree Settings...")),
        Command::openTreeSettings));
    return menu;
}

// Condenses `affectedItem` into the form that the shared menu builder takes. Without a node only
// the general fields are set, and the rest keep their defaults. Actions sent by the resulting menu
// come back through `validator`, which is this view.
MenuContext MyOutlineView::menuContextForAffectedItem()
{
    MenuContext c;
    c.surface = Surface::tree;
    c.count = 1;
    c.global = global;
    c.validator = this;
    if (!affectedItem)
        return c;
    const DirItem& node = *affectedItem;
    const DirItemPtr parentNode = node.parentNode();
    // Used only to tell whether the row has a parent. An invalid index, as when there is no data
    // source, has no parent either, so such a node counts as root level below.
    const QModelIndex index = dataSource() ? dataSource()->indexOf(affectedItem) : QModelIndex();
    // A sidebar node is presented to the builder as one directory, whatever else is known about
    // it.
    c.hasDirectories = c.hasDirectoriesOrDirLinks = c.allAreDirectories = c.anyNotSymlink = true;
    c.anyInCloudStorage = node.destinationUrl.toString().contains(QLatin1String("/Library/CloudStorage/"));
    c.singleIsDocumentContainer = node.isDocumentContainer;
    c.singleResolvesToDirectory = true;
    c.isOnIDevice = node.isIDevice();
    c.nodeType = node.nodeType;
    c.isRootLevel = c.isDeviceRoot = !index.parent().isValid();
    c.isFavEntry = parentNode && parentNode->nodeType == QLatin1String("favorites");
    c.isSearchNode = node.isSearchNode;
    c.isUnmounted = node.isUnmounted;
    c.isInTrash = node.isInTrash;
    c.isArchiveNode = node.isArchive;
    c.isReadOnlyArchive = node.isReadOnlyArchive;
    // A favourite is a link by its nature; other nodes say whether their own location is one.
    c.isSymlinkNode = c.singleIsSymlinkOrAlias = node.originalUrl != node.destinationUrl;
    c.isVolume = node.isVolume;
    // A volume already being ejected is no longer reported as ejectable, so the command is not
    // offered twice.
    c.isEjectable = !node.isEjecting && (node.isEjectable || node.isExternal);
    c.isRenamableVolume = node.canRename();
    c.isClipboardValid = pasteboardHasFiles();
    // A cut can wait in either of two lists, and one entry in either is enough.
    c.hasCutBuffer = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    // Only a direct child of the top-level Trash node qualifies: a folder in the Trash can be put
    // back, a subfolder of that folder cannot. The recorded place is looked up last, so the lookup
    // is skipped for nodes that fail the cheaper tests.
    c.canPutBack = node.isInTrash && parentNode && parentNode->nodeType == QLatin1String("trash")
        && parentNode->parentNode() == nullptr && putBackPlace(node.originalUrl).has_value();
    const QWidget* keyWindow = QApplication::activeWindow();
    // No active window is reported as full screen here, whereas validationFacts() keeps the two
    // cases apart with `hasKeyWindow`.
    c.isFullScreen = !keyWindow || keyWindow->isFullScreen();
    // Only a network node with a remount URL can have a pin state. When the history has no entry
    // for it, `sharePin` keeps its default, which is neither set to pinned nor to unpinned here.
    if ((node.nodeType == QLatin1String("nd") || node.nodeType == QLatin1String("remote"))
        && node.remountUrl) {
        if (const std::optional<qsizetype> entry = networkHistoryIndex(node.remountUrl, node.rootCreated))
            c.sharePin = Preferences::shared().netHistory().at(*entry).pinned ? SharePin::pinned
                                                                              : SharePin::unpinned;
    }
    return c;
}

QMenu* MyOutlineView::makeContextMenu()
{
    // The leading `::` calls the free function of the menu builder; without it this method would
    // call itself.
    ValidatingMenu* menu = ::makeContextMenu(menuContextForAffectedItem());
    // The Trash's menu looks again at what there is to empty, and Empty Trash follows the answer.
    if (menu && affectedItem && affectedItem->nodeType == QLatin1String("trash")
        && !affectedItem->parentNode()) {
        // Connected before refresh(), so an answer that arrives at once is not missed. The menu is
        // the receiver, so the connection ends when the menu is deleted.
        connect(&TrashState::shared(), &TrashState::changed, menu, &ValidatingMenu::validateItems);
        TrashState::shared().refresh();
    }
    return menu;
}

// performOnNode() has a single case for ratings, so the separate star commands are folded into
// setRating first; the number of stars is then taken from the item, not from the command.
void MyOutlineView::performMenuItem(Command command, QAction* item)
{
    // The ratings of the text-tags menu carry their stars in the item's tag.
    if (Commands::starsOf(command))
        command = Command::setRating;
    performAction(command, item);
}

// Takes a snapshot of the state that validateSidebarAction() judges by. The node facts come from
// `affectedItem`, so a caller must bring that up to date first, as both validate methods do.
// Without a node only the window and clipboard facts are filled in.
SidebarValidationFacts MyOutlineView::validationFacts() const
{
    SidebarValidationFacts facts;
    facts.isEditing = isEditing;
    const QWidget* keyWindow = QApplication::activeWindow();
    facts.hasKeyWindow = keyWindow != nullptr;
    facts.isFullScreen = keyWindow && keyWindow->isFullScreen();
    facts.hasFavoritesFolder = workingFolders().favoritesFolderURL().has_value();
    facts.filesOnPasteboard = pasteboardHasFiles();
    facts.clipboardCanBecomeFile = canCreateFileFromClipboard();
    facts.cutPending = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    if (!affectedItem)
        return facts;
    const DirItem& node = *affectedItem;
    facts.hasNode = true;
    facts.isCategory = node.isCategory;
    facts.isNonEnumerable = node.isNonEnumerable;
    facts.isSearchNode = node.isSearchNode;
    facts.isInTrash = node.isInTrash;
    facts.isConnectedDevice = node.isIDevice() && !node.isUnmounted;
    facts.isArchive = node.isArchive;
    facts.isReadOnlyArchive = node.isReadOnlyArchive;
    facts.isDocumentContainer = node.isDocumentContainer;
    facts.isVolume = node.isVolume;
    facts.isEjecting = node.isEjecting;
    facts.isEjectable = node.isEjectable || node.isExternal;
    facts.isUnmounted = node.isUnmounted;
    facts.canRename = node.canRename();
    const DirItemPtr parentNode = node.parentNode();
    facts.isFavorite = parentNode && parentNode->nodeType == QLatin1String("favorites");
    facts.nodeType = node.nodeType;
    // Asked only for the top-level Trash node. While the state of the Trash is not known yet, it
    // counts as not empty.
    if (node.nodeType == QLatin1String("trash") && !parentNode)
        facts.trashEmpty = TrashState::shared().isEmpty().value_or(false);
    // Counts the ancestors of the row: a top-level row has level 0, its child 1 and its grandchild
    // 2. A node the data source cannot find also ends at 0.
    int level = 0;
    if (dataSource()) {
        for (QModelIndex up = dataSource()->indexOf(affectedItem).parent(); up.isValid(); up = up.parent())
            ++level;
    }
    facts.level = level;
    return facts;
}

// Does more than answer: it also refreshes the item's check mark, title, submenu or even its
// command to fit the affected node. The order matters, since `affectedItem` has to be settled
// before anything below reads it. Hint items leave before that and change nothing.
bool MyOutlineView::validateUserInterfaceItem(QAction* item)
{
    if (item->property("hint").toBool())
        return false;
    // Without an open menu the commands act on the selected row.
    if (!isShowingMenu())
        affectedItem = nodeAt(selectedRow());
    // Tag 1 marks the row of colour buttons. The vocabulary maps a number in text form to a
    // colour, so an entry "3" whose colour is among the node's labels adds 3 to the list. Without
    // a node the list is empty and no button is shown as set.
    if (item->property("tag").toInt() == 1) {
        // The colour buttons show the node's labels.
        QList<int> numbers;
        if (affectedItem) {
            const QHash<QString, QColor>& colors = TagVocabulary::tagColorByNumberText();
            for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
                if (affectedItem->colorTags.contains(it.value()))
                    numbers.append(it.key().toInt());
            }
        }
        setTagRowStates(item, {numbers});
    }
    // The item's data holds the tag's name. No node, or a folder that cannot be read, clears the
    // check mark.
    if (commandOfItem(item) == Command::toggleTextTag) {
        const FileItemPtr record = affectedItem ? folderRecordOf(*affectedItem) : nullptr;
        item->setChecked(record && record->tags().contains(item->data().toString()));
    }
    // Each rating item is checked only when its own number of stars equals the folder's rating, so
    // at most one number matches.
    if (const std::optional<int> stars
        = commandOfItem(item) ? Commands::starsOf(*commandOfItem(item)) : std::nullopt) {
        const FileItemPtr record = affectedItem ? folderRecordOf(*affectedItem) : nullptr;
        item->setChecked(record && record->starRating == *stars);
    }
    // Tag 2 marks the Open With item. Its submenu depends on the node, so it is rebuilt at each
    // validation. The new menu is attached before the old one is released, because QAction does
    // not delete a menu it is given; deleteLater() keeps the old one alive until the current event
    // is done.
    if (item->property("tag").toInt() == 2 && affectedItem) {
        QMenu* old = item->menu();
        QMenu* openWith
            = makeOpenWithMenu({affectedItem->destinationUrl}, qobject_cast<QWidget*>(item->parent()));
        openWith->setTitle(item->text());
        item->setMenu(openWith);
        if (old)
            old->deleteLater();
    }
    const std::optional<Command> action = commandOfItem(item);
    const SidebarValidationFacts facts = validationFacts();
    if (action == Command::pasteAsSymlinks || action == Command::pasteAsAliases
        || action == Command::moveItemHere) {
        // The titles count the clipboard's items.
        const bool one = facts.filesOnPasteboard && Pasteboard::general().itemURLs().size() == 1;
        const char* title = action == Command::moveItemHere ? (one ? "Move Item Here" : "Move Items Here")
            : action == Command::pasteAsSymlinks            ? (one ? "Paste as Symlink" : "Paste as Symlinks")
                                                            : (one ? "Paste as Alias" : "Paste as Aliases");
        item->setText(menuTitle(localizedString(title, QString::fromLatin1(title))));
    }
    if (action == Command::addToFav || action == Command::removeFromFav) {
        // One item that says what it will do: add the folder, or remove its favourite.
        const Command form = affectedNodeIsFavorite() ? Command::removeFromFav : Command::addToFav;
        const char* title = Commands::spec(form).title;
        // The command changes together with the title, so the item later sends what it says.
        ValidatingMenu::setCommand(item, form);
        item->setText(menuTitle(localizedString(title, QString::fromLatin1(title))));
    }
    // The command is read from the item again instead of using `action`, because the favourites
    // branch above may have just exchanged it.
    return validateSidebarAction(commandOfItem(item), item->property("tag").toInt(), facts);
}

bool MyOutlineView::validateCommand(Command action)
{
    // The same step as in validateUserInterfaceItem: an open menu pins the node, otherwise the
    // selection decides. The 0 passed below stands for an item without a special tag.
    if (!isShowingMenu())
        affectedItem = nodeAt(selectedRow());
    return validateSidebarAction(action, 0, validationFacts());
}

bool MyOutlineView::affectedNodeIsFavorite() const
{
    if (!affectedItem)
        return false;
    // Both locations are compared, since a node that is itself a favourite differs in its original
    // URL from the folder it leads to.
    return !matchingFavoriteLinks(FavoriteLinks::shared().links(), urlPath(affectedItem->destinationUrl),
        urlPath(affectedItem->originalUrl))
                .isEmpty();
}

// The affected node wins even when another row is selected. The result is null when there is
// neither, so callers must test it.
DirItemPtr MyOutlineView::actionNode(bool orSelected) const
{
    if (affectedItem)
        return affectedItem;
    return orSelected ? nodeAt(selectedRow()) : nullptr;
}

void MyOutlineView::performAction(Command action, QAction* sender)
{
    // The first `action` picks the table entry and the second is handed to the handler, since
    // several commands share one handler that has to tell them apart.
    commandTable().perform(*this, action, action, sender);
}

bool MyOutlineView::handlesCommand(Command action)
{
    // Answered from the same table that performAction() uses, so what is claimed and what is
    // carried out cannot drift apart.
    return commandTable().handles(action);
}

QList<Command> MyOutlineView::handledCommands()
{
    return commandTable().commands();
}

// One table, built on the first call, serves every sidebar: the handlers capture nothing and get
// the view as an argument. A new command needs an entry here and, if it uses `onNode`, a case in
// performOnNode() as well; without the case it would count as handled but do nothing.
const CommandDispatch<MyOutlineView, Command, QAction*>& MyOutlineView::commandTable()
{
    using View = MyOutlineView;
    // Most commands act on the node the menu was opened on (or the selected row for a key).
    const auto onNode = [](View& view, Command action, QAction* sender) {
        // There is no fallback to the selected row here: `affectedItem` must already have been
        // set, for example by opening a menu or by a validation.
        if (const DirItemPtr node = view.actionNode(false))
            view.performOnNode(action, node, sender);
    };
    const auto toggleSetting = [](View& view, Command action, QAction*) {
        if (!view.global)
            return;
        // A reference is needed, so that setValue() below changes the window's own setting.
        auto& setting = action == Command::toggleArchives ? view.global->showArchives
            : action == Command::togglePackages           ? view.global->showPackages
                                                          : view.global->showHiddenDirs;
        setting.setValue(!setting.value());
    };
    const auto favorites = [](View& view, Command action, QAction*) {
        const DirItemPtr node = view.actionNode(true);
        // Validated again because the command may come from a key, without a menu item that was
        // disabled beforehand.
        if (!node || !view.global || !node->destinationUrl.isLocalFile()
            || !validateSidebarAction(action, 0, view.validationFacts()))
            return;
        if (action == Command::addToFav)
            addFoldersToFavorites(view.global, {node->destinationUrl});
        else
            // A favourite's own entry goes; for another folder, the favourites that lead to it.
            removeFoldersFromFavorites(view.global, {node->destinationUrl}, {node->originalUrl});
    };
    const auto share = [](View& view, Command action, QAction*) {
        if (view.affectedItem)
            view.changeShare(action, view.affectedItem);
    };
    // deselAll has an empty handler on purpose of the table's two uses: handlesCommand() reports
    // it as handled, and performing it leaves the sidebar as it is.
    static const CommandDispatch<View, Command, QAction*> table {
        {Command::toggleTreeItem,
            [](View& view, Command, QAction* sender) {
                // Without a sender there is no section to toggle, so a call from code that passes
                // none has no effect.
                if (sender && sender->data().typeId() == QMetaType::QString)
                    view.toggleSection(sender->data().toString());
            }},
        {Command::toggleArchives, toggleSetting},
        {Command::togglePackages, toggleSetting},
        {Command::toggleHiddenDirs, toggleSetting},
        {Command::openTreeSettings,
            [](View&, Command, QAction*) {
                // The tab is stored before the notification goes out, so a receiver that reads the
                // setting finds the new value.
                UserDefaults::standard().set(QStringLiteral("settingsSelectedTab"), qint64(1));
                NotificationCenter::defaultCenter().post(QStringLiteral("arvenzo-open-settings-tree-tab"));
            }},
        {Command::copy,
            [](View& view, Command, QAction*) {
                if (const DirItemPtr node = view.actionNode(true))
                    view.copyNode(node);
            }},
        {Command::copyAsPath,
            [](View& view, Command, QAction*) {
                // Writes the node's own location, so a link node gives the path of the link and
                // not of its target. Unlike copyNode() this does not clear the pending cut.
                if (const DirItemPtr node = view.actionNode(true))
                    Pasteboard::general().writeText(urlPath(node->originalUrl));
            }},
        {Command::rename, [](View& view, Command, QAction*) { view.startRename(); }},
        {Command::addToFav, favorites},
        {Command::removeFromFav, favorites},
        {Command::pin, share},
        {Command::unpin, share},
        {Command::hideShare, share},
        {Command::toggleTextTag, onNode},
        {Command::toggleTag,
            [](View& view, Command, QAction* sender) {
                // The button travels as a QObject pointer in the item's argument. Anything that is
                // not a button becomes null in the cast, and toggleTag() then returns early.
                view.toggleTag(
                    qobject_cast<QAbstractButton*>(ValidatingMenu::argumentOf(sender).value<QObject*>()));
            }},
        {Command::setRating, onNode},
        {Command::newDir, onNode},
        {Command::newFile, onNode},
        {Command::newDoc, onNode},
        {Command::newClipboardFile, onNode},
        {Command::newTextTag, onNode},
        {Command::mount, onNode},
        {Command::eject, onNode},
        {Command::openNewWin, onNode},
        {Command::openNewTab, onNode},
        {Command::revealOriginal, onNode},
        {Command::trash, onNode},
        {Command::duplicate, onNode},
        {Command::paste, onNode},
        {Command::moveItemHere, onNode},
        {Command::pasteAsSymlinks, onNode},
        {Command::pasteAsAliases, onNode},
        {Command::cut, onNode},
        {Command::rm, onNode},
        {Command::emptyTrash, onNode},
        {Command::putBack, onNode},
        {Command::compress, onNode},
        {Command::compressTo, onNode},
        {Command::pwdCompressTo, onNode},
        {Command::unarchive, onNode},
        {Command::makeDefault, onNode},
        {Command::makeHome, onNode},
        {Command::revealInFinder, onNode},
        {Command::terminal, onNode},
        {Command::deselAll, [](View&, Command, QAction*) {}},
    };
    return table;
}

// Carries out the commands that the table routes through `onNode`. `sender` is null when no menu
// item sent the command, and the cases that need the item's data then do nothing. As a rule, what
// goes into the folder uses `destinationUrl`, while what happens to the item itself, such as
// trash, cut, delete or duplicate, uses `originalUrl`.
void MyOutlineView::performOnNode(Command action, const DirItemPtr& node, QAction* sender)
{
    switch (action) {
    case Command::toggleTextTag:
        // The item's check mark is already toggled: checked now means the tag is to be added.
        if (sender && global)
            FileItem::changeTextTag({TextTagChange {node->destinationUrl, sender->isChecked()}},
                sender->data().toString(), *global);
        break;
    case Command::setRating:
        // The tag holds the stars plus 10, so 13 sets three stars and 10 sets none. The offset
        // keeps rating tags apart from the tags 1 and 2 that validation treats specially.
        if (sender && global)
            FileItem::changeStarRating(
                {StarRatingChange {node->destinationUrl, sender->property("tag").toInt() - 10}}, *global);
        break;
    case Command::newDir:
        if (global) {
            // The folder is set before the flag, so that code reacting to the flag finds the right
            // place. New File, New Clipboard File and the text tag sheet keep the same order.
            global->newFolderAtDir = node;
            global->setNewFolder(true);
        }
        break;
    case Command::newFile:
        if (global) {
            global->newFileAtDir = node;
            global->setNewFile(true);
        }
        break;
    case Command::newDoc:
        // The item's data names the document to create; an empty one is ignored. The command is
        // validated again, as it may not have come from an enabled menu item.
        if (sender && global && !sender->data().toString().isEmpty()
            && validateSidebarAction(action, 0, validationFacts()))
            NewDocumentMenu::request(*global, node, sender->data().toString());
        break;
    case Command::newClipboardFile:
        if (global) {
            // Shares `newFileAtDir` with New File; only the flag tells the two apart.
            global->newFileAtDir = node;
            global->setNewClipboardFile(true);
        }
        break;
    case Command::newTextTag:
        if (global) {
            global->affectedItems = {std::make_shared<FileItem>(node->destinationUrl)};
            global->setNewTextTagSheet(true);
        }
        break;
    case Command::mount:
        if (controller)
            controller->mountShare(node);
        break;
    case Command::eject:
        if (controller)
            controller->ejectVolume(node);
        break;
    case Command::openNewWin:
        emit openInNewWindowRequested(node);
        break;
    case Command::openNewTab:
        emit openInNewTabRequested(node);
        break;
    case Command::revealOriginal:
        revealOriginal(node);
        break;
    case Command::trash:
        trashNode(node);
        break;
    case Command::duplicate:
        // The same rule as the menu, for a command that arrives by key.
        if (global && validateSidebarAction(Command::duplicate, 0, validationFacts())
            && node->originalUrl.isLocalFile())
            FileOperation::create(global)->duplicate({node->originalUrl});
        break;
    case Command::paste:
    case Command::moveItemHere:
        // Both commands take the same path, and only Move Item Here forces a move of everything on
        // the clipboard.
        pasteInto(node, action == Command::moveItemHere);
        break;
    case Command::pasteAsSymlinks:
    case Command::pasteAsAliases:
        pasteLinksInto(node, action == Command::pasteAsAliases);
        break;
    case Command::cut:
        cutNode(node);
        break;
    case Command::rm:
        deleteNode(node);
        break;
    case Command::emptyTrash:
        emptyTrash();
        break;
    case Command::putBack:
        putBackNode(node);
        break;
    case Command::compress:
        compressNode(node);
        break;
    case Command::compressTo:
        // The chosen format becomes the remembered one, then the node is compressed in it.
        if (const auto chosen
            = sender ? ArchiveFormats::fromRawValue(sender->data().toString()) : std::nullopt) {
            // Stored before compressNode(), which reads the format back from the preferences. The
            // choice is therefore remembered even if compressNode() finds that it cannot compress
            // this node.
            Preferences::shared().setLastCompressionFormat(*chosen);
            compressNode(node);
        }
        break;
    case Command::pwdCompressTo: {
        const std::optional<ArchiveFormat> chosen
            = sender ? ArchiveFormats::fromRawValue(sender->data().toString()) : std::nullopt;
        if (!chosen || !global || !node->destinationUrl.isLocalFile()
            || !validateSidebarAction(action, 0, validationFacts()))
            return;
        // The window's sheet takes the password and compresses.
        global->urlsToAdd = {node->destinationUrl};
        // Set after `urlsToAdd`, so that the list is complete when the sheet reacts to the format.
        global->setArchivePasswordFmt(chosen);
        break;
    }
    // For "/a/b/x.zip" the target is "/a/b". cleanPath() drops a trailing slash first; with one,
    // QFileInfo::path() would return the archive's own path instead of its folder.
    case Command::unarchive:
        // Beside the archive, into the folder that holds it.
        if (global && node->destinationUrl.isLocalFile())
            FileOperation::create(global)->extractArchive(
                node->destinationUrl, QFileInfo(QDir::cleanPath(localFilePath(node->destinationUrl))).path());
        break;
    case Command::makeDefault:
    case Command::makeHome: {
        if (!global || !validateSidebarAction(action, 0, validationFacts()))
            return;
        // The folder that is already the default (the home folder in force), or the user's own home
        // for Make Home Folder, is stored as "no setting".
        const bool home = action == Command::makeHome;
        // Each command has its own yardstick: Make Home Folder compares with the user's own home,
        // Make Default with the home folder in force.
        const QUrl standard = home ? DirTree::shared().mainHomeDir() : DirTree::shared().homeDir;
        // Both sides are cleaned before the comparison, so "/home/a/" and "/home/a" count as the
        // same folder.
        const auto pathOf = [](const QUrl& url) { return QDir::cleanPath(localFilePath(url)); };
        const QString path = pathOf(node->destinationUrl) == pathOf(standard) ? QString() : node->path;
        if (home)
            FileOperation::create(global)->setHomeFolder(path);
        else
            FileOperation::create(global)->setDefaultFolder(path);
        break;
    }
    case Command::revealInFinder:
        openInFinder(node->destinationUrl);
        break;
    case Command::terminal:
        openInTerminal(node->destinationUrl);
        break;
    // Commands with handlers of their own in the table do not come through here, and an unlisted
    // one is dropped silently.
    default:
        break;
    }
}

// Needs a parent node, because the archive is placed in the parent's folder; a top-level node is
// therefore not compressed. Both locations must be local.
void MyOutlineView::compressNode(const DirItemPtr& node)
{
    const DirItemPtr parent = node->parentNode();
    if (!global || !parent || !node->destinationUrl.isLocalFile() || !parent->destinationUrl.isLocalFile())
        return;
    // Named after the node as it is; one file in a tar format becomes the matching single stream.
    const QString name = QFileInfo(QDir::cleanPath(localFilePath(node->destinationUrl))).fileName();
    const ArchiveFormat format = compressionTarget({node->destinationUrl}, !node->isArchive,
        parent->destinationUrl, Preferences::shared().lastCompressionFormat())
                                     .format;
    // The root folder already ends in a slash, so it gets no second one: "data" with the extension
    // "zip" becomes "/data.zip" there and "/home/a/data.zip" in "/home/a". The node's own
    // extension stays, so "notes.txt" becomes "notes.txt.zip".
    const QString folder = QDir::cleanPath(localFilePath(parent->destinationUrl));
    const QString archive
        = (folder == u"/" ? folder : folder + u'/') + name + u'.' + ArchiveFormats::fileExtension(format);
    FileOperation::create(global)->compress({node->destinationUrl}, localFileURL(archive));
}

void MyOutlineView::trashNode(const DirItemPtr& node)
{
    // The same rule as the menu: roots, volumes, sections and favourites never go to the Trash, and
    // the command may arrive by key with another node affected than the menu showed.
    const SidebarValidationFacts facts = validationFacts();
    // The facts describe `affectedItem`, so the flags of `node` itself are tested as well. Items
    // that are not local are refused.
    if (!global || !validateSidebarAction(Command::trash, 0, facts) || node->isVolume || node->isCategory
        || !node->originalUrl.isLocalFile())
        return;
    // A link node trashes the link, never the folder it points to.
    FileOperation::create(global)->moveToTrash({node->originalUrl});
}

void MyOutlineView::pasteInto(const DirItemPtr& node, bool moveAll)
{
    // Places that cannot take files are refused here too, since this method does not consult
    // validateSidebarAction().
    if (node->isInTrash || node->isSearchNode || node->isReadOnlyArchive)
        return;
    // The destination is used, so pasting on a link node puts the files in the folder it leads to.
    pasteClipboardIntoFolder(global, node->destinationUrl, moveAll);
}

void MyOutlineView::pasteLinksInto(const DirItemPtr& node, bool aliases)
{
    // Symlinks and aliases are validated as the separate commands they are, although they share
    // this method.
    const Command action = aliases ? Command::pasteAsAliases : Command::pasteAsSymlinks;
    if (!validateSidebarAction(action, 0, validationFacts()) || node->isInTrash || node->isIDevice())
        return;
    pasteClipboardAsLinks(global, node->destinationUrl, aliases);
}

void MyOutlineView::cutNode(const DirItemPtr& node)
{
    // Roots, volumes, sections and favourites are never cut, whichever way the command came.
    if (!global || !validateSidebarAction(Command::cut, 0, validationFacts()) || node->isVolume
        || node->isCategory || node->originalUrl.isEmpty())
        return;
    // Unlike trashNode(), this accepts a location that is not local; only an empty one is refused
    // above.
    FileOperation::cut({node->originalUrl});
}

void MyOutlineView::deleteNode(const DirItemPtr& node)
{
    if (!global || !validateSidebarAction(Command::rm, 0, validationFacts()) || node->isVolume
        || node->isCategory || node->originalUrl.isEmpty())
        return;
    // The node may change while the question is open: what was asked about is what goes.
    const QUrl url = node->originalUrl;
    // The view or its window state may be gone once the question is answered, so both are tested
    // before the deletion starts. The tests stand after the question in the condition, because
    // `||` evaluates from left to right. A node without a name is shown under the last part of its
    // URL.
    QPointer<MyOutlineView> self(this);
    if (!confirmPermanentDeletion(window(), node->isInTrash, QStringList {node->name.value_or(url.fileName())}) || !self || !self->global)
        return;
    // A link node deletes the link, never the folder it points to.
    FileOperation::create(global)->deleteItems({url});
}

void MyOutlineView::emptyTrash()
{
    if (global)
        emptyTrashAfterAsking(window(), global);
}

void MyOutlineView::putBackNode(const DirItemPtr& node)
{
    if (!global || !node->isInTrash)
        return;
    const PairList pairs = takePutBackPairs({node->originalUrl});
    // An item for which no former place comes back is left in the Trash, and no operation is
    // started.
    if (!pairs.isEmpty())
        FileOperation::create(global)->putBack(pairs);
}

void MyOutlineView::toggleSection(const QString& id)
{
    Preferences& preferences = Preferences::shared();
    // Stores the opposite of the current value, so a shown section becomes hidden. An id without a
    // switch changes no setting, but the tree is refreshed in either case.
    if (const SectionSwitch* entry = sectionSwitch(id))
        setSectionShown(preferences, id, !(preferences.*(entry->get))());
    if (controller)
        controller->refresh(true);
}

void MyOutlineView::revealOriginal(const DirItemPtr& node)
{
    if (!node->originalUrl.isLocalFile() || !global)
        return;
    const QString path = localFilePath(node->originalUrl);
    // The jobs below can outlive the view. The guarded pointer is passed along by value and only
    // looked into back on the main thread.
    QPointer<MyOutlineView> self(this);
    // Resolving a link may touch a volume that does not answer: not on this thread.
    DispatchQueue::global().async([self, path] {
        std::optional<QString> target;
        // The volume is asked first because canonicalFilePath() may block on one that does not
        // answer.
        if (volumeIsResponsive(path)) {
            const QString resolved = canonicalFilePath(path);
            // Only a path that really leads elsewhere, and to a folder, counts: a link
            // "/home/a/pics" to "/data/pics" gives "/data/pics", while a plain folder resolves to
            // itself and gives nothing. An empty result means the path could not be resolved.
            if (!resolved.isEmpty() && resolved != QDir::cleanPath(path) && pathIsFolder(resolved))
                target = resolved;
        }
        DispatchQueue::main().async([self, target] {
            // The window state is checked again, as it may have gone while the link was resolved.
            // Without a target nothing happens and no message is shown.
            if (self && target && self->global)
                self->global->setReplacePath(*target);
        });
    });
}

void MyOutlineView::startRename()
{
    if (!dataSource())
        return;
    // The affected node comes first; the selected row steps in when there is none or when its row
    // is no longer in the tree.
    QModelIndex index = affectedItem ? dataSource()->indexOf(affectedItem) : QModelIndex();
    if (!index.isValid())
        index = selectedRow();
    if (!index.isValid())
        return;
    // The editor opens over the row, so the row has to be in view before edit() is called.
    scrollTo(index);
    edit(index);
}

void MyOutlineView::copyNode(const DirItemPtr& node)
{
    // The same clipboard form as the file views, so that what is copied here pastes there too.
    Pasteboard::general().writeURLs({node->originalUrl});
    // A paste after this copy copies instead of moving the last cut.
    cutItems().clear();
}

// Updates the stored history entry of a network node and lets the tree scan again. Pin and hide
// return from their own blocks, and whatever action is left is treated as unpin, so a new share
// command needs a block of its own before that part.
void MyOutlineView::changeShare(Command action, const DirItemPtr& node)
{
    if (node->nodeType != QLatin1String("nd") && node->nodeType != QLatin1String("remote"))
        return;
    Preferences& preferences = Preferences::shared();
    DirTree& tree = DirTree::shared();
    // Changes one entry in a copy of the history and stores the whole list through the setter. It
    // reads the list anew on each call, so a second change builds on the first. The index must
    // come from a lookup in the present history, since it is not checked here.
    const auto writeFlag = [&](qsizetype index, auto change) {
        QList<NetworkEntry2> history = preferences.netHistory();
        change(history[index]);
        preferences.setNetHistory(history);
    };
    if (action == Command::pin) {
        const std::optional<qsizetype> index
            = node->remountUrl ? networkHistoryIndex(node->remountUrl, node->rootCreated) : std::nullopt;
        // A share without a history entry cannot be pinned, and one that is already pinned needs
        // neither a write nor a scan.
        if (!index || preferences.netHistory().at(*index).pinned)
            return;
        writeFlag(*index, [](NetworkEntry2& entry) { entry.pinned = true; });
        // Pinned and hidden exclude each other: pinning clears the hidden flag, and hiding clears
        // the pinned one.
        writeFlag(*index, [](NetworkEntry2& entry) { entry.hidden = false; });
        tree.scanReconnectables();
        return;
    }
    if (action == Command::hideShare) {
        // An unmounted node keeps its share address in `path`, a mounted one in `remountUrl`.
        // Unlike pinning and unpinning, the lookup for hiding is made without `rootCreated`.
        const std::optional<QUrl> url
            = node->isUnmounted ? std::optional<QUrl>(QUrl(node->path)) : node->remountUrl;
        const std::optional<qsizetype> index
            = url && url->isValid() ? networkHistoryIndex(url, std::nullopt) : std::nullopt;
        if (!index)
            return;
        writeFlag(*index, [](NetworkEntry2& entry) { entry.hidden = true; });
        writeFlag(*index, [](NetworkEntry2& entry) { entry.pinned = false; });
        tree.scanReconnectables();
        // Hiding also refreshes each sidebar the tree returns, not just this one, so that the
        // entry goes from the other windows too.
        for (const auto& view : tree.pruneOutlineViews())
            view->refresh(true);
        return;
    }
    // Unpin.
    if (node->isUnmounted) {
        const QUrl url(node->path);
        const std::optional<qsizetype> index
            = url.isValid() ? networkHistoryIndex(url, node->rootCreated) : std::nullopt;
        if (!index || !preferences.netHistory().at(*index).pinned)
            return;
        // The flag is cleared and the placeholder removed before the scan, so that the scan starts
        // from the new state.
        writeFlag(*index, [](NetworkEntry2& entry) { entry.pinned = false; });
        tree.removeSharePlaceholder(url);
        tree.scanReconnectables();
        return;
    }
    // A mounted share has no placeholder to remove, so only its flag changes before the scan.
    const std::optional<qsizetype> index
        = node->remountUrl ? networkHistoryIndex(node->remountUrl, node->rootCreated) : std::nullopt;
    if (!index || !preferences.netHistory().at(*index).pinned)
        return;
    writeFlag(*index, [](NetworkEntry2& entry) { entry.pinned = false; });
    tree.scanReconnectables();
}

void MyOutlineView::toggleTag(QAbstractButton* button)
{
    // A local copy of the pointer keeps the node alive and the same throughout, even if
    // `affectedItem` is changed meanwhile.
    const DirItemPtr node = affectedItem;
    if (!node || !global)
        return;
    auto* tagButton = qobject_cast<TagMenuButton*>(button);
    if (!tagButton)
        return;
    // The button has already switched when this runs, so its present state tells what is wanted:
    // on adds the label, off removes it.
    const bool add = tagButton->state() == MyButtonCell::on;
    // When the change fails, the button goes back to its earlier state, so it does not show a
    // label the folder lacks.
    if (!FileItem::changeColorTag(
            {ColorTagChange {node->destinationUrl, add, std::nullopt}}, tagButton->colorNumber(), *global))
        tagButton->setState(tagButton->cell().previousState);
    // Every window that lists a folder holding this one shows the new label.
    DirTree& tree = DirTree::shared();
    // The same folder can appear in several sections, and each match is followed to its own
    // parent. A match without a parent has no listing node above it and is passed over.
    for (const DirItemPtr& found : tree.matchRootSections(tree.allData, node->path)) {
        if (const DirItemPtr parentNode = found->parentNode()) {
            const QUrl folder = parentNode->destinationUrl;
            // The notice is queued for a later turn of the main thread, after this loop has
            // finished. The folder's URL is captured by value, so the node need not exist any more
            // by then.
            DispatchQueue::main().async([folder] { DirMonitor2::fireShared(folder); });
        }
    }
}
