#pragma once

#include "archives/ArchiveFormat.h"
#include "archives/ArchiveWriting.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The common parent folder of the URLs, by path components (one URL gives its parent folder); none
// for an empty list or URLs that are not local files. Pure.
std::optional<QUrl> commonParentURL(const QList<QUrl>& urls);

// Where Compress in a file view puts its archive: one item gives "<name>.<extension>" (a file in a
// tar-based format gets the single-file stream instead, named "<name with extension>.gz" and so on;
// a folder or any other file loses its own extension), several items are named after the shown
// folder. `format` is the one chosen by the user. Pure.
struct CompressionTarget
{
    QUrl destination;
    ArchiveFormat format;
};
CompressionTarget compressionTarget(
    const QList<QUrl>& items, bool singleIsFolder, const QUrl& shownFolder, ArchiveFormat format);

// Writes a new archive file at `updatedPath`: the archive at `archivePath` with the items added in
// its folder `pathInside` ("" for its top level), each with everything below it, named by its path
// below `base` (an item outside `base` by its own name). A name the archive or an earlier item has
// takes the next copy name: nothing in the archive is replaced. The archive itself is not touched.
// Gives the entry paths the items took. Throws MyError for a format that cannot take items, else as
// writeChangedArchive. Worker thread.
QStringList writeArchiveWithAddedItems(const QList<QString>& items, const QString& base,
    const QString& archivePath, const QString& pathInside, const QString& updatedPath,
    const CompressionHooks& hooks);
