#pragma once

#include "archives/ArchiveFormat.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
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

// Whether an archive of this format can be made here: zip, 7z, tar and its compressed forms, and the
// bare gz, bz2, xz and lz4 streams of one file.
bool canCreateArchive(ArchiveFormat format);

struct CompressionHooks
{
    // Asked between blocks; true ends the writing with ECANCELED.
    std::function<bool()> isCancelled;
    // Bytes of item data put into the archive so far, of `total`.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Once the items are counted, before any writing.
    std::function<void(uint64_t items, uint64_t bytes)> counted;
};

// Writes the items, each with everything below it (links stored as links, never followed), into a
// new archive file at `archivePath` in `format`, entries named by their path below `base`. A password
// protects the entries of a zip (AES-256); other formats refuse one. Throws MyError for what the
// format cannot hold, SystemError for a failed read or write, or a cancel (ECANCELED); a partial
// file stays for the caller to remove. Worker thread.
void writeArchive(const QList<QString>& items, const QString& base, const QString& archivePath,
    ArchiveFormat format, const std::optional<QString>& password, const CompressionHooks& hooks);

// Writes a new archive file at `updatedPath`: the archive at `archivePath` with the items added in
// its folder `pathInside` ("" for its top level), each with everything below it, named by its path
// below `base`. An item whose name is taken there gets the next copy name; nothing in the archive is
// replaced. The archive itself is not touched. Throws MyError for a format that cannot take items
// (bare streams, RAR, volumes), else as writeArchive. Worker thread.
void writeArchiveWithAddedItems(const QList<QString>& items, const QString& base, const QString& archivePath,
    const QString& pathInside, const QString& updatedPath, const CompressionHooks& hooks);
