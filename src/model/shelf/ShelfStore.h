#pragma once

#include "model/shelf/ShelfEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DispatchQueue;
class FileEventStream;
class UndoManager;
struct FileEventBatch;

// The event stream over the folders that hold shelved items. Its batches go to `onChange` on the
// interface thread, with the folders that changed.
class ShelfWatcher
{
public:
    ShelfWatcher(DispatchQueue& queue, std::chrono::milliseconds latency);
    // Stops the stream and waits until nothing it delivered is still on its way.
    ~ShelfWatcher();

    // Watches exactly these folders from now on; the same set again changes nothing.
    void watch(const QStringList& folders);
    const QStringList& watched() const { return m_watched; }
    // For tests and benchmarks: waits until the watches asked for are in place.
    void waitUntilApplied();

    std::function<void(const QStringList& changedFolders)> onChange;

private:
    struct Relay;
    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<FileEventStream> m_stream;
    QStringList m_watched;
};

// The one shelf: the items the user gathered, in their order, following them on disk. Kept in
// "shelf.json" of the application's data folder between launches. Interface thread only.
class ShelfStore : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The store file; empty keeps nothing.
        QString storePath;
        ShelfSearchLimits searchLimits;
        std::chrono::milliseconds latency {700};
        // Refresh when volumes come and go.
        bool followVolumes = true;
    };

    static ShelfStore& shared();
    static QString defaultStorePath();

    explicit ShelfStore(Options options, QObject* parent = nullptr);
    ~ShelfStore() override;

    const std::vector<ShelfEntryPtr>& entries() const { return m_entries; }
    // Replaces the list ("Clear the Shelf"); no undo step.
    void setEntries(std::vector<ShelfEntryPtr> entries);
    // Raised each time a refresh changed entries in place.
    qint64 revision() const { return m_revision; }
    // Whether items leave the shelf once they were used; kept in "shelfRemoveAfterUse".
    bool removeAfterUse() const { return m_removeAfterUse; }
    void setRemoveAfterUse(bool value);

    bool containsURL(const QUrl& url) const;
    // Shelves the URLs not on the shelf yet at `index` (none: the end); the entries are made on a
    // worker and appear a moment later.
    void add(const QList<QUrl>& urls, std::optional<int> index = std::nullopt);
    void insert(std::vector<ShelfEntryPtr> entries, std::optional<int> index);
    // Without undo.
    void remove(const std::vector<ShelfEntryPtr>& entries);
    // The entries of these URLs, with an undo step on `undoManager` when one is given.
    void remove(const QList<QUrl>& urls, UndoManager* undoManager);
    using IndexedEntries = std::vector<std::pair<int, ShelfEntryPtr>>;
    void removeIndexed(const IndexedEntries& pairs, UndoManager* undoManager);
    void restoreIndexed(const IndexedEntries& pairs, UndoManager* undoManager);
    // Moves the entries, in their order, before the row `row` of the list as it stands.
    void move(const std::vector<ShelfEntryPtr>& entries, int row);

    // Resolves every entry again on a worker; only the newest refresh is applied.
    void refresh(const QStringList& changedFolders = {});
    void updateWatchedPaths();

    // For tests and benchmarks: waits until entries being made and refreshes have been applied.
    void waitUntilIdle();
    ShelfWatcher& watcher() { return *m_watcher; }
    // Where entries found missing twice go with an undo step; none: the key window's.
    UndoManager* removalUndoManager = nullptr;

signals:
    void entriesChanged();
    void revisionChanged();
    void removeAfterUseChanged();
    // The store file could not be read; it was kept aside at `keptAt` and the shelf starts empty.
    void storeFileUnreadable(const QString& keptAt);

private:
    void load();
    void save();
    void applyResolutions(quint64 generation, const std::vector<ShelfEntry::Snapshot>& snapshots,
        const std::vector<ShelfEntry::Resolution>& resolutions);

    Options m_options;
    std::vector<ShelfEntryPtr> m_entries;
    qint64 m_revision = 0;
    bool m_removeAfterUse = true;
    quint64 m_generation = 0;
    int m_pending = 0;
    std::unique_ptr<DispatchQueue> m_worker;
    std::unique_ptr<ShelfWatcher> m_watcher;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
