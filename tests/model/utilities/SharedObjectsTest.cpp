/*
 * Checks objects shared by the whole process, reached through functions that return the same
 * instance, and a key-value cache kept in a directory. Changes to shared objects outlast a test,
 * so the scale, menu set, url list and working folders are put back at the end. The cache tests
 * use a temporary directory and reopen it to see what was really stored.
 */
#include "model/utilities/SharedObjects.h"

#include "model/utilities/PathHelpers.h"
#include "platform/KeyValueCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(SharedObjectsTest, modalAlertDepthNeverGoesNegative)
{
    const int before = modalAlertDepth();
    incrementModalAlertDepth();
    EXPECT_EQ(modalAlertDepth(), before + 1);
    decrementModalAlertDepth();
    // Runs `before` + 1 times, one more than the depth left by then, and another decrement
    // follows. Starting from 0, both extra calls must leave it at 0.
    for (int i = 0; i <= before; ++i)
        decrementModalAlertDepth();
    decrementModalAlertDepth();
    EXPECT_EQ(modalAlertDepth(), 0);
}

TEST(SharedObjectsTest, sharedSemaphoresHaveTheirPermits)
{
    EXPECT_EQ(sidebarPopulateSemaphore().count(), 4);
    EXPECT_EQ(fileViewWorkSemaphore().count(), 6);
    EXPECT_EQ(fileViewSerialSemaphore().count(), 1);
    // The same address on both calls matters: a new semaphore for each caller would bring its own
    // permits and limit nothing.
    EXPECT_EQ(&sidebarPopulateSemaphore(), &sidebarPopulateSemaphore());
}

TEST(SharedObjectsTest, lockedValuesStartAtTheirFirstValues)
{
    EXPECT_DOUBLE_EQ(thumbnailBackingScale().value(), 2.0);
    thumbnailBackingScale().setValue(1.0);
    EXPECT_DOUBLE_EQ(thumbnailBackingScale().value(), 1.0);
    thumbnailBackingScale().setValue(2.0);

    // Asks a newly built record, not the shared one, so folders set by another test cannot affect
    // the result.
    EXPECT_FALSE(WorkingFolders().appWorkFolderURL().has_value()); // until the application shell sets them
    EXPECT_FALSE(rightToLeftLayout());

    int menu = 0;
    EXPECT_TRUE(menuTrackingSet().isEmpty());
    menuTrackingSet().insert(&menu);
    EXPECT_TRUE(menuTrackingSet().contains(&menu));
    menuTrackingSet().remove(&menu);
    EXPECT_TRUE(menuTrackingSet().isEmpty());

    const QUrl temporary = QUrl::fromLocalFile(QStringLiteral("/tmp/copy.txt"));
    temporaryItemURLs().append(temporary);
    EXPECT_TRUE(temporaryItemURLs().contains(temporary));
    temporaryItemURLs().clear();
}

TEST(KeyValueCacheTest, valuesSurviveANewCacheAndGarbageReadsAsNothing)
{
    TempDir dir;
    const QString key = QStringLiteral("/home/user/Projects 1.0");
    {
        KeyValueCache cache(dir.path());
        EXPECT_FALSE(cache.integer(key).has_value());
        // Larger than 32 bits can hold, so a narrower integer anywhere on the way would change it.
        cache.setInteger(key, 123456789012);
        // Differs from the first key only by its suffix; the two entries must stay apart.
        cache.setInteger(key + QStringLiteral(".appr"), 1);
        EXPECT_EQ(cache.integer(key), 123456789012);
    }
    // The first cache is gone by now, so these values can only come from the directory.
    KeyValueCache reopened(dir.path());
    EXPECT_EQ(reopened.integer(key), 123456789012);
    EXPECT_EQ(reopened.integer(key + QStringLiteral(".appr")), 1);

    reopened.setValue(QStringLiteral("text"), QByteArray("not a number"));
    // Bytes that are no number read as nothing, not as 0, which would look like a stored value.
    EXPECT_FALSE(reopened.integer(QStringLiteral("text")).has_value());

    reopened.remove(key);
    EXPECT_FALSE(reopened.integer(key).has_value());
    // Opened while `reopened` still exists, so the removal must already have reached the directory
    // and not wait for the destructor.
    EXPECT_FALSE(KeyValueCache(dir.path()).integer(key).has_value());
}

TEST(SharedObjectsTest, directorySizeCacheLivesUnderTheApplicationsCaches)
{
    EXPECT_TRUE(directorySizeCache().directory().contains(QStringLiteral("com.quenlith.arvenzo-pro")));
}

// The working folders set at start are the ones the sidebar reads: one record, not two.
TEST(SharedObjectsTest, theTreeReadsTheWorkingFoldersSetAtStart)
{
    const QUrl trash = QUrl::fromLocalFile(QStringLiteral("/srv/app/Trash/"));
    const QUrl favourites = QUrl::fromLocalFile(QStringLiteral("/srv/app/Favorites/"));
    workingFolders().setFavoritesFolderURL(favourites);
    workingFolders().setPrivateTrashFolderURL(trash);
    EXPECT_EQ(workingFolders().favoritesFolderURL(), favourites);
    EXPECT_EQ(workingFolders().privateTrashFolderURL(), trash);
    // No value clears a folder, and it also leaves the shared record empty for later tests.
    workingFolders().setFavoritesFolderURL(std::nullopt);
    workingFolders().setPrivateTrashFolderURL(std::nullopt);
    EXPECT_FALSE(workingFolders().favoritesFolderURL().has_value());
    EXPECT_FALSE(workingFolders().privateTrashFolderURL().has_value());
}
