/*
 * Drives the shared folder monitor by two routes: real changes on disk that travel through its
 * event stream, and notices, batches or path lists handed straight to it. Either way the outcome
 * is read from registered FolderMonitor2 objects (counters, removal flags, entry names) and from
 * what MonitorTestState collects. Tests of live changes first register their monitors or record
 * their nodes, then call startMonitor, and change the disk after it returns. Notices are handled
 * asynchronously, so an expected effect is polled for, while an expected absence is checked after
 * the event loop has run for a fixed time.
 */
#include "MonitorTestSupport.h"

#include "model/prefs/MenuState.h"
#include "model/prefs/States.h"

#include "platform/DispatchQueue.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace {

// The short latency keeps the live tests quick. The fixed waits must stay well above it: a check
// that nothing happened means little if the batch could not have arrived yet.
FileEventStream::Options fast()
{
    FileEventStream::Options options;
    options.latency = 80ms;
    return options;
}

// A started shared monitor whose stream watches `paths` before the test changes anything.
DirMonitor2& startMonitor(const QStringList& paths)
{
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    // False is the good outcome here, so the result of start reads as an error and not as success.
    EXPECT_FALSE(monitor.start());
    EXPECT_TRUE(waitUntil([&] {
        // Both steps are repeated on each poll, so a path that joins the watch list late is still
        // seen. inotify reports nothing that happened before a watch existed; a test that went
        // ahead too early would wait for an event that never comes.
        monitor.stream()->waitUntilApplied();
        const QStringList watched = monitor.stream()->watchedPaths();
        // The match is by exact string, so callers pass paths just as TempDir returned them, with
        // no slash added. An empty list would pass at once.
        return std::all_of(paths.begin(), paths.end(), [&](const QString& p) { return watched.contains(p); });
    }));
    return monitor;
}

} // namespace

TEST(DirMonitor2, liveChangesMarkTheMonitorOfTheShownFolderAndOfItsParent)
{
    MonitorTestState state;
    TempDir dir;
    const QString docs = dir.mkdir("Docs");
    const QString sub = dir.mkdir("Docs/Sub");
    QObject owner;
    FolderMonitor2 monitor;
    monitor.url = folderUrl(docs);
    monitor.registerMonitor(&owner);
    startMonitor({docs, sub});

    dir.write("Docs/new.txt", "x");
    // At least one, not exactly one: creating and writing a file yields several inotify records,
    // and these may fall into more than one batch.
    ASSERT_TRUE(waitUntil([&] { return monitor.folderDidChange() >= 1; }));
    EXPECT_TRUE(state.ownersTold.contains(&owner));
    EXPECT_GE(state.menuRefreshes, 1);

    const int before = monitor.folderDidChange();
    QFile::rename(dir.filePath("Docs/new.txt"), dir.filePath("Docs/renamed.txt"));
    ASSERT_TRUE(waitUntil([&] { return monitor.folderDidChange() > before; }));

    // A change inside a direct subfolder reaches the shown folder's monitor as a changed child.
    dir.write("Docs/Sub/inner.txt");
    // The recorded path is that of the subfolder, not that of inner.txt, which lies one level too
    // deep for the shown folder.
    ASSERT_TRUE(waitUntil([&] { return monitor.changedChildPaths.contains(sub); }));

    // A suppressed monitor is left alone.
    monitor.suppressed = true;
    // The count is read after suppression is switched on, so the comparison covers the removal
    // alone. The 400 ms that follow are five times the stream's 80 ms latency.
    const int frozen = monitor.folderDidChange();
    QFile::remove(dir.filePath("Docs/renamed.txt"));
    spinEventLoop(400ms);
    EXPECT_EQ(monitor.folderDidChange(), frozen);
}

