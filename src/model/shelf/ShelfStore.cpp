/*
 * Keeps the shelf's ordered entries, follows their files on disk and saves the list as JSON.
 * Entries are made, resolved and written on a worker queue, while the list itself is changed by
 * callers and main-queue blocks, not by the worker. Folder events and volume changes lead to a
 * refresh, which resolves snapshots on the worker and applies the answers unless a newer refresh
 * has begun. A change to the set of entries signals, renews the watched folders and saves, in that
 * order. Result blocks hold a weak pointer and do nothing once the store is gone.
 */
#include "model/shelf/ShelfStore.h"

#include "model/dirs/DirMonitor2.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileEventStream.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

const QString removeAfterUseKey = QStringLiteral("shelfRemoveAfterUse");

QString folderOf(const QUrl& url)
{
    const QString path = localFilePath(url);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // /a/b.txt gives /a. For /b the slash is at 0, and cutting there would leave an empty path, so
    // the root is named instead.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

int clamped(std::optional<int> index, size_t count)
{
    // No index means the end. With 3 entries, 7 becomes 3 and -2 becomes 0, so the result can be
    // added to begin() for an insertion.
    if (!index)
        return int(count);
    return std::clamp(*index, 0, int(count));
}

const char* stateName(ShelfEntry::State state)
{
    // These words are part of the saved file and must match those in stateNamed, which reads a
    // word it does not know as present.
    switch (state) {
    case ShelfEntry::State::present:
        return "present";
    case ShelfEntry::State::trashed:
        return "trashed";
    case ShelfEntry::State::unreachable:
        return "unreachable";
    }
    return "present";
}

ShelfEntry::State stateNamed(const QString& name)
{
    if (name == QLatin1String("trashed"))
        return ShelfEntry::State::trashed;
    if (name == QLatin1String("unreachable"))
        return ShelfEntry::State::unreachable;
    return ShelfEntry::State::present;
}

// One shelf entry as the file holds it, in plain values, so that encoding and decoding need no
// ShelfEntry.
struct StoredEntry
{
    QUrl url;
    std::optional<ShelfFileIdentity> identity;
    QString mountPoint;
    ShelfEntry::State state = ShelfEntry::State::present;
};

QByteArray encodeStore(const std::vector<StoredEntry>& entries)
{
    QJsonArray list;
    for (const StoredEntry& entry : entries) {
        QJsonObject object {{QStringLiteral("url"), entry.url.toString(QUrl::FullyEncoded)},
            {QStringLiteral("mountPoint"), entry.mountPoint},
            {QStringLiteral("state"), QString::fromLatin1(stateName(entry.state))}};
        if (entry.identity) {
            // As text: JSON numbers lose 64-bit values.
            object.insert(QStringLiteral("device"), QString::number(entry.identity->device));
            object.insert(QStringLiteral("inode"), QString::number(entry.identity->inode));
            // Left out when unknown, so that decoding gives no birth time instead of a false 0.
            if (entry.identity->birthNanoseconds)
                object.insert(QStringLiteral("birth"), QString::number(*entry.identity->birthNanoseconds));
        }
        list.append(object);
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), 1}, {QStringLiteral("entries"), list}})
        .toJson(QJsonDocument::Compact);
}

