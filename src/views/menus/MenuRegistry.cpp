/*
 * Builds the table of context menu entries for the file views and the folder tree, and the context
 * those entries are judged against. A MenuContext is filled from the selection and the current
 * folder, place() reduces it to one kind of location, and an entry's applies test reads both to
 * decide whether it is offered. The entry's make function then creates the action, with a submenu
 * where it has its own. The table is built once and shared, so whatever can change between two
 * menus has to be read inside the applies and make functions.
 */
#include "views/menus/MenuRegistry.h"

#include "model/archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/ArchiveCreation.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/NewDocumentMenu.h"
#include "model/commands/ShortcutTable.h"
#include "views/menus/SourceControlMenu.h"
#include "views/menus/TagMenuView.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QWidget>
#include <QWidgetAction>

namespace {

using P = MenuPlace;
using C = const MenuContext&;

constexpr Surfaces fileViews = Surface::list | Surface::table | Surface::icons | Surface::gallery;
constexpr Surfaces everyMenu = fileViews | Surface::tree;
constexpr Surfaces treeOnly = Surface::tree;

// The English wording is itself the lookup key, so rewording a title here also changes which
// translation it asks for.
QString entryText(const char* key)
{
    return localizedString(key, QString::fromUtf8(key));
}

QString entryStandalone(const char* key)
{
    return standaloneString(key, QString::fromUtf8(key));
}

// "&" in a title would mark a shortcut letter.
QString shownTitle(QString title)
{
    return title.replace(u'&', QStringLiteral("&&"));
}

void setSymbol(QAction* item, const char* symbol)
{
    if (symbol)
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol))));
}

// The title is escaped here, so callers pass plain text. Escaping twice would show: "A & B"
// becomes "A && B", which displays one ampersand, while a second pass gives "A &&&& B", which
// displays two.
QAction* commandItem(
    QObject* parent, const QString& title, Command command, const char* symbol, const QVariant& argument = {})
{
    QAction* item = ValidatingMenu::makeCommandItem(shownTitle(title), command, argument, parent);
    // Views that read a chosen item's value from the item take it here.
    if (argument.isValid())
        item->setData(argument);
    setSymbol(item, symbol);
    return item;
}

// An item whose submenu or state the view supplies while validating; `submenu`, when given, is its own.
QAction* holderItem(
    QObject* parent, const QString& title, const char* symbol, int tag, QMenu* submenu = nullptr)
{
    auto* item = new QAction(shownTitle(title), parent);
    setSymbol(item, symbol);
    ValidatingMenu::setTag(item, tag);
    // The item's text is already escaped, so the submenu's title takes it unchanged.
    // QAction::setMenu does not take ownership, which is why the submenu must come with a parent
    // of its own.
    if (submenu) {
        submenu->setTitle(item->text());
        item->setMenu(submenu);
    }
    return item;
}

// Menus are parented to the widget that owns their item's menu, so they live and go with it.
QWidget* menuParent(QObject* parent)
{
    // The object handed to an entry's make function has to be a widget wherever a submenu is
    // built: for any other object the cast gives null and the submenu would have no owner to
    // delete it.
    return qobject_cast<QWidget*>(parent);
}

bool fileView(C c)
{
    return !c.isTree();
}

bool placeIs(C c, std::initializer_list<MenuPlace> places)
{
    const MenuPlace place = c.place();
    return std::find(places.begin(), places.end(), place) != places.end();
}

// Searching and querying are separate states. Several tests below refuse only a search, so the
// results of a query can be trashed, renamed or tagged where those of a search cannot; tests that
// refuse both call this.
bool searchingOrQuerying(C c)
{
    return c.isSearching || c.isQuerying;
}

// Shared by New Folder and New File. The tree creates inside the clicked node, so the count does
// not matter there; a file view creates in the folder it shows, so it offers this only with
// nothing selected. With one file selected in a normal folder the result is false.
bool newDirApplies(C c)
{
    switch (c.place()) {
    case P::device:
        return c.isTree() || c.count == 0;
    case P::normal:
        return c.isTree() ? !c.isArchiveNode : c.count == 0 && !searchingOrQuerying(c);
    default:
        return false;
    }
}

// Only search or query results can come from another folder than the one shown, and exactly one
// item is needed because several could have different containing folders.
bool revealApplies(C c)
{
    return c.place() == P::normal && searchingOrQuerying(c) && c.count == 1;
}

// One folder in a mixed selection is enough: two files and a folder still give true. The window
// variant reuses this test and adds its own condition on full screen.
bool openInNewTabApplies(C c)
{
    switch (c.place()) {
    case P::searchNode:
        return true;
    case P::normal:
    case P::trash:
        return c.isTree() || c.hasDirectoriesOrDirLinks;
    case P::device:
        return c.isTree() || c.hasDirectories;
    default:
        return false;
    }
}

// In the tree the roots are protected, and in a normal place favorites too. A file view needs a
// selection. The Trash itself falls to the default, because its items cannot be trashed again;
// rmApplies adds that place back for permanent deletion.
bool trashApplies(C c)
{
    switch (c.place()) {
    case P::searchNode:
        return !c.isRootLevel;
    case P::device:
        return c.isTree() ? !c.isDeviceRoot : c.count >= 1;
    case P::normal:
        return c.isTree() ? !c.isRootLevel && !c.isFavEntry : c.count >= 1 && !c.isSearching;
    default:
        return false;
    }
}

// Outside the Trash, whatever can be trashed can also be deleted for good. Cut uses this test as
// well, so a change here moves both entries.
bool rmApplies(C c)
{
    if (c.place() == P::trash)
        return c.isTree() ? !c.isRootLevel : c.count >= 1;
    return trashApplies(c);
}

