/*
 * Turns changes in the mount table into sidebar nodes. Events arrive on the main thread, go
 * through one volume queue where the slow probes run, and come back to the main thread as a
 * VolumeReading that the apply methods put into allData, prefixes and the network history.
 * Unmounts take the same route without a probe, so that events are applied in their order. A
 * counter of pending events is raised when work is queued and lowered when its result arrives.
 * Shares served by gvfs are found by listing its bridge folder and are added through addShareNode.
 */
#include "model/dirs/DirTree.h"
#include "model/dirs/VolumeNames.h"

#include "model/network/ConnectedShares.h"
#include "model/network/GvfsFolders.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/DeadlineWorkers.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/GvfsMountWatch.h"
#include "platform/Volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <unistd.h>

// Carries the result of the blocking probes to the main thread. `node` is set only for the outcome
// Node; Skip is the default, so an early return in readVolume means the volume is not shown.
struct DirTree::VolumeReading
{
    enum class Outcome { Skip, Unreadable, Node };
    Outcome outcome = Outcome::Skip;
    DirItemPtr node;
    // Set for a network volume whose share could be identified, and empty for local disks.
    std::optional<ConnectedShare> share;
};

// Tries the gvfs share name, then the device label, then the host name for "/", and falls back to
// the last folder name: an unlabelled disk at "/media/usb" is shown as "usb".
QString volumeDisplayName(const QString& mountPoint)
{
    // A share of gvfs's bridge goes by its share and server, as the desktop names it, not by the
    // folder name the bridge gives it ("smb-share:server=nas,share=media").
    if (const std::optional<QString> share = gvfsShareDisplayName(mountPoint))
        return *share;
    if (const std::optional<VolumeDeviceInfo> device = Volumes::shared().deviceInfo(mountPoint)) {
        if (!device->label.isEmpty())
            return device->label;
    }
    // The system's disk without a label goes by the computer's name, as in the path bar.
    if (standardizedPath(mountPoint) == QLatin1String("/") && !QSysInfo::machineHostName().isEmpty())
        return QSysInfo::machineHostName();
    return lastPathComponent(mountPoint);
}

