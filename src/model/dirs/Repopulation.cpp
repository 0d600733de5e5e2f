/*
 * Reads a folder again in the background and works the result into the existing node, keeping the
 * child objects that are still valid. `reconcileChildren` takes a snapshot on the main thread,
 * loads fresh children into a separate copy of the node on a queue, and compares the two there.
 * Back on the main thread it checks that the child list is still the one in the snapshot, then
 * either swaps the whole list or applies removals, insertions and attribute changes. Children are
 * matched by identity first; renames are found afterwards by file ID.
 */
#include "model/dirs/Repopulation.h"

#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"
#include "model/utilities/StableHash.h"
#include "platform/DispatchQueue.h"

#include <QHash>

#include <algorithm>
#include <set>

namespace {

DispatchQueue& repopulationQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.repopulate"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

// Copies the values by which a change is detected later, so the background comparison need not
// read them from live nodes that the main thread may be changing.
ChildSnapshot snapshotOf(const DirItemPtr& child)
{
    return {child, child->id(), child->isHidden, child->customIcon, child->isIconCustomized,
        child->labelNumber, child->colorTagNumbers};
}

std::vector<ChildSnapshot> snapshotChildren(const std::optional<DirItemList>& children)
{
    std::vector<ChildSnapshot> result;
    if (children) {
        result.reserve(children->size());
        for (const DirItemPtr& child : *children)
            result.push_back(snapshotOf(child));
    }
    return result;
}

bool sameObjects(const std::optional<DirItemList>& children, const std::vector<ChildSnapshot>& snapshot)
{
    const size_t count = children ? children->size() : 0;
    if (count != snapshot.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        if ((*children)[i] != snapshot[i].node)
            return false;
    }
    return true;
}

void reloadOutlinesAt(const DirItemPtr& node, const std::vector<std::pair<DirItemPtr, DirItemPtr>>& renamed)
{
    DirTree& tree = DirTree::shared();
    for (const auto& view : tree.pruneOutlineViews()) {
        // Selection and scroll position are taken before the reload, which may lose them. The
        // selection also moves to a renamed node's successor first, while the old node is still
        // known.
        const DirItemPtr selected = view->selectedNode();
        const std::optional<QString> selectedKey
            = selected ? std::optional<QString>(selected->key()) : std::nullopt;
        const bool followedRename = !renamed.empty() && view->selectRenamedItem(selected, renamed);
        const double position = view->scrollPosition();
        view->reloadItem(node, true);
        if (view->restoreSelection())
            continue;
        // Queued on the main thread, so it runs after the current step has finished; the weak
        // reference covers a view that is gone by then.
        const auto restoreScroll = [&] {
            DispatchQueue::main().async([weak = view->weakSelf(), position] {
                if (auto live = weak.value())
                    live->restoreScroll(position);
            });
        };
        // A selected node that is no longer in the tree has its path opened again. If it is still
        // there, was followed through a rename, or nothing was selected, only the scroll position
        // is put back.
        if (followedRename)
            restoreScroll();
        else if (selectedKey && !findDirItem(tree.allData, stableUUIDForString(*selectedKey)))
            view->expandPath(*selectedKey);
        else
            restoreScroll();
    }
}

struct Reconciliation
{
    bool wholesale = false;
    ChildDifference difference;
    std::vector<std::pair<DirItemPtr, DirItemPtr>> changed;
};

Reconciliation reconcile(const std::vector<ChildSnapshot>& old, const std::optional<DirItemList>& fresh)
{
    Reconciliation result;
    const bool oldEmpty = old.empty();
    const bool freshEmpty = !fresh || fresh->empty();
    if (oldEmpty || freshEmpty) {
        // `difference` and `changed` stay empty in this case, so the caller must look at
        // `wholesale` first.
        result.wholesale = true;
        return result;
    }
    std::vector<QUuid> oldIds;
    oldIds.reserve(old.size());
    for (const ChildSnapshot& child : old)
        oldIds.push_back(child.id);
    std::vector<QUuid> newIds;
    newIds.reserve(fresh->size());
    for (const DirItemPtr& child : *fresh)
        newIds.push_back(child->id());
    result.difference = childDifference(oldIds, newIds);
    result.changed = changedChildPairs(old, *fresh);
    return result;
}

} // namespace

