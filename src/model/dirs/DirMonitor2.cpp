/*
 * Turns file system change notices into new listings of tree nodes and into change counts on the
 * monitors of shown folders and archives. A batch arrives on the stream's queue, is filtered by
 * receiveEvents and goes to the main thread, where handleEvents calls fire for what is shown. fire
 * tests on a background queue whether the folder can be reached, then continueFire repopulates
 * nodes and markMonitors tells the monitors, both on the main thread. The same class decides which
 * folders the stream watches and holds back first reads until their watch is placed. Suspended
 * paths collect their notices until resumePath lets them go.
 */
#include "model/dirs/DirMonitor2.h"

#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorPathIndex.h"
#include "model/dirs/MonitorServices.h"
#include "model/dirs/SMBChangeWatches.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The reads that wait for a start the application holds back.
struct StartWait
{
    // No lock guards this state, so start, setStartWaiting and readOnceWatched must run on one
    // thread.
    bool waiting = false;
    std::vector<std::function<void()>> watched;
};

StartWait& startWait()
{
    static StartWait wait;
    return wait;
}

// The pointer inside is empty until makeShared runs and again after destroySharedForTesting, so
// callers of shared() must expect null.
std::unique_ptr<DirMonitor2>& sharedInstance()
{
    // Never destroyed at exit: the queue it waits on in its destructor is a static that may already be gone.
    static auto* instance = new std::unique_ptr<DirMonitor2>;
    return *instance;
}

// Reachability tests and archive sizes may touch a dead share: they run here, never on the main thread.
DispatchQueue& reachabilityQueue()
{
    static DispatchQueue queue(QStringLiteral("monitorReachability"), DispatchQueue::Kind::Concurrent, 4);
    return queue;
}

bool isDevice(const QUrl& url)
{
    return url.scheme() == QLatin1String("idevice");
}

// Registry positions in registry order, from two ascending lists.
QList<int> mergedPositions(const QList<int>& a, const QList<int>& b)
{
    QList<int> merged;
    merged.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    // A registration found in both lists is handled once: [0, 2, 5] and [2, 3] merge to [0, 2, 2,
    // 3, 5] and end as [0, 2, 3, 5]. unique drops only neighbours, so it depends on both inputs
    // being ascending.
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return merged;
}

