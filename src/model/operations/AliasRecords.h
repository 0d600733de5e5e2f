#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What makes a symbolic link one of our aliases: a record in the application's data folder, keyed by
// the link's device and inode (Linux refuses user attributes on a link), with the target's path,
// device and inode, so the target can be found again after it moved on its volume. Any thread.
namespace AliasRecords {

struct Record
{
    QString targetPath;
    uint64_t targetDevice = 0;
    uint64_t targetInode = 0;
};

// The folder the records live in.
QString folder();
// Records the link at `linkPath` (which must exist) as an alias of `targetPath`. Throws SystemError.
void add(const QString& linkPath, const QString& targetPath);
// The record of the link with this device and inode; none when the link is no alias of ours.
std::optional<Record> find(uint64_t linkDevice, uint64_t linkInode);
// Removes a record; nothing when there is none.
void remove(uint64_t linkDevice, uint64_t linkInode);

} // namespace AliasRecords
