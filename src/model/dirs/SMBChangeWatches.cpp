/*
 * Keeps the list of wanted SMB folders on the main thread and polls their status on a private
 * queue. A reconcile pass gathers mount points, monitored folders and expanded tree nodes, then
 * hands the paths to applyWanted, which drops and adds watches and starts the poll chain. pollPass
 * compares fresh status with the stored one, eventStep holds a change back for a delay, and
 * deliver, again on the main thread, fires the folder monitor. Queue steps work on a shared state
 * block and call the object only from the main thread through a QPointer, so it may be gone by
 * then.
 */
#include "model/dirs/SMBChangeWatches.h"

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorServices.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace {

std::unique_ptr<SMBChangeWatches>& sharedInstance()
{
    static std::unique_ptr<SMBChangeWatches> instance;
    return instance;
}

} // namespace

// Carries its own copy of the environment, so queue steps never read the object's members. The
// owner pointer is only passed on to main-queue steps, which test it before use.
struct SMBChangeWatches::WatchState
{
    DispatchQueue queue {QStringLiteral("smbChangeWatches")};
    Environment environment;
    QPointer<SMBChangeWatches> owner;
    std::map<QString, Watch> sources;
    QSet<QString> pending;
    std::map<QString, std::uint64_t> failedOpens;
    bool pollScheduled = false;
    bool stopped = false;
};

SMBChangeWatches::Environment SMBChangeWatches::systemEnvironment()
{
    Environment environment;
    environment.uptimeNanoseconds = [] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Seconds are widened before the multiplication: 5 s and 20 ns give 5,000,000,020.
        return std::uint64_t(now.tv_sec) * 1'000'000'000ULL + std::uint64_t(now.tv_nsec);
    };
    environment.smbMountPoints = [] {
        return Volumes::shared().mountPointsOfTypes({QStringLiteral("cifs"), QStringLiteral("smb3")});
    };
    return environment;
}

SMBChangeWatches& SMBChangeWatches::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<SMBChangeWatches>(systemEnvironment());
    return *instance;
}

void SMBChangeWatches::resetShared(Environment environment)
{
    // The old instance goes first: its destructor stops its queue steps before the new one starts.
    sharedInstance().reset();
    sharedInstance() = std::make_unique<SMBChangeWatches>(std::move(environment));
}

void SMBChangeWatches::destroySharedForTesting()
{
    sharedInstance().reset();
}

SMBChangeWatches::SMBChangeWatches(Environment environment)
    : m_environment(std::move(environment))
    , m_state(std::make_shared<WatchState>())
{
    m_state->environment = m_environment;
    m_state->owner = this;
    // A mounted, unmounted or renamed share changes what can be watched.
    connect(&Volumes::shared(), &Volumes::mountsChanged, this, [this] { scheduleCoalescedMainUpdate(); });
}

SMBChangeWatches::~SMBChangeWatches()
{
    // Steps still queued hold the state, not this object: they find it stopped and do nothing.
    m_state->queue.sync([state = m_state] {
        state->stopped = true;
        state->sources.clear();
    });
}

void scheduleCoalescedMainUpdate()
{
    SMBChangeWatches::shared().scheduleCoalescedMainUpdate();
}

void SMBChangeWatches::scheduleCoalescedMainUpdate()
{
    if (reconcileScheduled)
        return;
    reconcileScheduled = true;
    QPointer<SMBChangeWatches> self(this);
    DispatchQueue::main().async([self] {
        if (self)
            self->reconcile();
    });
}

void SMBChangeWatches::noteFire(const QUrl& url)
{
    // Only folders already in the map are stamped, so it never grows beyond the wanted list that
    // reconcile built.
    const auto found = lastFire.find(normalisedPath(url));
    if (found != lastFire.end())
        found->second = m_environment.uptimeNanoseconds();
}

bool SMBChangeWatches::isCandidate(const QUrl& url, const QStringList& mountPoints)
{
    if (!url.isLocalFile() || MonitorServices::shared().namesArchive(url))
        return false;
    const QString path = normalisedPath(url);
    for (const QString& point : mountPoints) {
        if (isSameOrInsidePath(path, point))
            return true;
    }
    return false;
}

