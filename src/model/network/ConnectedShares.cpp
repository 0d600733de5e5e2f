/*
 * Turns mount table entries into share records, matches URLs against those records and keeps the
 * stored server history to one entry per share. connectedShares is the base: scanMountedShares
 * runs it on volumes that answer, deadShare on those whose stat fails with a lost-connection
 * error. It reads the mount table alone, so a dead server can still be given its remount URL. The
 * history functions share no state of their own: they read the list from Preferences, and
 * updateNetworkHistory writes it back whole, deciding through matchShare which entries belong
 * together.
 */
#include "model/network/ConnectedShares.h"

#include "model/network/GvfsFolders.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/DeadlineWorkers.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>

#include <atomic>
#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

std::optional<ConnectedShare> connectedShares(const QUrl& volume)
{
    const QString path = standardizedPath(urlPath(volume));
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    if (!mount || !Volumes::isNetworkFileSystem(mount->fileSystemType))
        return std::nullopt;
    const QString mountPoint = standardizedPath(mount->mountPoint);
    std::optional<QUrl> remount;
    if (mount->fileSystemType == u"fuse.gvfsd-fuse") {
        // Each gvfs share is a folder of the one FUSE mount, named after the share.
        const QString rest = path.mid(mountPoint.size());
        // Exactly one slash may remain, the one before the folder name. With the mount at
        // /run/user/1000/gvfs, "/smb-share:server=nas,share=media" passes, while a path deeper in
        // the share has a second slash and gives none. The bridge itself fails the prefix test.
        if (!path.startsWith(mountPoint + u'/') || rest.count(u'/') != 1)
            return std::nullopt;
        remount = gvfsFolderShareURL(rest.mid(1));
    } else {
        // Only the mount point itself counts as the volume: for a mount at /mnt/media,
        // /mnt/media/photos gives none.
        if (mountPoint != path)
            return std::nullopt;
        remount = remountURLForMount(*mount);
    }
    if (!remount)
        return std::nullopt;
    const std::optional<ShareID> id = shareIDForURL(*remount);
    if (!id)
        return std::nullopt;
    // The date stays empty, so the date pass of matchShare passes over records made here and they
    // match by identity alone.
    return ConnectedShare {*id, std::nullopt, volume, *remount};
}

std::optional<ConnectedShare> matchShare(
    const QUrl& url, const std::optional<QDateTime>& created, const std::vector<ConnectedShare>& connected)
{
    const std::optional<ShareID> sid = shareIDForURL(url);
    if (!sid)
        return std::nullopt;
    // Identity is tried on the whole list before any date, so an exact match late in the list wins
    // over a date match earlier in it.
    for (const ConnectedShare& share : connected) {
        if (share.id == *sid)
            return share;
    }
    if (!created)
        return std::nullopt;
    for (const ConnectedShare& share : connected) {
        // A date alone is not enough, since two volumes could carry the same one; the share name
        // and family must agree too. Only the host may differ, as when one server is reached by
        // two names.
        if (share.created && *share.created == *created && share.id.share == sid->share
            && share.id.family == sid->family)
            return share;
    }
    return std::nullopt;
}

std::optional<ConnectedShare> matchConnectedShare(
    const NetworkEntry2& entry, const std::vector<ConnectedShare>& connected)
{
    return matchShare(entry.url, entry.rootCreated, connected);
}

QUrl withoutPassword(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePassword);
}

std::optional<qsizetype> networkHistoryIndex(
    const std::optional<QUrl>& url, const std::optional<QDateTime>& created)
{
    const QList<NetworkEntry2>& history = Preferences::shared().netHistory();
    if (!url || history.isEmpty())
        return std::nullopt;
    // Whole URLs are compared first, which also finds entries whose URL has no share identity.
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].url == *url)
            return i;
    }
    const std::optional<ShareID> sid = shareIDForURL(*url);
    if (sid) {
        // Pass 2: the same share under another URL.
        for (qsizetype i = 0; i < history.size(); ++i) {
            // Here sid holds a value, so an entry without an identity, which compares as empty,
            // cannot match.
            if (shareIDForURL(history[i].url) == sid)
                return i;
        }
    }
    if (!sid)
        return std::nullopt;
    if (created) {
        for (qsizetype i = 0; i < history.size(); ++i) {
            const std::optional<ShareID> entry = shareIDForURL(history[i].url);
            if (history[i].rootCreated && *history[i].rootCreated == *created && entry
                && entry->share == sid->share && entry->family == sid->family)
                return i;
        }
    }
    return std::nullopt;
}

