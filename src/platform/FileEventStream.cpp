/*
 * Watches folders through Linux inotify and hands their changes, gathered over a short latency, to
 * a callback on a queue the caller picks. Requests go to a watch queue, which lists subfolders and
 * places or drops kernel watches; a reader thread polls inotify, collects records into a pending
 * batch and posts it for delivery. Subfolders that appear or go, and overflows, travel back from
 * the reader to the watch queue, so the watches follow the disk. Both threads share the path and
 * watch tables under one mutex. Folders set before start() has succeeded are not watched, and the
 * reader must be joined before the shared state goes.
 */
#include "platform/FileEventStream.h"

#include "platform/BackgroundPool.h"
#include "platform/DirectoryReadAhead.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// IN_ONLYDIR makes the kernel refuse a path that is not a folder, so a folder replaced by a file
// gets no watch. IN_EXCL_UNLINK silences children that were unlinked but are still open, such as a
// deleted file a program keeps writing to.
constexpr quint32 watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB
    | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// How long the reader lets a burst of events gather: far below the delivery latency, and short enough
// that the kernel's queue (16,384 events by default) holds what a burst brings meanwhile.
constexpr std::chrono::milliseconds burstPause {5};

QString childPath(const QString& folder, const QByteArray& name)
{
    QString path = folder;
    // The root already ends in a slash: "/" and "usr" give "/usr", while "/home" and "a" give
    // "/home/a". Paths are compared as strings in the tables, so a doubled slash would make a
    // second key for the same folder.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + decodedFileName(name);
}

bool isAtOrBelow(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return true;
    // The character after the prefix must be a slash, so "/a/bc" is not below "/a/b". Reading it
    // is in range: a path that starts with the root and differs from it is longer.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

// Direct subfolders of a folder, without following links; at most `limit`.
QStringList listSubfolders(const QString& folder, int limit)
{
    QStringList folders;
    const int fd = ::open(encodedFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folders;
    // On success the DIR owns the descriptor and closedir() closes it; on failure it is still ours
    // to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return folders;
    }
    // The names come in the order the file system gives them, so in a folder with more subfolders
    // than the limit, that order decides which ones are kept.
    while (folders.size() < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not fill in d_type, so the entry is looked up by itself. Without
        // following links, a link to a folder stays a link here, as it does when d_type is known.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info
            {
            };
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(info.st_mode);
        }
        if (isFolder)
            folders.append(childPath(folder, entry->d_name));
    }
    ::closedir(dir);
    return folders;
}

// The same, taken from the folder's read ahead when there is one (the start's folder, listed once),
// else listed.
QStringList firstSubfolders(const QString& folder, int limit)
{
    // No value means there is no read ahead to use. An empty vector is an answer as well: the
    // folder has no subfolders and is not listed again.
    const std::optional<std::vector<QByteArray>> names = DirectoryReadAhead::subfolderNames(folder);
    if (!names)
        return listSubfolders(folder, limit);
    QStringList folders;
    for (const QByteArray& name : *names) {
        if (folders.size() == limit)
            break;
        folders.append(childPath(folder, name));
    }
    return folders;
}

} // namespace

// What the threads share. Queued tasks and deliveries hold it weakly, so one that still waits does
// not keep a finished stream alive, and finds nothing to do when its turn comes.
struct FileEventStream::State : std::enable_shared_from_this<FileEventStream::State>
{
    DispatchQueue& deliveryQueue;
    Callback callback;
    Options options;
    DispatchQueue watchQueue {QStringLiteral("fileEventStream.watches")};

    int inotifyFd = -1;
    // An eventfd that gets the reader out of poll(), either to stop or to take injected records.
    int wakeFd = -1;
    std::thread reader;
    std::atomic<bool> stopping {false};

    // Guards the watch tables and the injected records.
    mutable std::mutex mutex;
    // inotify returns the same descriptor for the same folder, so two paths that lead to it, one
    // through a link for instance, share one entry here. The two tables change together under the
    // mutex: a path in one must be found under its descriptor in the other.
    std::map<int, QStringList> pathsByWatch;
    std::map<QString, int> watchByPath;
    QByteArray injected;

