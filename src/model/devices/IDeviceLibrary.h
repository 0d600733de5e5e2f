#pragma once

#include "model/devices/AfcClient.h"
#include "platform/IDeviceServices.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Pairing or the lockdown service failed.
class LockdownError : public std::exception
{
public:
    LockdownError(LockdownErrorGroup group, int code);
    LockdownErrorGroup group() const { return m_group; }
    int code() const { return m_code; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    LockdownErrorGroup m_group;
    int m_code;
    std::string m_what;
};

// The device library as the device manager uses it: discovery, events and connections. Every call
// may block on usbmuxd or the device: never on the GUI thread.
class IDeviceLibrary
{
public:
    virtual ~IDeviceLibrary() = default;

    struct Entry
    {
        QString udid;
        IDeviceConnectionType connectionType = IDeviceConnectionType::usb;
    };
    struct Event
    {
        enum class Kind { removal, addition };
        Kind kind = Kind::addition;
        QString udid;
        IDeviceConnectionType connectionType = IDeviceConnectionType::usb;
    };
    struct Connection
    {
        std::shared_ptr<AfcClient> afc;
        QString deviceName; // empty when it could not be read
        QString productType;
        QString productVersion;
    };

    // The attached devices; throws when the list cannot be read.
    virtual std::vector<Entry> listDevices() = 0;
    // Events are handed to `handler` on the library's own thread until `unsubscribe`. Throws when
    // events cannot be had.
    virtual void subscribe(std::function<void(const Event&)> handler) = 0;
    virtual void unsubscribe() = 0;
    // Opens the device, pairs with the handshake and starts the file service. Throws LockdownError
    // for pairing problems, AfcError for anything else.
    virtual Connection connect(const QString& udid, IDeviceConnectionType connectionType) = 0;
};

// The library itself, through the loaded device module. Without the module nothing is attached.
class LibimobiledeviceLibrary final : public IDeviceLibrary
{
public:
    std::vector<Entry> listDevices() override;
    void subscribe(std::function<void(const Event&)> handler) override;
    void unsubscribe() override;
    Connection connect(const QString& udid, IDeviceConnectionType connectionType) override;
};
