#pragma once

class CloudKeyValueStore;
class Preferences;
class PreferencesSync;

// What the settings window does with the switch "iCloudSync". Main thread.

// Whether settings sync can be offered: a shared folder is chosen and there.
bool cloudSyncAvailable(const CloudKeyValueStore& store);

// The user flipped the switch: stores the new value and, when it was switched on, starts the first
// sync after the value is stored. Switching on without an account stores nothing and answers false.
bool setICloudSyncFromSettings(
    bool on, Preferences& preferences, PreferencesSync& sync, const CloudKeyValueStore& store);

// Switches "iCloudSync" off when it is on but there is no account (the shared folder was cleared or
// is gone); answers whether it did. The settings window calls it when it shows and when the folder
// changes.
bool switchOffSyncWithoutAccount(Preferences& preferences, const CloudKeyValueStore& store);
