/*
 * Wraps the Linux calls for attributes, links, times, folder listings and save targets, and
 * converts between the bytes of file names and QString text. A path given as text passes through
 * encodedFileName on its way to a system call, and names coming back pass through decodedFileName,
 * so a name that is not UTF-8 still reaches the same item. A listing runs from readRecords, which
 * fills the enumerator's one buffer, through forEachRecord and DirectoryRecordReader, which check
 * the records, to nextBatch or visitEntries. These two share the buffer and the position in the
 * folder, so entries taken by one are not seen by the other. Errors mostly leave as SystemError,
 * while helpers returning an optional or an empty string swallow them.
 */
#include "platform/FileSystem.h"

#include "platform/DirectoryHashRanges.h"
#include "platform/HandedFolderRead.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Asking for the birth time does not guarantee it: the kernel reports in stx_mask what it really
// filled, and fromStatx tests that.
constexpr unsigned int statxMask = STATX_BASIC_STATS | STATX_BTIME;
// A link target longer than this is not a path any call could use.
constexpr size_t maximumLinkLength = 1 << 20;

// The offsets of struct linux_dirent64's fields: the records are read byte-wise, as a malformed
// record need not be aligned.
constexpr size_t recordInodeOffset = 0;
constexpr size_t recordLengthOffset = 16;
constexpr size_t recordTypeOffset = 18;
// 8 bytes of inode, 8 of offset, 2 of length and 1 of type: the name follows directly, without
// padding.
constexpr size_t recordHeaderSize = 19;
// The least a bounded look asks of the kernel at a time: room for many records of the longest name.
constexpr size_t minimumBoundedRead = 32 * 1024;
// Ties the hand-written offsets to the C library's struct, so a platform with another layout fails
// to build instead of reading names from the wrong byte.
static_assert(offsetof(struct dirent64, d_name) == recordHeaderSize);
static_assert(offsetof(struct dirent64, d_reclen) == recordLengthOffset);
static_assert(offsetof(struct dirent64, d_type) == recordTypeOffset);

FileTime fileTime(const struct statx_timestamp& timestamp)
{
    // The nanoseconds count forward even before 1970: -1 s with 750000000 ns is a quarter of a
    // second before the epoch.
    return FileTime(std::chrono::seconds(timestamp.tv_sec) + std::chrono::nanoseconds(timestamp.tv_nsec));
}

FileAttributes fromStatx(const struct statx& info)
{
    FileAttributes attributes;
    attributes.size = info.stx_size;
    // stx_blocks counts units of 512 bytes whatever the file system's own block size; a sparse
    // file can occupy less than its size.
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
    // Without the bit the field holds no time, and `created` stays empty instead of reading as
    // 1970.
    if (info.stx_mask & STATX_BTIME)
        attributes.created = fileTime(info.stx_btime);
    attributes.attributes = info.stx_attributes;
    // A flag clear in `attributes` means "not set" only where this mask has its bit; elsewhere the
    // file system does not report it.
    attributes.attributesMask = info.stx_attributes_mask;
    return attributes;
}

// The path for messages about `name` in the folder `dirFd`.
QString pathAt(int dirFd, const QByteArray& name)
{
    // A failed lookup cannot loop: pathOfDescriptor reads its /proc link relative to AT_FDCWD, and
    // when readSymbolicLinkAt comes back here for that message, no further descriptor is looked
    // up.
    const QString folder = dirFd == AT_FDCWD ? QString() : pathOfDescriptor(dirFd);
    if (name.isEmpty())
        return folder;
    if (folder.isEmpty())
        return decodedFileName(name);
    return folder + QLatin1Char('/') + decodedFileName(name);
}

// Returns statx's own result: `info` is meaningful only after 0, and after -1 errno holds the
// reason, which each caller turns into an exception, an empty optional or an entry's statError.
int statxAt(int dirFd, const QByteArray& name, bool followLinks, struct statx& info)
{
    int flags = AT_NO_AUTOMOUNT;
    if (!followLinks)
        flags |= AT_SYMLINK_NOFOLLOW;
    // With this flag an empty name describes `dirFd` itself. Callers passing AT_FDCWD have to turn
    // an empty path away first.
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
    // Covers DT_UNKNOWN, which some file systems give for each entry. Unknown is what makes the
    // enumerator fall back to a stat, so an unfamiliar value must not be mapped to a real type
    // here.
    default:
        return DirectoryEntryType::Unknown;
    }
}