// Copying leaves the items where they are, so a file view in a normal place allows it even for
// search results, which rmApplies refuses. Elsewhere the two tests agree, the Trash and the tree
// included.
bool copyApplies(C c)
{
    if (c.place() == P::normal && fileView(c))
        return c.count >= 1;
    return rmApplies(c);
}

// The selection plays no part: the paste goes into the shown folder or the clicked node, not into
// a selected item, which is what pasteIntoDir is for. The Trash, search nodes and unmounted shares
// fall to the default and take no paste.
bool pasteApplies(C c)
{
    if (!c.isClipboardValid)
        return false;
    switch (c.place()) {
    case P::device:
        return true;
    case P::normal:
        return c.isTree() ? !c.isReadOnlyArchive : !searchingOrQuerying(c);
    default:
        return false;
    }
}

// Stricter than pasteApplies. Items that were cut are waiting to be moved, so no links to them are
// offered, a device takes none, and in the tree every archive node is refused, not just a
// read-only one.
bool pasteAsLinksApplies(C c)
{
    if (!c.isClipboardValid || c.hasCutBuffer || c.place() != P::normal)
        return false;
    return c.isTree() ? !c.isArchiveNode && !c.isReadOnlyArchive : !searchingOrQuerying(c);
}

// A selection made up of symlinks alone is not offered compression, but one other item is enough:
// two links give false, two links and a file give true.
bool compressApplies(C c)
{
    if (c.place() != P::normal)
        return false;
    if (c.isTree())
        return !c.isRootLevel && !c.isFavEntry && !c.isArchiveNode;
    return c.count >= 1 && !searchingOrQuerying(c) && c.anyNotSymlink;
}

// Differs from textTagsApply in one case: a search node below the root level gets the tag row but
// not the text tags.
bool tagsApply(C c)
{
    if (c.place() == P::searchNode)
        return !c.isRootLevel;
    return c.place() == P::normal && (c.isTree() || (c.count >= 1 && !c.isSearching));
}

bool textTagsApply(C c)
{
    return c.place() == P::normal && (c.isTree() || (c.count >= 1 && !c.isSearching));
}

// The symlink part of the tree's titles ("Move Symlink to Trash").
QString symlinkPart(C c)
{
    // Returns the word with its leading space, or an empty string, so that titles can be joined
    // without testing again. In the tree, "Move", " Symlink" and " to Trash" make "Move Symlink to
    // Trash"; for a node that is no link the middle part drops out and one space remains.
    return c.isSymlinkNode ? entryText(" Symlink") : QString();
}

bool treeOutsideDevice(C c)
{
    return c.isTree() && c.place() != P::device;
}

// Cut only marks the items, as on this desktop; the paste moves them.
QString cutTitle(C c)
{
    if (c.isTree() && c.place() != P::device)
        return entryText("Cut") + symlinkPart(c);
    return entryText("Cut");
}

// Cut via Trash, offered beside Cut by its setting, where the Trash can take the items.
bool cutViaTrashApplies(C c)
{
    // Read at each call, so a changed setting counts from the next menu on. With internalCutForCS
    // on, a single item in cloud storage withdraws the entry for the whole selection, since one
    // command acts on all of it.
    const Preferences& preferences = Preferences::shared();
    return c.place() == P::normal && c.count >= 1 && !c.isSearching && preferences.cutViaTrash()
        && (!preferences.internalCutForCS() || !c.anyInCloudStorage);
}

// Links are symbolic links on this desktop: the entry that would paste aliases is left out.
QAction* linkItem(QObject* parent, bool symlinks)
{
    // A null result means that the entry has no item to add, so whoever calls an entry's make
    // function has to test for it.
    if (!symlinks)
        return nullptr;
    return commandItem(parent, entryText("Paste as Symlinks"), Command::pasteAsSymlinks, "symlink");
}

// The title set here is replaced by holderItem with the text of the item that opens this menu. The
// submenu gets the same validator as the context, so its commands are checked by the same view.
QMenu* makeNewFileMenu(C c, QWidget* parent)
{
    auto* menu = new ValidatingMenu(
        shownTitle(c.isTree() ? entryText("New File Inside") : entryText("New File")), parent);
    menu->setValidator(c.validator);
    menu->adoptItem(commandItem(menu, entryText("New Empty File..."), Command::newFile, "doc.badge.plus"));
    menu->adoptItem(
        commandItem(menu, entryText("New File from Clipboard..."), Command::newClipboardFile, "clipboard"));
    // On a device the menu ends after the empty file and the clipboard file; the document formats
    // are left out along with their separator.
    if (!c.isOnIDevice) {
        menu->addSeparator();
        for (const NewDocumentMenu::Entry& entry : NewDocumentMenu::entries()) {
            QAction* item = commandItem(menu, entry.title, Command::newDoc, nullptr, entry.format);
            // These items all share one command, so the format is appended to the object name to
            // tell them apart. The same format travels as the command's argument.
            item->setObjectName(Commands::name(Command::newDoc) + entry.format);
            menu->adoptItem(item);
            if (entry.separatorAfter)
                menu->addSeparator();
        }
        NewDocumentMenu::refresh();
    }
    return menu;
}

QMenu* makeCompressToMenu(C c, QWidget* parent)
{
    auto* menu = new ValidatingMenu(entryText("Compress to"), parent);
    menu->setValidator(c.validator);
    // The raw format value is used twice: as the argument that says what to compress to, and as
    // the end of the object name, because both loops add several items with the same command. The
    // lambda captures the menu pointer by value and runs only while this function does.
    const auto add = [menu](const QString& title, Command command, ArchiveFormat format) {
        const QString raw = ArchiveFormats::rawValue(format);
        QAction* item = commandItem(menu, title, command, nullptr, raw);
        item->setObjectName(Commands::name(command) + raw);
        menu->adoptItem(item);
    };
    for (ArchiveFormat format : CompressMenu::offeredFormats())
        add(compressFormatTitle(ArchiveFormats::displayName(format), c), Command::compressTo, format);
    menu->addSeparator();
    for (ArchiveFormat format : CompressMenu::protectedFormats())
        add(CompressMenu::protectedTitle(format), Command::pwdCompressTo, format);
    return menu;
}

