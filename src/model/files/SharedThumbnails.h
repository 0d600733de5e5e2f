#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// The thumbnails every program of the desktop shares, by the freedesktop thumbnail standard:
// <root>/{normal,large,x-large,xx-large}/<MD5 hex of the file's URI>.png, at most 128, 256, 512 or
// 1,024 pixels, each carrying the text keys Thumb::URI and Thumb::MTime (and Thumb::Size) of the
// file it shows. A picture is used only while those keys still describe the file. Files that no
// maker could picture are recorded under <root>/fail/arvenzo-pro, and not tried again until they
// change. The root is $XDG_CACHE_HOME/thumbnails; nothing here trims it. With the setting
// `cacheThumbnails` off nothing is written: the pictures other programs made are still read.
//
// Every method may be called from any thread; reads and writes run on the calling thread, so the
// interface thread never calls `load` or `store`.
class SharedThumbnails
{
public:
    // What the keys compare with: the file's modification time in whole seconds and its size.
    struct Stamp
    {
        qint64 mtime = 0;
        qint64 size = 0;
        bool operator==(const Stamp&) const = default;
    };

    static constexpr int standardSizes[] = {128, 256, 512, 1024};

    // The store over defaultRoot().
    static SharedThumbnails& shared();
    // $XDG_CACHE_HOME/thumbnails; none without a cache folder. Creates nothing.
    static std::optional<QString> defaultRoot();

    // A store over `root` (none: it reads and writes nothing).
    explicit SharedThumbnails(std::optional<QString> root);

    // The smallest standard size at or above `pixels`; the largest beyond it.
    static int standardSize(int pixels);
    // "normal", "large", "x-large" or "xx-large".
    static QString folderName(int standardSize);
    // The file URL of a path as the desktop's other programs write it: "file://" and the path's bytes,
    // each byte outside A-Z a-z 0-9 - . _ ~ ! $ & ' ( ) * + , = : @ / percent-encoded.
    static QByteArray uriOf(const QString& path);
    // The stamp of a regular file; none for anything else or a missing file.
    static std::optional<Stamp> stampOf(const QString& path);

    const std::optional<QString>& root() const { return m_root; }
    // Where the picture of `path` at a standard size lives.
    std::optional<QString> filePath(const QString& path, int standardSize) const;
    std::optional<QString> failurePath(const QString& path) const;

    // The picture of `path` at `standardSize` (or from a larger folder when that one has none) that
    // still describes `stamp`; none when there is none or it is stale or damaged.
    std::optional<QImage> load(const QString& path, int standardSize, const Stamp& stamp);
    // Whether a failure was recorded for `path` as it is now.
    bool hasFailed(const QString& path, const Stamp& stamp) const;

    // Writes `image` (scaled down to fit the standard size) with the keys of `stamp`; false when it
    // could not be written or `cacheThumbnails` is off.
    bool store(const QString& path, int standardSize, const QImage& image, const Stamp& stamp);
    bool storeFailure(const QString& path, const Stamp& stamp);

    // Whether this process read or wrote the picture of `path` at that size, so that one shown can
    // be dropped from memory and read again.
    bool isKnown(const QString& path, int standardSize) const;

private:
    // The PNG of `image` with the keys of `path` and `stamp`, written into place.
    bool write(const QString& file, const QImage& image, const QString& path, const Stamp& stamp);

    std::optional<QString> m_root;
    mutable std::mutex m_lock;
    QSet<QString> m_known; // files, under m_lock
};
