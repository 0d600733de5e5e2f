/*
 * Finds out whether a volume answers by touching it on a separate thread and waiting a bounded
 * time. volumeNameOfPath reduces a path to a volume key; isResponsive looks up recent failures for
 * that key, then probe joins or starts the thread for it, and the result updates the record.
 * Failures and running probes live in a State held jointly with the detached threads. Beside this,
 * the code caches extended attribute support by volume and builds the URL for mounting a share
 * again.
 */
#include "model/utilities/VolumeProbes.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Volumes.h"

#include <QFile>

#include <condition_variable>
#include <thread>

#include <cerrno>
#include <unistd.h>

std::optional<QString> volumeNameOfPath(const QString& path, const std::vector<MountEntry>& mounts)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    static const QString cloudStorage = QStringLiteral("/Library/CloudStorage/");
    // "/a/Library/CloudStorage/X/b" gives "/a/Library/CloudStorage/X". With no name after the
    // prefix, the mount table decides.
    if (const qsizetype at = path.indexOf(cloudStorage); at >= 0) {
        const QString rest = path.mid(at + cloudStorage.size());
        const QString provider = rest.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        if (!provider.isEmpty())
            return path.left(at + cloudStorage.size()) + provider;
    }
    return Volumes::namedVolumeRoot(path, mounts);
}

std::optional<QString> volumeNameOfPath(const QString& path)
{
    return volumeNameOfPath(path, Volumes::shared().mounts());
}

// The access call can block for as long as the volume does, so run this on a thread that is waited
// for with a limit.
void probePathThenSignal(const QString& path, const std::function<void()>& signal)
{
    ::access(encodedFileName(path).constData(), F_OK);
    signal();
}

// One probe under way. The lock guards done; deadline is set before the thread starts and is only
// read afterwards.
struct VolumeProbes::Probe
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::chrono::steady_clock::time_point deadline;
};

VolumeProbes& VolumeProbes::shared()
{
    // The body receives the key, so a volume is tested at its root and not at the path asked
    // about.
    static VolumeProbes probes([](const QString& path) { return volumeNameOfPath(path); },
        [](const QString& path) { probePathThenSignal(path, [] {}); });
    return probes;
}

VolumeProbes::VolumeProbes(KeyOf keyOf, Body body, double limitSeconds, Clock clock)
    : m_keyOf(std::move(keyOf))
    , m_body(std::move(body))
    , m_limit(limitSeconds)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , m_state(std::make_shared<State>())
{ }

VolumeProbes::~VolumeProbes() = default;

int VolumeProbes::runningProbes() const
{
    std::lock_guard guard(m_state->lock);
    return static_cast<int>(m_state->running.size());
}

bool VolumeProbes::isResponsive(const QString& path)
{
    const std::optional<QString> key = m_keyOf(path);
    if (!key)
        return true;
    {
        // The lock is released before probing; held during the wait, it would stall questions
        // about other volumes.
        std::lock_guard guard(m_state->lock);
        if (auto failed = m_state->failures.constFind(*key); failed != m_state->failures.constEnd()) {
            const std::chrono::duration<double> since = m_clock() - *failed;
            // A failure stamped at 10 s is repeated until just before 130 s; from then on the
            // volume is probed again.
            if (since.count() < blackoutSeconds)
                return false;
        }
    }
    const bool ok = probe(*key);
    std::lock_guard guard(m_state->lock);
    if (ok)
        m_state->failures.remove(*key);
    else
        m_state->failures.insert(*key, m_clock());
    return ok;
}

