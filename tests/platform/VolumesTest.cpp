/*
 * Checks how mount-table text becomes entries, how a path is matched to its mount and named
 * volume, and how changes of the table are announced. The parsing, lookup and diff tests run
 * static functions over one shared text fixture. The watching tests write that fixture to a
 * temporary file, give it to a Volumes object with a 20 ms interval, rewrite the file and wait for
 * the signal. The remaining tests read the machine's own table, so they assert only general facts
 * and wait for answers that come through callbacks.
 */
#include "platform/Volumes.h"

#include "platform/FileSystem.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Twelve mounts and one malformed line. Tests address entries by position, such as 4 for the vfat
// disk and 6 for the cifs share, so a line inserted or moved here shifts their indexes. The raw
// string keeps the backslashes, so \040, \134 and \011 reach the parser as four characters each.
const QByteArray fixture = R"(27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard
21 27 0:20 / /proc rw,relatime - proc proc rw
28 27 0:25 / /run/user/1000 rw,nosuid,nodev,relatime - tmpfs tmpfs rw,size=4k,mode=700
29 28 0:61 / /run/user/1000/gvfs rw,nosuid,nodev,relatime - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000
40 27 8:17 / /media/al/My\040Disk rw,nosuid,nodev - vfat /dev/sdb1 rw,fmask=0022
41 27 8:18 / /media/al/back\134slash\011tab ro,nosuid - ext4 /dev/sdb2 ro
42 27 0:70 / /mnt/share rw,relatime shared:5 master:1 - cifs //server/My\040Share rw,vers=3.1.1
43 27 0:71 / /home/al/remote rw,nosuid - fuse.sshfs al@host:/srv rw,user_id=1000
44 27 254:0 /srv/data /home/al/data rw,relatime - ext4 /dev/vda rw,discard
45 27 0:72 / /mnt/nfs rw - nfs4 server:/export rw,vers=4.2
46 45 0:73 / /mnt/nfs/inner/tmp rw - tmpfs tmpfs rw
47 27 7:3 / /snap/core/1 ro,nodev - squashfs /dev/loop3 ro
this line is not a mount
)";

// Writes the fixture to `file` with one line changed, as a mount would change the table.
bool rewriteTable(const QString& file, const QByteArray& before, const QByteArray& after)
{
    // Replacing does nothing when `before` is absent: the same table would be written, the result
    // would still be true, and the waiting test would time out. Callers pass the mount id, parent
    // and device too, which limits the match to one line.
    QByteArray changed = fixture;
    changed.replace(before, after);
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(changed) == changed.size();
}

} // namespace

TEST(Volumes, parsesMountInfoWithEscapesBindMountsAndOptionalFields)
{
    const auto table = Volumes::parseMountInfo(fixture);
    // The malformed line is dropped rather than kept as an empty entry: 13 lines give 12 entries.
    ASSERT_EQ(table.size(), 12u);

    const MountEntry& disk = table[4];
    EXPECT_EQ(disk.mountId, 40);
    EXPECT_EQ(disk.parentId, 27);
    EXPECT_EQ(disk.device, "8:17");
    EXPECT_EQ(disk.mountPoint, "/media/al/My Disk");
    EXPECT_EQ(disk.fileSystemType, "vfat");
    EXPECT_EQ(disk.source, "/dev/sdb1");
    // The options of the mount and those of the file system after the separator are joined with a
    // comma, so rw stands here twice.
    EXPECT_EQ(disk.options, "rw,nosuid,nodev,rw,fmask=0022");
    EXPECT_FALSE(disk.readOnly);

    // Octal 134 is the backslash and octal 011 the tab. A decoded backslash must not start another
    // escape.
    EXPECT_EQ(table[5].mountPoint, "/media/al/back\\slash\ttab");
    EXPECT_TRUE(table[5].readOnly);

    // Optional fields ("shared:5 master:1") come before the separator.
    EXPECT_EQ(table[6].fileSystemType, "cifs");
    EXPECT_EQ(table[6].source, "//server/My Share");

    EXPECT_EQ(table[7].fileSystemType, "fuse.sshfs");
    EXPECT_EQ(table[8].root, "/srv/data");
    EXPECT_EQ(table[8].mountPoint, "/home/al/data");
}

