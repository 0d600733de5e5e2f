#include "model/devices/DeviceTemporaryCopies.h"

#include "model/devices/AfcClient.h"
#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/Localization.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString privateFolder(const QString& kind);

constexpr qint64 transferUnit = 131072;

std::shared_ptr<ConnectedIDevice> requireDevice(const QUrl& url)
{
    const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url);
    if (!device || !device->afc)
        throw MyError(deviceNotConnectedText());
    return device;
}

// The device's name for the item of the URL, when it can name a local file.
QString localNameOf(const QUrl& url)
{
    const QString name = devicePathOf(url).section(QLatin1Char('/'), -1);
    if (!isUsableDeviceName(name))
        throw SystemError::file(EINVAL, devicePathOf(url), false);
    return name;
}

} // namespace

AsyncSemaphore& deviceFileSemaphore()
{
    // Never destroyed: a copy still running while the process ends gives its permit back to it.
    static AsyncSemaphore* const semaphore = makeAsyncSemaphore(1, false).release();
    return *semaphore;
}

DeviceFilePermit::DeviceFilePermit()
{
    deviceFileSemaphore().waitBlocking(0);
}

DeviceFilePermit::~DeviceFilePermit()
{
    deviceFileSemaphore().signal();
}

void readFileFromAFC(const QUrl& url, const QString& localPath, ConnectedIDevice& device,
    const std::function<bool()>& isCancelled)
{
    const QString path = devicePathOf(url);
    AfcClient& afc = *device.afc;
    {
        DeviceFilePermit permit;
        const std::unique_ptr<AfcFile> source = afc.openFile(path, AfcFileMode::read);
        QFile local(localPath);
        if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw SystemError::file(errno ? errno : EIO, localPath, true);
        for (;;) {
            if (isCancelled && isCancelled())
                throw SystemError::file(ECANCELED, localPath, true);
            const QByteArray bytes = source->read(transferUnit);
            if (bytes.isEmpty())
                break;
            if (local.write(bytes) != bytes.size())
                throw SystemError::file(ENOSPC, localPath, true);
        }
        if (!local.flush())
            throw SystemError::file(ENOSPC, localPath, true);
    }
    // The dates are a courtesy: a device that will not tell them leaves the copy's own.
    try {
        const AfcAttributes attributes = afc.fileInfo(path);
        bool ok = false;
        const quint64 modified = attributes.value(QStringLiteral("st_mtime")).toULongLong(&ok);
        if (ok)
            setModificationTime(localPath, FileTime(std::chrono::nanoseconds(modified)));
    } catch (const std::exception&) { }
}

void copyFileFromAFC(const QUrl& url, const QString& localPath, const std::function<bool()>& isCancelled)
{
    readFileFromAFC(url, localPath, *requireDevice(url), isCancelled);
}

void copyItemFromAFC(const QUrl& url, const QString& localPath, const std::function<bool()>& isCancelled)
{
    if (!deviceItemIsDirectory(url)) {
        copyFileFromAFC(url, localPath, isCancelled);
        return;
    }
    const std::shared_ptr<ConnectedIDevice> device = requireDevice(url);
    if (!QDir().mkpath(localPath))
        throw SystemError::file(EACCES, localPath, true);
    const QString folder = devicePathOf(url);
    for (const QString& name : device->afc->contentsOfDirectory(folder)) {
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (isCancelled && isCancelled())
            throw SystemError::file(ECANCELED, localPath, true);
        // A name that would reach outside the folder is never joined to a local path.
        if (!isUsableDeviceName(name))
            throw SystemError::file(EINVAL, deviceChildPath(folder, name), false);
        const std::optional<QUrl> child = deviceEntryURL(device->udid, deviceChildPath(folder, name));
        if (!child)
            throw SystemError::file(EINVAL, deviceChildPath(folder, name), false);
        copyItemFromAFC(*child, localPath + QLatin1Char('/') + name, isCancelled);
    }
}

