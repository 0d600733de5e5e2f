/*
 * Turns device file operations into blocking calls that return a result or throw AfcError. The
 * constructor converts a connection result into a ready client or an exception. After that, the
 * operations pass a lambda to request(), which runs it under the client's mutex and turns a
 * non-zero code into an error naming the operation and path. Open files go through the same
 * function, so they share the connection and its lock with the client that made them.
 */
#include "model/devices/LibimobiledeviceAfcClient.h"

#include "platform/LoadableModule.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Codes for failures before the file service answers; the service's own codes are small positives.
constexpr int deviceUnreachable = -1000;
constexpr int serviceRefused = -1001;

} // namespace

namespace {

// Runs while the delegating constructor's arguments are evaluated, so a throw here leaves no
// half-built client. It asks for USB only; a connection of another type has to be opened by the
// caller and passed to the second constructor.
IDeviceServices::Connection connectOverUsb(const QString& udid)
{
    IDeviceServices* services = loadedModule<IDeviceServices>();
    if (!services)
        throw AfcError(
            deviceUnreachable, QStringLiteral("Connecting (no device support is installed)"), udid);
    return services->connect(udid.toUtf8(), IDeviceConnectionType::usb);
}

} // namespace

LibimobiledeviceAfcClient::LibimobiledeviceAfcClient(const QString& udid)
    : LibimobiledeviceAfcClient(udid, connectOverUsb(udid))
{ }

LibimobiledeviceAfcClient::LibimobiledeviceAfcClient(
    const QString& udid, IDeviceServices::Connection connection)
{
    using Failure = IDeviceServices::Connection::Failure;
    // Each failure throws before m_files is set, so a constructed client has passed Failure::None.
    // request() relies on this when it dereferences m_files without a check.
    switch (connection.failure) {
    case Failure::None:
        break;
    case Failure::Unreachable:
        throw AfcError(deviceUnreachable, QStringLiteral("Connecting"), udid);
    case Failure::Lockdown:
        throw AfcError(serviceRefused, QStringLiteral("Pairing"), udid);
    case Failure::ServiceRefused:
        // A code of 7 is passed on as 7; a refusal that carries code 0 becomes -1001, so the error
        // still has a non-zero code.
        throw AfcError(connection.code ? connection.code : serviceRefused,
            QStringLiteral("Starting the file service"), udid);
    }
    m_files = std::move(connection.files);
    m_productType = connection.productType;
    m_productVersion = connection.productVersion;
    m_deviceName = connection.deviceName;
}

LibimobiledeviceAfcClient::~LibimobiledeviceAfcClient() = default;

void LibimobiledeviceAfcClient::request(
    const char* operation, const QString& path, const std::function<int(IDeviceFileConnection&)>& call)
{
    int result = 0;
    {
        // The lock covers the call alone and is released before the error is built. The mutex is
        // not recursive, so a lambda must not call request() again.
        std::lock_guard lock(m_mutex);
        result = call(*m_files);
    }
    if (result)
        throw AfcError(result, QString::fromLatin1(operation), path);
}

QStringList LibimobiledeviceAfcClient::contentsOfDirectory(const QString& path)
{
    QStringList names;
    // Capturing `names` by reference works because request() runs the lambda before it returns. On
    // failure the throw discards whatever was filled in.
    request("Listing", path,
        [&](IDeviceFileConnection& files) { return files.contentsOfDirectory(path.toUtf8(), names); });
    return names;
}

AfcAttributes LibimobiledeviceAfcClient::fileInfo(const QString& path)
{
    AfcAttributes attributes;
    request("Reading the attributes of", path,
        [&](IDeviceFileConnection& files) { return files.fileInfo(path.toUtf8(), attributes); });
    return attributes;
}

AfcAttributes LibimobiledeviceAfcClient::deviceInfo()
{
    AfcAttributes information;
    request("Reading the device information of", QStringLiteral("/"),
        [&](IDeviceFileConnection& files) { return files.deviceInfo(information); });
    return information;
}

void LibimobiledeviceAfcClient::makeDirectory(const QString& path)
{
    request("Making the folder", path,
        [&](IDeviceFileConnection& files) { return files.makeDirectory(path.toUtf8()); });
}

