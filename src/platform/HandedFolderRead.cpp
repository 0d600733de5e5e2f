#include "platform/HandedFolderRead.h"

#include "platform/DirectoryHashRanges.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The reader's batch, aligned as getdents64's records are.
alignas(8) char batch[HandedFolderRead::largestBatch];
static_assert(DirectoryHashRanges::batchBytes <= HandedFolderRead::largestBatch);

// What the reader has read and the program not yet taken, held in the reader while the stream is
// full: it reads on instead of waiting for the program, which takes nothing while it loads (the
// stream holds a fraction of a large folder). Mapped, not allocated: a process forked from one with
// threads may not allocate. Its pages are only used as they are written.
class Pending
{
public:
    // Room for some 2 million entries before the reader waits on the program.
    static constexpr size_t room = size_t(64) << 20;

    bool map()
    {
        void* at = ::mmap(
            nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED)
            return false;
        m_data = static_cast<char*>(at);
        return true;
    }
    // Room for `size` more bytes at the end, once the rest is sent (waiting for the program when
    // it must); none when the stream is closed.
    char* reserve(int stream, size_t size)
    {
        if (m_end + size > room) {
            if (!send(stream, true))
                return nullptr;
        }
        return m_data + m_end;
    }
    void add(size_t size) { m_end += size; }
    void addWord(int stream, uint32_t word)
    {
        if (char* at = reserve(stream, sizeof word)) {
            std::memcpy(at, &word, sizeof word);
            add(sizeof word);
        }
    }
    // A batch of records after the word with its length, sent as far as the stream takes it now.
    // False once the stream is closed.
    bool addBatch(int stream, const char* records, size_t length)
    {
        addWord(stream, uint32_t(length));
        char* at = reserve(stream, length);
        if (!at)
            return false;
        std::memcpy(at, records, length);
        add(length);
        return send(stream, false);
    }
    // Writes what the stream takes now, or, `waiting`, all of it. False once the stream is closed.
    bool send(int stream, bool waiting)
    {
        while (m_start < m_end) {
            if (waiting)
                waitUntilWritable(stream);
            const ssize_t written = ::write(stream, m_data + m_start, m_end - m_start);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN && !waiting)
                    return true;
                if (errno == EAGAIN)
                    continue;
                return false;
            }
            m_start += size_t(written);
        }
        m_start = m_end = 0;
        return true;
    }

private:
    static void waitUntilWritable(int stream)
    {
        pollfd writable {stream, POLLOUT, 0};
        while (::poll(&writable, 1, -1) < 0 && errno == EINTR) { }
    }

    char* m_data = nullptr;
    size_t m_start = 0;
    size_t m_end = 0;
};

// Sends the rest, waiting for the program as long as it reads, and ends the reader.
[[noreturn]] void finish(Pending& pending, int stream)
{
    pending.send(stream, true);
    ::_exit(0);
}

// The read's last words: its end, or its failure and the errno. The folder is let go of while the
// program takes the rest.
[[noreturn]] void finishRead(Pending& pending, int stream, int folder, int error)
{
    if (error) {
        pending.addWord(stream, HandedFolderRead::failedWord);
        pending.addWord(stream, uint32_t(error));
    } else {
        pending.addWord(stream, 0);
    }
    ::close(folder);
    finish(pending, stream);
}

[[noreturn]] void readFolder(int changes, int stream, const char* path)
{
    // A program that closed the stream ends the reader.
    ::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        ::close(fd);
    Pending pending;
    const int flags = ::fcntl(stream, F_GETFL);
    if (!pending.map() || flags < 0 || ::fcntl(stream, F_SETFL, flags | O_NONBLOCK) != 0)
        ::_exit(0);
    // As the program's own read ahead: the watch first, so that whatever the read misses is noted.
    if (::inotify_add_watch(changes, path,
            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
        < 0) {
        pending.addWord(stream, uint32_t(errno));
        finish(pending, stream);
    }
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        pending.addWord(stream, uint32_t(errno));
        finish(pending, stream);
    }
    // The watch is on what the path named then: the folder opened must be that one.
    struct stat opened
    {
    };
    struct stat named
    {
    };
    if (::fstat(folder, &opened) != 0 || ::stat(path, &named) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        pending.addWord(stream, ESTALE);
        finish(pending, stream);
    }
    const uint64_t identity[2] = {uint64_t(opened.st_dev), uint64_t(opened.st_ino)};
    pending.addWord(stream, 0);
    if (char* at = pending.reserve(stream, sizeof identity)) {
        std::memcpy(at, identity, sizeof identity);
        pending.add(sizeof identity);
    }
    // A large folder, where the file system allows it, in ranges read at once.
    cpu_set_t processors;
    const int ranges = DirectoryHashRanges::rangesFor(
        folder, ::sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1);
    if (ranges > 1) {
        struct Into
        {
            Pending& pending;
            int stream;
        } into {pending, stream};
        const int error = DirectoryHashRanges::read(
            folder, ranges,
            [](void* context, const char* records, size_t length) {
                Into& into = *static_cast<Into*>(context);
                return into.pending.addBatch(into.stream, records, length);
            },
            &into);
        if (error == ECANCELED)
            ::_exit(0);
        finishRead(pending, stream, folder, error);
    }
    for (;;) {
        const long length = ::syscall(SYS_getdents64, folder, batch, sizeof batch);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            finishRead(pending, stream, folder, length < 0 ? errno : 0);
        if (!pending.addBatch(stream, batch, size_t(length)))
            ::_exit(0);
    }
}

bool keepOverExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

} // namespace

namespace HandedFolderRead {

bool readFully(int stream, void* into, size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::read(stream, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        at += got;
        size -= size_t(got);
    }
    return true;
}

std::optional<Folder> readOpening(int stream)
{
    uint32_t word = 1;
    uint64_t identity[2] = {};
    if (!readFully(stream, &word, sizeof word) || word != 0 || !readFully(stream, identity, sizeof identity))
        return std::nullopt;
    return Folder {identity[0], identity[1]};
}

bool start(const char* path)
{
    const int changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (changes < 0)
        return false;
    int stream[2] = {-1, -1};
    if (::pipe2(stream, O_CLOEXEC) != 0) {
        ::close(changes);
        return false;
    }
    // Fewer, larger writes of the reader's batches while the program takes them.
    ::fcntl(stream[1], F_SETPIPE_SZ, 1 << 20);
    const pid_t child = ::fork();
    if (child == 0) {
        // Its parent ends at once: the reader is nobody's child to wait for.
        if (::fork() != 0)
            ::_exit(0);
        ::close(stream[0]);
        readFolder(changes, stream[1], path);
    }
    ::close(stream[1]);
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }
    char value[32];
    const int written = std::snprintf(value, sizeof value, "%d,%d", changes, stream[0]);
    if (child < 0 || written <= 0 || size_t(written) >= sizeof value || !keepOverExec(changes)
        || !keepOverExec(stream[0]) || ::setenv(variable, value, 1) != 0) {
        ::close(changes);
        ::close(stream[0]);
        return false;
    }
    return true;
}

} // namespace HandedFolderRead
