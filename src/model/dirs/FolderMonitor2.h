#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// Entries of one folder that changed, by name (bytes, as the file system keeps them); `unknown` when
// a notice did not say which, so that only a whole read of the folder is sure to catch up.
struct EntryChanges
{
    bool unknown = false;
    QSet<QByteArray> names;

    static EntryChanges whole() { return EntryChanges {true, {}}; }
    bool isEmpty() const { return !unknown && names.isEmpty(); }
    // Takes in the changes of a later notice; an unknown change stays unknown.
    void add(const EntryChanges& other);
};

// The monitor of one shown folder or archive. The window's file area owns one, registers it for the
// location it shows and reloads when a counter grows. Main thread only.
class FolderMonitor2 : public QObject
{
    Q_OBJECT
public:
    explicit FolderMonitor2(QObject* parent = nullptr);
    // Removes every registration of this monitor.
    ~FolderMonitor2() override;

    std::optional<QUrl> url;
    // The archive size last seen.
    std::optional<qint64> size;
    // While true the monitor receives no marks.
    bool suppressed = false;
    // Normalised paths of direct subfolders whose contents changed; the owner removes what it handled.
    QSet<QString> changedChildPaths;
    // The shown folder itself was deleted, moved away or unmounted.
    bool folderRemoved = false;

    int folderDidChange() const { return m_folderDidChange; }
    int archiveDidChange() const { return m_archiveDidChange; }
    // A change of the folder, with what is known of the entries it touched.
    void incrementFolderDidChange(const EntryChanges& changes = EntryChanges::whole());
    // The entries changed since the owner last took them (for the folder at `url`); the owner reads
    // those again instead of the whole folder when none is unknown.
    EntryChanges takeEntryChanges() { return std::exchange(m_entryChanges, {}); }
    const EntryChanges& entryChanges() const { return m_entryChanges; }
    void incrementArchiveDidChange();
    void noteFolderRemoved();

    // Registers the monitor under its current `url` for the window whose state is `owner`; nothing
    // without a `url`. ("register" itself is a C++ keyword.)
    void registerMonitor(QObject* owner);
    // Removes the first registration, or all of them.
    void unregister(bool all);
    bool isRegistered() const;

signals:
    void folderDidChangeChanged(int value);
    void archiveDidChangeChanged(int value);
    void folderWasRemoved();

private:
    int m_folderDidChange = 0;
    int m_archiveDidChange = 0;
    EntryChanges m_entryChanges;
};

// One registration: the URL as registered, the monitor and the window state that registered it.
struct MonitorRegistration
{
    QUrl url;
    QPointer<FolderMonitor2> monitor;
    // Tells entries apart after their monitor is gone.
    const FolderMonitor2* identity = nullptr;
    QPointer<QObject> owner;
};

// The registry of folder monitors, in registration order. Main thread only.
std::vector<MonitorRegistration>& monitorRegistry();

// Node key (prefix followed by path) of each drawn sidebar node → its destination URL. Entries are
// added or replaced, never removed. Main thread only.
class TreeNodeURLs
{
public:
    using Map = std::map<QString, QUrl>;

    // Stores `url` under `key`.
    void set(const QString& key, const QUrl& url);
    void clear();
    std::size_t size() const { return m_urls.size(); }
    Map::const_iterator begin() const { return m_urls.begin(); }
    Map::const_iterator end() const { return m_urls.end(); }
    Map::const_iterator find(const QString& key) const { return m_urls.find(key); }

    // The keys of the nodes at a location (see locationKey), in key order.
    QStringList keysAt(const QString& location) const { return m_byLocation.value(location); }
    bool hasLocation(const QString& location) const { return m_byLocation.contains(location); }

private:
    Map m_urls;
    // Kept with the table: a change event looks nodes up by location, however many are drawn.
    QHash<QString, QStringList> m_byLocation;
};

TreeNodeURLs& treeNodeURLs();

// What a sidebar cell does before it draws a node that is neither an archive nor a saved search:
// remembers the node's URL under its key and, when that is new, adds it to the path index and asks
// the SMB watches to reconcile.
void recordTreeNode(const QString& key, const QUrl& destinationUrl);
