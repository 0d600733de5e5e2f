#include "model/files/ChangedSince.h"

#include "model/files/FileItem.h"

bool isChangedSince(const FileItem& item, const QDateTime& moment)
{
    // Compared as moments: a local date made for the comparison would be converted through the C
    // library's time zone, which looks at the zone file on disk every time.
    const qint64 since = moment.toMSecsSinceEpoch();
    for (const ItemDate* date :
        {&item.creationDate, &item.contentModificationDate, &item.addedToDirectoryDate}) {
        if (const std::optional<qint64> at = date->msecsSinceEpoch(); at && *at > since)
            return true;
    }
    return false;
}
