#include "platform/FileSystem.h"

#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr unsigned int statxMask = STATX_BASIC_STATS | STATX_BTIME;
// A link target longer than this is not a path any call could use.
constexpr size_t maximumLinkLength = 1 << 20;

// The offsets of struct linux_dirent64's fields: the records are read byte-wise, as a malformed
// record need not be aligned.
constexpr size_t recordInodeOffset = 0;
constexpr size_t recordLengthOffset = 16;
constexpr size_t recordTypeOffset = 18;
constexpr size_t recordHeaderSize = 19;
static_assert(offsetof(struct dirent64, d_name) == recordHeaderSize);
static_assert(offsetof(struct dirent64, d_reclen) == recordLengthOffset);
static_assert(offsetof(struct dirent64, d_type) == recordTypeOffset);

FileTime fileTime(const struct statx_timestamp& timestamp)
{
    return FileTime(std::chrono::seconds(timestamp.tv_sec) + std::chrono::nanoseconds(timestamp.tv_nsec));
}

FileAttributes fromStatx(const struct statx& info)
{
    FileAttributes attributes;
    attributes.size = info.stx_size;
    attributes.allocatedSize = info.stx_blocks * 512;
    attributes.mode = info.stx_mode;
    attributes.uid = info.stx_uid;
    attributes.gid = info.stx_gid;
    attributes.linkCount = info.stx_nlink;
    attributes.inode = info.stx_ino;
    attributes.deviceMajor = info.stx_dev_major;
    attributes.deviceMinor = info.stx_dev_minor;
    attributes.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    attributes.specialDevice = makedev(info.stx_rdev_major, info.stx_rdev_minor);
    attributes.accessed = fileTime(info.stx_atime);
    attributes.modified = fileTime(info.stx_mtime);
    attributes.changed = fileTime(info.stx_ctime);
    if (info.stx_mask & STATX_BTIME)
        attributes.created = fileTime(info.stx_btime);
    attributes.attributes = info.stx_attributes;
    attributes.attributesMask = info.stx_attributes_mask;
    return attributes;
}

// The path for messages about `name` in the folder `dirFd`.
QString pathAt(int dirFd, const QByteArray& name)
{
    const QString folder = dirFd == AT_FDCWD ? QString() : pathOfDescriptor(dirFd);
    if (name.isEmpty())
        return folder;
    if (folder.isEmpty())
        return QFile::decodeName(name);
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

int statxAt(int dirFd, const QByteArray& name, bool followLinks, struct statx& info)
{
    int flags = AT_NO_AUTOMOUNT;
    if (!followLinks)
        flags |= AT_SYMLINK_NOFOLLOW;
    if (name.isEmpty())
        flags |= AT_EMPTY_PATH;
    return ::statx(dirFd, name.constData(), flags, statxMask, &info);
}

DirectoryEntryType entryTypeFromDirent(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return DirectoryEntryType::Regular;
    case DT_DIR:
        return DirectoryEntryType::Directory;
    case DT_LNK:
        return DirectoryEntryType::SymbolicLink;
    case DT_BLK:
        return DirectoryEntryType::BlockDevice;
    case DT_CHR:
        return DirectoryEntryType::CharacterDevice;
    case DT_FIFO:
        return DirectoryEntryType::Fifo;
    case DT_SOCK:
        return DirectoryEntryType::Socket;
    default:
        return DirectoryEntryType::Unknown;
    }
}

DirectoryEntryType entryTypeFromMode(uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return DirectoryEntryType::Regular;
    case S_IFDIR:
        return DirectoryEntryType::Directory;
    case S_IFLNK:
        return DirectoryEntryType::SymbolicLink;
    case S_IFBLK:
        return DirectoryEntryType::BlockDevice;
    case S_IFCHR:
        return DirectoryEntryType::CharacterDevice;
    case S_IFIFO:
        return DirectoryEntryType::Fifo;
    case S_IFSOCK:
        return DirectoryEntryType::Socket;
    default:
        return DirectoryEntryType::Unknown;
    }
}

} // namespace

QDateTime toDateTime(FileTime time)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count());
}

bool FileAttributes::isDirectory() const
{
    return S_ISDIR(mode);
}

bool FileAttributes::isRegularFile() const
{
    return S_ISREG(mode);
}

bool FileAttributes::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

bool FileAttributes::isImmutable() const
{
    return attributes & STATX_ATTR_IMMUTABLE;
}

bool FileAttributes::isAppendOnly() const
{
    return attributes & STATX_ATTR_APPEND;
}

bool FileAttributes::isCompressed() const
{
    return attributes & STATX_ATTR_COMPRESSED;
}

bool FileAttributes::isNoDump() const
{
    return attributes & STATX_ATTR_NODUMP;
}

bool FileAttributes::isEncrypted() const
{
    return attributes & STATX_ATTR_ENCRYPTED;
}

bool FileAttributes::isAutomount() const
{
    return attributes & STATX_ATTR_AUTOMOUNT;
}

bool FileAttributes::isMountRoot() const
{
    return attributes & STATX_ATTR_MOUNT_ROOT;
}

FileAttributes statAttributes(const QString& path, bool followLinks)
{
    struct statx info;
    const QByteArray encoded = QFile::encodeName(path);
    // An empty path names no item (and must not become "the current folder" through AT_EMPTY_PATH).
    if (encoded.isEmpty())
        throw SystemError::file(ENOENT, path, false);
    if (statxAt(AT_FDCWD, encoded, followLinks, info) != 0)
        throw SystemError::file(errno, path, false);
    return fromStatx(info);
}

