#include "platform/DirectoryHashRanges.h"

#include "platform/HandedFolderRead.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr long ext4Magic = 0xEF53;
// Where ext4's read of a folder by 64-bit positions ends; no entry has it.
constexpr uint64_t endOfPositions = 0x7fffffffffffffffULL;
// Some 25,000 entries: below this one reader is done about as soon as the threads would have been.
constexpr off_t largeFolderBytes = off_t(1) << 20;

// The fields of a getdents64 record.
constexpr size_t offsetField = 8;
constexpr size_t lengthField = 16;
constexpr size_t nameField = 19;

uint64_t inodeOf(const char* record)
{
    uint64_t inode = 0;
    std::memcpy(&inode, record, sizeof inode);
    return inode;
}

uint64_t offsetOf(const char* record)
{
    int64_t offset = 0;
    std::memcpy(&offset, record + offsetField, sizeof offset);
    return uint64_t(offset);
}

unsigned short lengthOf(const char* record)
{
    unsigned short length = 0;
    std::memcpy(&length, record + lengthField, sizeof length);
    return length;
}

struct Shared
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    DirectoryHashRanges::Take take = nullptr;
    void* context = nullptr;
    // Under the lock; `stopped` is also looked at without it.
    int error = 0;
    bool stopped = false;

    void fail(int code)
    {
        pthread_mutex_lock(&lock);
        if (!error)
            error = code;
        __atomic_store_n(&stopped, true, __ATOMIC_RELAXED);
        pthread_mutex_unlock(&lock);
    }
    bool give(const char* records, size_t length)
    {
        pthread_mutex_lock(&lock);
        const bool taken = !stopped && take(context, records, length);
        if (!taken) {
            if (!error)
                error = ECANCELED;
            __atomic_store_n(&stopped, true, __ATOMIC_RELAXED);
        }
        pthread_mutex_unlock(&lock);
        return taken;
    }
    bool isStopped() const { return __atomic_load_n(&stopped, __ATOMIC_RELAXED); }
};

// The entries at positions [from, to).
struct Range
{
    Shared* shared = nullptr;
    int folder = -1;
    uint64_t from = 0;
    uint64_t to = 0;
    char* buffer = nullptr;
    // The first record the range's read gave: the first entry at `from` or after.
    bool hasFirst = false;
    uint64_t firstInode = 0;
    char firstName[256] = {};
    // That record, when it was the range's only one and may lie in the next range: the next range's
    // first record tells.
    alignas(8) char held[nameField + 256 + 8] = {};
    size_t heldLength = 0;
};

void keepFirst(Range& range, const char* record)
{
    range.hasFirst = true;
    range.firstInode = inodeOf(record);
    const size_t room = lengthOf(record) - nameField;
    const size_t length
        = strnlen(record + nameField, room < sizeof range.firstName ? room : sizeof range.firstName - 1);
    std::memcpy(range.firstName, record + nameField, length);
    range.firstName[length] = 0;
}

void readRange(Range& range)
{
    Shared& shared = *range.shared;
    const int fd = ::openat(range.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        shared.fail(errno);
        return;
    }
    if (::lseek(fd, off_t(range.from), SEEK_SET) < 0) {
        shared.fail(errno);
        ::close(fd);
        return;
    }
    bool first = true;
    // The offset of the last record read: the position of the entry after it.
    uint64_t next = range.from;
    bool done = false;
    while (!done && !shared.isStopped()) {
        const long length = ::syscall(SYS_getdents64, fd, range.buffer, DirectoryHashRanges::batchBytes);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0) {
            shared.fail(errno);
            break;
        }
        if (length == 0)
            break;
        size_t start = 0;
        size_t at = 0;
        while (at < size_t(length)) {
            const char* record = range.buffer + at;
            const size_t size = size_t(length) - at < nameField ? 0 : lengthOf(record);
            if (size <= nameField || at + size > size_t(length)) {
                shared.fail(EIO);
                ::close(fd);
                return;
            }
            if (first) {
                first = false;
                keepFirst(range, record);
                if (range.to != endOfPositions && offsetOf(record) >= range.to) {
                    if (size > sizeof range.held) {
                        shared.fail(EIO);
                        break;
                    }
                    std::memcpy(range.held, record, size);
                    range.heldLength = size;
                    start = at + size;
                    at = start;
                    done = true;
                    break;
                }
            } else if (next >= range.to) {
                done = true;
                break;
            }
            next = offsetOf(record);
            at += size;
        }
        if (at > start && !shared.give(range.buffer + start, at - start))
            break;
    }
    ::close(fd);
}