// The entries of a store file; none when it is not one.
std::optional<std::vector<StoredEntry>> decodeStore(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Damage to the document as a whole gives nullopt, and load then sets the file aside. A bad
    // entry further down is only skipped, so the others survive. An empty list is a valid result.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("entries"));
    if (!list.isArray())
        return std::nullopt;
    std::vector<StoredEntry> entries;
    for (const QJsonValue& value : list.toArray()) {
        // A value that is no object becomes an empty one, whose URL is invalid, so the check below
        // drops it.
        const QJsonObject object = value.toObject();
        const QUrl url(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        // Only places the shelf can hold: a local file or an item on a device.
        if (!url.isValid()
            || !(url.isLocalFile() || (url.scheme() == QLatin1String("idevice") && !url.host().isEmpty())))
            continue;
        StoredEntry entry {url, std::nullopt, object.value(QStringLiteral("mountPoint")).toString(),
            stateNamed(object.value(QStringLiteral("state")).toString())};
        bool deviceOk = false;
        bool inodeOk = false;
        const uint64_t device = object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
        const uint64_t inode = object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
        // Device and inode count only as a pair; if either is missing or not a number, the entry
        // has no identity. The birth time is optional on top.
        if (deviceOk && inodeOk) {
            entry.identity = ShelfFileIdentity {device, inode, std::nullopt};
            bool birthOk = false;
            const qint64 birth = object.value(QStringLiteral("birth")).toString().toLongLong(&birthOk);
            if (birthOk)
                entry.identity->birthNanoseconds = birth;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// Hands the stream's batches to the interface thread for as long as the watcher lives.
struct ShelfWatcher::Relay
{
    // Guards watcher, which the destructor clears while a queued batch may be about to use it.
    std::mutex mutex;
    ShelfWatcher* watcher = nullptr;
};

ShelfWatcher::ShelfWatcher(DispatchQueue& queue, std::chrono::milliseconds latency)
    : m_relay(std::make_shared<Relay>())
{
    m_relay->watcher = this;
    FileEventStream::Options options;
    options.latency = latency;
    std::weak_ptr<Relay> relay = m_relay;
    m_stream = std::make_unique<FileEventStream>(
        queue,
        [relay](const FileEventBatch& batch) {
            // Changed and removed paths become one list; a removed path that is already in it is
            // not repeated, and the receiver cannot tell the two kinds apart.
            QStringList changed = batch.paths;
            for (const QString& path : batch.removedPaths)
                if (!changed.contains(path))
                    changed << path;
            DispatchQueue::main().async([relay, changed] {
                const auto alive = relay.lock();
                if (!alive)
                    return;
                // Held during the call, so the watcher cannot go away halfway through. onChange
                // must therefore not destroy the watcher, whose destructor takes the same mutex.
                std::lock_guard lock(alive->mutex);
                if (alive->watcher && alive->watcher->onChange)
                    alive->watcher->onChange(changed);
            });
        },
        options);
}

ShelfWatcher::~ShelfWatcher()
{
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->watcher = nullptr;
    }
    // The stream's destructor lets a delivery in progress finish; what it queued finds no watcher.
    m_stream.reset();
    m_relay.reset();
}

void ShelfWatcher::watch(const QStringList& folders)
{
    // The comparison minds the order, so the caller passes a sorted list to have an unchanged set
    // recognised.
    if (folders == m_watched)
        return;
    m_watched = folders;
    // The stream starts with the first folder. When the list later becomes empty it keeps running
    // and is given the empty list.
    if (!folders.isEmpty() && !m_stream->isRunning()) {
        if (const std::optional<QString> error = m_stream->start()) {
            // The shelf works on without live updates; volume changes still refresh it.
            writeDiagnostic(QStringLiteral("ShelfWatcher.watch: ") + *error);
            return;
        }
    }
    if (m_stream->isRunning())
        m_stream->setWatchedFolders(folders, {});
}

void ShelfWatcher::waitUntilApplied()
{
    if (m_stream->isRunning())
        m_stream->waitUntilApplied();
}

ShelfStore& ShelfStore::shared()
{
    // Parented to the application, so that it goes (its watcher stopped) before the process ends.
    static ShelfStore* store = [] {
        Options options;
        options.storePath = defaultStorePath();
        return new ShelfStore(options, QCoreApplication::instance());
    }();
    return *store;
}

QString ShelfStore::defaultStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/com.quenlith.arvenzo-pro/shelf.json");
}

ShelfStore::ShelfStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_worker(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo.shelf")))
    , m_watcher(std::make_unique<ShelfWatcher>(monitorDispatchQueue(), m_options.latency))
{
    const QVariant stored = UserDefaults::standard().object(removeAfterUseKey);
    // Anything but a stored boolean, a missing value included, counts as true.
    m_removeAfterUse = stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
    m_watcher->onChange = [this](const QStringList& changed) { refresh(changed); };
    if (m_options.followVolumes)
        connect(&Volumes::shared(), &Volumes::mountsChanged, this, [this] { refresh(); });
    load();
}

ShelfStore::~ShelfStore()
{
    *m_alive = false;
    // The watcher goes first: its changes lead to refresh, which queues work on m_worker.
    m_watcher.reset();
    m_worker.reset();
}

// Takes the list as given, without the duplicate check of add and without an undo step.
void ShelfStore::setEntries(std::vector<ShelfEntryPtr> entries)
{
    m_entries = std::move(entries);
    emit entriesChanged();
    updateWatchedPaths();
    save();
}

void ShelfStore::setRemoveAfterUse(bool value)
{
    // Written even when the value is unchanged, so that a choice equal to the default is stored
    // too.
    UserDefaults::standard().set(removeAfterUseKey, value);
    if (value == m_removeAfterUse)
        return;
    m_removeAfterUse = value;
    emit removeAfterUseChanged();
}

bool ShelfStore::containsURL(const QUrl& url) const
{
    // The URLs must be equal as they stand: a folder with and without its trailing slash counts as
    // two places.
    return std::any_of(
        m_entries.begin(), m_entries.end(), [&](const ShelfEntryPtr& entry) { return entry->url() == url; });
}

void ShelfStore::add(const QList<QUrl>& urls, std::optional<int> index)
{
    // Drops URLs already on the shelf and repeats within the list: with b shelved, the input a, b,
    // a leaves just a.
    QList<QUrl> kept;
    for (const QUrl& url : urls)
        if (!containsURL(url) && !kept.contains(url))
            kept << url;
    if (kept.isEmpty())
        return;
    ++m_pending;
    std::weak_ptr<bool> alive = m_alive;
    // The entries are made on the worker, so they are not yet on the shelf when add returns.
    // m_pending stays raised until the main-queue block has run, which waitUntilIdle relies on.
    m_worker->async([this, alive, kept, index] {
        std::vector<ShelfEntryPtr> made;
        for (const QUrl& url : kept)
            made.push_back(std::make_shared<ShelfEntry>(url));
        DispatchQueue::main().async([this, alive, made = std::move(made), index]() mutable {
            // Must come before any use of a member, as the block can run after the store was
            // destroyed.
            if (alive.expired())
                return;
            --m_pending;
            insert(std::move(made), index);
        });
    });
}

void ShelfStore::insert(std::vector<ShelfEntryPtr> entries, std::optional<int> index)
{
    // Checked again, because the same URL may have been added while the entries were being made.
    // If nothing is left, there is neither a signal nor a save.
    std::erase_if(entries, [&](const ShelfEntryPtr& entry) { return containsURL(entry->url()); });
    if (entries.empty())
        return;
    // The index dates from the call to add; clamping keeps it valid if the shelf has shrunk since.
    const int position = clamped(index, m_entries.size());
    m_entries.insert(m_entries.begin() + position, entries.begin(), entries.end());
    emit entriesChanged();
    updateWatchedPaths();
    save();
}

// Matches entries by pointer and, unlike the overload for URLs, registers no undo.
void ShelfStore::remove(const std::vector<ShelfEntryPtr>& entries)
{
    if (entries.empty())
        return;
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const ShelfEntryPtr& entry) {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    });
    if (m_entries.size() == before)
        return;
    emit entriesChanged();
    updateWatchedPaths();
    save();
}

void ShelfStore::remove(const QList<QUrl>& urls, UndoManager* undoManager)
{
    const std::set<QUrl> wanted(urls.begin(), urls.end());
    IndexedEntries pairs;
    // Positions are taken before anything is removed, because restoreIndexed reads them as places
    // in the full list.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (wanted.contains(m_entries[i]->url()))
            pairs.emplace_back(int(i), m_entries[i]);
    if (!pairs.empty())
        removeIndexed(pairs, undoManager);
}

void ShelfStore::removeIndexed(const IndexedEntries& pairs, UndoManager* undoManager)
{
    std::erase_if(m_entries, [&](const ShelfEntryPtr& entry) {
        return std::any_of(
            pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.second == entry; });
    });
    emit entriesChanged();
    updateWatchedPaths();
    save();
    // Each of removeIndexed and restoreIndexed registers the other, so a step can be undone and
    // redone. The captured pairs keep the entries alive while they are off the shelf.
    if (undoManager)
        undoManager->registerUndo(this, [this, pairs, undoManager] { restoreIndexed(pairs, undoManager); });
}

