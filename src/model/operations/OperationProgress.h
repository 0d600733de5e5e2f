#pragma once

#include "model/utilities/RepeatingTimer.h"
#include "platform/Progress.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

class FileItem;
using FileItemPtr = std::shared_ptr<FileItem>;

// The bytes copied so far of each file in flight, read in parallel and written one at a time.
// Any thread.
class SafeDict
{
public:
    void setValue(const QUrl& key, uint64_t value);
    // Sets the value only when the key is present; the copy callbacks never add files.
    bool updateValue(const QUrl& key, uint64_t value);
    std::optional<uint64_t> removeValue(const QUrl& key);
    std::vector<QUrl> keysSnapshot() const;
    std::vector<uint64_t> valuesSnapshot() const;
    uint64_t sum() const;

private:
    mutable std::shared_mutex m_lock;
    // Keyed by the URL itself: no text is made of it on each file's start, block and end.
    std::map<QUrl, uint64_t> m_threadUnsafeDict;
    // Entries held, read without the lock: a run of small files, none of them followed in flight,
    // asks an empty table about each and need not queue on its lock to hear so.
    std::atomic<size_t> m_count {0};
};

// The observable progress of one file operation: counts and bytes, the file in flight shown, the
// questions on screen, throughput and time left. Published fields change on the main thread and
// emit `changed`; the counters, the named file and the in-flight bytes may be touched from any
// thread under their locks.
class OperationProgress : public QObject
{
    Q_OBJECT

public:
    OperationProgress();
    ~OperationProgress() override;

    Progress progress;
    // Items of the operation, set by its driver; 0 while unknown. Any thread.
    std::atomic<int64_t> itemCount {0};

    struct Counters
    {
        uint64_t itemsCompleted = 0;
        uint64_t completedFilesBytes = 0;
    };
    // Runs `body` with the counters locked.
    template <typename Body>
    auto withCounters(Body body)
    {
        std::lock_guard guard(m_countersLock);
        return body(m_counters);
    }
    Counters counters() const;

    // The files in flight and which of them the panel names: the largest, ties to the newest.
    struct NamedFile
    {
        // Files by their key (`namedFileKey`), in the order they started; a few at a time (one per
        // worker), so a scan beats a tree.
        std::vector<std::pair<QString, uint64_t>> sizes;
        std::optional<QString> shown;
        bool addFile(const QString& key, uint64_t size);
        bool removeFile(const QString& key);
    };
    // A local file's path (every byte of it kept); the text of any other URL (never starting with
    // a slash).
    static QString namedFileKey(const QUrl& url);
    // Any thread; the shown name follows on the main thread. A local file may be given by its path:
    // a run of small files then makes no URL for each.
    void fileStarted(const QUrl& url, uint64_t size);
    void fileEnded(const QUrl& url);
    void fileStarted(const QString& path, uint64_t size);
    void fileEnded(const QString& path);
    // A local file that goes across in one block, of a run of small files: named only while nothing
    // larger is in flight, and taken only once the interface has shown the last one taken, so each
    // costs a look at a flag. It needs no end.
    void smallFileStarted(const QString& path);
    std::optional<QUrl> shownFile() const;

    SafeDict ongoingFilesBytes;

    RepeatingTimer timer;

