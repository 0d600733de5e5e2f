/*
 * Renames, moves, removes and writes files and folders by system calls relative to open folder
 * descriptors, and keeps the fault state with which tests make those steps fail. The path
 * functions split a path into an open parent folder and a name, then share their work with the
 * variants that are handed a folder descriptor. A move tries a plain rename first; across volumes
 * it copies, then deletes those sources that still match what the copy recorded. Errors travel as
 * errno values up to one function that throws them as SystemError. Fault settings sit behind a
 * mutex, and an atomic flag lets ordinary calls skip it.
 */
#include "platform/FileRoutines.h"

#include "platform/FileRoutinesShared.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace FileRoutines;
using namespace FileRoutines::detail;

// What is private to this file lies in an unnamed namespace inside the shared one, so that its
// calls find the shared helpers before any of the same name in the other files of a unity build.
namespace FileRoutines::detail {

namespace {

// Everything a test has set up. The two block counters run independently of each other: one ends
// in an error number, the other in a call of `action`.
struct FaultState
{
    // Guards all the fields below; it is not recursive, so stored actions are called only after it
    // is released.
    std::mutex mutex;
    // Counts down to the failing block; zero or less means that no failure is due.
    int blocksLeft = 0;
    int blockErrno = 0;
    // Path prefixes with their errors, searched in the order added, so the first match decides.
    std::vector<std::pair<QString, int>> denied;
    std::optional<CopyMethod> method;
    int actionBlocksLeft = 0;
    std::function<void()> action;
    std::function<void()> openAction;
};

// Built on the first call, which the language makes thread-safe, so no other static object can
// reach it before it is constructed.
FaultState& faults()
{
    static FaultState state;
    return state;
}

// Nothing is locked on the copy path while no fault is set.
std::atomic<bool> faultsArmed {false};

// Runs the test's action due at the next opening for reading, outside the lock.
void openAction()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return;
    std::function<void()> action;
    {
        FaultState& state = faults();
        std::lock_guard lock(state.mutex);
        // Taken out under the lock, so it runs for one opening only, even when several threads
        // open files at once.
        action = std::exchange(state.openAction, nullptr);
    }
    if (action)
        action();
}

} // namespace

bool faultsAreArmed()
{
    // A relaxed load is enough because the flag only decides whether to look further; the settings
    // themselves are read under the mutex.
    return faultsArmed.load(std::memory_order_relaxed);
}

int deniedErrno(const QString& path)
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return 0;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    for (const auto& [prefix, error] : state.denied) {
        // Matches whole path components: a rule for "/a/b" covers "/a/b" and "/a/b/c" but not
        // "/a/bc".
        if (path == prefix || path.startsWith(prefix + QLatin1Char('/')))
            return error;
    }
    return 0;
}

int blockFault()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return 0;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    if (state.blocksLeft <= 0)
        return 0;
    // With a count of 3, two calls return 0, the third returns the error, and the counter then
    // rests at 0, so later blocks succeed again.
    if (--state.blocksLeft == 0)
        return state.blockErrno;
    return 0;
}

std::optional<CopyMethod> forcedMethod()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return std::nullopt;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    return state.method;
}

// Only asks: neither counter moves, so a caller can check before choosing its way without using up
// a block.
bool blockFaultArmed()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return false;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    return state.blocksLeft > 0 || state.actionBlocksLeft > 0;
}

void blockAction()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return;
    std::function<void()> action;
    {
        FaultState& state = faults();
        std::lock_guard lock(state.mutex);
        // With a count of 2 the first call leaves 1 and returns; the second reaches 0 and goes on
        // to run the action. The first test keeps a finished counter from going below zero.
        if (state.actionBlocksLeft <= 0 || --state.actionBlocksLeft > 0)
            return;
        action = std::move(state.action);
        state.action = nullptr;
    }
    // Called with the mutex released, so the action may itself use the FileFaults functions, which
    // lock it.
    if (action)
        action();
}

[[noreturn]] void fail(int error, const QString& path, bool writing)
{
    throw SystemError::file(error, path, writing);
}

void checkDenied(const QString& path, bool writing)
{
    if (const int error = deniedErrno(path))
        fail(error, path, writing);
}

