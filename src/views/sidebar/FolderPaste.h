#pragma once

#include <QUrl>

class States;

// Pastes the clipboard's local files into `folder` through the file operations of the window of
// `global`: items a Cut put in the Trash move back under their former names, items marked as cut
// (by our Cut or another file manager's) move, the rest are copied; with `moveAll` every item moves.
// An item is never pasted into itself or a folder below it, and a move to where the item already
// lies is left out. A cut is pasted once: the clipboard is emptied after it. Used by the sidebar and
// the path bar. Main thread.
void pasteClipboardIntoFolder(States* global, const QUrl& folder, bool moveAll);
