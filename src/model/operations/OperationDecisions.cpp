/*
 * Answers the questions a file operation asks before and while it runs: how its title reads, how
 * many workers copy, which destinations collide within a list, and whether a failed step may be
 * retried with more rights. Nothing is kept between calls. itemPathOf and withItemPath take a URL
 * down to its path and put a path back into the same kind of URL, so names can be changed without
 * losing that kind. The retry answers build on each other: isEscalatable looks at the error first,
 * then at the folder's volume and flags.
 */
#include "model/operations/OperationDecisions.h"

#include "model/devices/DevicePaths.h"

#include "model/files/CopyNames.h"
#include "model/prefs/ErrorReporting.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString deviceScheme = QStringLiteral("idevice");

// Cleaning comes first because a trailing slash would make the item its own parent: “/a/b/” has to
// give “/a”, not “/a/b”.
QString parentPath(const QUrl& url)
{
    return QFileInfo(QDir::cleanPath(decodedURLPath(url))).path();
}

std::optional<struct statfs> fileSystemOf(const QString& path)
{
    struct statfs info;
    if (::statfs(encodedFileName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool isNetworkType(unsigned long type)
{
    switch (type) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    // The number belongs to FUSE as a whole, so a disk served by a local FUSE driver counts as
    // network too.
    case 0x65735546: // FUSE (sshfs, gvfs)
    case 0x6B414653: // AFS
        return true;
    default:
        return false;
    }
}

} // namespace

QString transferTitle(TransferVerb verb, uint64_t items)
{
    // The English forms ("1 item", "2 items") come from the plural-forms translation.
    const auto text = [items](const char* source) {
        // translate takes the count as an int, so a larger one is capped at INT_MAX instead of
        // wrapping to a negative number.
        return QCoreApplication::translate(
            "FileOperation", source, nullptr, int(std::min<uint64_t>(items, INT_MAX)));
    };
    switch (verb) {
    case TransferVerb::copying:
        return text("Copying %n items...");
    case TransferVerb::moving:
        return text("Moving %n items...");
    case TransferVerb::duplicating:
        return text("Duplicating %n items...");
    }
    return {};
}

// Any lstat failure reads as absent, so a name inside a folder that may not be searched also gives
// false.
bool itemExists(const QString& path)
{
    struct stat info;
    return ::lstat(encodedFileName(path).constData(), &info) == 0;
}

QString itemPathOf(const QUrl& url)
{
    if (url.isLocalFile())
        return localFilePath(url);
    return url.scheme() == QLatin1String("idevice") ? devicePathOf(url) : decodedURLPath(url);
}

QUrl withItemPath(const QUrl& like, const QString& path)
{
    if (like.isLocalFile())
        return localFileURL(path);
    // Where deviceEntryURL gives nothing the result is an empty QUrl, which callers have to
    // expect.
    if (like.scheme() == QLatin1String("idevice"))
        return deviceEntryURL(like.host(), path).value_or(QUrl());
    QUrl url = like;
    setDecodedURLPath(url, path);
    return url;
}

QUrl childURL(const QUrl& folder, const QString& name)
{
    // A device folder's children stay on the device: its URL has no local path.
    if (folder.scheme() == QLatin1String("idevice")) {
        return deviceEntryURL(folder.host(), deviceChildPath(devicePathOf(folder), name)).value_or(QUrl());
    }
    return localFileURL(QDir::cleanPath(localFilePath(folder)) + u'/' + name);
}

int copyWorkerCount(const PairList& pairs)
{
    // One device item anywhere in the list is enough for a single worker, so the whole list is
    // searched before any destination's volume is looked at.
    for (const Pair& pair : pairs) {
        if ((pair.source && pair.source->scheme() == deviceScheme)
            || (pair.destination && pair.destination->scheme() == deviceScheme))
            return 1;
    }
    for (const Pair& pair : pairs) {
        // The first pair with a destination settles the answer. On a local disk 2 processors give
        // 4 workers, 6 give 6 and 16 give 8.
        if (pair.destination)
            return isOnNetworkVolume(localFileURL(parentPath(*pair.destination)))
                ? 4
                // Many small files keep a processor busy each on a local disk, so more workers than
                // processors mostly queue; but a cold cache wants four reads at a time at least, and
                // eight keep a fast disk busy.
                : std::clamp(QThread::idealThreadCount(), 4, 8);
    }
    return 1;
}

PairList uniqueDestinationURLs(const PairList& pairs)
{
    QSet<QString> taken;
    PairList result;
    result.reserve(pairs.size());
    for (Pair pair : pairs) {
        if (pair.destination) {
            QUrl candidate = *pair.destination;
            std::optional<qsizetype> limit;
            // Each turn derives the next name from the last candidate, until one is free. Paths
            // are compared cleaned, so “/a//b” and “/a/b” collide.
            while (taken.contains(QDir::cleanPath(itemPathOf(candidate)))) {
                const QString path = QDir::cleanPath(itemPathOf(candidate));
                const QFileInfo info(path);
                const QString name = info.fileName();
                const qsizetype dot = name.lastIndexOf(u'.');
                // “b.tar.gz” splits into “b.tar” and “.gz”. In “.profile” the only dot is at 0, so
                // the whole name is the stem and there is no extension.
                const QString stem = dot > 0 ? name.left(dot) : name;
                const QString extension = dot > 0 ? name.mid(dot) : QString();
                // Looked up at the first collision only and then kept for this pair, as renaming
                // never leaves the folder.
                if (!limit)
                    limit = nameLimitOf(info.path());
                candidate = withItemPath(
                    candidate, info.path() + u'/' + copyNameWithNumber(true, stem, extension, *limit) + extension);
            }
            // The name given here counts as taken too, so a later pair that asks for it is renamed
            // in turn.
            taken.insert(QDir::cleanPath(itemPathOf(candidate)));
            pair.destination = candidate;
        }
        result.append(pair);
    }
    return result;
}

bool isOnNetworkVolume(const QUrl& url)
{
    const auto info = fileSystemOf(localFilePath(url));
    // A path that statfs can't read counts as not on a network.
    return info && isNetworkType(static_cast<unsigned long>(info->f_type));
}

bool isPermissionError(const BridgedError& error)
{
    if (error.domain == SystemError::posixDomain)
        return error.code == EACCES || error.code == EPERM;
    return error.code == SystemError::FileWriteNoPermission;
}

bool isOnLocalWritableVolume(const QUrl& url)
{
    const QString path = localFilePath(url);
    struct statvfs volume;
    if (::statvfs(encodedFileName(path).constData(), &volume) != 0)
        return false;
    if (volume.f_flag & ST_RDONLY)
        return false;
    return !isOnNetworkVolume(url);
}

bool hasImmutableOrRestrictedFlag(const QUrl& url)
{
    try {
        const FileAttributes attributes = statAttributes(localFilePath(url), false);
        return attributes.isImmutable() || attributes.isAppendOnly();
    } catch (const SystemError&) {
        // An item whose attributes can't be read counts as unflagged.
        return false;
    }
}

bool isProtectedLocalLocation(const QUrl& url)
{
    const QString folder = parentPath(url);
    // Removing a name changes its folder, so the folder's write permission decides, not the item's
    // own.
    if (::access(encodedFileName(folder).constData(), W_OK) == 0)
        return false;
    const QUrl folderURL = localFileURL(folder);
    if (!isOnLocalWritableVolume(folderURL) || hasImmutableOrRestrictedFlag(folderURL))
        return false;
    return !hasImmutableOrRestrictedFlag(url);
}

bool isEscalatable(const std::exception& error, OpKind kind, const QUrl& source, const QUrl& destination)
{
    if (!isPermissionError(bridgedError(error)))
        return false;
    // A deletion is judged by the source's folder, every other kind by the destination's. The
    // item's own flags matter only for a deletion, which is why they are tested last and for that
    // kind alone.
    const QUrl folder = localFileURL(parentPath(kind == OpKind::deleteItem ? source : destination));
    if (!isOnLocalWritableVolume(folder) || hasImmutableOrRestrictedFlag(folder))
        return false;
    return kind != OpKind::deleteItem || !hasImmutableOrRestrictedFlag(source);
}