NetworkEntry2 updateNetworkHistory(const ConnectedShare& share, const QString& name)
{
    Preferences& preferences = Preferences::shared();
    // This is a copy: changes reach the settings only through setNetHistory.
    QList<NetworkEntry2> history = preferences.netHistory();
    QList<qsizetype> matching;
    for (qsizetype i = 0; i < history.size(); ++i) {
        // Each entry is tested against this one share, so the result is the ascending list of
        // indexes that belong to it. The removal below relies on that order.
        if (matchConnectedShare(history[i], {share}))
            matching << i;
    }
    if (matching.isEmpty()) {
        // A password never goes into the stored history.
        history.append(
            NetworkEntry2 {name, withoutPassword(share.remountUrl), false, std::nullopt, share.created});
        preferences.setNetHistory(history);
        return history.last();
    }
    // Duplicates of one share fold into one entry: the first pinned one, else the first.
    const auto firstPinned = std::find_if(
        matching.begin(), matching.end(), [&](qsizetype index) { return history[index].pinned; });
    const bool anyPinned = firstPinned != matching.end();
    const qsizetype survivor = anyPinned ? *firstPinned : matching.first();
    // The surviving entry keeps its own name and URL; the name passed in is used only for a new
    // entry.
    NetworkEntry2 merged = history[survivor];
    // This overwrites the old date even when the share has none, which clears it.
    merged.rootCreated = share.created;
    if (anyPinned) {
        merged.pinned = true;
        // Pinned wins over hidden: if entry 1 is hidden and entry 4 pinned, entry 4 survives,
        // pinned and shown.
        merged.hidden = false;
    } else {
        merged.pinned = false;
        merged.hidden = std::any_of(matching.begin(), matching.end(),
            [&](qsizetype index) { return history[index].hidden.value_or(false); });
    }
    history[survivor] = merged;
    // The merged entry is stored before its duplicates go, so each list saved on the way already
    // holds it.
    preferences.setNetHistory(history);
    // Removal runs from the highest index down, so the indexes still to come stay valid. With
    // matches 1, 4 and 6 and survivor 4, entry 6 goes first, then 1; taking out 1 first would move
    // 6 to 5.
    for (auto it = matching.crbegin(); it != matching.crend(); ++it) {
        if (*it == survivor)
            continue;
        history.removeAt(*it);
        preferences.setNetHistory(history);
    }
    return merged;
}

QList<NetworkEntry2> pinnedNetworkEntries()
{
    QList<NetworkEntry2> pinned;
    for (const NetworkEntry2& entry : Preferences::shared().netHistory()) {
        if (entry.pinned && !entry.hidden.value_or(false))
            pinned.append(entry);
    }
    return pinned;
}

bool isDeadMount(const QString& path, int timeoutMs)
{
    // Shared with the worker, because a stat that outlives the deadline may still write here after
    // this function has returned. Zero means that stat succeeded.
    auto outcome = std::make_shared<std::atomic<int>>(0);
    const QByteArray encoded = encodedFileName(path);
    const bool answered = runWithDeadline(
        [encoded, outcome] {
            struct stat info;
            // errno belongs to the thread that made the call, so it must be copied here and not
            // read by the waiting caller.
            if (::stat(encoded.constData(), &info) != 0)
                *outcome = errno;
        },
        timeoutMs);
    // A mount that hangs is not declared dead here; the responsiveness probe keeps it away.
    return answered && (*outcome == ETIMEDOUT || *outcome == ENOTCONN);
}

MountedShareScan scanMountedShares()
{
    // The network volumes: network mounts, and each share folder of gvfs's one FUSE mount.
    QStringList volumes;
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        if (!Volumes::isNetworkFileSystem(mount.fileSystemType))
            continue;
        const QString point = QDir::cleanPath(mount.mountPoint);
        if (mount.fileSystemType != u"fuse.gvfsd-fuse") {
            volumes << point;
            continue;
        }
        // Another session's shares are not this one's to show or eject.
        if (point != gvfsSessionBridge() || !volumeIsResponsive(point))
            continue;
        for (const QString& name : gvfsShareFolderNames(point))
            volumes << point + u'/' + name;
    }
    // A mount point can be listed more than once in the mount table; each path is probed and
    // reported once.
    volumes.removeDuplicates();
    MountedShareScan scan;
    for (const QString& path : std::as_const(volumes)) {
        // A server that does not answer costs at most one probe, then is passed over for a while.
        if (volumeIsResponsive(path) && ::access(encodedFileName(path).constData(), R_OK) == 0) {
            // A volume that answers but names no share falls through to the dead test, which a
            // successful stat fails, so it ends up in neither list.
            if (std::optional<ConnectedShare> share = connectedShares(fileURL(path, true))) {
                scan.connected.push_back(std::move(*share));
                continue;
            }
        }
        // Also reached by volumes that are unresponsive or unreadable. A plain refusal such as
        // EACCES does not make a volume dead, so it is left out of the scan.
        if (std::optional<ConnectedShare> share = deadShare(path))
            scan.dead.push_back(std::move(*share));
    }
    return scan;
}

std::optional<ConnectedShare> deadShare(const QString& volume)
{
    // The mount table tells how to mount it again, without asking the server.
    if (!isDeadMount(volume))
        return std::nullopt;
    return connectedShares(fileURL(volume, true));
}
