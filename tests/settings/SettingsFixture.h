#pragma once

#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

// Real settings in a store of the test's own.
struct TestSettings
{
    TempDir home;
    UserDefaults defaults {home.filePath(QStringLiteral("settings.plist"))};
    Preferences prefs {defaults};
};
