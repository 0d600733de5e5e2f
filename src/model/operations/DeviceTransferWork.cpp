// Copies and moves between this computer and a connected iOS device.
#include "model/operations/DeviceTransferWork.h"

#include "model/operations/CopyErrorDesk.h"
#include "model/operations/CopyMoveWork.h"

#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/DeviceTemporaryCopies.h"
#include "model/devices/IDeviceManager.h"
#include "model/operations/CopyRun.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/Queue.h"
#include "model/utilities/MyError.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Bytes moved per request: a device answers each request in turn, so larger blocks mean fewer
// round trips without holding much memory.
constexpr qint64 deviceBlockSize = 1 << 20;

QString notFileOrFolderText(const QString& path)
{
    return operationText("“%1” was not copied: it is neither a file nor a folder.")
        .arg(QFileInfo(path).fileName());
}

// The modification time a device gives as decimal nanoseconds since 1970 ("st_mtime").
std::optional<uint64_t> deviceModificationTime(const AfcAttributes& attributes)
{
    bool ok = false;
    const uint64_t nanoseconds = attributes.value(QStringLiteral("st_mtime")).toULongLong(&ok);
    return ok ? std::optional(nanoseconds) : std::nullopt;
}

// Reads a file's blocks on a thread of its own, a block or two ahead of the caller, which writes
// them meanwhile: the reading side and the writing side (a device and this computer's disk, or
// the two directions of a device's link) work at the same time.
class BlockReadAhead
{
public:
    // `read` gives the next block, empty at the end, or throws; called on the pipe's thread only.
    explicit BlockReadAhead(std::function<QByteArray()> read)
        : m_read(std::move(read))
        , m_thread([this] { run(); })
    { }
    ~BlockReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    // The next block; empty at the end. A failure of the read is thrown here.
    QByteArray next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_ended; });
        if (m_blocks.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return {};
        }
        QByteArray block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_changed.notify_all();
        return block;
    }

private:
    // Blocks read but not yet taken: memory stays bounded by a few blocks.
    static constexpr size_t depth = 2;

    void run()
    {
        try {
            for (;;) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_blocks.size() < depth || m_stopped; });
                    if (m_stopped)
                        return;
                }
                QByteArray block = m_read();
                std::lock_guard lock(m_mutex);
                if (block.isEmpty())
                    m_ended = true;
                else
                    m_blocks.push_back(std::move(block));
                m_changed.notify_all();
                if (m_ended)
                    return;
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_ended = true;
            m_changed.notify_all();
        }
    }

    std::function<QByteArray()> m_read;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_blocks;
    std::exception_ptr m_failure;
    bool m_ended = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// The next block of a local file: up to `deviceBlockSize` bytes, empty at its end.
QByteArray readLocalBlock(int descriptor, const QString& path)
{
    QByteArray block(deviceBlockSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(descriptor, block.data(), size_t(block.size()));
        if (got >= 0) {
            block.truncate(qsizetype(got));
            return block;
        }
        if (errno != EINTR)
            throw SystemError::file(errno, path, false);
    }
}

void writeLocalBlock(int descriptor, const QByteArray& bytes, const QString& path)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t put = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::file(errno, path, true);
        }
        written += qsizetype(put);
    }
}

// One copy between the computer and a device, item by item, with progress and cancellation. A
// failing item below the top is put to the user and skipped or retried alone, as in a local copy.
struct DeviceTransfer
{
    OperationRun& operation;
    AfcClient& afc;
    // The device's UDID, the item's top on either side and the top it is built under.
    QString udid;
    QUrl source;
    QUrl destination;
    QString sourceTop;
    QString stagingTop;
    bool quiet;
    // What was copied, parents before children: the sources a move may remove.
    std::vector<FileRoutines::CopiedEntry> localSources;
    QStringList deviceSources;
    QStringList deviceFolders;
    // Bytes copied so far, of every file of the item.
    uint64_t copied = 0;

