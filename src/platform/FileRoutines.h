#pragma once

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Copies, moves, removals and folder creation that never follow a symbolic link and never replace
// an existing item. Failures throw SystemError (the Cocoa file codes, errno kept; `kind()` says which
// of the kinds the callers decide on). A copy writes into an unnamed file in the destination folder
// and gives it its name only when every byte and attribute is in place, so a failed or cancelled copy
// leaves nothing under the final name. Any thread may call these; none touches the interface.
namespace FileRoutines {

// How the bytes of a file went across, slowest last.
enum class CopyMethod { Clone, CopyFileRange, ReadWrite };

// When written data is flushed to the device before a copy reports done.
enum class SyncMode {
    // Removable and network volumes only: their data is at risk when pulled or the link drops.
    Automatic,
    Always,
    Never
};

// What a file created in a folder starts with, where the folder's volume and access lists leave no
// doubt: the folder's device, the creator's owner and group, and the mode asked for less the mask.
struct CreationRule
{
    uint64_t device = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t umask = 0;
};

// The rule of the open folder `folder` (an O_PATH descriptor will do); none where a new file must be
// looked at: a volume that may set modes or owners of its own, a default access list, a folder whose
// group is not the creator's (set-group-ID folders and group-inheriting mounts give theirs).
std::optional<CreationRule> creationRuleOf(int folder);

struct CopyOptions
{
    // Bytes written since the last call, after every block (and once for a clone).
    std::function<void(uint64_t bytes)> progress;
    // An item's size (0 unless a file) as soon as it is read, before anything is written or refused:
    // a caller counts the item from it without a stat of its own.
    std::function<void(uint64_t size)> sizeKnown;
    // Asked before the first block and between blocks and items; true ends the copy as cancelled.
    std::function<bool()> isCancelled;
    // Called once per item finished in a tree copy (files, links, folders when complete).
    std::function<void(const QString& source, const QString& destination)> itemCopied;
    SyncMode sync = SyncMode::Automatic;
    // Keeps user extended attributes and access control lists; a destination that keeps none drops them.
    bool copyAttributes = true;
    // Record what was copied (for removal of moved sources and for undo).
    bool recordEntries = false;
    // The destination's folder belongs to this copy alone until the copy names it (a folder built
    // under a hidden name): a file is written under its own name there, and removed when it fails.
    // Cheaper than an unnamed file linked in at the end, which the file system serialises.
    bool privateFolder = false;
    // copyItem of a folder leaves it writable, its mode and times for copyFolderMetadata once it
    // is filled (a read-only source folder could not be filled otherwise).
    bool deferFolderMetadata = false;
    // The caller's folder listing gave the item as a regular file: it is opened first and looked at
    // through the open file, one look instead of two. Whatever else is found there goes the usual way.
    bool listedAsRegularFile = false;
    // The destination folder's rule, when the caller has it: a new file's owner and mode are known
    // without a look at it. Not used where entries are recorded (their inodes are wanted).
    std::optional<CreationRule> creation;
};

// One copied item as it was when it was read: what a later removal or undo checks against.
struct CopiedEntry
{
    QString source;
    QString destination;
    // The source path's bytes as the file system has them (names need not be UTF-8).
    QByteArray sourceBytes;
    uint32_t mode = 0;
    uint64_t sourceInode = 0;
    uint64_t sourceDevice = 0;
    uint64_t destinationInode = 0;
    uint64_t size = 0;
    FileTime modified;
};

struct CopyResult
{
    uint64_t bytes = 0;
    // The method of the last file copied; none when no file data moved.
    std::optional<CopyMethod> method;
    // The destination kept no user attributes or access control lists that the source had.
    bool attributesDropped = false;
    // The destination's volume refused an owner, mode or time (gvfs's FUSE bridge, CIFS without
    // unix extensions, FAT): the item has the ones the volume gives it.
    bool metadataNotKept = false;
    // Filled when `recordEntries` is set: parents before their contents.
    std::vector<CopiedEntry> entries;
};

// Copies one item: a file with its data, a symbolic link as a link, a folder without its contents,
// a FIFO or device node as a new node (never opened). `destination` must not exist.
CopyResult copyItem(const QString& source, const QString& destination, const CopyOptions& options = {});

// Gives a folder made by copyItem with `deferFolderMetadata` its source's mode, owner, user
// attributes, access lists and times; the result says what the destination did not keep.
CopyResult copyFolderMetadata(
    const QString& source, const QString& destination, const CopyOptions& options = {});

// Copies an item and everything below it. The tree is assembled under a hidden name beside
// `destination` and named last, so a failure or cancel leaves no part of it under the final name.
// Copying a folder into itself fails with EINVAL.
CopyResult copyTree(const QString& source, const QString& destination, const CopyOptions& options = {});

struct MoveResult
{
    // The source was on another file system: it was copied, then removed.
    bool acrossVolumes = false;
    // Sources left in place after a move across volumes: a folder that gained entries or a file that
    // changed while it was copied.
    QStringList keptSources;
    CopyResult copy;
};

// Moves an item without replacing anything: a rename where the file system allows it, else (across
// file systems) a copy followed by removal of the copied sources, deepest first, folders with rmdir.
MoveResult moveItem(const QString& source, const QString& destination, const CopyOptions& options = {});

// Removes the sources of a finished copy, deepest first: folders only when empty (rmdir), files only
// when inode, size and modification time still match the record. Gives the sources that stayed.
QStringList removeCopiedSources(const std::vector<CopiedEntry>& entries);

// Renames within one file system; EEXIST when `destination` exists.
void renameNoReplace(const QString& source, const QString& destination);
// Swaps two existing items atomically (both stay; each under the other's name).
void exchange(const QString& first, const QString& second);

// Removes an item and, for a folder, everything in it, without following any symbolic link. A link is
// removed as a link. Cancel is asked between entries.
void removeTree(const QString& path, const std::function<bool()>& isCancelled = {});

// Creates a file holding `contents`, with O_EXCL: EEXIST when anything has the name, a dangling link
// included. A failed write removes what it made.
void writeNewFile(const QString& path, const QByteArray& contents, unsigned mode = 0666);

// Gives an existing file new contents without a moment where it is missing or half-written: a copy
// beside it (O_EXCL, with its mode, owner, attributes and access lists) takes the bytes, is synced and
// renamed over it. A failure leaves the file as it was and nothing beside it. A link to a regular file is
// followed (and stays a link); any other kind of item is refused.
void replaceFileContents(const QString& path, const QByteArray& contents);

// Creates one folder; EEXIST when anything has the name.
void makeFolder(const QString& path, unsigned mode = 0777);

// An item given by a folder the caller opened itself and its name there (bytes as the file system
// has them: names need not be UTF-8). Nothing on the way to it is resolved again, so a link swapped
// into the path after the folder was opened changes nothing. `path` names the item in errors.
struct ItemAt
{
    int folder = -1;
    QByteArray name;
    QString path;
};

// The calls above for items given by an open folder and a name. Copying many items between the same
// two folders this way opens each folder once, not once per item.
CopyResult copyItemAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options = {});
CopyResult copyTreeAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options = {});
MoveResult moveItemAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options = {});
void removeTreeAt(const ItemAt& item, const std::function<bool()>& isCancelled = {});
void makeFolderAt(const ItemAt& item, unsigned mode = 0777);
void renameNoReplaceAt(const ItemAt& source, const ItemAt& destination);

