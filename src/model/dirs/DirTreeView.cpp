#include "model/dirs/DirTreeView.h"

bool DirTreeView::selectRenamedItem(
    const DirItemPtr& selected, const std::vector<std::pair<DirItemPtr, DirItemPtr>>& renamed)
{
    if (!selected || renamed.empty() || pendingSelectionIdString)
        return false;
    const QString selectedKey = selected->key();
    for (const auto& [before, after] : renamed) {
        const QString oldKey = before->key();
        if (selectedKey == oldKey || selectedKey.startsWith(oldKey + QLatin1Char('/'))) {
            pendingSelectionIdString = after->key();
            return true;
        }
    }
    return false;
}
