/*
 * Checks how a shelf entry keeps hold of its file when that file is renamed, moved, trashed,
 * replaced, deleted or on a volume that is gone. An entry is made while the file exists and so
 * learns its identity; the test then changes the disk, has resolve judge a snapshot of the entry,
 * and hands the resolution to apply, which updates the entry and tells whether anything changed.
 * Resolving alone leaves the entry as it was, so one entry can be resolved repeatedly.
 */
#include "model/shelf/ShelfEntry.h"

#include "model/files/FileItem.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Kind = ShelfEntry::Resolution::Kind;

ShelfEntry::Snapshot snapshotOf(const ShelfEntryPtr& entry)
{
    return {entry, entry->url(), entry->identity, entry->mountPoint};
}

// Takes a new snapshot at each call, so a call made after apply sees the updated URL and identity.
ShelfEntry::Resolution resolveOne(const ShelfEntryPtr& entry, const QStringList& changed = {})
{
    return ShelfEntry::resolve({snapshotOf(entry)}, changed).front();
}

} // namespace

TEST(ShelfEntry, followsItsItemByIdentityWhereverItWentOnTheVolume)
{
    // One change on disk, with the kind that resolve must report and the state the entry must have
    // after apply.
    struct Case
    {
        const char* name;
        // Moves the item at `path` in `dir`; gives where it should be found, empty when gone.
        std::function<QString(const TempDir& dir, const QString& path)> change;
        Kind kind;
        ShelfEntry::State state;
    };
    const Case cases[] = {
        {"untouched", [](const TempDir&, const QString& path) { return path; }, Kind::unchanged,
            ShelfEntry::State::present},
        {"renamed in its folder",
            [](const TempDir& dir, const QString& path) {
                QFile::rename(path, dir.filePath("a/renamed.txt"));
                return dir.filePath("a/renamed.txt");
            },
            Kind::moved, ShelfEntry::State::present},
        {"its folder renamed",
            [](const TempDir& dir, const QString&) {
                // The item itself is not touched, only the folder above it, so its old path stops
                // working while its identity stays the same.
                QDir().rename(dir.filePath("a"), dir.filePath("b"));
                return dir.filePath("b/item.txt");
            },
            Kind::moved, ShelfEntry::State::present},
        {"moved two folders deep elsewhere",
            [](const TempDir& dir, const QString& path) {
                dir.mkdir("c/d");
                QFile::rename(path, dir.filePath("c/d/item.txt"));
                return dir.filePath("c/d/item.txt");
            },
            Kind::moved, ShelfEntry::State::present},
        {"moved into a Trash folder",
            [](const TempDir& dir, const QString& path) {
                // Still found by identity and reported as moved; the trashed state follows from
                // the folder where it now lies.
                dir.mkdir(".Trash");
                QFile::rename(path, dir.filePath(".Trash/item.txt"));
                return dir.filePath(".Trash/item.txt");
            },
            Kind::moved, ShelfEntry::State::trashed},
        {"deleted",
            [](const TempDir&, const QString& path) {
                QFile::remove(path);
                // The empty path skips the URL check below. The state stays present because a
                // deleted resolution changes nothing in the entry.
                return QString();
            },
            Kind::deleted, ShelfEntry::State::present},
        // An item at its path stays, with what is there now.
        {"replaced by another file of its name",
            [](const TempDir& dir, const QString& path) {
                QFile::remove(path);
                dir.write("a/item.txt", "other");
                return path;
            },
            Kind::moved, ShelfEntry::State::present},
        {"saved the safe way, a new file renamed over it",
            [](const TempDir& dir, const QString& path) {
                ::rename(encodedFileName(dir.write("a/.item.txt.new", "saved")).constData(),
                    encodedFileName(path).constData());
                // The plain rename above replaces an existing target in one step, which
                // QFile::rename would refuse to do. The path is the same but the file behind it is
                // new, and that too is reported as moved.
                return path;
            },
            Kind::moved, ShelfEntry::State::present},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so no file left by one can be found by the next.
        TempDir dir;
        const QString path = dir.write("a/item.txt", "x");
        auto entry = std::make_shared<ShelfEntry>(localFileURL(path));
        ASSERT_TRUE(entry->identity);
        EXPECT_EQ(entry->state, ShelfEntry::State::present);
        // Must come after the entry is made, as the entry takes its identity from the file at the
        // original path.
        const QString expected = c.change(dir, path);
        const ShelfEntry::Resolution resolution = resolveOne(entry);
        EXPECT_EQ(resolution.kind, c.kind);
        const bool changed = entry->apply(resolution);
        EXPECT_EQ(changed, c.kind == Kind::moved);
        EXPECT_EQ(entry->state, c.state);
        if (!expected.isEmpty())
            EXPECT_EQ(entry->url(), localFileURL(expected));
    }
}