    void checkCancelled(const QString& path) const
    {
        if (operation.isCancelled)
            throw SystemError::file(ECANCELED, path, true);
    }

    void addBytes(uint64_t bytes)
    {
        copied += bytes;
        if (!quiet)
            CopyMoveWork(operation).copyWithProgressQueue(source, copied);
    }

    // One file's bytes, block by block, from `read` (empty at the end) to `write`; `path` names the
    // file in a cancellation. A file of more than one block is read ahead while it is written.
    void moveBlocks(uint64_t size, const std::function<QByteArray()>& read,
        const std::function<void(const QByteArray&)>& write, const QString& path)
    {
        std::optional<BlockReadAhead> ahead;
        if (size > uint64_t(deviceBlockSize))
            ahead.emplace(read);
        for (;;) {
            checkCancelled(path);
            const QByteArray block = ahead ? ahead->next() : read();
            if (block.isEmpty())
                return;
            write(block);
            addBytes(uint64_t(block.size()));
        }
    }

    // The address of an item below the top on one side, for the questions about it.
    QUrl urlOf(const QString& path, bool onDevice, const QUrl& top, const QString& topPath) const
    {
        const QString below = path.mid(topPath.size());
        if (!onDevice)
            return localFileURL(QDir::cleanPath(localFilePath(top)) + below);
        return deviceEntryURL(udid, devicePathOf(top) + below).value_or(top);
    }

