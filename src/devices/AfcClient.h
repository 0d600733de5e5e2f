#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>

// A failed request to a device's file service, with the service's own error code.
class AfcError : public std::exception
{
public:
    // The file service's code for an item that does not exist.
    static constexpr int objectNotFound = 8;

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

// The file service of one connected iOS device. Calls block on the device: never call them on the
// GUI thread. Implementations are safe to call from several threads.
class AfcClient
{
public:
    virtual ~AfcClient() = default;

    // The names in a folder, "." and ".." included.
    virtual QStringList contentsOfDirectory(const QString& path) = 0;
    virtual AfcAttributes fileInfo(const QString& path) = 0;
};
