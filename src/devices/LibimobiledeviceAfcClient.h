#pragma once

#include "devices/AfcClient.h"

#include <memory>
#include <mutex>

// The file service of a real device, through libimobiledevice.
class LibimobiledeviceAfcClient final : public AfcClient
{
public:
    // Connects to the device with this UDID and starts its file service; throws AfcError when the
    // device cannot be reached or refuses the service.
    explicit LibimobiledeviceAfcClient(const QString& udid);
    ~LibimobiledeviceAfcClient() override;

    QStringList contentsOfDirectory(const QString& path) override;
    AfcAttributes fileInfo(const QString& path) override;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    // One request at a time on the connection.
    std::mutex m_mutex;
};
