#pragma once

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
