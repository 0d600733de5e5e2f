#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QUrl>

class QMimeData;

// The clipboard format of items that live on an iOS device: their "idevice" URLs, one line per item.
inline constexpr const char* deviceItemURLType = Pasteboard::deviceURLType;

// The URL each clipboard item carries, in order: an item's device URL when it has one, else its file
// URL (text/uri-list); an item that carries neither is left out. Main thread.
QList<QUrl> pasteboardItemURLs(const QMimeData* data);

// The file URLs of the clipboard's items (text/uri-list) only. A line that is not UTF-8 text or not a
// URL is left out.
QList<QUrl> pasteboardFileURLs(const QMimeData* data);
