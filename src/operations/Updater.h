#pragma once

#include <QList>
#include <QPair>
#include <QUrl>

class QMimeData;

// The clipboard watcher of the file operations: what the last Cut and the last Cut via Trash put on
// the clipboard, and whether it is still there. Main thread.
class Updater
{
public:
    // The URLs the last Cut marked in a file view; empty at start.
    static QList<QUrl>& cutItemURLs();
    // The (original, in-Trash) pairs of the last Cut via Trash; the second URL of each pair is the one
    // written to the clipboard.
    static QList<QPair<QUrl, QUrl>>& cutViaTrashRecord();

    // Whether the clipboard's items (device URL first, else file URL) are the cut list, as sets.
    static bool pasteboardFileURLs();
    static bool pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList);

    // Whether the clipboard's file URLs are the second URLs of the Cut-via-Trash record, as sets.
    static bool checkPasteboard();
    static bool checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record);
};
