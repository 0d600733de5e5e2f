#pragma once

#include "platform/OptionalApart.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

// Helpers for the file system, built on the Linux calls directly (statx, openat, getdents64).
// Failures throw SystemError in the Cocoa file domain (no such file, no permission, ...) with the
// errno kept as posixCode. Any thread may call them; one object is used by one thread at a time.

// Names and paths on Linux are bytes (any but NUL), text is characters. A byte that is not part of
// valid UTF-8 stays in the text as the lone surrogate U+DC80 plus the byte, so that every name comes
// back to the same bytes and two names never become one text. Every file-system call made for a
// path in text goes through encodedFileName.
QString decodedFileName(const QByteArray& bytes);
QByteArray encodedFileName(const QString& text);
// Whether the character is such a kept byte (U+DC80 to U+DCFF).
bool isEscapedByte(char16_t c);
// The text as a person sees it: each byte kept that way shows as U+FFFD.
QString displayedFileName(const QString& text);

// A path's file URL and back, keeping every byte of the path (a byte that is no UTF-8, and a
// Unicode non-character, is percent-encoded in the URL). The same as QUrl::fromLocalFile and
// toLocalFile for other paths.
QUrl localFileURL(const QString& path);
QString localFilePath(const QUrl& url);
// The path of a URL of any scheme in text and back, keeping every byte the same way (QUrl::path and
// setPath write U+FFFD for a byte that is no UTF-8, which names a look-alike).
QString decodedURLPath(const QUrl& url);
void setDecodedURLPath(QUrl& url, const QString& path);

// Where an atomic save of `path` (a new file renamed into place) may write. A rename puts a regular
// file in place of whatever was there, so only a regular file is written over: `path` itself when it
// is one or is missing, else the regular file a symbolic link there leads to (the link stays a link,
// as editors keep linked dotfiles). A link to anything else (a device, a FIFO, a folder, nothing)
// and any other kind of item is refused, with the reason.
struct AtomicSaveTarget
{
    QString path;
    bool exists = false;
    std::optional<QString> refusal;
};
AtomicSaveTarget atomicSaveTarget(const QString& path);

// A point in time with the nanoseconds the file system keeps.
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

QDateTime toDateTime(FileTime time);

// What statx tells of an item.
struct FileAttributes
{
    uint64_t size = 0;
    // Bytes the item occupies on disk (blocks × 512).
    uint64_t allocatedSize = 0;
    // File type and permission bits, as st_mode.
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t linkCount = 0;
    uint64_t inode = 0;
    // The device holding the item, and its parts.
    uint64_t device = 0;
    uint32_t deviceMajor = 0;
    uint32_t deviceMinor = 0;
    // The device a block or character special file stands for.
    uint64_t specialDevice = 0;
    FileTime accessed;
    FileTime modified;
    FileTime changed;
    // The birth time, where the file system keeps one.
    std::optional<FileTime> created;
    // STATX_ATTR_* flags, and the mask of those the file system supports.
    uint64_t attributes = 0;
    uint64_t attributesMask = 0;

    bool isDirectory() const;
    bool isRegularFile() const;
    bool isSymbolicLink() const;
    bool isImmutable() const;
    bool isAppendOnly() const;
    bool isCompressed() const;
    bool isNoDump() const;
    bool isEncrypted() const;
    // A point where an automounter would mount a file system (not triggered by our stat).
    bool isAutomount() const;
    // The root folder of a mount.
    bool isMountRoot() const;
};

// statAttributes follows a final symbolic link by default, as stat does; statAttributesAt does not,
// as it serves walks over a folder's entries. Neither triggers an automount.
FileAttributes statAttributes(const QString& path, bool followLinks = true);
// The same, none when the call fails (the item is missing or cannot be reached): for the checks that
// only ask whether an item is there and what it is.
std::optional<FileAttributes> statAttributesIfAny(const QString& path, bool followLinks = true);
// What the item at the path is, a final link followed (as QFileInfo::isFile and isDir, by the path's
// own bytes); false when there is none.
bool pathIsRegularFile(const QString& path);
bool pathIsFolder(const QString& path);
// The absolute path with every symbolic link, "." and ".." resolved, by the path's own bytes; empty
// when it names no item (as QFileInfo::canonicalFilePath, which would resolve a look-alike).
QString canonicalFilePath(const QString& path);
// `name` is relative to the open folder `dirFd` (raw bytes: names need not be UTF-8); an empty name
// stands for `dirFd` itself.
FileAttributes statAttributesAt(int dirFd, const QByteArray& name, bool followLinks = false);

// Sets an item's modification time (a final symbolic link is followed, as touch does); none is the
// current time. The access time stays. Throws SystemError.
void setModificationTime(const QString& path, std::optional<FileTime> time = std::nullopt);

// The target of a symbolic link, of any length Linux allows.
QString readSymbolicLink(const QString& path);
QByteArray readSymbolicLinkAt(int dirFd, const QByteArray& name);

// The path an open descriptor refers to (as /proc/self/fd shows it), for messages; empty when unknown.
QString pathOfDescriptor(int fd);