void SMBChangeWatches::reconcile()
{
    // Cleared before any work, so a request made during this pass schedules another one instead of
    // being lost.
    reconcileScheduled = false;

    QStringList expanded;
    for (const QString& id : MonitorServices::shared().expandedItemIds()) {
        if (!expanded.contains(id))
            expanded.append(id);
    }
    // The list runs from oldest to newest. Ids expanded now move to the end, while ids since
    // collapsed keep their place and are the first to be dropped over the limit.
    treeIds.removeIf([&](const QString& id) { return expanded.contains(id); });
    treeIds += expanded;
    while (treeIds.size() > maxWatches)
        treeIds.removeFirst();

    const QStringList mountPoints = m_environment.smbMountPoints();
    QStringList wantedPaths;
    // With no share mounted the wanted list stays empty, and handing it over below removes every
    // watch.
    if (!mountPoints.isEmpty()) {
        QSet<QString> seen;
        auto consider = [&](const QUrl& url) {
            if (!isCandidate(url, mountPoints))
                return;
            const QString path = normalisedPath(url);
            if (seen.contains(path))
                return;
            seen.insert(path);
            wantedPaths.append(path);
        };
        for (const QString& point : mountPoints)
            consider(localFileURL(point));
        for (const MonitorRegistration& entry : monitorRegistry())
            consider(entry.url);
        const auto& nodes = treeNodeURLs();
        // Walked backwards so that the newest ids come first; the cut to maxWatches below then
        // costs the oldest tree folders their place before any share root or window folder.
        for (auto it = treeIds.crbegin(); it != treeIds.crend(); ++it) {
            const auto found = nodes.find(*it);
            if (found != nodes.end())
                consider(found->second);
        }
    }
    if (wantedPaths.size() > maxWatches)
        wantedPaths.resize(maxWatches);

    // Rebuilt from the wanted list: a folder that stays keeps its stamp, a new one starts at 0 so
    // its first change is not taken for one already announced, and the rest are forgotten.
    std::map<QString, std::uint64_t> fires;
    for (const QString& path : wantedPaths) {
        const auto found = lastFire.find(path);
        fires[path] = found != lastFire.end() ? found->second : 0;
    }
    lastFire = std::move(fires);
    m_wanted = wantedPaths;

    m_state->queue.async([state = m_state, wantedPaths] { applyWanted(state, wantedPaths); });
}

