#include "devices/LibimobiledeviceAfcClient.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <cstdlib>

namespace {

// Codes for failures before the file service answers; the service's own codes are small positives.
constexpr int deviceUnreachable = -1000;
constexpr int serviceRefused = -1001;

QString lockdownText(lockdownd_client_t lockdown, const char* key)
{
    plist_t node = nullptr;
    if (lockdownd_get_value(lockdown, nullptr, key, &node) != LOCKDOWN_E_SUCCESS || !node)
        return {};
    QString text;
    if (plist_get_node_type(node) == PLIST_STRING) {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        if (value)
            text = QString::fromUtf8(value);
        std::free(value);
    }
    plist_free(node);
    return text;
}

} // namespace

struct LibimobiledeviceAfcClient::Handles
{
    idevice_t device = nullptr;
    afc_client_t afc = nullptr;

    ~Handles()
    {
        if (afc)
            afc_client_free(afc);
        if (device)
            idevice_free(device);
    }
};

LibimobiledeviceAfcClient::LibimobiledeviceAfcClient(const QString& udid)
    : m_handles(std::make_unique<Handles>())
{
    const QByteArray id = udid.toUtf8();
    if (idevice_new_with_options(&m_handles->device, id.constData(),
            idevice_options(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK))
        != IDEVICE_E_SUCCESS)
        throw AfcError(deviceUnreachable, QStringLiteral("Connecting"), udid);

    lockdownd_client_t lockdown = nullptr;
    if (lockdownd_client_new_with_handshake(m_handles->device, &lockdown, "arvenzo") != LOCKDOWN_E_SUCCESS)
        throw AfcError(serviceRefused, QStringLiteral("Pairing"), udid);
    m_productType = lockdownText(lockdown, "ProductType");
    m_deviceName = lockdownText(lockdown, "DeviceName");
    lockdownd_service_descriptor_t service = nullptr;
    const auto started = lockdownd_start_service(lockdown, AFC_SERVICE_NAME, &service);
    lockdownd_client_free(lockdown);
    if (started != LOCKDOWN_E_SUCCESS || !service)
        throw AfcError(serviceRefused, QStringLiteral("Starting the file service"), udid);
    const auto created = afc_client_new(m_handles->device, service, &m_handles->afc);
    lockdownd_service_descriptor_free(service);
    if (created != AFC_E_SUCCESS)
        throw AfcError(created, QStringLiteral("Starting the file service"), udid);
}

LibimobiledeviceAfcClient::~LibimobiledeviceAfcClient() = default;

QStringList LibimobiledeviceAfcClient::contentsOfDirectory(const QString& path)
{
    std::lock_guard lock(m_mutex);
    char** names = nullptr;
    const auto result = afc_read_directory(m_handles->afc, path.toUtf8().constData(), &names);
    if (result != AFC_E_SUCCESS)
        throw AfcError(result, QStringLiteral("Listing"), path);
    QStringList list;
    for (char** name = names; name && *name; ++name)
        list << QString::fromUtf8(*name);
    afc_dictionary_free(names);
    return list;
}

AfcAttributes LibimobiledeviceAfcClient::fileInfo(const QString& path)
{
    std::lock_guard lock(m_mutex);
    char** pairs = nullptr;
    const auto result = afc_get_file_info(m_handles->afc, path.toUtf8().constData(), &pairs);
    if (result != AFC_E_SUCCESS)
        throw AfcError(result, QStringLiteral("Reading the attributes of"), path);
    AfcAttributes attributes;
    for (char** pair = pairs; pair && pair[0] && pair[1]; pair += 2)
        attributes.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
    afc_dictionary_free(pairs);
    return attributes;
}
