#pragma once

#include "app/AppRequests.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <functional>
#include <optional>

// The application's presence on the session bus: the name only the first start owns, its own
// interface, and org.freedesktop.FileManager1 for other programs' "show in folder".
namespace AppBus {

inline constexpr const char* serviceName = "com.quenlith.arvenzo-pro";
inline constexpr const char* objectPath = "/com/quenlith/arvenzo_pro";
inline constexpr const char* interfaceName = "com.quenlith.arvenzo_pro";
inline constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
inline constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";

// How long a later start waits for the running one to answer.
int forwardTimeoutMilliseconds();

// How a request handed to the running instance fared: the empty text when it was taken, else the
// reason. `noInstance` when no instance was there to take it: none owned the name by then, or the
// one that did left the bus without answering (it ended as the call came).
struct Forwarded
{
    QString error;
    bool noInstance = false;
};

// Hands one request to the running instance and waits for its answer.
Forwarded forwardRequest(QDBusConnection bus, const AppRequest& request);
// Hands every request over and says on standard error why any failed; the exit status of the start:
// 0 when all were taken, else 1. Nothing when the first found no instance: none was handed over, and
// the start may become the instance itself.
std::optional<int> forwardRequests(QDBusConnection bus, const QList<AppRequest>& requests);

} // namespace AppBus

// Called for every request that reaches the process; `reply` gets the empty text on success, else a
// D-Bus error name and message. The reply may come later.
using AppRequestSink
    = std::function<void(const AppRequest& request, std::function<void(const QString& errorName, const QString& message)> reply)>;

// Takes requests of one bus interface to the sink; the caller's answer waits for the sink's reply.
class BusRequestService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    explicit BusRequestService(AppRequestSink sink, QObject* parent = nullptr);

protected:
    void take(AppRequest::Kind kind, const QStringList& items);

private:
    AppRequestSink m_sink;
};

// Our own interface: Reveal(as), Open(as), NewWindow(), Show(as). Items are absolute paths or file
// URLs.
class AppBusService : public BusRequestService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenlith.arvenzo_pro")

public:
    using BusRequestService::BusRequestService;

public slots:
    void Reveal(const QStringList& items);
    void Open(const QStringList& items);
    void NewWindow();
    // What a path on the command line asks: a folder or archive is opened, another item revealed.
    void Show(const QStringList& items);
    // Reveals the items with the window's info panel open.
    void ShowProperties(const QStringList& items);
};

// org.freedesktop.FileManager1: ShowFolders opens folders, ShowItems reveals items;
// ShowItemProperties reveals them with the window's info panel open.
class FileManager1Service : public BusRequestService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    using BusRequestService::BusRequestService;

public slots:
    void ShowFolders(const QStringList& uris, const QString& startupId);
    void ShowItems(const QStringList& uris, const QString& startupId);
    void ShowItemProperties(const QStringList& uris, const QString& startupId);
};

