/*
 * Drives the tree's handling of volumes that appear, move and go, by rewriting a mount table file
 * and letting Volumes read it again. Most tests call mountTable, which writes the rows, refreshes
 * Volumes and waits until the tree has handled the events. They then read the roots, the prefixes,
 * the stored histories and the calls recorded by two views, which stand for two windows. Shares
 * also reach the same list of roots through addShareNode, through placeholders and through a
 * notification. The rules for single mounts are checked apart, without a table.
 */
#include "DirTreeFixture.h"

#include "model/network/ConnectedShares.h"
#include "model/network/NetworkMounter.h"
#include "model/prefs/Preferences.h"
#include "platform/NotificationCenter.h"
#include "platform/Volumes.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// A row in the format of Linux's mountinfo: the mount point is the fifth field, and the file
// system type and the source follow the dash. Each table written here begins with this row, so "/"
// stays mounted when all the other volumes go.
const char* rootLine = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";

} // namespace

// A tree over a mount table of the test's own: mount points are folders of the temporary folder, and
// the tree counts the test's "media" folder as a place where desktops mount volumes.
class DirTreeVolumesTest : public DirTreeFixture
{
protected:
    // The test's Volumes and the empty histories are in place before the base class sets up, so
    // nothing in that step meets the machine's real mounts. The places and the second view need
    // the tree and therefore come after it.
    void SetUp() override
    {
        table = temp.write(QStringLiteral("mountinfo"), rootLine);
        volumes = std::make_unique<Volumes>(table, std::chrono::hours(1));
        Volumes::setShared(volumes.get());
        Preferences::shared().setNetHistory({});
        Preferences::shared().setHistory({});
        DirTreeFixture::SetUp();
        DirTree::shared().volumePlaces = {temp.filePath(QStringLiteral("media"))};
        other = std::make_unique<RecordingTreeView>();
        DirTree::shared().addOutlineView(*other);
    }

    // The steps run against the order of the set-up. Pending events end first, while the views and
    // Volumes still exist. The shared pointer to Volumes is cleared before the object is
    // destroyed, because setShared got only a plain pointer and would be left with a dangling one.
    void TearDown() override
    {
        settle();
        other.reset();
        DirTreeFixture::TearDown();
        Volumes::setShared(nullptr);
        volumes.reset();
        Preferences::shared().setNetHistory({});
        Preferences::shared().setHistory({});
    }

    // Writes the table with the root and one line per mount ("point type source device"), and lets
    // the watch announce the change.
    void mountTable(const QList<QStringList>& mounts)
    {
        // The path goes into the row as it is. The format separates its fields by spaces, so a
        // mount point used here must not contain one.
        QByteArray text = rootLine;
        int id = 100;
        for (const QStringList& mount : mounts) {
            // A mount without a device of its own gets one from its position, 0:100 for the first
            // and 0:101 for the second. The number changes when an earlier row goes, so a test
            // that follows one volume from table to table has to name its device.
            const QString device = mount.value(3, QStringLiteral("0:%1").arg(id));
            // For {point, "ext4", "/dev/sdb1", "8:17"} as the first mount the row reads "100 1
            // 8:17 / point rw - ext4 /dev/sdb1 rw". All five values go in with one arg call, so a
            // percent sign in a path is not taken for a place marker.
            text += QStringLiteral("%1 1 %2 / %3 rw - %4 %5 rw\n")
                        .arg(QString::number(id), device, mount[0], mount[1], mount[2])
                        .toUtf8();
            ++id;
        }
        temp.write(QStringLiteral("mountinfo"), text);
        volumes->refresh();
        settle();
    }

    // Waits for the volume events, then for the scan for reconnectable shares, then gives deferred
    // calls to the views 20 ms. Only the first wait is asserted, and a failure there returns from
    // this helper, not from the test that called it.
    void settle()
    {
        ASSERT_TRUE(waitUntil([] { return DirTree::shared().pendingVolumeEvents() == 0; }));
        waitUntil([] { return !DirTree::shared().reconnectablesScanInFlight; });
        spinEventLoop(20ms);
    }