// While the application holds the monitor's start back, a sidebar's read that waits for its
// folder's watch waits for the start, and goes once the started monitor watches the folder; when
// the wait ends with no monitor made, it goes at once. A folder's own listing goes at once.
TEST(DirMonitor2, readsThatWaitForTheirWatchWaitForAHeldStart)
{
    MonitorTestState state;
    TempDir dir;
    const QString docs = dir.mkdir("Docs");
    QObject owner;
    FolderMonitor2 monitor;
    monitor.url = folderUrl(docs);
    monitor.registerMonitor(&owner);
    // The reads run on a global queue while the test polls from its own thread, hence the atomics.
    std::atomic<bool> read {false};
    std::atomic<bool> watchedWhenRead {false};
    DirMonitor2::setStartWaiting(true);
    DirMonitor2::readOnceWatched(
        folderUrl(docs), DispatchQueue::global(),
        [&] {
            const DirMonitor2* shared = DirMonitor2::shared();
            // The watch list is looked up inside the job, so it shows the state at the moment of
            // reading. This flag is stored before `read`, so once the test sees `read` as true the
            // answer is already settled. The null checks matter because a read may also run with
            // no monitor made.
            watchedWhenRead = shared && shared->stream() && shared->stream()->watchedPaths().contains(docs);
            read = true;
        },
        true);
    // A folder's own listing does not wait: the start may be waiting for its rows.
    std::atomic<bool> listed {false};
    // The last argument is left out here, whereas the read above passes true; that is what makes a
    // read wait for its watch.
    DirMonitor2::readOnceWatched(folderUrl(docs), DispatchQueue::global(), [&] { listed = true; });
    EXPECT_TRUE(waitUntil([&] { return listed.load(); }));
    // `listed` has come through by now, which shows that the queue is running jobs. If `read` is
    // still false after this pause, the held start is the cause and not an idle queue.
    spinEventLoop(300ms);
    EXPECT_FALSE(read);
    auto& shared = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    // The monitor is made and started while the hold is still up. Lifting the hold is then the
    // last step, and the read has a real monitor whose watch it can wait for.
    ASSERT_FALSE(shared.start());
    DirMonitor2::setStartWaiting(false);
    ASSERT_TRUE(waitUntil([&] { return read.load(); }));
    EXPECT_TRUE(watchedWhenRead);

    // The second half needs the case with no shared monitor at all, so the one from the first half
    // has to go before the hold is raised again.
    DirMonitor2::destroySharedForTesting();
    std::atomic<bool> readAlone {false};
    DirMonitor2::setStartWaiting(true);
    DirMonitor2::readOnceWatched(
        folderUrl(docs), DispatchQueue::global(), [&] { readAlone = true; }, true);
    spinEventLoop(100ms);
    EXPECT_FALSE(readAlone);
    DirMonitor2::setStartWaiting(false);
    EXPECT_TRUE(waitUntil([&] { return readAlone.load(); }));
}

TEST(DirMonitor2, theShownFolderItselfDeletedOrMovedTellsItsMonitor)
{
    MonitorTestState state;
    TempDir dir;
    const QString gone = dir.mkdir("Gone");
    const QString moved = dir.mkdir("Moved");
    // inotify reports the deletion and the move of a watched folder as different events, so each
    // has a monitor of its own. Both must end in the same flag.
    FolderMonitor2 goneMonitor, movedMonitor;
    goneMonitor.url = folderUrl(gone);
    movedMonitor.url = folderUrl(moved);
    // A monitor may be registered without an owner; the tests that don't look at who was told pass
    // null.
    goneMonitor.registerMonitor(nullptr);
    movedMonitor.registerMonitor(nullptr);
    startMonitor({gone, moved});

    int removals = 0;
    QObject::connect(&goneMonitor, &FolderMonitor2::folderWasRemoved, [&] { ++removals; });
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return goneMonitor.folderRemoved; }));
    // Exactly one: further records about the same loss must not have emitted the signal again by
    // the time the flag is seen.
    EXPECT_EQ(removals, 1);

    ASSERT_TRUE(QDir().rename(moved, dir.filePath("Elsewhere")));
    ASSERT_TRUE(waitUntil([&] { return movedMonitor.folderRemoved; }));
}

