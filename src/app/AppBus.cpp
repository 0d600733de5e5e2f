#include "app/AppBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace AppBus {

int forwardTimeoutMilliseconds()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("ARVENZO_BUS_TIMEOUT_MS", &ok);
    return ok && configured > 0 ? configured : 10000;
}

QString forwardRequest(QDBusConnection bus, const AppRequest& request)
{
    QString method;
    switch (request.kind) {
    case AppRequest::Kind::NewWindow:
        method = QStringLiteral("NewWindow");
        break;
    case AppRequest::Kind::Open:
        method = QStringLiteral("Open");
        break;
    case AppRequest::Kind::Reveal:
        method = QStringLiteral("Reveal");
        break;
    case AppRequest::Kind::Show:
        method = QStringLiteral("Show");
        break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
        QLatin1String(interfaceName), method);
    if (request.kind != AppRequest::Kind::NewWindow)
        call << request.items;
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMilliseconds());
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            return QObject::tr("The running Arvenzo Pro did not answer within %1 seconds.")
                .arg(forwardTimeoutMilliseconds() / 1000.0);
        return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    }
    return {};
}

} // namespace AppBus

BusRequestService::BusRequestService(AppRequestSink sink, QObject* parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
}

void BusRequestService::take(AppRequest::Kind kind, const QStringList& items)
{
    AppRequest request;
    request.kind = kind;
    request.items = items;
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    m_sink(request, [call, bus](const QString& errorName, const QString& text) mutable {
        if (errorName.isEmpty())
            bus.send(call.createReply());
        else
            bus.send(call.createErrorReply(errorName, text));
    });
}

void AppBusService::Reveal(const QStringList& items)
{
    take(AppRequest::Kind::Reveal, items);
}

void AppBusService::Open(const QStringList& items)
{
    take(AppRequest::Kind::Open, items);
}

void AppBusService::NewWindow()
{
    take(AppRequest::Kind::NewWindow, {});
}

void AppBusService::Show(const QStringList& items)
{
    take(AppRequest::Kind::Show, items);
}

void FileManager1Service::ShowFolders(const QStringList& uris, const QString&)
{
    take(AppRequest::Kind::Open, uris);
}

void FileManager1Service::ShowItems(const QStringList& uris, const QString&)
{
    take(AppRequest::Kind::Reveal, uris);
}

void FileManager1Service::ShowItemProperties(const QStringList& uris, const QString&)
{
    take(AppRequest::Kind::Reveal, uris);
}
