#pragma once

#include "model/dirs/DirItem.h"
#include "model/prefs/MenuOrderItem.h"
#include "views/menus/Commands.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

// The facts the sidebar's context menu is built from, for one node.
struct SidebarMenuContext
{
    bool anyInCloudStorage = false;
    bool singleIsDocumentContainer = false;
    bool isClipboardValid = false;
    bool hasCutBuffer = false;
    bool isOnIDevice = false;
    bool isFullScreen = false;
    QString nodeType;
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
    // An item lying directly in a Trash whose former place is known.
    bool canPutBack = false;
    // 0: no share of the server history; 1: its entry is pinned; 2: it is not.
    quint8 sharePin = 0;

    // Neither a saved search, nor unmounted, nor in the Trash, nor on a device.
    bool isNormal() const { return !isSearchNode && !isUnmounted && !isInTrash && !isOnIDevice; }

    // The facts of a node; `symlinkNode` says whether its own location is a symbolic link (asked by
    // the caller off the interface thread or from the node's record).
    static SidebarMenuContext of(const DirItem& node, bool isRootLevel, bool isFavEntry, bool symlinkNode);
};

// The entry ids of the folder tree's context menu for a context, in menu order, with "-" for each
// separator that stays and an alternate's id prefixed by "alt:" right after the item it replaces while
// Alt is held. Leading, trailing and doubled separators are gone. `order` is the user's stored order;
// entries it lacks follow in the registry's order with their defaults. With `available`, only the
// entries it accepts take part.
QStringList folderTreeMenuIds(const SidebarMenuContext& context, const QList<MenuOrderItem>& order,
    const std::function<bool(const QString& id)>& available = {});

// The registry's order of the folder-tree entries, completed into the stored order as menu-order items
// with their default hidden and alternate flags.
QList<MenuOrderItem> completeFolderTreeOrder(const QList<MenuOrderItem>& order);

// The title of an entry for a context.
QString folderTreeEntryTitle(const QString& id, const SidebarMenuContext& context);
// The command an entry sends (Connect mounts, most entries send the command of their name); none for
// entries that are not commands (the tag row, submenus).
std::optional<Command> folderTreeEntryAction(const QString& id);

// The facts the validation of a sidebar action needs.
struct SidebarValidationFacts
{
    bool hasNode = false;
    bool isCategory = false;
    bool isNonEnumerable = false;
    bool isSearchNode = false;
    bool isInTrash = false;
    bool isConnectedDevice = false;
    bool isArchive = false;
    bool isReadOnlyArchive = false;
    bool isDocumentContainer = false;
    bool isVolume = false;
    bool isEjecting = false;
    bool isEjectable = false;
    bool isUnmounted = false;
    bool canRename = false;
    bool isFavorite = false;
    int level = 0;
    QString nodeType;
    bool isEditing = false;
    bool hasKeyWindow = true;
    bool isFullScreen = false;
    bool hasFavoritesFolder = false;
    bool filesOnPasteboard = false;
    // The clipboard holds something New File from Clipboard can save.
    bool clipboardCanBecomeFile = false;
    // Items wait to be pasted after a Cut (plain, or via the Trash).
    bool cutPending = false;
};

// Whether a sidebar action (or a menu holder of `tag` without action) is enabled.
bool validateSidebarAction(std::optional<Command> action, int tag, const SidebarValidationFacts& facts);

// A context menu whose items ask a validator whether they are enabled each time it opens, and that
// swaps its items for their alternates while Alt is held.
class SidebarMenu : public QMenu
{
    Q_OBJECT

public:
    using Validator = std::function<bool(QAction*)>;
    explicit SidebarMenu(QWidget* parent = nullptr);

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // `alternate` replaces `primary` while Alt is held.
    void addAlternate(QAction* primary, QAction* alternate);
    // Runs the validation now (it also runs before the menu shows).
    void validate();
    void showAlternates(bool shown);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void validateMenu(QMenu* menu);

    Validator m_validator;
    QList<QPair<QPointer<QAction>, QPointer<QAction>>> m_alternates;
};

// A round swatch of a label colour, `side` points wide; its On state has a ring and a check mark.
QIcon labelSwatch(const QColor& color, int side);
