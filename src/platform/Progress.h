#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// The progress of one long task: unit counts, throughput and time left, and the cancel, pause and
// resume that its views ask for. Counts may be set from any thread; cancel, pause and resume may be
// called from any thread and run their handlers on the main thread. The handlers are set on the
// main thread before the task starts.
class Progress
{
public:
    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    int64_t totalUnitCount() const { return m_total.load(); }
    void setTotalUnitCount(int64_t count) { m_total.store(count); }
    int64_t completedUnitCount() const { return m_completed.load(); }
    void setCompletedUnitCount(int64_t count) { m_completed.store(count); }
    void addCompletedUnitCount(int64_t count) { m_completed.fetch_add(count); }
    // 0 to 1; 0 while the total is unknown.
    double fractionCompleted() const;

    // Units per second, and seconds left; none until the task's owner measured them.
    std::optional<int64_t> throughput() const;
    void setThroughput(std::optional<int64_t> unitsPerSecond);
    std::optional<double> estimatedTimeRemaining() const;
    void setEstimatedTimeRemaining(std::optional<double> seconds);

    // Whether the units are bytes (the description then speaks of bytes and speeds).
    bool countsBytes() const { return m_countsBytes.load(); }
    void setCountsBytes(bool bytes) { m_countsBytes.store(bytes); }

    bool isCancellable() const { return m_cancellable.load(); }
    void setCancellable(bool on) { m_cancellable.store(on); }
    bool isPausable() const { return m_pausable.load(); }
    void setPausable(bool on) { m_pausable.store(on); }

    bool isCancelled() const { return m_cancelled.load(); }
    bool isPaused() const { return m_paused.load(); }
    void cancel();
    void pause();
    void resume();

    void setCancellationHandler(std::function<void()> handler);
    void setPausingHandler(std::function<void()> handler);
    void setResumingHandler(std::function<void()> handler);

    // "12.5 MB of 1 GB — 25 MB/s — About 40 seconds remaining", or "3 of 10 items" when counting
    // items; the speed and time left appear once they are known.
    QString localizedAdditionalDescription() const;

    // The time left as a user reads it: "About 5 seconds remaining", "About 2 minutes remaining".
    static QString remainingText(double seconds);

private:
    void runOnMain(std::function<void()> handler);

    std::atomic<int64_t> m_total {0};
    std::atomic<int64_t> m_completed {0};
    std::atomic<bool> m_countsBytes {false};
    std::atomic<bool> m_cancellable {true};
    std::atomic<bool> m_pausable {false};
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_paused {false};
    mutable std::mutex m_lock;
    std::optional<int64_t> m_throughput;
    std::optional<double> m_remaining;
    std::function<void()> m_cancellationHandler;
    std::function<void()> m_pausingHandler;
    std::function<void()> m_resumingHandler;
};