void LibimobiledeviceAfcClient::removePath(const QString& path)
{
    request("Removing", path, [&](IDeviceFileConnection& files) { return files.removePath(path.toUtf8()); });
}

void LibimobiledeviceAfcClient::removePathAndContents(const QString& path)
{
    request("Removing", path,
        [&](IDeviceFileConnection& files) { return files.removePathAndContents(path.toUtf8()); });
}

void LibimobiledeviceAfcClient::renamePath(const QString& from, const QString& to)
{
    // A failure names the source path only; the destination does not appear in the error.
    request("Moving", from,
        [&](IDeviceFileConnection& files) { return files.renamePath(from.toUtf8(), to.toUtf8()); });
}

void LibimobiledeviceAfcClient::setModificationTime(const QString& path, uint64_t nanoseconds)
{
    request("Setting the time of", path,
        [&](IDeviceFileConnection& files) { return files.setFileTime(path.toUtf8(), nanoseconds); });
}

// A file open through the client's connection; each request takes the connection's lock.
class LibimobiledeviceAfcFile final : public AfcFile
{
public:
    LibimobiledeviceAfcFile(LibimobiledeviceAfcClient& client, QString path, uint64_t handle)
        : m_client(client)
        , m_path(std::move(path))
        , m_handle(handle)
    { }
    ~LibimobiledeviceAfcFile() override
    {
        // An exception leaving a destructor would end the program, so a failed close is only
        // logged and the owner of the file does not learn of it.
        try {
            m_client.request(
                "Closing", m_path, [&](IDeviceFileConnection& files) { return files.closeFile(m_handle); });
        } catch (const AfcError& error) {
            writeDiagnostic(QStringLiteral("LibimobiledeviceAfcFile.close: ") + QString::fromUtf8(error.what()));
        }
    }

    QByteArray read(qint64 maxBytes) override
    {
        // The length travels as 32 bits, so one call reads at most 4294967295 bytes. The whole
        // buffer is allocated up front and left uninitialised.
        QByteArray bytes(
            qsizetype(std::min<qint64>(maxBytes, std::numeric_limits<uint32_t>::max())), Qt::Uninitialized);
        uint32_t read = 0;
        m_client.request("Reading", m_path, [&](IDeviceFileConnection& files) {
            return files.readFile(m_handle, bytes.data(), uint32_t(bytes.size()), read);
        });
        // Cuts off the uninitialised tail: 4096 bytes asked for and 100 delivered gives 100 bytes.
        bytes.truncate(qsizetype(read));
        return bytes;
    }

    void write(const QByteArray& bytes) override
    {
        qsizetype done = 0;
        // A request may take only part of the data: 10 bytes taken as 6 and then 4 move `done` to
        // 6 and 10. The lock is free between the pieces, and an empty array sends nothing.
        while (done < bytes.size()) {
            uint32_t written = 0;
            // Caps a piece at 2147483647 bytes; 3221225472 bytes go as that many and then
            // 1073741825 when each piece is taken whole.
            const auto length
                = uint32_t(std::min<qsizetype>(bytes.size() - done, std::numeric_limits<int32_t>::max()));
            m_client.request("Writing", m_path, [&](IDeviceFileConnection& files) {
                return files.writeFile(m_handle, bytes.constData() + done, length, written);
            });
            // A write that takes nothing would never end.
            if (written == 0)
                throw AfcError(writeStalled, QStringLiteral("Writing"), m_path);
            done += qsizetype(written);
        }
    }

private:
    static constexpr int writeStalled = -1002;
    LibimobiledeviceAfcClient& m_client;
    QString m_path;
    uint64_t m_handle;
};

std::unique_ptr<AfcFile> LibimobiledeviceAfcClient::openFile(const QString& path, AfcFileMode mode)
{
    uint64_t handle = 0;
    request("Opening", path, [&](IDeviceFileConnection& files) {
        return files.openFile(path.toUtf8(), mode == AfcFileMode::write, handle);
    });
    // Reached only when opening succeeded, so the file's destructor has a valid handle to close.
    return std::make_unique<LibimobiledeviceAfcFile>(*this, path, handle);
}
