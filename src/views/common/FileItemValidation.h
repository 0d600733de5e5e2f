#pragma once

#include "model/files/FileItem.h"

#include <QList>
#include <QUrl>

// What the file views' menu validation reads of their affected items, shared by the table, the list,
// the grid and the gallery.

// Each item's URL, in order.
QList<QUrl> fileItemURLs(const QList<FileItemPtr>& items);
// Per item whether its text tags hold `name` (exactly): the mark of the text tag's menu item.
QList<bool> fileItemTextTagFlags(const QList<FileItemPtr>& items, const QString& name);
// Per item whether it is rated `stars`: the mark of that rating's menu item.
QList<bool> fileItemFieldTags(const QList<FileItemPtr>& items, int stars);
// Whether some item has `flag` false; false for no item.
bool anyItemLacksFlag(const QList<FileItemPtr>& items, bool FileItem::*flag);