    // Looks at the top level only and compares the path as text. A placeholder's path is its
    // share's URL, so the same call finds mounted roots and placeholders. Gives null when no root
    // matches.
    static DirItemPtr rootAt(const QString& path)
    {
        for (const DirItemPtr& node : DirTree::shared().allData) {
            if (node->path == path)
                return node;
        }
        return nullptr;
    }

    // A node that is not in the list gives the size of the list, so the result is a position only
    // for a node known to be there.
    static qsizetype indexOf(const DirItemPtr& node)
    {
        const auto& roots = DirTree::shared().allData;
        return std::find(roots.begin(), roots.end(), node) - roots.begin();
    }

    static void setHistory(const QList<NetworkEntry2>& entries)
    {
        Preferences::shared().setNetHistory(entries);
    }

    QString table;
    std::unique_ptr<Volumes> volumes;
    // The second window shows that a call meant for one window does not reach the other.
    std::unique_ptr<RecordingTreeView> other;
};

TEST(DirTreeVolumesRules, browsableVolumes)
{
    // An ordinary file system counts when it lies one or two levels below a place: "/media/Data"
    // and "/media/al/Data" are in, "/media/al/a/b" is too deep, and "/home" is below no place. "/"
    // is in whatever its type, although tmpfs is refused elsewhere.
    const QStringList places = {"/media", "/mnt"};
    // Network types such as cifs and fuse.sshfs are in outside the places too. A name that begins
    // with a dot still keeps them out, and so does a point under /run/user, even for the sshfs
    // type that is accepted under /home.
    const struct
    {
        const char* point;
        const char* type;
        bool browsable;
    } cases[] = {
        {"/media/al/Data", "ext4", true},
        {"/media/Data", "exfat", true},
        {"/mnt/backup", "xfs", true},
        {"/media/al/.hidden", "ext4", false},
        {"/media/al/a/b", "ext4", false},
        {"/", "ext4", true},
        {"/", "overlay", true},
        {"/", "tmpfs", true},
        {"/boot/efi", "vfat", false},
        {"/home", "ext4", false},
        {"/media/al/ram", "tmpfs", false},
        {"/srv/share", "cifs", true},
        {"/home/al/remote", "fuse.sshfs", true},
        {"/srv/.share", "nfs4", false},
        // The desktop's own FUSE mounts: gvfs's bridge (its shares are volumes one by one), the
        // document portal, another session's mounts.
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", false},
        {"/run/user/1000/doc", "fuse.portal", false},
        {"/run/user/1001/gvfs", "fuse.gvfsd-fuse", false},
        {"/run/user/1000/mine", "fuse.sshfs", false},
        {"/home/al/.gvfs", "fuse.gvfsd-fuse", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBrowsableVolume(c.point, c.type, places), c.browsable) << c.point << " " << c.type;
}

TEST_F(DirTreeVolumesTest, mountedVolumeGetsAHashPrefixedRootAndOnlyTheAskingWindowFollows)
{
    const QString point = temp.mkdir(QStringLiteral("media/al/Data"));
    const QString elsewhere = temp.mkdir(QStringLiteral("media/al/Other"));
    // Each window waits for a different folder, and only the first one is mounted.
    view->mountRequest = QUrl::fromLocalFile(point);
    other->mountRequest = QUrl::fromLocalFile(elsewhere);
    mountTable({{point, "ext4", "/dev/sdb1", "8:17"}});

    DirTree& tree = DirTree::shared();
    const DirItemPtr node = rootAt(point);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->prefix, hashPrefix(fileURL(point, true)));
    EXPECT_EQ(node->name, QString("Data"));
    EXPECT_EQ(node->nodeType, QString("ed"));
    EXPECT_EQ(node->customIcon, QString("externaldrive"));
    // The prefix has to lead back to the volume's URL.
    EXPECT_EQ(tree.prefixes.value(node->prefix), node->destinationUrl);

    EXPECT_EQ(view->count("replacePath(" + point + ")"), 1);
    // The request is used up by its own volume. The other window keeps its request for the volume
    // it asked for.
    EXPECT_FALSE(view->mountRequest);
    EXPECT_EQ(other->count("replacePath"), 0);
    EXPECT_TRUE(other->mountRequest);

    // The same volume seen again (the start-up listing after the event) keeps one root.
    tree.addMountedVolumes();
    settle();
    // Counted over the whole list, since rootAt stops at the first match and would not show a
    // second root.
    EXPECT_EQ(std::count_if(tree.allData.begin(), tree.allData.end(),
                  [&](const DirItemPtr& root) { return root->path == point; }),
        1);
    EXPECT_EQ(view->count("replacePath"), 1);
}

