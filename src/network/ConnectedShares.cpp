/*
 * Ties mounted network volumes to the history of servers kept in the preferences. A volume is
 * turned into a ConnectedShare through its mount entry and remount URL, and history entries are
 * then compared with such shares by ShareID or, failing that, by the creation date of the share's
 * root. The history lookup and the history update both go through the same matching. The history
 * is read from the shared Preferences on each call, and updateNetworkHistory alone writes it back.
 */
#include "network/ConnectedShares.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/Volumes.h"

std::optional<ConnectedShare> connectedShares(const QUrl& volume)
{
    const QString path = urlPath(volume);
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    // Only the mount point itself counts: with a share mounted at /mnt/nas, the folder
    // /mnt/nas/films gives nothing. Both paths are standardized so that spelling alone can't make
    // them differ.
    if (!mount || !Volumes::isNetworkFileSystem(mount->fileSystemType)
        || standardizedPath(mount->mountPoint) != standardizedPath(path))
        return std::nullopt;
    const std::optional<QUrl> remount = remountURLForMount(*mount);
    if (!remount)
        return std::nullopt;
    const std::optional<ShareID> id = shareIDForURL(*remount);
    if (!id)
        return std::nullopt;
    return ConnectedShare {*id, std::nullopt, volume, *remount};
}

std::optional<ConnectedShare> matchShare(
    const QUrl& url, const std::optional<QDateTime>& created, const std::vector<ConnectedShare>& connected)
{
    const std::optional<ShareID> sid = shareIDForURL(url);
    if (!sid)
        return std::nullopt;
    // Every share is tried by id before any is tried by date, so an exact match late in the list
    // wins over a date match before it.
    for (const ConnectedShare& share : connected) {
        if (share.id == *sid)
            return share;
    }
    if (!created)
        return std::nullopt;
    for (const ConnectedShare& share : connected) {
        // The date alone is not enough: share and family must agree too, while the rest of the id
        // may differ.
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

std::optional<qsizetype> networkHistoryIndex(
    const std::optional<QUrl>& url, const std::optional<QDateTime>& created)
{
    const QList<NetworkEntry2>& history = Preferences::shared().netHistory();
    if (!url || history.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].url == *url)
            return i;
    }
    // A URL that yields no ShareID can only be found by the exact comparison above; both later
    // passes need the id.
    const std::optional<ShareID> sid = shareIDForURL(*url);
    if (sid) {
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (shareIDForURL(history[i].url) == sid)
                return i;
        }
    }
    if (created && sid) {
        // The URL is wrapped as a list of one share so that the date rule of matchShare applies
        // here unchanged.
        const std::vector<ConnectedShare> single = {{*sid, created, QUrl(), *url}};
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (history[i].rootCreated && matchConnectedShare(history[i], single))
                return i;
        }
    }
    return std::nullopt;
}

NetworkEntry2 updateNetworkHistory(const ConnectedShare& share, const QString& name)
{
    Preferences& preferences = Preferences::shared();
    QList<NetworkEntry2> history = preferences.netHistory();
    NetworkEntry2* entry = nullptr;
    // The loop works on a copy of the history, by reference, so that the entry found can be
    // changed in place.
    for (NetworkEntry2& candidate : history) {
        if (matchConnectedShare(candidate, {share})) {
            entry = &candidate;
            break;
        }
    }
    // `name` is used for a new entry only; a known one keeps its name and URL. The pointer is
    // taken after the append, which may move the list's elements.
    if (!entry) {
        history.append(NetworkEntry2 {name, share.remountUrl, false, std::nullopt, share.created});
        entry = &history.last();
    } else if (share.created) {
        // A share without a date doesn't erase the one already stored.
        entry->rootCreated = share.created;
    }
    const NetworkEntry2 result = *entry;
    // Nothing is stored when the share was known and its date is unchanged.
    if (history != preferences.netHistory())
        preferences.setNetHistory(history);
    return result;
}

QList<NetworkEntry2> pinnedNetworkEntries()
{
    QList<NetworkEntry2> pinned;
    for (const NetworkEntry2& entry : Preferences::shared().netHistory()) {
        // An entry whose hidden flag was never set counts as visible.
        if (entry.pinned && !entry.hidden.value_or(false))
            pinned.append(entry);
    }
    return pinned;
}
