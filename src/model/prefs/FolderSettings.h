#pragma once

#include <QString>

#include <functional>

class States;

// The default folder and the application's home folder, as the window `window` sets them: the path
// ("" clears it) is stored unless the setting holds it already, with one undo step that puts the
// earlier value back. A new home folder takes effect at the next start, which the relaunch question
// offers at once (also on undo). Main thread.
void storeFolderSetting(States* window, const QString& path, bool home);
// The relaunch question a new home folder asks; installed by the interface.
void setFolderSettingRelaunchQuestion(std::function<void()> ask);