// The sidebar looks for a folder outside every section under the key "/", and for its folders
// under their paths.
TEST_F(DirTreeVolumesTest, systemDiskIsTheRootKeyedBySlashAndIsInWhenItsEventIsDone)
{
    DirTree& tree = DirTree::shared();
    // Empty means that no event has answered yet, which is different from an answer of false.
    std::optional<bool> rootInWhenDone;
    // Other programs' mounts (the other tests' shares) come and go meanwhile, and their events can end
    // first: the answer is read at the first end that finds the root in or leaves no event pending.
    QObject::connect(&tree, &DirTree::volumeEventDone, &tree, [&] {
        if (!rootInWhenDone && (rootAt("/") || tree.pendingVolumeEvents() == 0))
            rootInWhenDone = rootAt("/") != nullptr;
    });
    tree.addMountedVolumes();
    // The events are still pending when the call returns, so the connection made above is in time
    // to hear them end.
    EXPECT_GT(tree.pendingVolumeEvents(), 0);
    settle();
    ASSERT_TRUE(waitUntil([&] { return rootInWhenDone.has_value(); }));
    EXPECT_TRUE(*rootInWhenDone);

    const DirItemPtr root = rootAt("/");
    ASSERT_TRUE(root);
    // The system disk has an empty prefix, so its key is the bare path "/" and its entry in the
    // table stands under the empty string.
    EXPECT_EQ(root->key(), QString("/"));
    EXPECT_EQ(findDirItem(tree.allData, stableUUIDForString(QStringLiteral("/"))), root);
    EXPECT_EQ(tree.prefixes.value(QString()), fileURL(QStringLiteral("/"), true));
    EXPECT_EQ(root->nodeType, QString("hd"));
}

TEST_F(DirTreeVolumesTest, hiddenOrNestedMountsGetNoRoot)
{
    // One point has a hidden name, and the other lies three levels below "media", one more than is
    // allowed.
    const QString hidden = temp.mkdir(QStringLiteral("media/al/.snap"));
    const QString deep = temp.mkdir(QStringLiteral("media/al/a/b"));
    const size_t before = DirTree::shared().allData.size();
    mountTable({{hidden, "ext4", "/dev/sdb1"}, {deep, "ext4", "/dev/sdc1"}});
    EXPECT_EQ(DirTree::shared().allData.size(), before);
}

TEST_F(DirTreeVolumesTest, unreadableVolumeAsksOnceAndIsHandledAgainAfterTheGrant)
{
    DirTree& tree = DirTree::shared();
    QSignalSpy warnings(&tree, &DirTree::accessWarningRequested);
    // Listed but not there to be read.
    const QString point = temp.filePath(QStringLiteral("media/al/Locked"));
    mountTable({{point, "ext4", "/dev/sdb1"}});
    EXPECT_FALSE(rootAt(point));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.at(0).at(0).toString(), point);
    // The refused mount is kept, so that it can be handled again after the grant.
    ASSERT_TRUE(tree.pendingMountNotification);
    EXPECT_EQ(tree.pendingMountNotification->path, point);

    // The folder appears while the table stays as it was, so the root can only come from the kept
    // notification.
    temp.mkdir(QStringLiteral("media/al/Locked"));
    tree.addVolumePermission();
    settle();
    EXPECT_TRUE(rootAt(point));
    EXPECT_FALSE(tree.pendingMountNotification);
    // Nothing pending: a second grant changes nothing.
    const size_t roots = tree.allData.size();
    tree.addVolumePermission();
    settle();
    EXPECT_EQ(tree.allData.size(), roots);
    // Still the one warning from the first attempt; neither grant asked again.
    EXPECT_EQ(warnings.count(), 1);
}

