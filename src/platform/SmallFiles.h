#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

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

// Keeps the file at `path` beside it as "<path>.corrupt" (or ".corrupt-2", ...) before it is
// replaced; a hard link where the file system allows, so that even a file we cannot read is kept
// whole. Answers the copy's path, or nothing when no copy could be made.
std::optional<QString> keepCorruptCopy(const QString& path);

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
