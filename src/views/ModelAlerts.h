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

// Hands the models the alerts above. Called once at start-up.
void installModelAlerts();
