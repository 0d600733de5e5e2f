#include "model/info/VolumeInfo.h"

#include "model/devices/IDeviceManager.h"
#include "model/dirs/VolumeNames.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QByteArray>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include <locale.h>

std::optional<double> doubleFromString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    switch (bytes.front()) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
        return std::nullopt;
    default:
        break;
    }
    // strtod follows the thread's locale; the figures are always written with a ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(cLocale);
    char* end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    uselocale(previous);
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

VolumeInfo deviceVolumeInfo(const QUrl& url, bool allowImportantUsage)
{
    // Linux has no separate "important usage" figure: the available space is what a user can take.
    Q_UNUSED(allowImportantUsage);
    VolumeInfo info;
    // A connected device tells its figures through its file service; anything missing or not a
    // number leaves them unknown.
    if (const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url); device && device->afc) {
        info.name = device->displayName;
        AfcAttributes facts;
        try {
            facts = device->afc->deviceInfo();
        } catch (const std::exception&) {
            return info;
        }
        const std::optional<double> total = doubleFromString(facts.value(QStringLiteral("FSTotalBytes")));
        const std::optional<double> free = doubleFromString(facts.value(QStringLiteral("FSFreeBytes")));
        if (!total || !free)
            return info;
        info.totalCapacity = *total;
        info.freeSpace = *free;
        return info;
    }
    // A device item's path names a place on the device: read here, it would give this computer's
    // figures for a disconnected device.
    if (!url.isLocalFile())
        return info;
    const QString path = localFilePath(url);
    if (path.isEmpty())
        return info;
    const Volumes::Capacity capacity = Volumes::readCapacity(path);
    if (!capacity)
        return info;
    if (const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path))
        info.name = volumeDisplayName(mount->mountPoint);
    info.totalCapacity = double(capacity->total);
    info.freeSpace = double(capacity->available);
    return info;
}
