// Copies and moves between this computer and a connected iOS device.
#include "operations/FileOperation.h"

#include "devices/DeviceFiles.h"
#include "devices/DevicePaths.h"
#include "devices/IDeviceManager.h"
#include "model/utilities/MyError.h"
#include "operations/OperationDecisions.h"
#include "operations/OperationErrors.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes moved per request: a device answers each request in turn, so larger blocks mean fewer
// round trips without holding much memory.
constexpr qint64 deviceBlockSize = 1 << 20;

// One copy between the computer and a device, item by item, with progress and cancellation.
struct DeviceTransfer
{
    FileOperation& operation;
    AfcClient& afc;
    QUrl source;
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
            operation.copyWithProgressQueue(source, copied);
    }

    // Local → device.
    void upload(const QString& localPath, const QString& devicePath)
    {
        checkCancelled(localPath);
        operation.waitWhileUserPaused();
        const FileAttributes attributes = statAttributes(localPath, false);
        FileRoutines::CopiedEntry entry;
        entry.source = localPath;
        entry.sourceBytes = QFile::encodeName(localPath);
        entry.mode = attributes.mode;
        entry.sourceInode = attributes.inode;
        entry.sourceDevice = attributes.device;
        entry.size = attributes.size;
        entry.modified = attributes.modified;
        if (attributes.isDirectory()) {
            afc.makeDirectory(devicePath);
            localSources.push_back(entry);
            DirectoryEnumerator entries(localPath);
            for (const DirectoryEntry& child : entries.readAll()) {
                const QString name = child.fileName();
                upload(localPath + QLatin1Char('/') + name, deviceChildPath(devicePath, name));
            }
            return;
        }
        if (!attributes.isRegularFile()) {
            // Links, pipes and device nodes have no place on a device's file service; a pipe is
            // never opened, since reading it could wait for ever.
            printDiagnostic(
                QStringLiteral("FileOperation.copyOrMoveDevice: Not copied (not a file or folder): ")
                + localPath);
            return;
        }
        FileDescriptor input(::open(entry.sourceBytes.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!input.isValid())
            throw SystemError::file(errno, localPath, false);
        const std::unique_ptr<AfcFile> output = afc.openFile(devicePath, AfcFileMode::write);
        QByteArray block(deviceBlockSize, Qt::Uninitialized);
        for (;;) {
            checkCancelled(localPath);
            const ssize_t got = ::read(input.get(), block.data(), size_t(block.size()));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw SystemError::file(errno, localPath, false);
            }
            if (got == 0)
                break;
            output->write(QByteArray::fromRawData(block.constData(), qsizetype(got)));
            addBytes(uint64_t(got));
        }
        localSources.push_back(entry);
    }

    // Device → the same device (Duplicate, copy and paste there), block by block through the computer.
    void copyWithin(const QString& from, const QString& to)
    {
        checkCancelled(to);
        operation.waitWhileUserPaused();
        // A folder copied into itself would meet its own copy while it is walked.
        if (to.startsWith(from + QLatin1Char('/')))
            throw SystemError::file(EINVAL, to, true);
        const QString kind = afc.fileInfo(from).value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFDIR")) {
            const QStringList names = afc.contentsOfDirectory(from);
            afc.makeDirectory(to);
            for (const QString& name : names) {
                if (isUsableDeviceName(name))
                    copyWithin(deviceChildPath(from, name), deviceChildPath(to, name));
            }
            return;
        }
        if (kind != QLatin1String("S_IFREG")) {
            printDiagnostic(
                QStringLiteral("FileOperation.copyOrMoveDevice: Not copied (not a file or folder): ") + from);
            return;
        }
        const std::unique_ptr<AfcFile> input = afc.openFile(from, AfcFileMode::read);
        const std::unique_ptr<AfcFile> output = afc.openFile(to, AfcFileMode::write);
        for (;;) {
            checkCancelled(to);
            const QByteArray bytes = input->read(deviceBlockSize);
            if (bytes.isEmpty())
                break;
            output->write(bytes);
            addBytes(uint64_t(bytes.size()));
        }
    }

    // Device → local. Names come from the device: one that would leave its folder is not taken.
    void download(const QString& devicePath, const QString& localPath)
    {
        checkCancelled(localPath);
        operation.waitWhileUserPaused();
        const AfcAttributes attributes = afc.fileInfo(devicePath);
        const QString kind = attributes.value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFDIR")) {
            FileRoutines::makeFolder(localPath, 0755);
            deviceFolders.append(devicePath);
            for (const QString& name : afc.contentsOfDirectory(devicePath)) {
                if (isUsableDeviceName(name))
                    download(deviceChildPath(devicePath, name), localPath + QLatin1Char('/') + name);
            }
            return;
        }
        if (kind != QLatin1String("S_IFREG")) {
            printDiagnostic(
                QStringLiteral("FileOperation.copyOrMoveDevice: Not copied (not a file or folder): ")
                + devicePath);
            return;
        }
        const std::unique_ptr<AfcFile> input = afc.openFile(devicePath, AfcFileMode::read);
        const QByteArray target = QFile::encodeName(localPath);
        FileDescriptor output(
            ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!output.isValid())
            throw SystemError::file(errno, localPath, true);
        for (;;) {
            checkCancelled(localPath);
            const QByteArray bytes = input->read(deviceBlockSize);
            if (bytes.isEmpty())
                break;
            for (qsizetype written = 0; written < bytes.size();) {
                const ssize_t put
                    = ::write(output.get(), bytes.constData() + written, size_t(bytes.size() - written));
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    throw SystemError::file(errno, localPath, true);
                }
                written += qsizetype(put);
            }
            addBytes(uint64_t(bytes.size()));
        }
        deviceSources.append(devicePath);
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

