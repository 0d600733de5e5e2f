/*
 * Keeps a parsed copy of the mount table and, beside it, the facts UDisks2 gives for mounted
 * devices. A watch or a timer leads to `refresh`, which re-reads the text, swaps the parsed table
 * in under `m_mutex`, compares old with new and emits the signals. Lookups by path lock that table
 * and hand it to the static functions, which take a table as argument and lock nothing. Capacity
 * reads and D-Bus calls run asynchronously and answer through callbacks on the main thread; their
 * bookkeeping has no lock, so they have to be started there too.
 */
#include "platform/Volumes.h"

#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

const QString udisksService = QStringLiteral("org.freedesktop.UDisks2");
const QString udisksBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString udisksFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString udisksDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");

// Compares whole path components: "/mnt/usb2" is not below "/mnt/usb", as the character after the
// prefix is "2" and not "/". `root` must come without a trailing slash, unless it is "/" itself.
bool pathIsAtOrBelow(const QString& path, const QString& root)
{
    // "/" needs its own case: in "/home" the character after the prefix is "h", so the general
    // test would refuse it.
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // Equality is tested first, so by the time `at` runs the path is longer than `root` and the
    // index is in range.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

QString withoutTrailingSlash(QString path)
{
    // The size test keeps "/" from becoming an empty string.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Unpacks a D-Bus array of byte arrays. A property that is absent or holds something else gives an
// empty list.
QStringList bytesArrayToPaths(const QVariant& value)
{
    QStringList paths;
    if (!value.canConvert<QDBusArgument>())
        return paths;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        // UDisks2 ends each path with a NUL byte; left in place, it would keep the path from
        // equalling the same mount point in the mount table.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        paths.append(withoutTrailingSlash(decodedFileName(bytes)));
    }
    argument.endArray();
    return paths;
}

using InterfaceMap = QMap<QString, QVariantMap>;

// Unpacks the reply of GetManagedObjects: object path, then interface name, then property name to
// value. The argument is read as a stream, so the begin and end calls have to nest exactly as the
// data does. The result is keyed by object path, which lets a block device's drive be looked up
// directly.
std::map<QString, InterfaceMap> readManagedObjects(const QDBusArgument& argument)
{
    std::map<QString, InterfaceMap> objects;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        InterfaceMap interfaces;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString name;
            QVariantMap properties;
            argument >> name >> properties;
            argument.endMapEntry();
            interfaces.insert(name, properties);
        }
        argument.endMap();
        argument.endMapEntry();
        objects.emplace(path.path(), interfaces);
    }
    argument.endMap();
    return objects;
}

// Runs the blocking statvfs calls, so that a server that does not answer holds up a worker and not
// the main thread.
DispatchQueue& capacityQueue()
{
    static DispatchQueue queue(QStringLiteral("volumeCapacity"), DispatchQueue::Kind::Concurrent, 8);
    return queue;
}

} // namespace

// The callbacks waiting for one running read, the starter's first. An entry stays in
// `m_capacityReads` just as long as its read is in flight.
struct Volumes::CapacityRead
{
    std::vector<std::function<void(Capacity)>> waiters;
};

namespace {
Volumes* sharedOverride = nullptr;
}

Volumes& Volumes::shared()
{
    // Asked at each call, so clearing the override brings the process's own table back. References
    // handed out earlier keep pointing at the object they were taken from.
    if (sharedOverride)
        return *sharedOverride;
    // Made on first use on the main thread and kept for the life of the process.
    static Volumes* instance = new Volumes();
    return *instance;
}

void Volumes::setShared(Volumes* volumes)
{
    // Ownership stays with the caller, who must clear the override before destroying the object.
    sharedOverride = volumes;
}

