/*
 * Converts between paths and URLs, derives share URLs from mount entries and runs work under a
 * time limit. The path helpers work on text alone and settle how a trailing "/" is treated, which
 * matters wherever paths or URLs are compared as strings. The favourites and Trash accessors keep
 * no state here; they pass through to `workingFolders()`.
 */
#include "model/dirs/DirSupport.h"

#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QLocale>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

QUrl fileURL(const QString& path, bool isDirectory)
{
    QString text = path;
    if (isDirectory && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return localFileURL(text);
}

QString urlPath(const QUrl& url)
{
    QString path = url.isLocalFile() ? localFilePath(url) : url.path();
    // The size test keeps "/" from becoming empty. One slash goes at most: "/a/" gives "/a", but
    // "/a//" gives "/a/".
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // Strips every trailing slash but stops at one character, so "/a/b//" gives "b" and "///" ends
    // as "/", which is returned as it is.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return QStringLiteral("/");
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(path);
    return clean;
}

bool pathIsAtOrBelow(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    if (path == root)
        return true;
    if (root.endsWith(QLatin1Char('/')))
        return path.startsWith(root);
    // The character after the root must be a slash: "/a/bc" is not below "/a/b". The size test
    // comes first so that `at` stays in range.
    return path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

std::optional<QUrl> remountURLForMount(const MountEntry& mount)
{
    const QString type = mount.fileSystemType;
    const QString source = mount.source;
    if (type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")) {
        QString rest = source;
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return QUrl(QStringLiteral("smb://") + rest);
    }
    if (type.startsWith(QLatin1String("nfs"))) {
        const qsizetype colon = source.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return QUrl(QStringLiteral("nfs://") + source.left(colon) + source.mid(colon + 1));
    }
    if (type == QLatin1String("davfs") || type == QLatin1String("fuse.davfs")) {
        const QUrl url(source);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    if (type == QLatin1String("fuse.sshfs")) {
        QString rest = source;
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return QUrl(
                QStringLiteral("sftp://") + rest.left(colon) + QLatin1Char('/') + rest.mid(colon + 1));
    }
    return std::nullopt;
}

bool isOnNamedVolume(const QString& path)
{
    return Volumes::shared().namedVolumeRoot(path).has_value();
}

// `work` may outlive this call, so it must own whatever it captures, and it must not throw, since
// an exception leaving a thread ends the process. The shared pointer keeps the mutex and the flag
// alive for a worker that finishes after the caller has left.
bool runWithDeadline(std::function<void()> work, int timeoutMs)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        work();
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    // The predicate is tested before waiting, so work that has already finished returns true at
    // once.
    std::unique_lock lock(shared->mutex);
    return shared->done.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->finished; });
}

std::optional<QUrl> favoritesFolderURL()
{
    return workingFolders().favoritesFolderURL();
}

void setFavoritesFolderURL(const std::optional<QUrl>& url)
{
    workingFolders().setFavoritesFolderURL(url);
}

std::optional<QUrl> privateTrashURL()
{
    return workingFolders().privateTrashFolderURL();
}

void setPrivateTrashURL(const std::optional<QUrl>& url)
{
    workingFolders().setPrivateTrashFolderURL(url);
}
