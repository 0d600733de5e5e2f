#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* instanceLockFolder = "com.quenlith.arvenzo-pro";

// FNV-1a: the address only has to give each bus a name of its own.
unsigned long long busAddressHash(const char* address)
{
    unsigned long long hash = 14695981039346656037ULL;
    for (const char* c = address; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
    return hash;
}

// A whole-file write lock, as a request or as the question whether one could be placed.
struct flock wholeFileWriteLock()
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

namespace InstanceLock {

bool lockPath(char* path, size_t size)
{
    return lockPath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("DBUS_SESSION_BUS_ADDRESS"), path, size);
}

bool lockPath(const char* runtimeFolder, const char* busAddress, char* path, size_t size)
{
    if (!runtimeFolder || runtimeFolder[0] != '/')
        return false;
    // Without an address the bus is the one the bus library finds by default: a name of its own too.
    const int length = std::snprintf(path, size, "%s/%s/instance-%016llx.lock", runtimeFolder,
        instanceLockFolder, busAddressHash(busAddress ? busAddress : ""));
    return length > 0 && size_t(length) < size;
}

bool isHeld(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status;
    struct flock lock = wholeFileWriteLock();
    const bool held = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

int take(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash || slash == path || size_t(slash - path) >= 4096)
        return -1;
    char folder[4096];
    std::memcpy(folder, path, size_t(slash - path));
    folder[slash - path] = '\0';
    if (::mkdir(folder, 0700) != 0 && errno != EEXIST)
        return -1;
    // Only a folder of the user's own that nobody else may enter holds the lock: another user could
    // otherwise hold it, or swap the file.
    const int folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    struct stat status;
    if (::fstat(folderFd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        ::close(folderFd);
        return -1;
    }
    const int fd = ::openat(
        folderFd, slash + 1, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    ::close(folderFd);
    if (fd < 0)
        return -1;
    struct flock lock = wholeFileWriteLock();
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace InstanceLock
