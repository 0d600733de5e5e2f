/*
 * Tracks network shares that the user pinned: which of them are missing, how they appear while not
 * mounted, and how they are mounted again. Anything that touches a volume runs on a background
 * queue, and the result goes back to the main queue, where allData, prefixes and the scan flags
 * are changed. A census of the connected shares is the common basis for the missing check and for
 * remounting. Placeholders stand in for unmounted shares and are found by their URL string, which
 * they carry as their path.
 */
#include "model/dirs/DirTree.h"
#include "model/utilities/VolumeProbes.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/DeadlineWorkers.h"
#include "model/utilities/PathHelpers.h"
#include "model/network/ConnectedShares.h"
#include "model/network/NetworkMounter.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QPointer>

#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The network volumes that answer, are readable and name a share. Blocking: background only.
std::vector<ConnectedShare> connectedShareCensus()
{
    std::vector<ConnectedShare> shares;
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        if (!Volumes::isNetworkFileSystem(mount.fileSystemType))
            continue;
        if (!volumeIsResponsive(mount.mountPoint))
            continue;
        const QByteArray encoded = encodedFileName(mount.mountPoint);
        // The worker shares ownership of the flag, so a check that finishes after the deadline
        // still writes to live memory.
        auto readable = std::make_shared<std::atomic<bool>>(false);
        // A check that runs out of time and one that is refused count the same: the volume is left
        // out of the census.
        if (!runWithDeadline(
                [encoded, readable] { *readable = ::access(encoded.constData(), R_OK) == 0; }, 2000)
            || !*readable)
            continue;
        if (std::optional<ConnectedShare> share = connectedShares(fileURL(mount.mountPoint, true)))
            shares.push_back(std::move(*share));
    }
    return shares;
}

} // namespace

void DirTree::scanReconnectables()
{
    // At most one scan runs at a time. Requests made meanwhile collapse into a single flag, so
    // three calls during a scan lead to one more scan, not three.
    if (reconnectablesScanInFlight) {
        reconnectablesRescanQueued = true;
        return;
    }
    reconnectablesScanInFlight = true;
    const QList<NetworkEntry2> pinned = pinnedNetworkEntries();
    DispatchQueue::global().async([pinned, tree = QPointer<DirTree>(this)] {
        const std::vector<ConnectedShare> connected = connectedShareCensus();
        // One pinned share without a match settles the answer, so the loop stops there. With
        // nothing pinned the result is false.
        bool missing = false;
        for (const NetworkEntry2& entry : pinned) {
            if (!matchConnectedShare(entry, connected)) {
                missing = true;
                break;
            }
        }
        DispatchQueue::main().async([tree, missing] {
            if (!tree)
                return;
            tree->setIsReconnectable(missing);
            // The in-flight flag has to be cleared before the queued scan starts; otherwise that
            // call would only queue itself again.
            tree->reconnectablesScanInFlight = false;
            if (tree->reconnectablesRescanQueued) {
                tree->reconnectablesRescanQueued = false;
                tree->scanReconnectables();
            }
        });
    });
}

// The path is the full share URL, not a local path. Adding, removing and later replacing the
// placeholder all compare against this string.
DirItemPtr DirTree::makeSharePlaceholder(const QUrl& url, const QString& name, bool webFolder)
{
    DirItemPtr placeholder = DirItem::create({.path = url.toString(),
        .prefix = hashPrefix(url),
        .name = name,
        .customIcon
        = webFolder ? QStringLiteral("network") : QStringLiteral("externaldrive.connected.to.line.below"),
        .nodeType = webFolder ? QStringLiteral("remote") : QStringLiteral("nd")});
    placeholder->isUnmounted = true;
    return placeholder;
}

void DirTree::addSharePlaceholder(const NetworkEntry2& entry)
{
    const QString path = entry.url.toString();
    // Compares with the path of every root, so adding the same share twice leaves one placeholder
    // and triggers no reload.
    if (std::any_of(
            allData.begin(), allData.end(), [&](const DirItemPtr& root) { return root->path == path; }))
        return;
    const std::optional<ShareID> id = shareIDForURL(entry.url);
    allData.push_back(
        makeSharePlaceholder(entry.url, entry.name, id && id->family == QLatin1String("webdav")));
    rebuildInStoredOrder();
    for (const auto& view : pruneOutlineViews())
        view->reloadKeepingSelection(allData);
}