FileAttributes statAttributesAt(int dirFd, const QByteArray& name, bool followLinks)
{
    struct statx info;
    if (statxAt(dirFd, name, followLinks, info) != 0)
        throw SystemError::file(errno, pathAt(dirFd, name), false);
    return fromStatx(info);
}

QByteArray readSymbolicLinkAt(int dirFd, const QByteArray& name)
{
    // readlink does not say whether it truncated: a result that fills the buffer is read again larger.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlinkat(dirFd, name.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            throw SystemError::file(errno, pathAt(dirFd, name), false);
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        if (size_t(buffer.size()) >= maximumLinkLength)
            throw SystemError::file(ENAMETOOLONG, pathAt(dirFd, name), false);
        buffer.resize(buffer.size() * 2);
    }
}

QString readSymbolicLink(const QString& path)
{
    return QFile::decodeName(readSymbolicLinkAt(AT_FDCWD, QFile::encodeName(path)));
}

QString pathOfDescriptor(int fd)
{
    if (fd < 0)
        return {};
    try {
        return QFile::decodeName(readSymbolicLinkAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(fd)));
    } catch (const SystemError&) {
        return {};
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release()
{
    return std::exchange(m_fd, -1);
}

void FileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

QString DirectoryEntry::fileName() const
{
    return QFile::decodeName(name);
}

DirectoryRecordReader::Status DirectoryRecordReader::next(Record& record)
{
    if (m_offset == m_length)
        return Status::End;
    const size_t remaining = m_length - m_offset;
    if (remaining < recordHeaderSize)
        return Status::Malformed;
    const char* const start = m_buffer + m_offset;
    uint16_t recordLength;
    std::memcpy(&recordLength, start + recordLengthOffset, sizeof recordLength);
    // A record holds its header and a name of at least one byte with its NUL, within the buffer.
    if (recordLength < recordHeaderSize + 2 || recordLength > remaining)
        return Status::Malformed;
    const char* const name = start + recordHeaderSize;
    const char* const terminator
        = static_cast<const char*>(std::memchr(name, 0, size_t(recordLength) - recordHeaderSize));
    if (!terminator || terminator == name)
        return Status::Malformed;
    std::memcpy(&record.inode, start + recordInodeOffset, sizeof record.inode);
    record.type = static_cast<unsigned char>(start[recordTypeOffset]);
    record.name = name;
    record.nameLength = size_t(terminator - name);
    m_offset += recordLength;
    return Status::Record;
}

DirectoryEnumerator::DirectoryEnumerator(const QString& path, Option option)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    , m_path(path)
    , m_option(option)
{
    if (!m_fd.isValid())
        throw SystemError::file(errno, path, false);
}

DirectoryEnumerator::DirectoryEnumerator(int dirFd, const QByteArray& name, Option option)
    : m_fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW))
    , m_option(option)
{
    m_path = pathAt(dirFd, name);
    if (!m_fd.isValid())
        throw SystemError::file(errno, m_path, false);
}

DirectoryEnumerator::~DirectoryEnumerator() = default;

void DirectoryEnumerator::fillEntry(DirectoryEntry& entry, unsigned char type) const
{
    entry.type = entryTypeFromDirent(type);
    if (m_option == Option::StatEntries) {
        struct statx info;
        if (statxAt(m_fd.get(), entry.name, false, info) == 0) {
            entry.attributes = fromStatx(info);
            entry.type = entryTypeFromMode(entry.attributes->mode);
        } else {
            entry.statError = errno;
        }
    } else if (entry.type == DirectoryEntryType::Unknown) {
        struct stat info;
        if (::fstatat(m_fd.get(), entry.name.constData(), &info, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0)
            entry.type = entryTypeFromMode(info.st_mode);
        else
            entry.statError = errno;
    }
}

std::vector<DirectoryEntry> DirectoryEnumerator::nextBatch()
{
    std::vector<DirectoryEntry> entries;
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    while (entries.empty() && !m_atEnd) {
        const long length = ::syscall(SYS_getdents64, m_fd.get(), m_buffer.get(), bufferSize);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::file(errno, m_path, false);
        }
        if (length == 0) {
            m_atEnd = true;
            break;
        }
        // Counted first, so that the entries are built in place and never moved.
        DirectoryRecordReader::Record record;
        size_t records = 0;
        for (DirectoryRecordReader counter(m_buffer.get(), size_t(length));
             counter.next(record) == DirectoryRecordReader::Status::Record;)
            ++records;
        entries.reserve(records);
        DirectoryRecordReader reader(m_buffer.get(), size_t(length));
        for (;;) {
            const DirectoryRecordReader::Status status = reader.next(record);
            if (status == DirectoryRecordReader::Status::End)
                break;
            if (status == DirectoryRecordReader::Status::Malformed) {
                throw SystemError(SystemError::cocoaDomain, SystemError::FileReadCorruptFile,
                    QStringLiteral("The folder “%1” couldn’t be read because the file system "
                                   "returned a malformed listing.")
                        .arg(QFileInfo(m_path).fileName()),
                    m_path, EIO);
            }
            if (record.name[0] == '.'
                && (record.nameLength == 1 || (record.nameLength == 2 && record.name[1] == '.')))
                continue;
            DirectoryEntry& entry = entries.emplace_back();
            entry.name = QByteArray(record.name, qsizetype(record.nameLength));
            entry.inode = record.inode;
            fillEntry(entry, record.type);
        }
    }
    return entries;
}

std::vector<DirectoryEntry> DirectoryEnumerator::readAll()
{
    std::vector<DirectoryEntry> all;
    for (;;) {
        std::vector<DirectoryEntry> batch = nextBatch();
        if (batch.empty())
            return all;
        if (all.empty())
            all = std::move(batch);
        else
            all.insert(
                all.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
}
