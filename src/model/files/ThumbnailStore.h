#pragma once

#include "platform/DispatchQueue.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The application's own on-disk cache of the thumbnails the desktop's shared cache (SharedThumbnails)
// has no place for: folder pictures, device files and icons, addressed by thumbnail name (the
// SHA-256 hex of an item's thumbnail key), under $XDG_CACHE_HOME/com.quenlith.arvenzo-pro/Thumbnails/v1:
// a subfolder named by the name's first two digits holds "<name>.thumb", a PNG image. Folder
// pictures carry the record of the children they show in the attribute
// "com.quenlith.arvenzo.thumbnail-sources".
//
// It keeps a byte budget, trimming least recently used files, and counts the claims of the item
// lists that show a name, so that a thumbnail on screen is never deleted. With the setting
// `cacheThumbnails` off, files go as soon as no list claims them.
//
// The claims, `isStored`, `load`, `store` and `forget` may be called from any thread. Every write,
// deletion, trim and size count runs on the serial queue `io()`; the methods marked "on io" must run
// there.
class ThumbnailStore
{
public:
    using Sources = QMap<QString, QString>;
    using Completion = std::function<void()>;

    struct Loaded
    {
        QImage image;
        std::optional<Sources> sources;
    };

    struct CacheEntry
    {
        QString path;
        QDateTime date;
        qint64 size = 0;
    };

    static constexpr qint64 defaultBudget = 1073741824;

    // A PNG is complete only when it ends with its IEND chunk: a file cut short is not a picture.
    static bool isCompletePng(const QByteArray& data);

    // The shared store over defaultRoot(), with the start-up pass.
    static ThumbnailStore& shared();

    // A store over `root` (none: it reads and writes nothing). With `runStartupPass` it trims or
    // purges the cache on `io()` at once, as the setting `cacheThumbnails` says.
    explicit ThumbnailStore(std::optional<QString> root = std::nullopt, qint64 budget = defaultBudget,
        bool runStartupPass = false);
    // Waits for what is queued on io().
    ~ThumbnailStore();
    ThumbnailStore(const ThumbnailStore&) = delete;
    ThumbnailStore& operator=(const ThumbnailStore&) = delete;

    // $XDG_CACHE_HOME/com.quenlith.arvenzo-pro/Thumbnails/v1; none without a cache folder. Creates nothing.
    static std::optional<QString> defaultRoot();
    const std::optional<QString>& root() const { return m_root; }
    qint64 budget() const { return m_budget; }
    DispatchQueue& io() { return *m_io; }

    // The file of a name, or none when there is no root or the name is not a thumbnail name.
    std::optional<QString> filePath(const QString& name) const;

    // The picture and the sources record of a name; none when the file is missing, incomplete or not
    // an image. Refreshes the file's last use on io(). Any thread.
    std::optional<Loaded> load(const QString& name);

    // Encodes `image` on the calling thread, then writes it on io() (atomically, with `sources` as
    // the file's attribute when given) and runs `completion` there after a successful write. A write
    // that fails (a full or read-only cache) is dropped without the completion. Any thread.
    void store(const QString& name, const QImage& image, const std::optional<Sources>& sources,
        Completion completion = {});

    // Drops a stale name: from `stored` at once, its file on io().
    void forget(const QString& name);
    // Deletes the file of a name; failures ignored. On io.
    void remove(const QString& name);

    // Claims of the item lists.
    void retainName(const QString& name);
    // Makes room for `more` names to be retained, so that retaining them hashes none of the others
    // again.
    void reserveNames(qsizetype more);
    void updateReferences(const QSet<QString>& names);
    qint64 referenceCount(const QString& name) const;

    // The deletions of the transient cache (setting `cacheThumbnails` off). On io.
    void deleteIfUnreferenced(const QString& name);
    void evictUnreferenced(const QSet<QString>& names);
    void evictIfUncached(const QString& name);

    // Deletes unclaimed files, least recently used first, down to nine tenths of the budget once
    // the cache holds more than the budget. On io.
    void trim();
    // Deletes every unclaimed file (the whole folder when nothing is claimed). On io.
    void purgeUnreferenced();
    // trim() with the persistent cache, purgeUnreferenced() without. On io.
    void startupPass();

    // Schedules purgeUnreferenced() on io(), then `completion` there.
    void clear(Completion completion = {});
    // The total size of the cache files, handed to `completion` on io().
    void computeSize(std::function<void(qint64)> completion);

    // Whether a name's file is known to be in the cache. Any thread.
    bool isStored(const QString& name) const;

    // The cache files, in the enumeration's order. Any thread; reads the disk.
    QList<CacheEntry> listFiles() const;
    // Moves the file's last use to now when it is more than a day old. On io.
    void touch(const QString& path);

    // Bytes written since the last trim or purge. On io.
    qint64 bytesSinceTrim() const { return m_bytesSinceTrim; }

private:
    bool cacheThumbnails() const;

    std::optional<QString> m_root;
    qint64 m_budget;
    mutable std::mutex m_lock;
    QHash<QString, qint64> m_references; // under m_lock
    QSet<QString> m_stored; // under m_lock
    std::unique_ptr<DispatchQueue> m_io;
    qint64 m_bytesSinceTrim = 0; // on io
    // What the cache holds by the last listing and the writes and deletions since; none before the
    // first listing. On io.
    std::optional<qint64> m_knownTotal;
    bool m_claimsExceedBudget = false; // on io
    bool m_encodesHEIC = false;
};
