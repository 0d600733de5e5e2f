/*
 * Turns the device module's result codes into AfcError exceptions. The constructor gets the
 * module, connects and takes over the file connection; both requests then run on that connection,
 * one at a time under the mutex. A failure reported while connecting throws, so no client object
 * exists for it.
 */
#include "devices/LibimobiledeviceAfcClient.h"

#include "platform/LoadableModule.h"

namespace {

// Codes for failures before the file service answers; the service's own codes are small positives.
constexpr int deviceUnreachable = -1000;
constexpr int serviceRefused = -1001;

} // namespace

LibimobiledeviceAfcClient::LibimobiledeviceAfcClient(const QString& udid)
{
    IDeviceServices* services = loadedModule<IDeviceServices>();
    // No file path is involved yet, so while connecting the error's path holds the UDID.
    if (!services)
        throw AfcError(deviceUnreachable, QStringLiteral("Connecting (no device support is installed)"), udid);
    IDeviceServices::Connection connection = services->connect(udid.toUtf8());
    using Failure = IDeviceServices::Connection::Failure;
    switch (connection.failure) {
    case Failure::None:
        break;
    case Failure::Unreachable:
        throw AfcError(deviceUnreachable, QStringLiteral("Connecting"), udid);
    case Failure::PairingRefused:
        throw AfcError(serviceRefused, QStringLiteral("Pairing"), udid);
    case Failure::ServiceRefused:
        // The service's own code is kept when there is one; a code of 0 becomes serviceRefused
        // (-1001).
        throw AfcError(connection.code ? connection.code : serviceRefused, QStringLiteral("Starting the file service"), udid);
    }
    m_files = std::move(connection.files);
    m_productType = connection.productType;
    m_deviceName = connection.deviceName;
}

LibimobiledeviceAfcClient::~LibimobiledeviceAfcClient() = default;

QStringList LibimobiledeviceAfcClient::contentsOfDirectory(const QString& path)
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    // Zero means success; with any other result the names gathered so far are dropped.
    if (const int result = m_files->contentsOfDirectory(path.toUtf8(), names))
        throw AfcError(result, QStringLiteral("Listing"), path);
    return names;
}

AfcAttributes LibimobiledeviceAfcClient::fileInfo(const QString& path)
{
    std::lock_guard lock(m_mutex);
    AfcAttributes attributes;
    if (const int result = m_files->fileInfo(path.toUtf8(), attributes))
        throw AfcError(result, QStringLiteral("Reading the attributes of"), path);
    return attributes;
}
