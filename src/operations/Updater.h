#pragma once

#include <QList>
#include <QPair>
#include <QUrl>

class QMimeData;

// The clipboard watcher of the file operations: whether what the last Cut and the last Cut via Trash
// put on the clipboard (the lists `cutItems` and `cutToTrashItems` of the shared objects) is still
// there. Main thread.
class Updater
{
public:
    // Whether the clipboard's items (device URL first, else file URL) are the cut list, as sets.
    static bool pasteboardFileURLs();
    static bool pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList);

    // Whether the clipboard's file URLs are the second URLs of the Cut-via-Trash record, as sets.
    static bool checkPasteboard();
    static bool checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record);
};
