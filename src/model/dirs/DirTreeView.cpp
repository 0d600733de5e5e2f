/*
 * Carries the selection over a rename by storing the new node's key, which restoreSelection later
 * turns into a selected row.
 */
#include "model/dirs/DirTreeView.h"

#include "model/utilities/PathHelpers.h"

bool DirTreeView::selectRenamedItem(
    const DirItemPtr& selected, const std::vector<std::pair<DirItemPtr, DirItemPtr>>& renamed)
{
    if (!selected || renamed.empty() || pendingSelectionIdString)
        return false;
    const QString selectedKey = selected->key();
    for (const auto& [before, after] : renamed) {
        const QString oldKey = before->key();
        // The first matching pair wins, and a selection below the renamed node moves up to that
        // node.
        if (isSameOrInsidePath(selectedKey, oldKey)) {
            pendingSelectionIdString = after->key();
            return true;
        }
    }
    return false;
}