    // Touched on the watch queue only.
    QStringList wantedFolders;
    QSet<QString> wantedFolderSet; // the same, for look-ups per event
    QSet<QString> expandedFolders;
    // A folder with an empty list still counts: its entry keeps the folder itself watched, so that
    // a first subfolder is noticed.
    std::map<QString, QStringList> subfolders; // by expanded folder

    // Guards delivery against destruction.
    std::mutex deliveryMutex;
    bool alive = true;

    State(DispatchQueue& queue, Callback cb, Options opts)
        : deliveryQueue(queue)
        , callback(std::move(cb))
        , options(opts)
    { }

    // Closing the inotify descriptor drops the watches still on it. The reader must have been
    // joined by now, since it uses both descriptors and a raw pointer to this object.
    ~State()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Ends the reading thread; no batch is delivered after this.
    void stopReader()
    {
        if (reader.joinable()) {
            // The flag is set before the wake: a reader in an endless poll() wakes once and must
            // find it set. What it had gathered but not posted is dropped.
            stopping = true;
            wake();
            reader.join();
        }
        // Taking the lock waits for a callback that is running, and batches still queued then find
        // the flag down. The callback therefore must not destroy its own stream, as it runs with
        // this lock held. A second call, from the destructor after the exit handler, skips the
        // join and does no harm.
        std::lock_guard lock(deliveryMutex);
        alive = false;
    }

    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    // Watch queue.

    void addWatch(const QString& path)
    {
        {
            std::lock_guard lock(mutex);
            // The cap counts kernel watches, not paths, so two paths to one folder use one place.
            // A path already in the table is left as it is; one whose watch the kernel dropped has
            // left the table and can be added again.
            if (watchByPath.count(path) || int(pathsByWatch.size()) >= options.maxWatches)
                return;
        }
        const int wd = ::inotify_add_watch(inotifyFd, encodedFileName(path).constData(), watchMask);
        // A folder that is gone, unreadable or beyond the user's watch limit is passed over; a
        // later apply() tries it again if it is still wanted.
        if (wd < 0)
            return;
        std::lock_guard lock(mutex);
        watchByPath[path] = wd;
        QStringList& paths = pathsByWatch[wd];
        if (!paths.contains(path))
            paths.append(path);
    }

    void removeWatch(const QString& path)
    {
        std::lock_guard lock(mutex);
        const auto found = watchByPath.find(path);
        if (found == watchByPath.end())
            return;
        const int wd = found->second;
        watchByPath.erase(found);
        QStringList& paths = pathsByWatch[wd];
        paths.removeAll(path);
        // The kernel watch goes with its last path, since another path may still rely on it. The
        // IN_IGNORED record that follows finds no entry in the table and is skipped by handle().
        if (paths.isEmpty()) {
            pathsByWatch.erase(wd);
            ::inotify_rm_watch(inotifyFd, wd);
        }
    }

    QSet<QString> wantedPaths() const
    {
        QSet<QString> wanted = wantedFolderSet;
        for (const auto& [folder, children] : subfolders) {
            wanted.insert(folder);
            for (const QString& child : children)
                wanted.insert(child);
        }
        return wanted;
    }

    void apply()
    {
        const QSet<QString> wanted = wantedPaths();
        // Collected first and removed after the loop, because removeWatch() takes the same mutex
        // and erases from the map being walked. Dropping stale watches before adding also frees
        // places under the cap.
        QStringList stale;
        {
            std::lock_guard lock(mutex);
            for (const auto& [path, wd] : watchByPath) {
                if (!wanted.contains(path))
                    stale.append(path);
            }
        }
        for (const QString& path : stale)
            removeWatch(path);
        // Folders named by the caller first, so the cap falls on subfolders.
        for (const QString& path : wantedFolders)
            addWatch(path);
        for (const auto& [folder, children] : subfolders) {
            addWatch(folder);
            for (const QString& child : children)
                addWatch(child);
        }
    }