Volumes::Volumes(const QString& mountInfoPath, std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , m_mountInfoPath(mountInfoPath)
    , m_pollInterval(pollInterval)
{
    m_fd = ::open(m_mountInfoPath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    // The first read happens in the constructor, so `mounts` has an answer before any event loop
    // runs. The text is also the baseline that `refresh` compares with, so mounts already there
    // are not announced as new.
    m_lastText = readTable();
    {
        std::lock_guard lock(m_mutex);
        m_mounts = parseMountInfo(m_lastText);
    }
    // The watch, the poll and the bus calls need an event loop: a table first asked for on a worker
    // thread (the volume-name helpers are) would otherwise never hear of a mount again.
    QCoreApplication* application = QCoreApplication::instance();
    // Qt does not move an object that has a parent, so a parented one stays on its creator's
    // thread. For a moved one the queued call makes `startWatching` run on the application's
    // thread, where its timer and notifier have to be created.
    if (!parent && application && thread() != application->thread()) {
        moveToThread(application->thread());
        QMetaObject::invokeMethod(this, &Volumes::startWatching, Qt::QueuedConnection);
    } else {
        startWatching();
    }
}

Volumes::~Volumes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Volumes::startWatching()
{
    openWatch();
    // procfs tells of every change, so an idle program is not woken to look; any other table (or
    // none opened) is polled.
    struct statfs volume {};
    // The notifier is tested first, as without it there may be no descriptor to ask about. A
    // test's table in an ordinary folder reports another file system type and so gets the timer.
    if (!m_notifier || ::fstatfs(m_fd, &volume) != 0 || volume.f_type != PROC_SUPER_MAGIC) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(m_pollInterval);
        connect(m_pollTimer, &QTimer::timeout, this, &Volumes::refresh);
        m_pollTimer->start();
    }

    // Whether UDisks2 runs is learnt from the first answer; no system bus means no answer at all.
    if (bus().isConnected())
        refreshDeviceInfo();
}

// May be called repeatedly: it opens the file only while there is no descriptor and makes at most
// one notifier. `readTable` calls it too, so a table that could not be opened at first is picked
// up by a later poll.
void Volumes::openWatch()
{
    if (m_fd < 0)
        m_fd = ::open(m_mountInfoPath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0 || m_notifier)
        return;
    // procfs signals a changed mount table as a priority event on an open mountinfo.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Volumes::refresh);
}

QByteArray Volumes::readTable()
{
    QByteArray text;
    if (m_fd < 0) {
        openWatch();
        if (m_fd < 0)
            return text;
    }
    // The same descriptor serves the watch and each read, so it has to be rewound; otherwise a
    // second read would start at the end and find nothing.
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        return text;
    char buffer[16384];
    // procfs does not tell the size of its files beforehand, so the text is gathered in pieces
    // until a read returns zero. A read interrupted by a signal is simply repeated.
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, count);
    }
    return text;
}

void Volumes::refresh()
{
    QByteArray text = readTable();
    // Comparing the raw text makes a poll of an unchanged table cheap: nothing is parsed, no bus
    // call is made and no signal goes out.
    if (text == m_lastText)
        return;
    // Stored before the signals go out, so a slot that calls `refresh` again finds equal text and
    // returns at once.
    m_lastText = std::move(text);
    auto table = parseMountInfo(m_lastText);
    std::vector<MountEntry> before;
    {
        // The lock covers just the swap. `mounts` below takes the same non-recursive mutex, as may
        // slots of the signals, and would deadlock if it were still held.
        std::lock_guard lock(m_mutex);
        before = std::exchange(m_mounts, std::move(table));
    }
    const Change change = diff(before, mounts());
    if (bus().isConnected())
        refreshDeviceInfo();
    // A change that leaves the set of mount points alone, such as a remount from "rw" to "ro",
    // updates the table without a signal. Moved volumes need no test of their own, as their points
    // are in both lists.
    if (!change.mounted.isEmpty() || !change.unmounted.isEmpty()) {
        emit mountsChanged(change.mounted, change.unmounted);
        emit tableChanged(change);
    }
}

std::vector<MountEntry> Volumes::mounts() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can walk the table without holding the lock while a refresh
    // replaces it.
    return m_mounts;
}

std::optional<MountEntry> Volumes::mountForPath(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // The static overload takes no lock itself, which is why it can run with the mutex held.
    return mountForPath(path, m_mounts);
}

std::optional<QString> Volumes::namedVolumeRoot(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return namedVolumeRoot(path, m_mounts);
}

