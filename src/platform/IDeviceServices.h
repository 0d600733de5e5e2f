#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// The file service of one connected iOS device. Calls block on the device.
class IDeviceFileConnection
{
public:
    virtual ~IDeviceFileConnection() = default;

    // 0 on success, else the file service's error code.
    virtual int contentsOfDirectory(const QByteArray& path, QStringList& names) = 0;
    virtual int fileInfo(const QByteArray& path, QMap<QString, QString>& attributes) = 0;
};

// iOS devices reached with libimobiledevice (module "idevice").
class IDeviceServices
{
public:
    static constexpr const char* moduleName = "idevice";
    static constexpr const char* interfaceName = "IDeviceServices 1";

    virtual ~IDeviceServices() = default;

    struct Connection
    {
        enum class Failure { None, Unreachable, PairingRefused, ServiceRefused };
        std::unique_ptr<IDeviceFileConnection> files; // null on failure
        Failure failure = Failure::None;
        int code = 0; // the file service's own code when it refused to start
        // The device's lockdown values "ProductType" and "DeviceName"; empty when it did not tell.
        QString productType;
        QString deviceName;
    };
    // Connects to the device with this UDID, over USB or the network, and starts its file service.
    virtual Connection connect(const QByteArray& udid) = 0;
};
