#pragma once

#include "platform/FileEventStream.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DispatchQueue;
class FolderMonitor2;
struct EntryChanges;
struct MonitorRegistration;

// The serial queue the event streams deliver on.
DispatchQueue& monitorDispatchQueue();

// Keeps every shown folder, archive and drawn sidebar node current. One event stream watches the
// folders the path index cares about; every change notice, from the stream, from the SMB watches or
// from code that changed a folder itself, goes through `fire`. Main thread unless a method says
// otherwise.
class DirMonitor2 : public QObject
{
    Q_OBJECT
public:
    // The shared instance, or null before the first window made it.
    static DirMonitor2* shared();
    // Makes the shared instance (once) over `url`; it lives until the process ends.
    static DirMonitor2& makeShared(const QUrl& url, FileEventStream::Options options = {});
    // Ends the shared instance; for tests.
    static void destroySharedForTesting();
    // Fires `url` on the shared instance; a notice sent before it exists is lost.
    static void fireShared(const QUrl& url);
    // The same for a change of the named entries of the folder `url` alone (a rename, a new file).
    static void fireShared(const QUrl& url, const EntryChanges& changes);

    DirMonitor2(const QUrl& url, DispatchQueue& queue, FileEventStream::Options options = {});
    ~DirMonitor2() override;

    const QUrl url;
    DispatchQueue& queue;

    // Starts the event stream; the system's error text when it cannot run. Explicit notices work
    // either way.
    std::optional<QString> start();
    FileEventStream* stream() const { return m_stream.get(); }

    // Queue "monitorDispatchQueue": filters a delivered batch through the path index.
    void receiveEvents(const FileEventBatch& batch);
    // Decides which of the stream's folder URLs become notices; `removed` are watched folders that
    // were deleted or moved away; `names` the changed entries of those folders the stream could name,
    // by normalised path.
    void handleEvents(const QList<QUrl>& urls, bool trash, const QStringList& removed = {},
        const QHash<QString, QSet<QByteArray>>& names = {});
    // The change notice for a folder, an archive or a device folder. The reachability test and the
    // archive sizes are read off the main thread behind the volume probe, so a dead share cannot
    // hold the interface; the rest of the notice follows on the main thread. Without `changes`, which
    // entries changed is unknown.
    void fire(const QUrl& url);
    void fire(const QUrl& url, const EntryChanges& changes);

    // Places the watches the registry asks for now, instead of on the next turn; `watched` runs, on
    // the stream's own queue, once the registered folders are watched (at once without a stream), so
    // that a folder read after it misses no change.
    void watchRegisteredNow(std::function<void()> watched);
    // The same on the shared instance; `watched` runs at once before it exists.
    static void watchRegisteredNowShared(std::function<void()> watched);
    // Runs `read` of the registered or drawn `folder` on `queue` once the shared instance watches it,
    // so that whatever changes after the read passed it comes as a notice. When the watch queue is
    // held up (by a share that stopped answering) the read starts after a while anyway, and the
    // folder is fired once it is watched.
    // With `afterHeldStart`, a read asked for while the shared instance's start is held back waits for
    // the start as well (a folder's own listing never does: the start may wait for its rows).
    static void readOnceWatched(
        const QUrl& folder, DispatchQueue& queue, std::function<void()> read, bool afterHeldStart = false);
    // Whether the shared instance's start is held back (for a while, by the application); the reads
    // waiting for it go once the hold is over, the instance started or not. Main thread.
    static void setStartWaiting(bool waiting);

    // Counted suspensions of paths during file operations; no instance needed.
    static void suspendPath(const QUrl& url);
    static void resumePath(const QUrl& url);
    static bool isSuspended(const QUrl& url);
    static std::map<QString, int>& suspendCounts();
    static QList<QUrl>& pendingSuspendedURLs();

    using ArchiveSizes = std::map<QString, std::optional<qint64>>;

signals:
    // After a notice has marked the monitors (or found nothing to mark); for observers and tests.
    void noticeHandled(const QUrl& url);

private:
    struct RegistryLookup
    {
        quint64 generation = ~quint64(0);
        size_t size = 0;
        // Registry positions, ascending, by location key.
        QHash<QString, QList<int>> byLocation;
        QHash<QString, QList<int>> foldersByLocation;
        QHash<QString, QList<int>> archivesByParent;
    };
    const RegistryLookup& registryLookup();
    void continueFire(const QUrl& url, const ArchiveSizes& sizes, const EntryChanges& changes);
    void markMonitors(const std::vector<MonitorRegistration>& matches,
        const std::vector<MonitorRegistration>& parentMatches, const QUrl& url, const ArchiveSizes& sizes,
        const EntryChanges& changes);
    void scheduleWatchUpdate();
    void updateWatches(std::function<void()> watched = {});
    // Runs `watched` once the next coalesced update of the watches is in place: many folders asked
    // for on one turn cost one update.
    void watchRegisteredSoon(std::function<void()> watched);

    std::unique_ptr<FileEventStream> m_stream;
    FileEventStream::Options m_options;
    bool m_watchUpdateScheduled = false;
    std::vector<std::function<void()>> m_pendingWatched;
    RegistryLookup m_lookup;
};
