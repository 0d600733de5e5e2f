#pragma once

#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/stat.h>

// What the sources of the file routines share (FileRoutines.cpp, FileCopier.cpp and
// SmallFileBatchCopier.cpp), and nothing else includes: the injected faults and their checks, items
// named by an open folder, and the metadata a copy gives an item.
namespace FileRoutines::detail {

// The injected faults (FileFaults). While none is set, each check is one relaxed load.
bool faultsAreArmed();
int deniedErrno(const QString& path);
// The error the block written now fails with, when one was injected for it.
int blockFault();
std::optional<CopyMethod> forcedMethod();
bool blockFaultArmed();
// Runs the test's action due at this block, outside the lock (it may wait for the main thread).
void blockAction();
// The batch copier's own faults (SmallFileBatchCopier.cpp), cleared with the others.
void resetBatchFaults();

[[noreturn]] void fail(int error, const QString& path, bool writing);
void checkDenied(const QString& path, bool writing);
void checkCancelled(const std::function<bool()>& isCancelled, const QString& path);

QString childPath(const QString& folder, const QByteArray& name);

// An item named by an open parent folder and a name in it; the parent's own path is resolved as
// any path is, the final name is never followed.
struct Place
{
    FileDescriptor folder;
    QByteArray name;
    QString path;
};

Place placeOf(const QString& path);
ItemAt placeAt(const Place& place);
void checkItemAt(const ItemAt& item);
// The folder an item lies in, as a path the volume checks can use.
QString folderPathOf(const ItemAt& item);
bool existsAt(int folder, const QByteArray& name);
QByteArray temporaryName();
// Renames without replacing; where the file system refuses the flag, a link and unlink for files
// and a checked rename for folders.
int renameNoReplaceAt(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to);
// Whether the folder `destination` lies inside (or is) the folder `source`, by device and inode.
bool isInside(int destinationFolder, const FileAttributes& source);
void removeAt(
    int folder, const QByteArray& name, const QString& path, const std::function<bool()>& isCancelled);

// Whether a copy to `destination` is flushed to its device before it reports done.
bool syncFor(const CopyOptions& options, const QString& destination);
// copyTree's work, which a move across volumes does as well.
CopyResult copyTreeIn(const ItemAt& from, const ItemAt& to, const CopyOptions& options, bool sync);

// What setting an item's metadata left undone.
struct MetadataOutcome
{
    // User attributes or access lists the source had and the destination refused.
    bool attributesDropped = false;
    // An owner, mode or time the destination's volume refused.
    bool notKept = false;
};

// Owner first (a change of owner clears set-id bits), then mode, user attributes and access lists,
// times last. `current` is the destination as it was made, when known: an owner or mode it already
// has is not set again. What the destination's volume refuses is left, as cp leaves it without
// --preserve: the bytes are there either way.
MetadataOutcome applyItemMetadata(int source, int destination, const QString& sourcePath,
    const QString& destinationPath, const FileAttributes& attributes, bool isFolder, bool copyAttributes,
    const struct stat* current);
// The mode and owner a new item of this user gets, for an item whose volume makes its own up.
FileAttributes withUsualModeAndOwner(FileAttributes attributes);

} // namespace FileRoutines::detail
