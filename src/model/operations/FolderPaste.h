#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class States;

// What a paste or a drop does with the items it puts into a folder.
enum class FolderTransfer { Copy, Move, Symlinks, Aliases };

// Pastes the clipboard's local files into `folder` through the file operations of the window of
// `global`: items a Cut put in the Trash move back under their former names, items marked as cut
// (by our Cut or another file manager's) move, the rest are copied; with `moveAll` every item moves.
// An item is never pasted into itself or a folder below it, and a move to where the item already
// lies is left out. A cut is pasted once: the clipboard is emptied after it (unless it changed
// meanwhile). The file views, the sidebar and the path bar all paste through this. Main thread; the
// test of where the items really lie runs off it, the operations start when it is done.
void pasteClipboardIntoFolder(States* global, const QUrl& folder, bool moveAll);

// Makes links in `folder` to the clipboard's local files: symbolic links, or aliases. Device items
// and other URLs are left out; the cut lists are neither read nor changed. Main thread.
void pasteClipboardAsLinks(States* global, const QUrl& folder, bool aliases);

// Copies, moves or links `sources` (local files) into `folder`, as a drop does. A copy or move never
// puts an item into itself or below itself, and a move to where an item already lies is left out.
// Main thread; the operation starts once the items' places are known.
void transferIntoFolder(States* global, const QList<QUrl>& sources, const QUrl& folder, FolderTransfer kind);

// The link kind a link drop makes: symbolic links with the "linking" setting 2, else aliases.
FolderTransfer linkDropTransfer();

// Whether `folder` is the item at `itemPath` or lies below it, by whole path components, also once
// symbolic links are resolved: in the folder's path, and in the item's path above the item (a link
// itself is the item, not what it points to). Reads the file system, bounded by the volume probe:
// not on the interface thread.
bool folderLiesInItem(const QString& folder, const QString& itemPath);