namespace {

// The limit for one probe. A reading makes several in turn, so a slow volume can hold the queue
// for longer than this.
constexpr int probeLimitMs = 2000;

// The system's disk is the tree's "/" node: its key is "/" and its folders are keyed by their paths,
// which is where the sidebar looks for a folder outside every other section. Other volumes are keyed
// by their mount point.
QString volumeNodePrefix(const QString& mountPoint)
{
    if (standardizedPath(mountPoint) == QLatin1String("/"))
        return {};
    return hashPrefix(fileURL(mountPoint, true));
}

// Asks for search permission as well as read permission, because a folder needs both before its
// contents can be used. No answer in time counts as not readable.
bool readableWithin(const QString& path, int limitMs)
{
    const QByteArray encoded = encodedFileName(path);
    auto readable = std::make_shared<std::atomic<bool>>(false);
    return runWithDeadline(
               [encoded, readable] { *readable = ::access(encoded.constData(), R_OK | X_OK) == 0; }, limitMs)
        && *readable;
}

// Makes the node of the volume at `path`. Node creation looks at the volume, so it runs behind the
// probe and within the same limit; a volume that stops answering meanwhile gives no node.
DirItemPtr makeVolumeNode(const QString& path, const QString& prefix, const QString& name)
{
    struct Made
    {
        // Guards `node`, which the worker may still write after the caller has given up. The
        // struct is held through a shared pointer, so such a late write lands in live memory.
        std::mutex lock;
        DirItemPtr node;
    };
    auto made = std::make_shared<Made>();
    const bool inTime = runWithDeadline(
        [made, path, prefix, name] {
            DirItemPtr node
                = DirItem::create({.path = path, .prefix = prefix, .name = name, .children = DirItemList()});
            // The node is built before the lock is taken, so a volume that hangs during creation
            // cannot hold the lock.
            std::lock_guard lock(made->lock);
            made->node = std::move(node);
        },
        probeLimitMs);
    if (!inTime)
        return nullptr;
    std::lock_guard lock(made->lock);
    return made->node;
}

// What a mount or rename of the volume at `path` gives. Blocking: the volume queue only.
DirTree::VolumeReading readVolume(
    const QString& path, const QString& name, const QString& prefix, const QStringList& places, bool isMount)
{
    DirTree::VolumeReading reading;
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
    // Comparing the mount points keeps an enclosing mount from passing for this one: if
    // "/media/usb" is gone and the answer is "/", the two differ and the outcome stays Skip.
    if (!mount || standardizedPath(mount->mountPoint) != standardizedPath(path))
        return reading; // gone again; its unmount follows
    const bool network = Volumes::isNetworkFileSystem(mount->fileSystemType);
    // Only a new network mount gets this check; a rename leaves it out.
    if (isMount && network && isDeadMount(path, probeLimitMs))
        return reading;
    if (!isBrowsableVolume(mount->mountPoint, mount->fileSystemType, places))
        return reading;
    if (!volumeIsResponsive(path))
        return reading;
    // On a mount, a volume that answers but denies access is reported as Unreadable rather than
    // Skip, so that the main thread can offer an access warning.
    if (isMount && !readableWithin(path, probeLimitMs)) {
        reading.outcome = DirTree::VolumeReading::Outcome::Unreadable;
        return reading;
    }
    DirItemPtr node = makeVolumeNode(path, prefix, name);
    // Covers a node that was not made in time and a path that turned out not to be a volume root.
    if (!node || !node->isVolume)
        return reading;
    if (network) {
        node->customIcon = QStringLiteral("externaldrive.connected.to.line.below");
        node->nodeType = QStringLiteral("nd");
        // The share may stay unidentified. The node then keeps the plain network type and gets no
        // creation value from a share, so it cannot be tied to a history entry through this
        // reading.
        reading.share = connectedShares(fileURL(path, true));
        if (reading.share) {
            node->rootCreated = reading.share->created;
            if (reading.share->id.family == QLatin1String("webdav")) {
                node->customIcon = QStringLiteral("network");
                node->nodeType = QStringLiteral("remote");
            }
        }
    } else if (node->isExternal) {
        node->customIcon = QStringLiteral("externaldrive");
        node->nodeType = QStringLiteral("ed");
    } else {
        node->customIcon = QStringLiteral("internaldrive");
        node->nodeType = QStringLiteral("hd");
    }
    reading.node = node;
    reading.outcome = DirTree::VolumeReading::Outcome::Node;
    return reading;
}

// A window's mount request names this volume: its mount point, or a share URL of the same share.
bool requestMatches(
    const QUrl& request, const QString& mountPoint, const std::optional<ConnectedShare>& share)
{
    if (request.isLocalFile())
        return standardizedPath(localFilePath(request)) == standardizedPath(mountPoint);
    // A share URL can match only when the reading identified a share; a request by mount point
    // works without one.
    const std::optional<ShareID> requested = shareIDForURL(request);
    return requested && share && *requested == share->id;
}

// `path` moved from below `oldRoot` to below `newRoot`; none when it does not lie there.
std::optional<QString> movedPath(const QString& path, const QString& oldRoot, const QString& newRoot)
{
    // An empty root or "/" would contain practically every path, so neither is ever treated as
    // moved.
    if (oldRoot.isEmpty() || oldRoot == QLatin1String("/"))
        return std::nullopt;
    if (!isSameOrInsidePath(path, oldRoot))
        return std::nullopt;
    // Replaces just the leading part: with "/media/u/OLD" renamed to "/media/u/NEW",
    // "/media/u/OLD/docs" becomes "/media/u/NEW/docs".
    return newRoot + path.mid(oldRoot.size());
}

} // namespace

