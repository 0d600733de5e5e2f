#pragma once

#include "model/files/FileItem.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QObject;
class QWidget;
class States;

// The context menus of every file view and of the sidebar tree come from one registry of entries.
// An entry says in which menus it may appear, when it applies to the facts of the moment and how to
// make its item; the user's stored order (see ContextMenuBuilder) says where it goes, whether it is
// hidden and whether it is the Alt alternate of the entry before it.

// One kind of menu; a view builds its context with exactly one bit.
enum class Surface : int {
    list = 1,
    table = 2,
    icons = 4,
    gallery = 8,
    tree = 16,
};
Q_DECLARE_FLAGS(Surfaces, Surface)
Q_DECLARE_OPERATORS_FOR_FLAGS(Surfaces)

enum class MenuEntryKind : quint8 { command, group, separator };

// Whether a network-share node is pinned in the server history.
enum class SharePin : quint8 { notAShare, pinned, unpinned };

// Where a menu is opened, as most entries first ask.
enum class MenuPlace : quint8 { searchNode, unmounted, trash, device, normal, queryNoSelection };

// The facts a view gives just before it asks for a menu. File views fill them from their item records
// and cached flags only: nothing here touches the file system, so a dead share never stalls a click.
struct MenuContext
{
    Surface surface = Surface::table;
    // The items the menu affects; the tree always gives 1.
    int count = 0;
    bool hasDirectories = false;
    bool hasDirectoriesOrDirLinks = false;
    bool allAreDirectories = false;
    bool anyNotSymlink = false;
    bool anyNotDownloaded = false;
    bool anyDownloaded = false;
    bool anyInCloudStorage = false;
    bool singleIsAppOrPackage = false;
    bool singleIsSymlinkOrAlias = false;
    bool singleIsDocumentContainer = false;
    bool singleIsArchive = false;
    bool singleIsFile = false;
    bool singleResolvesToDirectory = false;
    bool singleIsUnreadableDirectory = false;
    bool isSearching = false;
    bool isQuerying = false;
    // The clipboard offers files; items wait after a Cut.
    bool isClipboardValid = false;
    bool hasCutBuffer = false;
    bool currDirIsInTrash = false;
    bool isOnIDevice = false;
    // The active window is in full screen (true without one).
    bool isFullScreen = false;
    // Tree facts; file views leave them false and empty.
    std::optional<QString> nodeType;
    bool isRootLevel = false;
    bool isFavEntry = false;
    bool isSearchNode = false;
    bool isUnmounted = false;
    bool isInTrash = false;
    bool isArchiveNode = false;
    bool isReadOnlyArchive = false;
    bool isSymlinkNode = false;
    bool isVolume = false;
    bool isEjectable = false;
    bool isRenamableVolume = false;
    bool isDeviceRoot = false;
    // A tree node lying directly in a Trash whose former place is known (Put Back).
    bool canPutBack = false;
    SharePin sharePin = SharePin::notAShare;
    // The window's state, held weakly: an item's closure never keeps a closed window alive.
    QPointer<States> global;
    // The view that validates the menu's items and carries out their commands.
    QPointer<QWidget> validator;

    MenuPlace place() const;
    bool isTree() const { return surface == Surface::tree; }

    // A file view's context for `items` (the selection or the clicked item; empty for the folder
    // itself) in the window of `states`: the item facts, the window's search and place, the clipboard.
    static MenuContext forItems(
        Surface surface, const QList<FileItemPtr>& items, States* states, QWidget* validator);
};

struct MenuEntry
{
    QString id;
    MenuEntryKind kind = MenuEntryKind::command;
    // The group whose submenu holds it; empty at the top level.
    QString parent;
    Surfaces surfaces;
    bool canBeAlternate = false;
    bool defaultAlternate = false;
    bool defaultHidden = false;
    std::optional<bool> defaultImageVisible;
    // For a group: whether its submenu's items take the view's validation.
    bool autoenablesItems = true;
    std::function<bool(const MenuContext&)> applies;
    // Makes the item (owned by `parent`); none leaves the entry out.
    std::function<QAction*(const MenuContext&, QObject* parent)> make;
};

// Every entry, in the default menu order; built once.
const QList<MenuEntry>& menuEntryTable();
// The entry of an id; null for an id the registry does not know.
const MenuEntry* menuEntry(const QString& id);
// The id → entry index over the table.
const QHash<QString, const MenuEntry*>& menuEntryRegistry();

// What the order editor shows next to an entry that is not in every menu; none for separators and
// for combinations without a label.
std::optional<QString> surfaceLabel(const MenuEntry& entry);

// The titles "Compress to" offers a format under: "(.TAR)" reads ".TAR" for folders and several
// items and goes for one file.
QString compressFormatTitle(const QString& displayName, const MenuContext& context);
