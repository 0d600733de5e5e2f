#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;

// Reading and replacing small files that other processes (or a sync tool) may change under us:
// the settings file and the shared cloud store. Any thread.

struct SmallFileRead
{
    enum class Outcome { Missing, Read, Unreadable };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    // Why it could not be read.
    QString error;
};

// Reads a regular file whole. Opens without blocking, so that a FIFO put in the file's place cannot
// hang the reader; a file larger than `maxSize` is unreadable.
SmallFileRead readSmallFile(const QString& path, qint64 maxSize = std::numeric_limits<qint64>::max());

// Opens `path` for reading only when it is a regular file, without waiting on a FIFO or device in its
// place; -1 otherwise (errno tells why). The caller closes the descriptor.
int openRegularFile(const QString& path, bool followLinks);

// How a file that arrived from anywhere (".hidden", a cache entry, a file's header) is read.
struct SmallFileLimits
{
    qint64 maxSize = 1024 * 1024;
    // A symbolic link in the file's place is refused instead of followed.
    bool followLinks = false;
    // A larger file gives its first `maxSize` bytes instead of being unreadable.
    bool prefixOnly = false;
};
// Like readSmallFile: never blocks on a FIFO or device, never reads more than `limits.maxSize` bytes
// even from a file that grows while it is read.
SmallFileRead readSmallFile(const QString& path, const SmallFileLimits& limits);

// Keeps the file at `path` beside it as "<path>.corrupt" (or ".corrupt-2", ...) before it is
// replaced; a hard link where the file system allows, so that even a file we cannot read is kept
// whole. Answers the copy's path, or nothing when no copy could be made.
std::optional<QString> keepCorruptCopy(const QString& path);

// Replaces the file at `path` (the regular file a link there points to) with `bytes` through a new
// file renamed into place, as atomicSaveTarget allows; a target that changes kind meanwhile is left
// alone. Keeps the old permissions, with owner read and write added when `ownerAccess`. Answers why
// it failed, nothing on success.
std::optional<QString> replaceFileContents(const QString& path, const QByteArray& bytes, bool ownerAccess);

// Puts `bytes` at `path` (its folder already made) through a new file, the owner's alone, written
// beside it and renamed into place, so that a reader sees the old file or the whole new one. Nothing
// waits for the disk: this is for caches, whose readers take a file cut short by a crash for a
// missing one. `prepare` is given the new file's descriptor before the rename (its attributes).
// Answers whether the file is in place.
bool writeCacheFile(
    const QString& path, const QByteArray& bytes, const std::function<void(int)>& prepare = {});

// An exclusive flock held for the object's life. On a lock file (created when missing) or on a
// folder itself, which adds no file to a folder that is shared with other machines.
class ExclusiveFileLock
{
public:
    enum class Kind { LockFile, Folder };
    explicit ExclusiveFileLock(const QString& path, Kind kind = Kind::LockFile);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // The errno that kept the lock from being taken; 0 when it is held.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// The system's text for an errno value.
QString errnoText(int error);

// One write of a store's file that others (processes, machines) write too: read the file as it is
// now, put this store's changes into it, and replace it atomically. Call with the store's lock held.
struct MergedFileWrite
{
    QString path;
    qint64 maxSize = std::numeric_limits<qint64>::max();
    // Starts the merge from the file's bytes; false when they are not in the store's form.
    std::function<bool(const QByteArray& bytes)> takeCurrent;
    // The new bytes: what `takeCurrent` took (or nothing) with the changes put in; nothing, after its
    // own diagnostic line, when they cannot be encoded.
    std::function<std::optional<QByteArray>()> merged;
    // Who writes, for the diagnostic lines ("UserDefaults.write"), and what it calls its file.
    QString writer;
    QString fileNoun;
    // Give the owner read and write access again when the replaced file lacked it.
    bool restoreOwnerAccess = false;
};

// A file that could not be read or is not in the store's form is kept beside it ("<file>.corrupt")
// first, and not replaced when no copy can be made. False, with a diagnostic line, when the file was
// not replaced.
bool writeMergedFile(const MergedFileWrite& write);

// The memory side of a key-value store kept in a small file: its values, the keys changed here and
// not written yet, and their write shortly after a change (changes close together become one write,
// one write at a time). Any thread.
class WriteBehindStore : public std::enable_shared_from_this<WriteBehindStore>
{
public:
    using Changes = QHash<QString, std::optional<QVariant>>;

    // Writes are scheduled on `queue`, `delay` after the first change.
    WriteBehindStore(DispatchQueue& queue, std::chrono::milliseconds delay);
    virtual ~WriteBehindStore() = default;
    WriteBehindStore(const WriteBehindStore&) = delete;
    WriteBehindStore& operator=(const WriteBehindStore&) = delete;

    mutable std::mutex mutex; // guards the fields below
    // The store's file; empty when there is none to write.
    QString path;
    QVariantMap values;
    // Keys changed here and not written yet (a removed key has no value).
    QSet<QString> dirty;

    // Call with `mutex` held: `key` changed in memory.
    void markChanged(const QString& key);
    // Writes the changed keys now. False when they could not be written: they are tried again with
    // the next write, unless the store moved to another file meanwhile.
    bool flush();

protected:
    // Puts `changes` into the file at `path`; called one at a time.
    virtual bool write(const QString& path, const Changes& changes) = 0;

private:
    DispatchQueue* m_queue;
    std::chrono::milliseconds m_delay;
    bool m_flushScheduled = false; // guarded by `mutex`
    std::mutex m_writeMutex; // one write of the file at a time
};
