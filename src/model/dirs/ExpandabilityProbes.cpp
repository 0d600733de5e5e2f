/*
 * Runs slow file system checks off the main thread and folds their answers back into the directory
 * tree. Expandability answers and attribute requests gather in main-thread lists, and the first
 * entry of a burst posts one flush that handles everything piled up by then. Background work
 * passes through scheduleVolumeProbe, which runs paths with a volume name one at a time per volume
 * and sends other paths straight to the shared pool. The apply functions skip nodes whose pending
 * flag is already cleared, update the rest and then refresh the outline views.
 */
#include "model/dirs/ExpandabilityProbes.h"

#include "model/dirs/DirTree.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace {

// Width of the probe pool: enough to keep local disks busy, few enough that a burst of new rows
// does not flood the machine.
constexpr int probeThreads = 4;

DispatchQueue& probeQueue()
{
    static DispatchQueue queue(
        QStringLiteral("com.quenlith.arvenzo.dir-probes"), DispatchQueue::Kind::Concurrent, probeThreads);
    return queue;
}

// Work waiting behind the probe in flight on each named volume.
struct VolumeLanes
{
    std::mutex mutex;
    // Jobs in arrival order; the one currently running has already been taken out.
    std::map<QString, std::deque<std::function<void()>>> waiting;
    // A name stays here from its first job until the lane finds nothing waiting, including the gap
    // between two jobs, so newcomers queue up instead of starting a second lane.
    std::set<QString> busy;
};

VolumeLanes& lanes()
{
    static VolumeLanes instance;
    return instance;
}

// Runs one job, then passes the lane on by posting a new pool block, which lets other volumes have
// a turn in between. The caller must already have put `root` in `busy`. With three jobs for one
// volume, the first runs while two wait; after the third, the deque is empty and the name is
// released.
void runLane(const QString& root, std::function<void()> work)
{
    probeQueue().async([root, work = std::move(work)] {
        work();
        std::function<void()> next;
        {
            VolumeLanes& state = lanes();
            std::lock_guard lock(state.mutex);
            auto& queue = state.waiting[root];
            // This test and the release of the name happen under the same lock that
            // scheduleVolumeProbe takes. Otherwise a job could be appended to a lane that had just
            // ended and would never start.
            if (queue.empty()) {
                state.busy.erase(root);
                state.waiting.erase(root);
                return;
            }
            next = std::move(queue.front());
            queue.pop_front();
        }
        runLane(root, std::move(next));
    });
}

// Neither this list nor its flag has a lock, so both may be touched on the main thread only.
std::vector<ExpandabilityResult>& pendingExpandability()
{
    static std::vector<ExpandabilityResult> list;
    return list;
}
// True while a flush is posted but has not yet taken the list, so a burst of results costs one
// tree update.
bool expandabilityFlushScheduled = false;

std::vector<DirItemPtr>& pendingXattrs()
{
    static std::vector<DirItemPtr> list;
    return list;
}
bool xattrFlushScheduled = false;

} // namespace

void scheduleVolumeProbe(const QString& path, std::function<void()> work)
{
    const std::optional<QString> root = volumeNameOfPath(path);
    if (!root) {
        probeQueue().async(std::move(work));
        return;
    }
    {
        VolumeLanes& state = lanes();
        std::lock_guard lock(state.mutex);
        if (state.busy.count(*root)) {
            state.waiting[*root].push_back(std::move(work));
            return;
        }
        // Claiming the name before the lock is dropped ensures that two simultaneous callers
        // cannot both start a lane.
        state.busy.insert(*root);
    }
    runLane(*root, std::move(work));
}