// Old A B C D against new B D A E: the common entries have old positions 1, 3, 0, whose longest
// increasing run is 1, 3, so B and D stay. Removals are 2 and 0 (C, A), insertions 2 and 3 (A, E);
// a moved node such as A is in both. Removals run from the back and insertions from the front, so
// that `applyChildDifference` can use them as plain offsets.
ChildDifference childDifference(const std::vector<QUuid>& oldIds, const std::vector<QUuid>& newIds)
{
    // With unique identities the longest common subsequence is the longest increasing run of old
    // positions taken in new order; everything outside it is removed or inserted.
    QHash<QUuid, size_t> oldPosition;
    oldPosition.reserve(qsizetype(oldIds.size()));
    for (size_t i = 0; i < oldIds.size(); ++i)
        oldPosition.insert(oldIds[i], i);

    std::vector<std::pair<size_t, size_t>> common; // (new index, old index)
    for (size_t j = 0; j < newIds.size(); ++j) {
        const auto found = oldPosition.constFind(newIds[j]);
        if (found != oldPosition.cend())
            common.emplace_back(j, *found);
    }
    std::vector<size_t> tails; // index into `common` of the smallest tail of each run length
    std::vector<long> previous(common.size(), -1);
    for (size_t k = 0; k < common.size(); ++k) {
        const size_t value = common[k].second;
        // The old positions behind `tails` stay in rising order, which the binary search needs.
        // For positions 1, 3, 0, the first two make two tails, then 0 replaces the first without
        // lengthening the run; `previous` still links 3 back to 1.
        const auto at = std::lower_bound(tails.begin(), tails.end(), value,
            [&](size_t index, size_t v) { return common[index].second < v; });
        if (at != tails.begin())
            previous[k] = long(*(at - 1));
        if (at == tails.end())
            tails.push_back(k);
        else
            *at = k;
    }
    std::vector<bool> keptOld(oldIds.size(), false);
    std::vector<bool> keptNew(newIds.size(), false);
    for (long k = tails.empty() ? -1 : long(tails.back()); k >= 0; k = previous[size_t(k)]) {
        keptNew[common[size_t(k)].first] = true;
        keptOld[common[size_t(k)].second] = true;
    }
    ChildDifference difference;
    for (size_t i = oldIds.size(); i-- > 0;) {
        if (!keptOld[i])
            difference.removals.push_back(i);
    }
    for (size_t j = 0; j < newIds.size(); ++j) {
        if (!keptNew[j])
            difference.insertions.push_back(j);
    }
    return difference;
}

std::vector<std::pair<DirItemPtr, DirItemPtr>> changedChildPairs(
    const std::vector<ChildSnapshot>& old, const DirItemList& fresh)
{
    QHash<QUuid, DirItemPtr> byId;
    // Walked backwards because a later insert replaces an earlier one: among fresh nodes with the
    // same identity, the first wins.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
        byId.insert((*it)->id(), *it);
    std::vector<std::pair<DirItemPtr, DirItemPtr>> pairs;
    for (const ChildSnapshot& child : old) {
        const DirItemPtr found = byId.value(child.id);
        if (!found)
            continue;
        // While the fresh node's extended attributes are pending its tags are not settled, so a
        // difference in them does not count.
        const bool tagsChanged = !found->xattrsPending && child.colorTagNumbers != found->colorTagNumbers;
        if (child.isHidden == found->isHidden && child.customIcon == found->customIcon
            && child.isIconCustomized == found->isIconCustomized && child.labelNumber == found->labelNumber
            && !tagsChanged)
            continue;
        pairs.emplace_back(child.node, found);
    }
    return pairs;
}

// Nodes without a file ID are left out. For a repeated ID the last node takes the entry, and the
// ID is reported so that the caller can disregard it.
std::pair<std::map<quint64, DirItemPtr>, std::set<quint64>> indexNodesByFileID(const DirItemList& nodes)
{
    std::map<quint64, DirItemPtr> index;
    std::set<quint64> duplicates;
    for (const DirItemPtr& node : nodes) {
        if (!node->fileID)
            continue;
        if (index.count(*node->fileID))
            duplicates.insert(*node->fileID);
        index[*node->fileID] = node;
    }
    return {index, duplicates};
}

// A file ID that left under one name and came back under another is taken as a rename: removed "a"
// and inserted "b", both with ID 7, give the pair (a, b). An ID found twice on either side, as
// with hard links in one folder, is ambiguous and skipped.
std::vector<std::pair<DirItemPtr, DirItemPtr>> matchRenamedNodes(
    const DirItemList& removed, const DirItemList& inserted)
{
    std::vector<std::pair<DirItemPtr, DirItemPtr>> pairs;
    if (removed.empty() || inserted.empty())
        return pairs;
    const auto [oldIndex, oldDuplicates] = indexNodesByFileID(removed);
    const auto [newIndex, newDuplicates] = indexNodesByFileID(inserted);
    for (const auto& [fileID, node] : oldIndex) {
        if (oldDuplicates.count(fileID) || newDuplicates.count(fileID))
            continue;
        const auto found = newIndex.find(fileID);
        if (found != newIndex.end())
            pairs.emplace_back(node, found->second);
    }
    return pairs;
}

void replaceChildren(const DirItemPtr& copy, const DirItemPtr& node, bool restore)
{
    if (copy->children) {
        // The fresh children were loaded below the copy, so their parent and cached identity chain
        // must be moved over to the live node.
        for (const DirItemPtr& child : *copy->children) {
            child->parent = node;
            child->clearChainId();
        }
    }
    node->children = copy->children;
    node->populated = true;
    node->setIsPopulating(false);
    if (restore)
        reloadOutlinesAt(node, {});
}