void* runRange(void* range)
{
    readRange(*static_cast<Range*>(range));
    return nullptr;
}

// The batches of a read, each after a word with its length, to the stream `stream`.
struct Stream
{
    int folder;
    int ranges;
    int stream;
};

bool sendAll(int stream, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        // No SIGPIPE once the reader closed its end: the send fails instead.
        const ssize_t sent = ::send(stream, at, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        length -= size_t(sent);
    }
    return true;
}

void* runStream(void* argument)
{
    Stream stream = *static_cast<Stream*>(argument);
    std::free(argument);
    const int error = DirectoryHashRanges::read(
        stream.folder, stream.ranges,
        [](void* context, const char* records, size_t length) {
            const int to = *static_cast<int*>(context);
            const uint32_t word = uint32_t(length);
            return sendAll(to, &word, sizeof word) && sendAll(to, records, length);
        },
        &stream.stream);
    if (error != ECANCELED) {
        // The end, or the failure and its errno, as the launcher's reader ends its stream.
        const uint32_t words[2] = {error ? HandedFolderRead::failedWord : 0u, uint32_t(error)};
        sendAll(stream.stream, words, error ? sizeof words : sizeof words[0]);
    }
    ::close(stream.stream);
    ::close(stream.folder);
    return nullptr;
}

} // namespace

namespace DirectoryHashRanges {

int rangesFor(int folder, int processors)
{
    struct statfs system
    {
    };
    struct stat folderStat
    {
    };
    int flags = 0;
    if (processors < 2 || ::fstatfs(folder, &system) != 0 || system.f_type != ext4Magic
        || ::fstat(folder, &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)
        || folderStat.st_size < largeFolderBytes || ::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0
        || !(flags & FS_INDEX_FL))
        return 1;
    // Past four the ranges wait on the taker more than on the file system.
    return processors < 4 ? processors : 4;
}

int read(int folder, int ranges, Take take, void* context)
{
    if (ranges < 1 || ranges > maximumRanges)
        return EINVAL;
    void* buffers = ::mmap(
        nullptr, size_t(ranges) * batchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffers == MAP_FAILED)
        return errno;
    Shared shared;
    shared.take = take;
    shared.context = context;
    Range range[maximumRanges];
    const uint64_t width = endOfPositions / uint64_t(ranges);
    for (int i = 0; i < ranges; ++i) {
        range[i].shared = &shared;
        range[i].folder = folder;
        range[i].from = uint64_t(i) * width;
        range[i].to = i + 1 == ranges ? endOfPositions : uint64_t(i + 1) * width;
        range[i].buffer = static_cast<char*>(buffers) + size_t(i) * batchBytes;
    }
    pthread_t threads[maximumRanges];
    bool started[maximumRanges] = {};
    for (int i = 1; i < ranges; ++i)
        started[i] = pthread_create(&threads[i], nullptr, runRange, &range[i]) == 0;
    readRange(range[0]);
    for (int i = 1; i < ranges; ++i) {
        if (started[i])
            pthread_join(threads[i], nullptr);
        else
            readRange(range[i]);
    }
    // A range's only record lies in it unless the next range's read began with it.
    for (int i = 0; i + 1 < ranges && !shared.isStopped(); ++i) {
        if (!range[i].heldLength)
            continue;
        const Range& after = range[i + 1];
        const bool inNext = after.hasFirst && after.firstInode == range[i].firstInode
            && std::strcmp(after.firstName, range[i].firstName) == 0;
        if (!inNext)
            shared.give(range[i].held, range[i].heldLength);
    }
    ::munmap(buffers, size_t(ranges) * batchBytes);
    return shared.error;
}

int startStream(int folder, int ranges)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    // Fewer, larger sends while the reader takes them.
    const int room = 1 << 20;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    auto* stream = static_cast<Stream*>(std::malloc(sizeof(Stream)));
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    pthread_attr_t detached;
    bool started = false;
    if (stream && own >= 0 && pthread_attr_init(&detached) == 0) {
        *stream = Stream {own, ranges, ends[1]};
        pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        started = pthread_create(&thread, &detached, runStream, stream) == 0;
        pthread_attr_destroy(&detached);
    }
    if (!started) {
        std::free(stream);
        if (own >= 0)
            ::close(own);
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    return ends[0];
}

} // namespace DirectoryHashRanges
