#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/dirs/SidebarChildren.h"
#include "model/utilities/PathHelpers.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

// Slow facts about nodes learnt in the background and applied to the tree in coalesced main-thread
// passes: whether a folder has anything to expand, and its extended-attribute values.
//
// Probes run on a bounded pool, and at most one probe per named volume is in flight, so that a dead
// share holds one thread, not the pool.

// Probes each folder; every answer goes to the main queue as it arrives. `done` (optional) runs on the
// main thread after the last answer was queued. Main thread.
void probeExpandability(
    const std::vector<std::pair<QUrl, DirItemPtr>>& pairs, std::function<void()> done = {});
// Main thread.
void queueExpandabilityResult(const DirItemPtr& node, bool hasExpandableChild, bool unreadable);
void flushExpandabilityResults();
struct ExpandabilityResult
{
    DirItemPtr node;
    bool hasExpandableChild = false;
    bool unreadable = false;
};
void applyExpandabilityResults(const std::vector<ExpandabilityResult>& results);

// Main thread: reads the queued nodes' attributes in the background and applies them.
void flushPendingXattrs();
struct XattrAnswer
{
    DirItemPtr node;
    DirItem::XattrValues values;
};
void applyXattrResults(const std::vector<XattrAnswer>& answers);

// Probes resolved locations and answers (key, probe) in finishing order. Blocking: never on the main
// thread.
std::vector<std::pair<int, FolderChildren>> probeResolvedLocations(
    const std::vector<std::pair<int, URLResolution>>& pairs);

// Runs `work` on the probe pool, behind the other probes of the same named volume. Any thread.
void scheduleVolumeProbe(const QString& path, std::function<void()> work);
