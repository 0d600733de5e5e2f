/*
 * Reads, writes, removes and lists a file's user attributes through the Linux xattr calls. The
 * public functions wrap a path or a descriptor in a Target, whose methods pick the matching system
 * call, so the helpers are written once for both. Names pass through storedName, which adds the
 * prefix and refuses what cannot be stored; reads go through readGrowing, and failures leave
 * through fail as a SystemError. No state is kept between calls.
 */
#include "platform/ExtendedAttributes.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace {

constexpr char userPrefix[] = "user.";
// sizeof counts the closing NUL too: 6 - 1 = 5.
constexpr qsizetype userPrefixLength = sizeof(userPrefix) - 1;
// Most attributes (tags, comments, dates) are small: one call reads them without asking the size.
constexpr qsizetype initialBufferSize = 256;
// A value or a name list that keeps changing size under us is given up on after this many tries.
constexpr int maximumAttempts = 16;

// The item a call works on: a path (followed or not) or an open descriptor.
struct Target
{
    QByteArray path;
    int fd = -1;
    bool followLinks = true;

    QString displayPath() const { return fd >= 0 ? pathOfDescriptor(fd) : decodedFileName(path); }

    // An open descriptor wins over the path, and followLinks counts for paths only. As in the
    // methods below, errno is left for the caller to read at once.
    ssize_t get(const char* name, void* buffer, size_t size) const
    {
        if (fd >= 0)
            return ::fgetxattr(fd, name, buffer, size);
        return followLinks ? ::getxattr(path.constData(), name, buffer, size)
                           : ::lgetxattr(path.constData(), name, buffer, size);
    }
    // Flags of 0 let the call create a missing attribute or replace an existing one.
    int set(const char* name, const void* value, size_t size) const
    {
        if (fd >= 0)
            return ::fsetxattr(fd, name, value, size, 0);
        return followLinks ? ::setxattr(path.constData(), name, value, size, 0)
                           : ::lsetxattr(path.constData(), name, value, size, 0);
    }
    int remove(const char* name) const
    {
        if (fd >= 0)
            return ::fremovexattr(fd, name);
        return followLinks ? ::removexattr(path.constData(), name) : ::lremovexattr(path.constData(), name);
    }
    ssize_t list(char* buffer, size_t size) const
    {
        if (fd >= 0)
            return ::flistxattr(fd, buffer, size);
        return followLinks ? ::listxattr(path.constData(), buffer, size)
                           : ::llistxattr(path.constData(), buffer, size);
    }
};

Target pathTarget(const QString& path, bool followLinks)
{
    return Target {encodedFileName(path), -1, followLinks};
}

Target fdTarget(int fd)
{
    return Target {{}, fd, true};
}

// Takes errno as a value, because working out the path for the message may change it. ENOTSUP gets
// a text of its own that names the item; other errors go to SystemError::file.
[[noreturn]] void fail(int errnoValue, const Target& target, bool writing)
{
    const QString path = target.displayPath();
    if (errnoValue == ENOTSUP) {
        throw SystemError(SystemError::posixDomain, ENOTSUP,
            QStringLiteral("The volume of “%1” doesn’t support extended attributes.")
                .arg(QFileInfo(path).fileName()),
            path, ENOTSUP);
    }
    throw SystemError::file(errnoValue, path, writing);
}

QByteArray storedName(const QString& name, const Target& target)
{
    const QByteArray full = userPrefix + name.toUtf8();
    // The kernel's limit covers the prefix and counts UTF-8 bytes: of 255, 250 are left for the
    // name. A NUL inside would end the C string early and so reach another attribute.
    if (name.isEmpty() || name.contains(QChar(0)) || full.size() > XATTR_NAME_MAX) {
        const QString path = target.displayPath();
        throw SystemError(SystemError::posixDomain, EINVAL,
            QStringLiteral("“%1” isn’t a valid extended attribute name.").arg(name), path, EINVAL);
    }
    return full;
}

