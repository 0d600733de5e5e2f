#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTreeView.h"
#include "model/dirs/Weak.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

struct Notification;

// Posted (through the default centre) when the label names or the tags in use changed.
inline const QString fileLabelsChangedNotification
    = QStringLiteral("NSWorkspaceDidChangeFileLabelsNotification");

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
    void forgetHashPrefix(const QUrl& url);
    void removeShareRoots(const QUrl& url);
    void reloadOutlines();
    void coalescedRefresh();
    // Recounts `isReconnectable` off the main thread; requests during a scan give one more scan.
    void scanReconnectables();
    // Queues the change announcement.
    void notifyChanged();

    // The roots the application's start adds after Home and the volumes, in their order.
    void addSectionRoots();
    DirItemPtr makeSectionRoot(const QString& nodeType) const;

    // Tags, ratings and the change of day.
    void rebuildTagNodes();
    void dayChanged();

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
    std::optional<QVariantMap> pendingMountNotification;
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

private:
    DirTree();
    void registerObservers();
    void installMonitorServices();
    void armDayTimer();
    bool searchNode(DirItemList& items, const QString& id, bool populate, bool force, bool reload,
        bool bounded, bool restore);

    bool m_isReconnectable = false;
    QTimer m_dayTimer;
    std::vector<quint64> m_observerTokens;
};

// The hand-over chain of node keys: written as a JSON array, read in that form or in the old form of
// keys joined by ",".
QString encodeDirIdChain(const QStringList& keys);
QStringList decodeDirIdChain(const QString& text);

// Whether a network mount's server is gone: a stat that fails at once with ETIMEDOUT or ENOTCONN.
// A stat still hanging after the timeout does not count. Blocks at most `timeoutMs`; any thread.
bool isDeadMount(const QString& path, int timeoutMs = 2000);

// The symbol of a device kind from its model identifier ("iPad13,1" → "ipad").
QString deviceSymbolName(const QString& productType);

// The first node below `items` (depth first) whose id is `id`.
DirItemPtr findDirItem(const DirItemList& items, const QUuid& id);
