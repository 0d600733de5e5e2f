#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// A failed request to a device's file service, with the service's own error code.
class AfcError : public std::exception
{
public:
    // The file service's code for an item that does not exist.
    static constexpr int objectNotFound = 8;
    // The file service's code for an item that is there already.
    static constexpr int objectExists = 16;

    AfcError(int code, QString operation, QString path);

    int code() const { return m_code; }
    bool isNoSuchObject() const { return m_code == objectNotFound; }
    const QString& path() const { return m_path; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_code;
    QString m_path;
    std::string m_what;
};

// An item's attributes as the file service gives them: "st_ifmt" ("S_IFDIR", "S_IFLNK", "S_IFREG"),
// "st_size" (decimal bytes), "st_mtime" and "st_birthtime" (decimal nanoseconds since 1970 UTC).
using AfcAttributes = QMap<QString, QString>;

// A file open on a device. Closed when destroyed. One thread at a time.
class AfcFile
{
public:
    virtual ~AfcFile() = default;
    // Up to `maxBytes` bytes; empty at the end of the file.
    virtual QByteArray read(qint64 maxBytes) = 0;
    // Writes all of `bytes` or throws.
    virtual void write(const QByteArray& bytes) = 0;
};

enum class AfcFileMode {
    read,
    // Created, or emptied when it exists: callers make sure it does not.
    write
};

// The file service of one connected iOS device. Calls block on the device: never call them on the
// GUI thread. Implementations are safe to call from several threads.
class AfcClient
{
public:
    virtual ~AfcClient() = default;

    // The names in a folder, "." and ".." included.
    virtual QStringList contentsOfDirectory(const QString& path) = 0;
    virtual AfcAttributes fileInfo(const QString& path) = 0;
    // The service's facts of the whole device: "FSTotalBytes" and "FSFreeBytes" (decimal bytes of
    // its data volume), "Model", "FSBlockSize"...
    virtual AfcAttributes deviceInfo() = 0;
    virtual void makeDirectory(const QString& path) = 0;
    // A file or an empty folder.
    virtual void removePath(const QString& path) = 0;
    // An item and, for a folder, everything in it.
    virtual void removePathAndContents(const QString& path) = 0;
    // Moves an item on the device. An item at `to` is replaced: callers check first.
    virtual void renamePath(const QString& from, const QString& to) = 0;
    // Sets the item's modification time, in nanoseconds since 1970 UTC.
    virtual void setModificationTime(const QString& path, uint64_t nanoseconds) = 0;
    virtual std::unique_ptr<AfcFile> openFile(const QString& path, AfcFileMode mode) = 0;
};