TEST(ShelfEntry, anItemOnAVolumeNoLongerMountedIsUnreachableNeverDeletedAndComesBack)
{
    TempDir dir;
    const QString path = dir.write("stick/photo.jpg", "x");
    auto entry = std::make_shared<ShelfEntry>(localFileURL(path));
    // As if shelved from a stick mounted at a place the mount table no longer lists.
    entry->mountPoint = dir.filePath("stick");
    QFile::rename(path, dir.filePath("photo.jpg"));
    // The file still exists one folder up, yet the answer is neither moved nor deleted: with the
    // volume gone, a missing item proves nothing.
    EXPECT_EQ(resolveOne(entry).kind, Kind::unreachable);
    EXPECT_TRUE(entry->apply(resolveOne(entry)));
    EXPECT_EQ(entry->state, ShelfEntry::State::unreachable);
    // The entry is unreachable already, so applying the same finding again reports no change.
    EXPECT_FALSE(entry->apply(resolveOne(entry)));
    EXPECT_EQ(entry->url(), localFileURL(path));

    // The stick is back with the same file at its place.
    QFile::rename(dir.filePath("photo.jpg"), path);
    // The mount point still counts as unreachable, as the check below shows. An item found at its
    // own path is therefore enough to bring the entry back.
    EXPECT_TRUE(entry->apply(resolveOne(entry)));
    EXPECT_EQ(entry->state, ShelfEntry::State::present);
    EXPECT_FALSE(ShelfEntry::isVolumeReachable(dir.filePath("stick")));
    EXPECT_TRUE(ShelfEntry::isVolumeReachable(QStringLiteral("/")));
}

TEST(ShelfEntry, knowsWhatLiesInATrash)
{
    const QString home = Trash::homeTrashFilesPath();
    // Nothing creates these paths, so the answer has to come from the path alone. A folder name
    // must match in full: .TrashBin only begins like .Trash, and the home trash path with an "x"
    // added is another folder. The name with a number counts for the current user's id, so for
    // user 1000 it is .Trash-1000.
    const std::pair<QString, bool> cases[] = {
        {"/media/stick/.Trash/a.txt", true},
        {"/media/stick/.Trashes/501/a.txt", true},
        {"/media/stick/.Trash-" + QString::number(getuid()) + "/files/a.txt", true},
        {"/media/stick/.TrashBin/a.txt", false},
        {home + "/a.txt", true},
        {home + "x/a.txt", false},
        {"/home/user/Trash/a.txt", false},
    };
    for (const auto& [path, trashed] : cases)
        EXPECT_EQ(ShelfEntry::isInTrash(localFileURL(path)), trashed) << path.toStdString();
}

// A record stored without device and inode keeps an item that is where its URL says, and learns
// its identity.
TEST(ShelfEntry, aRecordWithoutIdentityKeepsTheItemAtItsPath)
{
    TempDir dir;
    const QString path = dir.write("a/item.txt", "x");
    auto entry = std::make_shared<ShelfEntry>(localFileURL(path));
    // Kept before the reset, to compare with the identity that the entry learns again.
    const std::optional<ShelfFileIdentity> identity = entry->identity;
    entry->identity.reset();
    const ShelfEntry::Resolution resolution = resolveOne(entry);
    // The file has not moved; this kind also carries a newly learnt identity, which apply then
    // stores. The next resolve can therefore answer unchanged.
    EXPECT_EQ(resolution.kind, Kind::moved);
    EXPECT_TRUE(entry->apply(resolution));
    EXPECT_EQ(entry->url(), localFileURL(path));
    EXPECT_EQ(entry->identity, identity);
    EXPECT_EQ(resolveOne(entry).kind, Kind::unchanged);
}

TEST(ShelfEntry, aSearchThatRunsOutOfItsBudgetLeavesTheItemMissing)
{
    TempDir dir;
    const QString path = dir.write("a/item.txt", "x");
    auto entry = std::make_shared<ShelfEntry>(localFileURL(path));
    dir.mkdir("far/b/c");
    QFile::rename(path, dir.filePath("far/b/c/item.txt"));
    // A single entry is too few to reach a file three folders down, so the search gives up and
    // reports deleted.
    const ShelfSearchLimits none {.maxEntries = 1, .maxTime = std::chrono::milliseconds(400)};
    EXPECT_EQ(ShelfEntry::resolve({snapshotOf(entry)}, {}, none).front().kind, Kind::deleted);
    // That first answer was never applied, so the entry still holds its old path and identity, and
    // the default limits are enough to find the file.
    EXPECT_EQ(ShelfEntry::resolve({snapshotOf(entry)}).front().kind, Kind::moved);
}
