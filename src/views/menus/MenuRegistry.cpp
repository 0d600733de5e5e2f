#include "views/menus/MenuRegistry.h"

#include "archives/ArchiveFormat.h"
#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/Localization.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ArchiveCreation.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/menus/CompressMenu.h"
#include "views/menus/NewDocumentMenu.h"
#include "views/menus/ShortcutTable.h"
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

QString text(const char* key)
{
    return localizedString(key, QString::fromUtf8(key));
}

QString standalone(const char* key)
{
    return standaloneString(key, QString::fromUtf8(key));
}

// "&" in a title would mark a shortcut letter.
QString shown(QString title)
{
    return title.replace(u'&', QStringLiteral("&&"));
}

void setSymbol(QAction* item, const char* symbol)
{
    if (symbol)
        item->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QString::fromLatin1(symbol))));
}

QAction* commandItem(
    QObject* parent, const QString& title, Command command, const char* symbol, const QVariant& argument = {})
{
    QAction* item = ValidatingMenu::makeCommandItem(shown(title), command, argument, parent);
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
    auto* item = new QAction(shown(title), parent);
    setSymbol(item, symbol);
    ValidatingMenu::setTag(item, tag);
    if (submenu) {
        submenu->setTitle(item->text());
        item->setMenu(submenu);
    }
    return item;
}

// Menus are parented to the widget that owns their item's menu, so they live and go with it.
QWidget* menuParent(QObject* parent)
{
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

bool searchingOrQuerying(C c)
{
    return c.isSearching || c.isQuerying;
}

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

bool revealApplies(C c)
{
    return c.place() == P::normal && searchingOrQuerying(c) && c.count == 1;
}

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

bool rmApplies(C c)
{
    if (c.place() == P::trash)
        return c.isTree() ? !c.isRootLevel : c.count >= 1;
    return trashApplies(c);
}

bool copyApplies(C c)
{
    if (c.place() == P::normal && fileView(c))
        return c.count >= 1;
    return rmApplies(c);
}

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

bool pasteAsLinksApplies(C c)
{
    if (!c.isClipboardValid || c.hasCutBuffer || c.place() != P::normal)
        return false;
    return c.isTree() ? !c.isArchiveNode && !c.isReadOnlyArchive : !searchingOrQuerying(c);
}

bool compressApplies(C c)
{
    if (c.place() != P::normal)
        return false;
    if (c.isTree())
        return !c.isRootLevel && !c.isFavEntry && !c.isArchiveNode;
    return c.count >= 1 && !searchingOrQuerying(c) && c.anyNotSymlink;
}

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
    return c.isSymlinkNode ? text(" Symlink") : QString();
}

bool treeOutsideDevice(C c)
{
    return c.isTree() && c.place() != P::device;
}

QString cutTitle(C c)
{
    if (c.place() == P::device)
        return text("Cut");
    const Preferences& preferences = Preferences::shared();
    const bool viaTrash = c.place() == P::normal && preferences.cutViaTrash()
        && (!preferences.internalCutForCS() || !c.anyInCloudStorage);
    if (c.isTree())
        return text("Cut") + symlinkPart(c) + (viaTrash ? text(" via Trash") : QString());
    return viaTrash ? text("Cut via Trash") : text("Cut");
}

// Links are symbolic links on this desktop: the entry that would paste aliases is left out.
QAction* linkItem(QObject* parent, bool symlinks)
{
    if (!symlinks)
        return nullptr;
    return commandItem(parent, text("Paste as Symlinks"), Command::pasteAsSymlinks, "symlink");
}