bool isBrowsableVolume(const QString& mountPoint, const QString& fileSystemType, const QStringList& places)
{
    const QString point = standardizedPath(mountPoint);
    // The system's own volume is the internal disk, whatever holds it: without it nothing outside
    // the home folder and the user's mounts could be reached.
    if (point == QLatin1String("/"))
        return true;
    // Kernel file systems and mount points whose folder name starts with a dot stay out of the
    // sidebar, whatever place they are under.
    if (point.isEmpty() || Volumes::isPseudoFileSystem(fileSystemType)
        || lastPathComponent(point).startsWith(QLatin1Char('.')))
        return false;
    // The desktop's own FUSE mounts are no drives: gvfs's bridge shows its shares, each of which is
    // a volume of its own; what lies in the runtime folders (the document portal, another session's
    // mounts) belongs to the session that made it.
    if (fileSystemType == QLatin1String("fuse.gvfsd-fuse")
        || fileSystemType.startsWith(QLatin1String("fuse.portal"))
        || point.startsWith(QLatin1String("/run/user/")) || point == QLatin1String("/run/user"))
        return false;
    // Network mounts are accepted at any mount point, before the depth rule below, which applies
    // to local disks alone.
    if (Volumes::isNetworkFileSystem(fileSystemType))
        return true;
    for (const QString& place : places) {
        const QString root = standardizedPath(place);
        // The added slash keeps siblings apart: with the place "/media", "/media2/usb" does not
        // match.
        if (!point.startsWith(root + QLatin1Char('/')))
            continue;
        // Counts the folders below the place: with "/media", "/media/usb" has depth 1 and
        // "/media/u/usb" depth 2, and both are shown; "/media/u/usb/inner" has depth 3 and is not.
        const qsizetype depth = point.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
        if (depth == 1 || depth == 2)
            return true;
    }
    return false;
}

// Created at first use and then kept, so that mounts, renames and unmounts all pass through the
// same queue.
DispatchQueue& DirTree::volumeQueue()
{
    if (!m_volumeQueue)
        m_volumeQueue = std::make_unique<DispatchQueue>(QStringLiteral("volumeEvents"));
    return *m_volumeQueue;
}

void DirTree::observeVolumes()
{
    Volumes& volumes = Volumes::shared();
    connect(&volumes, &Volumes::tableChanged, this, [this](const Volumes::Change& change) {
        // Both ends of a move are collected first, so that a moved volume is handled as one rename
        // and not also as an unmount and a mount.
        QStringList movedFrom, movedTo;
        for (const auto& [from, to] : change.moved) {
            movedFrom << from;
            movedTo << to;
        }
        // Within one change, unmounts are queued first, then renames, then mounts, so a mount
        // point that is reused loses its old node before it gets the new one.
        for (const QString& point : change.unmounted) {
            if (!movedFrom.contains(point))
                onVolumeUnmounted({point, lastPathComponent(point), {}});
        }
        for (const auto& [from, to] : change.moved)
            onVolumeRenamed({to, volumeDisplayName(to), from});
        for (const QString& point : change.mounted) {
            if (!movedTo.contains(point))
                onVolumeMounted({point, volumeDisplayName(point), {}});
        }
        // gvfs's FUSE mount comes with the first share it serves, and goes with its shares.
        const QString bridge = gvfsSessionBridge();
        if (change.mounted.contains(bridge) || change.unmounted.contains(bridge))
            followGvfsShares();
    });
    connect(&volumes, &Volumes::deviceInfoChanged, this, &DirTree::deviceLabelsChanged);
}

void DirTree::deviceLabelsChanged()
{
    // A relabelled volume keeps its mount point: its node takes the new name.
    for (const DirItemPtr& node : allData) {
        if (node->nodeType != QLatin1String("hd") && node->nodeType != QLatin1String("ed"))
            continue;
        if (!node->isVolume || node->parentNode())
            continue;
        // Only local disks shown as top-level roots get here; shares take their names from
        // elsewhere.
        const QString point = urlPath(node->destinationUrl);
        const QString name = volumeDisplayName(point);
        // Old and new path are the same, which makes this a rename in place. The call only queues
        // work, so allData does not change under this loop.
        if (node->name != name)
            onVolumeRenamed({point, name, point});
    }
}

