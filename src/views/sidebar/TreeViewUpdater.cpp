#include "views/sidebar/TreeViewUpdater.h"

#include "model/dirs/Repopulation.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QSet>

TreeViewUpdater::Counts TreeViewUpdater::update(TreeViewDataSource& model, const QModelIndex& parent)
{
    Counts counts;
    updateLevel(model, parent, counts);
    if (!parent.isValid())
        oldSettings = Preferences::shared().makeCopy();
    return counts;
}

void TreeViewUpdater::updateLevel(TreeViewDataSource& model, const QModelIndex& parent, Counts& counts)
{
    const std::optional<std::vector<TreeViewItem>> reported = model.reportedChildren(parent);
    if (!reported) {
        // The disclosure of a parent never opened may have changed.
        model.rowChanged(parent);
        return;
    }
    std::vector<TreeViewItem> fresh;
    if (parent.isValid()) {
        const DirItemPtr node = model.node(parent);
        fresh = model.visibleChildren({node, node->parent});
    } else {
        fresh = model.visibleRoots();
    }
    // Siblings are told apart by identity; a second entry of one identity is not shown.
    {
        QSet<QUuid> seen;
        seen.reserve(qsizetype(fresh.size()));
        std::erase_if(fresh, [&](const TreeViewItem& item) {
            const QUuid id = item.value->id();
            if (seen.contains(id))
                return true;
            seen.insert(id);
            return false;
        });
    }

    std::vector<QUuid> oldIds;
    oldIds.reserve(reported->size());
    for (const TreeViewItem& item : *reported)
        oldIds.push_back(item.value->id());
    std::vector<QUuid> newIds;
    newIds.reserve(fresh.size());
    for (const TreeViewItem& item : fresh)
        newIds.push_back(item.value->id());
    const ChildDifference difference = childDifference(oldIds, newIds);

    // Removals come from the highest offset down: a run ends where the next offset is not one lower.
    const std::vector<size_t>& removals = difference.removals;
    for (size_t i = 0; i < removals.size();) {
        size_t j = i;
        while (j + 1 < removals.size() && removals[j + 1] + 1 == removals[j])
            ++j;
        model.removeReportedRows(parent, int(removals[j]), int(j - i + 1));
        ++counts.removedRuns;
        counts.removedRows += int(j - i + 1);
        i = j + 1;
    }
    // Insertions come from the lowest offset up, at their places in the new list.
    const std::vector<size_t>& insertions = difference.insertions;
    for (size_t i = 0; i < insertions.size();) {
        size_t j = i;
        while (j + 1 < insertions.size() && insertions[j + 1] == insertions[j] + 1)
            ++j;
        const std::vector<TreeViewItem> run(
            fresh.begin() + qsizetype(insertions[i]), fresh.begin() + qsizetype(insertions[j]) + 1);
        model.insertReportedRows(parent, int(insertions[i]), run);
        ++counts.insertedRuns;
        counts.insertedRows += int(run.size());
        i = j + 1;
    }

    // The rows that stayed show the node objects the tree has now (a rebuilt root is a new object
    // with the same keys), and their look may have changed.
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        model.replaceNode(index, fresh[size_t(row)].value);
    }
    if (rows > 0) {
        model.rowChanged(parent);
        emit model.dataChanged(model.index(0, 0, parent), model.index(rows - 1, 0, parent));
    }
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasReportedChildren(index))
            updateLevel(model, index, counts);
    }
}
