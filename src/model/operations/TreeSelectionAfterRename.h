#pragma once

#include <QString>

// After an item moved from `oldPath` to `newPath` by a rename: every window's sidebar whose selected
// node is that item (a folder, or reached through a link) gets the identity the node will have under the
// new path as its pending selection, so the reload after the rename selects the renamed node again.
// Sidebars of closed windows are dropped from the tree's list. Main thread.
void updateTreeSelectionAfterRename(const QString& oldPath, const QString& newPath);