// Cancelling is reported like any failure, as a thrown ECANCELED, so it unwinds through nested
// calls. An empty function means that the work cannot be cancelled.
void checkCancelled(const std::function<bool()>& isCancelled, const QString& path)
{
    if (isCancelled && isCancelled())
        fail(ECANCELED, path, true);
}

QString childPath(const QString& folder, const QByteArray& name)
{
    return folder + QLatin1Char('/') + decodedFileName(name);
}

// Splits a path into its parent folder, held open, and its last name. "/a/b//" becomes folder "/a"
// and name "b"; "x" becomes "." and "x"; "/x" becomes "/" and "x". Later calls go through the
// descriptor, so they stay in the same folder even when that folder is renamed meanwhile.
Place placeOf(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".")
        : slash == 0                 ? QStringLiteral("/")
                                     : clean.left(slash);
    Place place;
    place.name = encodedFileName(clean.mid(slash + 1));
    place.path = clean;
    // "/" leaves an empty name, and "." or ".." names no entry that could be renamed or removed,
    // so all of them are refused with EINVAL.
    if (place.name.isEmpty() || place.name == "." || place.name == "..")
        fail(EINVAL, path, true);
    place.folder.reset(::open(encodedFileName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder.isValid())
        fail(errno, path, true);
    return place;
}

