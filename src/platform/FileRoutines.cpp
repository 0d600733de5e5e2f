#include "platform/FileRoutines.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <acl/libacl.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <liburing.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FileRoutines;

namespace {

constexpr size_t blockSize = 1 << 20;
constexpr int temporaryNameAttempts = 16;

struct FaultState
{
    std::mutex mutex;
    int blocksLeft = 0;
    int blockErrno = 0;
    std::vector<std::pair<QString, int>> denied;
    std::optional<CopyMethod> method;
    int actionBlocksLeft = 0;
    std::function<void()> action;
    std::function<void()> openAction;
};

FaultState& faults()
{
    static FaultState state;
    return state;
}

// Nothing is locked on the copy path while no fault is set.
std::atomic<bool> faultsArmed {false};

int deniedErrno(const QString& path)
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return 0;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    for (const auto& [prefix, error] : state.denied) {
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

bool blockFaultArmed()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return false;
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    return state.blocksLeft > 0 || state.actionBlocksLeft > 0;
}

// Runs the test's action due at this block, outside the lock (it may wait for the main thread).
void blockAction()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return;
    std::function<void()> action;
    {
        FaultState& state = faults();
        std::lock_guard lock(state.mutex);
        if (state.actionBlocksLeft <= 0 || --state.actionBlocksLeft > 0)
            return;
        action = std::move(state.action);
        state.action = nullptr;
    }
    if (action)
        action();
}