bool VolumeProbes::probe(const QString& key)
{
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(m_limit));
    std::shared_ptr<Probe> probe;
    {
        std::lock_guard guard(m_state->lock);
        probe = m_state->running.value(key);
        if (probe) {
            // A probe thread that outlived its own limit is stuck on the volume: answer at once
            // rather than start another thread that would hang beside it. One that is done but not
            // yet off the list has answered.
            std::lock_guard g(probe->lock);
            if (!probe->done && std::chrono::steady_clock::now() >= probe->deadline)
                return false;
        } else {
            probe = std::make_shared<Probe>();
            // Deadlines and waits use the steady clock directly; m_clock only dates the failures.
            probe->deadline = std::chrono::steady_clock::now() + limit;
            m_state->running.insert(key, probe);
            // The thread may outlive its caller and this object (a hung server); it holds what it needs.
            std::thread([state = m_state, key, probe, body = m_body] {
                body(key);
                {
                    // Setting done under the lock keeps a waiter from missing the notification
                    // between its test and its sleep.
                    std::lock_guard g(probe->lock);
                    probe->done = true;
                }
                probe->finished.notify_all();
                std::lock_guard guard(state->lock);
                if (state->running.value(key) == probe)
                    state->running.remove(key);
            }).detach();
        }
    }
    // A caller that joins gets a full limit of its own: with 2 s, one that joins at 1.5 s waits
    // until 3.5 s at most.
    std::unique_lock wait(probe->lock);
    return probe->finished.wait_until(
        wait, std::chrono::steady_clock::now() + limit, [&] { return probe->done; });
}

namespace {

struct AttributeSupportCache
{
    std::mutex lock;
    QHash<QString, bool> byVolume;
};

AttributeSupportCache& attributeSupportCache()
{
    static AttributeSupportCache cache;
    return cache;
}

} // namespace

bool volumeSupportsExtendedAttributes(const QString& path)
{
    // Paths without a volume key share the entry "/".
    const QString key = volumeNameOfPath(path).value_or(QStringLiteral("/"));
    AttributeSupportCache& cache = attributeSupportCache();
    {
        // The lock is not held while the file system is asked, so two threads may both ask and
        // store an answer for one key.
        std::lock_guard guard(cache.lock);
        if (auto it = cache.byVolume.constFind(key); it != cache.byVolume.constEnd())
            return *it;
    }
    bool supported = true;
    try {
        ExtendedAttributes::get(path, QStringLiteral("com.quenlith.arvenzo.probe"));
    } catch (const SystemError& error) {
        // Only a file system that refuses user attributes says no; any other failure counts as support.
        supported = error.posixCode() != ENOTSUP && error.posixCode() != EOPNOTSUPP;
    }
    std::lock_guard guard(cache.lock);
    cache.byVolume.insert(key, supported);
    return supported;
}

bool volumeIsResponsive(const QString& path)
{
    return VolumeProbes::shared().isResponsive(path);
}

bool probeVolumeResponds(const QString& path, double limit)
{
    // A fresh instance has no recorded failures, so a probe is started on each call, and on the
    // path itself since the path is its own key.
    VolumeProbes once([](const QString& p) { return std::optional<QString>(p); },
        [](const QString& p) { probePathThenSignal(p, [] {}); }, limit);
    return once.isResponsive(path);
}

std::optional<QUrl> remountURLForMount(const MountEntry& mount)
{
    const QString type = mount.fileSystemType;
    const QString source = mount.source;
    if (type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")) {
        QString rest = source;
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return QUrl(QStringLiteral("smb://") + rest);
    }
    if (type.startsWith(QLatin1String("nfs"))) {
        const qsizetype colon = source.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return QUrl(QStringLiteral("nfs://") + source.left(colon) + source.mid(colon + 1));
    }
    if (type == QLatin1String("davfs") || type == QLatin1String("fuse.davfs")) {
        // Here the mount source is itself the URL, taken only when it parses and names a host.
        const QUrl url(source);
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    if (type == QLatin1String("fuse.sshfs")) {
        QString rest = source;
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon > 0)
            return QUrl(
                QStringLiteral("sftp://") + rest.left(colon) + QLatin1Char('/') + rest.mid(colon + 1));
    }
    return std::nullopt;
}

bool isOnNamedVolume(const QString& path)
{
    return Volumes::shared().namedVolumeRoot(path).has_value();
}
