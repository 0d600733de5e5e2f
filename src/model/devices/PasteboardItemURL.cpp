/*
 * Answers both clipboard questions by handing the data straight to Pasteboard.
 */
#include "model/devices/PasteboardItemURL.h"

QList<QUrl> pasteboardItemURLs(const QMimeData* data)
{
    return Pasteboard::itemURLs(data);
}

QList<QUrl> pasteboardFileURLs(const QMimeData* data)
{
    return Pasteboard::fileURLs(data);
}
