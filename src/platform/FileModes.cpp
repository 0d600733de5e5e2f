#include "platform/FileModes.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void setPermissions(const QString& path, unsigned mode)
{
    // fchmodat with AT_SYMLINK_NOFOLLOW is not available for links on Linux: it fails with
    // EOPNOTSUPP, which is the honest answer.
    if (::fchmodat(AT_FDCWD, encodedFileName(path).constData(), mode_t(mode & 07777), AT_SYMLINK_NOFOLLOW)
        != 0)
        throw SystemError::file(errno, path, true);
}

void setImmutable(const QString& path, bool immutable)
{
    // O_PATH descriptors cannot take the ioctl; a link is refused rather than its target changed.
    const int fd
        = ::open(encodedFileName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw SystemError::file(errno == ELOOP ? EOPNOTSUPP : errno, path, true);
    int flags = 0;
    int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (result == 0) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw SystemError::file(error, path, true);
}
