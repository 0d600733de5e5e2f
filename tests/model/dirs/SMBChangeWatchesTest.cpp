/*
 * Drives the watches on network shares with ordinary temporary folders or made-up paths posing as
 * mount points. Each test resets the shared watches with a fake environment, registers folder
 * monitors or expanded tree nodes to make paths wanted, and asks for a reconcile. The results are
 * read from the wanted, watched and failed paths, or from the notices that arrive. Only the clock
 * is under the test's control: polling, delivery and retry passes run on real timers, so the tests
 * advance the clock for back-off and time stamps but really wait for events.
 */
#include "MonitorTestSupport.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A share stands in as a folder of the temporary directory; the clock is the test's own.
struct FakeShares
{
    // The environment's functions hold copies of these pointers, so they stay valid if the shared
    // watches call them after this object is gone. The clock is atomic so that another thread may
    // read it while a test moves it.
    std::shared_ptr<std::atomic<std::uint64_t>> clock
        = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    std::shared_ptr<QStringList> mountPoints = std::make_shared<QStringList>();

    // These delays are real time and tied to the waits below: a wait for a notice has to outlast
    // one poll plus the delivery delay, 40 + 150 ms by default.
    SMBChangeWatches::Environment environment(std::chrono::milliseconds poll = 40ms)
    {
        SMBChangeWatches::Environment environment;
        environment.uptimeNanoseconds = [clock = clock] { return clock->load(); };
        environment.smbMountPoints = [points = mountPoints] { return *points; };
        environment.pollInterval = poll;
        environment.deliveryDelay = 150ms;
        environment.retryPassDelay = 100ms;
        return environment;
    }
    void advance(std::chrono::seconds seconds)
    {
        *clock += std::uint64_t(seconds.count()) * 1'000'000'000ULL;
    }
};

// Opening the watches finishes after reconcile() returns, so tests that read watched or failed
// paths come through here. The wanted list is current right after reconcile().
void reconcileNow(SMBChangeWatches& watches)
{
    watches.reconcile();
    watches.waitUntilIdle();
}

} // namespace

TEST(SMBChangeWatches, wantsShareRootsThenShownFoldersThenRecentlyExpandedNodes)
{
    MonitorTestState state;
    FakeShares shares;
    *shares.mountPoints = {"/Volumes/S", "/Volumes/T"};
    QStringList expanded;
    // Captured by reference, so assigning to expanded changes what the next reconcile sees.
    MonitorServices::shared().expandedItemIds = [&] { return expanded; };
    MonitorServices::shared().volumeIsResponsive = [](const QString&) { return true; };
    SMBChangeWatches::resetShared(shares.environment());
    auto& watches = SMBChangeWatches::shared();

    // Only onShare may add a path. The others are a folder outside the shares, an archive file,
    // and /Volumes/SX, which begins with the text /Volumes/S but is a different folder.
    FolderMonitor2 onShare, local, archive, lookalike;
    onShare.url = folderUrl("/Volumes/S/a");
    local.url = folderUrl("/home/al");
    archive.url = QUrl::fromLocalFile("/Volumes/S/b.zip");
    lookalike.url = folderUrl("/Volumes/SX/b");
    for (FolderMonitor2* monitor : {&onShare, &local, &archive, &lookalike})
        monitor->registerMonitor(nullptr);
    treeNodeURLs().set("v:/Volumes/T/old", folderUrl("/Volumes/T/old"));
    treeNodeURLs().set("v:/Volumes/T/new", folderUrl("/Volumes/T/new"));
    expanded = {"v:/Volumes/T/old"};
    // Two passes, so that the nodes enter the recency list one after the other. The old node stays
    // in it although it is no longer expanded, and wanted() puts the newer one first.
    watches.reconcile();
    expanded = {"v:/Volumes/T/new"};
    watches.reconcile();
    EXPECT_EQ(watches.treeIds, (QStringList {"v:/Volumes/T/old", "v:/Volumes/T/new"}));
    EXPECT_EQ(watches.wanted(),
        (QStringList {"/Volumes/S", "/Volumes/T", "/Volumes/S/a", "/Volumes/T/new", "/Volumes/T/old"}));

    // 70 candidates: the roots and shown folders win, then the newest expanded nodes.
    std::vector<std::unique_ptr<FolderMonitor2>> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(std::make_unique<FolderMonitor2>());
        many.back()->url = folderUrl(QStringLiteral("/Volumes/S/shown%1").arg(i));
        many.back()->registerMonitor(nullptr);
    }
    expanded.clear();
    for (int i = 0; i < 30; ++i) {
        const QString key = QStringLiteral("v:/Volumes/T/n%1").arg(i);
        treeNodeURLs().set(key, folderUrl(QStringLiteral("/Volumes/T/n%1").arg(i)));
        expanded.append(key);
    }
    watches.reconcile();
    const QStringList wanted = watches.wanted();
    // Two roots and 41 shown folders fill indexes 0 to 42. The 21 places left go to n29 at index
    // 43 down to n9 at index 63.
    ASSERT_EQ(wanted.size(), SMBChangeWatches::maxWatches);
    EXPECT_EQ(wanted.mid(0, 3), (QStringList {"/Volumes/S", "/Volumes/T", "/Volumes/S/a"}));
    EXPECT_EQ(wanted[3], "/Volumes/S/shown0");
    EXPECT_EQ(wanted[43], "/Volumes/T/n29"); // newest expanded first
    EXPECT_EQ(wanted.last(), "/Volumes/T/n9");
    // The list keeps old, new and n0 to n29, also the 11 that got no place among the watches.
    EXPECT_EQ(watches.treeIds.size(), 32);

    // A collapsed node keeps its watch until later expansions push it out of the recency list.
    expanded.clear();
    watches.reconcile();
    EXPECT_EQ(watches.wanted(), wanted);

    // No share mounted: nothing is wanted, and the fire times are forgotten.
    shares.mountPoints->clear();
    reconcileNow(watches);
    EXPECT_TRUE(watches.wanted().isEmpty());
    EXPECT_TRUE(watches.lastFire.empty());
    EXPECT_TRUE(watches.watchedPaths().isEmpty());
}