QMenu* makeTextTagsMenu(C c, QWidget* parent)
{
    auto* menu = new ValidatingMenu(shownTitle(entryText("Text Tags & Ratings")), parent);
    menu->setValidator(c.validator);
    // A heading rather than a choice: it is disabled and carries no command, and it is added
    // directly instead of through adoptItem like the items below it.
    auto* tags = new QAction(entryText("Tags"), menu);
    ValidatingMenu::setTag(tags, 5);
    tags->setEnabled(false);
    menu->addAction(tags);
    // The tags in use; the view gives each its state (all, some or none of the items carry it).
    for (const QString& tag : TagVocabulary::allTagNames()) {
        // The tag is passed three times for different uses: as a title, in which an ampersand is
        // doubled for display, and unescaped as the argument and in the object name. Code that
        // needs the real tag must not read it back from the item's text.
        QAction* item = commandItem(menu, tag, Command::toggleTextTag, nullptr, tag);
        item->setObjectName(QStringLiteral("textTag:") + tag);
        item->setCheckable(true);
        menu->adoptItem(item);
    }
    menu->addSeparator();
    QAction* add = commandItem(menu, entryText("Add Text Tag..."), Command::newTextTag, nullptr);
    add->setObjectName(Commands::name(Command::newTextTag));
    menu->adoptItem(add);
    menu->addSeparator();
    // Counts down so that the best rating stands on top, and ends with zero, the item that clears
    // the rating. For 3 stars the title is three star characters, the object name "rating3" and
    // the tag 10 + 3 = 13; the tags therefore run from 15 down to 10.
    for (int stars = 5; stars >= 0; --stars) {
        const QString title = stars == 0 ? entryText("No Rating") : QString(stars, QChar(0x2605));
        QAction* item = commandItem(menu, title, Commands::rating(stars), nullptr);
        item->setObjectName(QStringLiteral("rating%1").arg(stars));
        ValidatingMenu::setTag(item, 10 + stars);
        item->setCheckable(true);
        // Shown here; the File menu's items take the keys while menus are closed.
        item->setShortcutContext(Qt::WidgetShortcut);
        menu->adoptItem(item);
    }
    return menu;
}

// The stored size is what is added to the smallest size of the view, not the size itself. For
// icons the smallest is 64, so "Large (128)" stores 64 and "Largest (256)" stores 192; in lists
// the smallest is 16, so "Medium (24)" stores 8. The numbers in the titles and the values have to
// be changed together.
QMenu* makeIconSizeMenu(C c, QWidget* parent)
{
    struct Size
    {
        const char* word;
        const char* points;
        Command command;
        double value;
    };
    const bool icons = c.surface == Surface::icons;
    const QList<Size> sizes = icons
        ? QList<Size> {{"Regular", " (64)", Command::setIconSize64, 0},
            {"Large", " (128)", Command::setIconSize128, 64},
            {"Largest", " (256)", Command::setIconSize256, 192}}
        : QList<Size> {{"Small", " (16)", Command::setIconSize16, 0},
            {"Medium", " (24)", Command::setIconSize24, 8}, {"Large", " (32)", Command::setIconSize32, 16}};
    const Preferences& preferences = Preferences::shared();
    // The icon, table and list views each keep a size of their own. The table and the list share
    // the same three choices but tick them by different preferences.
    const double current = icons      ? preferences.iconSize()
        : c.surface == Surface::table ? preferences.tableIconSize()
                                      : preferences.listIconSize();
    auto* menu = new ValidatingMenu(QString(), parent);
    menu->setValidator(c.validator);
    for (const Size& size : sizes) {
        QAction* item
            = commandItem(menu, entryText(size.word) + QLatin1String(size.points), size.command, nullptr);
        item->setCheckable(true);
        // An exact comparison: a stored size between the offered steps, such as 100 in the icons
        // view, leaves all three items unticked.
        item->setChecked(current == size.value);
        menu->adoptItem(item);
    }
    return menu;
}

// An empty test means that the separator applies in every context. The id and parent are copied
// into strings here, so a caller may pass the characters of a temporary buffer, as the source
// control loop in buildTable does.
MenuEntry separatorEntry(const char* id, std::function<bool(C)> applies = {}, const char* parent = "")
{
    MenuEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.kind = MenuEntryKind::separator;
    entry.parent = QString::fromLatin1(parent);
    entry.surfaces = everyMenu;
    entry.applies = applies ? std::move(applies) : [](C) { return true; };
    entry.make = [](C, QObject* parent) {
        auto* item = new QAction(parent);
        item->setSeparator(true);
        return item;
    };
    return entry;
}

// Defaults "Y N N –": may be an alternate, not one by default, shown, image left to the platform.
MenuEntry commandEntry(const char* id, Surfaces surfaces, std::function<bool(C)> applies,
    std::function<QAction*(C, QObject*)> make, bool defaultAlternate = false)
{
    // The test and the factory are kept as functions and run later with the context of the menu at
    // hand. A factory may return null even though its test was true.
    MenuEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.surfaces = surfaces;
    entry.canBeAlternate = true;
    entry.defaultAlternate = defaultAlternate;
    entry.applies = std::move(applies);
    entry.make = std::move(make);
    return entry;
}