DirectoryEntryType entryTypeFromMode(uint32_t mode)
{
    // S_IFMT strips the permission bits: 0100644 becomes 0100000, which is S_IFREG.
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
    // Drops what is finer than a millisecond, rounding toward zero: 1999.6 ms becomes 1999. A time
    // that went through QDateTime therefore need not equal the FileTime it came from.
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

// True only for attributes taken without following links, since a followed stat describes the item
// at the end of the link.
bool FileAttributes::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

// Like the flag tests below, false both when the flag is clear and when the file system does not
// report it; `attributesMask` tells the two apart.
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
    const QByteArray encoded = encodedFileName(path);
    // An empty path names no item (and must not become "the current folder" through AT_EMPTY_PATH).
    if (encoded.isEmpty())
        throw SystemError::file(ENOENT, path, false);
    if (statxAt(AT_FDCWD, encoded, followLinks, info) != 0)
        throw SystemError::file(errno, path, false);
    return fromStatx(info);
}

std::optional<FileAttributes> statAttributesIfAny(const QString& path, bool followLinks)
{
    struct statx info;
    const QByteArray encoded = encodedFileName(path);
    // The empty path has to be caught before the call, as in statAttributes, or the current
    // folder's attributes would come back for it.
    if (encoded.isEmpty() || statxAt(AT_FDCWD, encoded, followLinks, info) != 0)
        return std::nullopt;
    return fromStatx(info);
}

bool pathIsRegularFile(const QString& path)
{
    const std::optional<FileAttributes> attributes = statAttributesIfAny(path);
    return attributes && attributes->isRegularFile();
}

bool pathIsFolder(const QString& path)
{
    const std::optional<FileAttributes> attributes = statAttributesIfAny(path);
    return attributes && attributes->isDirectory();
}

QString canonicalFilePath(const QString& path)
{
    const QByteArray encoded = encodedFileName(path);
    if (encoded.isEmpty())
        return {};
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free and not delete; the pointer does so even if the decoding throws.
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(encoded.constData(), nullptr), &std::free);
    return resolved ? decodedFileName(resolved.get()) : QString();
}

void setModificationTime(const QString& path, std::optional<FileTime> time)
{
    const QByteArray encoded = encodedFileName(path);
    if (encoded.isEmpty())
        throw SystemError::file(ENOENT, path, true);
    // Index 0 is the access time and index 1 the modification time. For UTIME_OMIT and UTIME_NOW
    // the kernel ignores tv_sec, so the zeros left there do no harm.
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    if (time) {
        const auto since = time->time_since_epoch();
        // Rounds down, not toward zero, to keep tv_nsec within 0 to 999999999. A quarter of a
        // second before 1970 becomes -1 s and 750000000 ns; truncating would give 0 s and
        // -250000000 ns, which utimensat rejects.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
        times[1].tv_sec = seconds.count();
        times[1].tv_nsec = long((since - seconds).count());
    } else {
        times[1].tv_nsec = UTIME_NOW;
    }
    if (::utimensat(AT_FDCWD, encoded.constData(), times, 0) != 0)
        throw SystemError::file(errno, path, true);
}

FileAttributes statAttributesAt(int dirFd, const QByteArray& name, bool followLinks)
{
    struct statx info;
    // Unlike in statAttributes an empty name goes through, as it stands for the open folder.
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
        // Only a result shorter than the buffer is surely whole. No NUL is written after it, so
        // the returned length is the one mark of its end.
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        // Doubling from 4096 reaches the limit of 1048576 after eight rounds; a target that still
        // fills the buffer then is reported as too long.
        if (size_t(buffer.size()) >= maximumLinkLength)
            throw SystemError::file(ENAMETOOLONG, pathAt(dirFd, name), false);
        buffer.resize(buffer.size() * 2);
    }
}

QString readSymbolicLink(const QString& path)
{
    return decodedFileName(readSymbolicLinkAt(AT_FDCWD, encodedFileName(path)));
}

QString pathOfDescriptor(int fd)
{
    if (fd < 0)
        return {};
    try {
        // Fit for messages rather than for opening again: the kernel adds " (deleted)" for a
        // removed item, and a pipe or socket shows no path at all.
        return decodedFileName(readSymbolicLinkAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(fd)));
    } catch (const SystemError&) {
        return {};
    }
}

