/*
 * Runs the app's working folders through a launch, a second launch, a clean-up and a quit, all
 * inside a TempDir. The support folder holds Trash and Favorites, which last between runs, while
 * the runtime folder gets a new temporary folder at each launch. A folder that cannot be taken
 * comes back as an empty optional, so the tests assert the optionals before they read through
 * them.
 */
#include "app/AppFolders.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Reads the mode with lstat, so a link would report its own mode and not its target's. The struct
// starts zeroed, so a path that cannot be read gives 0, which matches no mode expected here.
mode_t modeOf(const QString& path)
{
    struct stat attributes {};
    ::lstat(QFile::encodeName(path).constData(), &attributes);
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so an
    // extra bit of that kind also fails the comparison with 0700.
    return attributes.st_mode & 07777;
}

} // namespace

TEST(AppFolders, launchMakesPrivateFoldersAndKeepsExistingOnes)
{
    TempDir dir;
    const QString support = dir.filePath("support/Arvenzo Pro");
    const QString runtime = dir.mkdir("runtime");
    const WorkingFolderPaths first = prepareWorkingFolders(support, runtime);
    ASSERT_TRUE(first.privateTrash && first.temporary && first.favorites);
    EXPECT_EQ(*first.privateTrash, support + "/Trash");
    EXPECT_EQ(*first.favorites, support + "/Favorites");
    EXPECT_TRUE(first.temporary->startsWith(runtime + "/Arvenzo-"));
    EXPECT_EQ(modeOf(*first.temporary), 0700u);
    EXPECT_EQ(modeOf(*first.privateTrash), 0700u);

    // A file put in between the two launches shows that the second keeps the folder's contents and
    // does not make it afresh.
    dir.write("support/Arvenzo Pro/Favorites/kept.txt", "x");
    const WorkingFolderPaths second = prepareWorkingFolders(support, runtime);
    EXPECT_EQ(second.privateTrash, first.privateTrash);
    EXPECT_EQ(second.favorites, first.favorites);
    // Each run has a temporary folder of its own.
    ASSERT_TRUE(second.temporary);
    EXPECT_NE(*second.temporary, *first.temporary);
    EXPECT_TRUE(QFileInfo::exists(support + "/Favorites/kept.txt"));
}

TEST(AppFolders, aFolderThatIsALinkIsNotTaken)
{
    TempDir dir;
    const QString support = dir.mkdir("support");
    const QString elsewhere = dir.mkdir("elsewhere");
    dir.symlink(elsewhere, "support/Trash");
    dir.write("support/Favorites", "a file, not a folder");
    // Trash is a link to a real folder and Favorites a plain file, so both names are taken by
    // something that is not a folder. Each is refused by itself: the temporary folder lies under
    // runtime and is still made.
    const WorkingFolderPaths folders = prepareWorkingFolders(support, dir.mkdir("runtime"));
    EXPECT_FALSE(folders.privateTrash);
    EXPECT_FALSE(folders.favorites);
    EXPECT_TRUE(folders.temporary);
}

TEST(AppFolders, privateFolderTestChecksLinkOwnerAndMode)
{
    TempDir dir;
    const QString own = dir.mkdir("own");
    // chmod sets the exact mode, whatever mask the process has for new folders.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    const QString open = dir.mkdir("open");
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    // The link leads to the folder that passes, so its refusal can only come from its being a
    // link.
    const QString link = dir.symlink(own, "link");
    EXPECT_TRUE(isOwnPrivateFolder(own));
    EXPECT_FALSE(isOwnPrivateFolder(open));
    EXPECT_FALSE(isOwnPrivateFolder(link));
    EXPECT_FALSE(isOwnPrivateFolder(dir.filePath("missing")));
}

TEST(AppFolders, cleanUpRemovesOnlyWhatThisProcessMade)
{
    TempDir dir;
    const QString support = dir.filePath("support");
    const QString runtime = dir.mkdir("runtime");
    const WorkingFolderPaths folders = prepareWorkingFolders(support, runtime);
    ASSERT_TRUE(folders.temporary);
    dir.write("support/Trash/trashed.txt", "kept");
    dir.write("support/Favorites/favourite.txt", "kept");
    // write takes a path relative to the TempDir, so the temporary folder's changing name is cut
    // from its full path and put back under "runtime/".
    const QString made = dir.write(QStringLiteral("runtime/%1/copy.bin").arg(QFileInfo(*folders.temporary).fileName()), "x");
    // A copy of an item whose name is not UTF-8 goes too.
    const QString odd = dir.write(
        QStringLiteral("runtime/%1/").arg(QFileInfo(*folders.temporary).fileName()) + decodedFileName("caf\xe9.bin"), "x");
    // Items named like the old rule's UUIDs, which another program made: they stay.
    const QString foreign = dir.mkdir("shared-tmp/1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    const QString outside = dir.mkdir("outside");
    const QString registered = dir.write("shared-tmp/2C5F39CB-3FB2-22E3-994F-1127E4DDB538/extracted.txt", "x");
    // A link inside the temporary folder is removed as a link; what it points to stays.
    dir.write("outside/precious.txt", "x");
    dir.symlink(outside, QStringLiteral("runtime/%1/link").arg(QFileInfo(*folders.temporary).fileName()));

    // What is registered is the folder around extracted.txt, not the file, and the whole folder
    // must go although it lies outside the temporary one.
    const QList<QUrl> temporaryItems {QUrl::fromLocalFile(QFileInfo(registered).path())};
    cleanTemporaryFolders(folders.temporary, temporaryItems);
    EXPECT_FALSE(QFileInfo::exists(made));
    // QFileInfo encodes names as UTF-8 and so can never ask for a lone E9 byte; through it this
    // check would pass even with the copy still there.
    EXPECT_FALSE(pathExists(odd));
    // Cleaning empties the temporary folder but leaves the folder itself; only the quit step below
    // removes it.
    EXPECT_TRUE(QFileInfo::exists(*folders.temporary));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(registered).path()));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(support + "/Trash/trashed.txt"));

    removeItemsAtQuit(folders.temporary, {});
    EXPECT_FALSE(QFileInfo::exists(*folders.temporary));
    EXPECT_TRUE(QFileInfo::exists(support + "/Trash/trashed.txt"));
    EXPECT_TRUE(QFileInfo::exists(support + "/Favorites/favourite.txt"));
}

TEST(AppFolders, favouritesOrderLosesOnlyMissingItems)
{
    TempDir dir;
    const QString a = dir.write("a.txt");
    const QString dangling = dir.symlink(dir.filePath("gone"), "dangling");
    const QList<QUrl> order {QUrl::fromLocalFile(dir.filePath("missing")), QUrl::fromLocalFile(a),
        QUrl::fromLocalFile(dangling)};
    // The dangling link stays because the entry itself exists, though its target does not; a test
    // that follows links would drop it. The extra parentheses keep the macro from splitting the
    // list at its comma.
    EXPECT_EQ(prunedFavoritesOrder(order), (QList<QUrl> {QUrl::fromLocalFile(a), QUrl::fromLocalFile(dangling)}));
    EXPECT_TRUE(prunedFavoritesOrder({QUrl::fromLocalFile(dir.filePath("missing"))}).isEmpty());
}