// Reads into a buffer that grows until the whole result fits: the value can grow between asking
// its size and reading it, so ERANGE means "ask again", not failure.
template <typename Read> std::optional<QByteArray> readGrowing(const Target& target, Read read)
{
    QByteArray buffer(initialBufferSize, Qt::Uninitialized);
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        const ssize_t length = read(buffer.data(), size_t(buffer.size()));
        // Success may be length 0: an empty value comes back as an empty array, while nullopt
        // means there is no such attribute.
        if (length >= 0) {
            buffer.truncate(length);
            return buffer;
        }
        if (errno == ENODATA)
            return std::nullopt;
        if (errno != ERANGE)
            fail(errno, target, false);
        // With no buffer the call answers the size needed now. The attribute may be gone by this
        // time, which again counts as having none.
        const ssize_t needed = read(nullptr, 0);
        if (needed < 0) {
            if (errno == ENODATA)
                return std::nullopt;
            fail(errno, target, false);
        }
        // At least doubles, so a value that keeps growing soon fits: from 256 bytes, a need of 300
        // gives 512 and a need of 5000 gives 5000.
        buffer.resize(std::max<qsizetype>(needed, buffer.size() * 2));
    }
    fail(ERANGE, target, false);
}

std::optional<QByteArray> getAttribute(const Target& target, const QString& name)
{
    const QByteArray stored = storedName(name, target);
    return readGrowing(
        target, [&](char* buffer, size_t size) { return target.get(stored.constData(), buffer, size); });
}

void setAttribute(const Target& target, const QString& name, const QByteArray& value)
{
    const QByteArray stored = storedName(name, target);
    if (target.set(stored.constData(), value.constData(), size_t(value.size())) != 0)
        fail(errno, target, true);
}

bool removeAttribute(const Target& target, const QString& name)
{
    const QByteArray stored = storedName(name, target);
    if (target.remove(stored.constData()) == 0)
        return true;
    if (errno == ENODATA)
        return false;
    fail(errno, target, true);
}

QStringList listAttributes(const Target& target)
{
    const std::optional<QByteArray> names
        = readGrowing(target, [&](char* buffer, size_t size) { return target.list(buffer, size); });
    QStringList result;
    if (!names)
        return result;
    // The list is a run of NUL-terminated names of every namespace.
    const char* cursor = names->constData();
    const char* const end = cursor + names->size();
    while (cursor < end) {
        // Without a NUL the rest counts as one name, so the scan cannot run past the end.
        const char* terminator = static_cast<const char*>(std::memchr(cursor, 0, size_t(end - cursor)));
        const qsizetype length = terminator ? terminator - cursor : end - cursor;
        // For user.a and then security.b, the first has length 6 and adds "a"; the second fails
        // the prefix test. A bare prefix, length 5, is passed over, just as storedName refuses an
        // empty name.
        if (length > userPrefixLength && std::memcmp(cursor, userPrefix, userPrefixLength) == 0)
            result << QString::fromUtf8(cursor + userPrefixLength, length - userPrefixLength);
        cursor += length + 1;
    }
    return result;
}

} // namespace

namespace ExtendedAttributes {

std::optional<QByteArray> get(const QString& path, const QString& name, bool followLinks)
{
    return getAttribute(pathTarget(path, followLinks), name);
}

std::optional<QByteArray> get(int fd, const QString& name)
{
    return getAttribute(fdTarget(fd), name);
}

void set(const QString& path, const QString& name, const QByteArray& value, bool followLinks)
{
    setAttribute(pathTarget(path, followLinks), name, value);
}

void set(int fd, const QString& name, const QByteArray& value)
{
    setAttribute(fdTarget(fd), name, value);
}

bool remove(const QString& path, const QString& name, bool followLinks)
{
    return removeAttribute(pathTarget(path, followLinks), name);
}

bool remove(int fd, const QString& name)
{
    return removeAttribute(fdTarget(fd), name);
}

QStringList list(const QString& path, bool followLinks)
{
    return listAttributes(pathTarget(path, followLinks));
}

QStringList list(int fd)
{
    return listAttributes(fdTarget(fd));
}

} // namespace ExtendedAttributes
