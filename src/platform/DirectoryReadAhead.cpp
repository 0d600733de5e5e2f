#include "platform/DirectoryReadAhead.h"

#include "platform/DispatchQueue.h"
#include "platform/HandedFolderRead.h"
#include "platform/SystemError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

struct DirectoryReadAhead::State
{
    // A read started by the launcher: the watch its reader placed and its stream.
    struct Handed
    {
        FileDescriptor changes;
        FileDescriptor stream;
    };

    QString path;
    std::optional<Handed> handed;
    // Which start it was, counted in the slot.
    quint64 serial = 0;
    std::mutex mutex;
    std::condition_variable changed;
    // Set once the watch is placed and the folder opened (or either failed).
    bool begun = false;
    bool watched = false;
    // Set once the read stopped: at the folder's end (complete), at an error or given up.
    bool done = false;
    bool complete = false;
    // Set once an event showed that the entries read no longer stand for the folder.
    bool altered = false;
    std::exception_ptr error;
    FileDescriptor changes;
    std::unique_ptr<DirectoryEnumerator> enumerator;
    std::deque<std::vector<DirectoryEntry>> batches;
    // The names of the entries that are folders (links not), while every entry told its type.
    std::vector<QByteArray> subfolders;
    bool typesTold = true;
    std::function<bool(QByteArrayView name)> noted;
    // Whether an entry was a link, or had a name `noted` picked.
    bool linkOrNoted = false;
    std::atomic<bool> abandoned {false};

