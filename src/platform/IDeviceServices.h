#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The file service of one connected iOS device. Calls block on the device.
class IDeviceFileConnection
{
public:
    virtual ~IDeviceFileConnection() = default;

    // 0 on success, else the file service's error code.
    virtual int contentsOfDirectory(const QByteArray& path, QStringList& names) = 0;
    virtual int fileInfo(const QByteArray& path, QMap<QString, QString>& attributes) = 0;
    virtual int makeDirectory(const QByteArray& path) = 0;
    // A file or an empty folder.
    virtual int removePath(const QByteArray& path) = 0;
    // An item and, for a folder, everything in it.
    virtual int removePathAndContents(const QByteArray& path) = 0;
    // The file service replaces an item at `to`: callers check first.
    virtual int renamePath(const QByteArray& from, const QByteArray& to) = 0;
    // Opens a file for reading, or for writing (created, or emptied when it exists).
    virtual int openFile(const QByteArray& path, bool forWriting, uint64_t& handle) = 0;
    // `read` is 0 at the end of the file.
    virtual int readFile(uint64_t handle, char* buffer, uint32_t length, uint32_t& read) = 0;
    virtual int writeFile(uint64_t handle, const char* data, uint32_t length, uint32_t& written) = 0;
    virtual int closeFile(uint64_t handle) = 0;
};

// iOS devices reached with libimobiledevice (module "idevice").
class IDeviceServices
{
public:
    static constexpr const char* moduleName = "idevice";
    static constexpr const char* interfaceName = "IDeviceServices 2";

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