// Returns whether a placeholder was there. The prefix is worked out from the URL again, exactly as
// makeSharePlaceholder did, so the table entry goes with the node.
bool DirTree::removeSharePlaceholder(const QUrl& url)
{
    const QString path = url.toString();
    const auto found = std::find_if(
        allData.begin(), allData.end(), [&](const DirItemPtr& root) { return root->path == path; });
    if (found == allData.end())
        return false;
    allData.erase(found);
    prefixes.remove(hashPrefix(url));
    for (const auto& view : pruneOutlineViews())
        view->refresh(true);
    return true;
}

bool DirTree::isSupersededMount(const DirItemPtr& node, const ConnectedShare& share)
{
    if (node->nodeType != QLatin1String("nd") && node->nodeType != QLatin1String("remote"))
        return false;
    // The placeholder of a pinned share that is not mounted never counts.
    if (node->isUnmounted || !node->remountUrl)
        return false;
    // The same mount point means this is the live mount itself, which must not be counted as
    // replaced by itself.
    if (urlPath(node->destinationUrl) == urlPath(share.volume))
        return false;
    // Same share at another mount point: the node's remount URL and creation value are matched
    // against this one share alone.
    return matchShare(*node->remountUrl, node->rootCreated, {share}).has_value();
}

void DirTree::hideSupersededDeadMounts(const ConnectedShare& share)
{
    // The paths are copied out here so that the background block reads its own strings instead of
    // the nodes.
    std::vector<std::pair<DirItemPtr, QString>> candidates;
    for (const DirItemPtr& node : allData) {
        if (isSupersededMount(node, share))
            candidates.emplace_back(node, node->path);
    }
    if (candidates.empty())
        return;
    DispatchQueue::global().async([candidates, tree = QPointer<DirTree>(this)] {
        DirItemList dead;
        for (const auto& [node, path] : candidates) {
            // A node whose path has no volume root is never dead; one whose volume answers stays.
            if (volumeNameOfPath(path) && !volumeIsResponsive(path))
                dead.push_back(node);
        }
        if (dead.empty())
            return;
        DispatchQueue::main().async([dead, tree] {
            if (!tree)
                return;
            // Roots may have moved or gone while the probes ran, so they are removed by identity
            // and not by a remembered index.
            for (const DirItemPtr& node : dead) {
                const QUuid id = node->id();
                std::erase_if(tree->allData, [&](const DirItemPtr& root) { return root->id() == id; });
                tree->prefixes.remove(node->prefix);
            }
            for (const auto& view : tree->pruneOutlineViews())
                view->reloadKeepingSelection(tree->allData);
            tree->scanReconnectables();
        });
    });
}

void DirTree::reconnectAll(const QList<NetworkEntry2>& entries, bool quietly)
{
    // The census blocks, so this must be called off the main thread; only the mount requests are
    // passed to the main queue.
    const std::vector<ConnectedShare> connected = connectedShareCensus();
    QList<QUrl> missing;
    for (const NetworkEntry2& entry : entries) {
        if (!matchConnectedShare(entry, connected))
            missing.append(entry.url);
    }
    if (missing.isEmpty())
        return;
    DispatchQueue::main().async([missing, quietly] {
        // One after another without waiting; the mounter reports each failure once.
        for (const QUrl& url : missing) {
            NetworkMounter::Completion completion = NetworkMounter::reportFailureThenMap();
            // By default a failure is reported to the user. The quiet form replaces that with a
            // diagnostic line, whose URL is written without its password.
            if (quietly) {
                completion = [url](const MountOutcome& outcome) {
                    if (outcome.kind == MountOutcome::Kind::failed && outcome.error)
                        writeDiagnostic(QStringLiteral("DirTree.remountPinnedShares: ")
                            + url.toString(QUrl::RemovePassword) + QStringLiteral(": ")
                            + outcome.error->text());
                };
            }
            NetworkMounter::shared().mount(url, std::nullopt, nullptr, completion);
        }
    });
}

void DirTree::remountPinnedShares(bool quietly)
{
    const QList<NetworkEntry2> pinned = pinnedNetworkEntries();
    if (pinned.isEmpty())
        return;
    // The pinned list is read before the switch to the background, so the block works on a fixed
    // copy.
    DispatchQueue::global().async([pinned, quietly] { reconnectAll(pinned, quietly); });
}
