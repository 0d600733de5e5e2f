#pragma once

class DirItem;
class Preferences;

// Puts the folder at the front of the folder history ("history"): once only, ten entries at most.
// With `replace`, a folder new to the history takes the place of the most recent entry (moving
// between a parent and its child does not grow the list). Main thread.
void recordFolderHistory(const DirItem& node, bool replace);
void recordFolderHistory(const DirItem& node, bool replace, Preferences& preferences);
