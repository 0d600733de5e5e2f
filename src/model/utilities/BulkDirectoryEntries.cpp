/*
 * Reads a folder batch by batch into one vector, translating the enumerator's entry types to
 * numeric record codes. A SystemError at any point gives none, so a caller never takes a partial
 * listing for a full one.
 */
#include "model/utilities/BulkDirectoryEntries.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

namespace {

int32_t recordType(DirectoryEntryType type)
{
    switch (type) {
    case DirectoryEntryType::Regular:
        return 8;
    case DirectoryEntryType::Directory:
        return 4;
    case DirectoryEntryType::SymbolicLink:
        return 10;
    default:
        return 0;
    }
}

} // namespace

std::optional<std::vector<BulkDirectoryEntry>> bulkDirectoryEntries(const QString& path)
{
    std::vector<BulkDirectoryEntry> entries;
    try {
        DirectoryEnumerator enumerator(path);
        // An empty batch marks the end, so an empty folder yields an empty vector, not none.
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch)
                entries.push_back({entry.fileName(), recordType(entry.type), entry.inode});
        }
    } catch (const SystemError&) {
        // Whatever was read so far is dropped with the failure.
        return std::nullopt;
    }
    return entries;
}
