#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTreeView.h"
#include "model/dirs/Weak.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct Notification;
struct ConnectedShare;
struct NetworkEntry2;
class DispatchQueue;

// Posted (through the default centre) when the label names or the tags in use changed.
inline const QString fileLabelsChangedNotification
    = QStringLiteral("NSWorkspaceDidChangeFileLabelsNotification");

// A volume event as the mount table tells it. Linux moves a volume to another mount point or relabels
// it where macOS renames it; `oldPath` is the former mount point of such a move (equal to `path` for
// a new label).
struct VolumeNotification
{
    QString path; // the mount point, without a trailing "/"
    QString name; // the volume's name: its label, else the mount point's last component
    QString oldPath;

    bool operator==(const VolumeNotification&) const = default;
};

// Whether a mount is a volume the sidebar shows: "/" (the system's disk), a network file system
// anywhere, or a file system of its own one or two levels below one of `places` (where desktops
// mount user volumes); never a pseudo file system or a mount point whose name begins with ".".
// Any thread.
bool isBrowsableVolume(const QString& mountPoint, const QString& fileSystemType, const QStringList& places);

// One saved tab handed to the next window: the node keys of its location from a root down (stored as a
// JSON array, see `encodeDirIdChain`), its title and colour.
struct TabSpec
{
    QString ids;
    QString title;
    qint64 color = 0;
};

// The one model of the sidebar: the roots of every section, volume, share and device with the children
// listed so far, the folder behind each identity prefix, and the sidebars that show it (held weakly).
// Every member is used on the main thread.
class DirTree : public QObject
{
    Q_OBJECT
public:
    static DirTree& shared();
    // Drops the shared tree so that the next use makes a new one; for tests.
    static void resetShared();

    ~DirTree() override;

    // Sidebars register themselves when they are made.
    void addOutlineView(DirTreeView& view);
    // The live sidebars, in registration order; dead boxes are dropped.
    std::vector<std::shared_ptr<DirTreeView>> pruneOutlineViews();

    QUrl mainHomeDir() const { return userDir; }

    void rebuild(const QStringList& order);
    // Rebuild in the stored section order.
    void rebuildInStoredOrder();
    DirItemList matchRootSections(const DirItemList& items, const QString& path) const;
    void repopulateNode(const DirItemList& items, const QString& id, bool restore);
    void populateNode(const DirItemList& items, const QString& id, bool force, bool reload, bool bounded);
    void refreshFavorites();
    // Forgets the sidebar identity kept for a location reached through a symbolic link (also one that
    // has just left its place); a location without links keeps it.
    void forgetHashPrefix(const QUrl& url);
    void removeShareRoots(const QUrl& url);
    void reloadOutlines();
    void coalescedRefresh();
    // Recounts `isReconnectable` off the main thread; requests during a scan give one more scan.
    void scanReconnectables();
    // Queues the change announcement.
    void notifyChanged();

    // The roots the application's start adds after Home and the volumes, in their order: iCloud Drive
    // (its folder writable) and Cloud Storage (its folder readable) when their folders can be used,
    // Favorites first of all when the favourites folder is set and readable, then Recent Files, Tags,
    // Star Rating, Saved Searches and Trash. The folder sections start listing in the background.
    void addSectionRoots();
    DirItemPtr makeSectionRoot(const QString& nodeType) const;

    // Tags, ratings and the change of day.
    void rebuildTagNodes();
    // Every registered folder monitor is marked changed once per registration (each window reloads its
    // folder), and windows that show their File Info panel describe their selection again.
    void dayChanged();
    // Runs `dayChanged` when `today` differs from the day last seen. The day timer calls it.
    void checkDay(const QDate& today);
    // How long the day timer waits from `now`.
    static std::chrono::milliseconds delayUntilDayCheck(const QDateTime& now);