// An item of the "Source Control" group: the registry's command, validated by the view like the
// rest of the menu; its id is the command's stored name.
MenuEntry gitEntry(Command command)
{
    // The test is always true because the condition that a repository exists stands in the group's
    // own entry, "sourceControl", named here as the parent. The command is captured by value, so
    // the entry stays valid after the loop that made it.
    MenuEntry entry = commandEntry(
        Commands::spec(command).name, fileViews, [](C) { return true; },
        [command](C, QObject* parent) {
            return commandItem(parent, Commands::title(command), command, Commands::spec(command).symbol);
        });
    entry.parent = QStringLiteral("sourceControl");
    return entry;
}

// Runs once, through menuEntryTable, so preferences and titles are read inside the lambdas and not
// while the table is filled. An id must be unique, because the registry keeps one entry per id.
// Appending copies the entry: flags such as defaultImageVisible have to be set before the append,
// or the table does not see them.
QList<MenuEntry> buildTable()
{
    QList<MenuEntry> t;
    MenuEntry emptyTrash = commandEntry(
        "emptyTrash", treeOnly,
        // Folders inside the Trash carry its node type too: only the Trash's own node empties it.
        [](C c) { return c.place() == P::trash && c.nodeType == QLatin1String("trash") && c.isRootLevel; },
        [](C, QObject* p) {
            return commandItem(p, entryStandalone("Empty Trash"), Command::emptyTrash, "arrow.up.trash.fill");
        });
    emptyTrash.defaultImageVisible = true;
    t << emptyTrash;
    t << separatorEntry("sep.root.1");
    t << commandEntry(
        "showPackageContents", fileViews,
        [](C c) {
            return placeIs(c, {P::normal, P::trash}) && c.count == 1 && c.singleIsAppOrPackage;
        },
        [](C, QObject* p) {
            return commandItem(p, entryText("Show Package Contents"), Command::showContents, "shippingbox");
        });
    t << separatorEntry("sep.root.2");
    t << commandEntry("revealHere", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(p, entryText("Go to Containing Folder"), Command::revealHere, "arrow.up.folder");
    });
    t << commandEntry("revealInNewWindow", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(p, entryText("Containing Folder in New Window"), Command::revealInNewWindow,
            "arrow.up.rectangle");
    });
    t << commandEntry("revealInNewTab", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(p, entryText("Containing Folder in New Tab"), Command::revealInNewTab,
            "arrow.up.square.on.square");
    });
    t << commandEntry(
        "newDirAndMove", fileViews,
        [](C c) { return c.place() == P::normal && !searchingOrQuerying(c) && c.count >= 1; },
        [](C, QObject* p) {
            return commandItem(p, entryText("New Folder with Selection..."), Command::newDirAndMove,
                "square.grid.3x1.folder.badge.plus");
        });
    t << commandEntry("newDir", everyMenu, newDirApplies, [](C c, QObject* p) {
        return commandItem(p, c.isTree() ? entryText("New Folder Inside...") : entryText("New Folder..."),
            Command::newDir, "folder.badge.plus");
    });
    t << commandEntry("newFile", everyMenu, newDirApplies, [](C c, QObject* p) {
        return holderItem(p, c.isTree() ? entryText("New File Inside") : entryText("New File"),
            "doc.badge.plus", 7, makeNewFileMenu(c, menuParent(p)));
    });
    t << separatorEntry("sep.root.3");
    t << commandEntry(
        "connect", treeOnly, [](C c) { return c.place() == P::unmounted; },
        [](C, QObject* p) { return commandItem(p, entryText("Connect..."), Command::mount, "link"); });
    // A mounted share offers either Pin or Unpin depending on its state. A node that is not a
    // share gets neither of them, nor Hide; an unmounted share gets Unpin and Hide whatever its
    // sharePin says.
    t << commandEntry(
        "pin", treeOnly, [](C c) { return c.place() == P::normal && c.sharePin == SharePin::unpinned; },
        [](C, QObject* p) { return commandItem(p, entryText("Pin"), Command::pin, "pin"); });
    t << commandEntry(
        "unpin", treeOnly,
        [](C c) {
            return c.place() == P::unmounted || (c.place() == P::normal && c.sharePin == SharePin::pinned);
        },
        [](C, QObject* p) { return commandItem(p, entryText("Unpin"), Command::unpin, "pin.slash"); });
    t << commandEntry(
        "hideShare", treeOnly,
        [](C c) {
            return c.place() == P::unmounted || (c.place() == P::normal && c.sharePin != SharePin::notAShare);
        },
        [](C, QObject* p) { return commandItem(p, entryText("Hide"), Command::hideShare, "eye.slash"); });
    t << separatorEntry("sep.root.4");
    // Any selection will do in a normal place or in the Trash, but on a device at least one folder
    // must be selected: a lone file there gets no Open.
    t << commandEntry(
        "open", fileViews,
        [](C c) {
            if (placeIs(c, {P::trash, P::normal}))
                return c.count >= 1;
            return c.place() == P::device && c.hasDirectories;
        },
        [](C, QObject* p) { return commandItem(p, entryText("Open"), Command::open, "arrow.up.forward"); });
    t << commandEntry(
        "openWith", everyMenu,
        [](C c) {
            return placeIs(c, {P::searchNode, P::normal}) || (c.place() == P::trash && c.count >= 1);
        },
        // The view gives it its submenu while validating.
        [](C, QObject* p) { return holderItem(p, entryText("Open With"), "arrow.up.forward.app", 2); });
    // Uses the same test as the tab entry but is withheld in full screen. forItems also reports
    // full screen when the application has no active window, so the entry is missing then too.
    t << commandEntry(
        "openNewWin", everyMenu, [](C c) { return !c.isFullScreen && openInNewTabApplies(c); },
        [](C, QObject* p) {
            return commandItem(
                p, entryText("Open in New Window"), Command::openNewWin, "arrow.up.forward.rectangle");
        });
    t << commandEntry("openNewTab", everyMenu, openInNewTabApplies, [](C, QObject* p) {
        return commandItem(
            p, entryText("Open in New Tab"), Command::openNewTab, "arrow.up.forward.square.on.square");
    });
    t << commandEntry(
        "revealOriginal", everyMenu,
        [](C c) { return c.place() == P::normal && c.count == 1 && c.singleIsSymlinkOrAlias; },
        [](C, QObject* p) {
            return commandItem(
                p, entryText("Reveal Original"), Command::revealOriginal, "square.on.square.dashed");
        });
    // Cloud downloads do not exist on this desktop: the entry keeps its place in stored orders only.
    t << commandEntry(
        "downloadNow", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.anyNotDownloaded; },
        [](C, QObject*) -> QAction* { return nullptr; });
    t << separatorEntry("sep.root.5");
    // The device is tested first, so it keeps its own wording in the tree as well as in a file
    // view. The symlink part is added only for tree nodes elsewhere; in file views
    // treeOutsideDevice is false and the plain title is used.
    MenuEntry trash = commandEntry("trash", everyMenu, trashApplies, [](C c, QObject* p) {
        const QString title = c.place() == P::device ? entryText("Move to Private Trash")
            : treeOutsideDevice(c) ? entryText("Move") + symlinkPart(c) + entryText(" to Trash")
                                   : entryText("Move to Trash");
        return commandItem(p, title, Command::trash, "trash");
    });
    trash.defaultImageVisible = true;
    t << trash;
    MenuEntry rm = commandEntry(
        "rm", everyMenu, rmApplies,
        [](C c, QObject* p) {
            const QString title = treeOutsideDevice(c)
                ? entryText("Delete") + symlinkPart(c) + entryText(" Permanently")
                : entryText("Delete Permanently");
            return commandItem(p, title, Command::rm, "trash.fill");
        },
        true);
    rm.defaultImageVisible = true;
    t << rm;
    // The Trash of this desktop records where each item came from: it can go back.
    t << commandEntry(
        "putBack", everyMenu,
        [](C c) {
            // In the tree the node must be known to have a place to return to and must not be the
            // Trash's own root. A file view asks only for a selection.
            return c.place() == P::trash && (c.isTree() ? c.canPutBack && !c.isRootLevel : c.count >= 1);
        },
        [](C, QObject* p) {
            return commandItem(p, entryText("Put Back"), Command::putBack, "arrow.uturn.backward");
        });
    t << commandEntry(
        "removeDownload", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.count >= 1 && c.anyDownloaded; },
        [](C, QObject*) -> QAction* { return nullptr; });
    t << commandEntry(
        "eject", treeOnly, [](C c) { return c.place() == P::normal && c.isVolume && c.isEjectable; },
        [](C, QObject* p) { return commandItem(p, entryText("Eject"), Command::eject, "eject"); });
    // Left out on search nodes and in a file view that shows the Trash, where Rename and Batch
    // Rename do not apply either. A tree node or an unmounted share keeps it.
    t << separatorEntry("sep.root.6",
        [](C c) { return !c.isSearchNode && (c.isTree() || c.isUnmounted || !c.currDirIsInTrash); });
    t << commandEntry(
        "rename", everyMenu,
        [](C c) {
            switch (c.place()) {
            case P::searchNode:
                return !c.isRootLevel;
            case P::device:
                return c.isTree() ? !c.isDeviceRoot : c.count == 1;
            case P::normal:
                // A root-level node keeps its name unless it is a volume that can be renamed. In
                // both the tree and the file views a document container is refused.
                if (c.isTree())
                    return (!c.isRootLevel || c.isRenamableVolume) && !c.singleIsDocumentContainer;
                return c.count == 1 && !c.isSearching && !c.singleIsDocumentContainer;
            default:
                return false;
            }
        },
        [](C, QObject* p) { return commandItem(p, entryText("Rename"), Command::rename, "pencil"); });
    // Sends the same command as Rename, but the two are never offered together in a file view:
    // Rename needs exactly one item, while this takes two or more on a device and any count but
    // one in a normal place. With nothing selected it is still offered, also for the results of a
    // query.
    t << commandEntry(
        "batchRename", fileViews,
        [](C c) {
            switch (c.place()) {
            case P::device:
                return c.count >= 2;
            case P::queryNoSelection:
                return true;
            case P::normal:
                return !c.isSearching && c.count != 1;
            default:
                return false;
            }
        },
        [](C, QObject* p) {
            return commandItem(
                p, entryText("Batch Rename..."), Command::rename, "rectangle.and.pencil.and.ellipsis");
        });
    t << separatorEntry("sep.root.7", [](C c) { return fileView(c) && c.count == 0; });
    // Unlike trashing, this refuses query results as well as search results, and in the tree it
    // also refuses archive nodes.
    t << commandEntry(
        "duplicate", everyMenu,
        [](C c) {
            switch (c.place()) {
            case P::device:
                return c.isTree() ? !c.isDeviceRoot : c.count >= 1;
            case P::normal:
                if (c.isTree())
                    return !c.isRootLevel && !c.isFavEntry && !c.isArchiveNode;
                return c.count >= 1 && !searchingOrQuerying(c);
            default:
                return false;
            }
        },
        [](C c, QObject* p) {
            const bool withLink = c.isTree() && c.place() == P::normal;
            return commandItem(p, entryText("Duplicate") + (withLink ? symlinkPart(c) : QString()),
                Command::duplicate, "rectangle.portrait.on.rectangle.portrait");
        });
    t << commandEntry(
        "touch", fileViews, [](C c) { return c.place() == P::normal && !c.isSearching && c.count >= 1; },
        [](C, QObject* p) { return commandItem(p, entryText("Set Modified Date to Now"), Command::touch, "hand.point.up"); });
    // The title names the format used last, read when the item is made, so it is right for the
    // menu being opened. The command itself carries no format, unlike the items of the submenu in
    // the next entry.
    t << commandEntry("compress", everyMenu, compressApplies, [](C c, QObject* p) {
        const QString format = compressFormatTitle(
            ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()), c);
        return commandItem(p, entryText("Compress to ") + format, Command::compress, "doc.zipper");
    });
    t << commandEntry("compressTo", everyMenu, compressApplies, [](C c, QObject* p) {
        return holderItem(p, entryText("Compress to"), nullptr, CompressMenu::compressToTag,
            makeCompressToMenu(c, menuParent(p)));
    });
    t << commandEntry(
        "unarchive", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            if (c.isTree())
                return !c.isRootLevel && !c.isFavEntry && c.isArchiveNode;
            return !searchingOrQuerying(c) && c.singleIsArchive;
        },
        [](C, QObject* p) {
            return commandItem(p, entryText("Extract"), Command::unarchive, "arrow.up.archivebox");
        });
    t << commandEntry(
        "quickLook", fileViews,
        [](C c) {
            return placeIs(c, {P::normal, P::trash, P::device}) && c.count >= 1;
        },
        [](C, QObject* p) { return commandItem(p, entryText("Quick Look"), Command::preview, "eye"); });
    t << separatorEntry("sep.root.8");
    // Follows the deletion test, since a cut removes the items from their place: search results
    // cannot be cut, though they can be copied.
    t << commandEntry("cut", everyMenu, rmApplies,
        [](C c, QObject* p) { return commandItem(p, cutTitle(c), Command::cut, "scissors"); });
    t << commandEntry("cutViaTrash", fileViews, cutViaTrashApplies, [](C, QObject* p) {
        return commandItem(p, entryText("Cut via Trash"), Command::cutViaTrash, "trash");
    });
    t << commandEntry("copy", everyMenu, copyApplies, [](C c, QObject* p) {
        const QString title = treeOutsideDevice(c) ? entryText("Copy") + symlinkPart(c) : entryText("Copy");
        return commandItem(p, title, Command::copy, "doc.on.doc");
    });
    // Offered wherever Copy is, except on a device. It is an alternate by default, so it does not
    // take a place of its own beside Copy unless that is changed.
    t << commandEntry(
        "copyAsPath", everyMenu, [](C c) { return c.place() != P::device && copyApplies(c); },
        [](C, QObject* p) {
            return commandItem(p, entryText("Copy as Path"), Command::copyAsPath, "doc.viewfinder");
        },
        true);
    t << commandEntry("paste", everyMenu, pasteApplies,
        [](C, QObject* p) { return commandItem(p, entryText("Paste"), Command::paste, "doc.on.clipboard"); });
    // Shares Paste's test, so the two come and go together and this one can stand in as the
    // alternate of Paste.
    t << commandEntry(
        "moveItemHere", everyMenu, pasteApplies,
        [](C, QObject* p) {
            return commandItem(
                p, entryText("Move Item Here"), Command::moveItemHere, "arrow.forward.page.on.clipboard");
        },
        true);
    // The target is the selected item, so exactly one is needed. A link to a folder counts as well
    // unless it is broken, because forItems then leaves singleResolvesToDirectory false. On a
    // device hasDirectories is enough, as the count is already known to be 1.
    t << commandEntry(
        "pasteIntoDir", fileViews,
        [](C c) {
            if (!c.isClipboardValid || c.count != 1)
                return false;
            if (c.place() == P::device)
                return c.hasDirectories;
            return c.place() == P::normal && c.singleResolvesToDirectory;
        },
        [](C, QObject* p) {
            return commandItem(p, entryText("Paste into Folder"), Command::pasteIntoDir, "arrow.down.folder");
        });
    // This entry and the next one split the work by the linking preference: with the value 2 this
    // one makes the symlink item and the alternate returns null, and with any other value it is
    // the other way round. For each setting exactly one of the two yields an item.
    t << commandEntry("pasteAsLinks", everyMenu, pasteAsLinksApplies,
        [](C, QObject* p) { return linkItem(p, Preferences::shared().linking() == 2); });
    t << commandEntry(
        "pasteAsLinksAlt", everyMenu, pasteAsLinksApplies,
        [](C, QObject* p) { return linkItem(p, Preferences::shared().linking() != 2); }, true);
    t << separatorEntry("sep.root.9");
    MenuEntry share = commandEntry(
        "share", everyMenu, [](C c) { return c.place() == P::normal && (c.isTree() || c.count >= 1); },
        [](C, QObject* p) { return holderItem(p, entryText("Share"), "square.and.arrow.up", 3); });
    share.defaultImageVisible = true;
    t << share;
    t << separatorEntry("sep.root.10");
    // Every selected item has to be a folder: one file among five folders withdraws the entry. An
    // empty selection is refused too, by the count and by forItems, which starts allAreDirectories
    // as false when there are no items.
    t << commandEntry(
        "addToFav", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            return c.isTree() ? !c.isArchiveNode : c.count >= 1 && c.allAreDirectories;
        },
        [](C, QObject* p) {
            return commandItem(p, entryText("Add to Favorites"), Command::addToFav, "star");
        });
    // Allowed on a favorite, unlike makeHome below, which refuses favorites as well as archive
    // nodes.
    t << commandEntry(
        "makeDefault", treeOnly, [](C c) { return c.place() == P::normal && !c.isArchiveNode; },
        [](C, QObject* p) {
            return commandItem(p, entryText("Make Default Folder"), Command::makeDefault, nullptr);
        });
    t << commandEntry(
        "makeHome", treeOnly, [](C c) { return c.place() == P::normal && !c.isArchiveNode && !c.isFavEntry; },
        [](C, QObject* p) {
            return commandItem(p, entryText("Make Home Folder"), Command::makeHome, nullptr);
        },
        true);
    t << separatorEntry("sep.root.11");
    MenuEntry tagRow
        = commandEntry("tagRow", everyMenu, tagsApply, [](C, QObject* p) { return makeTagRowItem(p); });
    // Set after commandEntry, which marks every entry as a possible alternate. The row is a widget
    // of its own rather than a plain command, and it stays in place whatever keys are held.
    tagRow.canBeAlternate = false;
    t << tagRow;
    t << commandEntry("textTags", everyMenu, textTagsApply, [](C c, QObject* p) {
        return holderItem(
            p, entryText("Text Tags & Ratings"), nullptr, 4, makeTextTagsMenu(c, menuParent(p)));
    });
    t << separatorEntry("sep.root.12");
    t << commandEntry(
        "calculateSize", Surface::table, [](C c) { return c.place() == P::normal && c.hasDirectories; },
        [](C, QObject* p) {
            QAction* item = commandItem(p, entryText("Calculate Folder Size"), Command::calculate, nullptr);
            // The key is shown beside the title. With the widget context it acts only while the
            // widget holding the action has the focus, so typing the same character elsewhere in
            // the window is not caught.
            item->setShortcut(QKeySequence(Qt::Key_Equal));
            item->setShortcutContext(Qt::WidgetShortcut);
            return item;
        });
    MenuEntry reveal = commandEntry(
        "revealInFinder", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            // Without a selection the entry stands for the folder being shown, which search or
            // query results do not have; there it needs at least one selected item.
            return c.isTree() || c.count >= 1 || !searchingOrQuerying(c);
        },
        [](C c, QObject* p) {
            return commandItem(p,
                c.isTree() ? entryText("Open in File Manager") : entryText("Show in File Manager"),
                Command::revealInFinder, nullptr);
        });
    reveal.defaultHidden = true;
    t << reveal;
    t << commandEntry(
        "terminal", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            if (c.isTree())
                return !c.isArchiveNode;
            // A single selected folder is enough even among search results. Otherwise the terminal
            // opens at the folder shown, which needs a view that is neither searching nor
            // querying: one file selected in a search gives false.
            return (c.count == 1 && c.hasDirectories) || !searchingOrQuerying(c);
        },
        [](C c, QObject* p) {
            // Repeats the test above to choose the wording. Two selected folders do not count as
            // one, so the title then speaks of "This Folder", the one being shown.
            const bool oneFolder = c.count == 1 && c.hasDirectories;
            return commandItem(p,
                fileView(c) && !oneFolder ? entryText("Open Terminal at This Folder")
                                          : entryText("Open Terminal at Folder"),
                Command::terminal, "terminal");
        });
    t << separatorEntry("sep.root.13");

    // The context may have been made without States, so the pointer is tested before the
    // repository is asked for. The entry is a group: the commands and separators appended below
    // name it as their parent.
    MenuEntry sourceControl = commandEntry(
        "sourceControl", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.global && c.global->gitRepo(); },
        [](C, QObject* p) {
            auto* item = new QAction(sourceControlMenuTitle(), p);
            setSymbol(item, sourceControlMenuSymbol);
            return item;
        });
    sourceControl.kind = MenuEntryKind::group;
    sourceControl.canBeAlternate = false;
    sourceControl.defaultHidden = true;
    t << sourceControl;
    // Separators have no command to name them, so their ids are numbered in order:
    // "sep.sourceControl.1", then "sep.sourceControl.2". Adding a separator in the middle of the
    // items shifts the ids of those after it, which matters to an order stored by id.
    int gitSeparators = 0;
    for (const SourceControlItem& git : sourceControlItems()) {
        t << gitEntry(git.command);
        if (git.separatorAfter) {
            const QByteArray id = "sep.sourceControl." + QByteArray::number(++gitSeparators);
            t << separatorEntry(id.constData(), {}, "sourceControl");
        }
    }

    // The list of actions is read again for each menu, so the entry appears with the first action
    // the user adds and goes with the last one deleted.
    t << commandEntry(
        "actions", fileViews,
        [](C c) {
            return c.place() == P::normal && !Preferences::shared().customActions().isEmpty()
                && !c.isSearching;
        },
        // The view gives it the submenu of the user's actions while validating.
        [](C, QObject* p) { return holderItem(p, entryStandalone("Actions"), "bolt.fill", 8); });
    t << separatorEntry("sep.root.14");
    // Concerns the view as a whole, so it is offered only with nothing selected. It is also
    // available in the Trash and on a device, since neither is among the refused places. The
    // gallery is left out of its surfaces.
    MenuEntry iconSize = commandEntry(
        "iconSize", Surface::list | Surface::table | Surface::icons,
        [](C c) {
            return c.count == 0 && !placeIs(c, {P::searchNode, P::unmounted, P::queryNoSelection});
        },
        [](C c, QObject* p) {
            QMenu* sizes = makeIconSizeMenu(c, menuParent(p));
            auto* item = new QAction(entryText("Icon Size"), p);
            sizes->setTitle(item->text());
            item->setMenu(sizes);
            return item;
        });
    iconSize.canBeAlternate = false;
    t << iconSize;
    return t;
}

} // namespace