namespace {

bool readWatch(
    const QString& path, bool& exists, std::int64_t& modified, std::int64_t& changed, std::uint64_t& inode)
{
    struct stat info
    {
    };
    // A path that is missing, unreadable or not a folder counts as not existing, and the other
    // outputs are left untouched.
    if (::stat(encodedFileName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        exists = false;
        return false;
    }
    exists = true;
    modified = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
    changed = std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000LL + info.st_ctim.tv_nsec;
    inode = info.st_ino;
    return true;
}

} // namespace

// Watch queue from here to the delivery step.

void SMBChangeWatches::applyWanted(const std::shared_ptr<WatchState>& shared, const QStringList& paths)
{
    auto& state = *shared;
    if (state.stopped)
        return;
    const QSet<QString> wantedSet(paths.begin(), paths.end());
    for (auto it = state.sources.begin(); it != state.sources.end();) {
        if (!wantedSet.contains(it->first))
            it = state.sources.erase(it);
        else
            ++it;
    }
    const std::uint64_t now = state.environment.uptimeNanoseconds();
    // With a back-off of 60 s, a folder that failed at 100 s is skipped by a pass at 130 s and
    // read again by one at 161 s. A folder no longer wanted loses its entry at once.
    for (auto it = state.failedOpens.begin(); it != state.failedOpens.end();) {
        if (!wantedSet.contains(it->first)
            || now - it->second >= state.environment.failedOpenBackoffNanoseconds)
            it = state.failedOpens.erase(it);
        else
            ++it;
    }
    bool failed = false;
    for (const QString& path : paths) {
        if (state.sources.count(path) || state.failedOpens.count(path))
            continue;
        // A folder skipped here is not recorded as failed, so the next pass may try it without a
        // back-off.
        if (!MonitorServices::shared().volumeIsResponsive(path))
            continue;
        Watch watch;
        if (!readWatch(path, watch.exists, watch.modified, watch.changed, watch.inode)) {
            state.failedOpens[path] = now;
            failed = true;
            continue;
        }
        state.sources[path] = watch;
    }
    if (failed) {
        // The failed folders are tried again by a pass that comes after their back-off.
        QPointer<SMBChangeWatches> owner = state.owner;
        DispatchQueue::main().async([owner] {
            if (owner)
                owner->scheduleRetryPass();
        });
    }
    // The flag keeps a single poll chain running however many passes arrive. The chain ends when
    // no watch is left, and is started again here.
    if (!state.sources.empty() && !state.pollScheduled) {
        state.pollScheduled = true;
        state.queue.asyncAfter(state.environment.pollInterval, [weak = std::weak_ptr(shared)] {
            if (auto state = weak.lock())
                pollPass(state);
        });
    }
}

void SMBChangeWatches::pollPass(const std::shared_ptr<WatchState>& shared)
{
    auto& state = *shared;
    state.pollScheduled = false;
    if (state.stopped)
        return;
    for (auto& [path, watch] : state.sources) {
        // A share in its blackout costs nothing here; a live one answers the status read at once.
        if (!MonitorServices::shared().volumeIsResponsive(path))
            continue;
        Watch now;
        readWatch(path, now.exists, now.modified, now.changed, now.inode);
        // Any difference counts, not just a later time, so a server clock set back is noticed too.
        // The inode tells a folder replaced by another of the same name.
        if (now.exists != watch.exists || now.modified != watch.modified || now.changed != watch.changed
            || now.inode != watch.inode) {
            // Stored before the notice, so a change is reported once. A vanished folder keeps its
            // watch with zeroed values, and its return is another change.
            watch = now;
            eventStep(shared, path);
        }
    }
    if (!state.sources.empty()) {
        state.pollScheduled = true;
        state.queue.asyncAfter(state.environment.pollInterval, [weak = std::weak_ptr(shared)] {
            if (auto state = weak.lock())
                pollPass(state);
        });
    }
}

void SMBChangeWatches::eventStep(const std::shared_ptr<WatchState>& shared, const QString& path)
{
    auto& state = *shared;
    // Changes seen while a notice is pending join it, and the time of the first one stands for
    // them all.
    if (state.pending.contains(path))
        return;
    state.pending.insert(path);
    const std::uint64_t eventTime = state.environment.uptimeNanoseconds();
    QPointer<SMBChangeWatches> owner = state.owner;
    state.queue.asyncAfter(
        state.environment.deliveryDelay, [owner, weak = std::weak_ptr(shared), path, eventTime] {
            auto state = weak.lock();
            if (!state || state->stopped)
                return;
            state->pending.remove(path);
            DispatchQueue::main().async([owner, path, eventTime] {
                if (owner)
                    owner->deliver(path, eventTime);
            });
        });
}

void SMBChangeWatches::deliver(const QString& path, std::uint64_t eventTime)
{
    // A folder seen changed at 10.0 s and fired at 10.7 s is dropped here; one last fired at 9.0 s
    // goes on. A folder no longer wanted has no entry and is dropped as well.
    const auto found = lastFire.find(path);
    if (found == lastFire.end() || found->second >= eventTime)
        return;
    DirMonitor2* monitor = DirMonitor2::shared();
    if (!monitor)
        return;
    monitor->fire(localFileURL(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')));
    emit delivered(path);
}

// Asks for a whole reconcile pass rather than reading a folder itself, so one that is no longer
// wanted by then is not tried.
void SMBChangeWatches::scheduleRetryPass()
{
    if (m_retryPassScheduled)
        return;
    m_retryPassScheduled = true;
    QTimer::singleShot(m_environment.retryPassDelay, this, [this] {
        m_retryPassScheduled = false;
        scheduleCoalescedMainUpdate();
    });
}

// Sorted by path, not in the order of wanted(), and a folder that vanished after its watch began
// is still included.
QStringList SMBChangeWatches::watchedPaths()
{
    QStringList paths;
    m_state->queue.sync([&] {
        for (const auto& [path, watch] : m_state->sources)
            paths.append(path);
    });
    return paths;
}

// Entries are cleared only by applyWanted, so a path can still be listed after its back-off has
// run out.
QStringList SMBChangeWatches::failedOpenPaths()
{
    QStringList paths;
    m_state->queue.sync([&] {
        for (const auto& [path, time] : m_state->failedOpens)
            paths.append(path);
    });
    return paths;
}

void SMBChangeWatches::waitUntilIdle()
{
    m_state->queue.waitUntilIdle();
}
