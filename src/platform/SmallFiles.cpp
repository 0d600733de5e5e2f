#include "platform/SmallFiles.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

SmallFileRead readSmallFile(const QString& path, qint64 maxSize)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {SmallFileRead::Outcome::Unreadable, {}, errnoText(errno)};
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("not a regular file")};
    }
    if (status.st_size > maxSize) {
        ::close(fd);
        return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("the file is too large")};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {SmallFileRead::Outcome::Unreadable, {}, file.errorString()};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {SmallFileRead::Outcome::Unreadable, {}, file.errorString()};
    return {SmallFileRead::Outcome::Read, std::move(bytes), {}};
}

std::optional<QString> keepCorruptCopy(const QString& path)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate
            = path + (attempt == 1 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt-%1").arg(attempt));
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(candidate).constData()) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink())
            continue;
        if (QFile::copy(path, candidate))
            return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

ExclusiveFileLock::ExclusiveFileLock(const QString& path, Kind kind)
    : m_fd(kind == Kind::Folder
            ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = errno;
            break;
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}
