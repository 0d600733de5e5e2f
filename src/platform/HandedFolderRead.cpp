#include "platform/HandedFolderRead.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The reader's buffer, allocated before it starts: a process forked from one with threads may not
// allocate.
char batch[HandedFolderRead::largestBatch];

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool writeWord(int fd, uint32_t word)
{
    return writeAll(fd, &word, sizeof word);
}

[[noreturn]] void readFolder(int changes, int stream, const char* path)
{
    // A program that closed the stream ends the reader.
    ::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd)
        ::close(fd);
    // As the program's own read ahead: the watch first, so that whatever the read misses is noted.
    if (::inotify_add_watch(changes, path,
            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
        < 0) {
        writeWord(stream, uint32_t(errno));
        ::_exit(0);
    }
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        writeWord(stream, uint32_t(errno));
        ::_exit(0);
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
        writeWord(stream, ESTALE);
        ::_exit(0);
    }
    const uint64_t identity[2] = {uint64_t(opened.st_dev), uint64_t(opened.st_ino)};
    if (!writeWord(stream, 0) || !writeAll(stream, identity, sizeof identity))
        ::_exit(0);
    for (;;) {
        const long length = ::syscall(SYS_getdents64, folder, batch, sizeof batch);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0) {
            const int error = errno;
            if (writeWord(stream, HandedFolderRead::failedWord))
                writeWord(stream, uint32_t(error));
            ::_exit(0);
        }
        if (!writeWord(stream, uint32_t(length)) || length == 0 || !writeAll(stream, batch, size_t(length)))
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
    // Room for much of a large folder before the program, still loading, reads on.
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