TEST(DirMonitor2, aRemovedFolderTellsTheMonitorsAtAndBelowItOnly)
{
    MonitorTestState state;
    // The monitor is never started. The removed paths are handed to it directly, so none of the
    // folders below has to exist.
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    struct Case
    {
        QString path;
        bool removed;
    };
    // A plain prefix test would fail here: "/data/AB" begins with "/data/A" but is a sibling, so
    // the match has to end at a path separator. "/data" is the parent of a removed folder and
    // keeps its flag clear.
    const Case cases[] {
        {"/data/A", true},
        {"/data/A/B/C", true},
        {"/data/AB", false},
        {"/data", false},
        {"/other/A", true},
        {"/other", false},
    };
    // Registered monitors must stay at their address. The vector holds pointers, so its growth
    // moves the pointers and not the objects.
    std::vector<std::unique_ptr<FolderMonitor2>> monitors;
    for (const Case& c : cases) {
        monitors.push_back(std::make_unique<FolderMonitor2>());
        monitors.back()->url = folderUrl(c.path);
        monitors.back()->registerMonitor(nullptr);
    }
    // The second path ends in a slash and the first does not, yet "/other/A" must be found as
    // "/data/A" is. The flags are read straight after the call, so they have to be set before it
    // returns.
    monitor.handleEvents({}, false, {"/data/A", "/other/A/"});
    for (size_t i = 0; i < monitors.size(); ++i)
        EXPECT_EQ(monitors[i]->folderRemoved, cases[i].removed) << qPrintable(cases[i].path);
}

TEST(DirMonitor2, aQueueOverflowFiresEveryRegisteredFolder)
{
    MonitorTestState state;
    TempDir dir;
    const QString a = dir.mkdir("A");
    const QString b = dir.mkdir("B");
    FolderMonitor2 monitorA, monitorB;
    monitorA.url = folderUrl(a);
    monitorB.url = folderUrl(b);
    monitorA.registerMonitor(nullptr);
    monitorB.registerMonitor(nullptr);
    auto& monitor = startMonitor({a, b});

    // The kernel's own overflow record carries the descriptor -1 as well, because it belongs to no
    // watch. It names no folder, so there is nothing to narrow the notice down to.
    monitor.stream()->injectRecords(FileEventStream::makeRecord(-1, IN_Q_OVERFLOW));
    ASSERT_TRUE(
        waitUntil([&] { return monitorA.folderDidChange() >= 1 && monitorB.folderDidChange() >= 1; }));
}

TEST(DirMonitor2, drawnSidebarNodesAreRepopulatedAndUnwatchedFoldersIgnored)
{
    MonitorTestState state;
    TempDir dir;
    const QString pics = dir.mkdir("Pics");
    const QString other = dir.mkdir("Other");
    // No FolderMonitor2 is registered in this test, so the recorded node alone must bring its
    // folder under watch; startMonitor waits for just that.
    recordTreeNode("home:" + pics, folderUrl(pics));
    startMonitor({pics});

    // The unwatched folder is written first, and 200 ms are added after the wanted repopulation,
    // so a stray one for Other has time to show up. Comparing the whole list also catches the same
    // node being repopulated twice.
    dir.write("Other/x");
    dir.write("Pics/y");
    ASSERT_TRUE(waitUntil([&] { return state.repopulated.contains("home:" + pics); }));
    spinEventLoop(200ms);
    EXPECT_EQ(state.repopulated, QStringList {"home:" + pics});
    Q_UNUSED(other);
}

