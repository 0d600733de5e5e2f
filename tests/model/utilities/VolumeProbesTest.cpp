/*
 * Checks how paths map to volumes and how a volume that does not answer is kept from blocking its
 * callers. VolumeProbes receives a function that names the volume of a path, a function that
 * touches the volume, a time limit and a clock, so a test can move time by hand. HungVolume plays
 * the dead server: its probe blocks until release() and is counted on arrival. Probe threads may
 * outlive the object that started them, so the probe functions share ownership of the volume.
 */
#include "model/utilities/VolumeProbes.h"

#include "platform/Volumes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

MountEntry mount(const QString& point, const QString& type)
{
    MountEntry entry;
    entry.mountPoint = point;
    entry.fileSystemType = type;
    entry.root = QStringLiteral("/");
    return entry;
}

// A volume that hangs until released, counting the probes that reached it.
struct HungVolume
{
    std::mutex lock;
    std::condition_variable released;
    // Guarded by lock, while probes is atomic because the tests read it without the lock.
    bool isReleased = false;
    std::atomic<int> probes = 0;

    void hang()
    {
        // Counted before blocking, so a stuck probe already shows in the count.
        ++probes;
        std::unique_lock wait(lock);
        // The predicate covers spurious wake-ups and a release that came first: once released,
        // later calls return at once.
        released.wait(wait, [&] { return isReleased; });
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            isReleased = true;
        }
        released.notify_all();
    }
};

} // namespace

TEST(VolumeProbesTest, volumeKeysOfPaths)
{
    const std::vector<MountEntry> table = {
        mount(QStringLiteral("/"), QStringLiteral("ext4")),
        mount(QStringLiteral("/media/u/Backup"), QStringLiteral("ext4")),
        mount(QStringLiteral("/proc"), QStringLiteral("proc")),
        mount(QStringLiteral("/mnt/share"), QStringLiteral("cifs")),
    };
    const struct
    {
        QString path;
        // Empty for paths on "/", on proc, and for relative or empty paths. A folder directly
        // below CloudStorage is a key of its own without a row in the table, but CloudStorage
        // itself is not, even with doubled slashes.
        std::optional<QString> key;
    } cases[] = {
        {"/media/u/Backup/Photos/a.jpg", QStringLiteral("/media/u/Backup")},
        {"/media/u/Backup", QStringLiteral("/media/u/Backup")},
        {"/media/u/Backup/", QStringLiteral("/media/u/Backup")},
        {"/mnt/share/docs", QStringLiteral("/mnt/share")},
        {"/home/u/notes.txt", std::nullopt},
        {"/proc/self/status", std::nullopt},
        {"/home/u/Library/CloudStorage/", std::nullopt},
        {"/home/u/Library/CloudStorage//", std::nullopt},
        {"/home/u/Library/CloudStorage/P/a/b", QStringLiteral("/home/u/Library/CloudStorage/P")},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeNameOfPath(c.path, table), c.key) << c.path.toStdString();
}

TEST(VolumeProbesTest, startupVolumeIsNeverProbedAndQuickFailuresCountAsAnswers)
{
    std::atomic<int> probes = 0;
    // A path without a volume key is answered without calling the probe function.
    VolumeProbes startup(
        [](const QString&) { return std::optional<QString>(); }, [&](const QString&) { ++probes; });
    EXPECT_TRUE(startup.isResponsive(QStringLiteral("/home/u")));
    EXPECT_EQ(probes, 0);

    TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/file"));
    // The lookup fails, but it fails promptly, and that counts as a response.
    EXPECT_TRUE(probeVolumeResponds(missing, 2.0));
}

TEST(VolumeProbesTest, hungVolumeIsBlackedOutAndNeverGetsASecondProbeThread)
{
    // Probe threads are detached and may still reach the volume after the test returns.
    auto hung = std::make_shared<HungVolume>();
    HungVolume& volume = *hung;
    // The clock given to VolumeProbes reads this variable, so assigning to it moves time without
    // waiting.
    std::chrono::steady_clock::time_point now {};
    const auto start = now;
    VolumeProbes probes([](const QString&) { return std::optional<QString>(QStringLiteral("/mnt/dead")); },
        [hung](const QString&) { hung->hang(); }, 0.05, [&] { return now; });

    EXPECT_FALSE(probes.isResponsive(QStringLiteral("/mnt/dead/a")));
    EXPECT_EQ(volume.probes, 1);
    EXPECT_EQ(probes.runningProbes(), 1);

    // Another path of the same volume shares the blackout.
    now = start + std::chrono::seconds(119);
    EXPECT_FALSE(probes.isResponsive(QStringLiteral("/mnt/dead/b")));
    EXPECT_EQ(volume.probes, 1);

    // Past the blackout the first probe is still stuck: the answer comes without a new thread.
    now = start + std::chrono::seconds(121);
    // Five calls would show up as extra probes if each one started a thread.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(probes.isResponsive(QStringLiteral("/mnt/dead/a")));
    EXPECT_EQ(volume.probes, 1);
    EXPECT_EQ(probes.runningProbes(), 1);

    // The server comes back: the stuck thread ends, and the next probe after the blackout answers.
    volume.release();
    while (probes.runningProbes() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Even a blackout renewed at 121 seconds would end near 241, so 250 lies past it.
    now = start + std::chrono::seconds(250);
    EXPECT_TRUE(probes.isResponsive(QStringLiteral("/mnt/dead/a")));
    EXPECT_EQ(volume.probes, 2);
    EXPECT_TRUE(probes.isResponsive(QStringLiteral("/mnt/dead/a"))) << "a good probe clears the failure";
}

TEST(VolumeProbesTest, probesMayOutliveTheirOwner)
{
    auto volume = std::make_shared<HungVolume>();
    {
        // The scope ends while the thread still hangs. The destructor must not wait for it, since
        // release() comes only afterwards.
        VolumeProbes probes([](const QString&) { return std::optional<QString>(QStringLiteral("/mnt/x")); },
            [volume](const QString&) { volume->hang(); }, 0.01);
        EXPECT_FALSE(probes.isResponsive(QStringLiteral("/mnt/x/y")));
    }
    volume->release();
    // The count drops to one when the last copy of the probe function is gone.
    while (volume.use_count() > 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(volume->probes, 1);
}

TEST(VolumeProbesTest, extendedAttributeSupportOfTheTestFolder)
{
    TempDir dir;
    EXPECT_EQ(volumeSupportsExtendedAttributes(dir.path()), TempDir::supportsUserAttributes(dir.path()));
}