// Runs the test's action due at the next opening for reading, outside the lock.
void openAction()
{
    if (!faultsArmed.load(std::memory_order_relaxed))
        return;
    std::function<void()> action;
    {
        FaultState& state = faults();
        std::lock_guard lock(state.mutex);
        action = std::exchange(state.openAction, nullptr);
    }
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

void checkCancelled(const std::function<bool()>& isCancelled, const QString& path)
{
    if (isCancelled && isCancelled())
        fail(ECANCELED, path, true);
}

QString childPath(const QString& folder, const QByteArray& name)
{
    return folder + QLatin1Char('/') + decodedFileName(name);
}

SystemError changedWhileCopied(const QString& path)
{
    return SystemError(SystemError::cocoaDomain, SystemError::FileReadUnknown,
        QStringLiteral("The file “%1” changed while it was being copied.").arg(QFileInfo(path).fileName()),
        path, EIO);
}

// An item named by an open parent folder and a name in it; the parent's own path is resolved as
// any path is, the final name is never followed.
struct Place
{
    FileDescriptor folder;
    QByteArray name;
    QString path;
};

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
    if (place.name.isEmpty() || place.name == "." || place.name == "..")
        fail(EINVAL, path, true);
    place.folder.reset(::open(encodedFileName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder.isValid())
        fail(errno, path, true);
    return place;
}

bool existsAt(int folder, const QByteArray& name)
{
    struct stat info;
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QByteArray temporaryName()
{
    return ".arvenzo-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Renames without replacing; where the file system refuses the flag, a link and unlink for files
// and a checked rename for folders.
int renameNoReplaceAt(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info;
    if (::fstatat(fromFolder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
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

// Devices whose file system has answered that it cannot clone at all: their copies go straight to
// copy_file_range (which clones by itself where the kernel can) instead of asking again per file.
class CloneRefusals
{
public:
    bool refused(uint64_t device) const
    {
        for (const std::atomic<uint64_t>& slot : m_devices)
            if (slot.load(std::memory_order_relaxed) == device + 1)
                return true;
        return false;
    }
    void add(uint64_t device)
    {
        m_devices[m_next.fetch_add(1, std::memory_order_relaxed) % m_devices.size()].store(
            device + 1, std::memory_order_relaxed);
    }

private:
    std::array<std::atomic<uint64_t>, 8> m_devices {};
    std::atomic<size_t> m_next {0};
};

CloneRefusals& cloneRefusals()
{
    static CloneRefusals refusals;
    return refusals;
}

bool isRoot()
{
    // The process never changes its user: asked once, not once per copied item.
    static const bool root = ::geteuid() == 0;
    return root;
}

struct Acl
{
    acl_t acl = nullptr;
    ~Acl()
    {
        if (acl)
            acl_free(acl);
    }
};

// User attributes and access control lists; false when the destination refused some it should hold.
bool copyExtendedAttributes(int source, int destination, const QString& sourcePath, bool isFolder)
{
    bool dropped = false;
    const ssize_t length = ::flistxattr(source, nullptr, 0);
    // An access list is kept as a system attribute, so an item that lists none has none to read.
    if (length == 0)
        return false;
    if (length > 0) {
        QByteArray names(length, Qt::Uninitialized);
        const ssize_t got = ::flistxattr(source, names.data(), size_t(names.size()));
        for (const QByteArray& name : names.left(got < 0 ? 0 : got).split('\0')) {
            if (!name.startsWith("user."))
                continue;
            const ssize_t size = ::fgetxattr(source, name.constData(), nullptr, 0);
            if (size < 0)
                continue;
            QByteArray value(size, Qt::Uninitialized);
            const ssize_t read = ::fgetxattr(source, name.constData(), value.data(), size_t(value.size()));
            if (read < 0)
                continue;
            if (::fsetxattr(destination, name.constData(), value.constData(), size_t(read), 0) != 0) {
                if (isNotKeptByVolume(errno))
                    dropped = true;
                else
                    fail(errno, sourcePath, true);
            }
        }
    }
    Acl access {acl_get_fd(source)};
    if (access.acl && acl_equiv_mode(access.acl, nullptr) == 1 && acl_set_fd(destination, access.acl) != 0) {
        if (isNotKeptByVolume(errno))
            dropped = true;
        else
            fail(errno, sourcePath, true);
    }
    if (isFolder) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(source);
        Acl folderDefault {acl_get_file(self.constData(), ACL_TYPE_DEFAULT)};
        if (folderDefault.acl && acl_entries(folderDefault.acl) > 0) {
            const QByteArray target = "/proc/self/fd/" + QByteArray::number(destination);
            if (acl_set_file(target.constData(), ACL_TYPE_DEFAULT, folderDefault.acl) != 0) {
                if (isNotKeptByVolume(errno))
                    dropped = true;
                else
                    fail(errno, sourcePath, true);
            }
        }
    }
    return dropped;
}

struct timespec toTimespec(FileTime time)
{
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {seconds.count(), long((since - seconds).count())};
}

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
    const struct stat* current)
{
    MetadataOutcome outcome;
    const auto refused = [&](int error) {
        if (!isNotKeptByVolume(error))
            fail(error, destinationPath, true);
        outcome.notKept = true;
    };
    const bool ownerMatches
        = current && current->st_uid == attributes.uid && current->st_gid == attributes.gid;
    if (isRoot() && !ownerMatches && ::fchown(destination, attributes.uid, attributes.gid) != 0)
        refused(errno);
    // A change of owner may have cleared bits, so the mode is only trusted when the owner stayed.
    const bool modeMatches
        = current && (!isRoot() || ownerMatches) && (current->st_mode & 07777) == (attributes.mode & 07777);
    if (!modeMatches && ::fchmod(destination, attributes.mode & 07777) != 0)
        refused(errno);
    outcome.attributesDropped
        = copyAttributes && copyExtendedAttributes(source, destination, sourcePath, isFolder);
    const struct timespec times[2] = {toTimespec(attributes.accessed), toTimespec(attributes.modified)};
    if (::futimens(destination, times) != 0)
        refused(errno);
    return outcome;
}

// The mode and owner a new item of this user gets, for an item whose volume makes its own up.
FileAttributes withUsualModeAndOwner(FileAttributes attributes)
{
    const mode_t mask = processUmask().value_or(022);
    const mode_t usual = (attributes.isDirectory() ? 0777 : 0666) & ~mask;
    attributes.mode = (attributes.mode & S_IFMT) | usual;
    attributes.uid = ::geteuid();
    attributes.gid = ::getegid();
    return attributes;
}

// The source's attributes as its copy takes them.
FileAttributes asCopied(const FileAttributes& attributes, int folder, const QByteArray& name = {})
{
    return keepsModes(folder, name) ? attributes : withUsualModeAndOwner(attributes);
}

// A file descriptor removed from the destination folder again unless it was kept.
struct TemporaryFile
{
    FileDescriptor fd;
    int folder = -1;
    QByteArray hiddenName; // empty for an unnamed file
    bool named = false;
    ~TemporaryFile()
    {
        if (!named && !hiddenName.isEmpty())
            ::unlinkat(folder, hiddenName.constData(), 0);
    }
};

class Copier
{
public:
    Copier(const CopyOptions& options, bool sync)
        : m_options(options)
        , m_sync(sync)
    { }

    CopyResult result;

    // Copies the item `sourceName` in `sourceFolder` to `destinationName` in `destinationFolder`,
    // with its contents when `recurse`. The paths are for messages, faults and records.
    void copy(int sourceFolder, const QByteArray& sourceName, const QString& sourcePath,
        int destinationFolder, const QByteArray& destinationName, const QString& destinationPath,
        bool recurse, const QByteArray& sourceBytes)
    {
        m_sourceBytes = sourceBytes;
        if (m_options.listedAsRegularFile && !recurse
            && copyListedFile(
                sourceFolder, sourceName, sourcePath, destinationFolder, destinationName, destinationPath))
            return;
        const FileAttributes attributes
            = asCopied(statAttributesAt(sourceFolder, sourceName, false), sourceFolder, sourceName);
        if (m_options.sizeKnown)
            m_options.sizeKnown(attributes.isRegularFile() ? attributes.size : 0);
        checkDenied(sourcePath, false);
        checkDenied(destinationPath, true);
        checkCancelled(m_options.isCancelled, destinationPath);
        if (attributes.isRegularFile())
            copyFile(sourceFolder, sourceName, sourcePath, attributes, destinationFolder, destinationName,
                destinationPath);
        else if (attributes.isDirectory())
            copyFolder(sourceFolder, sourceName, sourcePath, attributes, destinationFolder, destinationName,
                destinationPath, recurse);
        else if (attributes.isSymbolicLink())
            copyLink(sourceFolder, sourceName, sourcePath, attributes, destinationFolder, destinationName,
                destinationPath);
        else
            copyNode(sourcePath, attributes, destinationFolder, destinationName, destinationPath);
        if (m_options.itemCopied)
            m_options.itemCopied(sourcePath, destinationPath);
    }

    // Gives a folder copied with deferred metadata its source's mode, owner, attributes and times.
    void finishFolder(const QString& sourcePath, const QString& destinationPath)
    {
        checkDenied(destinationPath, true);
        FileDescriptor source(
            ::open(encodedFileName(sourcePath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.isValid())
            fail(errno, sourcePath, false);
        FileDescriptor target(::open(
            encodedFileName(destinationPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.isValid())
            fail(errno, destinationPath, true);
        const FileAttributes attributes = asCopied(statAttributesAt(source.get(), {}, false), source.get());
        applyMetadata(source.get(), target.get(), sourcePath, destinationPath, attributes, true);
    }

private:
    void record(const QString& sourcePath, const QString& destinationPath, const FileAttributes& attributes,
        uint64_t destinationInode)
    {
        if (!m_options.recordEntries)
            return;
        CopiedEntry& entry = result.entries.emplace_back();
        entry.source = sourcePath;
        entry.destination = destinationPath;
        entry.sourceBytes = m_sourceBytes;
        entry.mode = attributes.mode;
        entry.sourceInode = attributes.inode;
        entry.sourceDevice = attributes.device;
        entry.destinationInode = destinationInode;
        entry.size = attributes.size;
        entry.modified = attributes.modified;
    }

    // A listed regular file opened before it is looked at: never a link (not followed), never a
    // waiting pipe (not waited for), never a device (those are not listed as files). False, with
    // nothing done, when what is there now is not a regular file: the caller looks and copies it.
    bool copyListedFile(int sourceFolder, const QByteArray& sourceName, const QString& sourcePath,
        int destinationFolder, const QByteArray& destinationName, const QString& destinationPath)
    {
        FileDescriptor source(::openat(
            sourceFolder, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!source.isValid())
            return false;
        FileAttributes attributes;
        try {
            attributes = statAttributesAt(source.get(), {}, false);
        } catch (const std::exception&) {
            return false;
        }
        if (!attributes.isRegularFile())
            return false;
        attributes = asCopied(attributes, source.get());
        if (m_options.sizeKnown)
            m_options.sizeKnown(attributes.size);
        checkDenied(sourcePath, false);
        checkDenied(destinationPath, true);
        checkCancelled(m_options.isCancelled, destinationPath);
        copyOpenedFile(source, sourcePath, attributes, attributes.size, attributes.allocatedSize,
            destinationFolder, destinationName, destinationPath);
        if (m_options.itemCopied)
            m_options.itemCopied(sourcePath, destinationPath);
        return true;
    }

    void copyFile(int sourceFolder, const QByteArray& sourceName, const QString& sourcePath,
        const FileAttributes& attributes, int destinationFolder, const QByteArray& destinationName,
        const QString& destinationPath)
    {
        FileDescriptor source(
            ::openat(sourceFolder, sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source.isValid())
            fail(errno, sourcePath, false);
        struct stat opened;
        if (::fstat(source.get(), &opened) != 0)
            fail(errno, sourcePath, false);
        if (!S_ISREG(opened.st_mode) || opened.st_ino != attributes.inode)
            throw changedWhileCopied(sourcePath);
        copyOpenedFile(source, sourcePath, attributes, uint64_t(opened.st_size),
            uint64_t(opened.st_blocks) * 512, destinationFolder, destinationName, destinationPath);
    }

    // `size` and `allocated` are the open source's length and bytes on disk.
    void copyOpenedFile(const FileDescriptor& source, const QString& sourcePath,
        const FileAttributes& attributes, uint64_t size, uint64_t allocated, int destinationFolder,
        const QByteArray& destinationName, const QString& destinationPath)
    {
        TemporaryFile target;
        target.folder = destinationFolder;
        // Made with the source's permission bits (never its set-id bits): when the folder's umask
        // and access lists leave them as they are, no chmod is needed. Nobody can open the unnamed
        // file meanwhile; the hidden name below is the source's own content and mode either way.
        const mode_t createMode = mode_t(attributes.mode & 0777);
        if (m_options.privateFolder) {
            // O_EXCL refuses an existing item before any data moves; a failed file is removed.
            target.fd.reset(::openat(destinationFolder, destinationName.constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
            if (!target.fd.isValid())
                fail(errno, destinationPath, true);
            target.hiddenName = destinationName;
        } else {
            // Refused before any data moves, so an existing item is never touched.
            if (existsAt(destinationFolder, destinationName))
                fail(EEXIST, destinationPath, true);
            target.fd.reset(::openat(destinationFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
        }
        if (!target.fd.isValid()) {
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
                fail(errno, destinationPath, true);
            for (int attempt = 0; attempt < temporaryNameAttempts && !target.fd.isValid(); ++attempt) {
                target.hiddenName = temporaryName();
                target.fd.reset(::openat(destinationFolder, target.hiddenName.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
                if (!target.fd.isValid() && errno != EEXIST)
                    fail(errno, destinationPath, true);
            }
            if (!target.fd.isValid())
                fail(EEXIST, destinationPath, true);
        }

        struct stat made
        {
        };
        if (m_options.creation && !m_options.recordEntries) {
            made.st_dev = dev_t(m_options.creation->device);
            made.st_uid = m_options.creation->uid;
            made.st_gid = m_options.creation->gid;
            made.st_mode = S_IFREG | (createMode & ~mode_t(m_options.creation->umask));
        } else if (::fstat(target.fd.get(), &made) != 0) {
            fail(errno, destinationPath, true);
        }
        copyData(source.get(), target.fd.get(), size, allocated, uint64_t(made.st_dev), sourcePath,
            destinationPath);
        applyMetadata(source.get(), target.fd.get(), sourcePath, destinationPath, attributes, false, &made);
        if (m_sync && ::fsync(target.fd.get()) != 0)
            fail(errno, destinationPath, true);

        int error = 0;
        if (m_options.privateFolder) {
            // Already under its own name.
        } else if (target.hiddenName.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(target.fd.get());
            if (::linkat(AT_FDCWD, self.constData(), destinationFolder, destinationName.constData(),
                    AT_SYMLINK_FOLLOW)
                != 0) {
                error = errno;
                // Without /proc, root can still link the descriptor itself.
                if (error == ENOENT
                    && ::linkat(
                           target.fd.get(), "", destinationFolder, destinationName.constData(), AT_EMPTY_PATH)
                        == 0)
                    error = 0;
            }
        } else {
            error
                = renameNoReplaceAt(destinationFolder, target.hiddenName, destinationFolder, destinationName);
        }
        if (error)
            fail(error, destinationPath, true);
        target.named = true;
        record(sourcePath, destinationPath, attributes, made.st_ino);
    }

    // `allocated` is the source's bytes on disk: a file that has all of its size allocated has no
    // holes to look for.
    void copyData(int source, int destination, uint64_t size, uint64_t allocated, uint64_t destinationDevice,
        const QString& sourcePath, const QString& destinationPath)
    {
        checkCancelled(m_options.isCancelled, destinationPath);
        std::optional<CopyMethod> method = forcedMethod();
        if (!method && size > 0 && !blockFaultArmed() && !cloneRefusals().refused(destinationDevice)) {
            if (::ioctl(destination, FICLONE, source) == 0) {
                result.bytes += size;
                result.method = CopyMethod::Clone;
                if (m_options.progress)
                    m_options.progress(size);
                return;
            }
            if (errno == EOPNOTSUPP || errno == ENOTTY)
                cloneRefusals().add(destinationDevice);
        }
        if (!method)
            method = CopyMethod::CopyFileRange;
        std::unique_ptr<char[]> buffer;
        const bool mayHaveHoles = allocated < size;
        uint64_t offset = 0;
        uint64_t writtenEnd = 0;
        while (offset < size) {
            off_t dataStart = off_t(offset);
            off_t dataEnd = off_t(size);
            if (mayHaveHoles) {
                dataStart = ::lseek(source, off_t(offset), SEEK_DATA);
                if (dataStart < 0) {
                    if (errno == ENXIO)
                        break; // the rest is a hole
                    dataStart = off_t(offset);
                }
                dataEnd = ::lseek(source, dataStart, SEEK_HOLE);
                if (dataEnd < 0 || uint64_t(dataEnd) > size)
                    dataEnd = off_t(size);
            }
            if (dataEnd <= dataStart)
                break;
            off_t position = dataStart;
            while (position < dataEnd) {
                blockAction();
                checkCancelled(m_options.isCancelled, destinationPath);
                if (const int error = blockFault())
                    fail(error, destinationPath, true);
                const size_t length = size_t(std::min<off_t>(dataEnd - position, off_t(blockSize)));
                ssize_t copied = -1;
                if (*method == CopyMethod::CopyFileRange) {
                    off_t in = position;
                    off_t out = position;
                    copied = ::copy_file_range(source, &in, destination, &out, length, 0);
                    if (copied < 0
                        && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
                        method = CopyMethod::ReadWrite;
                        continue;
                    }
                } else {
                    if (!buffer)
                        buffer = std::make_unique_for_overwrite<char[]>(std::min<size_t>(blockSize, size));
                    copied = ::pread(source, buffer.get(), length, position);
                    if (copied > 0) {
                        ssize_t written = 0;
                        while (written < copied) {
                            const ssize_t n = ::pwrite(destination, buffer.get() + written,
                                size_t(copied - written), position + written);
                            if (n < 0) {
                                if (errno == EINTR)
                                    continue;
                                fail(errno, destinationPath, true);
                            }
                            written += n;
                        }
                    }
                }
                if (copied < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(errno, destinationPath, true);
                }
                if (copied == 0)
                    throw changedWhileCopied(sourcePath);
                position += copied;
                writtenEnd = uint64_t(position);
                result.bytes += uint64_t(copied);
                if (m_options.progress)
                    m_options.progress(uint64_t(copied));
            }
            offset = uint64_t(dataEnd);
        }
        // A hole at the end still needs the file's full length.
        if (writtenEnd != size && ::ftruncate(destination, off_t(size)) != 0)
            fail(errno, destinationPath, true);
        // A file that went across in one block was read in one call: a shorter file would have ended
        // it early, so only a longer copy is looked at again for a source that changed meanwhile.
        struct stat after;
        if (size > blockSize && (::fstat(source, &after) != 0 || uint64_t(after.st_size) != size))
            throw changedWhileCopied(sourcePath);
        result.method = *method;
    }

    void applyMetadata(int source, int destination, const QString& sourcePath, const QString& destinationPath,
        const FileAttributes& attributes, bool isFolder, const struct stat* current = nullptr)
    {
        const MetadataOutcome outcome = applyItemMetadata(source, destination, sourcePath, destinationPath,
            attributes, isFolder, m_options.copyAttributes, current);
        result.attributesDropped = result.attributesDropped || outcome.attributesDropped;
        result.metadataNotKept = result.metadataNotKept || outcome.notKept;
    }

    void copyFolder(int sourceFolder, const QByteArray& sourceName, const QString& sourcePath,
        const FileAttributes& attributes, int destinationFolder, const QByteArray& destinationName,
        const QString& destinationPath, bool recurse)
    {
        if (::mkdirat(destinationFolder, destinationName.constData(), 0700) != 0)
            fail(errno, destinationPath, true);
        try {
            FileDescriptor target(::openat(destinationFolder, destinationName.constData(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!target.isValid())
                fail(errno, destinationPath, true);
            struct stat made;
            ::fstat(target.get(), &made);
            record(sourcePath, destinationPath, attributes, made.st_ino);
            DirectoryEnumerator entries(sourceFolder, sourceName);
            if (recurse) {
                for (const DirectoryEntry& entry : entries.readAll()) {
                    if (entry.vanished())
                        continue;
                    const QByteArray folderBytes = m_sourceBytes;
                    copy(entries.fd(), entry.name, childPath(sourcePath, entry.name), target.get(),
                        entry.name, childPath(destinationPath, entry.name), true,
                        folderBytes + '/' + entry.name);
                    m_sourceBytes = folderBytes;
                }
            }
            if (m_sync && ::fsync(target.get()) != 0)
                fail(errno, destinationPath, true);
            // A folder filled later keeps itself writable until then (copyFolderMetadata).
            if (recurse || !m_options.deferFolderMetadata)
                applyMetadata(entries.fd(), target.get(), sourcePath, destinationPath, attributes, true);
        } catch (...) {
            if (!recurse)
                ::unlinkat(destinationFolder, destinationName.constData(), AT_REMOVEDIR);
            throw;
        }
    }

    void copyLink(int sourceFolder, const QByteArray& sourceName, const QString& sourcePath,
        const FileAttributes& attributes, int destinationFolder, const QByteArray& destinationName,
        const QString& destinationPath)
    {
        const QByteArray target = readSymbolicLinkAt(sourceFolder, sourceName);
        if (::symlinkat(target.constData(), destinationFolder, destinationName.constData()) != 0)
            fail(errno, destinationPath, true);
        finishNode(attributes, destinationFolder, destinationName, destinationPath, true);
        record(sourcePath, destinationPath, attributes,
            statAttributesAt(destinationFolder, destinationName).inode);
    }

    void copyNode(const QString& sourcePath, const FileAttributes& attributes, int destinationFolder,
        const QByteArray& destinationName, const QString& destinationPath)
    {
        if (::mknodat(destinationFolder, destinationName.constData(), attributes.mode,
                dev_t(attributes.specialDevice))
            != 0)
            fail(errno, destinationPath, true);
        finishNode(attributes, destinationFolder, destinationName, destinationPath, false);
        record(sourcePath, destinationPath, attributes,
            statAttributesAt(destinationFolder, destinationName).inode);
    }

    // Owner, mode and times of an item that cannot be opened; it goes again when one fails for any
    // other reason than a volume that does not keep it.
    void finishNode(const FileAttributes& attributes, int folder, const QByteArray& name, const QString& path,
        bool isLink)
    {
        int error = 0;
        const auto refused = [&](int refusal) {
            if (isNotKeptByVolume(refusal))
                result.metadataNotKept = true;
            else
                error = refusal;
        };
        if (isRoot()
            && ::fchownat(folder, name.constData(), attributes.uid, attributes.gid, AT_SYMLINK_NOFOLLOW) != 0)
            refused(errno);
        if (!error && !isLink && ::fchmodat(folder, name.constData(), attributes.mode & 07777, 0) != 0)
            refused(errno);
        const struct timespec times[2] = {toTimespec(attributes.accessed), toTimespec(attributes.modified)};
        if (!error && ::utimensat(folder, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            refused(errno);
        if (error) {
            ::unlinkat(folder, name.constData(), 0);
            fail(error, path, true);
        }
    }

    const CopyOptions& m_options;
    bool m_sync;
    // The raw path of the item being copied.
    QByteArray m_sourceBytes;
};

bool syncFor(const CopyOptions& options, const QString& destination)
{
    switch (options.sync) {
    case SyncMode::Always:
        return true;
    case SyncMode::Never:
        return false;
    case SyncMode::Automatic:
        break;
    }
    return needsSyncedWrites(QFileInfo(destination).absolutePath());
}

// Whether the folder `destination` lies inside (or is) the folder `source`, by device and inode.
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
        if (up.st_dev == info.st_dev && up.st_ino == info.st_ino)
            return false;
        current = std::move(parent);
    }
    return false;
}

void removeAt(
    int folder, const QByteArray& name, const QString& path, const std::function<bool()>& isCancelled)
{
    checkDenied(path, true);
    checkCancelled(isCancelled, path);
    struct stat info;
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        fail(errno, path, true);
    }
    if (S_ISDIR(info.st_mode)) {
        DirectoryEnumerator entries(folder, name);
        for (const DirectoryEntry& entry : entries.readAll())
            removeAt(entries.fd(), entry.name, childPath(path, entry.name), isCancelled);
    }
    if (::unlinkat(folder, name.constData(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0
        && errno != ENOENT)
        fail(errno, path, true);
}

ItemAt placeAt(const Place& place)
{
    return {place.folder.get(), place.name, place.path};
}

void checkItemAt(const ItemAt& item)
{
    if (item.folder < 0 && item.folder != AT_FDCWD)
        fail(EBADF, item.path, true);
    if (item.name.isEmpty() || item.name == "." || item.name == ".." || item.name.contains('/')
        || item.name.contains('\0'))
        fail(EINVAL, item.path, true);
}

// The folder an item lies in, as a path the volume checks can use.
QString folderPathOf(const ItemAt& item)
{
    if (item.folder == AT_FDCWD)
        return QStringLiteral("./x");
    return QStringLiteral("/proc/self/fd/%1/x").arg(item.folder);
}

CopyResult copyTreeIn(const ItemAt& from, const ItemAt& to, const CopyOptions& options, bool sync)
{
    checkDenied(from.path, false);
    const FileAttributes attributes = statAttributesAt(from.folder, from.name, false);
    Copier copier(options, sync);
    if (!attributes.isDirectory()) {
        copier.copy(
            from.folder, from.name, from.path, to.folder, to.name, to.path, true, encodedFileName(from.path));
        return std::move(copier.result);
    }
    if (isInside(to.folder, attributes))
        fail(EINVAL, to.path, true);
    checkDenied(to.path, true);
    if (existsAt(to.folder, to.name))
        fail(EEXIST, to.path, true);
    QByteArray hidden;
    for (int attempt = 0; attempt < temporaryNameAttempts && hidden.isEmpty(); ++attempt) {
        hidden = temporaryName();
        if (existsAt(to.folder, hidden))
            hidden.clear();
    }
    if (hidden.isEmpty())
        fail(EEXIST, to.path, true);
    try {
        copier.copy(
            from.folder, from.name, from.path, to.folder, hidden, to.path, true, encodedFileName(from.path));
        if (const int error = renameNoReplaceAt(to.folder, hidden, to.folder, to.name))
            fail(error, to.path, true);
    } catch (...) {
        try {
            removeAt(to.folder, hidden, childPath(QFileInfo(to.path).path(), hidden), {});
        } catch (const SystemError& error) {
            qWarning("FileRoutines.copyTree: could not remove the unfinished copy: %s", error.what());
        }
        throw;
    }
    return std::move(copier.result);
}

// Removes the sources a move across volumes copied, deepest first, each looked up below the moved
// item's folder without following any link: a folder swapped for a link since the copy keeps what
// lies behind it. Anything that changed meanwhile stays too.
void removeCopiedSources(const ItemAt& from, MoveResult& result)
{
    const QByteArray prefix = encodedFileName(from.path);
    for (auto entry = result.copy.entries.rbegin(); entry != result.copy.entries.rend(); ++entry) {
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
            if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                result.keptSources.append(entry->source);
            continue;
        }
        struct statx now;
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

MoveResult moveIn(const ItemAt& from, const ItemAt& to, const CopyOptions& options, bool sync)
{
    const FileAttributes attributes = statAttributesAt(from.folder, from.name, false);
    if (existsAt(to.folder, to.name))
        fail(EEXIST, to.path, true);
    if (attributes.isDirectory() && isInside(to.folder, attributes))
        fail(EINVAL, to.path, true);
    MoveResult result;
    const int error = renameNoReplaceAt(from.folder, from.name, to.folder, to.name);
    if (error == 0)
        return result;
    if (error != EXDEV)
        fail(error, error == EEXIST ? to.path : from.path, true);

    result.acrossVolumes = true;
    CopyOptions recording = options;
    recording.recordEntries = true;
    result.copy = copyTreeIn(from, to, recording, sync);
    removeCopiedSources(from, result);
    if (!options.recordEntries)
        result.copy.entries.clear();
    return result;
}

bool isOnRemovableDisk(dev_t deviceNumber);

} // namespace

namespace FileRoutines {

CopyResult copyItem(const QString& source, const QString& destination, const CopyOptions& options)
{
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    Copier copier(options, syncFor(options, destination));
    copier.copy(from.folder.get(), from.name, from.path, to.folder.get(), to.name, to.path, false,
        encodedFileName(from.path));
    return std::move(copier.result);
}

std::optional<CreationRule> creationRuleOf(int folder)
{
    const std::optional<mode_t> mask = processUmask();
    struct stat info;
    if (!mask || ::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_gid != ::getegid())
        return std::nullopt;
    struct statfs volume;
    if (::fstatfs(folder, &volume) != 0)
        return std::nullopt;
    // Volumes that give a new file the mode asked for less the mask, and the creator as its owner.
    switch (volume.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        break;
    default:
        return std::nullopt;
    }
    // A default access list gives new files their modes instead of the mask.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    if (::getxattr(self.constData(), "system.posix_acl_default", nullptr, 0) >= 0
        || (errno != ENODATA && errno != ENOTSUP))
        return std::nullopt;
    return CreationRule {uint64_t(info.st_dev), ::geteuid(), ::getegid(), *mask};
}

CopyResult copyItemAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options)
{
    checkItemAt(source);
    checkItemAt(destination);
    // The folder's volume is only looked at when the caller left syncing to it, and the source's
    // bytes are only kept for a record: a run of small files pays for neither.
    const bool sync = options.sync == SyncMode::Automatic ? syncFor(options, folderPathOf(destination))
                                                          : options.sync == SyncMode::Always;
    Copier copier(options, sync);
    copier.copy(source.folder, source.name, source.path, destination.folder, destination.name,
        destination.path, false, options.recordEntries ? encodedFileName(source.path) : QByteArray());
    return std::move(copier.result);
}

CopyResult copyFolderMetadata(const QString& source, const QString& destination, const CopyOptions& options)
{
    Copier copier(options, false);
    copier.finishFolder(source, destination);
    return std::move(copier.result);
}

CopyResult copyTree(const QString& source, const QString& destination, const CopyOptions& options)
{
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    return copyTreeIn(placeAt(from), placeAt(to), options, syncFor(options, destination));
}

CopyResult copyTreeAt(const ItemAt& source, const ItemAt& destination, const CopyOptions& options)
{
    checkItemAt(source);
    checkItemAt(destination);
    return copyTreeIn(source, destination, options, syncFor(options, folderPathOf(destination)));
}

void renameNoReplace(const QString& source, const QString& destination)
{
    checkDenied(source, true);
    checkDenied(destination, true);
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    if (const int error = ::renameNoReplaceAt(from.folder.get(), from.name, to.folder.get(), to.name))
        fail(error, error == EEXIST ? to.path : from.path, true);
}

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

FileDescriptor openFolderWithoutLinks(int base, const QByteArray& path)
{
    struct open_how how
    {
    };
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return FileDescriptor(int(::syscall(SYS_openat2, base, path.constData(), &how, sizeof how)));
}

namespace {

// Writes all of `contents` to `fd`; the error number of the write that failed (an injected fault
// included), else 0.
int writeWhole(int fd, const QByteArray& contents)
{
    qsizetype written = 0;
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
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail(errno, path, true);
    int error = writeWhole(fd, contents);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(encoded.constData());
        fail(error, path, true);
    }
}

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
    if (!place.exists)
        fail(ENOENT, path, true);
    const QString& target = place.path;
    const QString staging = temporarySiblingPath(target);
    CopyOptions options;
    options.sync = SyncMode::Never;
    copyItem(target, staging, options);
    const QByteArray encoded = encodedFileName(staging);
    int error = 0;
    const int fd = ::open(encoded.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        error = writeWhole(fd, contents);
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

bool mountKeepsModes(const QString& fileSystemType, const QString& options, const QString& pathBelowMount)
{
    if (fileSystemType == u"fuse.gvfsd-fuse") {
        // One bridge for every share, each in a folder named after its mount spec.
        const QString share = pathBelowMount.section(u'/', 0, 0, QString::SectionSkipEmpty);
        return share.startsWith(u"sftp:") || share.startsWith(u"nfs:");
    }
    if (fileSystemType == u"cifs" || fileSystemType == u"smb3" || fileSystemType == u"smbfs") {
        const QStringList given = options.split(u',');
        return given.contains(u"unix") || given.contains(u"posix") || given.contains(u"cifsacl")
            || given.contains(u"modefromsid");
    }
    return true;
}

namespace {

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
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 6 || separator < 6 || separator + 3 >= fields.size() || fields[2] != device)
            continue;
        const QByteArray point = unescapedMountField(fields[4]);
        const bool inside = path == point || point == "/" || path.startsWith(point + '/');
        if (!inside || point.size() < mountPoint.size())
            continue;
        mountPoint = point;
        type = QString::fromUtf8(fields[separator + 1]);
        options = QString::fromUtf8(fields[5] + ',' + fields[separator + 3]);
    }
    if (type.isEmpty())
        return true;
    QByteArray below = path.mid(mountPoint == "/" ? 1 : mountPoint.size() + 1);
    if (!name.isEmpty())
        below += below.isEmpty() ? name : '/' + name;
    return mountKeepsModes(type, options, decodedFileName(below));
}

} // namespace FileRoutines

namespace {

bool isOnRemovableDisk(dev_t deviceNumber)
{
    // A partition's disk says whether it is removable; a USB disk that does not say so sits below a USB bus.
    QString device
        = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(deviceNumber)).arg(minor(deviceNumber)))
              .canonicalFilePath();
    if (device.isEmpty())
        return false;
    if (device.contains(QLatin1String("/usb")))
        return true;
    for (int level = 0; level < 2 && !device.isEmpty(); ++level) {
        QFile removable(device + QStringLiteral("/removable"));
        if (removable.open(QIODevice::ReadOnly))
            return removable.readAll().trimmed() == "1";
        device = QFileInfo(device).path();
    }
    return false;
}

} // namespace

namespace FileRoutines {

QString temporarySiblingPath(const QString& path)
{
    return QFileInfo(path).path() + QLatin1Char('/') + QString::fromLatin1(temporaryName());
}

FileDescriptor openFileForReading(const QString& path)
{
    checkDenied(path, false);
    openAction();
    FileDescriptor file(
        ::open(encodedFileName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isValid())
        fail(errno, path, false);
    return file;
}

struct SmallFileBatchCopier::Ring
{
    io_uring ring {};
    // The entries queued and not yet completed, in the order they were queued.
    std::vector<uint64_t> pending;
};

SmallFileBatchCopier* SmallFileBatchCopier::forThisThread()
{
    // A kernel that refuses (ENOSYS, or EPERM where io_uring is turned off) is asked once per process.
    static std::atomic<bool> refusedByKernel {false};
    if (refusedByKernel.load(std::memory_order_relaxed)
        || qEnvironmentVariableIntValue("ARVENZO_NO_IO_URING") == 1)
        return nullptr;
    thread_local std::unique_ptr<SmallFileBatchCopier> copier;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        auto made = std::unique_ptr<SmallFileBatchCopier>(new SmallFileBatchCopier);
        made->m_ring = std::make_unique<Ring>();
        if (io_uring_queue_init(unsigned(batchSize * 4), &made->m_ring->ring, 0) == 0) {
            made->m_ring->pending.reserve(batchSize * 2);
            copier = std::move(made);
        } else {
            made->m_ring.reset();
            refusedByKernel = true;
        }
    }
    // A ring given up after a failure leaves this thread's files to the usual way.
    return copier && copier->m_ring ? copier.get() : nullptr;
}

SmallFileBatchCopier::~SmallFileBatchCopier()
{
    if (m_ring)
        io_uring_queue_exit(&m_ring->ring);
}

namespace {

// One file of a batch as it goes through the steps.
struct BatchFile
{
    int source = -1;
    int destination = -1;
    int openResult = 0;
    struct statx opened
    {
    };
    // Descriptors handed to the ring to close, until it says they are closed.
    int closingSource = -1;
    int closingDestination = -1;
    // The destination's close: a failed one (a network volume's late write error) fails the file.
    int closeResult = 0;
};

// The steps' calls are told apart by the completion's data: the file's index and the step.
enum class BatchStep : uint64_t { Open, CloseSource, CloseDestination };

uint64_t stepData(size_t index, BatchStep step)
{
    return uint64_t(index) << 4 | uint64_t(step);
}

std::atomic<int> ringWaitsLeft {0};
std::atomic<int> batchClosesLeft {0};
std::atomic<int> batchCloseErrno {0};

// Counts down an injected fault; true when it falls due now.
bool faultDue(std::atomic<int>& left)
{
    if (left.load(std::memory_order_relaxed) <= 0)
        return false;
    return left.fetch_sub(1) == 1;
}

void takeCompletion(std::vector<BatchFile>& files, uint64_t data, int result)
{
    BatchFile& file = files[size_t(data >> 4)];
    switch (BatchStep(data & 15)) {
    case BatchStep::Open:
        file.openResult = result;
        file.source = result >= 0 ? result : -1;
        break;
    case BatchStep::CloseSource:
        file.closingSource = -1;
        break;
    case BatchStep::CloseDestination:
        file.closingDestination = -1;
        if (faultDue(batchClosesLeft))
            result = -batchCloseErrno.load();
        file.closeResult = result;
        break;
    }
}

// Waits for one completion and gives it to its file; false when the ring failed.
bool takeNext(io_uring& ring, std::vector<BatchFile>& files, std::vector<uint64_t>& pending)
{
    io_uring_cqe* done = nullptr;
    int waited;
    do
        waited = io_uring_wait_cqe(&ring, &done);
    while (waited == -EINTR);
    if (waited < 0)
        return false;
    const uint64_t data = done->user_data;
    const int result = done->res;
    io_uring_cqe_seen(&ring, done);
    // Only this batch's entries are waited for; anything else is no file of it.
    const auto found = std::find(pending.begin(), pending.end(), data);
    if (found == pending.end())
        return true;
    pending.erase(found);
    takeCompletion(files, data, result);
    return true;
}

io_uring_sqe* nextEntry(io_uring& ring)
{
    io_uring_sqe* entry = io_uring_get_sqe(&ring);
    if (!entry) {
        io_uring_submit(&ring);
        entry = io_uring_get_sqe(&ring);
    }
    return entry;
}

enum class RingOutcome {
    Done,
    // Every descriptor the batch's entries opened or closed is accounted for; the ring may go on.
    Failed,
    // As Failed, but the ring holds entries it never took or stopped answering: it must go.
    Broken,
};

// Submits the queued entries and gives each completion to its file.
RingOutcome runSteps(io_uring& ring, std::vector<uint64_t>& pending, std::vector<BatchFile>& files)
{
    if (pending.empty())
        return RingOutcome::Done;
    int submitted;
    do
        submitted = io_uring_submit_and_wait(&ring, unsigned(pending.size()));
    while (submitted == -EINTR);
    // Entries the kernel did not take are the last ones queued; nothing of theirs has run.
    const size_t notTaken = std::min<size_t>(io_uring_sq_ready(&ring), pending.size());
    bool failed = submitted < 0 || notTaken > 0;
    while (!failed && !pending.empty())
        failed = faultDue(ringWaitsLeft) || !takeNext(ring, files, pending);
    if (!failed)
        return RingOutcome::Done;
    // What the kernel took still completes: each descriptor it opens or closes is seen to.
    const std::vector<uint64_t> unsubmitted(pending.end() - ptrdiff_t(notTaken), pending.end());
    pending.resize(pending.size() - notTaken);
    bool drained = true;
    while (drained && !pending.empty())
        drained = takeNext(ring, files, pending);
    for (const uint64_t data : unsubmitted) {
        BatchFile& file = files[size_t(data >> 4)];
        if (BatchStep(data & 15) == BatchStep::CloseSource) {
            ::close(std::exchange(file.closingSource, -1));
        } else if (BatchStep(data & 15) == BatchStep::CloseDestination) {
            const int closed = ::close(std::exchange(file.closingDestination, -1));
            file.closeResult = closed == 0 ? 0 : -errno;
        }
    }
    return unsubmitted.empty() && drained ? RingOutcome::Failed : RingOutcome::Broken;
}

} // namespace

std::vector<std::optional<uint64_t>> SmallFileBatchCopier::copy(int sourceFolder, int destinationFolder,
    const std::vector<QByteArray>& names, const CreationRule& rule, bool copyAttributes)
{
    std::vector<std::optional<uint64_t>> copied(names.size());
    // Injected faults are met file by file, where the tests expect them.
    if (faultsArmed.load(std::memory_order_relaxed) || names.empty() || names.size() > batchSize || !m_ring)
        return copied;
    io_uring& ring = m_ring->ring;
    std::vector<BatchFile> files(names.size());
    const auto queue = [&](size_t index, BatchStep step) {
        io_uring_sqe* entry = nextEntry(ring);
        io_uring_sqe_set_data64(entry, stepData(index, step));
        m_ring->pending.push_back(stepData(index, step));
        return entry;
    };
    // A ring that stopped answering, or holds entries it never took, is not used again.
    const auto run = [&] {
        const RingOutcome outcome = runSteps(ring, m_ring->pending, files);
        if (outcome == RingOutcome::Broken) {
            io_uring_queue_exit(&ring);
            m_ring.reset();
        }
        return outcome == RingOutcome::Done;
    };
    // What a file that is not plain leaves: nothing under its name, no descriptor open.
    const auto giveUp = [&](BatchFile& file, size_t index) {
        if (file.destination >= 0) {
            ::close(file.destination);
            ::unlinkat(destinationFolder, names[index].constData(), 0);
            file.destination = -1;
        }
        if (file.source >= 0) {
            ::close(file.source);
            file.source = -1;
        }
    };

    // Only opens without creation and closes go through the ring, calls the kernel carries out at
    // once; looks, creations and ext4's buffered writes would go to its worker threads, whose
    // switches cost more than the calls themselves, so they stay calls of this thread.
    for (size_t i = 0; i < names.size(); ++i)
        io_uring_prep_openat(queue(i, BatchStep::Open), sourceFolder, names[i].constData(),
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    // A ring that fails here leaves every file of the batch to the usual way.
    if (!run()) {
        for (size_t i = 0; i < files.size(); ++i)
            giveUp(files[i], i);
        return copied;
    }

    std::unique_ptr<char[]> buffer;
    bool rangeRefused = false;
    const bool sourceKeepsModes = keepsModes(sourceFolder);
    // Data by copy_file_range, or read and write where the volumes refuse it; a file shorter than
    // its look said goes the usual way.
    const auto copyData = [&](const BatchFile& file) {
        const size_t size = size_t(file.opened.stx_size);
        if (size == 0)
            return true;
        if (!rangeRefused) {
            off_t in = 0;
            off_t out = 0;
            const ssize_t moved = ::copy_file_range(file.source, &in, file.destination, &out, size, 0);
            if (moved >= 0 || (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS))
                return moved == ssize_t(size);
            rangeRefused = true;
        }
        if (!buffer)
            buffer = std::make_unique_for_overwrite<char[]>(maximumSize);
        return ::pread(file.source, buffer.get(), size, 0) == ssize_t(size)
            && ::pwrite(file.destination, buffer.get(), size, 0) == ssize_t(size);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        BatchFile& file = files[i];
        if (file.openResult < 0
            || ::statx(file.source, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &file.opened) != 0
            || !S_ISREG(file.opened.stx_mode) || file.opened.stx_size > maximumSize) {
            giveUp(file, i);
            continue;
        }
        FileAttributes attributes;
        attributes.mode = file.opened.stx_mode;
        attributes.uid = file.opened.stx_uid;
        attributes.gid = file.opened.stx_gid;
        if (!sourceKeepsModes)
            attributes = withUsualModeAndOwner(attributes);
        // Made with the source's permission bits (never its set-id bits), as a single copy makes it.
        const mode_t createMode = mode_t(attributes.mode & 0777);
        file.destination = ::openat(destinationFolder, names[i].constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (file.destination < 0) {
            giveUp(file, i);
            continue;
        }
        bool done = copyData(file);
        if (done) {
            // The file as the folder's rule made it, so that an owner or mode it has is not set again.
            struct stat made
            {
            };
            made.st_uid = rule.uid;
            made.st_gid = rule.gid;
            made.st_mode = S_IFREG | (createMode & ~mode_t(rule.umask));
            attributes.accessed = FileTime(std::chrono::seconds(file.opened.stx_atime.tv_sec)
                + std::chrono::nanoseconds(file.opened.stx_atime.tv_nsec));
            attributes.modified = FileTime(std::chrono::seconds(file.opened.stx_mtime.tv_sec)
                + std::chrono::nanoseconds(file.opened.stx_mtime.tv_nsec));
            try {
                // A destination that drops anything is left to the usual way, which says so.
                const MetadataOutcome outcome = applyItemMetadata(
                    file.source, file.destination, {}, {}, attributes, false, copyAttributes, &made);
                done = !outcome.attributesDropped && !outcome.notKept;
            } catch (const std::exception&) {
                done = false;
            }
        }
        if (!done) {
            giveUp(file, i);
            continue;
        }
        io_uring_prep_close(queue(i, BatchStep::CloseSource), file.source);
        io_uring_prep_close(queue(i, BatchStep::CloseDestination), file.destination);
        file.closingSource = std::exchange(file.source, -1);
        file.closingDestination = std::exchange(file.destination, -1);
        copied[i] = file.opened.stx_size;
    }
    run();
    // A file is done once its descriptor closed without an error; one whose close failed, or was
    // never seen to end, is removed and goes the usual way.
    for (size_t i = 0; i < files.size(); ++i) {
        if (copied[i] && (files[i].closeResult < 0 || files[i].closingDestination >= 0)) {
            ::unlinkat(destinationFolder, names[i].constData(), 0);
            copied[i].reset();
        }
    }
    return copied;
}
} // namespace FileRoutines

namespace FileFaults {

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

void deny(const QString& pathPrefix, int errnoValue)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.denied.emplace_back(pathPrefix, errnoValue);
    faultsArmed = true;
}

void forceMethod(std::optional<CopyMethod> method)
{
    FaultState& state = faults();
    std::lock_guard lock(state.mutex);
    state.method = method;
    faultsArmed = true;
}

void failRingWait(int waitNumber)
{
    ringWaitsLeft = waitNumber;
}

void failBatchClose(int closeNumber, int errnoValue)
{
    batchCloseErrno = errnoValue;
    batchClosesLeft = closeNumber;
}

void reset()
{
    ringWaitsLeft = 0;
    batchClosesLeft = 0;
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
