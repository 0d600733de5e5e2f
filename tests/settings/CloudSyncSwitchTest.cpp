/*
 * Drives the sync switch through a whole cycle: refused, available, on, and off again. The folder
 * stored in the preferences decides whether the cloud store is available, and the tested functions
 * combine that state with the stored switch.
 */
#include "settings/CloudSyncSwitch.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/PreferencesSync.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

// Members are built in the order declared, so it matters: the defaults need the folder's path, the
// preferences need the defaults, and the sync comes last because it takes the preferences, the
// store and a callback that counts in questions.
struct Settings
{
    TempDir home;
    UserDefaults defaults {home.filePath(QStringLiteral("settings.plist"))};
    Preferences prefs {defaults};
    CloudKeyValueStore cloud;
    int questions = 0;
    PreferencesSync sync {prefs, cloud, [this] {
                              ++questions;
                              return FirstSyncChoice::Cancel;
                          }};
};

} // namespace

// Without a shared folder the switch cannot be turned on; with one, turning it on starts the first
// sync (here an upload, the cloud being empty), and losing the folder turns it off again.
TEST(CloudSyncSwitch, syncNeedsAnAccountAndStartsWhenSwitchedOn)
{
    Settings settings;
    // Ties the store to the folder setting, so that setCloudSyncFolder below changes its
    // availability.
    settings.cloud.followFolderSetting(
        settings.defaults, QString::fromLatin1(CloudKeyValueStore::folderSettingKey));
    // Gives the first upload a value that can be looked for in the cloud.
    settings.prefs.setMute(true);

    EXPECT_FALSE(cloudSyncAvailable(settings.cloud));
    EXPECT_FALSE(setICloudSyncFromSettings(true, settings.prefs, settings.sync, settings.cloud));
    EXPECT_FALSE(settings.prefs.iCloudSync());

    TempDir shared;
    settings.prefs.setCloudSyncFolder(shared.path());
    ASSERT_TRUE(waitUntil([&] { return cloudSyncAvailable(settings.cloud); }));
    // With a folder present there is nothing to switch off, hence false.
    EXPECT_FALSE(switchOffSyncWithoutAccount(settings.prefs, settings.cloud));

    ASSERT_TRUE(setICloudSyncFromSettings(true, settings.prefs, settings.sync, settings.cloud));
    EXPECT_TRUE(settings.prefs.iCloudSync());
    settings.sync.waitUntilIdle();
    EXPECT_EQ(settings.cloud.object(QStringLiteral("mute")), QVariant(true));
    EXPECT_EQ(settings.questions, 0);

    settings.prefs.setCloudSyncFolder(QString());
    ASSERT_TRUE(waitUntil([&] { return !cloudSyncAvailable(settings.cloud); }));
    EXPECT_TRUE(switchOffSyncWithoutAccount(settings.prefs, settings.cloud));
    EXPECT_FALSE(settings.prefs.iCloudSync());
}
