#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DispatchQueue;

// One delivery of a file event stream.
struct FileEventBatch
{
    // Folders whose contents changed (a file or folder in them was created, deleted, renamed, written
    // or had its attributes changed), each once, in the order first seen.
    QStringList paths;
    // For each folder of `paths` whose every event named the entry it was about: those entries' names
    // (bytes, as the file system keeps them). A folder of `paths` without an entry here changed in a
    // way no name tells: an event on the folder itself, more names than are kept, or an overflow.
    QHash<QString, QSet<QByteArray>> changedNames;
    // Watched folders that were themselves deleted, moved away or unmounted.
    QStringList removedPaths;
    // The kernel dropped events: `paths` then holds every watched folder.
    bool overflow = false;
};

// Half of the user's inotify watch limit (other programs watch too), read once; 8192 when unknown.
int defaultInotifyWatchBudget();

// Directory-level change events from inotify, coalesced over a latency, for a set of folders that the
// caller chooses (no recursive watch exists on Linux, so the caller names what it cares about).
//
// A reader thread of its own drains the inotify descriptor; watches are added and removed on a serial
// queue of their own, so a slow file system delays only that queue. Batches are handed to the
// callback on the queue given at construction, one batch per latency window.
class FileEventStream
{
public:
    using Callback = std::function<void(const FileEventBatch&)>;

    struct Options
    {
        std::chrono::milliseconds latency {700};
        // Direct subfolders watched for one folder of `withSubfolders`, and watches in all.
        int maxSubfoldersPerFolder = 1024;
        int maxWatches = defaultInotifyWatchBudget();
        // Names kept for one folder in one batch; beyond them the folder counts as changed throughout.
        int maxNamesPerFolder = 10'000;
    };

    FileEventStream(DispatchQueue& queue, Callback callback, Options options);
    FileEventStream(DispatchQueue& queue, Callback callback);
    // Stops the reader, drops undelivered events and closes the descriptor; a callback running on the
    // delivery queue finishes first.
    ~FileEventStream();

    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    // Opens inotify and starts the reader; returns the system's error text when that fails.
    std::optional<QString> start();
    bool isRunning() const;

    // Any thread. Watches `folders` and the direct subfolders of `withSubfolders` (which are watched
    // themselves too), replacing the previous set. Folders that do not exist are skipped. `watched`
    // runs on the watch queue once `folders` are watched, before their subfolders are listed.
    void setWatchedFolders(
        const QStringList& folders, const QStringList& withSubfolders, std::function<void()> watched = {});

    // Any thread. The inotify watches in use and the paths they stand for.
    int watchCount() const;
    QStringList watchedPaths() const;

    // Waits until watch changes asked for so far are applied; for tests and benchmarks.
    void waitUntilApplied();

    // Feeds raw inotify records to the reader as if the kernel had written them, for tests of what
    // the kernel cannot be made to do on demand (a queue overflow).
    void injectRecords(const QByteArray& records);
    static QByteArray makeRecord(int wd, quint32 mask, const QByteArray& name = {});

    struct State;

private:
    std::shared_ptr<State> m_state;
};
