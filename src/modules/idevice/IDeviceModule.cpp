// iOS devices' file service through libimobiledevice, loaded on first use.

#include "platform/IDeviceServices.h"
#include "platform/LoadableModule.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

namespace {

QString lockdownText(lockdownd_client_t lockdown, const char* key)
{
    plist_t node = nullptr;
    if (lockdownd_get_value(lockdown, nullptr, key, &node) != LOCKDOWN_E_SUCCESS || !node)
        return {};
    QString text;
    if (plist_get_node_type(node) == PLIST_STRING) {
        // Not plist_get_string_val: libplist stops the program on a text holding NUL, which a device
        // may send; the text ends there instead.
        uint64_t length = 0;
        if (const char* value = plist_get_string_ptr(node, &length))
            text = QString::fromUtf8(value);
    }
    plist_free(node);
    return text;
}

class AfcConnection final : public IDeviceFileConnection
{
public:
    ~AfcConnection() override
    {
        if (afc)
            afc_client_free(afc);
        if (device)
            idevice_free(device);
    }

    int contentsOfDirectory(const QByteArray& path, QStringList& names) override
    {
        char** list = nullptr;
        const afc_error_t result = afc_read_directory(afc, path.constData(), &list);
        if (result != AFC_E_SUCCESS)
            return result;
        for (char** name = list; name && *name; ++name)
            names << QString::fromUtf8(*name);
        afc_dictionary_free(list);
        return 0;
    }

    int fileInfo(const QByteArray& path, QMap<QString, QString>& attributes) override
    {
        char** pairs = nullptr;
        const afc_error_t result = afc_get_file_info(afc, path.constData(), &pairs);
        if (result != AFC_E_SUCCESS)
            return result;
        for (char** pair = pairs; pair && pair[0] && pair[1]; pair += 2)
            attributes.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        afc_dictionary_free(pairs);
        return 0;
    }

    int makeDirectory(const QByteArray& path) override { return afc_make_directory(afc, path.constData()); }
    int removePath(const QByteArray& path) override { return afc_remove_path(afc, path.constData()); }
    int removePathAndContents(const QByteArray& path) override
    {
        return afc_remove_path_and_contents(afc, path.constData());
    }
    int renamePath(const QByteArray& from, const QByteArray& to) override
    {
        return afc_rename_path(afc, from.constData(), to.constData());
    }

    int openFile(const QByteArray& path, bool forWriting, uint64_t& handle) override
    {
        return afc_file_open(
            afc, path.constData(), forWriting ? AFC_FOPEN_WRONLY : AFC_FOPEN_RDONLY, &handle);
    }
    int readFile(uint64_t handle, char* buffer, uint32_t length, uint32_t& read) override
    {
        read = 0;
        return afc_file_read(afc, handle, buffer, length, &read);
    }
    int writeFile(uint64_t handle, const char* data, uint32_t length, uint32_t& written) override
    {
        written = 0;
        return afc_file_write(afc, handle, data, length, &written);
    }
    int closeFile(uint64_t handle) override { return afc_file_close(afc, handle); }

    idevice_t device = nullptr;
    afc_client_t afc = nullptr;
};

class LibimobiledeviceServices final : public IDeviceServices
{
public:
    Connection connect(const QByteArray& udid) override
    {
        Connection result;
        auto files = std::make_unique<AfcConnection>();
        if (idevice_new_with_options(&files->device, udid.constData(),
                idevice_options(IDEVICE_LOOKUP_USBMUX | IDEVICE_LOOKUP_NETWORK))
            != IDEVICE_E_SUCCESS) {
            result.failure = Connection::Failure::Unreachable;
            return result;
        }
        lockdownd_client_t lockdown = nullptr;
        if (lockdownd_client_new_with_handshake(files->device, &lockdown, "arvenzo") != LOCKDOWN_E_SUCCESS) {
            result.failure = Connection::Failure::PairingRefused;
            return result;
        }
        result.productType = lockdownText(lockdown, "ProductType");
        result.deviceName = lockdownText(lockdown, "DeviceName");
        lockdownd_service_descriptor_t service = nullptr;
        const lockdownd_error_t started = lockdownd_start_service(lockdown, AFC_SERVICE_NAME, &service);
        lockdownd_client_free(lockdown);
        if (started != LOCKDOWN_E_SUCCESS || !service) {
            result.failure = Connection::Failure::ServiceRefused;
            return result;
        }
        const afc_error_t created = afc_client_new(files->device, service, &files->afc);
        lockdownd_service_descriptor_free(service);
        if (created != AFC_E_SUCCESS) {
            result.failure = Connection::Failure::ServiceRefused;
            result.code = created;
            return result;
        }
        result.files = std::move(files);
        return result;
    }
};

LibimobiledeviceServices services;

} // namespace

ARVENZO_MODULE_ENTRY(IDeviceServices, &services)
