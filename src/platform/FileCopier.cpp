/*
 * Copies files, folders, links and special nodes through folder descriptors and names, then gives
 * the copy its mode, owner, user attributes, access lists and times. The public functions set up
 * one Copier, whose copy() picks a routine by item type and gathers bytes, records and dropped
 * metadata in result. File data goes by clone where possible, else by copy_file_range or plain
 * reads and writes, into a file that, outside a private folder, takes its final name only when
 * complete. A folder tree is built by copyTreeIn under a hidden name and renamed at the end.
 */
#include "platform/FileRoutines.h"

#include "platform/FileRoutinesShared.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

#include <acl/libacl.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FileRoutines;
using namespace FileRoutines::detail;

// As in FileRoutines.cpp, what is private to this file lies inside the shared namespace.
namespace FileRoutines::detail {

namespace {

constexpr size_t blockSize = 1 << 20;
constexpr int temporaryNameAttempts = 16;

SystemError changedWhileCopied(const QString& path)
{
    return SystemError(SystemError::cocoaDomain, SystemError::FileReadUnknown,
        QStringLiteral("The file “%1” changed while it was being copied.").arg(QFileInfo(path).fileName()),
        path, EIO);
}

// Devices whose file system has answered that it cannot clone at all: their copies go straight to
// copy_file_range (which clones by itself where the kernel can) instead of asking again per file.
class CloneRefusals
{
public:
    // Slots hold the device number plus one, so that a zero slot means empty and device 0 can
    // still be stored, as 1. Relaxed order is enough because a slot is complete in itself, and a
    // missed one costs only another refused clone request.
    bool refused(uint64_t device) const
    {
        for (const std::atomic<uint64_t>& slot : m_devices)
            if (slot.load(std::memory_order_relaxed) == device + 1)
                return true;
        return false;
    }
    // Takes the slots in turn: the index runs from 0 to 7 and the ninth refusal overwrites the
    // first slot. Two threads that add the same device fill two slots, which only forces an older
    // entry out earlier.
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

// Owns a list from libacl, which must be released with acl_free. A null list means it could not be
// read, and the copying code passes over it.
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
    // Becomes true when the volume does not keep an attribute or list, and is what the function
    // returns; other refusals throw through fail.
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
            // Asking with no buffer gives the size. An attribute removed since the listing is
            // skipped here or at the read below, not treated as a failed copy.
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
    // acl_equiv_mode gives 1 when the list says more than the permission bits can, such as an
    // entry for a named user. A plain list is left out, since applyItemMetadata has already seen
    // to the mode.
    if (access.acl && acl_equiv_mode(access.acl, nullptr) == 1 && acl_set_fd(destination, access.acl) != 0) {
        if (isNotKeptByVolume(errno))
            dropped = true;
        else
            fail(errno, sourcePath, true);
    }
    // Only folders have a default list, the one that new items inside them inherit. libacl reads
    // and sets it by path, so the open descriptors are named through /proc/self/fd.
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

// Rounds down, so that the nanoseconds stay positive for times before the epoch: a quarter of a
// second before it becomes -1 second plus three quarters, where cutting toward zero would give a
// negative rest that futimens refuses.
struct timespec toTimespec(FileTime time)
{
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {seconds.count(), long((since - seconds).count())};
}

} // namespace

// Goes through owner, mode, attributes and times in that order: a chown can clear set-id bits, so
// the mode comes after it. `current` is what the destination is known to have already; with null,
// neither owner nor mode is taken as matching. A refusal that only means the volume does not keep
// something is noted in the outcome, any other throws.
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
    // A source with mode 04755 is created as 0755, so the comparison over all twelve bits fails
    // and the set-id bit is added here, after the data is written.
    if (!modeMatches && ::fchmod(destination, attributes.mode & 07777) != 0)
        refused(errno);
    outcome.attributesDropped
        = copyAttributes && copyExtendedAttributes(source, destination, sourcePath, isFolder);
    const struct timespec times[2] = {toTimespec(attributes.accessed), toTimespec(attributes.modified)};
    if (::futimens(destination, times) != 0)
        refused(errno);
    return outcome;
}

// Keeps the file type bits and replaces the rest as if this process had newly made the item: with
// mask 022 a file gets 0666 less the mask, 0644, and a folder 0755. When the mask cannot be told,
// 022 is assumed.
FileAttributes withUsualModeAndOwner(FileAttributes attributes)
{
    const mode_t mask = processUmask().value_or(022);
    const mode_t usual = (attributes.isDirectory() ? 0777 : 0666) & ~mask;
    attributes.mode = (attributes.mode & S_IFMT) | usual;
    attributes.uid = ::geteuid();
    attributes.gid = ::getegid();
    return attributes;
}

namespace {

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
    // Set once the file is complete under its final name, which turns off the removal in the
    // destructor.
    bool named = false;
    // An unnamed file needs no removal: it is gone when its descriptor closes.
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
        // Links, folders and nodes count as 0 bytes, matching the progress calls, which report
        // file data only.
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
        // Both opens refuse a symbolic link or anything else that is not a folder, so that the
        // metadata cannot land on a link's target.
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
        // The name was looked at before it was opened and may have been given to another file in
        // between; a different inode or type shows that.
        if (!S_ISREG(opened.st_mode) || opened.st_ino != attributes.inode)
            throw changedWhileCopied(sourcePath);
        // The length is taken from the open file, since it may have changed after the lookup.
        // st_blocks counts units of 512 bytes, whatever the block size of the volume.
        copyOpenedFile(source, sourcePath, attributes, uint64_t(opened.st_size),
            uint64_t(opened.st_blocks) * 512, destinationFolder, destinationName, destinationPath);
    }

