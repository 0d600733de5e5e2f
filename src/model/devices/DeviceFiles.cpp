/*
 * Carries out queries, moves and file writes on iOS devices through their blocking file service.
 * Functions given a URL first resolve it to a connected device and a path on it. The simple
 * queries turn a missing device or a failed request into false or 0, while the operations that
 * change something throw. New contents are written under a staging name beside the target and then
 * moved into place by moveOnDevice, so the target's name never shows a half-written file.
 */
#include "model/devices/DeviceFiles.h"

#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/utilities/Localization.h"
#include "model/utilities/MyError.h"
#include "platform/Diagnostics.h"
#include "platform/SystemError.h"

#include <QUuid>

#include <cerrno>

namespace {

// A device that is known but has no file service open counts as not connected, so callers may use
// `afc` without testing it.
std::shared_ptr<ConnectedIDevice> connectedDevice(const QUrl& url)
{
    std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url);
    return device && device->afc ? device : nullptr;
}

// Folds the different failures into "no attributes"; callers cannot tell a missing item from a
// lost device.
std::optional<AfcAttributes> attributesOf(const QUrl& url)
{
    const std::shared_ptr<ConnectedIDevice> device = connectedDevice(url);
    if (!device)
        return std::nullopt;
    try {
        return device->afc->fileInfo(devicePathOf(url));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString deviceNotConnectedText()
{
    return standaloneString("iOS device is not connected", QStringLiteral("iOS device is not connected"));
}

QString betweenDevicesText()
{
    return standaloneString("Cannot copy or move items between two iOS devices.",
        QStringLiteral("Cannot copy or move items between two iOS devices."));
}

bool deviceItemIsDirectory(const QUrl& url)
{
    const std::optional<AfcAttributes> attributes = attributesOf(url);
    return attributes && attributes->value(QStringLiteral("st_ifmt")) == QLatin1String("S_IFDIR");
}

bool deviceFileInfo(const QUrl& url)
{
    return attributesOf(url).has_value();
}

// Gives 0 also when the device is away or the size is not a number, so 0 does not prove an empty
// file.
uint64_t afcItemSize(const QUrl& url)
{
    const std::optional<AfcAttributes> attributes = attributesOf(url);
    if (!attributes)
        return 0;
    bool ok = false;
    const qulonglong size = attributes->value(QStringLiteral("st_size")).toULongLong(&ok, 10);
    return ok ? size : 0;
}

// Adds to `size` depth first and does not count `path` itself: a folder with a 10-byte file and a
// subfolder holding a 5-byte file adds 3 items and 15 bytes. Links count as items but are not
// followed, so a link loop cannot trap the walk. When it throws, `size` holds a partial sum.
void afcAccumulateTreeSize(
    const QString& path, AfcClient& afc, DeviceTreeSize& size, const std::function<bool()>& isCancelled)
{
    for (const QString& name : afc.contentsOfDirectory(path)) {
        if (isCancelled && isCancelled())
            throw SystemError::file(ECANCELED, path, false);
        // The service lists "." and ".." as well; descending into them would never end.
        if (!isUsableDeviceName(name))
            continue;
        const QString child = deviceChildPath(path, name);
        AfcAttributes attributes;
        try {
            attributes = afc.fileInfo(child);
        } catch (const std::exception&) {
            // An item that cannot be queried, perhaps deleted since the listing, is left out of
            // both sums. A folder that cannot be listed, by contrast, ends the whole walk with its
            // error.
            continue;
        }
        ++size.items;
        const QString kind = attributes.value(QStringLiteral("st_ifmt"));
        if (kind == QLatin1String("S_IFREG"))
            size.bytes += attributes.value(QStringLiteral("st_size")).toULongLong();
        else if (kind == QLatin1String("S_IFDIR"))
            afcAccumulateTreeSize(child, afc, size, isCancelled);
    }
}

DeviceTreeSize afcDirectorySize(const QUrl& url, const std::function<bool()>& isCancelled)
{
    const std::shared_ptr<ConnectedIDevice> device = requireConnectedDevice(url);
    DeviceTreeSize size;
    afcAccumulateTreeSize(devicePathOf(url), *device->afc, size, isCancelled);
    return size;
}

// Only the service's "no such object" means absent. Other errors are passed on, so that a broken
// connection is not taken for a free name.
bool deviceItemExists(AfcClient& afc, const QString& path)
{
    try {
        afc.fileInfo(path);
        return true;
    } catch (const AfcError& error) {
        if (error.isNoSuchObject())
            return false;
        throw;
    }
}

// Makes a unique name in the same folder, so the later move stays within it. For "/DCIM/a.txt" the
// slash is at 5: the folder part is "/DCIM/", and "a.txt" ends the new name after the prefix and
// 32 hex digits.
QString deviceStagingPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + QStringLiteral(".arvenzo-") + QUuid::createUuid().toString(QUuid::Id128)
        + QLatin1Char('-') + path.mid(slash + 1);
}

// Paths that differ only in case, such as "a.txt" and "A.txt", are renamed directly: where case is
// ignored, the existence test would find the source itself and report a conflict.
void moveOnDevice(AfcClient& afc, const QString& from, const QString& to, bool replaceExisting)
{
    // The file service replaces what it moves onto: the name is tested first.
    if (from.compare(to, Qt::CaseInsensitive) == 0 || !deviceItemExists(afc, to)) {
        afc.renamePath(from, to);
        return;
    }
    if (!replaceExisting)
        throw SystemError::file(EEXIST, to, true);
    // The old item is renamed, not deleted, so that it can be put back if the second move fails.
    const QString aside = deviceStagingPath(to);
    afc.renamePath(to, aside);
    try {
        afc.renamePath(from, to);
    } catch (...) {
        afc.renamePath(aside, to);
        throw;
    }
    // The new item is in place by now, so a failed removal of the old one is logged and the move
    // still counts as done.
    try {
        afc.removePathAndContents(aside);
    } catch (const std::exception& error) {
        writeDiagnostic(
            QStringLiteral("moveOnDevice: Removing the replaced item: ") + QString::fromUtf8(error.what()));
    }
}

void deviceMoveItem(const QUrl& source, const QUrl& destination, bool replaceExisting)
{
    const std::shared_ptr<ConnectedIDevice> device = connectedDevice(source);
    if (!device)
        throw MyError(deviceNotConnectedText());
    const std::shared_ptr<ConnectedIDevice> target = connectedDevice(destination);
    // A destination device that is away is told as such, not as a second device.
    if (!target && destination.scheme() == QLatin1String("idevice"))
        throw MyError(deviceNotConnectedText());
    // Device identifiers are compared without regard to case, so two spellings of one identifier
    // are still the same device.
    if (!target || target->udid.compare(device->udid, Qt::CaseInsensitive) != 0)
        throw MyError(betweenDevicesText());
    moveOnDevice(*device->afc, devicePathOf(source), devicePathOf(destination), replaceExisting);
}

std::shared_ptr<ConnectedIDevice> requireConnectedDevice(const QUrl& url)
{
    std::shared_ptr<ConnectedIDevice> device = connectedDevice(url);
    if (!device)
        throw MyError(deviceNotConnectedText());
    return device;
}

void makeDeviceFolder(const QUrl& url)
{
    const std::shared_ptr<ConnectedIDevice> device = requireConnectedDevice(url);
    const QString path = devicePathOf(url);
    // The file service makes missing parents and accepts a folder that is there: neither is wanted.
    if (deviceItemExists(*device->afc, path))
        throw SystemError::file(EEXIST, path, true);
    // Cuts at the last slash but keeps at least one character: "/DCIM/x" gives "/DCIM", and "/x"
    // gives "/" instead of an empty path.
    const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    // A missing parent makes fileInfo throw its own error; this test catches a parent that is
    // something other than a folder.
    if (device->afc->fileInfo(parent).value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFDIR"))
        throw SystemError::file(ENOTDIR, parent, true);
    device->afc->makeDirectory(path);
}

// False means the folder holds something and was left alone; failures throw.
bool removeEmptyDeviceFolder(const QUrl& url)
{
    const std::shared_ptr<ConnectedIDevice> device = requireConnectedDevice(url);
    const QString path = devicePathOf(url);
    for (const QString& name : device->afc->contentsOfDirectory(path)) {
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            return false;
    }
    device->afc->removePath(path);
    return true;
}

void removeDeviceItem(const QUrl& url)
{
    requireConnectedDevice(url)->afc->removePathAndContents(devicePathOf(url));
}

QStringList deviceFolderNames(const QUrl& url)
{
    QStringList names = requireConnectedDevice(url)->afc->contentsOfDirectory(devicePathOf(url));
    names.removeIf([](const QString& name) { return !isUsableDeviceName(name); });
    return names;
}

namespace {

// Size and modification time as text, for example "1200:1700000000000000000". Stamps are compared
// only for equality, never parsed.
QString deviceFileStamp(const AfcAttributes& attributes)
{
    return attributes.value(QStringLiteral("st_size")) + QLatin1Char(':')
        + attributes.value(QStringLiteral("st_mtime"));
}

} // namespace

// Returns the stamp of the finished file, in the form removeDeviceFileIfUnchanged compares.
QString writeNewDeviceFile(const QUrl& url, const QByteArray& contents)
{
    AfcClient& afc = *requireConnectedDevice(url)->afc;
    const QString path = devicePathOf(url);
    if (deviceItemExists(afc, path))
        throw SystemError::file(EEXIST, path, true);
    const QString staging = deviceStagingPath(path);
    try {
        // The temporary file object is destroyed at the end of this statement, which closes the
        // file before it is moved.
        afc.openFile(staging, AfcFileMode::write)->write(contents);
        // Tests the name again, so a file that appeared during the write leads to an error and is
        // not replaced.
        moveOnDevice(afc, staging, path, false);
    } catch (...) {
        // The inner try keeps a failed clean-up from hiding the first error, which is rethrown
        // below.
        try {
            afc.removePath(staging);
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("writeNewDeviceFile: Removing an unfinished file: ")
                + QString::fromUtf8(error.what()));
        }
        throw;
    }
    return deviceFileStamp(afc.fileInfo(path));
}

QByteArray readDeviceFile(const QUrl& url)
{
    AfcClient& afc = *requireConnectedDevice(url)->afc;
    const std::unique_ptr<AfcFile> file = afc.openFile(devicePathOf(url), AfcFileMode::read);
    QByteArray contents;
    constexpr qint64 block = 1 << 20;
    // Reads blocks of up to 1 MiB until an empty one comes; a short block does not mean the end.
    // The whole file ends up in memory.
    for (QByteArray part = file->read(block); !part.isEmpty(); part = file->read(block))
        contents += part;
    return contents;
}

void replaceDeviceFileContents(const QUrl& url, const QByteArray& contents)
{
    AfcClient& afc = *requireConnectedDevice(url)->afc;
    const QString path = devicePathOf(url);
    // Only a regular file is replaced; folders and links are refused, and a missing file makes
    // fileInfo throw.
    if (afc.fileInfo(path).value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFREG"))
        throw SystemError::file(EISDIR, path, true);
    const QString staging = deviceStagingPath(path);
    try {
        afc.openFile(staging, AfcFileMode::write)->write(contents);
        // Until this move the old contents keep their name, and moveOnDevice tries to put them
        // back if the new file cannot take it.
        moveOnDevice(afc, staging, path, true);
    } catch (...) {
        try {
            afc.removePath(staging);
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("replaceDeviceFileContents: Removing an unfinished file: ")
                + QString::fromUtf8(error.what()));
        }
        throw;
    }
}

// True means the file is gone, whether removed here or missing already. False means it was kept
// because its stamp differs or it is no longer a regular file.
bool removeDeviceFileIfUnchanged(const QUrl& url, const QString& stamp)
{
    AfcClient& afc = *requireConnectedDevice(url)->afc;
    const QString path = devicePathOf(url);
    AfcAttributes attributes;
    try {
        attributes = afc.fileInfo(path);
    } catch (const AfcError& error) {
        if (error.isNoSuchObject())
            return true;
        throw;
    }
    if (attributes.value(QStringLiteral("st_ifmt")) != QLatin1String("S_IFREG")
        || deviceFileStamp(attributes) != stamp)
        return false;
    afc.removePath(path);
    return true;
}