    // Volumes. The mount-table watch runs these; the reads that may hang on a dead share run on a
    // serial queue behind the volume probe, and the tree changes on the main thread in event order.
    void onVolumeMounted(const VolumeNotification& notification);
    // Sends every window showing a folder at or below the volume elsewhere (before an eject, and
    // when a volume went away under a window).
    void onVolumeWillUnmount(const QString& path);
    void onVolumeUnmounted(const VolumeNotification& notification);
    void onVolumeRenamed(const VolumeNotification& notification);
    // Adds the roots of the volumes mounted now, skipping dead mounts (the application's start).
    void addMountedVolumes();
    // Linux has no access grants: the access warning's button handles the pending mount again, so a
    // volume whose rights were fixed meanwhile gets its node; a still unreadable one is reported again.
    void addVolumePermission();
    // Where desktops mount user volumes; see `isBrowsableVolume`.
    QStringList volumePlaces
        = {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    // What the reads of a mounted volume found; made on the volume queue.
    struct VolumeReading;
    // Volume events queued and not yet applied to the tree.
    int pendingVolumeEvents() const { return m_pendingVolumeEvents; }

    // Network shares.
    // Adds the root of the mounted share volume at `url` (a hidden history entry shown again). The
    // reachability tests run behind the volume probe off the main thread; a share that does not answer,
    // cannot be read or is dead gets no root, and a second call for a shown volume adds nothing.
    void addShareNode(const QUrl& url);
    // The share folders of gvfs's FUSE mount, whoever mounted them: each gets its root (and its
    // history entry) unless the user hid it, and the roots of those gone leave. Reads the folder off
    // the main thread; at start and whenever gvfs mounts or unmounts a share.
    void followGvfsShares();
    // A share folder of gvfs's FUSE mount joins the tree, unless its history entry is hidden.
    void addGvfsShare(const QString& path);
    // The node that stands for a pinned share while it is not mounted: `url` as its path, marked
    // unmounted, with the network picture for web folders and the share picture otherwise.
    static DirItemPtr makeSharePlaceholder(const QUrl& url, const QString& name, bool webFolder);
    // Shows the placeholder of the history entry (the sidebars reload keeping their selection);
    // nothing when the tree has one for it already.
    void addSharePlaceholder(const NetworkEntry2& entry);
    // Takes away the placeholder whose path is `url`; false when the tree has none.
    bool removeSharePlaceholder(const QUrl& url);
    // "Remount All Pinned Shares...": mounts every pinned, visible history entry that is not connected;
    // each failure is shown to the user. `quietly` (the remount at launch) only writes failures to the
    // diagnostics: a server that is away at start is no error the user asked about.
    void remountPinnedShares(bool quietly = false);
    // Background: the census, then one mount per entry of `entries` whose share is not connected.
    static void reconnectAll(const QList<NetworkEntry2>& entries, bool quietly = false);
    // Removes older nodes of a just-mounted share whose mount points no longer answer.
    void hideSupersededDeadMounts(const ConnectedShare& share);
    static bool isSupersededMount(const DirItemPtr& node, const ConnectedShare& share);

    // Devices.
    void onIDeviceConnected(const Notification& notification);
    void onIDeviceDisconnected(const Notification& notification);
    void onIDeviceAwaitingTrust(const Notification& notification);
    void onIDevicePairingFailed(const Notification& notification);

    // Fields.
    const QUrl userDir;
    QUrl homeDir;
    DirItemList allData;
    std::vector<Weak<DirTreeView>> outlineViewControllers;
    QMap<QString, QUrl> prefixes;
    // The last mount whose volume could not be read, until it is handled again or goes away.
    std::optional<VolumeNotification> pendingMountNotification;
    bool accessGranted = true;
    bool isReconnectable() const { return m_isReconnectable; }
    void setIsReconnectable(bool value);
    bool populated = false;
    std::optional<QString> pendingDirIds;
    std::vector<TabSpec> pendingTabSet;
    std::optional<QString> pendingTabTitle;
    std::optional<qint64> pendingTabColor;
    bool reconnectablesScanInFlight = false;
    bool reconnectablesRescanQueued = false;
    bool pendingIDeviceTreeUpdate = false;

    // Home for nodes being made on any thread (the iCloud container test).
    static QUrl homeDirForNodes();

signals:
    // The observable object's change announcement.
    void changed();
    // The calendar day changed: every shown folder reloads (the monitoring bumps its monitors).
    void dayDidChange();
    // A new volume cannot be read: the active window shows its access warning.
    void accessWarningRequested(const QString& volumePath);
    // A queued volume event has reached the tree (announced after its changes are in).
    void volumeEventDone();

private:
    DirTree();
    void registerObservers();
    // Looks again at gvfs's share folders that were named but could not be read yet, once a second.
    int m_gvfsRetries = 0;
    void installMonitorServices();
    void armDayTimer();
    void observeVolumes();
    void mountVolume(const VolumeNotification& notification, bool askForAccess);
    void applyMount(const VolumeNotification& notification, const VolumeReading& reading, bool askForAccess);
    void applyUnmount(const VolumeNotification& notification);
    void applyRename(const VolumeNotification& notification, const VolumeReading& reading);
    void finishVolumeEvent();
    void volumeEventApplied();
    void deviceLabelsChanged();
    DispatchQueue& volumeQueue();
    bool searchNode(DirItemList& items, const QString& id, bool populate, bool force, bool reload,
        bool bounded, bool restore);

    bool m_isReconnectable = false;
    QTimer m_dayTimer;
    QDate m_lastDay;
    std::vector<quint64> m_observerTokens;
    std::unique_ptr<DispatchQueue> m_volumeQueue;
    int m_pendingVolumeEvents = 0;
};

// The hand-over chain of node keys: written as a JSON array, read in that form or in the old form of
// keys joined by ",".
QString encodeDirIdChain(const QStringList& keys);
QStringList decodeDirIdChain(const QString& text);

// The first node below `items` (depth first) whose id is `id`.
DirItemPtr findDirItem(const DirItemList& items, const QUuid& id);
