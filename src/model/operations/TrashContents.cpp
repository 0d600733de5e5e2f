#include "model/operations/TrashContents.h"

#include "model/files/MergedListings.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include "platform/SystemError.h"

#include <QDir>

#include <algorithm>

namespace {

// Hidden items and broken links too: whatever lies there is in the Trash. Named by their own bytes,
// so that an item whose name is not UTF-8 is the one deleted or put back. A Trash that is missing or
// cannot be read lists nothing.
QList<QUrl> trashedItemURLs(const QString& folder)
{
    QStringList names;
    try {
        for (const DirectoryEntry& entry : DirectoryEnumerator(folder, DirectoryEnumerator::Option::NamesOnly).readAll())
            names.append(entry.fileName());
    } catch (const SystemError&) {
        return {};
    }
    std::sort(names.begin(), names.end());
    QList<QUrl> urls;
    for (const QString& name : std::as_const(names))
        urls.append(localFileURL(folder + u'/' + name));
    return urls;
}

// Every Trash folder once: the home Trash's first.
QStringList trashFoldersToEmpty()
{
    QStringList folders {QDir::cleanPath(Trash::homeTrashFilesPath())};
    for (const QUrl& location : trashLocations()) {
        const QString folder = QDir::cleanPath(localFilePath(location));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

QList<QUrl> trashContents()
{
    QList<QUrl> items;
    QStringList folders {QDir::cleanPath(Trash::homeTrashFilesPath())};
    for (const QUrl& location : trashLocations())
        folders.append(localFilePath(location));
    for (const QString& folder : folders) {
        items.append(trashedItemURLs(folder));
    }
    return items;
}

QList<QUrl> listTrashForEmptying()
{
    QList<QUrl> listing;
    for (const QString& folder : trashFoldersToEmpty()) {
        if (!volumeIsResponsive(folder))
            continue;
        // The delete removes each item's ".trashinfo" record with it.
        listing.append(trashedItemURLs(folder));
    }
    return listing;
}

bool trashHasItems()
{
    for (const QString& folder : trashFoldersToEmpty()) {
        if (!volumeIsResponsive(folder))
            continue;
        try {
            // The first batch is enough: a Trash of many items is not read to its end.
            if (!DirectoryEnumerator(folder, DirectoryEnumerator::Option::NamesOnly).nextBatch().empty())
                return true;
        } catch (const SystemError&) {
            // A Trash that is missing or cannot be read holds nothing to empty.
        }
    }
    return false;
}

std::optional<QUrl> putBackPlace(const QUrl& trashedItem)
{
    if (!trashedItem.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(localFilePath(trashedItem));
    if (const std::optional<TrashRecord> record = trashRecordOfItem(path))
        return localFileURL(record->originalPath);
    for (const QPair<QUrl, QUrl>& cut : cutToTrashItems()) {
        if (cut.second.isLocalFile() && QDir::cleanPath(localFilePath(cut.second)) == path)
            return cut.first;
    }
    return std::nullopt;
}

PairList takePutBackPairs(const QList<QUrl>& trashedItems)
{
    PairList pairs;
    for (const QUrl& item : trashedItems) {
        if (const std::optional<QUrl> place = putBackPlace(item)) {
            pairs.append({item, *place});
            const QString path = QDir::cleanPath(localFilePath(item));
            cutToTrashItems().removeIf([&](const QPair<QUrl, QUrl>& cut) {
                return cut.second.isLocalFile() && QDir::cleanPath(localFilePath(cut.second)) == path;
            });
        }
    }
    return pairs;
}