TEST_F(DirTreeVolumesTest, unreadableVolumeIsSkippedSilentlyWhenTheWarningIsOff)
{
    Preferences::shared().setHideAccessWarningForever(true);
    QSignalSpy warnings(&DirTree::shared(), &DirTree::accessWarningRequested);
    const QString point = temp.filePath(QStringLiteral("media/al/Locked"));
    mountTable({{point, "ext4", "/dev/sdb1"}});
    EXPECT_EQ(warnings.count(), 0);
    // With the warning off nothing is kept either, so a later grant has nothing to handle again.
    EXPECT_FALSE(DirTree::shared().pendingMountNotification);
}

TEST_F(DirTreeVolumesTest, pendingMountIsForgottenWhenTheVolumeGoes)
{
    const QString point = temp.filePath(QStringLiteral("media/al/Locked"));
    mountTable({{point, "ext4", "/dev/sdb1"}});
    ASSERT_TRUE(DirTree::shared().pendingMountNotification);
    // The locked volume leaves the table. Its kept notification must go too, or a later grant
    // would handle a volume that is no longer mounted.
    mountTable({});
    EXPECT_FALSE(DirTree::shared().pendingMountNotification);
}

TEST_F(DirTreeVolumesTest, pinnedSharesLeavePlaceholdersAndTakeThemBackOnRemount)
{
    // These folders lie outside "media", so they get their roots by being network mounts and not
    // by their place.
    const QString smb = temp.mkdir(QStringLiteral("net/share"));
    const QString dav = temp.mkdir(QStringLiteral("net/dav"));
    const QString loose = temp.mkdir(QStringLiteral("net/loose"));
    // Both entries are pinned by the third value. The loose share is left out on purpose, so that
    // the tree has to enter it itself.
    setHistory({{"share", QUrl("smb://server/share"), true, std::nullopt, std::nullopt},
        {"dav", QUrl("https://dav.example.com/files"), true, std::nullopt, std::nullopt}});
    const QList<QStringList> mounted = {{smb, "cifs", "//server/share"},
        {dav, "davfs", "https://dav.example.com/files"}, {loose, "cifs", "//other/loose"}};
    mountTable(mounted);

    DirTree& tree = DirTree::shared();
    const DirItemPtr smbNode = rootAt(smb);
    const DirItemPtr davNode = rootAt(dav);
    ASSERT_TRUE(smbNode && davNode && rootAt(loose));
    // The file system type decides the kind: cifs gives "nd" and davfs gives "remote", each with
    // its own icon.
    EXPECT_EQ(smbNode->nodeType, QString("nd"));
    EXPECT_EQ(smbNode->customIcon, QString("externaldrive.connected.to.line.below"));
    EXPECT_EQ(davNode->nodeType, QString("remote"));
    EXPECT_EQ(davNode->customIcon, QString("network"));
    // The unknown share joined the history, unpinned.
    ASSERT_EQ(Preferences::shared().netHistory().size(), 3);
    EXPECT_EQ(Preferences::shared().netHistory().at(2).url, QUrl("smb://other/loose"));
    EXPECT_FALSE(tree.isReconnectable());

    // The positions are noted while the shares are mounted, because the placeholders must stand in
    // exactly the same places and the sidebar's order must not jump.
    const qsizetype smbIndex = indexOf(smbNode);
    const qsizetype davIndex = indexOf(davNode);
    mountTable({{loose, "cifs", "//other/loose"}});
    const DirItemPtr smbPlaceholder = rootAt("smb://server/share");
    const DirItemPtr davPlaceholder = rootAt("https://dav.example.com/files");
    ASSERT_TRUE(smbPlaceholder && davPlaceholder);
    EXPECT_TRUE(smbPlaceholder->isUnmounted);
    // The children are unset, which is not the same as an empty list.
    EXPECT_FALSE(smbPlaceholder->children);
    // The local path is gone, so the placeholder's path and prefix both come from the share's URL.
    EXPECT_EQ(smbPlaceholder->prefix, hashPrefix(QUrl("smb://server/share")));
    EXPECT_EQ(smbPlaceholder->customIcon, QString("externaldrive.connected.to.line.below"));
    EXPECT_EQ(davPlaceholder->nodeType, QString("remote"));
    EXPECT_EQ(davPlaceholder->customIcon, QString("network"));
    EXPECT_EQ(indexOf(smbPlaceholder), smbIndex);
    EXPECT_EQ(indexOf(davPlaceholder), davIndex);
    mountTable({});
    // An unpinned share leaves nothing.
    EXPECT_FALSE(rootAt(loose));
    EXPECT_FALSE(rootAt("smb://other/loose"));
    // The prefix of the former mount point must not outlive its root; the placeholder has another
    // one.
    EXPECT_FALSE(tree.prefixes.contains(smbNode->prefix));
    EXPECT_TRUE(tree.isReconnectable());

    mountTable(mounted);
    const DirItemPtr again = rootAt(smb);
    ASSERT_TRUE(again);
    EXPECT_FALSE(rootAt("smb://server/share"));
    // The node takes the place of its placeholder, and with no pinned share left unmounted there
    // is nothing to reconnect.
    EXPECT_EQ(indexOf(again), smbIndex);
    EXPECT_FALSE(tree.isReconnectable());
}

