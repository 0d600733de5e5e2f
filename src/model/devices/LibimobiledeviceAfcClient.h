#pragma once

#include "model/devices/AfcClient.h"
#include "platform/IDeviceServices.h"

#include <functional>
#include <memory>
#include <mutex>

// The file service of a real device, through libimobiledevice (loaded on first use).
class LibimobiledeviceAfcClient final : public AfcClient
{
public:
    // Connects to the device with this UDID and starts its file service; throws AfcError when the
    // device cannot be reached or refuses the service.
    explicit LibimobiledeviceAfcClient(const QString& udid);
    // Takes a connection the device module opened; throws AfcError when it failed.
    LibimobiledeviceAfcClient(const QString& udid, IDeviceServices::Connection connection);
    ~LibimobiledeviceAfcClient() override;

    // The device's name and lockdown values "ProductType" and "ProductVersion", read when
    // connecting; empty when the device did not tell them.
    const QString& productType() const { return m_productType; }
    const QString& productVersion() const { return m_productVersion; }
    const QString& deviceName() const { return m_deviceName; }

    QStringList contentsOfDirectory(const QString& path) override;
    AfcAttributes fileInfo(const QString& path) override;
    AfcAttributes deviceInfo() override;
    void makeDirectory(const QString& path) override;
    void removePath(const QString& path) override;
    void removePathAndContents(const QString& path) override;
    void renamePath(const QString& from, const QString& to) override;
    void setModificationTime(const QString& path, uint64_t nanoseconds) override;
    // The file keeps the client: it must not outlive it.
    std::unique_ptr<AfcFile> openFile(const QString& path, AfcFileMode mode) override;

private:
    friend class LibimobiledeviceAfcFile;
    // Runs one request under the connection's lock; throws its failure as an AfcError.
    void request(
        const char* operation, const QString& path, const std::function<int(IDeviceFileConnection&)>& call);

    std::unique_ptr<IDeviceFileConnection> m_files;
    QString m_productType;
    QString m_productVersion;
    QString m_deviceName;
    // One request at a time on the connection.
    std::mutex m_mutex;
};
