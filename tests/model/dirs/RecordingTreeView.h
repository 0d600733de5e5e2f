/*
 * Stands in for the sidebar in tree tests: requests from the tree become strings in one ordered
 * list, while its questions are answered from fields the test sets beforehand. A test clears the
 * list, acts, and then looks up entries by their beginning. Restoring a selection does real work,
 * searching the shared DirTree for the pending node.
 */
#pragma once

#include "model/dirs/DirTree.h"
#include "model/dirs/DirTreeView.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/StableHash.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

// A sidebar outline as the tree sees it: it records every request in order, keeps an expansion set
// and a selection, and scrolls a position of its own.
class RecordingTreeView : public DirTreeView
{
public:
    QStringList calls;
    QSet<QString> expanded;
    // isItemExpanded answers from this set and expandedItemIds from the one above. Nothing keeps
    // them in step, so a test that needs both must fill both.
    QSet<QString> reportedExpanded;
    DirItemPtr selected;
    double position = 0;
    int restoreSelectionCount = 0;
    // The pointer doesn't own the states and turns null when they are destroyed.
    QPointer<States> states;
    std::optional<QUrl> currentFolder;
    std::optional<QUrl> mountRequest;

    void refresh(bool incremental) override { calls << (incremental ? "refresh(true)" : "refresh(false)"); }
    void reloadKeepingSelection(const DirItemList& roots) override
    {
        calls << QStringLiteral("reloadKeepingSelection(%1)").arg(roots.size());
    }
    void reloadItem(const DirItemPtr& node, bool withChildren) override
    {
        calls << QStringLiteral("reloadItem(%1,%2)").arg(node->key(), withChildren ? "children" : "row");
    }
    void updateDisclosure(const DirItemPtr& node) override
    {
        calls << "updateDisclosure(" + node->key() + ")";
    }
    void reloadPreservingExpansion(const DirItemPtr& node) override
    {
        calls << "reloadPreservingExpansion(" + node->key() + ")";
    }
    bool isItemExpanded(const DirItemPtr& node) const override
    {
        return reportedExpanded.contains(node->key());
    }
    const QSet<QString>& expandedItemIds() const override { return expanded; }
    DirItemPtr selectedNode() const override { return selected; }
    double scrollPosition() const override { return position; }
    void restoreScroll(double value) override
    {
        calls << QStringLiteral("restoreScroll(%1)").arg(value);
        position = value;
    }
    bool restoreSelection() override
    {
        // Counts attempts, including those that find nothing.
        ++restoreSelectionCount;
        if (!pendingSelectionIdString)
            return false;
        const DirItemPtr node
            = findDirItem(DirTree::shared().allData, stableUUIDForString(*pendingSelectionIdString));
        // The pending string is kept when its node isn't in the tree yet, so a later call can
        // still succeed. After a success it is cleared, and the next call returns false.
        if (!node)
            return false;
        selected = node;
        calls << "select(" + *pendingSelectionIdString + ")";
        pendingSelectionIdString.reset();
        return true;
    }
    void expandPath(const QString& key) override { calls << "expandPath(" + key + ")"; }
    QPointer<States> windowStates() const override { return states; }
    std::optional<QUrl> currentFolderURL() const override { return currentFolder; }
    void replacePath(const QString& path) override
    {
        calls << "replacePath(" + path + ")";
        currentFolder = QUrl::fromLocalFile(path);
    }
    void clearSelection() override { calls << "clearSelection"; }
    std::optional<QUrl> requestedMount() const override { return mountRequest; }
    void clearRequestedMount() override { mountRequest.reset(); }

    // Matches by beginning only, so "reloadItem(home:/a" also counts calls for home:/ab. Add the
    // comma that follows the key to count one node alone.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
