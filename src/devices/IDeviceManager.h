#pragma once

#include "devices/AfcClient.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class DispatchQueue;

// An iOS device that is connected and paired, with its file service.
struct ConnectedIDevice
{
    QString udid;
    QString name;
    std::shared_ptr<AfcClient> afc;
    // The lockdown "ProductType" ("iPhone14,2", "iPad13,1"): which symbol its sidebar node shows.
    QString productType;
};

// The connected devices. The list lives on the manager's own serial queue; every method may be
// called from any thread. Connecting and disconnecting post "IDeviceConnected" and
// "IDeviceDisconnected" with the user info "udid".
class IDeviceManager
{
public:
    static IDeviceManager& shared();

    IDeviceManager();
    ~IDeviceManager();

    std::vector<std::shared_ptr<ConnectedIDevice>> connectedDevices() const;
    // The device with this UDID, compared without regard to case; null when it is not connected.
    std::shared_ptr<ConnectedIDevice> device(const QString& udid) const;

    void deviceConnected(std::shared_ptr<ConnectedIDevice> device);
    void deviceDisconnected(const QString& udid);

    DispatchQueue& queue() const { return *m_queue; }

private:
    std::unique_ptr<DispatchQueue> m_queue;
    std::vector<std::shared_ptr<ConnectedIDevice>> m_devices; // touched only on m_queue
};

// The connected device an "idevice://UDID/path" URL points into; null for other URLs and for
// devices that are not connected.
std::shared_ptr<ConnectedIDevice> connectedDeviceForURL(const QUrl& url);

// The pasteboard type that carries device URLs in drags and copies.
const QString& ideviceURLPasteboardType();
