#pragma once

#include "model/devices/AfcClient.h"
#include "platform/IDeviceServices.h"

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

class DispatchQueue;
class IDeviceLibrary;

// An iOS device that is connected and paired, with its file service. The file service holds the
// device and lockdown handles for as long as the device is shared.
// The symbol of a device kind from its model identifier: "iphone", "ipad", "ipodtouch", "applewatch"
// or "appletv" ("iPad13,1" gives "ipad"); a phone for any other.
QString deviceSymbolName(const QString& productType);

struct ConnectedIDevice
{
    QString udid;
    // The device's name from lockdown; the UDID when it could not be read.
    QString displayName;
    std::shared_ptr<AfcClient> afc;
    // The lockdown "ProductType" ("iPhone14,2", "iPad13,1"); empty when it could not be read.
    QString productType;
    IDeviceConnectionType connectionType = IDeviceConnectionType::usb;
    QString productVersion;

    // The system symbol of the device's kind: "iphone", "ipad", "ipodtouch", "applewatch", "appletv".
    QString symbolName() const;
};
Q_DECLARE_METATYPE(std::shared_ptr<ConnectedIDevice>)

// The one owner of device connections. It lists the attached devices at start, follows the device
// library's events, pairs (retrying while the trust question is unanswered) and opens each device's
// file service. Its tables live on its own serial queue; the readers may be called from any thread
// but that queue. It posts from the main thread: "IDeviceConnected" ("device", "udid"),
// "IDeviceDisconnected" ("udid"), "IDeviceAwaitingTrust" ("udid") and "IDevicePairingFailed"
// ("udid", "reason": "userDenied", "retriesExhausted" or "other").
class IDeviceManager
{
public:
    static IDeviceManager& shared();

    // Over the real device library.
    IDeviceManager();
    // Over another library (tests), with the two pairing retry delays.
    IDeviceManager(std::shared_ptr<IDeviceLibrary> library, std::chrono::milliseconds pendingRetryDelay,
        std::chrono::milliseconds retryableDelay);
    ~IDeviceManager();

    static constexpr int maximumRetries = 100;

    // Lists the attached devices and subscribes to the library's events, once; returns at once.
    // Without usbmuxd or a device the list simply stays empty.
    void start();

    std::vector<std::shared_ptr<ConnectedIDevice>> allDevices() const;
    // The device stored under exactly this UDID; null when there is none.
    std::shared_ptr<ConnectedIDevice> deviceForUDID(const QString& udid) const;
    // The device with this UDID, compared without regard to case; null when it is not connected.
    std::shared_ptr<ConnectedIDevice> device(const QString& udid) const;

    // Stores a device connected elsewhere (the folder double in tests) and announces it.
    void deviceConnected(std::shared_ptr<ConnectedIDevice> device);
    // Forgets a device as a removal event does.
    void deviceDisconnected(const QString& udid);

    DispatchQueue& queue() const { return *m_queue; }

private:
    struct State;
    void scanAndSubscribe();
    void handleEvent(bool isRemoval, const QString& udid, IDeviceConnectionType connectionType);
    void handleRemoval(const QString& udid);
    void connect(const QString& udid, IDeviceConnectionType connectionType);
    void handleLockdownError(
        LockdownErrorGroup group, const QString& udid, IDeviceConnectionType connectionType);
    void retryConnect(const QString& udid, int n, IDeviceConnectionType connectionType);
    void store(std::shared_ptr<ConnectedIDevice> device);
    void giveUp(const QString& udid, const char* reason);

    std::shared_ptr<IDeviceLibrary> m_library;
    std::chrono::milliseconds m_pendingRetryDelay;
    std::chrono::milliseconds m_retryableDelay;
    // Touched only on m_queue.
    std::map<QString, std::shared_ptr<ConnectedIDevice>> m_devices;
    std::map<QString, int> m_pendingRetries;
    QSet<QString> m_awaitingTrustNotified;
    bool m_started = false;
    // Lets queued closures see whether the manager still exists.
    std::shared_ptr<IDeviceManager*> m_alive;
    std::unique_ptr<DispatchQueue> m_queue;
};

// The connected device an "idevice://UDID/path" URL points into; null for other URLs and for
// devices that are not connected.
std::shared_ptr<ConnectedIDevice> connectedDeviceForURL(const QUrl& url);

// The pasteboard type that carries device URLs in drags and copies.
const QString& ideviceURLPasteboardType();
