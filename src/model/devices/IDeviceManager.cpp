#include "model/devices/IDeviceManager.h"

#include "model/devices/IDeviceLibrary.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <QVariant>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

void postFromMain(const char* name, QVariantMap userInfo)
{
    DispatchQueue::main().async([name, userInfo = std::move(userInfo)] {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), userInfo);
    });
}

} // namespace

QString ConnectedIDevice::symbolName() const
{
    return deviceSymbolName(productType);
}

QString deviceSymbolName(const QString& productType)
{
    if (productType.startsWith(QLatin1String("iPad")))
        return QStringLiteral("ipad");
    if (productType.startsWith(QLatin1String("iPod")))
        return QStringLiteral("ipodtouch");
    if (productType.startsWith(QLatin1String("Watch")))
        return QStringLiteral("applewatch");
    if (productType.startsWith(QLatin1String("AppleTV")))
        return QStringLiteral("appletv");
    return QStringLiteral("iphone");
}

IDeviceManager& IDeviceManager::shared()
{
    static IDeviceManager manager;
    return manager;
}

IDeviceManager::IDeviceManager()
    : IDeviceManager(std::make_shared<LibimobiledeviceLibrary>(), 2500ms, 5000ms)
{ }

IDeviceManager::IDeviceManager(std::shared_ptr<IDeviceLibrary> library,
    std::chrono::milliseconds pendingRetryDelay, std::chrono::milliseconds retryableDelay)
    : m_library(std::move(library))
    , m_pendingRetryDelay(pendingRetryDelay)
    , m_retryableDelay(retryableDelay)
    , m_alive(std::make_shared<IDeviceManager*>(this))
    , m_queue(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo.idevice")))
{ }

IDeviceManager::~IDeviceManager()
{
    bool started = false;
    m_queue->sync([&] { started = m_started; });
    if (started)
        m_library->unsubscribe();
    // Work still queued or a retry coming due finds the manager gone.
    m_queue->sync([&] { m_alive.reset(); });
}

void IDeviceManager::start()
{
    std::weak_ptr<IDeviceManager*> alive = m_alive;
    m_queue->async([alive] {
        if (const auto manager = alive.lock())
            (*manager)->scanAndSubscribe();
    });
}

void IDeviceManager::scanAndSubscribe()
{
    if (m_started)
        return;
    m_started = true;
    std::weak_ptr<IDeviceManager*> alive = m_alive;
    try {
        m_library->subscribe([alive](const IDeviceLibrary::Event& event) {
            const auto manager = alive.lock();
            if (!manager)
                return;
            (*manager)->m_queue->async([alive, event] {
                if (const auto manager = alive.lock())
                    (*manager)->handleEvent(
                        event.kind == IDeviceLibrary::Event::Kind::removal, event.udid, event.connectionType);
            });
        });
    } catch (const std::exception&) {
        // No usbmuxd: no events, and devices may still be listed.
    }
    std::vector<IDeviceLibrary::Entry> entries;
    try {
        entries = m_library->listDevices();
    } catch (const std::exception&) {
        return;
    }
    for (const auto& entry : entries)
        if (!m_devices.contains(entry.udid))
            connect(entry.udid, entry.connectionType);
}

void IDeviceManager::handleEvent(bool isRemoval, const QString& udid, IDeviceConnectionType connectionType)
{
    if (isRemoval)
        handleRemoval(udid);
    else if (!m_devices.contains(udid))
        connect(udid, connectionType);
}

void IDeviceManager::handleRemoval(const QString& udid)
{
    if (m_devices.erase(udid) == 0)
        return;
    m_pendingRetries.erase(udid);
    m_awaitingTrustNotified.remove(udid);
    postFromMain("IDeviceDisconnected", {{QStringLiteral("udid"), udid}});
}

void IDeviceManager::connect(const QString& udid, IDeviceConnectionType connectionType)
{
    IDeviceLibrary::Connection connection;
    try {
        connection = m_library->connect(udid, connectionType);
    } catch (const LockdownError& error) {
        handleLockdownError(error.group(), udid, connectionType);
        return;
    } catch (const std::exception&) {
        // The device could not be opened or its file service did not start: it connects on its
        // next event.
        return;
    }
    auto device = std::make_shared<ConnectedIDevice>();
    device->udid = udid;
    device->displayName = connection.deviceName.isEmpty() ? udid : connection.deviceName;
    device->afc = std::move(connection.afc);
    device->productType = connection.productType;
    device->connectionType = connectionType;
    device->productVersion = connection.productVersion;
    store(std::move(device));
}

void IDeviceManager::store(std::shared_ptr<ConnectedIDevice> device)
{
    const QString udid = device->udid;
    m_devices[udid] = device;
    m_pendingRetries.erase(udid);
    m_awaitingTrustNotified.remove(udid);
    postFromMain("IDeviceConnected",
        {{QStringLiteral("udid"), udid}, {QStringLiteral("device"), QVariant::fromValue(device)}});
}

void IDeviceManager::giveUp(const QString& udid, const char* reason)
{
    m_pendingRetries.erase(udid);
    m_awaitingTrustNotified.remove(udid);
    if (reason)
        postFromMain("IDevicePairingFailed",
            {{QStringLiteral("udid"), udid}, {QStringLiteral("reason"), QString::fromLatin1(reason)}});
}

void IDeviceManager::handleLockdownError(
    LockdownErrorGroup group, const QString& udid, IDeviceConnectionType connectionType)
{
    std::chrono::milliseconds delay {};
    switch (group) {
    case LockdownErrorGroup::pairingPending:
        if (!m_awaitingTrustNotified.contains(udid)) {
            m_awaitingTrustNotified.insert(udid);
            postFromMain("IDeviceAwaitingTrust", {{QStringLiteral("udid"), udid}});
        }
        delay = m_pendingRetryDelay;
        break;
    case LockdownErrorGroup::retryable:
        delay = m_retryableDelay;
        break;
    case LockdownErrorGroup::userDenied:
        giveUp(udid, "userDenied");
        return;
    case LockdownErrorGroup::other:
        giveUp(udid, "other");
        return;
    }
    const auto found = m_pendingRetries.find(udid);
    const int n = (found == m_pendingRetries.end() ? 0 : found->second) + 1;
    if (n > maximumRetries) {
        giveUp(udid, group == LockdownErrorGroup::pairingPending ? "retriesExhausted" : nullptr);
        return;
    }
    m_pendingRetries[udid] = n;
    std::weak_ptr<IDeviceManager*> alive = m_alive;
    m_queue->asyncAfter(delay, [alive, udid, n, connectionType] {
        if (const auto manager = alive.lock())
            (*manager)->retryConnect(udid, n, connectionType);
    });
}

void IDeviceManager::retryConnect(const QString& udid, int n, IDeviceConnectionType connectionType)
{
    // Only the newest retry acts; a device that connected or was given up meanwhile is left alone.
    const auto found = m_pendingRetries.find(udid);
    if (m_devices.contains(udid) || found == m_pendingRetries.end() || found->second != n)
        return;
    connect(udid, connectionType);
}

std::vector<std::shared_ptr<ConnectedIDevice>> IDeviceManager::allDevices() const
{
    std::vector<std::shared_ptr<ConnectedIDevice>> devices;
    m_queue->sync([&] {
        for (const auto& [udid, device] : m_devices)
            devices.push_back(device);
    });
    return devices;
}

std::shared_ptr<ConnectedIDevice> IDeviceManager::deviceForUDID(const QString& udid) const
{
    std::shared_ptr<ConnectedIDevice> found;
    m_queue->sync([&] {
        if (const auto it = m_devices.find(udid); it != m_devices.end())
            found = it->second;
    });
    return found;
}

std::shared_ptr<ConnectedIDevice> IDeviceManager::device(const QString& udid) const
{
    std::shared_ptr<ConnectedIDevice> found;
    m_queue->sync([&] {
        for (const auto& [known, device] : m_devices)
            if (known.compare(udid, Qt::CaseInsensitive) == 0) {
                found = device;
                return;
            }
    });
    return found;
}

void IDeviceManager::deviceConnected(std::shared_ptr<ConnectedIDevice> device)
{
    m_queue->sync([&] {
        std::erase_if(m_devices,
            [&](const auto& known) { return known.first.compare(device->udid, Qt::CaseInsensitive) == 0; });
        store(std::move(device));
    });
}

void IDeviceManager::deviceDisconnected(const QString& udid)
{
    m_queue->sync([&] {
        for (const auto& [known, device] : m_devices)
            if (known.compare(udid, Qt::CaseInsensitive) == 0) {
                const QString stored = known;
                handleRemoval(stored);
                return;
            }
    });
}

std::shared_ptr<ConnectedIDevice> connectedDeviceForURL(const QUrl& url)
{
    if (url.scheme() != QLatin1String("idevice") || url.host().isEmpty())
        return nullptr;
    return IDeviceManager::shared().device(url.host());
}

const QString& ideviceURLPasteboardType()
{
    static const QString type = QString::fromLatin1(Pasteboard::deviceURLType);
    return type;
}
