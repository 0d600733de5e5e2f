#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/Weak.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

class States;

// What the tree asks of one window's sidebar outline. The outline view controller implements it and
// registers itself with `DirTree::addOutlineView`; the tree holds it only weakly. Main thread only.
//
// An outline item stands for a node by the node's `chainId`, so "the item of a node" below is the row
// that shows that node at its place in the tree.
class DirTreeView : public WeakReferable<DirTreeView>
{
public:
    virtual ~DirTreeView() = default;

    // True: bring the outline up to date with the tree's roots through the diffing updater; false:
    // reload everything and restore the remembered expansion. Selection and scroll position stay.
    virtual void refresh(bool incremental) = 0;
    // Applies the roots, then selects the node that was selected before again (or nothing).
    virtual void reloadKeepingSelection(const DirItemList& roots) = 0;
    // Reloads the row of `node` (with its children when asked), keeping selection and scroll position.
    virtual void reloadItem(const DirItemPtr& node, bool withChildren) = 0;
    // Sets the disclosure control of every row whose node is this very object.
    virtual void updateDisclosure(const DirItemPtr& node) = 0;
    // Reloads the item of `node` keeping the expanded items and the selection by node identity.
    virtual void reloadPreservingExpansion(const DirItemPtr& node) = 0;
    // Whether the outline reports the item of `node` as expanded.
    virtual bool isItemExpanded(const DirItemPtr& node) const = 0;
    // The node keys (prefix followed by path) of the expanded nodes.
    virtual const QSet<QString>& expandedItemIds() const = 0;
    // The node of the selected row, if any.
    virtual DirItemPtr selectedNode() const = 0;
    // Vertical scroll position of the visible area.
    virtual double scrollPosition() const = 0;
    // Clamps the position to the scrollable range and scrolls there when it moved by more than half a point.
    virtual void restoreScroll(double position) = 0;
    // Selects the row of `pendingSelectionIdString` when it has one, and clears the pending key.
    virtual bool restoreSelection() = 0;
    // Expands the outline along the nodes of the key, listing children on the way.
    virtual void expandPath(const QString& key) = 0;
    // The state of the window the sidebar belongs to.
    virtual QPointer<States> windowStates() const = 0;

    // What the volume handlers need of the window (its `States`).
    // The destination URL of the window's current folder, when it shows one.
    virtual std::optional<QUrl> currentFolderURL() const = 0;
    // Sends the window to `path`, replacing its current path.
    virtual void replacePath(const QString& path) = 0;
    // Empties the window's item and archive-entry selections (it is about to leave a volume).
    virtual void clearSelection() = 0;
    // The share URL or mount point the window asked to be mounted, while that request is open.
    virtual std::optional<QUrl> requestedMount() const = 0;
    virtual void clearRequestedMount() = 0;

    // A node key still to be selected.
    std::optional<QString> pendingSelectionIdString;

    // When the selected node, or the node it lies below, was renamed, remember the new node's key as
    // the row to select. False when nothing matched or a selection is already pending.
    bool selectRenamedItem(
        const DirItemPtr& selected, const std::vector<std::pair<DirItemPtr, DirItemPtr>>& renamed);
};