TEST(SMBChangeWatches, aBurstOfChangesOnAWatchedFolderBecomesOneNotice)
{
    MonitorTestState state;
    TempDir dir;
    const QString share = dir.mkdir("share");
    const QString folder = dir.mkdir("share/a");
    FakeShares shares;
    *shares.mountPoints = {share};
    SMBChangeWatches::resetShared(shares.environment());
    auto& watches = SMBChangeWatches::shared();
    DirMonitor2::makeShared(QUrl::fromLocalFile("/"));
    FolderMonitor2 shown;
    shown.url = folderUrl(folder);
    shown.registerMonitor(nullptr);
    reconcileNow(watches);
    ASSERT_EQ(watches.watchedPaths(), (QStringList {share, folder}));

    QStringList deliveries;
    QObject::connect(
        &watches, &SMBChangeWatches::delivered, [&](const QString& path) { deliveries.append(path); });
    // Moves the clock on, so the burst gets a later time than anything stamped during setup.
    shares.advance(1s);
    for (int i = 0; i < 10; ++i)
        dir.write(QStringLiteral("share/a/f%1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return shown.folderDidChange() >= 1; }));
    // Long enough for a second notice to show up if the ten writes were not merged into one.
    spinEventLoop(400ms);
    EXPECT_EQ(deliveries, QStringList {folder});
    EXPECT_EQ(shown.folderDidChange(), 1);
    EXPECT_EQ(watches.lastFire.at(folder), shares.clock->load()); // the notice stamped it

    // A notice that the folder already had since the burst began drops the delivery.
    deliveries.clear();
    shares.advance(1s);
    dir.write("share/a/late");
    // 100 ms is longer than a 40 ms poll but shorter than the 150 ms delivery delay, so the notice
    // below comes after the burst began and before its delivery.
    spinEventLoop(100ms); // the poll notices the write and the burst begins
    // Makes the notice later than the start of the burst; that order is what drops the delivery.
    shares.advance(1s);
    watches.noteFire(folderUrl(folder));
    spinEventLoop(500ms);
    EXPECT_TRUE(deliveries.isEmpty());
}

TEST(SMBChangeWatches, aFailedOpenWaitsSixtySecondsAndIsRetriedByAScheduledPass)
{
    MonitorTestState state;
    TempDir dir;
    const QString share = dir.mkdir("share");
    // Only the path is formed. The folder does not exist yet, so the first open fails.
    const QString later = dir.filePath("share/later");
    FakeShares shares;
    *shares.mountPoints = {share};
    // The poll is slowed to 10 s, which leaves the retry pass with its 100 ms delay as the short
    // timer.
    SMBChangeWatches::resetShared(shares.environment(10s));
    auto& watches = SMBChangeWatches::shared();
    FolderMonitor2 shown;
    shown.url = folderUrl(later);
    shown.registerMonitor(nullptr);
    reconcileNow(watches);
    EXPECT_EQ(watches.failedOpenPaths(), QStringList {later});

    dir.mkdir("share/later");
    shares.advance(30s);
    reconcileNow(watches); // within the back-off: not tried
    EXPECT_FALSE(watches.watchedPaths().contains(later));

    // 30 s + 31 s = 61 s since the failure, just past the back-off of 60 s.
    shares.advance(31s); // no further request: the pass scheduled at the failure tries again
    ASSERT_TRUE(waitUntil([&] { return watches.watchedPaths().contains(later); }));
    EXPECT_TRUE(watches.failedOpenPaths().isEmpty());
}

TEST(SMBChangeWatches, anUnresponsiveShareIsSkippedWithoutRecordingAFailure)
{
    MonitorTestState state;
    TempDir dir;
    const QString share = dir.mkdir("share");
    FakeShares shares;
    *shares.mountPoints = {share};
    // Shared with the probe, which a pass still scheduled on the shared watches may call after the test.
    auto responsive = std::make_shared<std::atomic<bool>>(false);
    MonitorServices::shared().volumeIsResponsive = [responsive](const QString&) { return responsive->load(); };
    SMBChangeWatches::resetShared(shares.environment());
    auto& watches = SMBChangeWatches::shared();
    reconcileNow(watches);
    EXPECT_TRUE(watches.watchedPaths().isEmpty());
    EXPECT_TRUE(watches.failedOpenPaths().isEmpty());
    *responsive = true;
    // The clock has not moved. Had the skipped share been recorded as a failed open, the back-off
    // would still hold it back here.
    reconcileNow(watches);
    EXPECT_EQ(watches.watchedPaths(), QStringList {share});
}
