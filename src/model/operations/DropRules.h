#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <Qt>

#include <optional>
#include <vector>

class QMimeData;
class States;

// The rules of pastes and drops, for every view: what a drop does, what is pasted, and that an item
// never goes into itself.

// What a drop on a sidebar row does. The values are the usual drag operations.
enum class SidebarDropOperation { None = 0, Copy = 1, Link = 2, Private = 8, Move = 16, Delete = 32 };

// A dragged item as the drop rules need it: read once per drag, since it touches the file system.
struct SidebarDraggedItem
{
    QString path;
    // The path with symbolic links resolved (the path itself when it cannot be resolved).
    QString resolvedPath;
    QString parentPath;
    bool isFolder = false;
    // The file system the item's folder lies on; none when it could not be read.
    std::optional<quint64> device;
};

// Reads the facts of the dragged URLs (local files only). Blocking on a slow volume is bounded by the
// volume probe: an unresponsive volume's items count as files that cannot be resolved.
std::vector<SidebarDraggedItem> examineDraggedURLs(const QList<QUrl>& urls);

// The operation of a drop into a folder from the user's wish (modifier keys), the operations the
// source allows and the "dropOperation" setting (2: copy when an item comes from another volume).
SidebarDropOperation dropOperationFor(Qt::KeyboardModifiers modifiers, Qt::DropActions allowed,
    const std::vector<SidebarDraggedItem>& items, std::optional<quint64> destinationDevice,
    qint64 dropOperationSetting);
// The file system of a folder; none when it cannot be read or its volume does not answer.
std::optional<quint64> dropFolderDevice(const QString& path);

// The facts of a drop on a sidebar row besides the dragged items.
struct SidebarDropContext
{
    // The node of the row (none for the outline's top level) and its parent node.
    DirItemPtr target;
    DirItemPtr parent;
    // -1 for a drop on the row, else the position between the target's children.
    int childIndex = -1;
    bool reorderFavorites = false;
    std::optional<QString> favoritesPath;
    bool hasFilePromises = false;
    bool hasDeviceItems = false;
    // The operation of a drop into the target's folder (see dropOperationFor).
    SidebarDropOperation folderOperation = SidebarDropOperation::None;
};

// The answer of the drop validation: the operation, and when the drop lands elsewhere (a favourite
// dropped on another lands before it), the node and child position it lands at.
struct SidebarDropDecision
{
    SidebarDropOperation operation = SidebarDropOperation::None;
    DirItemPtr retargetedParent;
    int retargetedIndex = -1;
};

SidebarDropDecision validateSidebarDrop(
    const SidebarDropContext& context, const std::vector<SidebarDraggedItem>& items);

// The favourites in their new order after the favourite at `draggedPath` was dropped at `index` among
// `shown` (the favourites root's shown children, by their own locations). None when it is not among
// them.
std::optional<QList<QUrl>> reorderedFavorites(
    const QList<QUrl>& shown, const QString& draggedPath, int index);

// The local file URLs on a clipboard or in a drag, in order; relative paths and other schemes are
// left out.
QList<QUrl> pastedFileURLs(const QMimeData* data);

// The action of a drop: Ctrl copies, Shift moves, Ctrl+Shift or Alt links; without modifiers a move,
// or a copy across volumes when the drop setting is 2. None when the drag does not allow it.
std::optional<Qt::DropAction> tableDropAction(
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers, qint64 dropOperation, bool acrossVolumes);
// Whether a desktop entry may be started by a drop: a .desktop file in an XDG applications folder.
bool isLaunchableApplication(const QString& path);

// What a drop onto a file view does, decided the same way in every view: onto a folder item, an
// application, an archive that takes entries, or the shown folder itself. Main thread.
struct FileDropPlan
{
    enum Kind { None, FolderItem, ShownFolder, Application, ArchiveItem };
    Kind kind = None;
    // The item dropped onto (none for the shown folder).
    FileItemPtr item;
    QUrl destination;
    QList<QUrl> sources;
    Qt::DropAction action = Qt::IgnoreAction;

    bool isOnItem() const { return kind == FolderItem || kind == Application || kind == ArchiveItem; }
};

// The plan for dropping `data` onto `item` (none: the view's empty space) in the window of `states`.
// Only local file URLs are taken; an item never goes into itself or below itself, and a move to where
// the items already are is no drop. The volumes are asked as for a sidebar drop (dropFolderDevice).
FileDropPlan planFileDrop(const States* states, const FileItemPtr& item, const QMimeData* data,
    Qt::DropActions possible, Qt::KeyboardModifiers modifiers);
// Hands the plan to the file operations (or opens the items with the application); false when it
// handed nothing over.
bool performFileDrop(States* states, const FileDropPlan& plan);