    // Whether no entry came, went or was renamed since the watch was placed. Under the mutex.
    bool standsLocked()
    {
        if (!watched || altered)
            return false;
        // Any event at all names a change of the entries, or of the folder itself.
        char events[4096];
        const ssize_t length = ::read(changes.get(), events, sizeof events);
        altered = !(length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        return !altered;
    }
};

namespace {

// A read ahead is wanted only for a moment: one left untaken this long is dropped.
constexpr std::chrono::seconds keptFor {10};

struct Slot
{
    std::mutex mutex;
    std::shared_ptr<DirectoryReadAhead::State> state;
    // The read ahead last taken, while its taker reads it.
    std::weak_ptr<DirectoryReadAhead::State> taken;
    // The folder and entry count of the last read ahead that read its folder to the end, kept as
    // long as a read ahead is (its taker may be done with it long before).
    struct Count
    {
        quint64 read = 0;
        QString path;
        qsizetype entries = 0;
    };
    std::optional<Count> counted;
    quint64 reads = 0;
};

Slot& slot()
{
    static Slot shared;
    return shared;
}

DispatchQueue& readQueue()
{
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.read-ahead"));
    return *queue;
}

std::optional<DirectoryReadAhead::State::Handed>& handedRead()
{
    static std::optional<DirectoryReadAhead::State::Handed> handed;
    return handed;
}

// The folder at `path`, opened, when the handed read is of it: its reader placed the watch and read
// the folder that the path names now.
FileDescriptor handedFolder(const DirectoryReadAhead::State::Handed& handed, const QString& path)
{
    const std::optional<HandedFolderRead::Folder> read = HandedFolderRead::readOpening(handed.stream.get());
    if (!read)
        return {};
    FileDescriptor folder(::open(encodedFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat opened
    {
    };
    if (!folder.isValid() || ::fstat(folder.get(), &opened) != 0 || opened.st_dev != read->device
        || opened.st_ino != read->inode)
        return {};
    return folder;
}

void read(const std::shared_ptr<DirectoryReadAhead::State>& state)
{
    std::optional<DirectoryReadAhead::State::Handed> handed = std::exchange(state->handed, {});
    FileDescriptor changes;
    bool watched = false;
    std::unique_ptr<DirectoryEnumerator> enumerator;
    std::exception_ptr error;
    if (FileDescriptor folder = handed ? handedFolder(*handed, state->path) : FileDescriptor();
        folder.isValid()) {
        changes = std::move(handed->changes);
        watched = true;
        enumerator = std::make_unique<DirectoryEnumerator>(
            std::move(folder), std::move(handed->stream), state->path);
    } else {
        handed.reset();
        // The watch goes first: whatever the listing misses after it began is then noted.
        changes.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        watched = changes.isValid()
            && ::inotify_add_watch(changes.get(), encodedFileName(state->path).constData(),
                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                       | IN_ONLYDIR)
                >= 0;
    }
    if (watched && !enumerator) {
        try {
            enumerator = DirectoryEnumerator::inRanges(state->path);
        } catch (const SystemError&) {
            error = std::current_exception();
        }
    }
    DirectoryEnumerator* const reader = enumerator.get();
    {
        const std::lock_guard lock(state->mutex);
        state->begun = true;
        state->watched = watched && reader;
        state->changes = std::move(changes);
        state->enumerator = std::move(enumerator);
        state->error = error;
        state->done = !reader;
    }
    state->changed.notify_all();
    bool linkOrNoted = false;
    qsizetype entries = 0;
    while (reader && !state->abandoned) {
        std::vector<DirectoryEntry> batch;
        bool end = false;
        try {
            batch = reader->nextBatch();
            end = batch.empty();
        } catch (const SystemError&) {
            error = std::current_exception();
            end = true;
        }
        // Told outside the lock, which the taker waits for.
        for (size_t i = 0; i < batch.size() && !linkOrNoted; ++i)
            linkOrNoted = batch[i].type == DirectoryEntryType::SymbolicLink
                || (state->noted && state->noted(batch[i].name));
        {
            const std::lock_guard lock(state->mutex);
            entries += qsizetype(batch.size());
            for (const DirectoryEntry& entry : batch) {
                if (entry.type == DirectoryEntryType::Directory)
                    state->subfolders.push_back(entry.name);
                else if (entry.type == DirectoryEntryType::Unknown)
                    state->typesTold = false;
            }
            state->linkOrNoted = linkOrNoted;
            if (end) {
                state->done = true;
                state->complete = !error;
                state->error = error;
                if (!error) {
                    const std::lock_guard slotLock(slot().mutex);
                    if (slot().reads == state->serial)
                        slot().counted = Slot::Count {state->serial, state->path, entries};
                }
            } else {
                state->batches.push_back(std::move(batch));
            }
        }
        state->changed.notify_all();
        if (end)
            break;
    }
    if (reader) {
        {
            const std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->changed.notify_all();
    }
    readQueue().asyncAfter(keptFor, [weak = std::weak_ptr(state), serial = state->serial] {
        const std::lock_guard lock(slot().mutex);
        if (slot().state && slot().state == weak.lock())
            slot().state.reset();
        if (slot().counted && slot().counted->read == serial)
            slot().counted.reset();
    });
}

} // namespace

void DirectoryReadAhead::start(const QString& path, std::function<bool(QByteArrayView name)> noted)
{
    auto state = std::make_shared<State>();
    state->path = path;
    state->noted = std::move(noted);
    // Read on when it turns out to be of this folder.
    state->handed = std::exchange(handedRead(), {});
    {
        const std::lock_guard lock(slot().mutex);
        if (slot().state)
            slot().state->abandoned = true;
        slot().state = state;
        state->serial = ++slot().reads;
        slot().counted.reset();
    }
    readQueue().async([state] { read(state); });
}

void DirectoryReadAhead::takeHandedRead()
{
    const char* value = std::getenv(HandedFolderRead::variable);
    if (!value)
        return;
    int fds[2] = {-1, -1};
    char end = 0;
    const bool named = std::sscanf(value, "%d,%d%c", &fds[0], &fds[1], &end) == 2;
    ::unsetenv(HandedFolderRead::variable);
    if (!named)
        return;
    // Only descriptors of the kinds the launcher hands over, kept from the programs started later.
    const auto kindOf = [](int fd) -> std::optional<mode_t> {
        struct stat info
        {
        };
        if (fd < 0 || ::fstat(fd, &info) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            return std::nullopt;
        return info.st_mode & S_IFMT;
    };
    const auto isWatch = [](int fd) {
        char target[64] {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        return ::readlink(link.constData(), target, sizeof target - 1) > 0
            && std::strcmp(target, "anon_inode:inotify") == 0;
    };
    if (fds[0] == fds[1] || !kindOf(fds[0]) || !isWatch(fds[0]) || kindOf(fds[1]) != S_IFIFO)
        return;
    handedRead() = State::Handed {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

void DirectoryReadAhead::dropHandedRead()
{
    handedRead().reset();
}

std::unique_ptr<DirectoryReadAhead> DirectoryReadAhead::take(const QString& path)
{
    std::shared_ptr<State> state;
    {
        const std::lock_guard lock(slot().mutex);
        if (!slot().state || slot().state->path != path)
            return nullptr;
        state = std::exchange(slot().state, {});
        slot().taken = state;
    }
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->begun; });
    if (!state->standsLocked()) {
        state->abandoned = true;
        return nullptr;
    }
    lock.unlock();
    return std::unique_ptr<DirectoryReadAhead>(new DirectoryReadAhead(std::move(state)));
}

namespace {

// The state of the read ahead of `path`, taken or not, once it is at its end, while its entries
// stand for the folder. Locked by `lock`.
std::shared_ptr<DirectoryReadAhead::State> finishedRead(
    const QString& path, std::unique_lock<std::mutex>& lock)
{
    std::shared_ptr<DirectoryReadAhead::State> state;
    {
        const std::lock_guard slotLock(slot().mutex);
        state = slot().state;
        if (!state || state->path != path)
            state = slot().taken.lock();
    }
    if (!state || state->path != path)
        return nullptr;
    lock = std::unique_lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->done; });
    // Once its reader is gone nothing more is known of the folder, though the reading thread may
    // not have let go of the state yet.
    if (state->abandoned || !state->complete || !state->typesTold || !state->standsLocked())
        return nullptr;
    return state;
}

} // namespace

std::optional<std::vector<QByteArray>> DirectoryReadAhead::subfolderNames(const QString& path)
{
    std::unique_lock<std::mutex> lock;
    const std::shared_ptr<State> state = finishedRead(path, lock);
    if (!state)
        return std::nullopt;
    return state->subfolders;
}

std::optional<bool> DirectoryReadAhead::holdsAny(const QString& path)
{
    std::unique_lock<std::mutex> lock;
    const std::shared_ptr<State> state = finishedRead(path, lock);
    if (!state || !state->noted)
        return std::nullopt;
    return !state->subfolders.empty() || state->linkOrNoted;
}

std::optional<qsizetype> DirectoryReadAhead::entryCount(const QString& path)
{
    const std::lock_guard lock(slot().mutex);
    if (!slot().counted || slot().counted->path != path)
        return std::nullopt;
    return slot().counted->entries;
}

void DirectoryReadAhead::waitUntilRead()
{
    std::shared_ptr<State> state;
    {
        const std::lock_guard lock(slot().mutex);
        state = slot().state;
    }
    if (!state)
        return;
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&state] { return state->done; });
}

DirectoryReadAhead::DirectoryReadAhead(std::shared_ptr<State> state)
    : m_state(std::move(state))
{ }

DirectoryReadAhead::~DirectoryReadAhead()
{
    m_state->abandoned = true;
}

int DirectoryReadAhead::fd() const
{
    return m_state->enumerator->fd();
}

std::vector<DirectoryEntry> DirectoryReadAhead::nextBatch()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return !m_state->batches.empty() || m_state->done; });
    if (!m_state->batches.empty()) {
        std::vector<DirectoryEntry> batch = std::move(m_state->batches.front());
        m_state->batches.pop_front();
        return batch;
    }
    if (m_state->error)
        std::rethrow_exception(m_state->error);
    return {};
}