TEST(DirMonitor2, nodesAreRepopulatedWhereTheyLeadNowInKeyOrder)
{
    MonitorTestState state;
    TempDir dir;
    const QString a = dir.mkdir("A");
    const QString b = dir.mkdir("B");
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    int handled = 0;
    // noticeHandled marks the end of one notice. Waiting for its count, and not for the first list
    // entry, makes sure the list is complete before it is compared.
    QObject::connect(&monitor, &DirMonitor2::noticeHandled, [&] { ++handled; });
    // The keys are recorded as z, then y, and expected as y, z: the order comes from the keys and
    // not from the order of recording.
    recordTreeNode("z", folderUrl(a));
    recordTreeNode("y", folderUrl(a));
    monitor.fire(folderUrl(a));
    ASSERT_TRUE(waitUntil([&] { return handled == 1; }));
    EXPECT_EQ(state.repopulated, (QStringList {"y", "z"}));

    // One node now leads elsewhere, one more is written straight into the table; the same path
    // without its trailing slash is the same location.
    recordTreeNode("z", folderUrl(b));
    treeNodeURLs().set("x", QUrl::fromLocalFile(b));
    state.repopulated.clear();
    monitor.fire(folderUrl(b));
    ASSERT_TRUE(waitUntil([&] { return handled == 2; }));
    EXPECT_EQ(state.repopulated, (QStringList {"x", "z"}));
    state.repopulated.clear();
    // "z" moved to the other folder above, so a notice for the first folder must now find "y"
    // alone. An entry left over from the old location would show here.
    monitor.fire(folderUrl(a));
    ASSERT_TRUE(waitUntil([&] { return handled == 3; }));
    EXPECT_EQ(state.repopulated, QStringList {"y"});
}

TEST(DirMonitor2, explicitNoticesOfMissingFoldersDoNothingAndArchivesNeedANewSize)
{
    MonitorTestState state;
    TempDir dir;
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    FolderMonitor2 archive;
    archive.url = QUrl::fromLocalFile(dir.write("b.zip", "12345"));
    // Five bytes were written and five are recorded, so the first notice finds nothing new.
    archive.size = 5;
    archive.registerMonitor(nullptr);
    int handled = 0;
    QObject::connect(&monitor, &DirMonitor2::noticeHandled, [&] { ++handled; });

    monitor.fire(folderUrl(dir.filePath("missing")));
    // A notice for a missing folder does not even report itself as handled, which leaves no signal
    // to wait for, only a fixed time.
    spinEventLoop(300ms);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(state.menuRefreshes, 0);

    monitor.fire(folderUrl(dir.path()));
    ASSERT_TRUE(waitUntil([&] { return handled == 1; }));
    EXPECT_EQ(archive.archiveDidChange(), 0); // same size
    EXPECT_EQ(state.menuRefreshes, 1);

    dir.write("b.zip", "1234567");
    // The notice names the containing folder, yet it reaches the archive shown from inside it. The
    // file now has 7 bytes against the recorded 5, so the count goes to 1 and 7 becomes the size
    // that later notices compare with.
    monitor.fire(folderUrl(dir.path()));
    ASSERT_TRUE(waitUntil([&] { return handled == 2; }));
    EXPECT_EQ(archive.archiveDidChange(), 1);
    EXPECT_EQ(archive.size, 7);
}

TEST(DirMonitor2, aHungVolumeProbeNeverHoldsTheMainThread)
{
    MonitorTestState state;
    TempDir dir;
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    FolderMonitor2 shown;
    shown.url = folderUrl(dir.path());
    shown.registerMonitor(nullptr);
    std::promise<bool> release;
    // A std::function must be copyable and a plain future is not, so the answer is shared. Each
    // call of the probe then blocks on the same promise.
    std::shared_future<bool> answer = release.get_future().share();
    MonitorServices::shared().volumeIsResponsive = [answer](const QString&) { return answer.get(); };

    monitor.fire(folderUrl(dir.path())); // returns while the probe hangs
    spinEventLoop(200ms);
    EXPECT_EQ(shown.folderDidChange(), 0);
    // The promise must be given a value before the test ends. Destroying it unset would make the
    // waiting get() throw broken_promise on the probe's thread.
    release.set_value(false); // the probe gives up: the share is unreachable
    spinEventLoop(200ms);
    EXPECT_EQ(shown.folderDidChange(), 0);
    EXPECT_EQ(state.menuRefreshes, 0);
}