    // Published fields, main thread.
#define ARVENZO_PUBLISHED(Type, name, setter, initial)                                                         \
public:                                                                                                        \
    const Type& name() const { return m_##name; }                                                              \
    void setter(const Type& value)                                                                             \
    {                                                                                                          \
        m_##name = value;                                                                                      \
        emit changed();                                                                                        \
    }                                                                                                          \
                                                                                                               \
private:                                                                                                       \
    Type m_##name = initial;

    ARVENZO_PUBLISHED(bool, verbose, setVerbose, true)
    ARVENZO_PUBLISHED(QString, title, setTitle, {})
    ARVENZO_PUBLISHED(QString, fileName, setFileName, {})
    ARVENZO_PUBLISHED(bool, manyItems, setManyItems, false)
    ARVENZO_PUBLISHED(bool, fileExists, setFileExists, false)
    ARVENZO_PUBLISHED(bool, dirExists, setDirExists, false)
    ARVENZO_PUBLISHED(bool, noAccess, setNoAccess, false)
    ARVENZO_PUBLISHED(bool, escalatable, setEscalatable, false)
    ARVENZO_PUBLISHED(bool, helperNeedsSetup, setHelperNeedsSetup, false)
    ARVENZO_PUBLISHED(QString, errorTitle, setErrorTitle, {})
    ARVENZO_PUBLISHED(QString, error, setError, {})
    ARVENZO_PUBLISHED(bool, isUserPaused, setIsUserPaused, false)
    ARVENZO_PUBLISHED(bool, finishingWrites, setFinishingWrites, false)
    ARVENZO_PUBLISHED(FileItemPtr, oldItem, setOldItem, {})
    ARVENZO_PUBLISHED(FileItemPtr, newItem, setNewItem, {})
#undef ARVENZO_PUBLISHED

public:
    // A redraw pulse: code that changed only the progress object writes it.
    void setUpdater(bool);

    // Counting bytes rather than items; readable from any thread.
    bool showBytes() const { return progress.countsBytes(); }
    void setShowBytes(bool bytes)
    {
        progress.setCountsBytes(bytes);
        emit changed();
    }

    bool isAwaitingAnswer() const { return m_fileExists || m_dirExists || m_noAccess; }

    // Any thread: the finished bytes plus the bytes in flight become the completed count.
    void updateCompletedBytes();
    // Any thread: counts a finished item of `size` bytes and updates the completed count, under one
    // lock; the items completed so far.
    uint64_t itemFinished(uint64_t size);
    // Any thread: queues updateFileName on the main thread; requests made while one is queued are
    // served by it, so a run of small files does not flood the interface thread.
    void scheduleFileNameUpdate();
    // Any thread: a redraw pulse (changed) on the main thread, one for all asked while it is queued.
    void schedulePulse();
    // Any thread: sets the title on the main thread; of several set while one is queued, the last wins.
    void scheduleTitle(const QString& title);
    // A title made from a count of items done and the operation's `itemCount`.
    using CountedTitle = QString (*)(uint64_t done, int64_t total);
    // Any thread: as scheduleTitle, the title made on the main thread from the highest count given
    // meanwhile, so that a run of small files makes one text per step rather than one per file.
    void scheduleCountedTitle(CountedTitle make, uint64_t done);
    void updateFileName();

    // The timer's step, main thread.
    void updateThroughput();
    void updateThroughput(std::chrono::nanoseconds now);
    double smoothTimeRemaining(std::chrono::nanoseconds now, double estimate);

    struct ThroughputSample
    {
        std::chrono::nanoseconds time;
        int64_t units;
    };
    const std::vector<ThroughputSample>& samples() const { return m_samples; }

signals:
    void changed();

private:
    // One kind of step queued on the main thread: whether it is queued, and when it last ran.
    struct PostedStep
    {
        std::atomic<bool> queued {false};
        std::atomic<int64_t> lastRun {0};
    };
    // At most this often per kind: a run of small files would otherwise wake the interface thread
    // several times per file.
    static constexpr std::chrono::milliseconds stepInterval {20};
    // Queues `step` on the main thread unless it is queued already; within `stepInterval` of its last
    // run it is queued to run when the interval is over.
    void postOnce(PostedStep& posted, void (OperationProgress::*step)());
    void applyQueuedTitle();

    // Also held while the completed bytes are summed and stored: workers finishing together must
    // not store an older sum after a newer one.
    mutable std::mutex m_countersLock;
    Counters m_counters;
    mutable std::mutex m_namedFileLock;
    NamedFile m_namedFile;
    // The newest small file taken, under the same lock; the flag says the interface wants the next.
    QString m_newestSmallFile;
    std::atomic<bool> m_smallFileWanted {true};
    std::vector<ThroughputSample> m_samples;
    std::optional<double> m_publishedETA;
    std::optional<std::chrono::nanoseconds> m_publishedETATime;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    PostedStep m_fileNamePosted;
    PostedStep m_pulsePosted;
    PostedStep m_titlePosted;
    std::mutex m_queuedTitleLock;
    QString m_queuedTitle;
    // Set while the queued title is a counted one.
    std::atomic<CountedTitle> m_queuedTitleMaker {nullptr};
    std::atomic<uint64_t> m_queuedTitleCount {0};
};
