/*
 * Ties the sync preference to the account: switching on needs one, switching off does not, and a
 * preference found on without an account is switched off.
 */
#include "settings/CloudSyncSwitch.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/PreferencesSync.h"
#include "platform/CloudKeyValueStore.h"

bool cloudSyncAvailable(const CloudKeyValueStore& store)
{
    return store.hasAccount();
}

bool setICloudSyncFromSettings(
    bool on, Preferences& preferences, PreferencesSync& sync, const CloudKeyValueStore& store)
{
    if (on && !cloudSyncAvailable(store))
        return false;
    // A false answer ends here, so no sync starts on a value that was not stored.
    if (!preferences.setICloudSync(on))
        return false;
    if (on)
        sync.beginSync();
    return true;
}

bool switchOffSyncWithoutAccount(Preferences& preferences, const CloudKeyValueStore& store)
{
    if (!preferences.iCloudSync() || cloudSyncAvailable(store))
        return false;
    preferences.setICloudSync(false);
    return true;
}
