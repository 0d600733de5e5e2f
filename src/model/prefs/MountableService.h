#pragma once

#include <QHash>
#include <QString>

// A file server found by service browsing on the local network.
struct MountableService
{
    QString name;
    QString type;
    QString ipAddress;

    friend bool operator==(const MountableService&, const MountableService&) = default;
};

inline size_t qHash(const MountableService& service, size_t seed = 0)
{
    return qHashMulti(seed, service.name, service.type, service.ipAddress);
}
