#pragma once

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveFormat.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

struct CompressionHooks
{
    // Asked when an item to store cannot be read (its details, its folder's listing or the file
    // itself); without it the failure ends the writing. Stop ends it with ECANCELED.
    std::function<ItemFailureAnswer(const QString& path, const std::exception& error)> itemFailed;
    // Asked between blocks; true ends the writing with ECANCELED.
    std::function<bool()> isCancelled;
    // Bytes of item data put into the archive so far, of `total`.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Once the items are counted, before any writing.
    std::function<void(uint64_t items, uint64_t bytes)> counted;
    // Told of each item the archive will not hold: skipped after a failure, or not a file, folder or
    // link. Those who take the items away afterwards must leave these in place.
    std::function<void(const QString& path)> leftOut;
    // A change of an archive (writeChangedArchive) tells, as it goes, how many of the entries it adds
    // are whole in it, and how many of the entries it removes are out of it, each of all.
    std::function<void(uint64_t done, uint64_t total)> entriesAdded;
    std::function<void(uint64_t done, uint64_t total)> entriesRemoved;
};

// Whether a new archive of this format can be written: every format but RAR and the volume sets.
bool canCreateArchive(ArchiveFormat format);

// Whether a new archive of this format can carry a password: zip, 7z and tar.7z.
bool canProtectArchive(ArchiveFormat format);

// Writes the items, each with everything below it (links stored as links, never followed; device
// nodes, pipes and sockets left out), into a new archive file at `archivePath` in `format`, entries
// named by their path below `base`. A password protects the entries of a zip (AES-256) and the
// contents and names of a 7z or tar.7z (AES-256, through the 7-Zip command); other formats refuse one;
// an empty password is none. A tar.7z holds one tar named after the archive. Archives of the 7z and tar
// family are stamped. Throws MyError for what the format cannot hold, SystemError for a failed read or write,
// or a cancel (ECANCELED); a partial file stays for the caller to remove. Worker thread.
void writeArchive(const QList<QString>& items, const QString& base, const QString& archivePath,
    ArchiveFormat format, const std::optional<QString>& password, const CompressionHooks& hooks);

// An item to put into an archive, with everything below it, under `entryPath` ("/"-separated).
struct ArchiveAddition
{
    QString sourcePath;
    QString entryPath;
};

// The entry path made plain ("a/b", no leading or trailing "/"); none when it is empty, absolute
// once cleaned of its slashes, or holds an empty, "." or ".." component. Pure.
std::optional<QByteArray> plainEntryPath(const QString& entryPath);

// Writes a new archive file at `updatedPath`: the archive at `archivePath` without the entries
// `removals` name (with everything below them) and without those the additions take the place of,
// then the additions. Kept entries keep their modes, owners, times and links; a zip whose entries are
// encrypted gets the additions encrypted with `password`, which must open them. The archive itself
// is not touched. Throws SomeArchiveError::readOnlyFormat, MyError for a path that is not plain or an
// archive that cannot be read, else as writeArchive. Worker thread.
void writeChangedArchive(const QString& archivePath, const QString& updatedPath,
    const QList<ArchiveAddition>& additions, const QStringList& removals,
    const std::optional<QString>& password, const CompressionHooks& hooks);

// What tells whether an archive file changed between two moments.
struct ArchiveFileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    FileTime modified;
    bool operator==(const ArchiveFileIdentity&) const = default;
};
ArchiveFileIdentity archiveFileIdentity(const QString& path);

// Puts the complete file `updatedPath` (beside the archive) in the archive's place in one step, with
// the archive's permissions, after syncing it. With `expected`, refuses with MyError when the archive
// is no longer that file (changed, moved or replaced meanwhile); `updatedPath` then stays. Worker
// thread.
void replaceArchiveFile(const QString& archivePath, const QString& updatedPath,
    const std::optional<ArchiveFileIdentity>& expected);

// Marks a newly written archive: modified now and last used now. Failures are ignored.
void stampNewArchive(const QString& path);