// Any failure gives none, which markMonitors compares like a size, so an archive that disappears
// counts as changed.
std::optional<qint64> fileSize(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(encodedFileName(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

} // namespace

DispatchQueue& monitorDispatchQueue()
{
    static DispatchQueue queue(QStringLiteral("monitorDispatchQueue"));
    return queue;
}

DirMonitor2* DirMonitor2::shared()
{
    return sharedInstance().get();
}

// The arguments matter only for the call that creates the monitor; later calls return the existing
// one unchanged. The stream is not started here, that is left to start().
DirMonitor2& DirMonitor2::makeShared(const QUrl& url, FileEventStream::Options options)
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<DirMonitor2>(url, monitorDispatchQueue(), options);
    return *instance;
}

void DirMonitor2::destroySharedForTesting()
{
    sharedInstance().reset();
}

void DirMonitor2::fireShared(const QUrl& url)
{
    if (auto* monitor = shared())
        monitor->fire(url);
}

void DirMonitor2::fireShared(const QUrl& url, const EntryChanges& changes)
{
    if (auto* monitor = shared())
        monitor->fire(url, changes);
}

DirMonitor2::DirMonitor2(const QUrl& url, DispatchQueue& queue, FileEventStream::Options options)
    : url(url)
    , queue(queue)
    , m_options(options)
{
    Volumes::shared(); // made here, on the main thread, before the probes ask it from other threads
    // The handler holds a bare this, so it must not outlive the monitor; the destructor takes it
    // away first.
    MonitorPathIndex::shared().setChangeHandler([this] { scheduleWatchUpdate(); });
}

DirMonitor2::~DirMonitor2()
{
    MonitorPathIndex::shared().setChangeHandler({});
    m_stream.reset(); // no batch is delivered after this
    // Waits for probes that are still running. What they have posted to the main queue finds its
    // QPointer null and does nothing.
    reachabilityQueue().waitUntilIdle();
}

// Returns the error text, or none on success and also when the stream already runs. After a
// failure m_stream stays empty, so start can be called again.
std::optional<QString> DirMonitor2::start()
{
    if (m_stream)
        return std::nullopt;
    QPointer<DirMonitor2> self(this);
    auto stream = std::make_unique<FileEventStream>(
        queue, [this](const FileEventBatch& batch) { receiveEvents(batch); }, m_options);
    if (auto error = stream->start())
        return error;
    m_stream = std::move(stream);
    // Reads held back with the start go once its first watches are placed.
    for (std::function<void()>& watched : std::exchange(startWait().watched, {}))
        m_pendingWatched.push_back(std::move(watched));
    // scheduleWatchUpdate ignores index changes while there is no stream, so this call places the
    // watches for everything registered before the start.
    updateWatches();
    return std::nullopt;
}

// Gathers many index changes into one update: ten registrations in one turn of the main queue set
// the flag once and post one block.
void DirMonitor2::scheduleWatchUpdate()
{
    if (!m_stream || m_watchUpdateScheduled)
        return;
    m_watchUpdateScheduled = true;
    QPointer<DirMonitor2> self(this);
    DispatchQueue::main().async([self] {
        // updateWatches clears the flag, so if it was called directly in the meantime, this block
        // has nothing left to do.
        if (self && self->m_watchUpdateScheduled)
            self->updateWatches();
    });
}

void DirMonitor2::watchRegisteredNow(std::function<void()> watched)
{
    updateWatches(std::move(watched));
}

// Without a monitor there is no watch to wait for, so the callback runs at once; an empty one is
// skipped.
void DirMonitor2::watchRegisteredNowShared(std::function<void()> watched)
{
    if (auto* monitor = shared())
        monitor->watchRegisteredNow(std::move(watched));
    else if (watched)
        watched();
}

// Raising the flag only makes later readOnceWatched calls wait. Lowering it releases the held
// reads, through the monitor if there is one and directly if not. If start() ran first it has
// already emptied the list, so no read is released twice.
void DirMonitor2::setStartWaiting(bool waiting)
{
    StartWait& wait = startWait();
    wait.waiting = waiting;
    if (waiting)
        return;
    for (std::function<void()>& watched : std::exchange(wait.watched, {})) {
        if (auto* monitor = shared())
            monitor->watchRegisteredSoon(std::move(watched));
        else
            watched();
    }
}

// Runs the read once, on the given queue, when the folder's watch is placed or after two seconds,
// whichever comes first. Placed after 300 ms, the watch queues the read and the timer finds
// nothing. Placed after 2500 ms, it finds the read already taken and fires the folder instead,
// because changes between the read and the watch went unseen. The queue is kept by reference and
// must outlive both.
void DirMonitor2::readOnceWatched(
    const QUrl& folder, DispatchQueue& queue, std::function<void()> read, bool afterHeldStart)
{
    constexpr std::chrono::milliseconds watchWait {2000};
    // The watch callback and the timer share this one holder; whoever exchanges it first gets the
    // work and the other an empty function. The mutex is there because the two can run on
    // different threads.
    auto pending = std::make_shared<std::function<void()>>(std::move(read));
    auto mutex = std::make_shared<std::mutex>();
    const auto take = [pending, mutex] {
        const std::lock_guard lock(*mutex);
        return std::exchange(*pending, {});
    };
    std::function<void()> watched = [take, folder, &queue] {
        if (std::function<void()> work = take())
            queue.async(std::move(work));
        else
            DispatchQueue::main().async([folder] { DirMonitor2::fireShared(folder); });
    };
    // The read is parked only if the caller agreed to it and the start is being held back. With no
    // monitor and no held start, no watch will come, so it is queued straight away.
    if (auto* monitor = shared())
        monitor->watchRegisteredSoon(std::move(watched));
    else if (afterHeldStart && startWait().waiting)
        startWait().watched.push_back(std::move(watched));
    else
        watched();
    queue.asyncAfter(watchWait, [take] {
        if (std::function<void()> work = take())
            work();
    });
}

void DirMonitor2::watchRegisteredSoon(std::function<void()> watched)
{
    // Without a running stream no watch would ever be placed, so the callback must not be queued.
    if (!m_stream) {
        watched();
        return;
    }
    m_pendingWatched.push_back(std::move(watched));
    scheduleWatchUpdate();
}

// Recomputes the whole set of watched folders from the registry and the drawn nodes and hands it
// to the stream, together with one callback that stands for all the waiting ones.
void DirMonitor2::updateWatches(std::function<void()> watched)
{
    // Cleared before the registry is read, so that a change arriving after this point schedules an
    // update of its own.
    m_watchUpdateScheduled = false;
    // Callbacks queued by watchRegisteredSoon join this update and run before the one passed in,
    // in the order they came. The list is emptied now, so a callback that queues another one adds
    // it to the next update.
    if (!m_pendingWatched.empty()) {
        auto waiting = std::make_shared<std::vector<std::function<void()>>>(std::exchange(m_pendingWatched, {}));
        if (watched)
            waiting->push_back(std::move(watched));
        watched = [waiting] {
            for (const auto& each : *waiting)
                each();
        };
    }
    // The callbacks still run without a stream, otherwise the reads behind them would stay
    // pending.
    if (!m_stream) {
        if (watched)
            watched();
        return;
    }
    // The stream watches what the index cares about: the registered folders (with their direct
    // subfolders, where changes below a shown folder are reported), the folders holding registered
    // archives, the drawn sidebar folders, and the parents of registered folders (where the folder's
    // own deletion or renaming shows).
    const auto& services = MonitorServices::shared();
    QStringList folders, withSubfolders;
    QSet<QString> seen, expanded;
    auto add = [&](const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            folders.append(path);
        }
    };
    // A registered folder /a/b adds /a/b and /a, and /a/b also goes on the list with subfolders. A
    // registered archive /a/c.zip adds only /a. Other schemes, such as device URLs, cannot be
    // watched here and are skipped.
    for (const MonitorRegistration& entry : monitorRegistry()) {
        if (!entry.url.isLocalFile())
            continue;
        const QString path = normalisedPath(entry.url);
        if (services.namesArchive(entry.url)) {
            add(parentOfNormalisedPath(path));
            continue;
        }
        add(path);
        add(parentOfNormalisedPath(path));
        // Network shares tell nothing of remote changes; their subfolders are not worth a listing there.
        if (!expanded.contains(path) && !Volumes::shared().isOnNetworkVolume(path)) {
            expanded.insert(path);
            withSubfolders.append(path);
        }
    }
    for (const auto& [key, nodeUrl] : treeNodeURLs()) {
        if (nodeUrl.isLocalFile())
            add(normalisedPath(nodeUrl));
    }
    m_stream->setWatchedFolders(folders, withSubfolders, std::move(watched));
}

