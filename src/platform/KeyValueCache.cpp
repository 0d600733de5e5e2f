/*
 * Keeps each value twice, in a hash in memory and in a file of its own. A lookup tries memory
 * first, then the file, and a value found there is put in memory for the next time. Storing
 * updates memory before the disk, so a failed write is only logged and the value stays readable
 * until memory is emptied. The lock covers the hash alone, never the file work, so a slow disk
 * does not block lookups that memory can answer.
 */
#include "platform/KeyValueCache.h"

#include "platform/AppIdentity.h"
#include "platform/SmallFiles.h"
#include "platform/Diagnostics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// The cache holds small values: sizes, dates, short texts.
constexpr qint64 maximumEntrySize = 1024 * 1024;

} // namespace

QString KeyValueCache::defaultDirectory(const QString& name)
{
    return AppIdentity::cacheDirectory() + QLatin1Char('/') + name;
}

KeyValueCache::KeyValueCache(QString directory, int memoryLimit)
    : m_directory(std::move(directory))
    , m_memoryLimit(memoryLimit)
{ }

QString KeyValueCache::fileFor(const QString& key) const
{
    // Hashing gives any key, even one with slashes, a valid name of fixed length. A digest
    // beginning "ab" goes in subfolder "ab", which spreads the files over at most 256 folders.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_directory + QLatin1Char('/') + QLatin1String(digest.left(2)) + QLatin1Char('/')
        + QLatin1String(digest);
}

std::optional<QByteArray> KeyValueCache::value(const QString& key)
{
    {
        std::lock_guard guard(m_lock);
        if (auto it = m_memory.constFind(key); it != m_memory.constEnd())
            return *it;
    }
    // A FIFO or a link put in the cache never holds the reader up.
    SmallFileLimits limits;
    limits.maxSize = maximumEntrySize;
    const SmallFileRead file = readSmallFile(fileFor(key), limits);
    if (file.outcome != SmallFileRead::Outcome::Read)
        return std::nullopt;
    // The file holds the key's length and text before the value, so a stray file is never misread.
    const QByteArray& contents = file.bytes;
    const QByteArray keyBytes = key.toUtf8();
    // The length counts UTF-8 bytes: key "size" gives "4\nsize\n", so in a file "4\nsize\n12" the
    // value starts at byte 7. setValue must write this same layout.
    const QByteArray header = QByteArray::number(keyBytes.size()) + '\n' + keyBytes + '\n';
    if (!contents.startsWith(header))
        return std::nullopt;
    QByteArray stored = contents.mid(header.size());
    std::lock_guard guard(m_lock);
    // A full memory is emptied whole rather than entry by entry; the dropped values can be read
    // from their files again.
    if (m_memory.size() >= m_memoryLimit)
        m_memory.clear();
    m_memory.insert(key, stored);
    return stored;
}

void KeyValueCache::setValue(const QString& key, const QByteArray& value)
{
    {
        std::lock_guard guard(m_lock);
        if (m_memory.size() >= m_memoryLimit)
            m_memory.clear();
        m_memory.insert(key, value);
    }
    const QString path = fileFor(key);
    // Drops the file name from the path, since QSaveFile does not create missing folders.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    const AtomicSaveTarget place = atomicSaveTarget(path);
    if (place.refusal) {
        writeDiagnostic(
            QStringLiteral("KeyValueCache.setValue: not writing %1: %2").arg(path, *place.refusal));
        return;
    }
    QSaveFile file(place.path);
    const QByteArray keyBytes = key.toUtf8();
    // The first step to fail ends the chain; without a commit, an earlier file for the key stays
    // as it was.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QByteArray::number(keyBytes.size()) + '\n' + keyBytes + '\n' + value) < 0
        || !file.commit()) {
        writeDiagnostic(QStringLiteral("KeyValueCache.setValue: ") + file.errorString());
    }
}

void KeyValueCache::remove(const QString& key)
{
    {
        std::lock_guard guard(m_lock);
        m_memory.remove(key);
    }
    // The file must go too, or the next value() would load it back into memory.
    QFile::remove(fileFor(key));
}

std::optional<qint64> KeyValueCache::integer(const QString& key)
{
    const std::optional<QByteArray> stored = value(key);
    if (!stored)
        return std::nullopt;
    bool ok = false;
    const qint64 number = stored->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

void KeyValueCache::setInteger(const QString& key, qint64 value)
{
    setValue(key, QByteArray::number(value));
}
