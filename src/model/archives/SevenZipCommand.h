#pragma once

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/SomeArchive.h"

#include <QList>
#include <QString>

#include <cstdint>

#include <functional>
#include <optional>

// The 7-Zip command (7zz, Debian's 7zip package), for the 7z archives libarchive cannot read: those
// whose names or contents are encrypted; and for large ones, which it packs and unpacks on several
// threads. It runs as a separate process with an argument list; the
// password goes to its standard input, never onto its command line or into its environment. Its
// listing is checked by our own rules before anything is extracted, and what it extracted is checked
// again before anyone sees it. Worker thread.
namespace SevenZipCommand {

// The command's path, or empty when it is not installed.
QString programPath();

// An entry as a listing of the command or libarchive's headers gives it.
struct ListedEntry
{
    SomeArchiveEntry entry;
    bool isLink = false;
    bool isEncrypted = false;
};

// What libarchive reads of a 7z's headers (every volume of a set given by its first), once: whether
// the command is needed, whether it unpacks sooner, and the entries the command's extraction needs.
struct Headers
{
    // libarchive read every header and no entry is encrypted; else only the command reads it.
    bool readable = false;
    uint64_t packedBytes = 0;
    uint64_t unpackedBytes = 0;
    // Read only when `readable`; names in UTF-8, as the command lists them.
    QList<ListedEntry> entries;
};

// The headers of the 7z archive at `path`; none when it holds no 7z data or the command is missing.
std::optional<Headers> readHeaders(const QString& path);

// Whether the 7z archive at `path` (or the first volume of a set) needs the command: libarchive cannot
// read its names, or one of its entries is encrypted. False when the command is missing.
bool isNeededFor(const QString& path);

// Whether the command unpacks the 7z of those headers sooner than libarchive: an archive readable by
// libarchive of many bytes that pack well, which the command decodes on several threads.
bool unpacksSooner(const Headers& headers);

// The entries, as 7-Zip lists them; `anyEncrypted` is set when an entry's contents are. Throws
// ArchivePasswordError when a password is needed (none given) or the one given is wrong, MyError naming
// `archiveName` when the command is missing or the archive cannot be read,
// SomeArchiveError::cancelledOperation.
QList<SomeArchiveEntry> list(const QString& path, const std::optional<QString>& password,
    const QString& archiveName, bool* anyEncrypted, const std::function<bool()>& isCancelled = {});

// Unpacks every entry into the existing, private folder: entries whose paths lead outside are
// left out by name, and links pointing outside, devices, pipes and sockets are removed after the
// command ends. Checks free space against the listed sizes first. Throws as `list`; what was written
// stays for the caller to remove.
// `headers`, when libarchive read them already, stand for the command's own listing where every
// name is plain.
ExtractionResult extractAll(const QString& path, const QString& folder,
    const std::optional<QString>& password, const QString& archiveName, const ExtractionHooks& hooks,
    const Headers* headers = nullptr);

// Writes a new 7z archive at `archivePath` (nothing may have that name) of the items `items`, named
// relative to `folder`, each with everything below it, leaving out the paths `excluded` (relative
// too). Links are stored as links, never followed. With a password, contents and names are encrypted
// (AES-256); a password holding a line break is refused. The command writes into a private folder
// beside the archive, so a failure or cancel leaves nothing at `archivePath`. `total` is the bytes the
// items hold, for `hooks.progress`. Throws MyError when the command is missing or fails, SystemError
// ECANCELED for a cancel.
void create(const QString& folder, const QStringList& items, const QStringList& excluded,
    const QString& archivePath, const std::optional<QString>& password, const CompressionHooks& hooks,
    uint64_t total);

} // namespace SevenZipCommand
