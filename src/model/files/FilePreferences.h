#pragma once

#include "model/prefs/ViewEnums.h"

#include <QString>

// The settings the file model reads, each read anew at every use. Any thread.
namespace FilePreferences {

ShowExtension showExtension();
bool showFolderExtension();
bool containersInICloud();
double iconSize();
double fontSize();
// The folder that Home stands for: the setting homePath, else the user's home folder.
QString homeDir();

// The settings that shape an item's name and icons, read once for a whole folder (main thread) and
// handed to the code that builds its items (any thread).
struct Snapshot
{
    ShowExtension showExtension = ShowExtension::Show;
    bool showFolderExtension = false;
    double iconSize = 0.0;
};
Snapshot snapshot();

} // namespace FilePreferences
