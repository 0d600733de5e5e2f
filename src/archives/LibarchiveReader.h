#pragma once

#include "archives/ArchiveFormat.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct archive;

struct LibarchiveReadFree
{
    void operator()(archive* reader) const;
};
using LibarchiveReader = std::unique_ptr<archive, LibarchiveReadFree>;

// A libarchive reader for every format and filter it knows, or, for a bare compressed stream, for the
// one nameless file inside; with the password, when one is given. Any thread.
LibarchiveReader newLibarchiveReader(bool bareStream, const std::optional<QString>& password);

// Opens the reader over the files one after the other (the volumes of a set, joined); libarchive's
// status.
int openLibarchiveFiles(archive* reader, const QStringList& paths);

// Opens the reader over the archive file of that format: raw zlib data (which libarchive has no
// filter for) is inflated on the way; Unix compress data under a ".Z" name reaches libarchive's
// own filter as it is. A file that cannot be opened throws SystemError; else libarchive's status.
int openLibarchiveArchive(archive* reader, const QString& path, std::optional<ArchiveFormat> format);
