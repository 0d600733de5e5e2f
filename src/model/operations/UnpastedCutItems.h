#pragma once

#include <QList>
#include <QPair>
#include <QUrl>

// What became of the items cut via the Trash that wait in the private trash when the last window
// closes or the application quits.
struct UnpastedCutItems
{
    // Former places that hold their items again.
    QList<QUrl> returned;
    // (former place, place in the private trash) of the items that could not go back: the place is
    // taken or its folder is gone. They stay in the private trash.
    QList<QPair<QUrl, QUrl>> kept;
};

// The private trash is never emptied behind the user's back: items cut via the Trash that wait there
// go back where they were cut from, never over anything (a move across volumes copies, then removes).
// Items in the desktop's Trash stay cut and on the clipboard. The cut list keeps only those; when
// `updateClipboard` and the clipboard still holds the cut, it is written again without the items that
// left. Main thread.
UnpastedCutItems returnUnpastedCutItems(bool updateClipboard);
