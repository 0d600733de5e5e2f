#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The file service of one connected iOS device. Calls block on the device.
class IDeviceFileConnection
{
public:
    virtual ~IDeviceFileConnection() = default;

    // 0 on success, else the file service's error code.
    virtual int contentsOfDirectory(const QByteArray& path, QStringList& names) = 0;
    virtual int fileInfo(const QByteArray& path, QMap<QString, QString>& attributes) = 0;
    // The service's facts of the device ("FSTotalBytes", "FSFreeBytes", "Model"...).
    virtual int deviceInfo(QMap<QString, QString>& information) = 0;
    virtual int makeDirectory(const QByteArray& path) = 0;
    // A file or an empty folder.
    virtual int removePath(const QByteArray& path) = 0;
    // An item and, for a folder, everything in it.
    virtual int removePathAndContents(const QByteArray& path) = 0;
    // The file service replaces an item at `to`: callers check first.
    virtual int renamePath(const QByteArray& from, const QByteArray& to) = 0;
    // The item's modification time, in nanoseconds since 1970 UTC.
    virtual int setFileTime(const QByteArray& path, uint64_t nanoseconds) = 0;
    // Opens a file for reading, or for writing (created, or emptied when it exists).
    virtual int openFile(const QByteArray& path, bool forWriting, uint64_t& handle) = 0;
    // `read` is 0 at the end of the file.
    virtual int readFile(uint64_t handle, char* buffer, uint32_t length, uint32_t& read) = 0;
    virtual int writeFile(uint64_t handle, const char* data, uint32_t length, uint32_t& written) = 0;
    virtual int closeFile(uint64_t handle) = 0;
};

// How a device is reached: over USB through usbmuxd, or over the network.
enum class IDeviceConnectionType { usb = 1, network = 2 };

// How a failed pairing is treated: an unanswered trust question and a few passing faults are
// retried, a refusal on the device is final.
enum class LockdownErrorGroup { pairingPending, retryable, userDenied, other };

// iOS devices reached with libimobiledevice (module "idevice").
class IDeviceServices
{
public:
    static constexpr const char* moduleName = "idevice";
    static constexpr const char* interfaceName = "IDeviceServices 4";

    virtual ~IDeviceServices() = default;

    struct DeviceEntry
    {
        QByteArray udid;
        IDeviceConnectionType connectionType = IDeviceConnectionType::usb;
    };
    // The devices attached now; a device reached both ways is listed twice. False when the list
    // cannot be read (no usbmuxd).
    virtual bool listDevices(std::vector<DeviceEntry>& devices) = 0;

    struct Event
    {
        bool isRemoval = false;
        QByteArray udid;
        IDeviceConnectionType connectionType = IDeviceConnectionType::usb;
    };
    // The library has one event callback per process: the handler replaces any earlier one and is
    // called on the library's own thread until `unsubscribe`. False when events cannot be had.
    virtual bool subscribe(std::function<void(const Event&)> handler) = 0;
    virtual void unsubscribe() = 0;

    struct Connection
    {
        enum class Failure { None, Unreachable, Lockdown, ServiceRefused };
        std::unique_ptr<IDeviceFileConnection> files; // null on failure
        Failure failure = Failure::None;
        // The library's lockdown error for Failure::Lockdown; the file service's code for
        // ServiceRefused.
        int code = 0;
        LockdownErrorGroup lockdownGroup = LockdownErrorGroup::other;
        // The device's name and lockdown values "ProductType" and "ProductVersion"; empty when it
        // did not tell.
        QString deviceName;
        QString productType;
        QString productVersion;
    };
    // Opens the device with this UDID over the given connection, pairs through lockdown with the
    // handshake and starts its file service. The lockdown client stays open with the connection.
    virtual Connection connect(const QByteArray& udid, IDeviceConnectionType connectionType) = 0;
};
