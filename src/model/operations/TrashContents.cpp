#include "model/operations/TrashContents.h"

#include "model/files/MergedListings.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

QList<QUrl> trashContents()
{
    QList<QUrl> items;
    QStringList folders {QDir::cleanPath(Trash::homeTrashFilesPath())};
    for (const QUrl& location : trashLocations())
        folders.append(localFilePath(location));
    for (const QString& folder : folders) {
        // Hidden items and broken links too: whatever lies there is in the Trash. A Trash that is
        // missing or cannot be read lists nothing.
        const QStringList names = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names)
            items.append(localFileURL(folder + u'/' + name));
    }
    return items;
}

QList<QUrl> listTrashForEmptying()
{
    QList<QUrl> listing;
    QStringList folders {QDir::cleanPath(Trash::homeTrashFilesPath())};
    for (const QUrl& location : trashLocations()) {
        const QString folder = QDir::cleanPath(localFilePath(location));
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : std::as_const(folders)) {
        if (!volumeIsResponsive(folder))
            continue;
        const QStringList names = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        // The delete removes each item's ".trashinfo" record with it.
        for (const QString& name : names)
            listing.append(localFileURL(folder + u'/' + name));
    }
    return listing;
}

std::optional<QUrl> putBackPlace(const QUrl& trashedItem)
{
    if (!trashedItem.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(localFilePath(trashedItem));
    const QFileInfo item(path);
    if (const std::optional<QString> trash = Trash::trashDirectoryOf(path);
        trash && QDir::cleanPath(item.path()) == QDir::cleanPath(*trash + QStringLiteral("/files"))) {
        const std::optional<Trash::TrashInfo> info
            = Trash::readTrashInfo(Trash::infoPathForItem(*trash, item.fileName()));
        if (!info)
            return std::nullopt;
        const QString original = Trash::originalPath(*info, *trash);
        if (original.isEmpty())
            return std::nullopt;
        return localFileURL(original);
    }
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
