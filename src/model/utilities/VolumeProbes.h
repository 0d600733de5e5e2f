#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct MountEntry;

// Folders on other volumes (external disks, network shares) can hang a thread for minutes when their
// server is gone. Before such a folder is read, the application asks whether its volume answers.

// The key that groups a path into a volume: the root of the named volume holding it (a mount point
// other than "/" that is no pseudo file system, or a gvfs share folder), or a provider folder under
// "/Library/CloudStorage/"; none for the start-up volume. Any thread.
std::optional<QString> volumeNameOfPath(const QString& path);
std::optional<QString> volumeNameOfPath(const QString& path, const std::vector<MountEntry>& mounts);

// Whether the volume holding `path` answers; holds the caller at most the probe limit (2 s). Any thread.
bool volumeIsResponsive(const QString& path);

// Runs one bounded probe of `path` and waits for it at most `limit` seconds. Any thread.
bool probeVolumeResponds(const QString& path, double limit);

// The probe's body: asks whether `path` exists, ignores the answer, then calls `signal`.
void probePathThenSignal(const QString& path, const std::function<void()>& signal);

// Whether the volume holding `path` keeps user extended attributes; remembered per volume. Any thread.
bool volumeSupportsExtendedAttributes(const QString& path);

// The probes and their per-volume records. One shared instance serves the functions above; tests
// make their own with a clock, a probe body and a limit of their choosing.
//
// A volume that failed a probe is answered "not responsive" for 120 s without a new probe. At most
// one probe thread runs per volume: callers that arrive while one is under way wait for its answer
// within their own limit, and while a probe thread is stuck past its limit the volume is answered
// "not responsive" at once, so threads never pile up on a hung server.
class VolumeProbes
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Body = std::function<void(const QString& path)>;
    using KeyOf = std::function<std::optional<QString>(const QString& path)>;

    static VolumeProbes& shared();

    VolumeProbes(KeyOf keyOf, Body body, double limitSeconds = 2.0, Clock clock = {});
    ~VolumeProbes();

    bool isResponsive(const QString& path);
    // Probe threads still running (stuck or not yet back). For diagnostics and tests.
    int runningProbes() const;

    static constexpr double blackoutSeconds = 120.0;

private:
    struct Probe;
    bool probe(const QString& key);

    KeyOf m_keyOf;
    Body m_body;
    double m_limit;
    Clock m_clock;

    // Shared with the probe threads, which may outlive this object on a hung server.
    struct State
    {
        std::mutex lock;
        QHash<QString, std::chrono::steady_clock::time_point> failures;
        QHash<QString, std::shared_ptr<Probe>> running;
    };
    std::shared_ptr<State> m_state;
};

struct MountEntry;
// The share URL a network mount would be mounted again with, when its source tells one.
std::optional<QUrl> remountURLForMount(const MountEntry& mount);

// The path lies on a named volume (the Linux form of a path below "/Volumes/").
bool isOnNamedVolume(const QString& path);
