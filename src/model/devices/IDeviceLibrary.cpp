#include "model/devices/IDeviceLibrary.h"

#include "model/devices/LibimobiledeviceAfcClient.h"
#include "platform/LoadableModule.h"

#include <stdexcept>

LockdownError::LockdownError(LockdownErrorGroup group, int code)
    : m_group(group)
    , m_code(code)
    , m_what("Lockdown error " + std::to_string(code))
{ }

namespace {

IDeviceServices& services()
{
    IDeviceServices* loaded = loadedModule<IDeviceServices>();
    if (!loaded)
        throw std::runtime_error("No device support is installed");
    return *loaded;
}

} // namespace

std::vector<IDeviceLibrary::Entry> LibimobiledeviceLibrary::listDevices()
{
    std::vector<IDeviceServices::DeviceEntry> listed;
    if (!services().listDevices(listed))
        throw std::runtime_error("The device list cannot be read");
    std::vector<Entry> entries;
    for (const auto& entry : listed)
        entries.push_back({QString::fromUtf8(entry.udid), entry.connectionType});
    return entries;
}

void LibimobiledeviceLibrary::subscribe(std::function<void(const Event&)> handler)
{
    const bool subscribed
        = services().subscribe([handler = std::move(handler)](const IDeviceServices::Event& event) {
              handler({event.isRemoval ? Event::Kind::removal : Event::Kind::addition,
                  QString::fromUtf8(event.udid), event.connectionType});
          });
    if (!subscribed)
        throw std::runtime_error("Device events cannot be had");
}

void LibimobiledeviceLibrary::unsubscribe()
{
    if (IDeviceServices* loaded = loadedModule<IDeviceServices>())
        loaded->unsubscribe();
}

IDeviceLibrary::Connection LibimobiledeviceLibrary::connect(
    const QString& udid, IDeviceConnectionType connectionType)
{
    IDeviceServices::Connection opened = services().connect(udid.toUtf8(), connectionType);
    if (opened.failure == IDeviceServices::Connection::Failure::Lockdown)
        throw LockdownError(opened.lockdownGroup, opened.code);
    auto client = std::make_shared<LibimobiledeviceAfcClient>(udid, std::move(opened));
    return {client, client->deviceName(), client->productType(), client->productVersion()};
}