// Looks at the entry itself, so a link whose target is missing still counts as existing.
bool existsAt(int folder, const QByteArray& name)
{
    struct stat info;
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QByteArray temporaryName()
{
    return ".arvenzo-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Returns 0 or an errno instead of throwing, because moveIn has to tell EXDEV from the other
// errors.
int renameNoReplaceAt(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two are what a file system or kernel without RENAME_NOREPLACE answers, so only they
    // lead to the steps below. EEXIST and EXDEV, for example, go straight back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info;
    if (::fstatat(fromFolder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // A hard link fails with EEXIST when the name is taken, so linking and then unlinking moves a
    // file without replacing another. Folders cannot be hard-linked and skip this step. With flags
    // 0 a symbolic link is linked itself, not its target.
    if (!S_ISDIR(info.st_mode)) {
        if (::linkat(fromFolder, from.constData(), toFolder, to.constData(), 0) == 0) {
            ::unlinkat(fromFolder, from.constData(), 0);
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
    }
    if (existsAt(toFolder, to))
        return EEXIST;
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0 ? 0 : errno;
}

// Walks from the destination up through "..", comparing device and inode, so links and different
// spellings of a path do not matter. The destination folder itself is compared first: moving a
// folder directly into itself is found at depth 0.
bool isInside(int destinationFolder, const FileAttributes& source)
{
    FileDescriptor current(::openat(destinationFolder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current.isValid() && depth < 4096; ++depth) {
        struct stat info;
        if (::fstat(current.get(), &info) != 0)
            return false;
        if (uint64_t(info.st_dev) == source.device && uint64_t(info.st_ino) == source.inode)
            return true;
        FileDescriptor parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat up;
        if (!parent.isValid() || ::fstat(parent.get(), &up) != 0)
            return false;
        // At the root, ".." leads back to the same folder, which ends the walk.
        if (up.st_dev == info.st_dev && up.st_ino == info.st_ino)
            return false;
        current = std::move(parent);
    }
    return false;
}

// Removes depth first, since a folder must be empty before it can go. `path` serves messages and
// fault rules, while the calls use `folder` and `name`. Cancelling is checked before each entry,
// so a cancelled removal leaves the tree partly removed.
void removeAt(
    int folder, const QByteArray& name, const QString& path, const std::function<bool()>& isCancelled)
{
    checkDenied(path, true);
    checkCancelled(isCancelled, path);
    struct stat info;
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that vanished meanwhile is already in the wanted state, so it is no error here
        // or at the unlink below.
        if (errno == ENOENT)
            return;
        fail(errno, path, true);
    }
    if (S_ISDIR(info.st_mode)) {
        DirectoryEnumerator entries(folder, name);
        // The whole listing is read before the first removal, so deleting entries cannot disturb
        // the reading. The type was taken without following links, so a link to a folder is
        // unlinked and its target is not entered.
        for (const DirectoryEntry& entry : entries.readAll())
            removeAt(entries.fd(), entry.name, childPath(path, entry.name), isCancelled);
    }
    if (::unlinkat(folder, name.constData(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0
        && errno != ENOENT)
        fail(errno, path, true);
}

// The result borrows the descriptor: `place` must outlive it.
ItemAt placeAt(const Place& place)
{
    return {place.folder.get(), place.name, place.path};
}

void checkItemAt(const ItemAt& item)
{
    // AT_FDCWD is itself negative, so it has to be let through by name.
    if (item.folder < 0 && item.folder != AT_FDCWD)
        fail(EBADF, item.path, true);
    // The name must be a single component: a slash would lead out of the given folder, and a zero
    // byte would cut the name short in the system call.
    if (item.name.isEmpty() || item.name == "." || item.name == ".." || item.name.contains('/')
        || item.name.contains('\0'))
        fail(EINVAL, item.path, true);
}

// Gives syncFor a path of the shape moveItem passes, a name inside the destination folder, when
// only a descriptor is known. The "x" merely fills the place of the name.
QString folderPathOf(const ItemAt& item)
{
    if (item.folder == AT_FDCWD)
        return QStringLiteral("./x");
    return QStringLiteral("/proc/self/fd/%1/x").arg(item.folder);
}

namespace {

// Removes the sources a move across volumes copied, deepest first, each looked up below the moved
// item's folder without following any link: a folder swapped for a link since the copy keeps what
// lies behind it. Anything that changed meanwhile stays too.
void removeCopiedSources(const ItemAt& from, MoveResult& result)
{
    const QByteArray prefix = encodedFileName(from.path);
    for (auto entry = result.copy.entries.rbegin(); entry != result.copy.entries.rend(); ++entry) {
        // Swaps the moved item's full path for its bare name. With `from.path` "/a/b" and a source
        // "/a/b/c/d" this gives "b/c/d", which splits into folder "b/c" and name "d". The item
        // itself gives just "b", has no slash and is looked up in `from.folder`.
        const QByteArray relative = from.name + entry->sourceBytes.mid(prefix.size());
        const qsizetype slash = relative.lastIndexOf('/');
        const QByteArray name = relative.mid(slash + 1);
        FileDescriptor opened;
        int folder = from.folder;
        if (slash >= 0) {
            opened = openFolderWithoutLinks(from.folder, relative.left(slash));
            folder = opened.get();
        }
        if (folder < 0 && folder != AT_FDCWD) {
            result.keptSources.append(entry->source);
            continue;
        }
        if (S_ISDIR(entry->mode)) {
            // The system refuses to remove a folder that still holds something, so a file kept
            // below, or one added since the copy, keeps its folder as well.
            if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                result.keptSources.append(entry->source);
            continue;
        }
        struct statx now;
        // statx comes first in the chain, so `now` is read only when it was filled. Inode and
        // device catch a file replaced under the same name; size and modification time, to the
        // nanosecond, catch one rewritten in place.
        const bool same = ::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &now) == 0
            && now.stx_ino == entry->sourceInode
            && makedev(now.stx_dev_major, now.stx_dev_minor) == entry->sourceDevice
            && now.stx_size == entry->size
            && FileTime(std::chrono::seconds(now.stx_mtime.tv_sec)
                   + std::chrono::nanoseconds(now.stx_mtime.tv_nsec))
                == entry->modified;
        if (!same || deniedErrno(entry->source) || ::unlinkat(folder, name.constData(), 0) != 0)
            result.keptSources.append(entry->source);
    }
}

// Both public moves end here, with their names already checked. The result stays empty after a
// plain rename; after a copy it also lists the sources that were kept.
MoveResult moveIn(const ItemAt& from, const ItemAt& to, const CopyOptions& options, bool sync)
{
    const FileAttributes attributes = statAttributesAt(from.folder, from.name, false);
    // Asked up front, so a taken destination is reported before anything is renamed or copied.
    if (existsAt(to.folder, to.name))
        fail(EEXIST, to.path, true);
    // A folder cannot move below itself, and a copy would keep meeting its own output.
    if (attributes.isDirectory() && isInside(to.folder, attributes))
        fail(EINVAL, to.path, true);
    MoveResult result;
    const int error = renameNoReplaceAt(from.folder, from.name, to.folder, to.name);
    if (error == 0)
        return result;
    // Only EXDEV, two different volumes, is answered with a copy.
    if (error != EXDEV)
        fail(error, error == EEXIST ? to.path : from.path, true);

    result.acrossVolumes = true;
    CopyOptions recording = options;
    // The removal needs the entries even when the caller did not ask for them; in that case they
    // are cleared again before returning.
    recording.recordEntries = true;
    result.copy = copyTreeIn(from, to, recording, sync);
    // Runs only once the copy has returned, so an exception thrown by the copy leaves every source
    // in place.
    removeCopiedSources(from, result);
    if (!options.recordEntries)
        result.copy.entries.clear();
    return result;
}

bool isOnRemovableDisk(dev_t deviceNumber);

} // namespace

} // namespace FileRoutines::detail

namespace FileRoutines {

void renameNoReplace(const QString& source, const QString& destination)
{
    checkDenied(source, true);
    checkDenied(destination, true);
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    if (const int error = ::renameNoReplaceAt(from.folder.get(), from.name, to.folder.get(), to.name))
        fail(error, error == EEXIST ? to.path : from.path, true);
}

// Swaps the two names in one step, so neither is missing at any moment. Both must exist, and there
// is no substitute when the file system lacks the flag: the error is thrown, naming `first`.
void exchange(const QString& first, const QString& second)
{
    checkDenied(first, true);
    checkDenied(second, true);
    const Place a = placeOf(first);
    const Place b = placeOf(second);
    if (::renameat2(a.folder.get(), a.name.constData(), b.folder.get(), b.name.constData(), RENAME_EXCHANGE)
        != 0)
        fail(errno, first, true);
}

MoveResult moveItem(const QString& source, const QString& destination, const CopyOptions& options)
{
    checkDenied(source, true);
    checkDenied(destination, true);
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    return moveIn(placeAt(from), placeAt(to), options, syncFor(options, destination));
}

MoveResult moveItemAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options)
{
    checkItemAt(source);
    checkItemAt(destination);
    checkDenied(source.path, true);
    checkDenied(destination.path, true);
    return moveIn(source, destination, options, syncFor(options, folderPathOf(destination)));
}

// Takes full paths rather than a folder descriptor, and returns the sources still listed as kept.
// A source that can no longer be looked up counts among them, because the comparison fails.
QStringList removeCopiedSources(const std::vector<CopiedEntry>& entries)
{
    QStringList kept;
    // Deepest first; anything that changed since it was copied stays.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const QByteArray& path = entry->sourceBytes;
        if (S_ISDIR(entry->mode)) {
            if (deniedErrno(entry->source) || ::rmdir(path.constData()) != 0)
                kept.append(entry->source);
            continue;
        }
        struct statx now;
        const bool same
            = ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &now) == 0
            && now.stx_ino == entry->sourceInode
            && makedev(now.stx_dev_major, now.stx_dev_minor) == entry->sourceDevice
            && now.stx_size == entry->size
            && FileTime(std::chrono::seconds(now.stx_mtime.tv_sec)
                   + std::chrono::nanoseconds(now.stx_mtime.tv_nsec))
                == entry->modified;
        if (!same || deniedErrno(entry->source) || ::unlink(path.constData()) != 0)
            kept.append(entry->source);
    }
    return kept;
}

void removeTree(const QString& path, const std::function<bool()>& isCancelled)
{
    const Place place = placeOf(path);
    removeTreeAt(placeAt(place), isCancelled);
}

void removeTreeAt(const ItemAt& item, const std::function<bool()>& isCancelled)
{
    checkItemAt(item);
    struct stat info;
    // removeAt takes a missing entry for success, so the top item is looked up here first:
    // removing something that does not exist throws ENOENT.
    if (::fstatat(item.folder, item.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, item.path, true);
    removeAt(item.folder, item.name, item.path, isCancelled);
}

void renameNoReplaceAt(const ItemAt& source, const ItemAt& destination)
{
    checkItemAt(source);
    checkItemAt(destination);
    checkDenied(source.path, true);
    checkDenied(destination.path, true);
    // The leading colons make the lookup take in both namespaces named by the using directives at
    // the top, which finds the four-argument helper. Unqualified, the name would stop at this
    // two-argument function.
    if (const int error
        = ::renameNoReplaceAt(source.folder, source.name, destination.folder, destination.name))
        fail(error, error == EEXIST ? destination.path : source.path, true);
}

void makeFolderAt(const ItemAt& item, unsigned mode)
{
    checkItemAt(item);
    checkDenied(item.path, true);
    if (::mkdirat(item.folder, item.name.constData(), mode) != 0)
        fail(errno, item.path, true);
}

// Returns an invalid descriptor on failure instead of throwing; removeCopiedSources then keeps the
// source concerned.
FileDescriptor openFolderWithoutLinks(int base, const QByteArray& path)
{
    // Zeroed as a whole, because openat2 rejects a mode given without a creating flag.
    struct open_how how
    {
    };
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // Applies to every component of the path, whereas O_NOFOLLOW would guard only the last one.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return FileDescriptor(int(::syscall(SYS_openat2, base, path.constData(), &how, sizeof how)));
}

namespace {

// Writes all of `contents` to `fd`; the error number of the write that failed (an injected fault
// included), else 0.
int writeWhole(int fd, const QByteArray& contents)
{
    qsizetype written = 0;
    // A write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers 4
    // from offset 6. Each round counts as one block for blockFault; empty contents make no round
    // at all.
    while (written < contents.size()) {
        if (const int injected = blockFault())
            return injected;
        const ssize_t step = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (step < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += step;
    }
    return 0;
}

} // namespace

void writeNewFile(const QString& path, const QByteArray& contents, unsigned mode)
{
    checkDenied(path, true);
    const QByteArray encoded = encodedFileName(path);
    // O_EXCL makes the call fail when the name exists, even as a link. The file is therefore this
    // call's own, which is why it can be unlinked after a failed write.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail(errno, path, true);
    int error = writeWhole(fd, contents);
    // Some file systems report a failed write only at closing. An earlier error is kept, as it is
    // nearer the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(encoded.constData());
        fail(error, path, true);
    }
}

// Writes a temporary copy beside the target and renames it over the target, so a reader sees the
// old contents or the new, never a part. The copy comes first so that what copyItem carries over
// besides the contents is kept.
void replaceFileContents(const QString& path, const QByteArray& contents)
{
    checkDenied(path, true);
    // Only a regular file (or the one a link leads to) is written over: a rename would put a file in
    // place of a device, a FIFO or a folder.
    const AtomicSaveTarget place = atomicSaveTarget(path);
    if (place.refusal) {
        throw SystemError(SystemError::cocoaDomain, SystemError::FileWriteUnknown,
            QStringLiteral("The file “%1” was not saved: %2.")
                .arg(QFileInfo(path).fileName(), *place.refusal),
            path, EINVAL);
    }
    // Only replaces: a missing file is an error here, and writeNewFile is the one that creates.
    if (!place.exists)
        fail(ENOENT, path, true);
    const QString& target = place.path;
    const QString staging = temporarySiblingPath(target);
    CopyOptions options;
    // The copied contents are truncated right away, so syncing them would be wasted; the new
    // contents are synced below.
    options.sync = SyncMode::Never;
    copyItem(target, staging, options);
    const QByteArray encoded = encodedFileName(staging);
    int error = 0;
    const int fd = ::open(encoded.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        error = writeWhole(fd, contents);
        // Synced before the rename, so that after a crash the name does not lead to contents that
        // never reached the disk.
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        if (::close(fd) != 0 && error == 0)
            error = errno;
    }
    if (error == 0) {
        // Something else may have taken the file's place meanwhile: that is not written over.
        struct stat now
        {
        };
        // lstat does not follow links, so a link put there meanwhile is refused too. A target that
        // has vanished does not stop the rename, which then creates it anew.
        if (::lstat(encodedFileName(target).constData(), &now) == 0 && !S_ISREG(now.st_mode))
            error = EINVAL;
        else if (::rename(encoded.constData(), encodedFileName(target).constData()) != 0)
            error = errno;
    }
    if (error != 0) {
        ::unlink(encoded.constData());
        fail(error, path, true);
    }
}

void makeFolder(const QString& path, unsigned mode)
{
    checkDenied(path, true);
    if (::mkdir(encodedFileName(path).constData(), mode) != 0)
        fail(errno, path, true);
}

// Tells whether a folder lies on a network, FUSE or memory-card style file system, or else on a
// removable disk. When the system cannot be asked, the answer is no.
bool needsSyncedWrites(const QString& folder)
{
    const QByteArray encoded = encodedFileName(folder);
    struct statfs fileSystem;
    if (::statfs(encoded.constData(), &fileSystem) != 0)
        return false;
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x4d44: // FAT, as on memory cards
    case 0x5346544e: // NTFS
    case 0x2011BAB0: // exFAT
        return true;
    default:
        break;
    }
    struct stat info;
    if (::stat(encoded.constData(), &info) != 0)
        return false;
    // Whether a disk is removable does not change while it is mounted: the answer is kept per device
    // and file-system kind, so a copy of many small files asks the system once, not once per file.
    static std::mutex knownLock;
    static std::map<std::pair<uint64_t, unsigned long>, bool> known;
    const std::pair<uint64_t, unsigned long> key {
        uint64_t(info.st_dev), static_cast<unsigned long>(fileSystem.f_type)};
    {
        std::lock_guard guard(knownLock);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    // Asked without holding the lock, so reading from /sys does not hold up other threads. Two
    // threads may both find nothing and ask; they then store the same key.
    const bool removable = isOnRemovableDisk(info.st_dev);
    std::lock_guard guard(knownLock);
    known[key] = removable;
    return removable;
}

bool isNotKeptByVolume(int error)
{
    // FUSE bridges answer ENOSYS or EACCES for what their back end cannot set, FAT and CIFS EPERM,
    // and a volume that cannot map an owner EINVAL.
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EPERM || error == EACCES
        || error == EINVAL;
}

// Decides from text alone, without touching the volume. Types not named here count as keeping
// modes, other FUSE ones included.
bool mountKeepsModes(const QString& fileSystemType, const QString& options, const QString& pathBelowMount)
{
    if (fileSystemType == u"fuse.gvfsd-fuse") {
        // One bridge for every share, each in a folder named after its mount spec.
        const QString share = pathBelowMount.section(u'/', 0, 0, QString::SectionSkipEmpty);
        // "sftp:host=h/dir/f" has the first component "sftp:host=h" and gives true;
        // "smb-share:server=s/f" gives false.
        return share.startsWith(u"sftp:") || share.startsWith(u"nfs:");
    }
    if (fileSystemType == u"cifs" || fileSystemType == u"smb3" || fileSystemType == u"smbfs") {
        const QStringList given = options.split(u',');
        // Compared as whole items of the comma-separated list, so "nounix" is not taken for
        // "unix".
        return given.contains(u"unix") || given.contains(u"posix") || given.contains(u"cifsacl")
            || given.contains(u"modefromsid");
    }
    return true;
}

namespace {

// The mount table writes a space in a path as "\040": the three octal digits give 32, one
// character. A backslash without three octal digits after it stays as it is.
QByteArray unescapedMountField(const QByteArray& field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                plain += char(value);
                i += 3;
                continue;
            }
        }
        plain += field[i];
    }
    return plain;
}

} // namespace

// Finds the mount that `folder` lies on and lets mountKeepsModes judge its type and options. Every
// query that fails answers true, as does a folder for which no mount is found.
bool keepsModes(int folder, const QByteArray& name)
{
    struct statfs volume;
    if (::fstatfs(folder, &volume) != 0)
        return true;
    // Only FUSE and CIFS volumes are looked at further: every other one is asked nothing more.
    switch (static_cast<unsigned long>(volume.f_type)) {
    case 0x65735546: // FUSE
    case SMB_SUPER_MAGIC:
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        break;
    default:
        return true;
    }
    struct stat info;
    if (::fstat(folder, &info) != 0)
        return true;
    char buffer[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = ::readlink(self.constData(), buffer, sizeof buffer);
    if (length <= 0)
        return true;
    // readlink adds no closing zero byte, so the length has to be passed along.
    const QByteArray path(buffer, length);
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    const QByteArray device
        = QByteArray::number(major(info.st_dev)) + ':' + QByteArray::number(minor(info.st_dev));
    QByteArray mountPoint;
    QString type;
    QString options;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the "-" varies, so type and volume options are
        // counted from it, while device, mount point and mount options have fixed places in front.
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 6 || separator < 6 || separator + 3 >= fields.size() || fields[2] != device)
            continue;
        const QByteArray point = unescapedMountField(fields[4]);
        // The added slash keeps "/mnt/ab" from counting as inside "/mnt/a".
        const bool inside = path == point || point == "/" || path.startsWith(point + '/');
        // The longest mount point wins. Among equally long ones the later line does, which is the
        // mount laid over the earlier one.
        if (!inside || point.size() < mountPoint.size())
            continue;
        mountPoint = point;
        type = QString::fromUtf8(fields[separator + 1]);
        options = QString::fromUtf8(fields[5] + ',' + fields[separator + 3]);
    }
    if (type.isEmpty())
        return true;
    // With mount point "/m" and path "/m/s/d" this leaves "s/d", and the name is added behind it.
    // For the mount point itself nothing is left, so `name` alone becomes the first component.
    QByteArray below = path.mid(mountPoint == "/" ? 1 : mountPoint.size() + 1);
    if (!name.isEmpty())
        below += below.isEmpty() ? name : '/' + name;
    return mountKeepsModes(type, options, decodedFileName(below));
}

} // namespace FileRoutines

