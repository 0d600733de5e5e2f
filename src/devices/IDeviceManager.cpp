/*
 * Keeps the list of connected devices by running every read and change of it synchronously on the
 * manager's serial queue. Connecting and disconnecting change the list first and post their
 * notification on the calling thread once the queue block has returned, so an observer may call
 * back into the manager and sees the change. connectedDeviceForURL leads from a URL to the shared
 * manager, with the URL's host as the UDID.
 */
#include "devices/IDeviceManager.h"

#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <algorithm>

IDeviceManager& IDeviceManager::shared()
{
    static IDeviceManager manager;
    return manager;
}

IDeviceManager::IDeviceManager()
    : m_queue(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo.idevice")))
{ }

IDeviceManager::~IDeviceManager() = default;

std::vector<std::shared_ptr<ConnectedIDevice>> IDeviceManager::connectedDevices() const
{
    std::vector<std::shared_ptr<ConnectedIDevice>> devices;
    m_queue->sync([&] { devices = m_devices; });
    return devices;
}

std::shared_ptr<ConnectedIDevice> IDeviceManager::device(const QString& udid) const
{
    std::shared_ptr<ConnectedIDevice> found;
    m_queue->sync([&] {
        const auto it = std::find_if(m_devices.begin(), m_devices.end(),
            [&](const auto& device) { return device->udid.compare(udid, Qt::CaseInsensitive) == 0; });
        if (it != m_devices.end())
            found = *it;
    });
    return found;
}

void IDeviceManager::deviceConnected(std::shared_ptr<ConnectedIDevice> device)
{
    // Copied first, because the block below moves `device` away and the notification still needs
    // the UDID.
    const QString udid = device->udid;
    m_queue->sync([&] {
        // A device that connects again replaces its old entry, so a UDID is listed at most once,
        // whatever its case.
        std::erase_if(m_devices,
            [&](const auto& known) { return known->udid.compare(udid, Qt::CaseInsensitive) == 0; });
        m_devices.push_back(std::move(device));
    });
    NotificationCenter::defaultCenter().post(
        QStringLiteral("IDeviceConnected"), {{QStringLiteral("udid"), udid}});
}

void IDeviceManager::deviceDisconnected(const QString& udid)
{
    bool removed = false;
    m_queue->sync([&] {
        removed = std::erase_if(m_devices, [&](const auto& known) {
            return known->udid.compare(udid, Qt::CaseInsensitive) == 0;
        }) > 0;
    });
    // An unknown UDID, or a second disconnect of the same device, posts nothing.
    if (removed)
        NotificationCenter::defaultCenter().post(
            QStringLiteral("IDeviceDisconnected"), {{QStringLiteral("udid"), udid}});
}

std::shared_ptr<ConnectedIDevice> connectedDeviceForURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String("idevice") || url.host().isEmpty())
        return nullptr;
    // QUrl lower-cases the host, so a UDID with capitals is found only because device() ignores
    // case.
    return IDeviceManager::shared().device(url.host());
}

const QString& ideviceURLPasteboardType()
{
    static const QString type = QString::fromLatin1(Pasteboard::deviceURLType);
    return type;
}