    void setWanted(
        const QStringList& folders, const QStringList& withSubfolders, const std::function<void()>& watched)
    {
        wantedFolders = folders;
        wantedFolderSet = QSet<QString>(folders.begin(), folders.end());
        expandedFolders = QSet<QString>(withSubfolders.begin(), withSubfolders.end());
        // Lists of folders that stay expanded are kept, as events have kept them up to date; the
        // others go, and their watches with them in apply().
        for (auto it = subfolders.begin(); it != subfolders.end();) {
            if (!expandedFolders.contains(it->first))
                it = subfolders.erase(it);
            else
                ++it;
        }
        // Listing a large folder's subfolders takes a while: the folders themselves are watched first.
        if (watched) {
            apply();
            watched();
        }
        for (const QString& folder : withSubfolders) {
            if (!subfolders.count(folder))
                subfolders[folder] = firstSubfolders(folder, options.maxSubfoldersPerFolder);
        }
        apply();
    }

    void relistAll()
    {
        // Listed afresh, not from the read ahead, which may predate the changes that were missed.
        // Only the lists are replaced; apply() then drops and adds the watches that differ.
        for (auto& [folder, children] : subfolders)
            children = listSubfolders(folder, options.maxSubfoldersPerFolder);
        apply();
    }

    void subfolderAppeared(const QString& folder, const QString& child)
    {
        const auto found = subfolders.find(folder);
        if (found == subfolders.end() || found->second.contains(child)
            || found->second.size() >= options.maxSubfoldersPerFolder)
            return;
        found->second.append(child);
        addWatch(child);
    }

    void subfolderWent(const QString& folder, const QString& child)
    {
        const auto found = subfolders.find(folder);
        if (found == subfolders.end() || !found->second.removeOne(child))
            return;
        // A folder the caller named itself keeps its watch here, even when it is also a subfolder
        // of an expanded one.
        if (!wantedFolderSet.contains(child))
            removeWatch(child);
    }

    // Reader thread.

    struct Pending
    {
        // In order of first appearance; the set beside it keeps out duplicates.
        QStringList paths;
        QSet<QString> seen;
        QHash<QString, QSet<QByteArray>> names;
        // Folders some event of which named nothing: their names are no longer kept.
        QSet<QString> unnamed;
        QStringList removed;
        bool overflow = false;
        bool any() const { return !paths.isEmpty() || !removed.isEmpty() || overflow; }
        void add(const QString& path)
        {
            if (!seen.contains(path)) {
                seen.insert(path);
                paths.append(path);
            }
        }
        void addNamed(const QString& path, const QByteArray& name, int limit)
        {
            add(path);
            if (unnamed.contains(path))
                return;
            QSet<QByteArray>& kept = names[path];
            kept.insert(name);
            // Past the limit the names are given up for the whole folder: with a limit of 2, a
            // third distinct name removes the set, and the folder stays in the batch without
            // names. Later names are then ignored, so a set in the batch is complete for what was
            // read, not cut short.
            if (kept.size() > limit)
                addUnnamed(path);
        }
        void addUnnamed(const QString& path)
        {
            add(path);
            unnamed.insert(path);
            names.remove(path);
        }
    };