TEST(DirMonitor2, deviceFoldersMatchByHostAndNormalisedPathWithoutAProbe)
{
    MonitorTestState state;
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    // Reaching this function at all fails the test. ADD_FAILURE is used because the ASSERT macros
    // return without a value and would not compile in a function returning bool.
    MonitorServices::shared().volumeIsResponsive = [](const QString&) -> bool {
        ADD_FAILURE() << "device folders are not probed";
        return false;
    };
    MonitorServices::shared().deviceNodeKeys = [](const QUrl& url) {
        return url.host() == "udid1" ? QStringList {"idevice-udid1/DCIM"} : QStringList();
    };
    FolderMonitor2 dcim, otherDevice;
    // Registered without the trailing slash but fired with it, so the match needs normalised
    // paths. The second monitor has the same path on another host and must stay at 0.
    dcim.url = QUrl("idevice://udid1/DCIM");
    otherDevice.url = QUrl("idevice://udid2/DCIM/");
    dcim.registerMonitor(nullptr);
    otherDevice.registerMonitor(nullptr);

    monitor.fire(QUrl("idevice://udid1/DCIM/"));
    ASSERT_TRUE(waitUntil([&] { return dcim.folderDidChange() == 1; }));
    EXPECT_EQ(otherDevice.folderDidChange(), 0);
    EXPECT_EQ(state.repopulated, QStringList {"idevice-udid1/DCIM"});
}

TEST(DirMonitor2, suspendedFoldersLeaveNodesAloneButStillMarkMonitors)
{
    MonitorTestState state;
    TempDir dir;
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    treeNodeURLs().set("v:" + dir.path(), folderUrl(dir.path()));
    FolderMonitor2 shown;
    shown.url = folderUrl(dir.path());
    shown.registerMonitor(nullptr);

    DirMonitor2::suspendPath(folderUrl(dir.path()));
    monitor.fire(folderUrl(dir.path()));
    ASSERT_TRUE(waitUntil([&] { return shown.folderDidChange() == 1; }));
    // The skipped nodes are not forgotten: the folder is held as pending, and resumePath turns
    // that into a request for its node. The request is checked without waiting, so it must be made
    // before resumePath returns.
    EXPECT_TRUE(state.repopulated.isEmpty());
    EXPECT_EQ(DirMonitor2::pendingSuspendedURLs(), QList<QUrl> {folderUrl(dir.path())});
    DirMonitor2::resumePath(folderUrl(dir.path()));
    EXPECT_EQ(state.requested, QStringList {"v:" + dir.path()});
}

TEST(DirMonitor2, aChangeInAnyTrashRefreshesWhatShowsTheUserTrash)
{
    MonitorTestState state;
    TempDir dir;
    const QString trash = dir.mkdir("Trash/files");
    const QString cloudTrash = dir.mkdir("Cloud/.Trash");
    auto& services = MonitorServices::shared();
    services.userTrashPath = [trash] { return std::optional<QString>(trash); };
    services.trashFolderPathMatch = [cloudTrash](const QString& p) { return p == cloudTrash; };
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    FolderMonitor2 shown;
    shown.url = folderUrl(trash);
    shown.registerMonitor(nullptr);
    treeNodeURLs().set("trash:", folderUrl(trash));

    FileEventBatch batch;
    // The batch names just the cloud trash, which no monitor or node here shows. The user trash
    // can be marked only because trashFolderPathMatch recognises the path as a trash folder.
    batch.paths = {cloudTrash};
    monitor.receiveEvents(batch);
    ASSERT_TRUE(waitUntil([&] { return shown.folderDidChange() == 1; }));
    EXPECT_EQ(state.repopulated, QStringList {"trash:"});
}