bool Volumes::isOnNetworkVolume(const QString& path) const
{
    // Goes through the locking overload and must not hold `m_mutex` itself. A path that no mount
    // holds counts as local.
    const auto mount = mountForPath(path);
    return mount && isNetworkFileSystem(mount->fileSystemType);
}

QStringList Volumes::mountPointsOfTypes(const QStringList& types) const
{
    QStringList points;
    for (const MountEntry& entry : mounts()) {
        const QString point = withoutTrailingSlash(entry.mountPoint);
        // A point that is mounted over appears on several lines of the table but is listed once.
        if (types.contains(entry.fileSystemType) && !points.contains(point))
            points.append(point);
    }
    points.sort();
    return points;
}

// Parsing

QString Volumes::unescapeMountField(const QByteArray& field)
{
    // The kernel writes space, tab, newline and backslash as three octal digits after a backslash.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // The bound asks for three more characters after the backslash. "My\040Disk" has them: 040
        // octal is 32, a space, giving "My Disk". Anything that is not three octal digits is
        // copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Skips the digits; the loop's own step passes the backslash. Output is not
                // scanned again, so "\134040" ends as the literal text "\040".
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoded only once all bytes are restored, since a character of the file name may span
    // several bytes.
    return decodedFileName(out);
}

std::vector<MountEntry> Volumes::parseMountInfo(const QByteArray& text)
{
    // 36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
    std::vector<MountEntry> table;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields stands between the sixth field and the lone "-", so
        // what follows is found relative to it. In the sample above "-" has index 7, the type 8,
        // the source 9 and the super block's options 10. With no optional fields "-" has index 6.
        const qsizetype separator = fields.indexOf("-", 6);
        // Drops lines without a separator, type or source, including the empty piece after the
        // last newline.
        if (fields.size() < 7 || separator < 6 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        bool idOk = false, parentOk = false;
        entry.mountId = fields[0].toInt(&idOk);
        entry.parentId = fields[1].toInt(&parentOk);
        if (!idOk || !parentOk)
            continue;
        entry.device = QString::fromLatin1(fields[2]);
        entry.root = unescapeMountField(fields[3]);
        entry.mountPoint = unescapeMountField(fields[4]);
        const QByteArray& mountOptions = fields[5];
        entry.fileSystemType = unescapeMountField(fields[separator + 1]);
        entry.source = unescapeMountField(fields[separator + 2]);
        const QByteArray superOptions = separator + 3 < fields.size() ? fields[separator + 3] : QByteArray();
        // The sample line gives "rw,noatime,rw,errors=continue".
        entry.options = QString::fromLocal8Bit(
            superOptions.isEmpty() ? mountOptions : mountOptions + ',' + superOptions);
        // Compares whole options, so a longer option that merely contains "ro" does not count.
        entry.readOnly = mountOptions.split(',').contains("ro");
        table.push_back(std::move(entry));
    }
    return table;
}

// Matches the exact type name. `namedVolumeRoot` gives no volume for a type listed here, so
// "fuse.gvfsd-fuse" must stay out of the list: its shares would vanish before their own case is
// reached.
bool Volumes::isPseudoFileSystem(const QString& type)
{
    // Kernel and memory file systems, and read-only images of installed software. Never destroyed:
    // background threads may still ask while the process ends.
    static const QSet<QString>& pseudo = *new QSet<QString> {
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),
        QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),
        QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("pstore"),
        QStringLiteral("bpf"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("autofs"),
        QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("squashfs"),
        QStringLiteral("fuse.portal"),
        QStringLiteral("fuse.lxcfs"),
        QStringLiteral("overlay"),
        QStringLiteral("nfsd"),
    };
    return pseudo.contains(type);
}

// FUSE file systems are told apart by the subtype after the dot, so a FUSE type that is not listed
// counts as local.
bool Volumes::isNetworkFileSystem(const QString& type)
{
    static const QSet<QString>& network = *new QSet<QString> {
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("davfs"),
    };
    return network.contains(type);
}

