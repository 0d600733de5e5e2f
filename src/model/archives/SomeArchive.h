#pragma once

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/LegacyNames.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What an archive entry is.
enum class ArchiveEntryType { file, directory, app, package, symlink };

// The directory kind of a folder path: an application or package bundle by its extension, else a
// plain directory. Pure.
ArchiveEntryType archiveDirectoryType(const QString& path);

// One entry of an archive, the same for every back end.
class LibzipArchive;
class PrivateFolder;

struct SomeArchiveEntry
{
    // "/"-separated, as the archive names it (one leading "./" removed); outside input: it may hold
    // "..", be absolute or repeat another entry's path.
    QString path;
    ArchiveEntryType type = ArchiveEntryType::file;
    uint64_t uncompressedSize = 0;
    // 0 where the back end gives none.
    uint64_t compressedSize = 0;
    std::optional<QDateTime> modificationDate;
    std::optional<int64_t> libzipIndex;
};

// Receives entries in archive order, a batch at a time.
using ArchiveEntryBatches = std::function<void(QList<SomeArchiveEntry>&&)>;

// What sharing an archive's size out over its entries needs to know of them, gathered entry by entry.
struct CompressedSizeEstimate
{
    // Some entry with content has no compressed size.
    bool needed = false;
    // The sizes of the entries that are not folders.
    uint64_t total = 0;
    void add(const SomeArchiveEntry& entry);
};

// An archive opened with the back end its format needs: zip through libzip, every other format
// through libarchive. Worker thread: opening and listing read the file.
class SomeArchive
{
public:
    using AccessMode = ArchiveAccessMode;

    // `url` is the file to open; `originalURL` the archive's place as the user sees it (messages name
    // it). Throws SystemError when the file cannot be read, MyError when it is not an archive of its
    // format, ArchivePasswordError for a 7z with encrypted names and a wrong password. A 7z archive
    // with encrypted names or contents is read through the 7-Zip command; without a password, its
    // names stay unknown: it lists nothing and reports encrypted entries.
    SomeArchive(const QUrl& url, AccessMode accessMode, const std::optional<QString>& password,
        const QUrl& originalURL);
    ~SomeArchive();
    SomeArchive(const SomeArchive&) = delete;
    SomeArchive& operator=(const SomeArchive&) = delete;

    const QUrl& url() const { return m_url; }
    const QUrl& originalURL() const { return m_originalURL; }
    std::optional<ArchiveFormat> format() const { return m_format; }
    // Present for a zip archive.
    LibzipArchive* libzipArchive() const;
    bool isZip() const { return *m_format == ArchiveFormat::zip; }

    // The entries in archive order; sets `hasEncryptedEntries` when an entry read through libarchive
    // is encrypted. Throws MyError for a damaged archive.
    QList<SomeArchiveEntry> entries();
    // The same entries, handed on in batches while the rest are still read, so that the caller can
    // work on the first ones meanwhile; compressed sizes are not estimated (see `compressedShare`).
    // Throws as `entries`, possibly after some batches.
    void entries(const ArchiveEntryBatches& batches);
    // Whether those batches are worth working on as they come: the entries are read one by one and
    // are likely many (for a tar.gz, one that packs well). Reads the archive's last bytes at most.
    bool entriesComeInManyBatches() const;
    // The entries by their path (composed form); of several with one path, the last. Throws as
    // `entries`.
    QHash<QString, SomeArchiveEntry> entriesByPath();
    // The entry of a path: zip names as they stand, other formats also with "/" at either end
    // ignored; composed and decomposed forms alike. None when nothing matches or the listing fails.
    std::optional<SomeArchiveEntry> entry(const QString& path);
    // False after opening; valid after `entries`.
    bool hasEncryptedEntries = false;
    // Where the back end gives no compressed size for an entry with content, shares the archive
    // file's size (all volumes of a set) out over the entries that are not folders, in proportion
    // to their sizes. Never throws.
    void estimateCompressedSizes(QList<SomeArchiveEntry>& entries) const;
    // The compressed bytes per byte of content that estimate gives each entry that is not a folder;
    // none when it is not needed or cannot be made. Never throws.
    std::optional<double> compressedShare(const CompressedSizeEstimate& estimate) const;
    // The names that are not UTF-8 and the code page they are read in; none when all are. For formats
    // other than zip, known after `entries`.
    std::shared_ptr<const LegacyNames> legacyNames() const;