// The process's file creation mask, read without changing it (setting it to read it back would
// let another thread create a file under the wrong mask meanwhile); none where /proc cannot tell.
std::optional<mode_t> processUmask();

// An open descriptor, closed when the object goes.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.release())
    { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

enum class DirectoryEntryType {
    Unknown,
    Regular,
    Directory,
    SymbolicLink,
    BlockDevice,
    CharacterDevice,
    Fifo,
    Socket
};

// An entry's attributes once it was stat'ed, held apart: a folder's entries are mostly listed
// without a stat, and each then takes 56 bytes instead of 184 (a large folder's listing touches less
// than half the memory it did, its names counted).
using EntryAttributes = OptionalApart<FileAttributes>;

struct DirectoryEntry
{
    // The name as the file system keeps it: any bytes but '/' and NUL.
    QByteArray name;
    uint64_t inode = 0;
    DirectoryEntryType type = DirectoryEntryType::Unknown;
    // Filled when the enumerator was asked to stat its entries (never following a final link).
    EntryAttributes attributes;
    // The errno of a stat of this entry that failed; ENOENT when the item vanished after it was listed.
    int statError = 0;

    bool vanished() const { return statError == ENOENT; }
    QString fileName() const;
};

// Reads a folder's entries with getdents64 in large batches, without "." and "..". Entries whose
// type the file system does not give are resolved with a stat that does not follow links.
class DirectoryEnumerator
{
public:
    // `NamesOnly` never stats: an entry whose type the file system does not give stays Unknown
    // (a folder of network shares, where a stat waits on a server that may never answer).
    enum class Option { None = 0, StatEntries = 1, NamesOnly = 2 };

    // Opens the folder; throws SystemError when it cannot be opened or is not a folder.
    explicit DirectoryEnumerator(const QString& path, Option option = Option::None);
    // Opens the folder `name` in the open folder `dirFd`; a symbolic link there is not followed (ENOTDIR).
    DirectoryEnumerator(int dirFd, const QByteArray& name, Option option = Option::None);
    // The open folder `folder` at `path`, its records read from `records`, the stream of another
    // process's read of it (HandedFolderRead's, past its first words) instead of from the folder.
    DirectoryEnumerator(FileDescriptor folder, FileDescriptor records, const QString& path);
    // Opens the folder as the first form does; a large one whose file system allows it is read in
    // several ranges at once on threads of their own (DirectoryHashRanges), each batch in the order
    // its range gives it.
    static std::unique_ptr<DirectoryEnumerator> inRanges(const QString& path);
    ~DirectoryEnumerator();
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // The next batch of entries, empty at the end. Throws SystemError when reading fails or the
    // kernel hands back a malformed record.
    std::vector<DirectoryEntry> nextBatch();
    // Every remaining entry.
    std::vector<DirectoryEntry> readAll();

    // How `visitEntries` ended.
    enum class VisitEnd { AllSeen, Stopped, LimitReached };
    // Hands the remaining entries to `visit` one at a time without making a DirectoryEntry of each,
    // for looks over large folders that keep almost none of them: the name's bytes, valid only
    // during the call, and the type as nextBatch tells it (no attributes). Ends when `visit` returns
    // false, or when a further batch is there once `limit` entries (when not negative) were handed
    // over. Throws as nextBatch does.
    VisitEnd visitEntries(
        const std::function<bool(QByteArrayView name, DirectoryEntryType type)>& visit, qsizetype limit = -1);

    // The open folder, for the *At calls.
    int fd() const { return m_fd.get(); }
    const QString& path() const { return m_path; }

    // Bytes asked of the kernel at a time.
    static constexpr size_t bufferSize = 256 * 1024;

private:
    void fillEntry(DirectoryEntry& entry, unsigned char type) const;
    // The type of the entry `name` by a stat of it, the link itself, for a file system that gives
    // none: 0, or the errno of the stat, which leaves `type` as it was.
    int statEntryType(const char* name, DirectoryEntryType& type) const;
    // The next batch of the kernel's records into the buffer, at most `wanted` bytes of it: their
    // length, 0 at the end.
    size_t readRecords(size_t wanted = bufferSize);
    size_t readHandedRecords();
    [[noreturn]] void throwMalformed() const;
    // Hands each record of the buffer's first `length` bytes but "." and ".." to `visit` until it
    // returns false; whether every one was handed over.
    template <typename Visit> bool forEachRecord(size_t length, Visit&& visit) const;

    FileDescriptor m_fd;
    FileDescriptor m_records;
    QString m_path;
    Option m_option;
    std::unique_ptr<char[]> m_buffer;
    bool m_atEnd = false;
};

// Walks the records of one getdents64 buffer, checking every bound before it reads.
class DirectoryRecordReader
{
public:
    struct Record
    {
        uint64_t inode;
        unsigned char type;
        const char* name;
        size_t nameLength;
    };
    enum class Status { Record, End, Malformed };

    DirectoryRecordReader(const char* buffer, size_t length)
        : m_buffer(buffer)
        , m_length(length)
    { }
    Status next(Record& record);

private:
    const char* m_buffer;
    size_t m_length;
    size_t m_offset = 0;
};