void ShelfStore::restoreIndexed(const IndexedEntries& pairs, UndoManager* undoManager)
{
    IndexedEntries sorted = pairs;
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Lowest index first, so that each one fits the list as rebuilt so far: taking B and D from
    // [A, B, C, D] leaves [A, C]; B goes back in at 1, then D at 3.
    for (const auto& [index, entry] : sorted) {
        // The URL was shelved again in the meantime: the entry now there stays, and no second one
        // joins it.
        if (containsURL(entry->url()))
            continue;
        m_entries.insert(m_entries.begin() + clamped(index, m_entries.size()), entry);
    }
    emit entriesChanged();
    updateWatchedPaths();
    save();
    if (undoManager)
        undoManager->registerUndo(this, [this, pairs, undoManager] { removeIndexed(pairs, undoManager); });
}

void ShelfStore::move(const std::vector<ShelfEntryPtr>& entries, int row)
{
    // Collected in shelf order, whatever order the caller gives, so the moved entries keep their
    // order among themselves.
    std::vector<ShelfEntryPtr> taken;
    for (const ShelfEntryPtr& entry : m_entries)
        if (std::find(entries.begin(), entries.end(), entry) != entries.end())
            taken.push_back(entry);
    if (taken.empty())
        return;
    // row is a position in the list before the move, so it is lowered by the number of taken
    // entries above it. Moving A and C in [A, B, C, D] to row 3 gives above = 2 and position 1,
    // hence [B, A, C, D].
    const int limit = std::min(std::max(row, 0), int(m_entries.size()));
    int above = 0;
    for (int i = 0; i < limit; ++i)
        if (std::find(taken.begin(), taken.end(), m_entries[size_t(i)]) != taken.end())
            ++above;
    std::erase_if(m_entries, [&](const ShelfEntryPtr& entry) {
        return std::find(taken.begin(), taken.end(), entry) != taken.end();
    });
    const int position = std::clamp(row - above, 0, int(m_entries.size()));
    m_entries.insert(m_entries.begin() + position, taken.begin(), taken.end());
    emit entriesChanged();
    // The watched folders need no update, since a new order leaves the set of folders as it was.
    save();
}