    // Update mode: stores the item (with everything below it, links as links) under `entryPath`,
    // in place of an entry there; or removes the entries with everything below them. The changed
    // archive is written beside the archive and takes its place in one step, keeping its mode; the
    // object then reads the new one. A zip whose entries are encrypted gets added files encrypted
    // with the password of the opening. Throws SomeArchiveError::readOnlyFormat, MyError for a path
    // with "..", "." or empty components, SystemError; the archive is then as it was.
    void addItem(const QString& entryPath, const QString& sourcePath, const CompressionHooks& hooks = {});
    void removeEntries(const QStringList& paths, const CompressionHooks& hooks = {});

    // Writes the entry or folder that `path` names ("docs", "docs/", "docs/a.txt") in the archive file
    // `archive` so that it appears at `destination` itself, with everything below it; for a bare
    // stream, its one file. Paths are compared in composed form. A path that names nothing writes
    // nothing and is no error. The destination's parent folder is made where missing; nothing is
    // written outside it. Throws MyError for a path with "..", "." or empty components or a destination
    // without a name, what opening and extracting throw (ArchivePasswordError, SystemError,
    // MyError). Worker thread.
    static void extract(const QString& path, const QUrl& archive, const QUrl& destination,
        const std::optional<QString>& password, const ExtractionHooks& hooks = {});

private:
    void change(
        const QList<ArchiveAddition>& additions, const QStringList& removals, const CompressionHooks& hooks);

    // With `batches`, the entries read are handed on as they come and only those held back to the end
    // (from the first name that is not UTF-8 on, decoded once all are known) are returned.
    QList<SomeArchiveEntry> readEntries(bool firstHeaderOnly, const ArchiveEntryBatches& batches = {});
    QStringList volumePaths() const;

    QUrl m_url;
    QUrl m_originalURL;
    AccessMode m_accessMode;
    // A 7z archive libarchive cannot read (encrypted names or contents), listed by the 7-Zip command.
    std::optional<QList<SomeArchiveEntry>> m_commandEntries;
    // Its names are encrypted and no password was given: nothing can be listed before one is.
    bool m_namesNeedPassword = false;
    bool m_commandEncrypted = false;
    // A 7z's entries as the opening read them, for the first `entries`.
    std::optional<QList<SomeArchiveEntry>> m_firstListing;
    bool m_firstListingEncrypted = false;
    std::optional<ArchiveFormat> m_format;
    std::optional<QString> m_password;
    // The tar of an encrypted tar.7z, unpacked by the 7-Zip command into a private folder for as long
    // as the object lives, and read from there.
    std::shared_ptr<PrivateFolder> m_innerTarFolder;
    QString m_innerTar;
    // Opened again after a change only when next asked for: opening reads every entry's record.
    mutable std::unique_ptr<LibzipArchive> m_libzip;
    mutable bool m_libzipStale = false;
    std::shared_ptr<const LegacyNames> m_legacyNames;
};

// Whether the file starts as 7z data does. Blocking: worker thread.
bool holdsSevenZipData(const QString& path);

// The files of a multi-volume 7z archive whose first volume is `firstVolume` ("x.7z.001"): that one
// and the consecutively numbered ones beside it, when it is 7z data (libarchive's filters, reading
// other data across the parts, free what they never allocated); else that one alone. Reads the
// folder: worker thread.
QStringList sevenZipVolumePaths(const QString& firstVolume);
