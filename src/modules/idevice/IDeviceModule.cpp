// iOS devices through libimobiledevice, loaded on first use: discovery, events, pairing and the
// file service.

#include "platform/IDeviceServices.h"
#include "platform/LoadableModule.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <plist/plist.h>

#include <mutex>

namespace {

// Reads one lockdown value as text; the null argument selects the global domain. A failed query, a
// missing value and a node that is not a string all give an empty QString, so the caller cannot
// tell them apart.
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
        // The pointer is lent by the node, so the text must be copied into the QString before
        // plist_free().
        if (const char* value = plist_get_string_ptr(node, &length))
            text = QString::fromUtf8(value);
    }
    plist_free(node);
    return text;
}

// Owns the three handles of one device session and passes each file call to the AFC client.
// connect() hands the object out only once afc is set, so the methods use it without a check. They
// return 0 on success and otherwise the library's own error code.
class AfcConnection final : public IDeviceFileConnection
{
public:
    ~AfcConnection() override
    {
        // Handles go in the reverse order of their creation, since both clients talk through the
        // device connection. The null checks let a half-built session be destroyed: after a
        // refused handshake only device is set.
        if (afc)
            afc_client_free(afc);
        if (lockdown)
            lockdownd_client_free(lockdown);
        if (device)
            idevice_free(device);
    }

    int contentsOfDirectory(const QByteArray& path, QStringList& names) override
    {
        char** list = nullptr;
        const afc_error_t result = afc_read_directory(afc, path.constData(), &list);
        if (result != AFC_E_SUCCESS)
            return result;
        // Names are appended as the device sends them, with nothing filtered out, and names is
        // left as it was on failure.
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
        // Keys and values alternate up to a closing null, so the step is two: {"st_size", "1024",
        // "st_ifmt", "S_IFREG", null} gives two attributes. A key without a value ends the loop,
        // and a repeated key keeps its last value.
        for (char** pair = pairs; pair && pair[0] && pair[1]; pair += 2)
            attributes.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        afc_dictionary_free(pairs);
        return 0;
    }

    int deviceInfo(QMap<QString, QString>& information) override
    {
        char** pairs = nullptr;
        const afc_error_t result = afc_get_device_info(afc, &pairs);
        if (result != AFC_E_SUCCESS)
            return result;
        for (char** pair = pairs; pair && pair[0] && pair[1]; pair += 2)
            information.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        afc_dictionary_free(pairs);
        return 0;
    }

    int makeDirectory(const QByteArray& path) override { return afc_make_directory(afc, path.constData()); }
    int removePath(const QByteArray& path) override { return afc_remove_path(afc, path.constData()); }
    // Takes a directory with everything below it, while removePath() fails on a directory that
    // still has entries.
    int removePathAndContents(const QByteArray& path) override
    {
        return afc_remove_path_and_contents(afc, path.constData());
    }
    int renamePath(const QByteArray& from, const QByteArray& to) override
    {
        return afc_rename_path(afc, from.constData(), to.constData());
    }

    int setFileTime(const QByteArray& path, uint64_t nanoseconds) override
    {
        return afc_set_file_time(afc, path.constData(), nanoseconds);
    }
    // The write mode creates a missing file and empties an existing one, so opening for writing
    // already drops the old content. The handle stays open on the device until it is given to
    // closeFile().
    int openFile(const QByteArray& path, bool forWriting, uint64_t& handle) override
    {
        return afc_file_open(
            afc, path.constData(), forWriting ? AFC_FOPEN_WRONLY : AFC_FOPEN_RDONLY, &handle);
    }
    int readFile(uint64_t handle, char* buffer, uint32_t length, uint32_t& read) override
    {
        // Reset first, so a failed call reports 0 bytes and not an earlier count. On success the
        // count can be below length, and callers must go by it.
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
    lockdownd_client_t lockdown = nullptr;
    afc_client_t afc = nullptr;
};

// Call it with a failure only, as connect() does: LOCKDOWN_E_SUCCESS would end up in `other` like
// any unlisted code.
LockdownErrorGroup groupOf(lockdownd_error_t error)
{
    switch (error) {
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
        return LockdownErrorGroup::pairingPending;
    // A locked device, a pair record the device does not know yet, or a broken secure session: each
    // passes once the device is unlocked or the pairing settles.
    case LOCKDOWN_E_PASSWORD_PROTECTED:
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_SSL_ERROR:
        return LockdownErrorGroup::retryable;
    case LOCKDOWN_E_USER_DENIED_PAIRING:
        return LockdownErrorGroup::userDenied;
    default:
        return LockdownErrorGroup::other;
    }
}

// Whatever is not CONNECTION_NETWORK is reported as usb, including a type not known here.
IDeviceConnectionType connectionTypeOf(idevice_connection_type type)
{
    return type == CONNECTION_NETWORK ? IDeviceConnectionType::network : IDeviceConnectionType::usb;
}

class LibimobiledeviceServices final : public IDeviceServices
{
public:
    // Appends to devices without clearing it, and adds nothing when it returns false. The
    // connection type is kept for each entry, as one device can be listed both by cable and by
    // network.
    bool listDevices(std::vector<DeviceEntry>& devices) override
    {
        idevice_info_t* list = nullptr;
        int count = 0;
        if (idevice_get_device_list_extended(&list, &count) != IDEVICE_E_SUCCESS)
            return false;
        for (int i = 0; i < count && list && list[i]; ++i)
            devices.push_back({QByteArray(list[i]->udid), connectionTypeOf(list[i]->conn_type)});
        idevice_device_list_extended_free(list);
        return true;
    }