void ShelfStore::refresh(const QStringList& changedFolders)
{
    if (m_entries.empty())
        return;
    // Compared again in applyResolutions: if refreshes 4 and 5 are both under way, the answer to 4
    // finds m_generation at 5 and is dropped.
    const quint64 generation = ++m_generation;
    // The worker gets copies of the URL, identity and mount point, since the entries' own may
    // change on the interface thread meanwhile.
    std::vector<ShelfEntry::Snapshot> snapshots;
    for (const ShelfEntryPtr& entry : m_entries)
        snapshots.push_back({entry, entry->url(), entry->identity, entry->mountPoint});
    ++m_pending;
    std::weak_ptr<bool> alive = m_alive;
    const ShelfSearchLimits limits = m_options.searchLimits;
    m_worker->async([this, alive, generation, snapshots, changedFolders, limits] {
        std::vector<ShelfEntry::Resolution> resolutions
            = ShelfEntry::resolve(snapshots, changedFolders, limits);
        DispatchQueue::main().async(
            [this, alive, generation, snapshots, resolutions = std::move(resolutions)] {
                if (alive.expired())
                    return;
                // Lowered before applyResolutions tests the generation, so that a dropped answer
                // still counts as finished.
                --m_pending;
                applyResolutions(generation, snapshots, resolutions);
            });
    });
}

void ShelfStore::applyResolutions(quint64 generation, const std::vector<ShelfEntry::Snapshot>& snapshots,
    const std::vector<ShelfEntry::Resolution>& resolutions)
{
    // A newer refresh started from a later state of the disk: its answer is the one that counts.
    if (generation != m_generation)
        return;
    bool changed = false;
    bool unconfirmed = false;
    IndexedEntries gone;
    // resolutions[i] answers snapshots[i], so resolve must return one result for each snapshot, in
    // the same order.
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const ShelfEntryPtr& entry = snapshots[i].entry;
        if (entry->apply(resolutions[i]))
            changed = true;
        if (resolutions[i].kind != ShelfEntry::Resolution::Kind::deleted)
            continue;
        // Missing once may be a save in progress (written aside, then renamed over): a second
        // refresh confirms it before the entry goes.
        if (entry->missingCount < 2) {
            unconfirmed = true;
            continue;
        }
        // An entry can have left the shelf while it was being resolved; it is then passed over.
        // The list stays untouched during this loop, so the positions all refer to the same state.
        const auto at = std::find(m_entries.begin(), m_entries.end(), entry);
        if (at != m_entries.end())
            gone.emplace_back(int(at - m_entries.begin()), entry);
    }
    if (!gone.empty()) {
        // removalUndoManager wins over the key window's manager. With neither, the entries are
        // removed without an undo step.
        UndoManager* undoManager = removalUndoManager;
        if (!undoManager && keyWindowStates())
            undoManager = &keyWindowStates()->undoManager;
        removeIndexed(gone, undoManager);
    }
    if (changed) {
        // Comes after the removal, so listeners find the list already without the entries that are
        // gone. A moved entry can lie in another folder, hence the new watch list.
        ++m_revision;
        emit revisionChanged();
        updateWatchedPaths();
        save();
    }
    if (unconfirmed) {
        std::weak_ptr<bool> alive = m_alive;
        // Asks again even if no further folder event arrives, so a missing entry does not stay
        // undecided. The timer is bound to this and ends with the store.
        QTimer::singleShot(m_options.latency, this, [this] { refresh(); });
    }
}