QMenu* makeNewFileMenu(C c, QWidget* parent)
{
    auto* menu = new ValidatingMenu(shown(c.isTree() ? text("New File Inside") : text("New File")), parent);
    menu->setValidator(c.validator);
    menu->adoptItem(commandItem(menu, text("New Empty File..."), Command::newFile, "doc.badge.plus"));
    menu->adoptItem(
        commandItem(menu, text("New File from Clipboard..."), Command::newClipboardFile, "clipboard"));
    if (!c.isOnIDevice) {
        menu->addSeparator();
        for (const NewDocumentMenu::Entry& entry : NewDocumentMenu::entries()) {
            QAction* item = commandItem(menu, entry.title, Command::newDoc, nullptr, entry.format);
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
    auto* menu = new ValidatingMenu(text("Compress to"), parent);
    menu->setValidator(c.validator);
    const auto add = [menu](const QString& title, Command command, ArchiveFormat format) {
        const QString raw = ArchiveFormats::rawValue(format);
        QAction* item = commandItem(menu, title, command, nullptr, raw);
        item->setObjectName(Commands::name(command) + raw);
        menu->adoptItem(item);
    };
    for (ArchiveFormat format : CompressMenu::offeredFormats())
        add(compressFormatTitle(ArchiveFormats::displayName(format), c), Command::compressTo, format);
    menu->addSeparator();
    // Of the formats that take a password, zip is the one written here with one.
    add(CompressMenu::protectedTitle(), Command::pwdCompressTo, CompressMenu::protectedFormat());
    return menu;
}

QMenu* makeTextTagsMenu(C c, QWidget* parent)
{
    auto* menu = new ValidatingMenu(shown(text("Text Tags & Ratings")), parent);
    menu->setValidator(c.validator);
    auto* tags = new QAction(text("Tags"), menu);
    ValidatingMenu::setTag(tags, 5);
    tags->setEnabled(false);
    menu->addAction(tags);
    // The tags in use; the view gives each its state (all, some or none of the items carry it).
    for (const QString& tag : TagVocabulary::allTagNames()) {
        QAction* item = commandItem(menu, tag, Command::toggleTextTag, nullptr, tag);
        item->setObjectName(QStringLiteral("textTag:") + tag);
        item->setCheckable(true);
        menu->adoptItem(item);
    }
    menu->addSeparator();
    QAction* add = commandItem(menu, text("Add Text Tag..."), Command::newTextTag, nullptr);
    add->setObjectName(Commands::name(Command::newTextTag));
    menu->adoptItem(add);
    menu->addSeparator();
    for (int stars = 5; stars >= 0; --stars) {
        const QString title = stars == 0 ? text("No Rating") : QString(stars, QChar(0x2605));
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
    const double current = icons      ? preferences.iconSize()
        : c.surface == Surface::table ? preferences.tableIconSize()
                                      : preferences.listIconSize();
    auto* menu = new ValidatingMenu(QString(), parent);
    menu->setValidator(c.validator);
    for (const Size& size : sizes) {
        QAction* item
            = commandItem(menu, text(size.word) + QLatin1String(size.points), size.command, nullptr);
        item->setCheckable(true);
        item->setChecked(current == size.value);
        menu->adoptItem(item);
    }
    return menu;
}

MenuEntry separator(const char* id, std::function<bool(C)> applies = {}, const char* parent = "")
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
MenuEntry command(const char* id, Surfaces surfaces, std::function<bool(C)> applies,
    std::function<QAction*(C, QObject*)> make, bool defaultAlternate = false)
{
    MenuEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.surfaces = surfaces;
    entry.canBeAlternate = true;
    entry.defaultAlternate = defaultAlternate;
    entry.applies = std::move(applies);
    entry.make = std::move(make);
    return entry;
}

// An item of the "Source Control" group: the same item the toolbar's menu offers.
MenuEntry gitEntry(const char* id, int row)
{
    MenuEntry entry = command(
        id, fileViews, [](C) { return true; },
        [row](C c, QObject* parent) {
            return makeSourceControlItem(sourceControlRows().at(row), c.global, parent);
        });
    entry.parent = QStringLiteral("sourceControl");
    return entry;
}

QList<MenuEntry> buildTable()
{
    QList<MenuEntry> t;
    MenuEntry emptyTrash = command(
        "emptyTrash", treeOnly,
        // Folders inside the Trash carry its node type too: only the Trash's own node empties it.
        [](C c) { return c.place() == P::trash && c.nodeType == QLatin1String("trash") && c.isRootLevel; },
        [](C, QObject* p) {
            return commandItem(p, standalone("Empty Trash"), Command::emptyTrash, "arrow.up.trash.fill");
        });
    emptyTrash.defaultImageVisible = true;
    t << emptyTrash;
    t << separator("sep.root.1");
    t << command(
        "showPackageContents", fileViews,
        [](C c) {
            return placeIs(c, {P::normal, P::trash}) && c.count == 1 && c.singleIsAppOrPackage;
        },
        [](C, QObject* p) {
            return commandItem(p, text("Show Package Contents"), Command::showContents, "shippingbox");
        });
    t << separator("sep.root.2");
    t << command("revealHere", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(p, text("Go to Containing Folder"), Command::revealHere, "arrow.up.folder");
    });
    t << command("revealInNewWindow", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(
            p, text("Containing Folder in New Window"), Command::revealInNewWindow, "arrow.up.rectangle");
    });
    t << command("revealInNewTab", fileViews, revealApplies, [](C, QObject* p) {
        return commandItem(
            p, text("Containing Folder in New Tab"), Command::revealInNewTab, "arrow.up.square.on.square");
    });
    t << command(
        "newDirAndMove", fileViews,
        [](C c) { return c.place() == P::normal && !searchingOrQuerying(c) && c.count >= 1; },
        [](C, QObject* p) {
            return commandItem(p, text("New Folder with Selection..."), Command::newDirAndMove,
                "square.grid.3x1.folder.badge.plus");
        });
    t << command("newDir", everyMenu, newDirApplies, [](C c, QObject* p) {
        return commandItem(p, c.isTree() ? text("New Folder Inside...") : text("New Folder..."),
            Command::newDir, "folder.badge.plus");
    });
    t << command("newFile", everyMenu, newDirApplies, [](C c, QObject* p) {
        return holderItem(p, c.isTree() ? text("New File Inside") : text("New File"), "doc.badge.plus", 7,
            makeNewFileMenu(c, menuParent(p)));
    });
    t << separator("sep.root.3");
    t << command(
        "connect", treeOnly, [](C c) { return c.place() == P::unmounted; },
        [](C, QObject* p) { return commandItem(p, text("Connect..."), Command::mount, "link"); });
    t << command(
        "pin", treeOnly, [](C c) { return c.place() == P::normal && c.sharePin == SharePin::unpinned; },
        [](C, QObject* p) { return commandItem(p, text("Pin"), Command::pin, "pin"); });
    t << command(
        "unpin", treeOnly,
        [](C c) {
            return c.place() == P::unmounted || (c.place() == P::normal && c.sharePin == SharePin::pinned);
        },
        [](C, QObject* p) { return commandItem(p, text("Unpin"), Command::unpin, "pin.slash"); });
    t << command(
        "hideShare", treeOnly,
        [](C c) {
            return c.place() == P::unmounted || (c.place() == P::normal && c.sharePin != SharePin::notAShare);
        },
        [](C, QObject* p) { return commandItem(p, text("Hide"), Command::hideShare, "eye.slash"); });
    t << separator("sep.root.4");
    t << command(
        "open", fileViews,
        [](C c) {
            if (placeIs(c, {P::trash, P::normal}))
                return c.count >= 1;
            return c.place() == P::device && c.hasDirectories;
        },
        [](C, QObject* p) { return commandItem(p, text("Open"), Command::open, "arrow.up.forward"); });
    t << command(
        "openWith", everyMenu,
        [](C c) {
            return placeIs(c, {P::searchNode, P::normal}) || (c.place() == P::trash && c.count >= 1);
        },
        // The view gives it its submenu while validating.
        [](C, QObject* p) { return holderItem(p, text("Open With"), "arrow.up.forward.app", 2); });
    t << command(
        "openNewWin", everyMenu, [](C c) { return !c.isFullScreen && openInNewTabApplies(c); },
        [](C, QObject* p) {
            return commandItem(
                p, text("Open in New Window"), Command::openNewWin, "arrow.up.forward.rectangle");
        });
    t << command("openNewTab", everyMenu, openInNewTabApplies, [](C, QObject* p) {
        return commandItem(
            p, text("Open in New Tab"), Command::openNewTab, "arrow.up.forward.square.on.square");
    });
    t << command(
        "revealOriginal", everyMenu,
        [](C c) { return c.place() == P::normal && c.count == 1 && c.singleIsSymlinkOrAlias; },
        [](C, QObject* p) {
            return commandItem(
                p, text("Reveal Original"), Command::revealOriginal, "square.on.square.dashed");
        });
    // Cloud downloads do not exist on this desktop: the entry keeps its place in stored orders only.
    t << command(
        "downloadNow", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.anyNotDownloaded; },
        [](C, QObject*) -> QAction* { return nullptr; });
    t << separator("sep.root.5");
    MenuEntry trash = command("trash", everyMenu, trashApplies, [](C c, QObject* p) {
        const QString title = c.place() == P::device ? text("Move to Private Trash")
            : treeOutsideDevice(c)                   ? text("Move") + symlinkPart(c) + text(" to Trash")
                                                     : text("Move to Trash");
        return commandItem(p, title, Command::trash, "trash");
    });
    trash.defaultImageVisible = true;
    t << trash;
    MenuEntry rm = command(
        "rm", everyMenu, rmApplies,
        [](C c, QObject* p) {
            const QString title = treeOutsideDevice(c)
                ? text("Delete") + symlinkPart(c) + text(" Permanently")
                : text("Delete Permanently");
            return commandItem(p, title, Command::rm, "trash.fill");
        },
        true);
    rm.defaultImageVisible = true;
    t << rm;
    // The Trash of this desktop records where each item came from: it can go back.
    t << command(
        "putBack", everyMenu,
        [](C c) {
            return c.place() == P::trash && (c.isTree() ? c.canPutBack && !c.isRootLevel : c.count >= 1);
        },
        [](C, QObject* p) {
            return commandItem(p, text("Put Back"), Command::putBack, "arrow.uturn.backward");
        });
    t << command(
        "removeDownload", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.count >= 1 && c.anyDownloaded; },
        [](C, QObject*) -> QAction* { return nullptr; });
    t << command(
        "eject", treeOnly, [](C c) { return c.place() == P::normal && c.isVolume && c.isEjectable; },
        [](C, QObject* p) { return commandItem(p, text("Eject"), Command::eject, "eject"); });
    t << separator("sep.root.6",
        [](C c) { return !c.isSearchNode && (c.isTree() || c.isUnmounted || !c.currDirIsInTrash); });
    t << command(
        "rename", everyMenu,
        [](C c) {
            switch (c.place()) {
            case P::searchNode:
                return !c.isRootLevel;
            case P::device:
                return c.isTree() ? !c.isDeviceRoot : c.count == 1;
            case P::normal:
                if (c.isTree())
                    return (!c.isRootLevel || c.isRenamableVolume) && !c.singleIsDocumentContainer;
                return c.count == 1 && !c.isSearching && !c.singleIsDocumentContainer;
            default:
                return false;
            }
        },
        [](C, QObject* p) { return commandItem(p, text("Rename"), Command::rename, "pencil"); });
    t << command(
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
                p, text("Batch Rename..."), Command::rename, "rectangle.and.pencil.and.ellipsis");
        });
    t << separator("sep.root.7", [](C c) { return fileView(c) && c.count == 0; });
    t << command(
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
            return commandItem(p, text("Duplicate") + (withLink ? symlinkPart(c) : QString()),
                Command::duplicate, "rectangle.portrait.on.rectangle.portrait");
        });
    t << command(
        "touch", fileViews, [](C c) { return c.place() == P::normal && !c.isSearching && c.count >= 1; },
        [](C, QObject* p) { return commandItem(p, text("Touch"), Command::touch, "hand.point.up"); });
    t << command("compress", everyMenu, compressApplies, [](C c, QObject* p) {
        const QString format = compressFormatTitle(
            ArchiveFormats::displayName(Preferences::shared().lastCompressionFormat()), c);
        return commandItem(p, text("Compress to ") + format, Command::compress, "doc.zipper");
    });
    t << command("compressTo", everyMenu, compressApplies, [](C c, QObject* p) {
        return holderItem(p, text("Compress to"), nullptr, CompressMenu::compressToTag,
            makeCompressToMenu(c, menuParent(p)));
    });
    t << command(
        "unarchive", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            if (c.isTree())
                return !c.isRootLevel && !c.isFavEntry && c.isArchiveNode;
            return !searchingOrQuerying(c) && c.singleIsArchive;
        },
        [](C, QObject* p) {
            return commandItem(p, text("Extract"), Command::unarchive, "arrow.up.archivebox");
        });
    t << command(
        "quickLook", fileViews,
        [](C c) {
            return placeIs(c, {P::normal, P::trash, P::device}) && c.count >= 1;
        },
        [](C, QObject* p) { return commandItem(p, text("Quick Look"), Command::preview, "eye"); });
    t << separator("sep.root.8");
    t << command("cut", everyMenu, rmApplies,
        [](C c, QObject* p) { return commandItem(p, cutTitle(c), Command::cut, "scissors"); });
    t << command("copy", everyMenu, copyApplies, [](C c, QObject* p) {
        const QString title = treeOutsideDevice(c) ? text("Copy") + symlinkPart(c) : text("Copy");
        return commandItem(p, title, Command::copy, "doc.on.doc");
    });
    t << command(
        "copyAsPath", everyMenu, [](C c) { return c.place() != P::device && copyApplies(c); },
        [](C, QObject* p) {
            return commandItem(p, text("Copy as Path"), Command::copyAsPath, "doc.viewfinder");
        },
        true);
    t << command("paste", everyMenu, pasteApplies,
        [](C, QObject* p) { return commandItem(p, text("Paste"), Command::paste, "doc.on.clipboard"); });
    t << command(
        "moveItemHere", everyMenu, pasteApplies,
        [](C, QObject* p) {
            return commandItem(
                p, text("Move Item Here"), Command::moveItemHere, "arrow.forward.page.on.clipboard");
        },
        true);
    t << command(
        "pasteIntoDir", fileViews,
        [](C c) {
            if (!c.isClipboardValid || c.count != 1)
                return false;
            if (c.place() == P::device)
                return c.hasDirectories;
            return c.place() == P::normal && c.singleResolvesToDirectory;
        },
        [](C, QObject* p) {
            return commandItem(p, text("Paste into Folder"), Command::pasteIntoDir, "arrow.down.folder");
        });
    t << command("pasteAsLinks", everyMenu, pasteAsLinksApplies,
        [](C, QObject* p) { return linkItem(p, Preferences::shared().linking() == 2); });
    t << command(
        "pasteAsLinksAlt", everyMenu, pasteAsLinksApplies,
        [](C, QObject* p) { return linkItem(p, Preferences::shared().linking() != 2); }, true);
    t << separator("sep.root.9");
    MenuEntry share = command(
        "share", everyMenu, [](C c) { return c.place() == P::normal && (c.isTree() || c.count >= 1); },
        [](C, QObject* p) { return holderItem(p, text("Share"), "square.and.arrow.up", 3); });
    share.defaultImageVisible = true;
    t << share;
    t << separator("sep.root.10");
    t << command(
        "addToFav", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            return c.isTree() ? !c.isArchiveNode : c.count >= 1 && c.allAreDirectories;
        },
        [](C, QObject* p) { return commandItem(p, text("Add to Favorites"), Command::addToFav, "star"); });
    t << command(
        "makeDefault", treeOnly, [](C c) { return c.place() == P::normal && !c.isArchiveNode; },
        [](C, QObject* p) {
            return commandItem(p, text("Make Default Folder"), Command::makeDefault, nullptr);
        });
    t << command(
        "makeHome", treeOnly, [](C c) { return c.place() == P::normal && !c.isArchiveNode && !c.isFavEntry; },
        [](C, QObject* p) { return commandItem(p, text("Make Home Folder"), Command::makeHome, nullptr); },
        true);
    t << separator("sep.root.11");
    MenuEntry tagRow
        = command("tagRow", everyMenu, tagsApply, [](C, QObject* p) { return makeTagRowItem(p); });
    tagRow.canBeAlternate = false;
    t << tagRow;
    t << command("textTags", everyMenu, textTagsApply, [](C c, QObject* p) {
        return holderItem(p, text("Text Tags & Ratings"), nullptr, 4, makeTextTagsMenu(c, menuParent(p)));
    });
    t << separator("sep.root.12");
    t << command(
        "calculateSize", Surface::table, [](C c) { return c.place() == P::normal && c.hasDirectories; },
        [](C, QObject* p) {
            QAction* item = commandItem(p, text("Calculate Folder Size"), Command::calculate, nullptr);
            item->setShortcut(QKeySequence(Qt::Key_Equal));
            item->setShortcutContext(Qt::WidgetShortcut);
            return item;
        });
    MenuEntry reveal = command(
        "revealInFinder", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            return c.isTree() || c.count >= 1 || !searchingOrQuerying(c);
        },
        [](C c, QObject* p) {
            return commandItem(p, c.isTree() ? text("Open in File Manager") : text("Show in File Manager"),
                Command::revealInFinder, nullptr);
        });
    reveal.defaultHidden = true;
    t << reveal;
    t << command(
        "terminal", everyMenu,
        [](C c) {
            if (c.place() != P::normal)
                return false;
            if (c.isTree())
                return !c.isArchiveNode;
            return (c.count == 1 && c.hasDirectories) || !searchingOrQuerying(c);
        },
        [](C c, QObject* p) {
            const bool oneFolder = c.count == 1 && c.hasDirectories;
            return commandItem(p,
                fileView(c) && !oneFolder ? text("Open Terminal at This Folder")
                                          : text("Open Terminal at Folder"),
                Command::terminal, "terminal");
        });
    t << separator("sep.root.13");

    MenuEntry sourceControl = command(
        "sourceControl", fileViews,
        [](C c) { return c.place() == P::normal && !c.isSearching && c.global && c.global->gitRepo(); },
        [](C, QObject* p) {
            auto* item = new QAction(standalone("Source Control"), p);
            setSymbol(item, "arrow.triangle.branch");
            return item;
        });
    sourceControl.kind = MenuEntryKind::group;
    sourceControl.canBeAlternate = false;
    sourceControl.defaultHidden = true;
    sourceControl.autoenablesItems = false;
    t << sourceControl;
    t << gitEntry("gitCommit", 0);
    t << separator("sep.sourceControl.1", {}, "sourceControl");
    t << gitEntry("gitStage", 1);
    t << gitEntry("gitUnstage", 2);
    t << gitEntry("gitStageAll", 3);
    t << gitEntry("gitUnstageAll", 4);
    t << separator("sep.sourceControl.2", {}, "sourceControl");
    t << gitEntry("gitDiscard", 5);
    t << separator("sep.sourceControl.3", {}, "sourceControl");
    t << gitEntry("gitPull", 6);
    t << gitEntry("gitPush", 7);

    t << command(
        "actions", fileViews,
        [](C c) {
            return c.place() == P::normal && !Preferences::shared().customActions().isEmpty()
                && !c.isSearching;
        },
        // The view gives it the submenu of the user's actions while validating.
        [](C, QObject* p) { return holderItem(p, standalone("Actions"), "bolt.fill", 8); });
    t << separator("sep.root.14");
    MenuEntry iconSize = command(
        "iconSize", Surface::list | Surface::table | Surface::icons,
        [](C c) {
            return c.count == 0 && !placeIs(c, {P::searchNode, P::unmounted, P::queryNoSelection});
        },
        [](C c, QObject* p) {
            QMenu* sizes = makeIconSizeMenu(c, menuParent(p));
            auto* item = new QAction(text("Icons Size"), p);
            sizes->setTitle(item->text());
            item->setMenu(sizes);
            return item;
        });
    iconSize.canBeAlternate = false;
    t << iconSize;
    return t;
}

} // namespace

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