void probeExpandability(const std::vector<std::pair<QUrl, DirItemPtr>>& pairs, std::function<void()> done)
{
    // Shared by the probes, which count down from pool threads, hence atomic.
    auto remaining = std::make_shared<std::atomic<size_t>>(pairs.size());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    if (pairs.empty()) {
        // With no pairs, no probe would ever reach the end of the count, so `done` is posted here.
        // It still arrives through the main queue, not inside this call.
        if (*finish)
            DispatchQueue::main().async(*finish);
        return;
    }
    for (const auto& [url, node] : pairs) {
        scheduleVolumeProbe(urlPath(url), [url = url, node = node, remaining, finish] {
            // A volume that stopped answering keeps its rows expandable rather than hanging a probe.
            const FolderChildren answer
                = volumeIsResponsive(urlPath(url)) ? folderHasChildren(url) : FolderChildren {true, false};
            // fetch_sub returns the value before the subtraction: with three pairs the probes see
            // 3, 2 and 1, and the one that sees 1 is last.
            const bool last = remaining->fetch_sub(1) == 1;
            DispatchQueue::main().async([node, answer, last, finish] {
                // This only queues the answer. When it also posts the flush, `done` below runs
                // before the tree has been updated.
                queueExpandabilityResult(node, answer.hasChildren, answer.openFailed);
                if (last && *finish)
                    (*finish)();
            });
        });
    }
}

void queueExpandabilityResult(const DirItemPtr& node, bool hasExpandableChild, bool unreadable)
{
    pendingExpandability().push_back({node, hasExpandableChild, unreadable});
    if (!expandabilityFlushScheduled) {
        expandabilityFlushScheduled = true;
        DispatchQueue::main().async([] { flushExpandabilityResults(); });
    }
}

void flushExpandabilityResults()
{
    std::vector<ExpandabilityResult> taken;
    taken.swap(pendingExpandability());
    // Cleared before the results are applied, so that anything queued during that work posts a
    // flush of its own.
    expandabilityFlushScheduled = false;
    applyExpandabilityResults(taken);
}

// Clears the pending flag on each node, then narrows what has to be redrawn: a changed child list
// or access state reloads the parent, anything else just updates the node's own disclosure
// control.
void applyExpandabilityResults(const std::vector<ExpandabilityResult>& results)
{
    std::vector<DirItemPtr> changed;
    std::vector<DirItemPtr> parentsToReload;
    std::set<const DirItem*> parentSet;
    for (const ExpandabilityResult& result : results) {
        const DirItemPtr& node = result.node;
        // Also drops duplicates: the first result for a node clears the flag and a second one is
        // ignored.
        if (!node->expandabilityPending)
            continue;
        node->expandabilityPending = false;
        changed.push_back(node);
        const bool childless = !node->children || node->children->empty();
        // The node was filled, or began filling, while the probe ran, so its real children outrank
        // the probe's answer.
        if (node->populated || node->isPopulating() || !childless)
            continue;
        // The usual folder with something to expand, and also the answer given for an unresponsive
        // volume: the node stays as it is.
        if (result.hasExpandableChild && !result.unreadable)
            continue;
        if (!result.hasExpandableChild)
            node->children.reset();
        if (result.unreadable)
            node->isForbidden = true;
        // The set lets each parent into the list once, however many of its children changed.
        if (const DirItemPtr parent = node->parentNode(); parent && parentSet.insert(parent.get()).second)
            parentsToReload.push_back(parent);
    }
    if (changed.empty())
        return;
    std::vector<DirItemPtr> rows;
    for (const DirItemPtr& node : changed) {
        const DirItemPtr parent = node->parentNode();
        // Rows under a parent that is about to be reloaded are left out, as that reload covers
        // them.
        if (!parent || !parentSet.count(parent.get()))
            rows.push_back(node);
    }
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        for (const DirItemPtr& node : rows)
            view->updateDisclosure(node);
        for (const DirItemPtr& parent : parentsToReload)
            view->reloadItem(parent, true);
    }
}

void enqueueXattrRead(const DirItemPtr& node)
{
    pendingXattrs().push_back(node);
    if (!xattrFlushScheduled) {
        xattrFlushScheduled = true;
        DispatchQueue::main().async([] { flushPendingXattrs(); });
    }
}

