#pragma once

#include <QString>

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
