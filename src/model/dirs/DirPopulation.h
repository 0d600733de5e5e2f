#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/SidebarChildren.h"
#include "model/utilities/PathHelpers.h"

#include <QList>
#include <QUrl>

#include <optional>

// What the child order needs of the settings, read once per listing so that a comparator never asks
// the settings while it sorts. Any thread once made.
struct ChildOrderSettings
{
    std::optional<QUrl> favoritesFolder;
    bool reorderFavorites = false;
    std::optional<QList<QUrl>> favoritesOrder;

    // Main thread.
    static ChildOrderSettings current();
};

// Lists the children of a node. Blocking: background threads only. Creates nodes (their parent is
// `node`) but changes no node that is in the tree. Throws when the folder or device cannot be listed.
std::optional<DirItemList> loadChildren(const DirItemPtr& node, const ChildOrderSettings& settings);
// The nodes of a folder's sidebar listing, in child order; none for an empty listing. Blocking.
std::optional<DirItemList> childrenOfListing(
    const DirItemPtr& node, const std::vector<URLResolution>& entries, const ChildOrderSettings& settings);
// One listing entry as a child node. Blocking.
DirItemPtr makeChild(const URLResolution& entry, const DirItemPtr& parent, bool skipProbe);
// The folders of a device folder node, through the device's file service. Blocking; throws.
std::optional<DirItemList> populateDeviceChildren(const DirItemPtr& node, const ChildOrderSettings& settings);

// The child order: whether `a` stands before `b`. Favourites in the user's order, names beginning
// with "." last, then names compared case-insensitively with numbers by value. Any thread.
bool childOrder(const DirItem& a, const DirItem& b, const ChildOrderSettings& settings);
// Sorts siblings by the child order, computing each node's keys once.
void sortChildren(DirItemList& children, const ChildOrderSettings& settings);
// Where `node` goes in `children` (already in child order), found by binary search.
size_t childInsertionIndex(
    const DirItemList& children, const DirItem& node, const ChildOrderSettings& settings);

// More children than this, in a folder whose row is drawn but not expanded, are not made into nodes
// until the row expands: a folder of thousands of subfolders and archives costs no node each.
constexpr size_t childrenMadeWhileCollapsed = 1'000;

// Starts the background population of a node whose `isPopulating` the caller has set. Bounded
// populations (the rows the sidebars draw) run at most four at a time and are dropped when their
// parent was collapsed meanwhile; one that finds more than `childrenMadeWhileCollapsed` defers them,
// and a bounded one of a deferred node lists nothing. Main thread.
void populateChildren(const DirItemPtr& node, bool reload, bool bounded);
// Main-thread steps of a population.
void applyChildren(const DirItemPtr& node, std::optional<DirItemList> children);
void deferChildren(const DirItemPtr& node);
void reloadInTrees(const DirItemPtr& node);