    void handle(const char* data, size_t size, Pending& pending)
    {
        size_t offset = 0;
        std::weak_ptr<State> weak = weak_from_this();
        while (offset + sizeof(inotify_event) <= size) {
            inotify_event event;
            // Copied out, since injected records lie in a byte array with no promise of alignment
            // for the struct.
            std::memcpy(&event, data + offset, sizeof event);
            const size_t recordSize = sizeof(inotify_event) + event.len;
            // A record cut off at the end is dropped rather than read past the buffer.
            if (offset + recordSize > size)
                break;
            QByteArray name;
            if (event.len > 0)
                name = QByteArray(data + offset + sizeof(inotify_event)); // NUL-padded
            offset += recordSize;

            // This record belongs to no watch, so it is handled before the table look-up. Any
            // watched folder may have changed, so each is reported without names.
            if (event.mask & IN_Q_OVERFLOW) {
                pending.overflow = true;
                std::lock_guard lock(mutex);
                for (const auto& [path, wd] : watchByPath)
                    pending.addUnnamed(path);
                // Folders may have come and gone unseen: list the subfolders again.
                watchQueue.async([weak] {
                    if (auto self = weak.lock())
                        self->relistAll();
                });
                continue;
            }
            QStringList paths;
            {
                std::lock_guard lock(mutex);
                const auto found = pathsByWatch.find(event.wd);
                if (found == pathsByWatch.end())
                    continue;
                paths = found->second;
                // The kernel has dropped the watch, after a deletion or an unmount for instance.
                // Its paths leave both tables, so that a folder made anew at the same path can be
                // watched.
                if (event.mask & IN_IGNORED) {
                    for (const QString& path : paths)
                        watchByPath.erase(path);
                    pathsByWatch.erase(found);
                    continue;
                }
            }
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // A moved folder's watch follows it to a path we do not know; its watched
                // descendants moved with it without a word.
                QStringList gone;
                {
                    std::lock_guard lock(mutex);
                    for (const auto& [path, wd] : watchByPath) {
                        for (const QString& root : paths) {
                            if (isAtOrBelow(path, root)) {
                                gone.append(path);
                                break;
                            }
                        }
                    }
                }
                for (const QString& path : gone) {
                    if (!pending.removed.contains(path))
                        pending.removed.append(path);
                }
                // Only a move needs this: after a deletion or an unmount the kernel drops the
                // watch itself and IN_IGNORED clears the tables. The removal goes through the
                // watch queue, where watches are also placed.
                if (event.mask & IN_MOVE_SELF) {
                    watchQueue.async([weak, gone] {
                        if (auto self = weak.lock()) {
                            for (const QString& path : gone)
                                self->removeWatch(path);
                        }
                    });
                }
                continue;
            }
            for (const QString& path : paths) {
                if (name.isEmpty())
                    pending.addUnnamed(path);
                else
                    pending.addNamed(path, name, options.maxNamesPerFolder);
            }
            // The name is needed to build the child's path; an event about the watched folder
            // itself has none. A rename within one folder arrives as a move from and a move to,
            // and so swaps one child for the other.
            if ((event.mask & IN_ISDIR) && !name.isEmpty()) {
                const bool appeared = event.mask & (IN_CREATE | IN_MOVED_TO);
                const bool went = event.mask & (IN_DELETE | IN_MOVED_FROM);
                if (appeared || went) {
                    watchQueue.async([weak, paths, name, appeared] {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        for (const QString& folder : paths) {
                            if (appeared)
                                self->subfolderAppeared(folder, childPath(folder, name));
                            else
                                self->subfolderWent(folder, childPath(folder, name));
                        }
                    });
                }
            }
        }
    }

    void deliver(Pending& pending)
    {
        FileEventBatch batch;
        batch.paths = std::move(pending.paths);
        batch.changedNames = std::move(pending.names);
        batch.removedPaths = std::move(pending.removed);
        batch.overflow = pending.overflow;
        // Starts the next batch empty, with the duplicate check and the unnamed folders forgotten
        // too; the overflow flag belongs to this batch alone.
        pending = Pending();
        std::weak_ptr<State> weak = weak_from_this();
        deliveryQueue.async([weak, batch] {
            auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard lock(self->deliveryMutex);
            if (self->alive)
                self->callback(batch);
        });
    }

    // Waits `pause` unless the stream is stopped or injected records wait.
    void pauseUnlessWoken(std::chrono::milliseconds pause) const
    {
        // Only the wake descriptor is polled, so file events do not cut the pause short. It is not
        // read here, which leaves it readable for the next poll() in run().
        pollfd wake {wakeFd, POLLIN, 0};
        ::poll(&wake, 1, int(pause.count()));
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        alignas(inotify_event) char buffer[64 * 1024];
        Pending pending;
        bool timing = false;
        Clock::time_point deadline = Clock::now();
        while (!stopping) {
            int timeout = -1;
            // With nothing pending the reader sleeps without limit; otherwise it wakes for the
            // deadline. The rest is cut to whole milliseconds, so in the last fraction of one
            // poll() returns at once until the deadline passes.
            if (timing) {
                const auto left
                    = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = int(std::max<qint64>(0, left.count()));
            }
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR)
                break;
            if (stopping)
                break;
            if (fds[1].revents & POLLIN) {
                // Reading sets the counter back to zero, so several wakes may arrive as one and
                // the records are taken together. The counter is read first: records injected
                // after that are either taken below or leave the descriptor readable again.
                quint64 count = 0;
                [[maybe_unused]] const auto got = ::read(wakeFd, &count, sizeof count);
                QByteArray records;
                {
                    std::lock_guard lock(mutex);
                    records = std::exchange(injected, QByteArray());
                }
                if (!records.isEmpty())
                    handle(records.constData(), size_t(records.size()), pending);
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t count = ::read(inotifyFd, buffer, sizeof buffer);
                if (count > 0)
                    handle(buffer, size_t(count), pending);
                // While a burst goes on, a reader back in poll at once is woken by the kernel for
                // every single event, a cost the renaming or copying thread pays on each call. A short
                // pause lets the events gather; a read of half the buffer or more goes on without one,
                // and so does a delivery that is due.
                const bool due = timing && Clock::now() + burstPause >= deadline;
                if (count > 0 && size_t(count) < sizeof buffer / 2 && !due)
                    pauseUnlessWoken(burstPause);
            }
            // The deadline is set by the first event and later ones do not move it, so a steady
            // stream of changes cannot hold back delivery. With a latency of 100 ms, events 0 and
            // 90 ms after it is set leave together at 100.
            if (pending.any() && !timing) {
                timing = true;
                deadline = Clock::now() + options.latency;
            }
            if (timing && Clock::now() >= deadline) {
                timing = false;
                if (pending.any())
                    deliver(pending);
            }
        }
    }
};

