#pragma once

#include "model/dirs/DirItem.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

// Repopulation after a change: a populated node is listed again in the background and only the
// difference is applied, so children that stay keep their objects, their children and expansion.

// What the comparison needs of one old child, read on the main thread.
struct ChildSnapshot
{
    DirItemPtr node;
    QUuid id;
    bool isHidden = false;
    std::optional<QString> customIcon;
    bool isIconCustomized = false;
    std::optional<qint64> labelNumber;
    QList<qint64> colorTagNumbers;
};

// The shortest edit turning the old children into the new ones, by identity: removals at offsets of
// the old list from the highest down, then insertions at offsets of the new list from the lowest up.
struct ChildDifference
{
    std::vector<size_t> removals;
    std::vector<size_t> insertions;
};
// Identities are unique among siblings. Any thread.
ChildDifference childDifference(const std::vector<QUuid>& oldIds, const std::vector<QUuid>& newIds);
// Old children whose display attributes differ from their new listing, paired with it.
std::vector<std::pair<DirItemPtr, DirItemPtr>> changedChildPairs(
    const std::vector<ChildSnapshot>& old, const DirItemList& fresh);

// By file identifier, and the identifiers met more than once.
std::pair<std::map<quint64, DirItemPtr>, std::set<quint64>> indexNodesByFileID(const DirItemList& nodes);
// Removed and inserted children with the same file identifier: the same folder under a new name.
std::vector<std::pair<DirItemPtr, DirItemPtr>> matchRenamedNodes(
    const DirItemList& removed, const DirItemList& inserted);

// Main thread.
void reconcileChildren(const DirItemPtr& node, bool restore);
void replaceChildren(const DirItemPtr& copy, const DirItemPtr& node, bool restore);
void applyChildDifference(const ChildDifference& difference, const DirItemList& fresh, const DirItemPtr& node,
    const std::vector<std::pair<DirItemPtr, DirItemPtr>>& changed, bool restore);