TEST_F(DirTreeVolumesTest, shareWhoseHistoryEntryIsHiddenGetsNoRoot)
{
    const QString smb = temp.mkdir(QStringLiteral("net/share"));
    // The fourth value hides the entry. The share is mounted and readable, so the history alone
    // keeps it out.
    setHistory({{"share", QUrl("smb://server/share"), false, true, std::nullopt}});
    // The set-up may have caused reloads already, so the count is compared with this value and not
    // with zero.
    const int reloads = view->count("reloadKeepingSelection");
    mountTable({{smb, "cifs", "//server/share"}});
    EXPECT_FALSE(rootAt(smb));
    EXPECT_EQ(view->count("reloadKeepingSelection"), reloads);
}

TEST_F(DirTreeVolumesTest, movedVolumeTakesItsNewPrefixAndMovesWindowsAndHistory)
{
    const QString oldPoint = temp.mkdir(QStringLiteral("media/al/Old"));
    const QString newPoint = temp.mkdir(QStringLiteral("media/al/New"));
    const QString older = temp.mkdir(QStringLiteral("media/al/Older"));
    // The device 8:17 appears in both tables under different mount points, and this makes the
    // change a move and not an unmount followed by a mount. "Older" begins with the same letters
    // as "Old" and must be left alone throughout.
    mountTable({{oldPoint, "ext4", "/dev/sdb1", "8:17"}, {older, "ext4", "/dev/sdc1", "8:33"}});
    DirTree& tree = DirTree::shared();
    const DirItemPtr before = rootAt(oldPoint);
    ASSERT_TRUE(before);
    const qsizetype index = indexOf(before);
    view->currentFolder = QUrl::fromLocalFile(oldPoint + "/a/b");
    other->currentFolder = QUrl::fromLocalFile(older);
    // The first entry is named after the volume's folder, so both its name and its path change.
    // "x" keeps its name and only its path follows.
    Preferences::shared().setHistory({{"Old", oldPoint}, {"x", oldPoint + "/x"}, {"Older", older}});

    mountTable({{newPoint, "ext4", "/dev/sdb1", "8:17"}, {older, "ext4", "/dev/sdc1", "8:33"}});
    EXPECT_FALSE(rootAt(oldPoint));
    const DirItemPtr after = rootAt(newPoint);
    ASSERT_TRUE(after);
    // The moved root keeps its position, while its prefix is made anew from the new path and the
    // old one leaves the table.
    EXPECT_EQ(indexOf(after), index);
    EXPECT_EQ(after->prefix, hashPrefix(fileURL(newPoint, true)));
    EXPECT_EQ(tree.prefixes.value(after->prefix), after->destinationUrl);
    EXPECT_FALSE(tree.prefixes.contains(before->prefix));

    // The part below the mount point is kept: "Old/a/b" becomes "New/a/b".
    EXPECT_EQ(view->count("replacePath(" + newPoint + "/a/b)"), 1);
    EXPECT_EQ(other->count("replacePath"), 0);
    const QList<HistoryEntry> expected = {{"New", newPoint}, {"x", newPoint + "/x"}, {"Older", older}};
    EXPECT_EQ(Preferences::shared().history(), expected);
}

