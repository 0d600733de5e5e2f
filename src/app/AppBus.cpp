/*
 * Turns calls on the two session bus interfaces into application requests. The slots differ only
 * in the kind and items they pass to take, which hands the request to the sink together with a
 * callback that answers the caller.
 */
#include "app/AppBus.h"

#include <QDBusMessage>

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
    // Without this QtDBus would answer by itself as soon as the slot returns, before the sink has
    // replied. The message and connection belong to the current call, so the callback keeps its
    // own copies of both.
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

void AppBusService::ShowProperties(const QStringList& items)
{
    take(AppRequest::Kind::Properties, items);
}

// The second argument is accepted to match the interface's signature and is not used.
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
    take(AppRequest::Kind::Properties, uris);
}