std::optional<mode_t> processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        // The value is octal. From "Umask:" followed by a tab and 0022, cutting six characters and
        // trimming leaves 0022, which reads as 18, or 022.
        const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok && value <= 0777)
            return mode_t(value);
    }
    return std::nullopt;
}

// Takes the descriptor out of `other` before closing the one held here, so ownership moves and no
// descriptor ends up with two owners.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

// The caller becomes responsible for closing the returned descriptor; the destructor then has
// nothing left to close.
int FileDescriptor::release()
{
    return std::exchange(m_fd, -1);
}

// Owns `fd` from here on. It must not be the descriptor already held, which would be closed and
// its number kept.
void FileDescriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// These values also occur as the second half of ordinary characters: U+1F480 is D83D DC80 in
// UTF-16. The test alone therefore does not prove a kept byte; the character before it must not be
// a high surrogate.
bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

namespace {

// Added to a byte from 0x80 to 0xFF this gives U+DC80 to U+DCFF. Bytes below 0x80 are ASCII and
// never kept this way.
constexpr char16_t escapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
int utf8SequenceLength(const unsigned char* bytes, qsizetype at, qsizetype size)
{
    // `at` must lie below `size`. An ASCII byte also gives 0, so decodedFileName steps over those
    // before asking.
    const unsigned char lead = bytes[at];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF; both
    // fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed to exclude overlong forms and surrogates. ED B2 80,
        // which would spell U+DC80, is thus kept as three separate bytes and cannot be confused
        // with the single byte 80.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid: in a name ending in E2 82 both bytes
    // are kept, one at a time.
    if (at + length > size)
        return 0;
    if (bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF)
            return 0;
    }
    return length;
}

// Qt's URL coding changes these: an escaped byte becomes U+FFFD, and a non-character outside the
// first plane (U+1FFFE, U+10FFFF...) comes back as two lone surrogates.
bool needsOwnURLCoding(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // The second half of an ordinary pair can match here too. That only sends the path through
        // the percent-encoding, which keeps it as well, since encodedFileName tells pairs from
        // kept bytes.
        if (isEscapedByte(c.unicode()) || QChar::isNonCharacter(c.unicode()))
            return true;
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()
            && QChar::isNonCharacter(QChar::surrogateToUcs4(c, path.at(i + 1))))
            return true;
    }
    return false;
}

} // namespace

QString decodedFileName(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text;
    qsizetype run = 0; // start of the valid bytes not yet in `text`
    qsizetype at = 0;
    // Valid stretches are converted in one go, and only a bad byte ends a stretch. For the bytes
    // 61 FF 62, FF at index 1 adds "a" and U+DCFF and sets `run` to 2; the "b" is added after the
    // loop.
    while (at < size) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        if (const int length = utf8SequenceLength(data, at, size)) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + run, at - run);
        text += QChar(char16_t(escapeBase + data[at]));
        // Only the one bad byte is skipped, as the next may start a valid sequence.
        run = ++at;
    }
    // A bad byte leaves `run` at 1 or more, so 0 means the whole name is valid UTF-8, or empty.
    if (run == 0)
        return QString::fromUtf8(bytes);
    text += QString::fromUtf8(bytes.constData() + run, size - run);
    return text;
}

QByteArray encodedFileName(const QString& text)
{
    const auto hasEscape
        = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isEscapedByte(c.unicode()); });
    if (!hasEscape)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A lone low surrogate: a high one before it would make it half of a character.
        if (isEscapedByte(c) && !(i > 0 && text.at(i - 1).isHighSurrogate())) {
            // Writes out the ordinary text before the kept byte, then the byte itself: "a",
            // U+DCFF, "b" gives 61 FF 62 again. Converting the lone surrogate with toUtf8 would
            // lose the byte.
            bytes += QStringView(text).mid(start, i - start).toUtf8();
            bytes += char(c - escapeBase);
            start = i + 1;
        }
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}

