/*
 * Exercises the path from a monitor's registration through the process-wide registry to
 * MonitorPathIndex, which decides whether a changed path matters to an open folder or a drawn tree
 * node. Further tests compare the index's running counts with a full rebuild, and check how
 * DirMonitor2 holds back and later requests repopulation for suspended paths. All of them share
 * global structures, so each test declares a MonitorTestState before its monitors; the monitors
 * are then destroyed first and the state clears what is left.
 */
#include "MonitorTestSupport.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FolderMonitor2, registrationFollowsTheCallingOrderOfItsOwners)
{
    MonitorTestState state;
    QObject owner;
    auto monitor = std::make_unique<FolderMonitor2>();

    monitor->registerMonitor(&owner);
    EXPECT_TRUE(monitorRegistry().empty()); // no url yet
    EXPECT_TRUE(MonitorPathIndex::shared().snapshot().folders.isEmpty());

    monitor->url = folderUrl("/home/al/Docs");
    monitor->registerMonitor(&owner);
    monitor->registerMonitor(&owner);
    // Registrations are counted, not merged: the same monitor and owner registered twice give two
    // entries, and each needs its own release.
    ASSERT_EQ(monitorRegistry().size(), 2u);
    EXPECT_EQ(monitorRegistry()[0].owner, &owner);

    // With false one registration is given back. With true all of the monitor's registrations go
    // at once, here the one left over and the one just added.
    monitor->unregister(false);
    EXPECT_EQ(monitorRegistry().size(), 1u);
    monitor->registerMonitor(&owner);
    monitor->unregister(true);
    EXPECT_TRUE(monitorRegistry().empty());
    EXPECT_TRUE(MonitorPathIndex::shared().snapshot().folders.isEmpty());

    // A destroyed monitor takes its entries with it; others stay in order.
    FolderMonitor2 other;
    other.url = folderUrl("/srv");
    // The destroyed monitor's entry stands before the other one's, so its removal must leave the
    // later entry and that entry's path in the index untouched.
    monitor->registerMonitor(&owner);
    other.registerMonitor(&owner);
    monitor.reset();
    ASSERT_EQ(monitorRegistry().size(), 1u);
    EXPECT_EQ(monitorRegistry()[0].monitor, &other);
    EXPECT_EQ(MonitorPathIndex::shared().snapshot().folders, QSet<QString> {"/srv"});
}