void flushPendingXattrs()
{
    std::vector<DirItemPtr> taken;
    taken.swap(pendingXattrs());
    xattrFlushScheduled = false;

    struct Request
    {
        DirItemPtr node;
        QUrl url;
        std::optional<qint64> labelNumber;
        bool wantsIcon;
    };
    auto requests = std::make_shared<std::vector<Request>>();
    for (const DirItemPtr& node : taken) {
        // A node whose flag was cleared since it was queued needs no read. The fields are copied
        // here on the main thread, so the probe works from the request and not from the live node.
        if (node->xattrsPending)
            requests->push_back(
                {node, fileURL(node->path, !node->isArchive), node->labelNumber, node->wantsDeferredIcon});
    }
    if (requests->empty())
        return;

    struct Collector
    {
        std::mutex mutex;
        std::vector<XattrAnswer> answers;
        size_t remaining = 0;
    };
    auto collector = std::make_shared<Collector>();
    collector->remaining = requests->size();
    for (const Request& request : *requests) {
        scheduleVolumeProbe(request.node->path, [request, collector] {
            XattrAnswer answer {
                request.node, readXattrValues(request.url, request.labelNumber, request.wantsIcon)};
            std::lock_guard lock(collector->mutex);
            collector->answers.push_back(std::move(answer));
            // Counted under the lock, so exactly one probe sees zero and posts the whole batch. No
            // probe writes to the answers after that, which is why the main thread reads them
            // unlocked.
            if (--collector->remaining == 0) {
                DispatchQueue::main().async([collector] { applyXattrResults(collector->answers); });
            }
        });
    }
}

void applyXattrResults(const std::vector<XattrAnswer>& answers)
{
    std::vector<DirItemPtr> changed;
    for (const XattrAnswer& answer : answers) {
        const DirItemPtr& node = answer.node;
        if (!node->xattrsPending)
            continue;
        node->xattrsPending = false;
        const DirItem::XattrValues& values = answer.values;
        // Compared before applyXattrValues overwrites the old values. Nodes with unchanged values
        // are not reloaded.
        bool differs = node->tags != values.tags || node->colorTagNumbers != values.colorTagNumbers
            || node->labelNumber != values.labelNumber;
        if (node->wantsDeferredIcon)
            differs = differs || node->customIcon != values.customIcon;
        node->applyXattrValues(values, node->wantsDeferredIcon);
        if (differs)
            changed.push_back(node);
    }
    if (changed.empty())
        return;
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        const double position = view->scrollPosition();
        for (const DirItemPtr& node : changed)
            view->reloadItem(node, false);
        // Restored in a later main-queue pass, after the reloads above. The weak reference allows
        // for the view being gone by then.
        DispatchQueue::main().async([weak = view->weakSelf(), position] {
            if (auto live = weak.value())
                live->restoreScroll(position);
        });
    }
}

// The caller sleeps until every probe has answered, so it must not itself be a job in the lane of
// a volume it asks about: the new probe would wait behind it forever.
std::vector<std::pair<int, FolderChildren>> probeResolvedLocations(
    const std::vector<std::pair<int, URLResolution>>& pairs)
{
    struct Collector
    {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::pair<int, FolderChildren>> answers;
    };
    auto collector = std::make_shared<Collector>();
    for (const auto& [key, resolution] : pairs) {
        scheduleVolumeProbe(urlPath(resolution.url), [key = key, url = resolution.url, collector] {
            const FolderChildren answer = folderHasChildren(url);
            std::lock_guard lock(collector->mutex);
            collector->answers.emplace_back(key, answer);
            collector->done.notify_all();
        });
    }
    std::unique_lock lock(collector->mutex);
    // The size is checked before sleeping, so an empty `pairs` returns at once and answers that
    // came in early are not missed.
    collector->done.wait(lock, [&] { return collector->answers.size() == pairs.size(); });
    return collector->answers;
}