namespace {

// A stream that is never destroyed (the shared folder monitor lives to the end of the process) would
// go on posting to its delivery queue after exit destroyed it. Streams still running at exit stop
// first: the queue was made before the stream started, so this handler runs before its destructor.
struct LiveStreams
{
    std::mutex mutex;
    std::vector<std::weak_ptr<FileEventStream::State>> states;
};

LiveStreams& liveStreams()
{
    // Deliberately left allocated, so the exit handler finds it whatever the order in which static
    // objects are destroyed.
    static auto* live = new LiveStreams;
    return *live;
}

void stopLiveStreams()
{
    // Strong references are taken under the lock and the readers joined after it is released, so a
    // slow join does not block a stream being registered.
    std::vector<std::shared_ptr<FileEventStream::State>> running;
    {
        std::lock_guard lock(liveStreams().mutex);
        for (const auto& weak : liveStreams().states)
            if (auto state = weak.lock())
                running.push_back(std::move(state));
        liveStreams().states.clear();
    }
    for (const auto& state : running)
        state->stopReader();
}

void registerLiveStream(const std::shared_ptr<FileEventStream::State>& state)
{
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(stopLiveStreams); });
    std::lock_guard lock(liveStreams().mutex);
    auto& states = liveStreams().states;
    // Entries of streams already gone are cleared at each start, which keeps the list from growing
    // with the number of streams ever made.
    states.erase(
        std::remove_if(states.begin(), states.end(), [](const auto& weak) { return weak.expired(); }),
        states.end());
    states.push_back(state);
}

} // namespace

FileEventStream::FileEventStream(DispatchQueue& queue, Callback callback, Options options)
    : m_state(std::make_shared<State>(queue, std::move(callback), options))
{ }

FileEventStream::FileEventStream(DispatchQueue& queue, Callback callback)
    : FileEventStream(queue, std::move(callback), Options())
{ }

FileEventStream::~FileEventStream()
{
    m_state->stopReader();
    // The watches still being placed are waited for, and the descriptor that holds them closed, off
    // the owner's thread: with thousands of watches the kernel takes tens of milliseconds to drop
    // them, which a stream ended on the interface thread took from its turn. Only while the
    // application runs, whose end waits for the pool.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
        m_state->watchQueue.waitUntilIdle();
        return;
    }
    QThreadPool& pool = backgroundPool();
    pool.start([state = std::move(m_state)]() mutable {
        // Waiting first matters for ownership too: a running task holds a strong reference, and if
        // it were the last, the state would be destroyed, watch queue included, from within that
        // queue's own task.
        state->watchQueue.waitUntilIdle();
        state.reset();
    });
}

