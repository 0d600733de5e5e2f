#include "model/files/ChangedSince.h"

#include "model/files/FileItem.h"

bool isChangedSince(const FileItem& item, const QDateTime& moment)
{
    for (const ItemDate* date :
        {&item.creationDate, &item.contentModificationDate, &item.addedToDirectoryDate}) {
        if (*date && **date > moment)
            return true;
    }
    return false;
}