// The order of the tests decides when several facts hold at once. A query without a selection
// inside the Trash gives trash, not queryNoSelection, and a search node wins over everything else.
// The tree and the file views look at different Trash flags, one for the node and one for the
// shown folder. A tree node never gives queryNoSelection, so tests for that place concern file
// views only.
MenuPlace MenuContext::place() const
{
    if (isSearchNode)
        return P::searchNode;
    if (isUnmounted)
        return P::unmounted;
    if (isTree() ? isInTrash : currDirIsInTrash)
        return P::trash;
    if (isOnIDevice)
        return P::device;
    if (isTree() || count != 0)
        return P::normal;
    if (isQuerying)
        return P::queryNoSelection;
    return P::normal;
}

// Takes a snapshot for one menu: the clipboard, the cut items and the window state are read here
// and not followed afterwards. The facts about a tree node, such as isRootLevel or nodeType, are
// not filled in, so a caller that opens the menu on a node has to set them itself.
MenuContext MenuContext::forItems(
    Surface surface, const QList<FileItemPtr>& items, States* states, QWidget* validator)
{
    MenuContext c;
    c.surface = surface;
    c.count = int(items.size());
    c.global = states;
    c.validator = validator;
    // Starts false for an empty selection, because "all are folders" would otherwise be true of no
    // items at all. The "any" flags need no such care: they become true only when an item sets
    // them.
    bool allDirectories = !items.isEmpty();
    for (const FileItemPtr& item : items) {
        c.hasDirectories = c.hasDirectories || item->isDirectory;
        // A link's record carries the kind of what it points to.
        c.hasDirectoriesOrDirLinks = c.hasDirectoriesOrDirLinks || item->isDirectory;
        allDirectories = allDirectories && item->isDirectory;
        c.anyNotSymlink = c.anyNotSymlink || !item->isSymlink;
        // A download still running counts as not downloaded. The two cloud flags are independent,
        // so a mixed selection can set both.
        c.anyNotDownloaded = c.anyNotDownloaded || item->cloudState == CloudState::NotDownloaded
            || item->cloudState == CloudState::Downloading;
        c.anyDownloaded
            = c.anyDownloaded || (item->isUbiquitousItem && item->cloudState == CloudState::Current);
        c.anyInCloudStorage
            = c.anyInCloudStorage || item->url.path().contains(QLatin1String("/Library/CloudStorage/"));
    }
    c.allAreDirectories = allDirectories;
    // These facts describe one item and are set only when exactly one is selected. With two
    // archives selected singleIsArchive is not set, so Extract is not offered.
    if (items.size() == 1) {
        const FileItem& item = *items.first();
        c.singleIsAppOrPackage = item.isApp || item.isPackage;
        c.singleIsSymlinkOrAlias = item.isSymlink || item.isAlias;
        c.singleIsDocumentContainer = item.isDocumentContainer;
        c.singleIsArchive = ArchiveFormats::fromUrl(item.url).has_value();
        c.singleIsFile = !item.isDirectory;
        c.singleResolvesToDirectory = item.isDirectory && !item.isBrokenSymlink;
    }
    // Without States the search, query and folder facts keep their defaults; the same holds for
    // the last two when there is no current folder.
    if (states) {
        c.isSearching = states->isSearching();
        c.isQuerying = states->isQuerying;
        if (const DirItemPtr& dir = states->currDir()) {
            c.currDirIsInTrash = dir->isInTrash;
            c.isOnIDevice = dir->isIDevice();
        }
    }
    c.isClipboardValid = Pasteboard::general().hasFileURL();
    // Either kind of cut counts, the plain one or the one through the Trash.
    c.hasCutBuffer = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    const QWidget* window = QApplication::activeWindow();
    c.isFullScreen = !window || window->isFullScreen();
    return c;
}

