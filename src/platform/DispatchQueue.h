#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A queue of work items, in the manner of the dispatch queues the application is designed around.
//
// - The main queue runs its items on Qt's GUI thread (a QCoreApplication must exist).
// - A serial queue runs its items one at a time, in the order they were added, on a thread of its own.
// - A concurrent queue starts its items in order over a pool of threads; a barrier item waits for the
//   items before it and runs alone.
//
// Every method may be called from any thread. An exception that escapes an item run with `async` is
// reported as a diagnostic line; one that escapes an item run with `sync` reaches the caller.
class DispatchQueue
{
public:
    enum class Kind { Serial, Concurrent };
    using Work = std::function<void()>;

    // A serial queue by default; a concurrent queue uses `threads` threads (0: one per core).
    explicit DispatchQueue(const QString& label, Kind kind = Kind::Serial, int threads = 0);
    // Runs what is still queued, then ends the queue's threads. Items scheduled with asyncAfter that
    // have not come due are dropped.
    ~DispatchQueue();

    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& main();
    // A process-wide concurrent queue for short background work.
    static DispatchQueue& global();

    QString label() const;
    Kind kind() const;

    void async(Work work);
    // As async, but on the main queue ahead of the items and events already waiting there: for
    // what the user waits to see, such as a folder's first rows. Main queue only.
    void asyncFirst(Work work);
    // As async, but on the main queue behind every waiting item and event, the windows' repaints asked
    // for so far included: put there by work that changed what a window shows, it runs once the
    // screen shows it. Main queue only.
    void asyncBehindPaints(Work work);
    // On the main thread: runs now the items asyncFirst has put ahead so far, such as the first rows
    // of a window about to show.
    void runWaitingFirst();
    // Runs `work` on the queue and waits for it. Called from the queue itself it runs at once, where
    // a dispatch queue would deadlock.
    void sync(const Work& work);
    void asyncAfter(std::chrono::milliseconds delay, Work work);

    // On a concurrent queue: runs after the items added before it and before those added after it,
    // with nothing else running. On a serial queue these are plain async and sync.
    void barrierAsync(Work work);
    void barrierSync(const Work& work);

    // True when the calling thread is running an item of this queue.
    bool isCurrent() const;

    // Waits until everything queued so far has run; for tests and shutdown.
    void waitUntilIdle();

    struct Impl;

private:
    bool m_isMain = false;
    std::shared_ptr<Impl> m_impl;

    struct MainTag {};
    explicit DispatchQueue(MainTag);
};