TEST_F(DirTreeVolumesTest, unmountSendsWindowsInsideTheVolumeHome)
{
    const QString point = temp.mkdir(QStringLiteral("media/al/Data"));
    mountTable({{point, "ext4", "/dev/sdb1"}});
    view->currentFolder = QUrl::fromLocalFile(point + "/docs");
    // "Datax" only begins like "Data" and is not inside it, so this window must stay where it is.
    other->currentFolder = QUrl::fromLocalFile(point + "x");
    mountTable({});
    EXPECT_FALSE(rootAt(point));
    EXPECT_EQ(view->count("clearSelection"), 1);
    EXPECT_EQ(view->count("replacePath(" + urlPath(DirTree::shared().homeDir) + ")"), 1);
    EXPECT_EQ(other->count("replacePath"), 0);
}

TEST(DirTreeVolumesRules, supersededMounts)
{
    // The share is now mounted at "/mnt/new/"; the nodes below are tested for being an older mount
    // of it.
    const ConnectedShare share {{"smb", "server", "share"}, std::nullopt, QUrl::fromLocalFile("/mnt/new/"),
        QUrl("smb://server/share")};
    const auto node
        = [](const QString& type, const QString& path, std::optional<QUrl> remount, bool unmounted = false) {
              DirItemPtr made = DirItem::create({.path = path, .prefix = "p:", .children = DirItemList()});
              made->nodeType = type;
              made->remountUrl = remount;
              made->isUnmounted = unmounted;
              return made;
          };
    // A node is superseded when it is a mounted "nd" root of the same share at another path. The
    // case of the server's name does not matter. Each line below breaks one condition: the same
    // path (with or without the closing slash), a placeholder, another type, no remountUrl,
    // another share.
    EXPECT_TRUE(DirTree::isSupersededMount(node("nd", "/mnt/old", QUrl("smb://SERVER/share")), share));
    EXPECT_FALSE(DirTree::isSupersededMount(node("nd", "/mnt/new", QUrl("smb://server/share")), share));
    EXPECT_FALSE(DirTree::isSupersededMount(node("nd", "/mnt/old", QUrl("smb://server/share"), true), share));
    EXPECT_FALSE(DirTree::isSupersededMount(node("ed", "/mnt/old", QUrl("smb://server/share")), share));
    EXPECT_FALSE(DirTree::isSupersededMount(node("nd", "/mnt/old", std::nullopt), share));
    EXPECT_FALSE(DirTree::isSupersededMount(node("nd", "/mnt/old", QUrl("smb://server/other")), share));
}