void FileOperation::removeDeviceCopy(const QUrl& source, const QUrl& copy)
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
            localTreeShape(QDir::cleanPath(source.toLocalFile()), QString(), original);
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

Success FileOperation::copyOrMoveDevice(const QUrl& source, const QUrl& destination, Queue* queue,
    bool removeSource, bool quiet, bool replaceExisting)
{
    Q_UNUSED(queue);
    const bool fromDevice = source.scheme() == QLatin1String("idevice");
    const bool toDevice = destination.scheme() == QLatin1String("idevice");
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(fromDevice ? source : destination);
    if (!device || !device->afc)
        throw MyError(deviceNotConnectedText());
    if (fromDevice && toDevice) {
        const std::shared_ptr<ConnectedIDevice> other = connectedDeviceForURL(destination);
        if (!other || other->udid.compare(device->udid, Qt::CaseInsensitive) != 0)
            throw MyError(betweenDevicesText());
    }
    AfcClient& afc = *device->afc;
    waitWhileUserPaused();
    announceItem(source, removeSource, quiet);
    // Within one device a move is a rename there: nothing needs to travel.
    if (fromDevice && toDevice && removeSource) {
        // The bytes counted for the item before the run are done at once.
        uint64_t bytes = 0;
        if (!quiet) {
            bytes = deviceItemIsDirectory(source)
                ? afcDirectorySize(source, [this] { return isCancelled.load(); }).bytes
                : afcItemSize(source);
            operationProgress().fileStarted(source, bytes);
        }
        moveOnDevice(afc, devicePathOf(source), devicePathOf(destination), replaceExisting);
        finishItemAccounting(quiet, source, bytes);
        return Success::success;
    }

    DeviceTransfer transfer {*this, afc, source, quiet, {}, {}, {}};
    if (!quiet) {
        // Followed in flight: the item's bytes reach the progress block by block.
        OperationProgress& progress = operationProgress();
        progress.ongoingFilesBytes.setValue(source, 0);
        progress.fileStarted(source, fromDevice ? afcItemSize(source) : 0);
    }

    try {
        if (toDevice) {
            // The name is tested before anything is written; the item is built under a hidden name
            // and named last, so a failed or cancelled copy leaves nothing under the final name.
            const QString target = devicePathOf(destination);
            if (!replaceExisting && deviceItemExists(afc, target))
                throw SystemError::file(EEXIST, target, true);
            const QString staging = deviceStagingPath(target);
            try {
                if (fromDevice)
                    transfer.copyWithin(devicePathOf(source), staging);
                else
                    transfer.upload(QDir::cleanPath(source.toLocalFile()), staging);
                transfer.checkCancelled(target);
                moveOnDevice(afc, staging, target, replaceExisting);
            } catch (...) {
                try {
                    afc.removePathAndContents(staging);
                } catch (const std::exception& error) {
                    printDiagnostic(
                        QStringLiteral("FileOperation.copyOrMoveDevice: Removing an unfinished copy: ")
                        + failureDescription(error));
                }
                throw;
            }
        } else {
            const QString target = QDir::cleanPath(destination.toLocalFile());
            if (!replaceExisting && itemExists(target))
                throw SystemError::file(EEXIST, target, true);
            const QString staging = FileRoutines::temporarySiblingPath(target);
            try {
                transfer.download(devicePathOf(source), staging);
                transfer.checkCancelled(target);
                placeStaged(staging, destination, replaceExisting);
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
        finishItemAccounting(quiet, source, transfer.copied);
        throw;
    }
    finishItemAccounting(quiet, source, transfer.copied);

    if (removeSource && !refusesToRemoveWorkingFolder(source))
        reportKeptSources(fromDevice ? transfer.removeDeviceSources()
                                     : FileRoutines::removeCopiedSources(transfer.localSources));
    return Success::success;
}