void DirTree::onVolumeMounted(const VolumeNotification& notification)
{
    mountVolume(notification, true);
}

void DirTree::addMountedVolumes()
{
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        // Volumes found at start-up are added without asking for access, so an unreadable one
        // raises no warning.
        if (isBrowsableVolume(mount.mountPoint, mount.fileSystemType, volumePlaces))
            mountVolume({mount.mountPoint, volumeDisplayName(mount.mountPoint), {}}, false);
    }
    // The shares gvfs mounted before this start (by our last run or another program).
    followGvfsShares();
}

void DirTree::addGvfsShare(const QString& path)
{
    const QUrl volume = fileURL(path, true);
    if (const std::optional<ConnectedShare> share = connectedShares(volume)) {
        // A share the user never wants in the tree stays out of it.
        const NetworkEntry2 entry
            = updateNetworkHistory(*share, gvfsShareDisplayName(path).value_or(lastPathComponent(path)));
        if (entry.hidden.value_or(false))
            return;
    }
    addShareNode(volume);
}

void DirTree::followGvfsShares()
{
    GvfsMountWatch::shared().listen();
    // Only this session's: gvfs keeps its shares in the session's runtime folder, and another
    // session's shares are not ours to show.
    const QStringList bridges {gvfsSessionBridge()};
    // Raised before the block is queued, so the listing counts as pending until volumeEventApplied
    // runs for it on the main thread.
    ++m_pendingVolumeEvents;
    // Listing the bridge waits on gvfs: off the main thread, at most two seconds.
    DispatchQueue::global().async([bridges, tree = QPointer<DirTree>(this)] {
        struct Listing
        {
            QString bridge;
            // No value means that the bridge did not answer, whereas an empty list means that it
            // has no shares.
            std::optional<QStringList> names;
            // The names whose folders could be opened in time. The rest are listed but not ready,
            // and lead to a retry.
            QStringList readable;
        };
        std::vector<Listing> listings;
        for (const QString& bridge : bridges) {
            Listing listing {bridge, gvfsShareFolderNamesIfListed(bridge), {}};
            for (const QString& name : listing.names.value_or(QStringList())) {
                if (readableWithin(bridge + u'/' + name, probeLimitMs))
                    listing.readable << name;
            }
            listings.push_back(std::move(listing));
        }
        DispatchQueue::main().async([listings, tree] {
            if (!tree)
                return;
            tree->volumeEventApplied();
            bool waiting = false;
            for (const Listing& listing : listings) {
                // A bridge that did not answer tells nothing of what is gone.
                if (!listing.names)
                    continue;
                QStringList shown;
                // Collects the mounted roots directly inside the bridge folder. Placeholders are
                // passed over, since they stand for shares that are not mounted.
                for (const DirItemPtr& root : tree->allData) {
                    if (!root->isUnmounted && !root->parentNode() && root->destinationUrl.isLocalFile()
                        && QFileInfo(urlPath(root->destinationUrl)).path() == listing.bridge)
                        shown << urlPath(root->destinationUrl);
                }
                for (const QString& path : std::as_const(shown)) {
                    if (!listing.names->contains(lastPathComponent(path)))
                        tree->onVolumeUnmounted({path, lastPathComponent(path), path});
                }
                for (const QString& name : *listing.names) {
                    const QString path = listing.bridge + u'/' + name;
                    if (shown.contains(path))
                        continue;
                    // A share that is listed but does not open yet is not added; it is only noted
                    // so that the bridge is looked at again.
                    if (listing.readable.contains(name))
                        tree->addGvfsShare(path);
                    else
                        waiting = true;
                }
            }
            // Each retry uses up one of a fixed supply, so a share that never opens does not keep
            // the timer going. The timer is bound to the tree and does not fire after the tree is
            // gone.
            if (waiting && tree->m_gvfsRetries > 0) {
                --tree->m_gvfsRetries;
                QTimer::singleShot(1000, tree, &DirTree::followGvfsShares);
            }
        });
    });
}

