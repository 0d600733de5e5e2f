#pragma once

#include "model/prefs/ViewEnums.h"

#include <QtGlobal>

class Preferences;
class QWidget;
class SettingsWindow;

// The File Views tab: how names and dates are written, the table's rows, the list's layout, folder
// thumbnails, the icon spacing and the thumbnail cache on disk. Every row is read by the open
// windows at once.
QWidget* makeFileViewsTab(SettingsWindow& window);

// The "File extensions:" picker: 0 always show, 2 hide for known types. The desktop's own choice
// ("Finder", kept from another system) shows names as they are, so it reads as 0 and stays stored
// until a choice is made.
int showExtensionChoice(ShowExtension stored);
void setShowExtensionChoice(Preferences& preferences, int choice);

// A date length chosen: ISO dates are never relative.
void applyDateStyleChange(Preferences& preferences, qint64 style);