// For display only: different names can come out the same, and the result no longer leads back to
// the file's bytes.
QString displayedFileName(const QString& text)
{
    QString shown = text;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isEscapedByte(shown.at(i).unicode()) && !(i > 0 && shown.at(i - 1).isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QUrl localFileURL(const QString& path)
{
    if (!needsOwnURLCoding(path) || !path.startsWith(u'/'))
        return QUrl::fromLocalFile(path);
    // Sets up the scheme with a plain path first; the encoded path then replaces it.
    QUrl url = QUrl::fromLocalFile(QStringLiteral("/"));
    // Slashes stay as separators while a literal "%" becomes "%25", so the byte FF, written "%FF",
    // cannot be mistaken for a name holding those three characters.
    url.setPath(QString::fromLatin1(encodedFileName(path).toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString decodedURLPath(const QUrl& url)
{
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (!encoded.contains(u'%'))
        return url.path();
    // Goes back to bytes before making text, so "%FF" becomes U+DCFF and not U+FFFD.
    return decodedFileName(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

// The two setPath calls read "%" differently: the default mode takes it literally, as plain text
// needs, while TolerantMode reads the escapes just made. In the default mode "%FF" would turn into
// "%25FF".
void setDecodedURLPath(QUrl& url, const QString& path)
{
    if (!needsOwnURLCoding(path))
        url.setPath(path);
    else
        url.setPath(QString::fromLatin1(encodedFileName(path).toPercentEncoding("/")), QUrl::TolerantMode);
}

QString localFilePath(const QUrl& url)
{
    // A URL with a host needs Qt's own form, which keeps the host in the path; the short cuts
    // below look at the path alone.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return url.toLocalFile();
    const QString encoded = url.path(QUrl::FullyEncoded);
    // Without an escape the encoded path is the path itself; a batch reads thousands of these.
    if (!encoded.contains(u'%'))
        return encoded;
    return decodedFileName(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

QString DirectoryEntry::fileName() const
{
    return decodedFileName(name);
}

DirectoryRecordReader::Status DirectoryRecordReader::next(Record& record)
{
    // Only a walk landing exactly on the end is a clean finish; leftover bytes too few for a
    // header count as malformed.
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
    // An empty name is refused, as is one whose NUL does not come before the record ends.
    if (!terminator || terminator == name)
        return Status::Malformed;
    std::memcpy(&record.inode, start + recordInodeOffset, sizeof record.inode);
    record.type = static_cast<unsigned char>(start[recordTypeOffset]);
    // Points into the caller's buffer, so the record is valid only until that buffer is filled
    // again.
    record.name = name;
    record.nameLength = size_t(terminator - name);
    // Steps by the stated length, which includes padding: a three-byte name needs 19 + 3 + 1 = 23
    // bytes and usually takes 24. After a malformed record the offset stays, so a further call
    // reports the same again.
    m_offset += recordLength;
    return Status::Record;
}

DirectoryEnumerator::DirectoryEnumerator(const QString& path, Option option)
    : m_fd(::open(encodedFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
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

// The two descriptors have separate jobs: `records` supplies the listing, while `folder` serves
// fd() and the stats of entries that come without a type.
DirectoryEnumerator::DirectoryEnumerator(FileDescriptor folder, FileDescriptor records, const QString& path)
    : m_fd(std::move(folder))
    , m_records(std::move(records))
    , m_path(path)
    , m_option(Option::None)
{ }

std::unique_ptr<DirectoryEnumerator> DirectoryEnumerator::inRanges(const QString& path)
{
    auto enumerator = std::make_unique<DirectoryEnumerator>(path);
    const int ranges = DirectoryHashRanges::rangesFor(enumerator->fd(), QThread::idealThreadCount());
    // Falls back to the plain read when one range is enough or no stream could be started;
    // m_records then stays invalid and readRecords asks the kernel itself.
    if (ranges > 1) {
        if (const int stream = DirectoryHashRanges::startStream(enumerator->fd(), ranges); stream >= 0)
            enumerator->m_records.reset(stream);
    }
    return enumerator;
}

DirectoryEnumerator::~DirectoryEnumerator() = default;

void DirectoryEnumerator::fillEntry(DirectoryEntry& entry, unsigned char type) const
{
    entry.type = entryTypeFromDirent(type);
    // A stat's type replaces the listed one. If the stat fails, the listed type stays and only
    // statError is set, so an item removed since the listing still appears, with vanished() true.
    if (m_option == Option::StatEntries) {
        struct statx info;
        if (statxAt(m_fd.get(), entry.name, false, info) == 0) {
            entry.attributes = fromStatx(info);
            entry.type = entryTypeFromMode(entry.attributes->mode);
        } else {
            entry.statError = errno;
        }
    } else if (entry.type == DirectoryEntryType::Unknown && m_option != Option::NamesOnly) {
        entry.statError = statEntryType(entry.name.constData(), entry.type);
    }
}

int DirectoryEnumerator::statEntryType(const char* name, DirectoryEntryType& type) const
{
    struct stat info;
    if (::fstatat(m_fd.get(), name, &info, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return errno;
    type = entryTypeFromMode(info.st_mode);
    return 0;
}

size_t DirectoryEnumerator::readRecords(size_t wanted)
{
    // Allocated on the first read and left uninitialised, as only the bytes a read reported are
    // looked at afterwards.
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    if (m_records.isValid())
        return readHandedRecords();
    // Once the end was seen the kernel is not asked again; later calls return 0.
    while (!m_atEnd) {
        const long length
            = ::syscall(SYS_getdents64, m_fd.get(), m_buffer.get(), std::min(wanted, bufferSize));
        if (length < 0) {
            // A signal interrupted the call before it handed over records, so it is simply
            // repeated.
            if (errno == EINTR)
                continue;
            throw SystemError::file(errno, m_path, false);
        }
        if (length == 0)
            m_atEnd = true;
        return size_t(length);
    }
    return 0;
}

size_t DirectoryEnumerator::readHandedRecords()
{
    static_assert(HandedFolderRead::largestBatch <= bufferSize);
    if (m_atEnd)
        return 0;
    // The reader may go before the end of its stream.
    const auto readFully = [this](void* into, size_t size) {
        if (!HandedFolderRead::readFully(m_records.get(), into, size))
            throw SystemError::file(errno, m_path, false);
    };
    // The stream is a series of batches, each a 32-bit length and then that many bytes of records.
    // Length 0 ends it, and failedWord announces an errno in place of a batch.
    uint32_t length = 0;
    readFully(&length, sizeof length);
    if (length == HandedFolderRead::failedWord) {
        uint32_t error = 0;
        readFully(&error, sizeof error);
        throw SystemError::file(int(error), m_path, false);
    }
    // Has to precede the read into m_buffer, which holds bufferSize bytes; the assertion above
    // makes this limit fit.
    if (length > HandedFolderRead::largestBatch)
        throwMalformed();
    readFully(m_buffer.get(), length);
    if (length == 0) {
        // Must go with the reset: without a valid m_records, readRecords turns to the folder
        // descriptor, and only this flag stops it from listing the folder over again.
        m_atEnd = true;
        m_records.reset();
    }
    return length;
}

void DirectoryEnumerator::throwMalformed() const
{
    throw SystemError(SystemError::cocoaDomain, SystemError::FileReadCorruptFile,
        QStringLiteral("The folder “%1” couldn’t be read because the file system "
                       "returned a malformed listing.")
            .arg(QFileInfo(m_path).fileName()),
        m_path, EIO);
}

template <typename Visit> bool DirectoryEnumerator::forEachRecord(size_t length, Visit&& visit) const
{
    DirectoryRecordReader reader(m_buffer.get(), length);
    DirectoryRecordReader::Record record;
    for (;;) {
        const DirectoryRecordReader::Status status = reader.next(record);
        if (status == DirectoryRecordReader::Status::End)
            return true;
        // Records before the bad one were already handed to `visit` when this throws.
        if (status == DirectoryRecordReader::Status::Malformed)
            throwMalformed();
        // Compares the length too, so names such as "..." or ".a" are kept.
        const bool dotOrDotDot = record.name[0] == '.'
            && (record.nameLength == 1 || (record.nameLength == 2 && record.name[1] == '.'));
        if (!dotOrDotDot && !visit(record))
            return false;
    }
}

// A large folder's listing makes one of these per entry: what is not about every entry stays out.
static_assert(sizeof(DirectoryEntry) <= 64);

std::vector<DirectoryEntry> DirectoryEnumerator::nextBatch()
{
    std::vector<DirectoryEntry> entries;
    // A batch may hold nothing but "." and "..". Returning it empty would tell the caller that the
    // folder had ended, so the next one is read.
    while (entries.empty()) {
        const size_t length = readRecords();
        if (length == 0)
            break;
        // Counted first, so that the entries are built in place and never moved.
        DirectoryRecordReader::Record record;
        size_t records = 0;
        // The count includes "." and "..", so it may reserve slightly too much. It stops quietly
        // at a malformed record; forEachRecord meets the same one and throws.
        for (DirectoryRecordReader counter(m_buffer.get(), length);
             counter.next(record) == DirectoryRecordReader::Status::Record;)
            ++records;
        entries.reserve(records);
        forEachRecord(length, [&](const DirectoryRecordReader::Record& each) {
            DirectoryEntry& entry = entries.emplace_back();
            // Copies the name, because the next read overwrites the buffer.
            entry.name = QByteArray(each.name, qsizetype(each.nameLength));
            entry.inode = each.inode;
            fillEntry(entry, each.type);
            return true;
        });
    }
    return entries;
}

DirectoryEnumerator::VisitEnd DirectoryEnumerator::visitEntries(
    const std::function<bool(QByteArrayView name, DirectoryEntryType type)>& visit, qsizetype limit)
{
    // Counts entries handed over across batches. The limit is checked only between batches, so
    // `visit` can get more than `limit`: with a limit of 100, a batch of 1000 records is still
    // passed on whole.
    qsizetype seen = 0;
    for (;;) {
        // A bounded look asks the kernel for about as many records as it has left to see (a short
        // name's record takes 24 to 40 bytes): the kernel's work goes with the records it hands over.
        const size_t wanted = limit < 0
            ? bufferSize
            : size_t(std::clamp(limit - seen, qsizetype(0), qsizetype(bufferSize / 32))) * 32;
        // With 5000 entries left this asks for 160000 bytes; with 100 left, 3200 is raised to
        // 32768. Clamping the count to 8192 before multiplying keeps a huge limit from
        // overflowing.
        const size_t length = readRecords(std::max(wanted, minimumBoundedRead));
        if (length == 0)
            return VisitEnd::AllSeen;
        // Checked after the read, so that a folder holding exactly `limit` entries ends as
        // AllSeen. When the limit is reached, the batch just read is dropped.
        if (limit >= 0 && seen >= limit)
            return VisitEnd::LimitReached;
        const bool goOn = forEachRecord(length, [&](const DirectoryRecordReader::Record& record) {
            ++seen;
            DirectoryEntryType type = entryTypeFromDirent(record.type);
            // The record's name ends in a NUL, so the stat takes it as it is.
            if (type == DirectoryEntryType::Unknown && m_option != Option::NamesOnly)
                statEntryType(record.name, type);
            return visit(QByteArrayView(record.name, qsizetype(record.nameLength)), type);
        });
        // The rest of this batch is lost to later calls, which start with the next read.
        if (!goOn)
            return VisitEnd::Stopped;
    }
}

std::vector<DirectoryEntry> DirectoryEnumerator::readAll()
{
    std::vector<DirectoryEntry> all;
    for (;;) {
        std::vector<DirectoryEntry> batch = nextBatch();
        if (batch.empty())
            return all;
        // Takes over the first batch whole, so a folder that fits in one batch has no entries
        // moved.
        if (all.empty())
            all = std::move(batch);
        else
            all.insert(
                all.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
}

AtomicSaveTarget atomicSaveTarget(const QString& path)
{
    const QByteArray encoded = encodedFileName(path);
    struct stat own
    {
    };
    // lstat, so that a link is seen as a link. A missing item is fine to create; another error,
    // such as a folder that may not be searched, becomes the refusal.
    if (::lstat(encoded.constData(), &own) != 0) {
        if (errno == ENOENT)
            return {path, false, std::nullopt};
        return {path, false, QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (S_ISREG(own.st_mode))
        return {path, true, std::nullopt};
    if (!S_ISLNK(own.st_mode))
        return {path, true, QStringLiteral("it is not a regular file")};
    // The whole chain of links resolved: the item at its end must be a regular file.
    char* resolved = ::realpath(encoded.constData(), nullptr);
    if (!resolved)
        return {path, true,
            QStringLiteral("it is a link that leads nowhere (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    const QString target = decodedFileName(QByteArray(resolved));
    std::free(resolved);
    struct stat reached
    {
    };
    // The resolved path should no longer end in a link, so lstat is enough; if a link has taken
    // its place meanwhile, it is refused.
    if (::lstat(encodedFileName(target).constData(), &reached) != 0 || !S_ISREG(reached.st_mode))
        return {
            target, true, QStringLiteral("it is a link to “%1”, which is not a regular file").arg(target)};
    // Returns the resolved path, not the one given: renaming onto the link itself would replace
    // the link and leave the file it leads to unchanged.
    return {target, true, std::nullopt};
}