// Picks the longest mount point that holds the path: for "/mnt/usb/a", "/mnt/usb" beats "/". A
// relative path matches no absolute mount point and gives none.
std::optional<MountEntry> Volumes::mountForPath(const QString& path, const std::vector<MountEntry>& table)
{
    // The last matching line wins: a later mount on the same point hides the earlier one.
    const QString target = withoutTrailingSlash(path);
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : table) {
        if (!pathIsAtOrBelow(target, entry.mountPoint))
            continue;
        // Matching points are all prefixes of the same target, so equal length means the same
        // point; `>=` is what lets the later line replace the earlier.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<QString> Volumes::namedVolumeRoot(const QString& path, const std::vector<MountEntry>& table)
{
    const QString target = withoutTrailingSlash(path);
    const auto mount = mountForPath(target, table);
    // Only the innermost mount is judged. A pseudo file system mounted inside a real volume gives
    // none, not the volume around it.
    if (!mount || mount->mountPoint == QLatin1String("/") || isPseudoFileSystem(mount->fileSystemType))
        return std::nullopt;
    if (mount->fileSystemType == QLatin1String("fuse.gvfsd-fuse")) {
        // One FUSE mount carries every gvfs share, each in a folder of its own.
        const QString rest = target.mid(mount->mountPoint.size());
        // With the mount at "/run/user/1000/gvfs", the path "/run/user/1000/gvfs/share/docs"
        // leaves "/share/docs", and the root is "/run/user/1000/gvfs/share". The mount point
        // itself belongs to no share and gives none.
        const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        return mount->mountPoint + QLatin1Char('/') + pieces.first();
    }
    return mount->mountPoint;
}

// Works on mount points alone: another file system on a point that stays in use is no change here.
// Lists follow the order of the tables, and a point with several lines is named once.
Volumes::Change Volumes::diff(const std::vector<MountEntry>& before, const std::vector<MountEntry>& after)
{
    QSet<QString> oldPoints, newPoints;
    for (const MountEntry& entry : before)
        oldPoints.insert(entry.mountPoint);
    for (const MountEntry& entry : after)
        newPoints.insert(entry.mountPoint);
    Change change;
    for (const MountEntry& entry : after) {
        if (!oldPoints.contains(entry.mountPoint) && !change.mounted.contains(entry.mountPoint))
            change.mounted.append(entry.mountPoint);
    }
    for (const MountEntry& entry : before) {
        if (!newPoints.contains(entry.mountPoint) && !change.unmounted.contains(entry.mountPoint))
            change.unmounted.append(entry.mountPoint);
    }
    // A file system that left one point and reached another in the same change has moved; each
    // point pairs at most once.
    QSet<QString> pairedNew;
    for (const MountEntry& gone : before) {
        if (!change.unmounted.contains(gone.mountPoint) || gone.device.isEmpty())
            continue;
        for (const MountEntry& came : after) {
            // The root is compared as well, because bind mounts of different folders share one
            // device number. If device "8:17" with root "/" leaves "/media/a" and appears at
            // "/mnt/b", the pair ("/media/a", "/mnt/b") is added.
            if (came.device == gone.device && came.root == gone.root
                && change.mounted.contains(came.mountPoint) && !pairedNew.contains(came.mountPoint)) {
                pairedNew.insert(came.mountPoint);
                change.moved.emplace_back(gone.mountPoint, came.mountPoint);
                break;
            }
        }
    }
    return change;
}

// Capacity

Volumes::Capacity Volumes::readCapacity(const QString& path)
{
    struct statvfs info
    {
    };
    if (::statvfs(encodedFileName(path).constData(), &info) != 0)
        return std::nullopt;
    VolumeCapacity capacity;
    // Block counts are in units of `f_frsize`. Widening comes before the product, so 1048576
    // blocks of 4096 bytes give 4294967296 even where the fields have 32 bits.
    capacity.total = quint64(info.f_blocks) * info.f_frsize;
    capacity.available = quint64(info.f_bavail) * info.f_frsize;
    capacity.free = quint64(info.f_bfree) * info.f_frsize;
    return capacity;
}

void Volumes::capacity(const QString& path, std::function<void(Capacity)> done)
{
    const auto mount = mountForPath(path);
    // Paths on the same volume share a key and thus one read; a path without a mount is its own
    // key.
    const QString key = mount ? mount->mountPoint : path;
    auto found = m_capacityReads.find(key);
    if (found != m_capacityReads.end()) {
        found->second->waiters.push_back(std::move(done));
        return;
    }
    auto read = std::make_shared<CapacityRead>();
    read->waiters.push_back(std::move(done));
    m_capacityReads.emplace(key, read);
    // The object may be destroyed while statvfs blocks. The worker uses only the static function
    // and copies, and the pointer is tested back on the main thread; if the object is gone, the
    // waiters are dropped uncalled.
    QPointer<Volumes> self(this);
    capacityQueue().async([self, key, path] {
        Capacity result = readCapacity(path);
        DispatchQueue::main().async([self, key, result] {
            if (!self)
                return;
            // The entry leaves the map before the callbacks run. A callback that asks for the same
            // volume again then starts a fresh read and does not append to the list being walked.
            auto node = self->m_capacityReads.extract(key);
            if (node.empty())
                return;
            for (auto& waiter : node.mapped()->waiters)
                waiter(result);
        });
    });
}

// UDisks2

void Volumes::refreshDeviceInfo()
{
    // Calls that come during a read are folded together: three of them lead to one further read,
    // which sees the state after the last of them.
    if (m_deviceRefreshRunning) {
        m_deviceRefreshAgain = true;
        return;
    }
    m_deviceRefreshRunning = true;
    auto message = QDBusMessage::createMethodCall(udisksService, QStringLiteral("/org/freedesktop/UDisks2"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    // The watcher is a child of this object and the connection names it as context, so no callback
    // runs once the object is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_deviceRefreshRunning = false;
        const QDBusMessage reply = watcher->reply();
        m_udisksAvailable = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        if (m_udisksAvailable) {
            const auto objects = readManagedObjects(reply.arguments().first().value<QDBusArgument>());
            std::map<QString, VolumeDeviceInfo> infos;
            for (const auto& [path, interfaces] : objects) {
                // Objects without a mountable file system, drives among them, get no entry of
                // their own; drives are still looked up below.
                if (!interfaces.contains(udisksFilesystem) || !interfaces.contains(udisksBlock))
                    continue;
                const QVariantMap block = interfaces.value(udisksBlock);
                VolumeDeviceInfo info;
                info.objectPath = path;
                info.label = block.value(QStringLiteral("IdLabel")).toString();
                info.fileSystemType = block.value(QStringLiteral("IdType")).toString();
                info.readOnly = block.value(QStringLiteral("ReadOnly")).toBool();
                const QString drive = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
                // UDisks2 gives "/" as the drive of a device that has none; the drive path then
                // stays empty, and `eject` stops after unmounting.
                if (drive != QLatin1String("/")) {
                    info.driveObjectPath = drive;
                    const auto driveObject = objects.find(drive);
                    if (driveObject != objects.end()) {
                        const QVariantMap properties = driveObject->second.value(udisksDrive);
                        info.removable = properties.value(QStringLiteral("Removable")).toBool()
                            || properties.value(QStringLiteral("MediaRemovable")).toBool();
                        info.ejectable = properties.value(QStringLiteral("Ejectable")).toBool();
                    }
                }
                const QStringList points = bytesArrayToPaths(
                    interfaces.value(udisksFilesystem).value(QStringLiteral("MountPoints")));
                // A file system mounted at two points gets two equal entries; an unmounted one
                // gets none.
                for (const QString& point : points)
                    infos[point] = info;
            }
            {
                // The map is built without the lock and swapped in whole, so other threads see the
                // old facts or the new, not a mixture. The lock ends before the signal, whose
                // slots may call `deviceInfo`.
                std::lock_guard lock(m_mutex);
                m_deviceInfo = std::move(infos);
            }
            emit deviceInfoChanged();
        }
        // The flag is cleared before the restart, so requests during the next read are noted
        // afresh.
        if (std::exchange(m_deviceRefreshAgain, false))
            refreshDeviceInfo();
    });
}

bool VolumeDeviceInfo::canSetLabel() const
{
    // The file systems UDisks2 has a labelling tool for.
    static const QSet<QString> labelled {QStringLiteral("ext2"), QStringLiteral("ext3"),
        QStringLiteral("ext4"), QStringLiteral("vfat"), QStringLiteral("exfat"), QStringLiteral("ntfs"),
        QStringLiteral("xfs"), QStringLiteral("btrfs"), QStringLiteral("f2fs"), QStringLiteral("nilfs2"),
        QStringLiteral("udf")};
    // `readOnly` here is the block device's own flag, not the mount's option.
    return !objectPath.isEmpty() && !readOnly && labelled.contains(fileSystemType);
}

QDBusConnection Volumes::bus() const
{
    return m_bus ? *m_bus : QDBusConnection::systemBus();
}

void Volumes::setBus(const QDBusConnection& bus)
{
    // Set before the refresh, which asks `bus()` at each start. If a read on the earlier bus is
    // still running, the refresh only marks another round, and that one uses the new bus.
    m_bus = bus;
    {
        std::lock_guard lock(m_mutex);
        m_deviceInfo.clear();
    }
    m_udisksAvailable = false;
    if (bus.isConnected())
        refreshDeviceInfo();
}

std::optional<VolumeDeviceInfo> Volumes::deviceInfo(const QString& mountPoint) const
{
    std::lock_guard lock(m_mutex);
    // Both the stored keys and the asked point lose their trailing slash, so "/mnt/usb/" finds
    // "/mnt/usb".
    const auto found = m_deviceInfo.find(withoutTrailingSlash(mountPoint));
    if (found == m_deviceInfo.end())
        return std::nullopt;
    return found->second;
}

void Volumes::setLabel(const QString& mountPoint, const QString& label, std::function<void(QString)> done)
{
    const auto info = deviceInfo(mountPoint);
    if (!m_udisksAvailable || !info || !info->canSetLabel()) {
        // The refusal is queued as well, so `done` does not run inside the call, just as with a
        // real answer.
        DispatchQueue::main().async([done] { done(tr("The name of this volume cannot be changed.")); });
        return;
    }
    auto call = QDBusMessage::createMethodCall(
        udisksService, info->objectPath, udisksFilesystem, QStringLiteral("SetLabel"));
    call << label << QVariantMap();
    // Writing a label may wait for the user's password: no short timeout.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, 5 * 60 * 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            done(reply.errorMessage());
            return;
        }
        // This only starts the read. When `done` runs, `deviceInfo` may still give the old label;
        // `deviceInfoChanged` tells when the new one is there.
        refreshDeviceInfo();
        done(QString());
    });
}