    // The children of a folder, one at a time: each failure is asked about and settled for that
    // child; a device that went away ends the folder, since every further child would fail too.
    // Whether it went is asked only after a failure: the device list answers on its own queue.
    template <typename CopyChild>
    Success eachChild(const QStringList& names, const QString& fromFolder, const QString& toFolder,
        bool fromDevice, bool toDevice, CopyChild copyChild)
    {
        if (names.isEmpty())
            return Success::success;
        Success result = Success::ignore;
        for (const QString& name : names) {
            if (operation.isCancelled)
                return result == Success::fail || result == Success::ignore ? Success::fail
                                                                            : Success::someSuccess;
            if (fromDevice && !isUsableDeviceName(name)) {
                // A name that would leave its folder is never joined to a path: told, and passed over.
                const CopyErrorResolution answer = operation.errorDesk().resolve(
                    MyError(operationText("An item named “%1” was not copied: its name cannot be used here.")
                                .arg(name)),
                    urlOf(fromFolder, fromDevice, source, sourceTop),
                    urlOf(toFolder, toDevice, destination, stagingTop), operationText("Error while copying"));
                if (answer.kind == CopyErrorResolution::Kind::cancelAll)
                    operation.isCancelled = true;
                result = combined(result, Success::fail);
                continue;
            }
            const QString from = fromDevice ? deviceChildPath(fromFolder, name) : fromFolder + u'/' + name;
            const QString to = toDevice ? deviceChildPath(toFolder, name) : toFolder + u'/' + name;
            if (!quiet)
                operation.operationProgress().withCounters(
                    [](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
            Success child = Success::fail;
            while (!operation.isCancelled) {
                try {
                    child = copyChild(from, to);
                    break;
                } catch (const std::exception& error) {
                    if (operation.isCancelled)
                        break;
                    if (!connectedDeviceForURL(fromDevice ? source : destination))
                        throw MyError(deviceNotConnectedText());
                    using Kind = CopyErrorResolution::Kind;
                    const CopyErrorResolution answer = operation.errorDesk().resolve(error,
                        urlOf(from, fromDevice, source, sourceTop),
                        urlOf(to, toDevice, destination, stagingTop), operationText("Error while copying"));
                    // Inside the item being built names cannot change: a new name is a plain retry.
                    if (answer.kind == Kind::retry || answer.kind == Kind::replace)
                        continue;
                    if (answer.kind == Kind::cancelAll)
                        operation.isCancelled = true;
                    break;
                }
            }
            result = combined(result, child);
        }
        return result == Success::ignore ? Success::success : result;
    }

    // Local → device.
    Success upload(const QString& localPath, const QString& devicePath)
    {
        checkCancelled(localPath);
        operation.waitWhileUserPaused();
        checkCancelled(localPath);
        const FileAttributes attributes = statAttributes(localPath, false);
        FileRoutines::CopiedEntry entry;
        entry.source = localPath;
        entry.sourceBytes = encodedFileName(localPath);
        entry.mode = attributes.mode;
        entry.sourceInode = attributes.inode;
        entry.sourceDevice = attributes.device;
        entry.size = attributes.size;
        entry.modified = attributes.modified;
        if (attributes.isDirectory()) {
            afc.makeDirectory(devicePath);
            localSources.push_back(entry);
            DirectoryEnumerator entries(localPath);
            QStringList names;
            for (const DirectoryEntry& child : entries.readAll())
                names.append(child.fileName());
            return eachChild(names, localPath, devicePath, false, true,
                [this](const QString& from, const QString& to) { return upload(from, to); });
        }
        // A link is copied as the file it leads to; a pipe is never opened, since reading it could
        // wait for ever, and device nodes have no place on a device's file service.
        FileDescriptor input(::open(entry.sourceBytes.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!input.isValid()) {
            if (!attributes.isRegularFile() && !S_ISLNK(attributes.mode))
                throw MyError(notFileOrFolderText(localPath));
            throw SystemError::file(errno, localPath, false);
        }
        struct stat opened
        {
        };
        if (::fstat(input.get(), &opened) != 0)
            throw SystemError::file(errno, localPath, false);
        if (!S_ISREG(opened.st_mode))
            throw MyError(notFileOrFolderText(localPath));
        // One device file at a time in the application: previews and other copies wait for this
        // file, and this one for them, never for a whole folder.
        const DeviceFilePermit permit;
        const std::unique_ptr<AfcFile> output = afc.openFile(devicePath, AfcFileMode::write);
        try {
            // Read once, front to back: the kernel may read further ahead.
            ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
            moveBlocks(
                uint64_t(opened.st_size), [&] { return readLocalBlock(input.get(), localPath); },
                [&](const QByteArray& block) { output->write(block); }, localPath);
        } catch (...) {
            removeUnfinishedDeviceFile(devicePath);
            throw;
        }
        // The time is a courtesy: a device that will not take it keeps the copy's own.
        try {
            afc.setModificationTime(
                devicePath, uint64_t(opened.st_mtim.tv_sec) * 1000000000U + uint64_t(opened.st_mtim.tv_nsec));
        } catch (const std::exception& error) {
            printDiagnostic(QStringLiteral("FileOperation.copyOrMoveDevice: Setting the time: ")
                + failureDescription(error));
        }
        localSources.push_back(entry);
        return Success::success;
    }

    void removeUnfinishedDeviceFile(const QString& devicePath)
    {
        try {
            afc.removePath(devicePath);
        } catch (const std::exception& error) {
            printDiagnostic(QStringLiteral("FileOperation.copyOrMoveDevice: Removing an unfinished file: ")
                + failureDescription(error));
        }
    }

    // Device → the same device (Duplicate, copy and paste there), block by block through the computer.
    Success copyWithin(const QString& from, const QString& to)
    {
        checkCancelled(to);
        operation.waitWhileUserPaused();
        checkCancelled(to);
        // A folder copied into itself would meet its own copy while it is walked.
        if (to.startsWith(from + QLatin1Char('/')))
            throw SystemError::file(EINVAL, to, true);
        const AfcAttributes attributes = afc.fileInfo(from);
        const QString kind = attributes.value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFDIR")) {
            QStringList names = afc.contentsOfDirectory(from);
            names.removeIf([](const QString& name) { return name == u"." || name == u".."; });
            afc.makeDirectory(to);
            return eachChild(names, from, to, true, true,
                [this](const QString& child, const QString& target) { return copyWithin(child, target); });
        }
        // A link is copied as the file it leads to.
        if (kind != QLatin1String("S_IFREG") && kind != QLatin1String("S_IFLNK"))
            throw MyError(notFileOrFolderText(from));
        const DeviceFilePermit permit;
        const std::unique_ptr<AfcFile> input = afc.openFile(from, AfcFileMode::read);
        const std::unique_ptr<AfcFile> output = afc.openFile(to, AfcFileMode::write);
        try {
            moveBlocks(
                attributes.value(QStringLiteral("st_size")).toULongLong(),
                [&] { return input->read(deviceBlockSize); },
                [&](const QByteArray& block) { output->write(block); }, to);
        } catch (...) {
            removeUnfinishedDeviceFile(to);
            throw;
        }
        if (const std::optional<uint64_t> modified = deviceModificationTime(attributes)) {
            try {
                afc.setModificationTime(to, *modified);
            } catch (const std::exception& error) {
                printDiagnostic(QStringLiteral("FileOperation.copyOrMoveDevice: Setting the time: ")
                    + failureDescription(error));
            }
        }
        return Success::success;
    }

    // Device → local. Names come from the device: one that would leave its folder is not taken.
    Success download(const QString& devicePath, const QString& localPath)
    {
        checkCancelled(localPath);
        operation.waitWhileUserPaused();
        checkCancelled(localPath);
        const AfcAttributes attributes = afc.fileInfo(devicePath);
        const QString kind = attributes.value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFDIR")) {
            FileRoutines::makeFolder(localPath, 0755);
            deviceFolders.append(devicePath);
            QStringList names = afc.contentsOfDirectory(devicePath);
            names.removeIf([](const QString& name) { return name == u"." || name == u".."; });
            return eachChild(names, devicePath, localPath, true, false,
                [this](const QString& from, const QString& to) { return download(from, to); });
        }
        // A link is copied as the file it leads to.
        if (kind != QLatin1String("S_IFREG") && kind != QLatin1String("S_IFLNK"))
            throw MyError(notFileOrFolderText(devicePath));
        const DeviceFilePermit permit;
        const std::unique_ptr<AfcFile> input = afc.openFile(devicePath, AfcFileMode::read);
        const QByteArray target = encodedFileName(localPath);
        FileDescriptor output(
            ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!output.isValid())
            throw SystemError::file(errno, localPath, true);
        try {
            moveBlocks(
                attributes.value(QStringLiteral("st_size")).toULongLong(),
                [&] { return input->read(deviceBlockSize); },
                [&](const QByteArray& block) { writeLocalBlock(output.get(), block, localPath); }, localPath);
        } catch (...) {
            output.reset();
            ::unlink(target.constData());
            throw;
        }
        output.reset();
        // The time is a courtesy: a device that does not tell it leaves the copy's own.
        if (const std::optional<uint64_t> modified = deviceModificationTime(attributes)) {
            try {
                setModificationTime(localPath, FileTime(std::chrono::nanoseconds(*modified)));
            } catch (const std::exception& error) {
                printDiagnostic(QStringLiteral("FileOperation.copyOrMoveDevice: Setting the time: ")
                    + failureDescription(error));
            }
        }
        deviceSources.append(devicePath);
        return Success::success;
    }

    // The device sources of a finished move, deepest first: files, then folders only when empty.
    // Gives those that stayed.
    QStringList removeDeviceSources()
    {
        QStringList kept;
        for (const QString& path : std::as_const(deviceSources)) {
            try {
                afc.removePath(path);
            } catch (const std::exception&) {
                kept.append(path);
            }
        }
        for (auto folder = deviceFolders.crbegin(); folder != deviceFolders.crend(); ++folder) {
            try {
                afc.removePath(*folder);
            } catch (const std::exception&) {
                kept.append(*folder);
            }
        }
        return kept;
    }
};

// The files and folders of a tree by their paths below its top ("" for the top), each with whether
// it is a folder and its size: what a copy takes along, and all an undo compares.
using TreeShape = QMap<QString, QPair<bool, uint64_t>>;

void localTreeShape(const QString& path, const QString& relative, TreeShape& shape)
{
    const FileAttributes attributes = statAttributes(path, false);
    if (attributes.isRegularFile()) {
        shape.insert(relative, {false, attributes.size});
    } else if (attributes.isDirectory()) {
        shape.insert(relative, {true, 0});
        DirectoryEnumerator entries(path);
        for (const DirectoryEntry& entry : entries.readAll())
            localTreeShape(path + QLatin1Char('/') + entry.fileName(),
                relative + QLatin1Char('/') + entry.fileName(), shape);
    }
}

void deviceTreeShape(AfcClient& afc, const QString& path, const QString& relative, TreeShape& shape)
{
    const AfcAttributes attributes = afc.fileInfo(path);
    const QString kind = attributes.value(QStringLiteral("st_ifmt"));
    if (kind == QLatin1String("S_IFREG")) {
        shape.insert(relative, {false, attributes.value(QStringLiteral("st_size")).toULongLong()});
    } else if (kind == QLatin1String("S_IFDIR")) {
        shape.insert(relative, {true, 0});
        for (const QString& name : afc.contentsOfDirectory(path)) {
            if (isUsableDeviceName(name))
                deviceTreeShape(afc, deviceChildPath(path, name), relative + QLatin1Char('/') + name, shape);
        }
    }
}

} // namespace