QString prepareTmpFileFromAFC(const QUrl& url, const std::function<bool()>& isCancelled)
{
    if (!workingFolders().appWorkFolderURL())
        throw MyError(QCoreApplication::translate("Arvenzo", "Could not access temporary directory."));
    if (url.scheme() != QLatin1String("idevice"))
        throw MyError(QStringLiteral("prepareTmpFileFromAFC called with non-idevice URL"));
    const std::shared_ptr<ConnectedIDevice> device = requireDevice(url);
    const QString name = localNameOf(url);
    // One private folder per copy, so that the copy keeps the device's name and nothing else in the
    // working folder can be taken for it.
    const QString folder = privateFolder(QStringLiteral("DeviceCopies"));
    const QString copy = folder + QLatin1Char('/') + name;
    try {
        readFileFromAFC(url, copy, *device, isCancelled);
    } catch (...) {
        removeTemporaryCopy(copy);
        throw;
    }
    return copy;
}

namespace {

// A new private folder for device items under the working folder's `kind` folder.
QString privateFolder(const QString& kind)
{
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    if (!work)
        throw MyError(QCoreApplication::translate("Arvenzo", "Could not access temporary directory."));
    const QString folder = localFilePath(*work) + QLatin1Char('/') + kind + QLatin1Char('/')
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder) || ::chmod(encodedFileName(folder).constData(), 0700) != 0)
        throw SystemError::file(errno ? errno : EACCES, folder, true);
    return folder;
}

} // namespace

QList<std::optional<QUrl>> writeDeviceItemsForDrop(const QList<QUrl>& items)
{
    QList<std::optional<QUrl>> written;
    for (const QUrl& url : items) {
        try {
            const QString folder = privateFolder(QStringLiteral("DeviceDrops"));
            const QString local = folder + QLatin1Char('/') + localNameOf(url);
            try {
                copyItemFromAFC(url, local);
            } catch (...) {
                removeDeviceCopiesFolder(folder);
                throw;
            }
            written << localFileURL(local);
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("writeDeviceItemsForDrop: ") + QString::fromUtf8(error.what()));
            // The program it was dropped on only sees the item missing: the user is told why.
            showError(error);
            written << std::nullopt;
        }
    }
    return written;
}

void removeTemporaryCopy(const QString& copyPath)
{
    const QString folder = copyPath.section(QLatin1Char('/'), 0, -2);
    // Only a copy's own folder goes: never anything the path does not show to be one.
    if (!folder.contains(QLatin1String("/DeviceCopies/")))
        return;
    QFile::remove(copyPath);
    QDir().rmdir(folder);
}

void removeDeviceCopiesFolder(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return;
    try {
        // The way to the folder is the working folder's, taken as it is; from the folder down, nothing
        // is resolved.
        const QString parentPath = folder.left(slash);
        const FileDescriptor parent(
            ::open(encodedFileName(parentPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.isValid()) {
            if (errno == ENOENT)
                return;
            throw SystemError::file(errno, parentPath, true);
        }
        const FileRoutines::ItemAt item {parent.get(), encodedFileName(folder.mid(slash + 1)), folder};
        struct stat info;
        if (::fstatat(item.folder, item.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return;
        FileRoutines::removeTreeAt(item);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("removeDeviceCopiesFolder: ") + QString::fromUtf8(error.what()));
    }
}

void writeDataToAFC(const QByteArray& bytes, const QUrl& url)
{
    if (url.scheme() != QLatin1String("idevice"))
        throw MyError(QStringLiteral("writeDataToAFC called with non-idevice URL"));
    const std::shared_ptr<ConnectedIDevice> device = requireDevice(url);
    AfcClient& afc = *device->afc;
    const QString path = devicePathOf(url);
    const QString staging = deviceStagingPath(path);
    DeviceFilePermit permit;
    try {
        {
            const std::unique_ptr<AfcFile> file = afc.openFile(staging, AfcFileMode::write);
            for (qsizetype done = 0; done < bytes.size(); done += transferUnit)
                file->write(bytes.mid(done, transferUnit));
        }
        moveOnDevice(afc, staging, path, deviceItemExists(afc, path));
    } catch (...) {
        try {
            afc.removePath(staging);
        } catch (const std::exception&) { }
        throw;
    }
}