void ShelfStore::updateWatchedPaths()
{
    // Folders are watched, not single files, and each once: /a/x, /a/y and /b/z give /a and /b.
    // Items on a device are no local files and are left out.
    QStringList folders;
    for (const ShelfEntryPtr& entry : m_entries)
        if (entry->url().isLocalFile()) {
            const QString folder = folderOf(entry->url());
            if (!folders.contains(folder))
                folders << folder;
        }
    // watch compares lists in order, so sorting keeps a different entry order from looking like a
    // change.
    folders.sort();
    m_watcher->watch(folders);
}

void ShelfStore::waitUntilIdle()
{
    // m_pending drops only in main-queue blocks, so waiting for the worker alone would never end
    // the loop; events must run too. Other slots and timers can therefore run during this call.
    // Loads, adds and refreshes are counted, saves are not.
    while (m_pending > 0) {
        m_worker->waitUntilIdle();
        QCoreApplication::processEvents();
    }
}

void ShelfStore::load()
{
    // An empty path means a shelf that lives in memory only; save returns early for it as well.
    if (m_options.storePath.isEmpty())
        return;
    // Read while the first window is made: a FIFO or a device in the file's place is refused at
    // once instead of blocking the start.
    SmallFileLimits limits;
    limits.maxSize = 16 * 1024 * 1024;
    limits.followLinks = true;
    const SmallFileRead read = readSmallFile(m_options.storePath, limits);
    if (read.outcome == SmallFileRead::Outcome::Missing)
        return;
    std::optional<std::vector<StoredEntry>> stored;
    // Every other outcome leaves stored without a value and so takes the same path as a file that
    // does not decode.
    if (read.outcome == SmallFileRead::Outcome::Read)
        stored = decodeStore(read.bytes);
    if (!stored) {
        // Kept for the user to look at; a new shelf starts beside it.
        const QString aside = m_options.storePath + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // Moved away now, since the next save writes to this path and would replace the old
        // contents.
        QFile::rename(m_options.storePath, aside);
        // Queued, because load runs inside the constructor, before anyone can have connected to
        // the signal.
        QMetaObject::invokeMethod(
            this, [this, aside] { emit storeFileUnreadable(aside); }, Qt::QueuedConnection);
        return;
    }
    if (stored->empty())
        return;
    ++m_pending;
    std::weak_ptr<bool> alive = m_alive;
    m_worker->async([this, alive, stored = std::move(*stored)] {
        std::vector<ShelfEntryPtr> made;
        for (const StoredEntry& entry : stored)
            made.push_back(
                std::make_shared<ShelfEntry>(entry.url, entry.identity, entry.mountPoint, entry.state));
        DispatchQueue::main().async([this, alive, made = std::move(made)]() mutable {
            if (alive.expired())
                return;
            --m_pending;
            // Appended after whatever reached the shelf meanwhile; insert leaves out URLs that are
            // there by now.
            insert(std::move(made), std::nullopt);
            // Items moved or removed while the application was closed are found now.
            refresh();
        });
    });
}

void ShelfStore::save()
{
    if (m_options.storePath.isEmpty())
        return;
    std::vector<StoredEntry> stored;
    for (const ShelfEntryPtr& entry : m_entries)
        stored.push_back({entry->url(), entry->identity, entry->mountPoint, entry->state});
    const QString path = m_options.storePath;
    // The list is encoded on the calling thread and the worker gets only the path and the bytes,
    // so later changes to the entries cannot mix into this write, and the block needs no store. A
    // failed write is only reported; the shelf in memory stays as it is.
    m_worker->async([path, bytes = encodeStore(stored)] {
        QDir().mkpath(QFileInfo(path).path());
        // The settings' rule for atomic saves: never through a link to nothing or to what is no
        // regular file.
        if (const std::optional<QString> failure = replaceFileContents(path, bytes, true))
            writeDiagnostic(QStringLiteral("ShelfStore.save: ") + *failure);
    });
}
