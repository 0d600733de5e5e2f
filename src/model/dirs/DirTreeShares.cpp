#include "model/dirs/DirTree.h"

#include "model/dirs/DirSupport.h"
#include "model/dirs/TreeSettings.h"
#include "network/ShareID.h"
#include "platform/DispatchQueue.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QPointer>

#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ConnectedShare
{
    ShareID id;
    std::optional<QDateTime> created;
    QUrl volume;
    QUrl remountUrl;
};

// The network volumes that answer, are readable and name a share. Blocking: background only.
std::vector<ConnectedShare> connectedShareCensus()
{
    std::vector<ConnectedShare> shares;
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        if (!Volumes::isNetworkFileSystem(mount.fileSystemType))
            continue;
        if (!volumeIsResponsive(mount.mountPoint))
            continue;
        const QByteArray encoded = QFile::encodeName(mount.mountPoint);
        auto readable = std::make_shared<std::atomic<bool>>(false);
        if (!runWithDeadline(
                [encoded, readable] { *readable = ::access(encoded.constData(), R_OK) == 0; }, 2000)
            || !*readable)
            continue;
        const std::optional<QUrl> remount = remountURLForMount(mount);
        if (!remount)
            continue;
        const std::optional<ShareID> id = shareIDForURL(*remount);
        if (!id)
            continue;
        shares.push_back({*id, std::nullopt, fileURL(mount.mountPoint, true), *remount});
    }
    return shares;
}

bool matchesConnected(
    const QUrl& url, const std::optional<QDateTime>& created, const std::vector<ConnectedShare>& connected)
{
    const std::optional<ShareID> sid = shareIDForURL(url);
    if (!sid)
        return false;
    for (const ConnectedShare& share : connected) {
        if (share.id == *sid)
            return true;
    }
    if (!created)
        return false;
    for (const ConnectedShare& share : connected) {
        if (share.created && *share.created == *created && share.id.share == sid->share
            && share.id.family == sid->family)
            return true;
    }
    return false;
}

} // namespace

bool isDeadMount(const QString& path, int timeoutMs)
{
    auto outcome = std::make_shared<std::atomic<int>>(0);
    const QByteArray encoded = QFile::encodeName(path);
    const bool answered = runWithDeadline(
        [encoded, outcome] {
            struct stat info;
            if (::stat(encoded.constData(), &info) != 0)
                *outcome = errno;
        },
        timeoutMs);
    // A mount that hangs is not declared dead here; the responsiveness probe keeps it away.
    return answered && (*outcome == ETIMEDOUT || *outcome == ENOTCONN);
}

void DirTree::scanReconnectables()
{
    if (reconnectablesScanInFlight) {
        reconnectablesRescanQueued = true;
        return;
    }
    reconnectablesScanInFlight = true;
    const QList<TreeSettings::PinnedShare> pinned = TreeSettings::pinnedShares();
    DispatchQueue::global().async([pinned, tree = QPointer<DirTree>(this)] {
        const std::vector<ConnectedShare> connected = connectedShareCensus();
        bool missing = false;
        for (const TreeSettings::PinnedShare& entry : pinned) {
            if (!matchesConnected(entry.url, entry.rootCreated, connected)) {
                missing = true;
                break;
            }
        }
        DispatchQueue::main().async([tree, missing] {
            if (!tree)
                return;
            tree->setIsReconnectable(missing);
            tree->reconnectablesScanInFlight = false;
            if (tree->reconnectablesRescanQueued) {
                tree->reconnectablesRescanQueued = false;
                tree->scanReconnectables();
            }
        });
    });
}
