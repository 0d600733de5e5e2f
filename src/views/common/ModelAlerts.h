#pragma once

#include "model/prefs/PreferencesSync.h"

#include <functional>

// The alerts that the models ask for, as message boxes.

// "Sync Arvenzo Settings with iCloud" with "Pull from iCloud", "Push to iCloud" and "Cancel": asked
// when sync is switched on while the shared store already holds settings. Main thread.
FirstSyncChoice askFirstSyncWithMessageBox();

// The "Full Disk Access required" alert. Declining turns the sidebar's Trash section off and runs
// `onDecline`. Main thread only.
void showFullDiskAccessPrompt(std::function<void()> onDecline = {});

// "Changing Home folder requires Arvenzo to be relaunched to take effect." with "Later" (the default)
// and "Relaunch Now", which starts the application again once this instance has quit. Main thread.
void askToRelaunchWithMessageBox();

// Hands the models the alerts above. Called once at start-up.
void installModelAlerts();
