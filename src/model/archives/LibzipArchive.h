#pragma once

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/LegacyNames.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class ConfinedFolder;
struct zip;

using LibzipAccessMode = ArchiveAccessMode;

// One entry of a zip archive as listed.
struct LibzipEntryInfo
{
    uint64_t index = 0;
    // Decoded; "/"-separated (a backslash too, for an entry made on DOS or Windows), a folder's ends
    // with "/". Outside input.
    QString name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    std::optional<QDateTime> modificationDate;
    bool isDirectory = false;
    bool isSymlink = false;
    // The nine permission bits, for entries made on Unix.
    std::optional<uint16_t> unixPermissions;
    bool isEncrypted = false;
    uint16_t encryptionMethod = 0;
};

// The zip back end: one libzip archive, opened to read, to create or to update. Changes are held
// until `commit` writes the archive; an archive dropped without it is left as it was. One thread at
// a time.
class LibzipArchive
{
public:
    // Throws LibzipError::openFailed with libzip's code (a missing file in read or update mode, a
    // file that is no zip archive).
    LibzipArchive(const QString& path, LibzipAccessMode mode);
    // Update mode that leaves `path` as it is: `commit` writes the changed archive at `changedPath`
    // (made exclusively; an archive left without entries is written empty there, and with nothing
    // changed nothing is written). Reads go through a window of the file, not one seek per header.
    LibzipArchive(const QString& path, const QString& changedPath);
    ~LibzipArchive();
    LibzipArchive(const LibzipArchive&) = delete;
    LibzipArchive& operator=(const LibzipArchive&) = delete;

    LibzipAccessMode mode() const { return m_mode; }
    // The password entries opened without one of their own are read with; an empty one is none.
    void setDefaultPassword(const std::optional<QString>& password);
    // Every file added afterwards is encrypted with it (AES-256); an empty one is none.
    void setWritePassword(const std::optional<QString>& password);
    // Asked between blocks while the archive is written and extracted: true stops.
    void setCancelCallback(std::function<bool()> isCancelled);
    // Fraction of the writing done, while `commit` writes.
    void setProgressCallback(std::function<void(double)> progress);

    std::optional<QByteArray> rawName(int64_t index) const;
    std::optional<LibzipEntryInfo> entryInfo(int64_t index) const;
    QList<LibzipEntryInfo> entryInfos() const;
    // Names by index as file-name bytes (`encodedFileName` of the decoded name), without the rest
    // of `entryInfo` (no dates converted); ASCII names as stored.
    QList<QByteArray> encodedEntryNames() const;
    bool hasEncryptedEntries() const;
    // Computed at first use, then kept.
    const std::optional<LegacyNames>& legacyNames() const;
    // The lowest index whose decoded name equals `name` (canonically equivalent forms are equal).
    std::optional<int64_t> indexOfEntry(const QString& name) const;

    // The whole content of an entry, at most `limit` bytes: an entry holding more raises readFailed.
    // Throws entryOpenFailed (also for a missing or wrong password libzip notices at opening).
    QByteArray readData(int64_t index, const std::optional<QString>& password, uint64_t limit) const;
    // Writes one entry at `path` inside the folder: a file under a hidden name until it is complete
    // and no longer than its declared size; a link only when it points inside the folder (else
    // false). Throws SystemError, LibzipError, SomeArchiveError::cancelledOperation, MyError naming the
    // entry when its bytes fail their check (CRC, inflation).
    bool extract(const LibzipEntryInfo& info, ConfinedFolder& folder, const QByteArray& path) const;
    // Every entry below the existing folder; entries whose path or link leads outside it are left out
    // and named in the result. Checks the free space against the declared sizes first.
    ExtractionResult extractAll(const QString& folderPath) const;

    // Adds a file, folder or link from the file system (never following a link, never reading a
    // device, pipe or socket: those raise addFailed), replacing an entry of the same name and
    // its twin stored in the legacy code page. Its content is read at `commit`.
    void addFile(const QString& sourcePath, const QString& name);
    // A folder entry; an existing one raises addFailed.
    void addFolder(const QString& name);
    // The entry of that name, or of the name with or without its trailing "/"; raises removeFailed.
    void deleteEntry(const QString& name);
    // The entry at `index` (of `entryInfos`); raises removeFailed.
    void deleteEntryAt(uint64_t index);
    // Removes the first entry stored in the legacy code page whose name decodes to `name`.
    void removeLegacyDuplicate(const QString& name);
    // Writes the archive with every change (an archive left without entries is removed). Throws
    // LibzipError::closeFailed or SomeArchiveError::cancelledOperation; the file on disk is then as
    // it was and no partial file stays. Nothing to do in read mode.
    void commit();

private:
    void openForReading(const QString& path);
    [[noreturn]] void cancelled() const;
    // The name as the listing shows it: decoded, a backslash a folder separator only where the
    // entry was made on a DOS or Windows file system.
    QString decodedName(int64_t index) const;
    bool separatesWithBackslash(int64_t index) const;
    bool isCancelled() const { return m_isCancelled && m_isCancelled(); }

    zip* m_archive = nullptr;
    // The archive's file name, for messages.
    QString m_name;
    LibzipAccessMode m_mode;
    std::optional<QByteArray> m_writePassword;
    std::function<bool()> m_isCancelled;
    std::function<void(double)> m_progress;
    mutable std::optional<std::optional<LegacyNames>> m_legacyNames;
    // The entries stored in the legacy code page, with their decoded names; read once, when the
    // first entry is added (entries added here are UTF-8).
    std::optional<QList<QPair<int64_t, QString>>> m_legacyEntries;
};
