#pragma once

#include "model/files/FileItem.h"

#include <QList>

// The items of a reloaded list that stand for the items selected before: the same URL, or for an
// item whose URL is gone, the one new item with its file number and creation date (an item renamed
// in place). File numbers two new items share, or two old items ask for, match at most once.
// An empty new list gives the old selection back unchanged. The order is not significant. Any thread.
QList<FileItemPtr> carryOverSelection(const QList<FileItemPtr>& selected, const QList<FileItemPtr>& items);

// The selected size: the total of the sizes of the items that are not folders, those whose size is
// missing (-1) left out. Any thread.
qint64 sizeOfFiles(const QList<FileItemPtr>& items);