    bool subscribe(std::function<void(const Event&)> handler) override
    {
        std::lock_guard lock(m_mutex);
        // A second call replaces the first subscription: the old one is ended before the handler
        // changes, so two are not active together.
        if (m_subscribed) {
            idevice_event_unsubscribe();
            m_subscribed = false;
        }
        m_handler = std::move(handler);
        // The library keeps `this` as a bare pointer, so the object must outlive the subscription.
        // If subscribing fails, the handler stays stored but m_subscribed is false.
        m_subscribed = idevice_event_subscribe(&LibimobiledeviceServices::onEvent, this) == IDEVICE_E_SUCCESS;
        return m_subscribed;
    }

    void unsubscribe() override
    {
        std::lock_guard lock(m_mutex);
        if (m_subscribed)
            idevice_event_unsubscribe();
        m_subscribed = false;
        m_handler = nullptr;
    }

    // Builds a session step by step: device, handshake, descriptive texts, file service, AFC
    // client. Each early return destroys `files`, which closes what was opened so far, and leaves
    // the reason in result.failure.
    Connection connect(const QByteArray& udid, IDeviceConnectionType connectionType) override
    {
        Connection result;
        auto files = std::make_unique<AfcConnection>();
        const auto lookup = connectionType == IDeviceConnectionType::network ? IDEVICE_LOOKUP_NETWORK
                                                                             : IDEVICE_LOOKUP_USBMUX;
        if (idevice_new_with_options(&files->device, udid.constData(), lookup) != IDEVICE_E_SUCCESS) {
            result.failure = Connection::Failure::Unreachable;
            return result;
        }
        const lockdownd_error_t paired
            = lockdownd_client_new_with_handshake(files->device, &files->lockdown, "Arvenzo");
        if (paired != LOCKDOWN_E_SUCCESS) {
            // The destructor frees any handle that is not null, so the field is cleared after a
            // failed handshake.
            files->lockdown = nullptr;
            result.failure = Connection::Failure::Lockdown;
            result.code = paired;
            result.lockdownGroup = groupOf(paired);
            return result;
        }
        // The name and the two product texts are optional: if one cannot be read it stays empty
        // and connecting goes on.
        char* name = nullptr;
        if (lockdownd_get_device_name(files->lockdown, &name) == LOCKDOWN_E_SUCCESS && name)
            result.deviceName = QString::fromUtf8(name);
        free(name);
        result.productType = lockdownText(files->lockdown, "ProductType");
        result.productVersion = lockdownText(files->lockdown, "ProductVersion");
        lockdownd_service_descriptor_t service = nullptr;
        const lockdownd_error_t started
            = lockdownd_start_service(files->lockdown, AFC_SERVICE_NAME, &service);
        if (started != LOCKDOWN_E_SUCCESS || !service) {
            result.failure = Connection::Failure::ServiceRefused;
            return result;
        }
        const afc_error_t created = afc_client_new(files->device, service, &files->afc);
        // The descriptor is needed only to open the client, so it is freed before the result is
        // checked and both outcomes release it.
        lockdownd_service_descriptor_free(service);
        if (created != AFC_E_SUCCESS) {
            files->afc = nullptr;
            result.failure = Connection::Failure::ServiceRefused;
            result.code = created;
            return result;
        }
        result.files = std::move(files);
        return result;
    }

private:
    // Called by the library, with the object passed back through context. An event without a udid
    // is dropped, as it could not be matched to a device.
    static void onEvent(const idevice_event_t* event, void* context)
    {
        auto* self = static_cast<LibimobiledeviceServices*>(context);
        if (!event || !event->udid)
            return;
        // The udid is copied because the event belongs to the library. The first field is true for
        // a removal only; every other event kind gives false.
        const Event forwarded {event->event == IDEVICE_DEVICE_REMOVE, QByteArray(event->udid),
            connectionTypeOf(event->conn_type)};
        // The handler is copied under the lock and called after it is released, so a slow handler
        // does not hold m_mutex. Clearing m_handler therefore does not stop a call already under
        // way.
        std::function<void(const Event&)> handler;
        {
            std::lock_guard lock(self->m_mutex);
            handler = self->m_handler;
        }
        if (handler)
            handler(forwarded);
    }

    // Guards m_handler and m_subscribed, which callers and the library's event callback may use
    // from different threads.
    std::mutex m_mutex;
    std::function<void(const Event&)> m_handler;
    bool m_subscribed = false;
};

// Never destroyed: the library's event thread and the application's device manager may still call
// it while the process's static objects go at exit.
auto* const services = new LibimobiledeviceServices;

} // namespace

ARVENZO_MODULE_ENTRY(IDeviceServices, services)