// Opens the folder `path` (relative to the open folder `base`, or absolute) for the *At calls, refusing
// any symbolic link on the way (ELOOP). Invalid with errno set when it cannot be opened.
FileDescriptor openFolderWithoutLinks(int base, const QByteArray& path);

// Whether copies into `folder` are synced before they report done: a removable or network volume.
bool needsSyncedWrites(const QString& folder);

// Whether an error of setting an owner, mode, times, user attribute or access list on an item one has
// just made says that its volume does not keep such things (rather than that the item went wrong).
bool isNotKeptByVolume(int error);

// Whether the volume of the item `name` in the open folder `folder` (an empty name: the folder
// itself) keeps the modes and owners it reports. gvfs's FUSE bridge makes them up for every share but
// its sftp and nfs ones, and so does CIFS without unix or POSIX extensions or modes kept in its access
// lists: a copy from there gets the mode a new item gets.
bool keepsModes(int folder, const QByteArray& name = {});
// The same by a mount's file system type, its options (the mount's and the super block's) and the
// item's path below the mount point ("" for the mount point itself). Pure.
bool mountKeepsModes(const QString& fileSystemType, const QString& options, const QString& pathBelowMount);

// A hidden name beside `path` for an item under construction.
QString temporarySiblingPath(const QString& path);