void DirTree::mountVolume(const VolumeNotification& notification, bool askForAccess)
{
    ++m_pendingVolumeEvents;
    // The prefix and the places are worked out here and copied into the block, so the volume queue
    // does not read the tree's own fields.
    const QString prefix = volumeNodePrefix(notification.path);
    volumeQueue().async([notification, prefix, places = volumePlaces, askForAccess,
                            tree = QPointer<DirTree>(this)] {
        const VolumeReading reading = readVolume(notification.path, notification.name, prefix, places, true);
        DispatchQueue::main().async([notification, reading, askForAccess, tree] {
            if (tree)
                tree->applyMount(notification, reading, askForAccess);
        });
    });
}

void DirTree::applyMount(
    const VolumeNotification& notification, const VolumeReading& reading, bool askForAccess)
{
    // Has to come before the early returns below, or the pending count would stay raised for
    // volumes that are not shown.
    volumeEventApplied();
    if (reading.outcome == VolumeReading::Outcome::Unreadable) {
        if (askForAccess && !Preferences::shared().hideAccessWarningForever()) {
            // Remembers the notification so that addVolumePermission can repeat the mount later.
            pendingMountNotification = notification;
            emit accessWarningRequested(notification.path);
        }
        finishVolumeEvent();
        return;
    }
    if (reading.outcome != VolumeReading::Outcome::Node) {
        finishVolumeEvent();
        return;
    }
    const DirItemPtr& node = reading.node;
    // This volume has been read successfully, so a remembered access request for it is no longer
    // needed.
    if (pendingMountNotification && pendingMountNotification->path == notification.path)
        pendingMountNotification.reset();

    std::optional<QString> placeKey;
    if (reading.share) {
        const NetworkEntry2 entry
            = updateNetworkHistory(*reading.share, node->name.value_or(notification.name));
        // A hidden share gets no node and allData is untouched, so the reordering step is skipped;
        // the missing-share state and the favorites are still brought up to date.
        if (entry.hidden.value_or(false)) {
            scanReconnectables();
            refreshFavorites();
            return;
        }
        hideSupersededDeadMounts(*reading.share);
        // Placeholders have the share URL as their path, so this string finds the one that the
        // mounted node is to replace.
        placeKey = entry.url.toString();
    } else if (node->remountUrl) {
        placeKey = node->remountUrl->toString();
    }

    // A node already shown for this mount point (the start-up listing met a mount event) gives way.
    std::optional<size_t> at;
    // The index moves on only when nothing was erased, because erasing shifts the next root into
    // the current slot. `at` keeps the first slot found.
    for (size_t i = 0; i < allData.size();) {
        if (allData[i]->destinationUrl == node->destinationUrl && !allData[i]->isUnmounted) {
            if (!at)
                at = i;
            allData.erase(allData.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
    if (placeKey) {
        const auto found = std::find_if(
            allData.begin(), allData.end(), [&](const DirItemPtr& root) { return root->path == *placeKey; });
        if (found != allData.end()) {
            // The placeholder's slot takes precedence over one found above, so a pinned share
            // stays where it was when it gets mounted.
            at = size_t(found - allData.begin());
            allData.erase(found);
        }
    }
    if (at && *at <= allData.size())
        allData.insert(allData.begin() + qsizetype(*at), node);
    else
        allData.push_back(node);
    // The table has to know the new prefix along with the node, as keys start with it.
    prefixes.insert(node->prefix, node->destinationUrl);

    for (const auto& view : pruneOutlineViews()) {
        view->reloadKeepingSelection(allData);
        // Only the window that asked for this very mount follows it, once.
        const std::optional<QUrl> request = view->requestedMount();
        // The request is cleared before the window is sent there, so that a later mount of the
        // same volume does not move the window again.
        if (request && requestMatches(*request, notification.path, reading.share)) {
            view->clearRequestedMount();
            view->replacePath(notification.path);
        }
    }
    finishVolumeEvent();
}

void DirTree::volumeEventApplied()
{
    --m_pendingVolumeEvents;
    // Announced once the caller has put its node in.
    DispatchQueue::main().async([tree = QPointer<DirTree>(this)] {
        if (tree)
            emit tree->volumeEventDone();
    });
}

// The common last step for mounts and renames: restores the stored order of the roots, then looks
// for missing pinned shares and updates the favorites.
void DirTree::finishVolumeEvent()
{
    rebuildInStoredOrder();
    scanReconnectables();
    refreshFavorites();
}

void DirTree::addVolumePermission()
{
    if (!pendingMountNotification)
        return;
    // Empties the remembered request before trying again, so a volume that is still unreadable can
    // store it anew and ask once more.
    const VolumeNotification pending = *std::exchange(pendingMountNotification, std::nullopt);
    onVolumeMounted(pending);
}

void DirTree::onVolumeWillUnmount(const QString& path)
{
    const QString volume = standardizedPath(path);
    // The root volume contains every folder, so going on would send every window away from its
    // place.
    if (volume.isEmpty() || volume == QLatin1String("/"))
        return;
    const QString home = standardizedPath(urlPath(homeDir));
    // Home is no refuge when it lies on the volume that goes away; with home on "/home" and
    // "/home" unmounted, the windows go to "/".
    const QString fallback = isSameOrInsidePath(home, volume) ? QStringLiteral("/") : home;
    for (const auto& view : pruneOutlineViews()) {
        const std::optional<QUrl> current = view->currentFolderURL();
        if (!current || !isSameOrInsidePath(standardizedPath(urlPath(*current)), volume))
            continue;
        // The selection refers to items on the volume, so it is emptied before the path changes.
        view->clearSelection();
        view->replacePath(fallback);
    }
}

void DirTree::onVolumeUnmounted(const VolumeNotification& notification)
{
    // Through the volume queue, so that it reaches the tree after the events before it.
    ++m_pendingVolumeEvents;
    volumeQueue().async([notification, tree = QPointer<DirTree>(this)] {
        DispatchQueue::main().async([notification, tree] {
            if (tree)
                tree->applyUnmount(notification);
        });
    });
}

void DirTree::applyUnmount(const VolumeNotification& notification)
{
    volumeEventApplied();
    // Linux tells of an unmount afterwards: windows still inside the volume leave it now.
    onVolumeWillUnmount(notification.path);
    // The volume is gone, so permission for it can no longer be granted.
    if (pendingMountNotification && pendingMountNotification->path == notification.path)
        pendingMountNotification.reset();

    const QUrl volume = fileURL(notification.path, true);
    std::optional<size_t> index;
    DirItemPtr gone;
    // The first match is remembered with its position before the erase below, because a
    // placeholder may have to take its slot.
    for (size_t i = 0; i < allData.size(); ++i) {
        if (allData[i]->destinationUrl == volume) {
            index = i;
            gone = allData[i];
            break;
        }
    }
    std::erase_if(allData, [&](const DirItemPtr& root) { return root->destinationUrl == volume; });

    if (gone && gone->remountUrl && gone->name) {
        const std::optional<qsizetype> entryIndex = networkHistoryIndex(gone->remountUrl, gone->rootCreated);
        if (entryIndex) {
            const NetworkEntry2 entry = Preferences::shared().netHistory().at(*entryIndex);
            // Only a share that is pinned and not hidden leaves a placeholder behind; other
            // volumes simply vanish from the sidebar.
            if (entry.pinned && !entry.hidden.value_or(false)) {
                const DirItemPtr placeholder = makeSharePlaceholder(
                    *gone->remountUrl, *gone->name, gone->nodeType == QLatin1String("remote"));
                // The index was taken before the erase, so it is limited to the new size: with
                // index 3 and 3 roots left, the placeholder goes to the end.
                allData.insert(allData.begin() + qsizetype(std::min(*index, allData.size())), placeholder);
            }
        }
    }

    prefixes.remove(volumeNodePrefix(notification.path));
    for (const auto& view : pruneOutlineViews())
        view->refresh(true);
    scanReconnectables();
    refreshFavorites();
}

void DirTree::onVolumeRenamed(const VolumeNotification& notification)
{
    ++m_pendingVolumeEvents;
    // The node takes the prefix of its new place, so its identity and the prefix table agree.
    const QString prefix = volumeNodePrefix(notification.path);
    volumeQueue().async([notification, prefix, places = volumePlaces, tree = QPointer<DirTree>(this)] {
        // The last argument marks this as no fresh mount, so the dead-mount and access checks are
        // skipped for a volume that is being renamed.
        const VolumeReading reading = readVolume(notification.path, notification.name, prefix, places, false);
        DispatchQueue::main().async([notification, reading, tree] {
            if (tree)
                tree->applyRename(notification, reading);
        });
    });
}

void DirTree::applyRename(const VolumeNotification& notification, const VolumeReading& reading)
{
    volumeEventApplied();
    const QUrl oldUrl = fileURL(notification.oldPath, true);
    size_t index = allData.size();
    // Keeps the old slot so that the renamed volume does not jump; if nothing matches, the index
    // stays at the size and the node is appended.
    for (size_t i = 0; i < allData.size(); ++i) {
        if (allData[i]->destinationUrl == oldUrl) {
            index = i;
            break;
        }
    }
    std::erase_if(allData, [&](const DirItemPtr& root) { return root->destinationUrl == oldUrl; });
    // The old prefix goes before the new one is inserted. For a new label at the same mount point
    // both are equal, and the later insert puts it back.
    prefixes.remove(volumeNodePrefix(notification.oldPath));

    if (reading.outcome == VolumeReading::Outcome::Node) {
        const DirItemPtr& node = reading.node;
        bool hidden = false;
        if (reading.share) {
            const QString name = node->name.value_or(notification.name);
            updateNetworkHistory(*reading.share, name);
            // Looked up only after the update above, so that the entry read here is the current
            // one. Its name is then set to the new volume name, and its hidden flag decides
            // whether the node is shown.
            if (const auto entryIndex
                = networkHistoryIndex(reading.share->remountUrl, reading.share->created)) {
                QList<NetworkEntry2> history = Preferences::shared().netHistory();
                history[*entryIndex].name = name;
                hidden = history[*entryIndex].hidden.value_or(false);
                Preferences::shared().setNetHistory(history);
            }
        }
        if (!hidden) {
            allData.insert(allData.begin() + qsizetype(std::min(index, allData.size())), node);
            prefixes.insert(node->prefix, node->destinationUrl);
        }
        for (const auto& view : pruneOutlineViews())
            view->reloadKeepingSelection(allData);
    }
    finishVolumeEvent();

    const QString oldRoot = standardizedPath(notification.oldPath);
    const QString newRoot = standardizedPath(notification.path);
    // A mere label change leaves both roots equal, and the windows then stay where they are.
    if (oldRoot != newRoot) {
        for (const auto& view : pruneOutlineViews()) {
            const std::optional<QUrl> current = view->currentFolderURL();
            if (!current)
                continue;
            // A window inside the volume keeps its subfolder, and only the leading mount point is
            // exchanged.
            if (const auto moved = movedPath(standardizedPath(urlPath(*current)), oldRoot, newRoot))
                view->replacePath(*moved);
        }
    }

    Preferences& preferences = Preferences::shared();
    QList<HistoryEntry> history = preferences.history();
    bool changed = false;
    for (HistoryEntry& entry : history) {
        const QString path = standardizedPath(entry.path);
        const std::optional<QString> moved = movedPath(path, oldRoot, newRoot);
        if (!moved)
            continue;
        // Compared with the stored text, not the standardized path, so an entry that is merely
        // written differently is also brought to the standard form.
        if (*moved != entry.path) {
            entry.path = *moved;
            changed = true;
        }
        // Only the entry of the volume root takes the volume's name; entries for folders below it
        // keep their own.
        if (path == oldRoot) {
            const QString name = notification.name.isEmpty() ? lastPathComponent(newRoot) : notification.name;
            if (entry.name != name) {
                entry.name = name;
                changed = true;
            }
        }
    }
    // The list is written back once, after the loop, and only when an entry really differs.
    if (changed)
        preferences.setHistory(history);
}

void DirTree::addShareNode(const QUrl& url)
{
    const QString path = urlPath(url);
    // Kept as a value without captures, because it is needed here and again on the main queue
    // after the probes.
    const auto shown = [](const DirItemList& roots, const QString& at) {
        return std::any_of(
            roots.begin(), roots.end(), [&](const DirItemPtr& root) { return root->path == at; });
    };
    // Saves the probes for a share that is already in the sidebar, and leaves the pending count
    // alone.
    if (shown(allData, path))
        return;
    ++m_pendingVolumeEvents;
    volumeQueue().async([path, shown, tree = QPointer<DirTree>(this)] {
        // The reachability tests wait on the server: here, never on the main thread.
        DirItemPtr node;
        std::optional<ConnectedShare> share;
        // Evaluated from left to right, so a volume that does not answer is dropped before the
        // further checks spend their own time limits on it.
        if (volumeIsResponsive(path) && readableWithin(path, probeLimitMs)
            && !isDeadMount(path, probeLimitMs)) {
            node = makeVolumeNode(path, hashPrefix(fileURL(path, true)), volumeDisplayName(path));
            if (node)
                share = connectedShares(fileURL(path, true));
        }
        DispatchQueue::main().async([node, share, path, shown, tree] {
            if (!tree)
                return;
            tree->volumeEventApplied();
            // Tested a second time because another event may have added the same path while the
            // probes ran; without this the share would appear twice.
            if (!node || shown(tree->allData, path))
                return;
            const bool webdav = share && share->id.family == QLatin1String("webdav");
            node->nodeType = webdav ? QStringLiteral("remote") : QStringLiteral("nd");
            node->customIcon = webdav ? QStringLiteral("network")
                                      : QStringLiteral("externaldrive.connected.to.line.below");
            // Points past the last root unless a placeholder is found, so a share without one is
            // appended.
            auto at = tree->allData.end();
            if (share) {
                const std::optional<qsizetype> index = networkHistoryIndex(share->remountUrl, share->created);
                const std::optional<NetworkEntry2> entry = index
                    ? std::optional<NetworkEntry2>(Preferences::shared().netHistory().at(*index))
                    : std::nullopt;
                // The mounted share takes the place of its placeholder.
                const QString placeKey = (entry ? entry->url : share->remountUrl).toString();
                at = std::find_if(tree->allData.begin(), tree->allData.end(),
                    [&](const DirItemPtr& root) { return root->isUnmounted && root->path == placeKey; });
                if (at != tree->allData.end()) {
                    tree->prefixes.remove((*at)->prefix);
                    // erase() returns the position that follows the removed placeholder, so the
                    // insert below fills exactly its slot. An iterator from before the erase would
                    // be invalid.
                    at = tree->allData.erase(at);
                }
            }
            tree->allData.insert(at, node);
            tree->prefixes.insert(node->prefix, node->destinationUrl);
            // Runs after the node and its prefix are both in place, so the reordering already
            // includes the new share.
            tree->rebuildInStoredOrder();
            tree->scanReconnectables();
            tree->refreshFavorites();
        });
    });
}
