#pragma once

#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/SomeArchive.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The common parent folder of the URLs, by path components (one URL gives its parent folder); none
// for an empty list or URLs that are not local files. Pure.
std::optional<QUrl> commonParentURL(const QList<QUrl>& urls);

// Where Compress in a file view puts its archive: one item gives "<name>.<extension>" (a file in a
// tar-based format gets the single-file stream instead, named "<name with extension>.gz" and so on;
// a folder or any other file loses its own extension), several items are named after the shown
// folder, or `severalName` when one is given. `format` is the one chosen by the user. Pure.
struct CompressionTarget
{
    QUrl destination;
    ArchiveFormat format;
};
CompressionTarget compressionTarget(const QList<QUrl>& items, bool singleIsFolder, const QUrl& shownFolder,
    ArchiveFormat format, const QString& severalName = {});

// How an item whose entry name the archive has already is settled: under the next copy name, left
// out, in place of the entry (which goes with everything below it), a folder merged into the folder
// there (its contents asked about one by one), or the whole run stopped.
enum class ArchiveNameConflict { keepBoth, skip, replace, merge, stop };
// Asked for an item (its path; whether it is a folder) whose entry name `existing` has.
using ArchiveConflictQuestion
    = std::function<ArchiveNameConflict(const QString& item, const SomeArchiveEntry& existing, bool folder)>;

struct ArchiveAdditionPlan
{
    QList<ArchiveAddition> additions;
    // Entries of the archive the additions take the place of.
    QStringList replaced;
    // Items (and items inside merged folders) left out by a Skip answer.
    QStringList skipped;
};

// The additions of the items to the archive at `archivePath`, in its folder `pathInside` ("" for its
// top level), each with everything below it, named by its path below `base` (an item outside
// `base` by its own name). A name an earlier item takes gets the next copy name; a name the archive
// has is settled by `question`, or without one by the next copy name. Reads the archive. Throws
// MyError for a format that cannot take items or an invalid `pathInside`, SystemError ECANCELED when
// the answer is to stop; ArchivePasswordError when the archive's names are encrypted and `password`
// does not open them. Worker thread.
ArchiveAdditionPlan planArchiveAdditions(const QList<QString>& items, const QString& base,
    const QString& archivePath, const QString& pathInside, const ArchiveConflictQuestion& question = {},
    const std::optional<QString>& password = std::nullopt);

// An entry of an archive that a drag inside the application offers, written only when received.
struct ArchiveEntryPromise
{
    QUrl archive;
    QString entryPath;
    // The name it is written under.
    QString name;
    std::optional<QString> password;
};