// The node must have a child list, and `difference` must have been computed against exactly that
// list, because its offsets are used directly.
void applyChildDifference(const ChildDifference& difference, const DirItemList& fresh, const DirItemPtr& node,
    const std::vector<std::pair<DirItemPtr, DirItemPtr>>& changed, bool restore)
{
    DirItemList& children = *node->children;
    QHash<QUuid, DirItemPtr> removed;
    DirItemList removedOrder;
    DirItemList inserted;
    for (const size_t offset : difference.removals) {
        const DirItemPtr gone = children[offset];
        removed.insert(gone->id(), gone);
        removedOrder.push_back(gone);
        children.erase(children.begin() + qsizetype(offset));
    }
    for (const size_t offset : difference.insertions) {
        DirItemPtr incoming = fresh[offset];
        DirItemPtr used;
        // An identity that was also removed is a move: the old object goes back in, with whatever
        // is loaded below it, and the fresh one is not used.
        const auto moved = removed.find(incoming->id());
        if (moved != removed.end()) {
            used = *moved;
            removed.erase(moved);
        } else {
            used = incoming;
            inserted.push_back(incoming);
        }
        used->parent = node;
        used->clearChainId();
        children.insert(children.begin() + qsizetype(std::min(offset, children.size())), used);
    }
    // Moved nodes have left `removed` by now, so what remains is gone from the folder or is the
    // old half of a rename. `removedOrder` supplies the order that the hash lacks.
    DirItemList stillRemoved;
    for (const DirItemPtr& gone : removedOrder) {
        if (removed.contains(gone->id()))
            stillRemoved.push_back(gone);
    }
    const auto renamed = matchRenamedNodes(stillRemoved, inserted);
    for (const auto& [kept, fresher] : changed) {
        kept->isHidden = fresher->isHidden;
        kept->customIcon = fresher->customIcon;
        kept->isIconCustomized = fresher->isIconCustomized;
        kept->labelNumber = fresher->labelNumber;
        // Tags still pending on the fresh node must not overwrite the ones already known.
        if (!fresher->xattrsPending) {
            kept->tags = fresher->tags;
            kept->colorTags = fresher->colorTags;
            kept->colorTagNumbers = fresher->colorTagNumbers;
        }
    }
    node->populated = true;
    node->setIsPopulating(false);
    if (restore)
        reloadOutlinesAt(node, renamed);
}

void reconcileChildren(const DirItemPtr& node, bool restore)
{
    if (node->childrenDeferred && !node->populated) {
        // Its children were never made: a change only asks again whether there are that many.
        node->childrenDeferred = false;
        populateChildren(node, false, true);
        return;
    }
    // Everything the background step reads of the tree is taken here, on the main thread.
    const DirItem::Init arguments = node->copyArguments();
    const std::optional<quint64> fileID = node->fileID;
    const std::vector<ChildSnapshot> snapshot = snapshotChildren(node->children);
    const ChildOrderSettings settings = ChildOrderSettings::current();
    repopulationQueue().async([node, restore, arguments, fileID, snapshot, settings] {
        // The copy stands in for the node during loading, so new children hang below it and the
        // live child list is not touched from this thread.
        const DirItemPtr copy = DirItem::create(arguments);
        copy->fileID = fileID;
        std::optional<DirItemList> fresh;
        try {
            fresh = loadChildren(copy, settings);
        } catch (const std::exception&) {
            // Without this the node would stay marked as populating, and `requestRepopulation`
            // would only note later requests instead of starting a read. The old children stay
            // listed.
            DispatchQueue::main().async([node] {
                if (node->isPopulating())
                    node->setIsPopulating(false);
            });
            return;
        }
        copy->children = fresh;
        Reconciliation computed = reconcile(snapshot, fresh);
        DispatchQueue::main().async(
            [node, restore, copy, snapshot, computed = std::move(computed)]() mutable {
                // The main thread may have added children meanwhile: compare against the list as it is now.
                if (!sameObjects(node->children, snapshot))
                    computed = reconcile(snapshotChildren(node->children), copy->children);
                if (computed.wholesale) {
                    const auto& old = node->children;
                    const auto& fresh = copy->children;
                    // At least one side is empty here, so the sizes can match only when both are.
                    // A missing list and an empty one still count as different.
                    bool differ = old.has_value() != fresh.has_value();
                    if (!differ && old) {
                        differ = old->size() != fresh->size();
                        for (size_t i = 0; !differ && i < old->size(); ++i)
                            differ = (*old)[i]->id() != (*fresh)[i]->id();
                    }
                    if (differ) {
                        replaceChildren(copy, node, restore);
                    } else {
                        node->populated = true;
                        node->setIsPopulating(false);
                    }
                    return;
                }
                // With nothing to apply, no view is reloaded, which leaves selection and scrolling
                // undisturbed.
                if (computed.difference.removals.empty() && computed.difference.insertions.empty()
                    && computed.changed.empty()) {
                    node->setIsPopulating(false);
                    return;
                }
                applyChildDifference(computed.difference, *copy->children, node, computed.changed, restore);
            });
    });
}
