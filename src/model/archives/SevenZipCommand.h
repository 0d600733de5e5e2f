#pragma once

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/SomeArchive.h"

#include <QList>
#include <QString>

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

// Whether the 7z archive at `path` (or the first volume of a set) needs the command: libarchive cannot
// read its names, or one of its entries is encrypted. False when the command is missing.
bool isNeededFor(const QString& path);

// Whether the command unpacks the 7z at `path` sooner than libarchive: an archive readable by
// libarchive of many bytes that pack well, which the command decodes on several threads. False when the
// command is missing.
bool unpacksSooner(const QString& path);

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
ExtractionResult extractAll(const QString& path, const QString& folder,
    const std::optional<QString>& password, const QString& archiveName, const ExtractionHooks& hooks);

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