std::optional<QString> FileEventStream::start()
{
    if (m_state->reader.joinable())
        return std::nullopt;
    m_state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_state->inotifyFd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    m_state->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->wakeFd < 0) {
        // Saved before close(), which may change errno. The descriptor is then set to -1 so that
        // the state's destructor does not close the number again, when it may belong to something
        // else.
        const int error = errno;
        ::close(m_state->inotifyFd);
        m_state->inotifyFd = -1;
        return QString::fromLocal8Bit(std::strerror(error));
    }
    // The thread gets a raw pointer, as an owning one would keep the state alive for as long as it
    // runs. That is sound because the destructor joins it before letting the state go.
    m_state->reader = std::thread([state = m_state.get()] { state->run(); });
    registerLiveStream(m_state);
    return std::nullopt;
}

bool FileEventStream::isRunning() const
{
    return m_state->reader.joinable();
}

void FileEventStream::setWatchedFolders(
    const QStringList& folders, const QStringList& withSubfolders, std::function<void()> watched)
{
    // The callback runs here on the caller's thread when there is no reader, and otherwise on the
    // watch queue, so it must cope with both.
    if (!isRunning()) {
        if (watched)
            watched();
        return;
    }
    std::weak_ptr<State> weak = m_state;
    m_state->watchQueue.async([weak, folders, withSubfolders, watched = std::move(watched)] {
        // Finding the subfolders to watch may read large folders: it yields to the interface thread.
        ThreadPriority::lowerForBulkWork();
        if (auto self = weak.lock())
            self->setWanted(folders, withSubfolders, watched);
        else if (watched)
            watched();
    });
}

int defaultInotifyWatchBudget()
{
    static const int budget = [] {
        QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
        bool ok = false;
        const long long value
            = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong(&ok) : 0;
        // Half of the user's limit, which other processes share: 65536 gives 32768. At 16384 or
        // below, or when the file cannot be read, the result is 8192, and the upper bound keeps it
        // within an int.
        return ok && value > 16384 ? int(std::min<long long>(value / 2, 1 << 30)) : 8192;
    }();
    return budget;
}

int FileEventStream::watchCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts kernel watches, so it can be lower than the number of watchedPaths() when several
    // paths lead to one folder.
    return int(m_state->pathsByWatch.size());
}

QStringList FileEventStream::watchedPaths() const
{
    std::lock_guard lock(m_state->mutex);
    QStringList paths;
    for (const auto& [path, wd] : m_state->watchByPath)
        paths.append(path);
    return paths;
}

void FileEventStream::waitUntilApplied()
{
    // Covers work already queued for the watches; events the reader has yet to read may still
    // queue more.
    m_state->watchQueue.waitUntilIdle();
}

void FileEventStream::injectRecords(const QByteArray& records)
{
    {
        std::lock_guard lock(m_state->mutex);
        // Appended before the wake, so the reader finds the records when it looks. Without a wake
        // descriptor, before start(), they stay here until a later wake.
        m_state->injected.append(records);
    }
    if (m_state->wakeFd >= 0)
        m_state->wake();
}

QByteArray FileEventStream::makeRecord(int wd, quint32 mask, const QByteArray& name)
{
    inotify_event event {};
    event.wd = wd;
    event.mask = mask;
    // Room for the name and its closing NUL, rounded up to 16 bytes: 5 or 15 characters give 16,
    // and 16 characters give 32. Without a name the length is 0, which handle() takes as an event
    // on the folder itself.
    event.len = name.isEmpty() ? 0 : quint32((name.size() + 1 + 15) / 16 * 16);
    QByteArray record(reinterpret_cast<const char*>(&event), sizeof event);
    if (event.len) {
        QByteArray padded = name;
        padded.resize(event.len, '\0');
        record.append(padded);
    }
    return record;
}