// Works in two steps, as a drive cannot be ejected while its file system is mounted: Unmount on
// the block device's object, then, from its answer, Eject on the drive's object.
void Volumes::eject(const QString& mountPoint, std::function<void(QString)> done)
{
    const auto info = deviceInfo(mountPoint);
    if (!m_udisksAvailable || !info) {
        DispatchQueue::main().async(
            [done] { done(tr("The volume cannot be ejected: UDisks2 is not available.")); });
        return;
    }
    auto unmount = QDBusMessage::createMethodCall(
        udisksService, info->objectPath, udisksFilesystem, QStringLiteral("Unmount"));
    unmount << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(unmount), this);
    // `info` is captured by value, because the refresh that follows the unmount may drop this
    // mount point's entry before the drive path is needed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, info, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            done(reply.errorMessage());
            return;
        }
        // Without an ejectable drive the unmount is the whole job and counts as success.
        if (!info->ejectable || info->driveObjectPath.isEmpty()) {
            done(QString());
            return;
        }
        auto eject = QDBusMessage::createMethodCall(
            udisksService, info->driveObjectPath, udisksDrive, QStringLiteral("Eject"));
        eject << QVariantMap();
        auto* second = new QDBusPendingCallWatcher(bus().asyncCall(eject), this);
        connect(second, &QDBusPendingCallWatcher::finished, this, [second, done] {
            second->deleteLater();
            const QDBusMessage ejectReply = second->reply();
            // An error here concerns the drive alone; the file system is already unmounted by
            // then.
            done(ejectReply.type() == QDBusMessage::ErrorMessage ? ejectReply.errorMessage() : QString());
        });
    });
}
