#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One entry of a folder read in bulk.
struct BulkDirectoryEntry
{
    // The entry's name, not a path.
    QString name;
    // In the codes of directory records: 8 regular file, 4 directory, 10 symbolic link, 0 anything else.
    int32_t type = 0;
    // The file number; 0 when the file system gave none.
    uint64_t fileID = 0;
};

// Every entry of the folder at `path`, in the file system's order, read in large batches without a
// call per entry (except for entries whose type the file system does not report). None when the
// folder cannot be opened or read, or the kernel hands back a malformed record: the caller then falls
// back to reading the folder entry by entry. Blocks on the file system: not on the GUI thread.
std::optional<std::vector<BulkDirectoryEntry>> bulkDirectoryEntries(const QString& path);