// Opens a file for reading without following a final link or waiting on a pipe; SystemError when
// it cannot be.
FileDescriptor openFileForReading(const QString& path);

// Small regular files copied between two open folders in batches: the source opens and the closes
// of a batch go to the kernel together through an io_uring, one entry for many calls; the looks,
// creations, data and metadata are ordinary calls (the kernel would hand those to its worker
// threads, which costs more than the calls). Where the kernel refuses an io_uring (or
// ARVENZO_NO_IO_URING=1 is set) none is made and callers copy file by file. One per thread.
class SmallFileBatchCopier
{
public:
    // Files larger than this go file by file.
    static constexpr uint64_t maximumSize = 256 * 1024;
    static constexpr size_t batchSize = 32;

    // This thread's copier; none where io_uring cannot be used.
    static SmallFileBatchCopier* forThisThread();

    ~SmallFileBatchCopier();
    SmallFileBatchCopier(const SmallFileBatchCopier&) = delete;
    SmallFileBatchCopier& operator=(const SmallFileBatchCopier&) = delete;

    // Copies the files `names` (at most batchSize; bytes as the file system has them) from
    // `sourceFolder` to new files of the same names in `destinationFolder`, a folder this copy alone
    // sees (a folder built under a hidden name) whose creation rule is `rule`: data, then owner, mode,
    // user attributes and access lists (when `copyAttributes`, as CopyOptions has it) and times, as a
    // single copy sets them. Per name, the bytes copied; none where anything was not plain (not a
    // regular file now, larger than maximumSize, changed while read, attributes the destination
    // dropped, a failed close, any failure): nothing is then left under the name and the caller
    // copies the file the usual way, which meets the same cause and reports it.
    std::vector<std::optional<uint64_t>> copy(int sourceFolder, int destinationFolder,
        const std::vector<QByteArray>& names, const CreationRule& rule, bool copyAttributes = true);

private:
    SmallFileBatchCopier() = default;
    struct Ring;
    std::unique_ptr<Ring> m_ring;
};

} // namespace FileRoutines

// Faults injected behind the calls above, so tests can make a disk fill or a permission fail
// where the machine would not (tests run as root). Process-wide; reset() clears them.
namespace FileFaults {

// The Nth block written from now on (counted from 1 over every copy) fails with `errnoValue`.
void failBlock(int blockNumber, int errnoValue);
// Runs `action` on the copying thread just before the Nth block from now on (counted from 1 over
// every copy) is asked about cancel and written: a test cancels or changes the source there.
void atBlock(int blockNumber, std::function<void()> action);
// Runs `action` on the opening thread just before the next file is opened for reading
// (openFileForReading): a test holds back a reader there.
void atOpen(std::function<void()> action);
// The batch copier's Nth wait on its ring from now on (counted from 1 over every batch) fails, as
// a ring that stops answering mid-batch. Unlike the faults above, batches still run.
void failRingWait(int waitNumber);
// The Nth close of a batch-copied file from now on (counted from 1) reports `errnoValue`.
void failBatchClose(int closeNumber, int errnoValue);
// Every read, creation, rename and removal of an item under `pathPrefix` fails with `errnoValue`.
void deny(const QString& pathPrefix, int errnoValue = EACCES);
// Copies use this method for file data (for testing the slower paths on any file system).
void forceMethod(std::optional<FileRoutines::CopyMethod> method);
void reset();

} // namespace FileFaults
