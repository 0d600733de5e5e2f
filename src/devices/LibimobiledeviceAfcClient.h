#pragma once

#include "devices/AfcClient.h"
#include "platform/IDeviceServices.h"

#include <memory>
#include <mutex>

// The file service of a real device, through libimobiledevice (loaded on first use).
class LibimobiledeviceAfcClient final : public AfcClient
{
public:
    // Connects to the device with this UDID and starts its file service; throws AfcError when the
    // device cannot be reached or refuses the service.
    explicit LibimobiledeviceAfcClient(const QString& udid);
    ~LibimobiledeviceAfcClient() override;

    // The device's lockdown values "ProductType" and "DeviceName", read when connecting; empty
    // when the device did not tell them.
    const QString& productType() const { return m_productType; }
    const QString& deviceName() const { return m_deviceName; }

    QStringList contentsOfDirectory(const QString& path) override;
    AfcAttributes fileInfo(const QString& path) override;

private:
    std::unique_ptr<IDeviceFileConnection> m_files;
    QString m_productType;
    QString m_deviceName;
    // One request at a time on the connection.
    std::mutex m_mutex;
};