// Built on the first call and constant from then on. The registry points into this list, so it
// must not be copied into another one or changed while those pointers are in use.
const QList<MenuEntry>& menuEntryTable()
{
    static const QList<MenuEntry> table = buildTable();
    return table;
}

// Holds addresses of entries in the static table, which lives as long as the program does. Were an
// id used twice, the later entry would replace the earlier one here while both stayed in the
// table.
const QHash<QString, const MenuEntry*>& menuEntryRegistry()
{
    static const QHash<QString, const MenuEntry*> registry = [] {
        QHash<QString, const MenuEntry*> map;
        for (const MenuEntry& entry : menuEntryTable())
            map.insert(entry.id, &entry);
        return map;
    }();
    return registry;
}

// Gives null for an unknown id, for example one from a stored order whose entry no longer exists,
// so callers have to test the result.
const MenuEntry* menuEntry(const QString& id)
{
    return menuEntryRegistry().value(id);
}

std::optional<QString> surfaceLabel(const MenuEntry& entry)
{
    if (entry.kind == MenuEntryKind::separator)
        return std::nullopt;
    // The cases are sums of one bit for each surface: list 1, table 2, icons 4, gallery 8 and tree
    // 16. The icon size entry has 1 + 2 + 4 = 7, and an entry for all file views has 7 + 8 = 15.
    // An entry for every menu has 31 and falls to the default, as it needs no label; so does any
    // other combination, which would need a case of its own.
    switch (entry.surfaces.toInt()) {
    case 1:
        return entryText("List view only");
    case 2:
        return entryText("Table view only");
    case 4:
        return entryText("Icons view only");
    case 7:
        return entryText("Icons, List, Table");
    case 8:
        return entryText("Gallery view only");
    case 15:
        return entryText("File views only");
    case 16:
        return entryText("Folder tree only");
    default:
        return std::nullopt;
    }
}

QString compressFormatTitle(const QString& displayName, const MenuContext& context)
{
    // The flag is true only for a single selected file in a file view. A tree node, a folder or a
    // larger selection passes false, so the same format can be titled differently from one menu to
    // the next.
    return CompressMenu::formatTitle(displayName, !context.isTree() && context.singleIsFile);
}
