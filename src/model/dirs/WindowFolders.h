#pragma once

#include "model/dirs/DirItem.h"
#include "model/prefs/States.h"

// A window state's folders are tree nodes; the state itself sits below the tree and sees them only
// through what these take from a node.

// What the view options need of a folder node.
FolderFacts folderFactsOf(const DirItem& node);

// Makes `node` the window's current folder, announced as a navigation is.
void setCurrentFolder(States& states, const DirItemPtr& node);

// The default folder's node: Home or "/" as the settings say.
DirItemPtr homeOrRoot(const Preferences& preferences);

// Gives a new window state its first folder: `node` when given, else Home or "/" as the settings say.
void startAt(States& states, DirItemPtr node = nullptr);