namespace FileRoutines::detail {

namespace {

bool isOnRemovableDisk(dev_t deviceNumber)
{
    // A partition's disk says whether it is removable; a USB disk that does not say so sits below a USB bus.
    QString device
        = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(deviceNumber)).arg(minor(deviceNumber)))
              .canonicalFilePath();
    // File systems without a block device of their own, such as tmpfs, have no entry there and
    // count as not removable.
    if (device.isEmpty())
        return false;
    if (device.contains(QLatin1String("/usb")))
        return true;
    // Looks at the device, then one level up: a partition such as sdb1 has no "removable" file,
    // but its disk sdb does. The first such file found decides.
    for (int level = 0; level < 2 && !device.isEmpty(); ++level) {
        QFile removable(device + QStringLiteral("/removable"));
        if (removable.open(QIODevice::ReadOnly))
            return removable.readAll().trimmed() == "1";
        device = QFileInfo(device).path();
    }
    return false;
}

} // namespace

} // namespace FileRoutines::detail

namespace FileRoutines {

// Stays in the folder of `path`, so a later rename onto `path` does not leave that folder.
QString temporarySiblingPath(const QString& path)
{
    return QFileInfo(path).path() + QLatin1Char('/') + QString::fromLatin1(temporaryName());
}

FileDescriptor openFileForReading(const QString& path)
{
    checkDenied(path, false);
    openAction();
    // A link as the last component fails with ELOOP. O_NONBLOCK keeps the opening of a FIFO from
    // waiting for a writer.
    FileDescriptor file(
        ::open(encodedFileName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        fail(errno, path, false);
    return file;
}

} // namespace FileRoutines

namespace FileFaults {

// Counts from the next block: 1 fails the very next one, and 0 fails none. A new call replaces the
// earlier setting.
void failBlock(int blockNumber, int errnoValue)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.blocksLeft = blockNumber;
    state.blockErrno = errnoValue;
    faultsArmed = true;
}

void atBlock(int blockNumber, std::function<void()> action)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.actionBlocksLeft = blockNumber;
    state.action = std::move(action);
    faultsArmed = true;
}

void atOpen(std::function<void()> action)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.openAction = std::move(action);
    faultsArmed = true;
}

// Adds a rule to those already set, where the other functions here replace theirs; only reset()
// takes rules away.
void deny(const QString& pathPrefix, int errnoValue)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.denied.emplace_back(pathPrefix, errnoValue);
    faultsArmed = true;
}

// An empty `method` ends the forcing but leaves the faults armed.
void forceMethod(std::optional<CopyMethod> method)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.method = method;
    faultsArmed = true;
}

// Clears every setting and then the flag, so later calls skip the mutex again. `blockErrno` can
// stay, since it is read only while a block failure is counting down.
void reset()
{
    resetBatchFaults();
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.blocksLeft = 0;
    state.actionBlocksLeft = 0;
    state.action = nullptr;
    state.openAction = nullptr;
    state.denied.clear();
    state.method.reset();
    faultsArmed = false;
}

} // namespace FileFaults
