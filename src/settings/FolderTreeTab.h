#pragma once

class Preferences;
class QWidget;
class SettingsWindow;

// The Folder Tree tab: the sidebar's favourites order, text tags, recent files, its look, the sections
// open at first, following the current folder, and the default and Home folders.
QWidget* makeFolderTreeTab(SettingsWindow& window);

// The truncation picker's choice (0 do not truncate, 1 in the middle, 2 at the end) from the two
// settings it stands for, and back.
int truncationChoice(const Preferences& preferences);
void setTruncationChoice(Preferences& preferences, int choice);

// "Allow manual reordering of Favorites" switched: on takes the order the sidebar shows now (off
// again when there is no favourites folder), off forgets it; the favourites are listed again.
void reorderFavoritesChanged(Preferences& preferences, bool on);
