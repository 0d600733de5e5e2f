#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// A keyed cache of small values, in memory and on disk (one file per key under its folder, named
// by the key's SHA-256), so values survive a restart. Writes are atomic. Any thread.
class KeyValueCache
{
public:
    // A cache under the application's cache folder, in a subfolder of that name.
    static QString defaultDirectory(const QString& name = QStringLiteral("DefaultCache"));

    explicit KeyValueCache(QString directory, int memoryLimit = 20000);

    std::optional<QByteArray> value(const QString& key);
    void setValue(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Integer values, stored as decimal text; a value that is not one reads as none.
    std::optional<qint64> integer(const QString& key);
    void setInteger(const QString& key, qint64 value);

    const QString& directory() const { return m_directory; }

private:
    QString fileFor(const QString& key) const;

    QString m_directory;
    int m_memoryLimit;
    std::mutex m_lock;
    QHash<QString, QByteArray> m_memory;
};
