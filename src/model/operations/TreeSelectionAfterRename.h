#pragma once

#include <QString>

#include <memory>
#include <vector>

class DirItem;
class DirTreeView;

// After an item moved from `oldPath` to `newPath` by a rename: every window's sidebar whose selected
// node is that item (a folder, or reached through a link) gets the identity the node will have under the
// new path as its pending selection, so the reload after the rename selects the renamed node again.
// Sidebars of closed windows are dropped from the tree's list. Main thread.
void updateTreeSelectionAfterRename(const QString& oldPath, const QString& newPath);

// The sidebars' selected nodes, gathered once for a batch of renames: the same as
// updateTreeSelectionAfterRename for each rename, without a walk of the sidebars per item. Main thread.
class SidebarSelections
{
public:
    SidebarSelections();
    bool isEmpty() const { return m_selected.empty(); }
    void renamed(const QString& oldPath, const QString& newPath) const;

private:
    struct Selected
    {
        std::shared_ptr<DirTreeView> view;
        std::shared_ptr<DirItem> node;
        // The path of the node's URL, in the form names are compared in.
        QString path;
    };
    std::vector<Selected> m_selected;
};