DeviceTransferWork::DeviceTransferWork(OperationRun& run)
    : m_run(run)
{ }

void DeviceTransferWork::removeDeviceCopy(const QUrl& source, const QUrl& copy)
{
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(copy);
    if (!device || !device->afc)
        throw MyError(deviceNotConnectedText());
    const QString path = devicePathOf(copy);
    // A device has no Trash: the copy goes only while it is still what was copied, so nothing the
    // user changed or added there since is lost.
    TreeShape copied;
    try {
        deviceTreeShape(*device->afc, path, QString(), copied);
    } catch (const AfcError& error) {
        if (error.isNoSuchObject())
            return;
        throw;
    }
    TreeShape original;
    bool unchanged = false;
    try {
        if (source.isLocalFile())
            localTreeShape(QDir::cleanPath(localFilePath(source)), QString(), original);
        else if (const std::shared_ptr<ConnectedIDevice> home = connectedDeviceForURL(source);
                 home && home->afc)
            deviceTreeShape(*home->afc, devicePathOf(source), QString(), original);
        unchanged = !original.isEmpty() && original == copied;
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.removeDeviceCopy: Reading the original: ")
            + failureDescription(error));
    }
    if (!unchanged)
        throw MyError(
            operationText("“%1” was kept on the device: it changed since it was copied, or its original is "
                          "gone.")
                .arg(QFileInfo(QDir::cleanPath(copy.path())).fileName()));
    device->afc->removePathAndContents(path);
}