// Runs on the queue given to the constructor, so it only filters and merges; whatever touches
// nodes or monitors is posted to the main thread.
void DirMonitor2::receiveEvents(const FileEventBatch& batch)
{
    const auto& services = MonitorServices::shared();
    const auto& index = MonitorPathIndex::shared();
    QSet<QString> seen;
    bool trash = false;
    QList<QUrl> accepted;
    QHash<QString, QSet<QByteArray>> names;
    // Two spellings of one folder: its names are known only when both named theirs.
    QSet<QString> unnamed;
    for (const QString& s : batch.paths) {
        const QString key = normalisedPath(s);
        // Spellings that name x and y give the folder both names. If one of them names nothing,
        // the collected names are dropped and the key is barred from collecting more; handleEvents
        // then takes the missing entry as a change of the whole folder.
        const auto named = batch.changedNames.constFind(s);
        if (named == batch.changedNames.cend()) {
            unnamed.insert(key);
            names.remove(key);
        } else if (!unnamed.contains(key)) {
            names[key].unite(*named);
        }
        // Comes after the merging of names, since a repeated spelling still has to add its names
        // although its URL is already listed.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!trash && services.trashFolderPathMatch(key))
            trash = true;
        if (index.accepts(key))
            accepted.append(localFileURL(s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/')));
    }
    // Most of the filtering pays off here: a batch without a shown folder, the Trash or a removal
    // costs the main thread nothing.
    if (accepted.isEmpty() && !trash && batch.removedPaths.isEmpty())
        return;
    QPointer<DirMonitor2> self(this);
    DispatchQueue::main().async([self, accepted, trash, removed = batch.removedPaths, names] {
        if (self)
            self->handleEvents(accepted, trash, removed, names);
    });
}

// The lists hold positions in the registry, so they are valid only until it next changes. Use the
// result at once and ask again after anything that may register or unregister.
const DirMonitor2::RegistryLookup& DirMonitor2::registryLookup()
{
    // Rebuilt after each registry change, so a notice costs hash look-ups however many folders are shown.
    const quint64 generation = MonitorPathIndex::shared().generation();
    if (m_lookup.generation == generation && m_lookup.size == monitorRegistry().size())
        return m_lookup;
    const auto& services = MonitorServices::shared();
    RegistryLookup lookup;
    lookup.generation = generation;
    lookup.size = monitorRegistry().size();
    const auto& registry = monitorRegistry();
    for (int i = 0; i < int(registry.size()); ++i) {
        const QUrl& url = registry[size_t(i)].url;
        const QString key = locationKey(url);
        lookup.byLocation[key].append(i);
        // An archive can be reached by its own location and by its folder's, because a notice
        // names the folder that holds the file. Folders have a table of their own, so that
        // continueFire can find a shown parent without meeting archives.
        if (services.namesArchive(url)) {
            if (const auto parent = parentLocationKey(url))
                lookup.archivesByParent[*parent].append(i);
        } else {
            lookup.foldersByLocation[key].append(i);
        }
    }
    m_lookup = std::move(lookup);
    return m_lookup;
}

void DirMonitor2::handleEvents(const QList<QUrl>& urls, bool trash, const QStringList& removed,
    const QHash<QString, QSet<QByteArray>>& names)
{
    const auto& services = MonitorServices::shared();
    const RegistryLookup& lookup = registryLookup();
    const TreeNodeURLs& drawn = treeNodeURLs();
    for (const QUrl& u : urls) {
        const QString key = locationKey(u);
        const auto parent = parentLocationKey(u);
        // A drawn node, a shown folder or archive in it, or a shown folder it lies directly in.
        if (drawn.hasLocation(key) || lookup.byLocation.contains(key) || lookup.archivesByParent.contains(key)
            || (parent && lookup.byLocation.contains(*parent))) {
            const auto named = names.constFind(normalisedPath(u));
            // Without names the change counts as whole, so the folder is read completely rather
            // than too little.
            fire(u, named == names.cend() ? EntryChanges::whole() : EntryChanges {false, *named});
        }
    }

    if (trash) {
        if (const auto trashPath = services.userTrashPath()) {
            QList<QUrl> candidates;
            for (const auto& [key, nodeUrl] : treeNodeURLs())
                candidates.append(nodeUrl);
            for (const MonitorRegistration& entry : monitorRegistry())
                candidates.append(entry.url);
            QList<QUrl> fired;
            // Only local URLs whose cleaned path equals the user's Trash are fired, each distinct
            // URL once even if both a node and a registration hold it.
            for (const QUrl& candidate : candidates) {
                if (!candidate.isLocalFile() || QDir::cleanPath(localFilePath(candidate)) != *trashPath
                    || fired.contains(candidate))
                    continue;
                fired.append(candidate);
                fire(candidate);
            }
        }
    }

    // A shown folder that went away tells its monitor; firing it would find nothing to reach.
    if (removed.isEmpty())
        return;
    QSet<QString> gone;
    for (const QString& path : removed)
        gone.insert(normalisedPath(path));
    // A registration goes when its folder or any folder above it went: its ancestors are looked up.
    auto wentAway = [&gone](QString path) {
        // Climbs towards the root: with /a/b removed, /a/b/c/d is tried, then /a/b/c, then /a/b,
        // which matches. The walk ends at "/" or at a path without a slash, so it always stops.
        for (;;) {
            if (gone.contains(path))
                return true;
            if (path == QLatin1String("/") || !path.contains(QLatin1Char('/')))
                return false;
            path = parentOfNormalisedPath(path);
        }
    };
    // Goes over a copy, because telling a monitor or its owner may change the registry during the
    // loop.
    for (const MonitorRegistration& entry : std::vector<MonitorRegistration>(monitorRegistry())) {
        if (!entry.url.isLocalFile() || !wentAway(normalisedPath(entry.url)))
            continue;
        // The folderRemoved test keeps a monitor from being told twice about the same loss.
        if (entry.monitor && !entry.monitor->suppressed && !entry.monitor->folderRemoved) {
            entry.monitor->noteFolderRemoved();
            if (entry.owner)
                services.ownerRule(entry.owner);
        }
    }
}

void DirMonitor2::fire(const QUrl& fired)
{
    fire(fired, EntryChanges::whole());
}

// Device URLs have no local path to test, so they go straight on, always as a whole change. For
// others the archives to measure are picked here from the registry, the file system is asked on
// the background queue, and the result comes back to the main thread.
void DirMonitor2::fire(const QUrl& fired, const EntryChanges& changes)
{
    if (isDevice(fired)) {
        continueFire(fired, {}, EntryChanges::whole());
        return;
    }
    const auto& services = MonitorServices::shared();
    const RegistryLookup& lookup = registryLookup();
    const QString key = locationKey(fired);
    QStringList archives;
    for (int i : mergedPositions(lookup.byLocation.value(key), lookup.archivesByParent.value(key))) {
        const MonitorRegistration& entry = monitorRegistry()[size_t(i)];
        if (entry.url.isLocalFile() && services.namesArchive(entry.url))
            archives.append(normalisedPath(entry.url));
    }
    QPointer<DirMonitor2> self(this);
    reachabilityQueue().async([self, fired, archives, changes] {
        const QString path = normalisedPath(fired);
        const auto& services = MonitorServices::shared();
        // The order matters: access() could hang on a dead share, so it is reached only once the
        // volume is known to respond.
        const bool reachable = fired.isLocalFile() && services.volumeIsResponsive(path)
            && ::access(encodedFileName(path).constData(), F_OK) == 0;
        ArchiveSizes sizes;
        if (reachable) {
            for (const QString& archive : archives)
                sizes[archive] = fileSize(archive);
        }
        // A folder that cannot be reached is dropped silently, which leaves its nodes and monitors
        // as they were.
        DispatchQueue::main().async([self, fired, reachable, sizes, changes] {
            if (self && reachable)
                self->continueFire(fired, sizes, changes);
        });
    });
}

void DirMonitor2::continueFire(const QUrl& fired, const ArchiveSizes& sizes, const EntryChanges& changes)
{
    const auto& services = MonitorServices::shared();
    const bool device = isDevice(fired);

    // While the path is suspended its nodes are not listed again; the URL is noted once for
    // resumePath, however many notices arrive. The monitors further down are still told.
    if (!isSuspended(fired)) {
        // Gathered first: repopulating can draw nodes and so change the table.
        const TreeNodeURLs& nodes = treeNodeURLs();
        QStringList keys;
        for (const QString& key : nodes.keysAt(locationKey(fired))) {
            const QUrl& nodeUrl = nodes.find(key)->second;
            // Two local URLs at one location match even if spelled differently; other schemes must
            // be equal.
            if (nodeUrl == fired || (nodeUrl.isLocalFile() && fired.isLocalFile()))
                keys.append(key);
        }
        for (const QString& key : keys)
            services.repopulateNode(key);
    } else if (!pendingSuspendedURLs().contains(fired)) {
        pendingSuspendedURLs().append(fired);
    }

    if (device) {
        for (const QString& key : services.deviceNodeKeys(fired))
            services.repopulateNode(key);
    }

    const RegistryLookup& lookup = registryLookup();
    const auto& registry = monitorRegistry();
    const QString key = locationKey(fired);
    std::vector<MonitorRegistration> matches, parentMatches;
    const QList<int> archivesHere = device ? QList<int>() : lookup.archivesByParent.value(key);
    // The entries are copied out, since marking happens in a later turn of the main queue, when
    // these positions may no longer fit the registry.
    for (int i : mergedPositions(lookup.byLocation.value(key), archivesHere))
        matches.push_back(registry[size_t(i)]);

    SMBChangeWatches::shared().noteFire(fired);

    // Shown folders that directly contain the fired one are told too, because what they display
    // about this child may have changed.
    if (const auto parent = parentLocationKey(fired)) {
        for (int i : lookup.foldersByLocation.value(*parent))
            parentMatches.push_back(registry[size_t(i)]);
    }

    QPointer<DirMonitor2> self(this);
    DispatchQueue::main().async([self, matches, parentMatches, fired, sizes, changes] {
        if (self)
            self->markMonitors(matches, parentMatches, fired, sizes, changes);
    });
}

// Suppressed monitors are passed over together with their owner. A folder's count rises with each
// notice, an archive's only when its size differs from the one held. An entry may have no monitor,
// and then only its owner is told.
void DirMonitor2::markMonitors(const std::vector<MonitorRegistration>& matches,
    const std::vector<MonitorRegistration>& parentMatches, const QUrl& fired, const ArchiveSizes& sizes,
    const EntryChanges& changes)
{
    const auto& services = MonitorServices::shared();
    auto ownerRule = [&](const MonitorRegistration& entry) {
        if (entry.owner)
            services.ownerRule(entry.owner);
    };
    for (const MonitorRegistration& entry : matches) {
        FolderMonitor2* monitor = entry.monitor;
        if (monitor && monitor->suppressed)
            continue;
        if (!services.namesArchive(entry.url)) {
            if (monitor)
                monitor->incrementFolderDidChange(changes);
            ownerRule(entry);
            continue;
        }
        const auto found = sizes.find(normalisedPath(entry.url));
        const std::optional<qint64> now = found != sizes.end() ? found->second : std::nullopt;
        const std::optional<qint64> held = monitor ? monitor->size : std::nullopt;
        if (!monitor && !now)
            continue;
        // A notice about the folder says nothing about which file changed, so size decides: held
        // 1000 and now 1000 is no change, while 1200, or none because the file is gone, is one.
        if (now == held)
            continue;
        if (monitor) {
            monitor->size = now;
            monitor->incrementArchiveDidChange();
        }
        ownerRule(entry);
    }
    // In the shown folder, only the subfolder whose contents changed is to be read again.
    const QString firedPath = normalisedPath(fired);
    // The name is what follows the last slash: "/a/b" gives "b". It is encoded to bytes as file
    // names are on disk, the form in which EntryChanges holds names.
    const EntryChanges childChanged {
        false, {encodedFileName(firedPath.mid(firedPath.lastIndexOf(u'/') + 1))}};
    for (const MonitorRegistration& entry : parentMatches) {
        FolderMonitor2* monitor = entry.monitor;
        if (monitor && monitor->suppressed)
            continue;
        if (monitor) {
            // Recorded before the count rises, so that whoever reacts to the count already finds
            // the path.
            monitor->changedChildPaths.insert(firedPath);
            monitor->incrementFolderDidChange(childChanged);
        }
        ownerRule(entry);
    }
    // Done once per notice, after all the monitors and also when none matched, so a listener of
    // noticeHandled sees the finished state.
    services.menuRule();
    emit noticeHandled(fired);
}

// Suspension

std::map<QString, int>& DirMonitor2::suspendCounts()
{
    static std::map<QString, int> counts;
    return counts;
}

// Each URL is held at most once, in the order of its first notice, until no suspension covers it.
QList<QUrl>& DirMonitor2::pendingSuspendedURLs()
{
    static QList<QUrl> urls;
    return urls;
}

// Suspensions nest: each call needs a resumePath of its own, and the path is released by the last
// one.
void DirMonitor2::suspendPath(const QUrl& url)
{
    ++suspendCounts()[normalisedPath(url)];
}

// After two suspendPath calls the first resume lowers the count from 2 to 1 and the second removes
// the entry. A path that was not suspended is ignored.
void DirMonitor2::resumePath(const QUrl& url)
{
    const QString p = normalisedPath(url);
    auto& counts = suspendCounts();
    const auto found = counts.find(p);
    if (found == counts.end())
        return;
    if (found->second >= 2) {
        --found->second;
        return;
    }
    // Must come before the loop below, since isSuspended would otherwise still find this entry and
    // keep every pending URL under it.
    counts.erase(found);

    QSet<QString> affected {p};
    auto& pending = pendingSuspendedURLs();
    for (auto it = pending.begin(); it != pending.end();) {
        // Another suspension can still cover the URL: with /a and /a/b both suspended, a notice
        // for /a/b/c stays pending when only /a is resumed.
        if (!isSuspended(*it)) {
            affected.insert(normalisedPath(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    const auto& services = MonitorServices::shared();
    QStringList keys;
    // The resumed path itself is among the affected ones, so its nodes are listed again even if no
    // notice came meanwhile. Keys are gathered before any request, as a repopulation can change
    // the table being walked.
    for (const auto& [key, nodeUrl] : treeNodeURLs()) {
        if (affected.contains(normalisedPath(nodeUrl)))
            keys.append(key);
    }
    for (const QString& key : keys)
        services.requestRepopulation(key);
}

// A suspension covers the path itself and everything below it, so each entry has to be tested;
// looking up the path alone would miss a suspended ancestor.
bool DirMonitor2::isSuspended(const QUrl& url)
{
    const QString p = normalisedPath(url);
    for (const auto& [k, count] : suspendCounts()) {
        if (isSameOrInsidePath(p, k))
            return true;
    }
    return false;
}
