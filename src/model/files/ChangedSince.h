#pragma once

#include <QDateTime>

class FileItem;

// Whether the item was created, modified or added to its folder after `moment` (the folder's opening):
// a date it lacks never counts. The views draw such items in bold while `boldChanges` is on. Cheap
// for a `moment` in UTC; a local one is converted at each call.
bool isChangedSince(const FileItem& item, const QDateTime& moment);
