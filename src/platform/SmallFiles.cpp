#include "platform/SmallFiles.h"

#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int openRegularFile(const QString& path, bool followLinks)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(encodedFileName(path).constData(), flags);
    if (fd < 0)
        return -1;
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of the regular file block as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

SmallFileRead readSmallFile(const QString& path, const SmallFileLimits& limits)
{
    const int fd = openRegularFile(path, limits.followLinks);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("a symbolic link")};
        if (errno == EINVAL)
            return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("not a regular file")};
        return {SmallFileRead::Outcome::Unreadable, {}, errnoText(errno)};
    }
    struct stat status
    {
    };
    ::fstat(fd, &status);
    if (status.st_size > limits.maxSize && !limits.prefixOnly) {
        ::close(fd);
        return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("the file is too large")};
    }
    // Read to the cap and one byte past it: the size may have changed since fstat.
    const qint64 cap = limits.maxSize < std::numeric_limits<qint64>::max() ? limits.maxSize + 1 : limits.maxSize;
    QByteArray bytes;
    bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(status.st_size, 0), cap)));
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= cap)
                break;
            bytes.resize(qsizetype(std::min<qint64>(cap, std::max<qint64>(filled * 2, 4096))));
        }
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return {SmallFileRead::Outcome::Unreadable, {}, errnoText(error)};
        }
        if (count == 0)
            break;
        filled += count;
    }
    ::close(fd);
    bytes.truncate(qsizetype(filled));
    if (filled > limits.maxSize) {
        if (!limits.prefixOnly)
            return {SmallFileRead::Outcome::Unreadable, {}, QStringLiteral("the file is too large")};
        bytes.truncate(qsizetype(limits.maxSize));
    }
    return {SmallFileRead::Outcome::Read, std::move(bytes), {}};
}

SmallFileRead readSmallFile(const QString& path, qint64 maxSize)
{
    SmallFileLimits limits;
    limits.maxSize = maxSize;
    limits.followLinks = true;
    return readSmallFile(path, limits);
}

namespace {

QString corruptCopyName(const QString& path, int attempt)
{
    return path + (attempt == 1 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt-%1").arg(attempt));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Every byte, through short writes and signals; false with errno set on a failure.
bool writeEvery(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace

std::optional<QString> keepCorruptCopy(const QString& path)
{
    struct stat original
    {
    };
    const bool known = ::lstat(encodedFileName(path).constData(), &original) == 0;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate = corruptCopyName(path, attempt);
        // A copy kept by an earlier attempt whose write then failed is this very file: keep one.
        struct stat existing
        {
        };
        if (known && ::lstat(encodedFileName(candidate).constData(), &existing) == 0
            && sameFile(existing, original))
            return candidate;
        if (::link(encodedFileName(path).constData(), encodedFileName(candidate).constData()) == 0)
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

std::optional<QString> replaceFileContents(const QString& path, const QByteArray& bytes, bool ownerAccess)
{
    const AtomicSaveTarget place = atomicSaveTarget(path);
    if (place.refusal)
        return *place.refusal;
    const QByteArray encodedTarget = encodedFileName(place.path);

    struct stat old
    {
    };
    // Where the mask cannot be read, the new file is the owner's alone.
    mode_t mode = 0644 & ~processUmask().value_or(077);
    if (place.exists && ::lstat(encodedTarget.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    if (ownerAccess)
        mode |= S_IRUSR | S_IWUSR;

    // Written beside the file and renamed into place: the old file's own permissions (even none)
    // never stop the write, and a reader sees the old file or the new one, never half of one.
    QByteArray temporary = encodedTarget + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return std::optional<QString>(errnoText(error));
    };
    if (!writeEvery(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    // Something else may have taken the target's place while the new file was written.
    struct stat now
    {
    };
    const bool present = ::lstat(encodedTarget.constData(), &now) == 0;
    if (present && !S_ISREG(now.st_mode)) {
        ::close(fd);
        ::unlink(temporary.constData());
        return QStringLiteral("“%1” changed into something other than a regular file").arg(place.path);
    }
    if (::rename(temporary.constData(), encodedTarget.constData()) != 0)
        return fail(errno);
    ::close(fd);
    return std::nullopt;
}

ExclusiveFileLock::ExclusiveFileLock(const QString& path, Kind kind)
    : m_fd(kind == Kind::Folder
            ? ::open(encodedFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : ::open(encodedFileName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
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

bool writeCacheFile(const QString& path, const QByteArray& bytes, const std::function<void(int)>& prepare)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    // Named as a hidden file, so that a walk of the cache for its entries passes over one left by a
    // crash. The owner's alone, as thumbnails show what private files hold; no process started
    // meanwhile inherits it.
    QByteArray temporary = encodedFileName(path.left(slash)) + QByteArrayLiteral("/.arvenzo-XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool complete = writeEvery(fd, bytes) && ::fchmod(fd, 0600) == 0;
    if (complete && prepare)
        prepare(fd);
    if (::close(fd) != 0 || !complete
        || ::rename(temporary.constData(), encodedFileName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool writeMergedFile(const MergedFileWrite& write)
{
    // Nothing is read, kept aside or written when the file's place cannot take a saved file.
    if (const AtomicSaveTarget place = atomicSaveTarget(write.path); place.refusal) {
        writeDiagnostic(
            QStringLiteral("%1: not writing %2: %3").arg(write.writer, write.path, *place.refusal));
        return false;
    }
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
            writeDiagnostic(QStringLiteral("%1: cannot keep a copy of the unreadable %2; not replacing it")
                           .arg(write.writer, write.path));
            return false;
        }
        writeDiagnostic(
            QStringLiteral("%1: kept the unreadable %2 as %3").arg(write.writer, write.fileNoun, *copy));
    }

    if (const std::optional<QString> error = replaceFileContents(write.path, *bytes, write.restoreOwnerAccess)) {
        writeDiagnostic(QStringLiteral("%1: cannot write %2: %3").arg(write.writer, write.path, *error));
        return false;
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