// The rules the application installs: a notice refreshes the menus (after the open menu closes) and
// asks a window that shows item information to describe its selection again.
TEST(DirMonitor2, theApplicationRulesReachTheMenusAndTheInfoShowingWindows)
{
    MonitorTestState state;
    TempDir dir;
    MenuState menus;
    installApplicationMonitorRules(&menus);
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile("/"), fast());
    States showingInfo;
    showingInfo.applied.showFileInfo = true;
    States plain;
    FolderMonitor2 first;
    first.url = folderUrl(dir.path());
    // The owner is a States object this time. Both monitors show the same folder and get the same
    // notice, so the difference in the outcome can come only from showFileInfo of the owner.
    first.registerMonitor(&showingInfo);
    FolderMonitor2 second;
    second.url = folderUrl(dir.path());
    second.registerMonitor(&plain);
    int handled = 0;
    QObject::connect(&monitor, &DirMonitor2::noticeHandled, [&] { ++handled; });

    menus.menuBeganTracking();
    monitor.fire(folderUrl(dir.path()));
    ASSERT_TRUE(waitUntil([&] { return handled == 1; }));
    // While a menu is open the change is just noted as pending; the value the menus are rebuilt
    // from must not move under the user.
    EXPECT_TRUE(menus.pendingUpdate());
    EXPECT_FALSE(menus.updaterBacking());
    EXPECT_TRUE(showingInfo.selectionNeedsUpdate());
    EXPECT_FALSE(plain.selectionNeedsUpdate());

    menus.menuEndedTracking();
    monitor.fire(folderUrl(dir.path()));
    ASSERT_TRUE(waitUntil([&] { return handled == 2; }));
    EXPECT_TRUE(menus.updaterBacking());
}

TEST(DirMonitor2, theShownFolderLearnsWhichEntriesChangedUnlessNoNoticeCouldSay)
{
    MonitorTestState state;
    TempDir dir;
    const QString docs = dir.mkdir("Docs");
    const QString sub = dir.mkdir("Docs/Sub");
    FolderMonitor2 monitor;
    monitor.url = folderUrl(docs);
    monitor.registerMonitor(nullptr);
    auto& shared = startMonitor({docs, sub});
    const auto changesAfter = [&](const std::function<void()>& change) {
        // Entries left by an earlier step are dropped before the change is made, and the count is
        // read before it too. What is returned is then what arrived since, and taking it leaves
        // the monitor empty for the next call.
        monitor.takeEntryChanges();
        const int before = monitor.folderDidChange();
        change();
        EXPECT_TRUE(waitUntil([&] { return monitor.folderDidChange() > before; }));
        return monitor.takeEntryChanges();
    };

    // Live changes name their entries; a change inside a subfolder names the subfolder.
    EntryChanges changes = changesAfter([&] {
        dir.write("Docs/new.txt", "x");
        QFile::rename(dir.filePath("Docs/new.txt"), dir.filePath("Docs/renamed.txt"));
    });
    EXPECT_FALSE(changes.unknown);
    EXPECT_TRUE(changes.names.contains("renamed.txt"));
    EXPECT_TRUE(changes.names.contains("new.txt"));
    changes = changesAfter([&] { dir.write("Docs/Sub/inner.txt"); });
    // Names are raw bytes, not QString. The equality shows that inner.txt itself is not reported
    // at this level.
    EXPECT_EQ(changes.names, QSet<QByteArray> {"Sub"});
    EXPECT_FALSE(changes.unknown);

    // Notices that name entries add up until taken; one that names none makes them all unknown.
    shared.fire(folderUrl(docs), EntryChanges {false, {"a"}});
    shared.fire(folderUrl(docs), EntryChanges {false, {"b"}});
    ASSERT_TRUE(waitUntil([&] { return monitor.entryChanges().names.size() == 2; }));
    EXPECT_EQ(monitor.takeEntryChanges().names, (QSet<QByteArray> {"a", "b"}));
    shared.fire(folderUrl(docs), EntryChanges {false, {"a"}});
    // A notice without entries says that something changed but not what. The "a" gathered just
    // before can no longer be the whole answer, so the names are emptied and `unknown` stands
    // alone.
    shared.fire(folderUrl(docs));
    ASSERT_TRUE(waitUntil([&] { return monitor.entryChanges().unknown; }));
    EXPECT_TRUE(monitor.takeEntryChanges().names.isEmpty());

    // A queue overflow: whatever changed is unknown. Waited for by what it must do, not by any change:
    // a late notice of an earlier step may come first.
    monitor.takeEntryChanges();
    shared.stream()->injectRecords(FileEventStream::makeRecord(-1, IN_Q_OVERFLOW));
    EXPECT_TRUE(waitUntil([&] { return monitor.entryChanges().unknown; }));
}
