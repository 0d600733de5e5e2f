#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

// One line of /proc/self/mountinfo.
struct MountEntry
{
    int mountId = 0;
    int parentId = 0;
    QString device; // "major:minor"
    QString root; // the folder of the file system mounted here ("/" unless a bind mount)
    QString mountPoint; // unescaped
    QString fileSystemType; // "ext4", "cifs", "fuse.sshfs", ...
    QString source; // "/dev/sdb1", "//server/share", "sshfs#host:" ...
    QString options; // the mount's own options followed by the super block's, comma-separated
    bool readOnly = false;
};

struct VolumeCapacity
{
    quint64 total = 0;
    quint64 available = 0; // for an unprivileged user
    quint64 free = 0;
};

// What UDisks2 knows of the device mounted at a mount point.
struct VolumeDeviceInfo
{
    QString label;
    bool removable = false;
    bool ejectable = false;
    QString objectPath; // the block device's UDisks2 object
    QString driveObjectPath; // its drive's object, empty when none
    QString fileSystemType; // "ext4", "vfat", ...
    bool readOnly = false;

    // Whether UDisks2 can give the file system a new label: a writable device whose file system
    // carries one.
    bool canSetLabel() const;
};

// The mount table and the volumes on it.
//
// The table comes from /proc/self/mountinfo, which procfs answers without asking any file system, so
// reading it never waits on a dead server. Changes are noticed through the file's priority event
// (POLLPRI) with a slow poll as a fallback. Removable, ejectable, label and eject come from UDisks2 on
// the system bus when it runs; without it those facts are simply absent.
//
// The static functions are pure and may be called from any thread; `mounts()`, `mountForPath()` and
// the volume rules on the shared table are safe from any thread too. Everything else is main thread.
class Volumes : public QObject
{
    Q_OBJECT
public:
    using Capacity = std::optional<VolumeCapacity>;

    static Volumes& shared();
    // Makes `shared()` answer `volumes` (tests watch a mount table of their own); null puts the
    // process's own table back. Main thread, while nothing else asks the shared instance.
    static void setShared(Volumes* volumes);

    // `mountInfoPath` lets tests watch a file of their own; `pollInterval` is the fallback poll.
    explicit Volumes(const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
        std::chrono::milliseconds pollInterval = std::chrono::seconds(3), QObject* parent = nullptr);
    ~Volumes() override;

    // Any thread.
    std::vector<MountEntry> mounts() const;
    std::optional<MountEntry> mountForPath(const QString& path) const;
    std::optional<QString> namedVolumeRoot(const QString& path) const;
    bool isOnNetworkVolume(const QString& path) const;
    // The mount points of the given file-system types, sorted, without a trailing "/".
    QStringList mountPointsOfTypes(const QStringList& types) const;

    // Re-reads the table now and announces what changed (the watch does this by itself).
    void refresh();

    // Capacity of the volume holding `path`, read off the main thread. `done` runs on the main thread
    // with no value when statvfs fails. One read per mount point is in flight: a request while one
    // runs waits for its answer, so a hung server holds at most one thread per mount.
    void capacity(const QString& path, std::function<void(Capacity)> done);
    // The blocking read itself; never call it on the main thread.
    static Capacity readCapacity(const QString& path);

    // UDisks2's facts about the device mounted at `mountPoint`, when UDisks2 runs and knows it. Any
    // thread (sidebar nodes are made on background threads too).
    std::optional<VolumeDeviceInfo> deviceInfo(const QString& mountPoint) const;
    bool udisksAvailable() const { return m_udisksAvailable; }
    // Unmounts the file system at `mountPoint` through UDisks2 and, when its drive is ejectable, ejects
    // the drive. `done` runs on the main thread with an error text, or an empty one on success.
    void eject(const QString& mountPoint, std::function<void(QString error)> done);
    // Gives the file system mounted at `mountPoint` the label `label` through UDisks2 (its device's
    // Filesystem.SetLabel); the facts are read again afterwards. `done` runs on the main thread with
    // an error text, or an empty one on success.
    void setLabel(const QString& mountPoint, const QString& label, std::function<void(QString error)> done);
    // UDisks2 is asked on `bus` from now on (tests run a service of their own on a private bus); its
    // facts are read again. Main thread.
    void setBus(const QDBusConnection& bus);

    // Pure helpers.
    static std::vector<MountEntry> parseMountInfo(const QByteArray& text);
    static QString unescapeMountField(const QByteArray& field);
    static bool isPseudoFileSystem(const QString& type);
    static bool isNetworkFileSystem(const QString& type);
    static std::optional<MountEntry> mountForPath(const QString& path, const std::vector<MountEntry>& table);
    // The root of the named volume that holds `path`: the deepest mount point other than "/" that holds
    // it and is not a pseudo file system; for a gvfs FUSE mount, the share folder below it.
    static std::optional<QString> namedVolumeRoot(const QString& path, const std::vector<MountEntry>& table);
    struct Change
    {
        QStringList mounted;
        QStringList unmounted;
        // Mount points that went while another appeared for the same file system (same device and
        // root): the volume moved. Both points are also in `unmounted` and `mounted`.
        std::vector<std::pair<QString, QString>> moved;
    };
    static Change diff(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after);

signals:
    // After the table changed: the mount points that appeared and those that went.
    void mountsChanged(const QStringList& mounted, const QStringList& unmounted);
    // The same change with the moved volumes told apart; emitted right after `mountsChanged`.
    void tableChanged(const Volumes::Change& change);
    // After UDisks2's facts were read again.
    void deviceInfoChanged();

private:
    QDBusConnection bus() const;
    void startWatching();
    void openWatch();
    QByteArray readTable();
    void refreshDeviceInfo();

    QString m_mountInfoPath;
    std::chrono::milliseconds m_pollInterval;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_pollTimer = nullptr;
    QByteArray m_lastText;

    mutable std::mutex m_mutex; // guards m_mounts and m_deviceInfo
    std::vector<MountEntry> m_mounts;

    std::optional<QDBusConnection> m_bus; // the system bus unless set
    bool m_udisksAvailable = false;
    std::map<QString, VolumeDeviceInfo> m_deviceInfo; // by mount point; guarded by m_mutex
    bool m_deviceRefreshRunning = false;
    bool m_deviceRefreshAgain = false;

    struct CapacityRead;
    std::map<QString, std::shared_ptr<CapacityRead>> m_capacityReads; // by mount point
};