    // `size` and `allocated` are the open source's length and bytes on disk.
    void copyOpenedFile(const FileDescriptor& source, const QString& sourcePath,
        const FileAttributes& attributes, uint64_t size, uint64_t allocated, int destinationFolder,
        const QByteArray& destinationName, const QString& destinationPath)
    {
        // The order below matters: data, then metadata, then sync, then the final name, so that
        // outside a private folder a file seen under its destination name is complete.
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
            // From here the guard's removal applies to the destination name itself, which O_EXCL
            // has shown to be this copy's own file.
            target.hiddenName = destinationName;
        } else {
            // Refused before any data moves, so an existing item is never touched.
            if (existsAt(destinationFolder, destinationName))
                fail(EEXIST, destinationPath, true);
            target.fd.reset(::openat(destinationFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
        }
        if (!target.fd.isValid()) {
            // Only the O_TMPFILE attempt can arrive here without a descriptor. These errors are
            // how a volume or kernel without unnamed files answers, and the copy then goes into a
            // file with a hidden name; other errors end it.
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
        // The creation rule foretells what fstat would say and spares the call: asked for 0664
        // under mask 022, the file has 0644, so applyItemMetadata sees the difference and sets the
        // mode. Records need the real inode, which the rule cannot give, so they go through fstat.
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
        // Handing over `made` lets the owner and mode calls be skipped when creation has already
        // given the right ones. This comes after the data because writing moves the modified time
        // and can clear set-id bits.
        applyMetadata(source.get(), target.fd.get(), sourcePath, destinationPath, attributes, false, &made);
        if (m_sync && ::fsync(target.fd.get()) != 0)
            fail(errno, destinationPath, true);

        int error = 0;
        if (m_options.privateFolder) {
            // Already under its own name.
        } else if (target.hiddenName.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(target.fd.get());
            // linkat fails with EEXIST when an item has taken the name since the check above, so
            // nothing is replaced. The /proc entry is a link to the open file and must be
            // followed, hence AT_SYMLINK_FOLLOW.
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
        // Cloning shares the source's blocks in one call, so there would be no block steps for an
        // armed fault to hit, and a forced method must be kept to. An empty file has no blocks to
        // share.
        if (!method && size > 0 && !blockFaultArmed() && !cloneRefusals().refused(destinationDevice)) {
            if (::ioctl(destination, FICLONE, source) == 0) {
                result.bytes += size;
                result.method = CopyMethod::Clone;
                if (m_options.progress)
                    m_options.progress(size);
                return;
            }
            // These two say that the volume cannot clone at all and are remembered for it. Others,
            // such as EXDEV for a source on another volume, concern this pair of files and leave
            // cloning open for the next.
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
                // For a file of 1 MiB with data in its first 4096 bytes only, the first round
                // copies 0 to 4096; the second asks from 4096 on, gets ENXIO and stops, and
                // ftruncate then gives the full length.
                dataStart = ::lseek(source, off_t(offset), SEEK_DATA);
                if (dataStart < 0) {
                    if (errno == ENXIO)
                        break; // the rest is a hole
                    // Other errors mean that the volume cannot tell, so what is left counts as
                    // data from here on.
                    dataStart = off_t(offset);
                }
                dataEnd = ::lseek(source, dataStart, SEEK_HOLE);
                // The range is held to the size measured at the start, so bytes appended meanwhile
                // are not copied. Data that begins beyond that size gives an empty range, which
                // ends the loop.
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
                    // Explicit offsets keep the files' own positions out of it, since the seeks
                    // above move the source's. Equal offsets on both sides leave the holes where
                    // they were.
                    off_t in = position;
                    off_t out = position;
                    copied = ::copy_file_range(source, &in, destination, &out, length, 0);
                    if (copied < 0
                        && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
                        // The kernel or this pair of volumes does not offer the call. It copied
                        // nothing, so the same position is tried again by read and write, which
                        // then also serves the rest of the file.
                        method = CopyMethod::ReadWrite;
                        continue;
                    }
                } else {
                    if (!buffer)
                        buffer = std::make_unique_for_overwrite<char[]>(std::min<size_t>(blockSize, size));
                    copied = ::pread(source, buffer.get(), length, position);
                    if (copied > 0) {
                        ssize_t written = 0;
                        // pwrite may take less than asked, so the rest is offered again: 100 of
                        // 300 bytes written leaves 200 to go, from position + 100.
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
                // The source ended before dataEnd, so it became shorter than its measured size.
                // Going on would repeat the same empty read for ever.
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
        // Made with access for its owner only, whatever the source's mode: a source with 0555
        // would otherwise give a folder that cannot be filled. mkdirat also refuses an existing
        // item.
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
                    // copy() overwrites m_sourceBytes with the path of the item it is given, so
                    // the folder's own path is kept aside and put back for the next entry to build
                    // on.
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
            // A single folder is removed here while still empty. Within a tree it may hold
            // finished items, so removal is left to copyTreeIn, which clears the whole hidden
            // folder.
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
        // The type bits in the mode tell mknodat whether to make a pipe, a socket or a device; the
        // device number counts for devices only. The umask may take permission bits away, which
        // finishNode puts back.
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
        // fchmodat with no flags would follow a link and change its target, so links are left out.
        // It comes after the chown, which may clear set-id bits.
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

} // namespace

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

CopyResult copyTreeIn(const ItemAt& from, const ItemAt& to, const CopyOptions& options, bool sync)
{
    checkDenied(from.path, false);
    const FileAttributes attributes = statAttributesAt(from.folder, from.name, false);
    Copier copier(options, sync);
    // Anything but a folder needs no hidden stage here: copyOpenedFile sees to files itself, and a
    // link or node is made in one step.
    if (!attributes.isDirectory()) {
        copier.copy(
            from.folder, from.name, from.path, to.folder, to.name, to.path, true, encodedFileName(from.path));
        return std::move(copier.result);
    }
    // Copying a folder into itself would keep finding the copy among the entries still to be
    // copied.
    if (isInside(to.folder, attributes))
        fail(EINVAL, to.path, true);
    checkDenied(to.path, true);
    // An early answer before any copying; the rename at the end refuses as well if an item takes
    // the name meanwhile.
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
        // A failed clean-up is logged and not thrown, so that the caller learns of the error that
        // stopped the copy.
        try {
            removeAt(to.folder, hidden, childPath(QFileInfo(to.path).path(), hidden), {});
        } catch (const SystemError& error) {
            qWarning("FileRoutines.copyTree: could not remove the unfinished copy: %s", error.what());
        }
        throw;
    }
    return std::move(copier.result);
}

} // namespace FileRoutines::detail

namespace FileRoutines {

// Copies one item without its contents: a folder comes out empty, with its metadata unless
// deferFolderMetadata leaves that to copyFolderMetadata. The two Place objects must live until
// copy() returns, since it works on their descriptors.
CopyResult copyItem(const QString& source, const QString& destination, const CopyOptions& options)
{
    const Place from = placeOf(source);
    const Place to = placeOf(destination);
    Copier copier(options, syncFor(options, destination));
    copier.copy(from.folder.get(), from.name, from.path, to.folder.get(), to.name, to.path, false,
        encodedFileName(from.path));
    return std::move(copier.result);
}

// Says what a new file in `folder` will look like, so that copyOpenedFile can skip fstat. It
// answers only when every check below agrees; with no rule the copy asks the file itself.
std::optional<CreationRule> creationRuleOf(int folder)
{
    const std::optional<mode_t> mask = processUmask();
    struct stat info;
    // A folder with the set-group-ID bit gives new files its own group, while others give the
    // process's; requiring the two to be equal makes the answer the same for both.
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
    // Only ENODATA and ENOTSUP mean that there is no such list. Zero or more means one exists, and
    // any other error leaves the question open, so the rule is withheld.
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

// To be called once a folder made with deferFolderMetadata has been filled: adding entries changes
// its modified time, and a source mode without write permission could have kept them out. It never
// syncs, whatever options.sync says.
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

} // namespace FileRoutines