TEST(Volumes, unescapeLeavesIncompleteOrNonOctalSequences)
{
    // Only a backslash followed by three octal digits is decoded: octal 040 is 32, the space. Too
    // few digits, a digit 8, or a lone backslash at the end leave the text as it is.
    EXPECT_EQ(Volumes::unescapeMountField("a\\040b"), "a b");
    EXPECT_EQ(Volumes::unescapeMountField("a\\04"), "a\\04");
    EXPECT_EQ(Volumes::unescapeMountField("a\\089b"), "a\\089b");
    EXPECT_EQ(Volumes::unescapeMountField("end\\"), "end\\");
    // A mount point whose name is no UTF-8 names the same bytes again.
    EXPECT_EQ(encodedFileName(Volumes::unescapeMountField("/media/al/disk\\040\xff")), "/media/al/disk \xff");
}

TEST(Volumes, namedAndNetworkVolumeRules)
{
    const auto table = Volumes::parseMountInfo(fixture);
    struct Case
    {
        const char* path;
        std::optional<QString> root;
        bool network;
    };
    // nullopt means that the path lies on no named volume, though some mount still holds it. "My
    // Diskette" shares only leading characters with "My Disk", so matching must respect whole path
    // components. The deepest mount decides: below /mnt/nfs/inner/tmp that is a tmpfs, and the nfs
    // volume around it no longer counts. Inside the gvfs mount the first folder is the volume,
    // while the mount point itself is none.
    const Case cases[] = {
        {"/home/al/Documents", std::nullopt, false},
        {"/", std::nullopt, false},
        {"/proc/1", std::nullopt, false},
        {"/media/al/My Disk", QStringLiteral("/media/al/My Disk"), false},
        {"/media/al/My Disk/", QStringLiteral("/media/al/My Disk"), false},
        {"/media/al/My Disk/Photos/a.jpg", QStringLiteral("/media/al/My Disk"), false},
        {"/media/al/My Diskette", std::nullopt, false},
        {"/mnt/share/a", QStringLiteral("/mnt/share"), true},
        {"/home/al/remote/x", QStringLiteral("/home/al/remote"), true},
        {"/home/al/data/x", QStringLiteral("/home/al/data"), false},
        {"/mnt/nfs/inner/file", QStringLiteral("/mnt/nfs"), true},
        {"/mnt/nfs/inner/tmp/file", std::nullopt, false},
        {"/run/user/1000/gvfs", std::nullopt, true},
        {"/run/user/1000/gvfs/smb-share:server=s,share=p/a/b",
            QStringLiteral("/run/user/1000/gvfs/smb-share:server=s,share=p"), true},
        {"/run/user/1000/other", std::nullopt, false},
        {"/snap/core/1/bin", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Volumes::namedVolumeRoot(QString::fromUtf8(c.path), table), c.root);
        const auto mount = Volumes::mountForPath(QString::fromUtf8(c.path), table);
        // Stops before the dereference below. The fixture's "/" entry gives all these paths at
        // least one mount.
        ASSERT_TRUE(mount);
        EXPECT_EQ(Volumes::isNetworkFileSystem(mount->fileSystemType), c.network);
    }
}

TEST(Volumes, diffNamesMountedAndUnmountedPoints)
{
    const auto before = Volumes::parseMountInfo(fixture);
    auto after = before;
    after.erase(after.begin() + 6); // /mnt/share
    MountEntry added;
    added.mountPoint = QStringLiteral("/media/al/USB");
    added.fileSystemType = QStringLiteral("exfat");
    after.push_back(added);
    // Entries found in both tables appear in neither list, so only the erased and the added mount
    // point are left.
    const auto change = Volumes::diff(before, after);
    EXPECT_EQ(change.mounted, QStringList {"/media/al/USB"});
    EXPECT_EQ(change.unmounted, QStringList {"/mnt/share"});
    EXPECT_TRUE(Volumes::diff(before, before).mounted.isEmpty());
}