TEST_F(DirTreeVolumesTest, shareNodeIsAddedOnceWithItsKind)
{
    // Hidden history entries keep the mount handler from adding the roots; the network sheet shows
    // them again through addShareNode.
    const QString smb = temp.mkdir(QStringLiteral("net/share"));
    const QString dav = temp.mkdir(QStringLiteral("net/dav"));
    setHistory({{"share", QUrl("smb://server/share"), false, true, std::nullopt},
        {"dav", QUrl("https://dav.example.com/files"), false, true, std::nullopt}});
    mountTable({{smb, "cifs", "//server/share"}, {dav, "davfs", "https://dav.example.com/files"}});
    ASSERT_FALSE(rootAt(smb));

    DirTree& tree = DirTree::shared();
    tree.addShareNode(fileURL(smb, true));
    // Asked again before the first request has settled, and once more below when the root is
    // already there. Neither may add a second root.
    tree.addShareNode(fileURL(smb, true));
    tree.addShareNode(fileURL(dav, true));
    settle();
    tree.addShareNode(fileURL(smb, true));
    settle();
    EXPECT_EQ(std::count_if(tree.allData.begin(), tree.allData.end(),
                  [&](const DirItemPtr& root) { return root->path == smb; }),
        1);
    const DirItemPtr smbNode = rootAt(smb);
    const DirItemPtr davNode = rootAt(dav);
    ASSERT_TRUE(smbNode && davNode);
    EXPECT_EQ(smbNode->nodeType, QString("nd"));
    EXPECT_EQ(smbNode->customIcon, QString("externaldrive.connected.to.line.below"));
    EXPECT_EQ(davNode->nodeType, QString("remote"));
    EXPECT_EQ(davNode->customIcon, QString("network"));
    EXPECT_EQ(tree.prefixes.value(smbNode->prefix), smbNode->destinationUrl);

    // A volume that cannot be read gets no root.
    const QString gone = temp.filePath(QStringLiteral("net/gone"));
    mountTable({{smb, "cifs", "//server/share"}, {dav, "davfs", "https://dav.example.com/files"},
        {gone, "cifs", "//server/gone"}});
    // Counted after the table has changed, so the comparison shows only what addShareNode does.
    const size_t roots = tree.allData.size();
    tree.addShareNode(fileURL(gone, true));
    settle();
    EXPECT_EQ(tree.allData.size(), roots);
}

// A pinned share that is not mounted shows a placeholder once; when the share is mounted its node
// replaces the placeholder, and an unpinned share's placeholder goes.
TEST_F(DirTreeVolumesTest, aPinnedShareHasAPlaceholderUntilItIsMounted)
{
    const NetworkEntry2 pinned {"share", QUrl("smb://server/share"), true, false, std::nullopt};
    const NetworkEntry2 dav {"files", QUrl("https://dav.example.com/files"), true, false, std::nullopt};
    setHistory({pinned, dav});
    DirTree& tree = DirTree::shared();
    tree.addSharePlaceholder(pinned);
    // The repeated call must find the placeholder that is already there.
    tree.addSharePlaceholder(pinned);
    tree.addSharePlaceholder(dav);
    // Collects all matches, so that a doubled placeholder shows as a size of 2. Asking for
    // isUnmounted as well keeps a mounted root from being counted.
    const auto placeholder = [&](const QUrl& url) {
        std::vector<DirItemPtr> found;
        for (const DirItemPtr& root : tree.allData) {
            if (root->path == url.toString() && root->isUnmounted)
                found.push_back(root);
        }
        return found;
    };
    // Asserted, because front() on an empty list would be undefined.
    ASSERT_EQ(placeholder(pinned.url).size(), 1u);
    EXPECT_EQ(placeholder(pinned.url).front()->nodeType, QString("nd"));
    EXPECT_EQ(placeholder(pinned.url).front()->name, QString("share"));
    ASSERT_EQ(placeholder(dav.url).size(), 1u);
    EXPECT_EQ(placeholder(dav.url).front()->nodeType, QString("remote"));
    EXPECT_EQ(placeholder(dav.url).front()->customIcon, QString("network"));

    // gvfs's shares are folders of its one FUSE mount; the mounter tells of them, not the mount table.
    const QString folder = temp.mkdir(QStringLiteral("gvfs/smb-share:server=server,share=share"));
    mountTable({{temp.filePath(QStringLiteral("gvfs")), "fuse.gvfsd-fuse", "gvfsd-fuse"}});
    settle();
    // The notification gives only the folder's path. The tree has to recognise the pinned share
    // from it, drop the placeholder and add the mounted root.
    NotificationCenter::defaultCenter().post(
        shareFolderMountedNotification, {{QStringLiteral("path"), folder}});
    settle();
    EXPECT_TRUE(placeholder(pinned.url).empty());
    ASSERT_TRUE(rootAt(folder));
    EXPECT_EQ(rootAt(folder)->nodeType, QString("nd"));
    // The result tells whether there was a placeholder to remove: the mount has already taken this
    // one, while the other share's is still in the list.
    EXPECT_FALSE(tree.removeSharePlaceholder(pinned.url));

    EXPECT_TRUE(tree.removeSharePlaceholder(dav.url));
    EXPECT_TRUE(placeholder(dav.url).empty());
}