MenuContext MenuContext::forItems(
    Surface surface, const QList<FileItemPtr>& items, States* states, QWidget* validator)
{
    MenuContext c;
    c.surface = surface;
    c.count = int(items.size());
    c.global = states;
    c.validator = validator;
    bool allDirectories = !items.isEmpty();
    for (const FileItemPtr& item : items) {
        c.hasDirectories = c.hasDirectories || item->isDirectory;
        // A link's record carries the kind of what it points to.
        c.hasDirectoriesOrDirLinks = c.hasDirectoriesOrDirLinks || item->isDirectory;
        allDirectories = allDirectories && item->isDirectory;
        c.anyNotSymlink = c.anyNotSymlink || !item->isSymlink;
        c.anyNotDownloaded = c.anyNotDownloaded || item->cloudState == CloudState::NotDownloaded
            || item->cloudState == CloudState::Downloading;
        c.anyDownloaded
            = c.anyDownloaded || (item->isUbiquitousItem && item->cloudState == CloudState::Current);
        c.anyInCloudStorage
            = c.anyInCloudStorage || item->url.path().contains(QLatin1String("/Library/CloudStorage/"));
    }
    c.allAreDirectories = allDirectories;
    if (items.size() == 1) {
        const FileItem& item = *items.first();
        c.singleIsAppOrPackage = item.isApp || item.isPackage;
        c.singleIsSymlinkOrAlias = item.isSymlink || item.isAlias;
        c.singleIsDocumentContainer = item.isDocumentContainer;
        c.singleIsArchive = ArchiveFormats::fromUrl(item.url).has_value();
        c.singleIsFile = !item.isDirectory;
        c.singleResolvesToDirectory = item.isDirectory && !item.isBrokenSymlink;
    }
    if (states) {
        c.isSearching = states->isSearching();
        c.isQuerying = states->isQuerying;
        if (const DirItemPtr& dir = states->currDir()) {
            c.currDirIsInTrash = dir->isInTrash;
            c.isOnIDevice = dir->isIDevice();
        }
    }
    c.isClipboardValid = Pasteboard::general().hasFileURL();
    c.hasCutBuffer = !cutItems().isEmpty() || !cutToTrashItems().isEmpty();
    const QWidget* window = QApplication::activeWindow();
    c.isFullScreen = !window || window->isFullScreen();
    return c;
}

const QList<MenuEntry>& menuEntryTable()
{
    static const QList<MenuEntry> table = buildTable();
    return table;
}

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

const MenuEntry* menuEntry(const QString& id)
{
    return menuEntryRegistry().value(id);
}

std::optional<QString> surfaceLabel(const MenuEntry& entry)
{
    if (entry.kind == MenuEntryKind::separator)
        return std::nullopt;
    switch (entry.surfaces.toInt()) {
    case 1:
        return text("List view only");
    case 2:
        return text("Table view only");
    case 4:
        return text("Icons view only");
    case 7:
        return text("Icons, List, Table");
    case 8:
        return text("Gallery view only");
    case 15:
        return text("File views only");
    case 16:
        return text("Folder tree only");
    default:
        return std::nullopt;
    }
}

QString compressFormatTitle(const QString& displayName, const MenuContext& context)
{
    QString title = displayName;
    if (context.isTree() || !context.singleIsFile)
        return title.replace(QLatin1String("(.TAR)"), QLatin1String(".TAR"));
    return title.remove(QLatin1String("(.TAR)"));
}
