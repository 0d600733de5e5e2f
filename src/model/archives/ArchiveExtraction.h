#pragma once

#include "model/archives/ArchiveErrors.h"
#include "model/utilities/MyError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

// An archive whose entries are encrypted: no password was given (`wrongPassword` false) or the
// one given does not open them.
class ArchivePasswordError : public MyError
{
public:
    ArchivePasswordError(QString text, bool wrongPassword)
        : MyError(std::move(text))
        , wrongPassword(wrongPassword)
    { }
    const bool wrongPassword;
};

struct ExtractionHooks
{
    // Asked between blocks; true ends the extraction with ECANCELED.
    std::function<bool()> isCancelled;
    // Bytes of the archive file read so far, and its size.
    std::function<void(uint64_t read, uint64_t total)> progress;
    // Where each entry goes, given its plain path ("a/b"): a plain path inside the folder, or none to
    // leave it out. Without it every entry goes to its own path.
    std::function<std::optional<QByteArray>(const QByteArray& path)> placeEntry;
    // Asked when an entry cannot be written (its path, the error); without it the failure ends the
    // extraction. Stop ends it with ECANCELED; retry is honoured while none of the entry's data was
    // read, else the failure ends the extraction.
    std::function<ItemFailureAnswer(const QString& path, const std::exception& error)> entryFailed;
    // The folder is a private one that takes its place only when the run is complete: a new file is
    // written under its own name at once (removed again if it fails) instead of under a hidden one.
    bool privateFolder = false;
};

// Places the entries at and below each selected path ("docs", "docs/a.txt") under its last name in
// a folder of its own, numbered by its place in the list: "0/docs", "1/a.txt". Pure.
std::function<std::optional<QByteArray>(const QByteArray&)> placeSelectedEntries(
    const QList<QByteArray>& selected);

struct ExtractionResult
{
    // Entries left out because their path leads outside the folder (absolute, "..", through a link).
    QStringList refusedEntries;
    // Device nodes, pipes and sockets, which are never made.
    QStringList skippedSpecialEntries;
    // Entries that could not be written and were left out, as the user answered.
    QStringList failedEntries;
    uint64_t writtenItems = 0;
};

// The error of an entry whose stored bytes fail their check (a CRC, an inflation, a length), naming
// the archive by its file name and the entry by its path.
MyError damagedEntryError(const QString& archiveName, const QString& entryPath);
// The error of an entry asked for by its path that the extraction wrote nothing for.
MyError missingEntryError(const QString& archiveName, const QString& entryPath);

class SystemError;
// Whether a write failed because the entry's place is not inside the folder (a link or a file on the
// way, or a folder where a file should go).
bool isConfinementRefusal(const SystemError& error);

// Throws SystemError ENOSPC, naming the folder, when its file system has less room for this user
// than `bytes` (and a small reserve). Worker thread.
void checkFreeSpace(const QString& folder, uint64_t bytes);

// Unpacks the archive at `archivePath` (any format libarchive reads) into the existing folder
// `folder`, which nothing outside may reach into meanwhile. Every entry stays inside the folder;
// set-user-ID, set-group-ID and sticky bits are dropped. Free space is checked before each entry of
// declared size, and every 64 MiB while a stream without one is written; an entry that holds more than
// it declares stops the extraction. A bare compressed stream (gz, xz, ...) has
// no names: pass `bareStreamName` for the one file it holds. Throws ArchivePasswordError, MyError for
// an archive that cannot be read, SystemError for a failed write or a cancel (ECANCELED); what was
// written stays for the caller to remove. Worker thread.
ExtractionResult extractArchiveInto(const QString& archivePath, const QString& folder,
    const std::optional<QByteArray>& bareStreamName, const std::optional<QString>& password,
    const ExtractionHooks& hooks);
