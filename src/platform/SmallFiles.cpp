#include "platform/SmallFiles.h"

#include "platform/DispatchQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void storeDiagnostic(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

bool writeMergedFile(const MergedFileWrite& write)
{
    // Start from what the file holds now: another writer may have stored keys since we read it.
    bool keepOld = false;
    const SmallFileRead current = readSmallFile(write.path, write.maxSize);
    if (current.outcome == SmallFileRead::Outcome::Read)
        keepOld = !write.takeCurrent(current.bytes);
    else if (current.outcome == SmallFileRead::Outcome::Unreadable)
        keepOld = true;

    const std::optional<QByteArray> bytes = write.merged();
    if (!bytes)
        return false;

    if (keepOld) {
        const std::optional<QString> copy = keepCorruptCopy(write.path);
        if (!copy) {
            storeDiagnostic(QStringLiteral("%1: cannot keep a copy of the unreadable %2; not replacing it")
                           .arg(write.writer, write.path));
            return false;
        }
        storeDiagnostic(
            QStringLiteral("%1: kept the unreadable %2 as %3").arg(write.writer, write.fileNoun, *copy));
    }

    QSaveFile file(write.path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        storeDiagnostic(
            QStringLiteral("%1: cannot write %2: %3").arg(write.writer, write.path, file.errorString()));
        return false;
    }
    if (write.restoreOwnerAccess) {
        // QSaveFile keeps the permissions of the file it replaces, which may be what made it unreadable.
        const QFileDevice::Permissions permissions = QFile::permissions(write.path);
        const QFileDevice::Permissions ownerAccess = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if ((permissions & ownerAccess) != ownerAccess)
            QFile::setPermissions(write.path, permissions | ownerAccess);
    }
    return true;
}

WriteBehindStore::WriteBehindStore(DispatchQueue& queue, std::chrono::milliseconds delay)
    : m_queue(&queue)
    , m_delay(delay)
{ }

void WriteBehindStore::markChanged(const QString& key)
{
    dirty.insert(key);
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    m_queue->asyncAfter(m_delay, [weak = weak_from_this()] {
        if (auto store = weak.lock())
            store->flush();
    });
}

bool WriteBehindStore::flush()
{
    std::lock_guard writeLock(m_writeMutex);
    Changes changes;
    QString filePath;
    {
        std::lock_guard lock(mutex);
        m_flushScheduled = false;
        if (dirty.isEmpty())
            return true;
        if (path.isEmpty())
            return false;
        filePath = path;
        for (const QString& key : std::as_const(dirty)) {
            const auto it = values.constFind(key);
            changes.insert(key, it != values.cend() ? std::optional<QVariant>(*it) : std::nullopt);
        }
        dirty.clear();
    }
    if (write(filePath, changes))
        return true;
    std::lock_guard lock(mutex);
    if (path != filePath)
        return false; // these belonged to the file the store has left
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        dirty.insert(it.key());
    return false;
}
