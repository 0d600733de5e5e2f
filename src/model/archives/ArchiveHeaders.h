#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What the first bytes of a gzip file say about the one file it holds (RFC 1952): its name, made
// safe to write (one name, never "." or ".."), and its modification time. Worker thread.
struct GzipHeader
{
    std::optional<QString> name;
    std::optional<QDateTime> modified;
};
// None when the file is not gzip data or cannot be read.
std::optional<GzipHeader> readGzipHeader(const QString& path);

// The flags of a RAR archive's main header, read by us: libarchive tells neither volumes nor
// encrypted headers before it fails on them.
struct RarMainHeader
{
    int version = 5;
    bool isVolume = false;
    bool isFirstVolume = true;
    bool hasComment = false;
    // Names and every other header are encrypted: nothing can be listed without the password.
    bool encryptedHeaders = false;
};
// None when the file does not start as a RAR 4 or RAR 5 archive. Worker thread.
std::optional<RarMainHeader> readRarMainHeader(const QString& path);

// The volumes of the multi-part RAR archive whose first part is `firstVolume`, in order: "x.part1.rar",
// "x.part2.rar"... (or "x.rar", "x.r00", "x.r01"...) as long as they follow one another. Reads the
// folder: worker thread.
QStringList rarVolumePaths(const QString& firstVolume);