Success DeviceTransferWork::copyOrMoveDevice(const QUrl& source, const QUrl& destination, Queue* queue,
    bool removeSource, bool quiet, bool replaceExisting)
{
    Q_UNUSED(queue);
    const bool fromDevice = source.scheme() == QLatin1String("idevice");
    const bool toDevice = destination.scheme() == QLatin1String("idevice");
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(fromDevice ? source : destination);
    if (!device || !device->afc)
        throw MyError(deviceNotConnectedText());
    if (fromDevice && toDevice) {
        // Told apart: a second device that is away, and two devices.
        const std::shared_ptr<ConnectedIDevice> other = connectedDeviceForURL(destination);
        if (!other || !other->afc)
            throw MyError(deviceNotConnectedText());
        if (other->udid.compare(device->udid, Qt::CaseInsensitive) != 0)
            throw MyError(betweenDevicesText());
    }
    AfcClient& afc = *device->afc;
    m_run.waitWhileUserPaused();
    if (m_run.isCancelled)
        return Success::fail;
    CopyMoveWork copying(m_run);
    copying.announceItem(source, removeSource, quiet);
    // Within one device a move is a rename there: nothing needs to travel.
    if (fromDevice && toDevice && removeSource) {
        const QString from = devicePathOf(source);
        const QString to = devicePathOf(destination);
        if (to.startsWith(from + QLatin1Char('/')))
            throw SystemError::file(EINVAL, to, true);
        // The bytes counted for the item before the run are done at once.
        uint64_t bytes = 0;
        if (!quiet) {
            bytes = deviceItemIsDirectory(source)
                ? afcDirectorySize(source, [this] { return m_run.isCancelled.load(); }).bytes
                : afcItemSize(source);
            m_run.operationProgress().fileStarted(source, bytes);
        }
        try {
            moveOnDevice(afc, from, to, replaceExisting);
        } catch (...) {
            copying.finishItemAccounting(quiet, source, bytes, false);
            throw;
        }
        copying.finishItemAccounting(quiet, source, bytes);
        return Success::success;
    }

    DeviceTransfer transfer {m_run, afc, device->udid, source, destination, {}, {}, quiet, {}, {}, {}};
    if (!quiet) {
        // Followed in flight: the item's bytes reach the progress block by block.
        OperationProgress& progress = m_run.operationProgress();
        progress.ongoingFilesBytes.setValue(source, 0);
        progress.fileStarted(source, fromDevice ? afcItemSize(source) : 0);
    }

    Success result = Success::success;
    try {
        if (toDevice) {
            // The name is tested before anything is written; the item is built under a hidden name
            // and named last, so a failed or cancelled copy leaves nothing under the final name.
            const QString target = devicePathOf(destination);
            if (!replaceExisting && deviceItemExists(afc, target))
                throw SystemError::file(EEXIST, target, true);
            const QString staging = deviceStagingPath(target);
            transfer.stagingTop = staging;
            try {
                if (fromDevice) {
                    transfer.sourceTop = devicePathOf(source);
                    result = transfer.copyWithin(transfer.sourceTop, staging);
                } else {
                    transfer.sourceTop = QDir::cleanPath(localFilePath(source));
                    result = transfer.upload(transfer.sourceTop, staging);
                }
                transfer.checkCancelled(target);
                moveOnDevice(afc, staging, target, replaceExisting);
            } catch (...) {
                try {
                    if (deviceItemExists(afc, staging))
                        afc.removePathAndContents(staging);
                } catch (const std::exception& error) {
                    printDiagnostic(
                        QStringLiteral("FileOperation.copyOrMoveDevice: Removing an unfinished copy: ")
                        + failureDescription(error));
                }
                throw;
            }
        } else {
            const QString target = QDir::cleanPath(localFilePath(destination));
            if (!replaceExisting && itemExists(target))
                throw SystemError::file(EEXIST, target, true);
            const QString staging = FileRoutines::temporarySiblingPath(target);
            transfer.sourceTop = devicePathOf(source);
            transfer.stagingTop = staging;
            try {
                result = transfer.download(transfer.sourceTop, staging);
                transfer.checkCancelled(target);
                copying.placeStaged(staging, destination, replaceExisting);
            } catch (...) {
                try {
                    if (itemExists(staging))
                        FileRoutines::removeTree(staging);
                } catch (const std::exception& error) {
                    printDiagnostic(
                        QStringLiteral("FileOperation.copyOrMoveDevice: Removing an unfinished copy: ")
                        + failureDescription(error));
                }
                throw;
            }
        }
    } catch (...) {
        copying.finishItemAccounting(quiet, source, transfer.copied, false);
        throw;
    }
    copying.finishItemAccounting(quiet, source, transfer.copied);

    // Only what was copied goes; a folder whose children were not all copied stays with them.
    if (removeSource && (result == Success::success || result == Success::someSuccess)
        && !copying.refusesToRemoveWorkingFolder(source)) {
        const QStringList kept = fromDevice ? transfer.removeDeviceSources()
                                            : FileRoutines::removeCopiedSources(transfer.localSources);
        if (result == Success::success)
            copying.reportKeptSources(kept);
    }
    return result;
}
