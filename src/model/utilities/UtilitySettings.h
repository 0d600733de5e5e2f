#pragma once

// The settings the shared utilities read, gathered in one place so that they follow the settings
// store as it grows. Keys and defaults are those of `Preferences`. Any thread.
namespace UtilitySettings {

bool mute(); // "mute", default false
bool systemSounds(); // "systemSounds", default false

} // namespace UtilitySettings
