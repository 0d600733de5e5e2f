#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// Change watches on folders of mounted SMB shares, whose servers do not tell Linux clients of remote
// changes (inotify sees only this machine's own writes there). At most 64 wanted folders are watched:
// the share roots, then the folders shown in windows, then the sidebar folders most recently expanded.
// A watch polls its folder's status on the queue "smbChangeWatches", behind the volume probe, and
// turns each burst of changes into one notice 1.5 s after the burst began, unless the folder was
// announced meanwhile. The main thread never waits on a share.
class SMBChangeWatches : public QObject
{
    Q_OBJECT
public:
    // What the watches ask of the machine; tests give their own clock, shares and timings.
    struct Environment
    {
        // Monotonic time in nanoseconds.
        std::function<std::uint64_t()> uptimeNanoseconds;
        // Mount points of SMB shares, sorted, normalised. Any thread.
        std::function<QStringList()> smbMountPoints;
        std::chrono::milliseconds pollInterval {2000};
        std::chrono::milliseconds deliveryDelay {1500};
        // How long a failed open is not tried again, and when the pass that retries it comes.
        std::uint64_t failedOpenBackoffNanoseconds = 60'000'000'000ULL;
        std::chrono::milliseconds retryPassDelay {61'000};
    };
    static Environment systemEnvironment();

    static SMBChangeWatches& shared();
    // Replaces the shared instance; for tests.
    static void resetShared(Environment environment);
    static void destroySharedForTesting();

    explicit SMBChangeWatches(Environment environment);
    ~SMBChangeWatches() override;

    static constexpr int maxWatches = 64;

    // Asks for one reconcile pass on the main queue; requests before it starts make one pass.
    void scheduleCoalescedMainUpdate();
    // The fire routine calls this for every notice: stamps the folder's last fire when it is wanted.
    void noteFire(const QUrl& url);
    // The reconcile pass: recomputes the wanted folders and hands them to the watch queue.
    void reconcile();

    // Main-thread state.
    bool reconcileScheduled = false;
    std::map<QString, std::uint64_t> lastFire;
    QStringList treeIds;

    // The wanted folders of the last pass, in order.
    QStringList wanted() const { return m_wanted; }
    // Watch-queue state, read through the queue; for tests.
    QStringList watchedPaths();
    QStringList failedOpenPaths();
    void waitUntilIdle();

    // Whether a URL may get a watch: a file URL, not an archive, on an SMB share.
    static bool isCandidate(const QUrl& url, const QStringList& mountPoints);

signals:
    // After the delivery step fired a folder; for observers and tests.
    void delivered(const QString& path);

private:
    struct Watch
    {
        bool exists = false;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        std::uint64_t inode = 0;
    };
    struct WatchState;

    static void applyWanted(const std::shared_ptr<WatchState>& state, const QStringList& paths);
    static void pollPass(const std::shared_ptr<WatchState>& state);
    static void eventStep(const std::shared_ptr<WatchState>& state, const QString& path);
    void deliver(const QString& path, std::uint64_t eventTime);
    void scheduleRetryPass();

    Environment m_environment;
    QStringList m_wanted;
    bool m_retryPassScheduled = false;
    // The watch queue and what it alone touches; its steps keep it alive, not this object.
    std::shared_ptr<WatchState> m_state;
};

// Asks the shared SMB watches for a reconcile pass.
void scheduleCoalescedMainUpdate();