TEST(MonitorPathIndex, holdsRegisteredFoldersArchiveParentsAndDrawnNodes)
{
    MonitorTestState state;
    FolderMonitor2 docs, archive, root;
    docs.url = folderUrl("/home/al/Docs");
    // The archive's URL has no trailing slash, yet it is registered like a folder. What sets it
    // apart is that its parent, /home/al, also joins the exact paths.
    archive.url = QUrl::fromLocalFile("/home/al/b.zip");
    root.url = QUrl::fromLocalFile("/");
    docs.registerMonitor(nullptr);
    archive.registerMonitor(nullptr);
    auto sets = MonitorPathIndex::shared().snapshot();
    EXPECT_EQ(sets.folders, (QSet<QString> {"/home/al/Docs", "/home/al/b.zip"}));
    EXPECT_EQ(sets.exact, (QSet<QString> {"/home/al/Docs", "/home/al/b.zip", "/home/al"}));

    recordTreeNode("home:/home/al/Pics", folderUrl("/home/al/Pics"));
    recordTreeNode("home:/home/al/Pics", folderUrl("/home/al/Pics"));
    recordTreeNode("home:/home/al/Pics", folderUrl("/home/al/Photos")); // renamed: old path stays
    // The map holds one URL for each node key, so the second and third calls add no entry. The
    // index still keeps both paths the node was drawn with.
    EXPECT_EQ(treeNodeURLs().size(), 1u);
    sets = MonitorPathIndex::shared().snapshot();
    EXPECT_EQ(sets.dirs, (QSet<QString> {"/home/al/Pics", "/home/al/Photos"}));
    // Drawn nodes survive a rebuild of the registry's part.
    docs.unregister(true);
    EXPECT_TRUE(MonitorPathIndex::shared().snapshot().exact.contains("/home/al/Photos"));

    struct Case
    {
        const char* key;
        bool accepted;
    };
    // A path is accepted when it is itself in the exact set or when its parent is a registered
    // folder. So b.zip/x passes through its parent b.zip. Docs is refused once unregistered,
    // although /home/al is in the exact set: being there as an archive's parent does not make it a
    // registered folder.
    const Case cases[] = {
        {"/home/al/b.zip", true},
        {"/home/al", true},
        {"/home/al/Photos", true},
        {"/home/al/Docs", false},
        {"/home/al/b.zip/x", true},
        {"/Applications", false},
        {"/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorPathIndex::shared().accepts(c.key), c.accepted) << c.key;

    root.registerMonitor(nullptr);
    EXPECT_TRUE(MonitorPathIndex::shared().accepts("/x")); // the parent of /x is "/"
}

TEST(MonitorPathIndex, countedRegistrationsAnswerAsARebuildFromTheRegistry)
{
    MonitorTestState state;
    auto& index = MonitorPathIndex::shared();
    // Many shown folders, several windows on the same folder, archives, and windows that close.
    std::vector<std::unique_ptr<FolderMonitor2>> monitors;
    // Numbers wrap around so that paths repeat: i = 1 and i = 401 both give /data/g1/f1, while i =
    // 7 gives the archive /data/g7/a7.zip. Every fifth monitor registers twice, so the counts have
    // to cope with repeats within one monitor as well as between several.
    for (int i = 0; i < 3000; ++i) {
        auto monitor = std::make_unique<FolderMonitor2>();
        const QString group = QStringLiteral("/data/g%1").arg(i % 50);
        monitor->url = i % 7 == 0 ? QUrl::fromLocalFile(group + QStringLiteral("/a%1.zip").arg(i % 11))
                                  : folderUrl(group + QStringLiteral("/f%1").arg(i % 400));
        monitor->registerMonitor(nullptr);
        if (i % 5 == 0)
            monitor->registerMonitor(nullptr);
        monitors.push_back(std::move(monitor));
    }
    recordTreeNode("home:/data/g1/f1", folderUrl("/data/g1/f1"));
    // Every third monitor leaves, in one of two ways. Number 30 had registered twice and keeps one
    // registration after unregister(false), number 6 had one and keeps none, and number 3 is
    // destroyed with whatever it held.
    for (size_t i = 0; i < monitors.size(); i += 3) {
        if (i % 2 == 0)
            monitors[i]->unregister(false);
        else
            monitors[i].reset();
    }

    QStringList keys;
    // Groups 50 and 51 were never registered, as i % 50 ends at 49, so the keys also ask about
    // unknown folders. The /x keys test acceptance through the parent.
    for (int g = 0; g < 52; ++g) {
        const QString group = QStringLiteral("/data/g%1").arg(g);
        keys << group;
        for (int f = 0; f < 402; f += 3)
            keys << group + QStringLiteral("/f%1").arg(f) << group + QStringLiteral("/f%1/x").arg(f);
        for (int a = 0; a < 11; ++a)
            keys << group + QStringLiteral("/a%1.zip").arg(a);
    }
    const auto answers = [&] {
        QList<bool> result;
        for (const QString& key : keys)
            result << index.accepts(key);
        return result;
    };
    // The sets and answers must be taken before rebuild(), or the rebuilt index would be compared
    // with itself.
    const MonitorPathIndex::Sets counted = index.snapshot();
    const QList<bool> countedAnswers = answers();
    EXPECT_TRUE(countedAnswers.contains(true));
    EXPECT_TRUE(countedAnswers.contains(false));

    index.rebuild();
    const MonitorPathIndex::Sets rebuilt = index.snapshot();
    EXPECT_EQ(counted.folders, rebuilt.folders);
    EXPECT_EQ(counted.exact, rebuilt.exact);
    EXPECT_EQ(countedAnswers, answers());

    // The last of several registrations takes the path out.
    monitors.clear();
    EXPECT_TRUE(index.snapshot().folders.isEmpty());
    // The drawn node is not owned by a monitor, so its path outlives all registrations.
    EXPECT_EQ(index.snapshot().exact, QSet<QString> {"/data/g1/f1"});
}

TEST(DirMonitor2Suspension, countsNestsAndCatchesUpDrawnNodes)
{
    MonitorTestState state;
    treeNodeURLs().set("v:/Volumes/S/A", folderUrl("/Volumes/S/A"));
    treeNodeURLs().set("v:/Volumes/S/A/B", folderUrl("/Volumes/S/A/B"));
    treeNodeURLs().set("v:/Volumes/S", folderUrl("/Volumes/S"));

    DirMonitor2::suspendPath(folderUrl("/Volumes/S"));
    EXPECT_TRUE(DirMonitor2::isSuspended(folderUrl("/Volumes/S/A")));
    // /Volumes/SA begins with the same letters as /Volumes/S but is a sibling, so suspension has
    // to compare whole path components.
    EXPECT_FALSE(DirMonitor2::isSuspended(folderUrl("/Volumes/SA")));
    DirMonitor2::resumePath(folderUrl("/Volumes/S"));
    // Only the node at the resumed path is requested. A and A/B are drawn too, but no notice is
    // pending for them.
    EXPECT_EQ(state.requested, QStringList {"v:/Volumes/S"});
    state.requested.clear();

    DirMonitor2::resumePath(folderUrl("/never/suspended"));
    EXPECT_TRUE(state.requested.isEmpty());

    // Two operations on A, one on S; a notice under A while both are suspended.
    DirMonitor2::suspendPath(folderUrl("/Volumes/S/A"));
    DirMonitor2::suspendPath(folderUrl("/Volumes/S/A"));
    DirMonitor2::suspendPath(folderUrl("/Volumes/S"));
    DirMonitor2::pendingSuspendedURLs().append(folderUrl("/Volumes/S/A/B"));
    DirMonitor2::resumePath(folderUrl("/Volumes/S/A"));
    // A was suspended twice, so the first resume only lowers its count from 2 to 1.
    EXPECT_TRUE(state.requested.isEmpty());
    DirMonitor2::resumePath(folderUrl("/Volumes/S/A"));
    EXPECT_EQ(state.requested, QStringList {"v:/Volumes/S/A"}); // B still lies under suspended S
    state.requested.clear();
    DirMonitor2::resumePath(folderUrl("/Volumes/S"));
    // The last suspension above B has ended, so its pending notice is now delivered after S
    // itself. A is not requested again, having been served by its own resume.
    EXPECT_EQ(state.requested, (QStringList {"v:/Volumes/S", "v:/Volumes/S/A/B"}));
    EXPECT_TRUE(DirMonitor2::pendingSuspendedURLs().isEmpty());
    EXPECT_TRUE(DirMonitor2::suspendCounts().empty());
}