TEST(Volumes, watchAnnouncesChangesOfTheTable)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("mountinfo"), fixture);
    // A table file of its own makes the object poll that file; the short interval keeps the test
    // quick.
    Volumes volumes(file, 20ms);
    EXPECT_EQ(volumes.mounts().size(), 12u);
    EXPECT_EQ(volumes.mountPointsOfTypes({"cifs", "smb3"}), QStringList {"/mnt/share"});
    EXPECT_EQ(volumes.namedVolumeRoot("/mnt/share/x"), QString("/mnt/share"));

    QStringList mounted, unmounted;
    QObject::connect(&volumes, &Volumes::mountsChanged, [&](const QStringList& m, const QStringList& u) {
        mounted += m;
        unmounted += u;
    });
    // Mount id 42 and its device stay the same and only the mount point differs. That must still
    // be reported as one unmount and one mount.
    ASSERT_TRUE(rewriteTable(file, "42 27 0:70 / /mnt/share", "42 27 0:70 / /mnt/other"));
    // Waiting for `mounted` alone is enough when one signal brings both lists, as the slot appends
    // them together.
    ASSERT_TRUE(waitUntil([&] { return !mounted.isEmpty(); }));
    EXPECT_EQ(mounted, QStringList {"/mnt/other"});
    EXPECT_EQ(unmounted, QStringList {"/mnt/share"});
    EXPECT_TRUE(volumes.mountPointsOfTypes({"cifs"}) == QStringList {"/mnt/other"});
}

TEST(Volumes, aTableMadeOnAWorkerThreadStillHearsOfLaterMounts)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("mountinfo"), fixture);
    std::unique_ptr<Volumes> volumes;
    // A QObject belongs to the thread that creates it, and this thread ends right after the
    // construction. Without a move to a thread that runs an event loop, the polling timer would
    // never fire.
    std::thread worker([&] { volumes = std::make_unique<Volumes>(file, 20ms); });
    worker.join();
    EXPECT_EQ(volumes->thread(), QThread::currentThread());

    QStringList mounted;
    QObject::connect(volumes.get(), &Volumes::mountsChanged,
        [&](const QStringList& m, const QStringList&) { mounted += m; });
    // The tmpfs below /mnt/nfs has its own line, which stays unchanged, so only one mount point is
    // new.
    ASSERT_TRUE(rewriteTable(file, "45 27 0:72 / /mnt/nfs", "45 27 0:72 / /mnt/nfs2"));
    ASSERT_TRUE(waitUntil([&] { return !mounted.isEmpty(); }));
    EXPECT_EQ(mounted, QStringList {"/mnt/nfs2"});
}

TEST(Volumes, realMountTableHoldsTheRootAndAnswersCapacityOffTheMainThread)
{
    Volumes volumes;
    // The kernel's table announces its changes: an idle program is not woken to poll it (a table of
    // the tests' own, above, is polled).
    EXPECT_TRUE(volumes.findChildren<QTimer*>().isEmpty());
    const auto root = volumes.mountForPath(QStringLiteral("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, "/");
    EXPECT_FALSE(volumes.namedVolumeRoot(QStringLiteral("/")));

    TempDir dir;
    int answers = 0;
    Volumes::Capacity first, second;
    // The second request for the same folder follows without waiting for the first. Both callbacks
    // must run, which the counter shows.
    volumes.capacity(dir.path(), [&](Volumes::Capacity c) {
        first = c;
        ++answers;
    });
    volumes.capacity(dir.path(), [&](Volumes::Capacity c) {
        second = c;
        ++answers;
    });
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->total, 0u);
    EXPECT_LE(first->available, first->total);

    // The outer optional tells whether the callback has run; the Capacity inside it is empty when
    // the folder does not exist.
    std::optional<Volumes::Capacity> missing;
    volumes.capacity(dir.filePath("no/such/folder"), [&](Volumes::Capacity c) { missing = c; });
    ASSERT_TRUE(waitUntil([&] { return missing.has_value(); }));
    EXPECT_FALSE(*missing);
}

TEST(Volumes, withoutUDisksEjectReportsAnErrorAndFactsAreAbsent)
{
    Volumes volumes;
    // Gives pending events 100 ms to be handled before the availability is read.
    spinEventLoop(100ms);
    if (volumes.udisksAvailable())
        return; // a machine with UDisks2 is exercised by the application itself
    EXPECT_FALSE(volumes.deviceInfo(QStringLiteral("/")));
    // Stays unset until the callback runs, which keeps "not answered yet" apart from an answer
    // with an empty text.
    std::optional<QString> error;
    volumes.eject(QStringLiteral("/media/none"), [&](QString text) { error = text; });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_FALSE(error->isEmpty());
}
