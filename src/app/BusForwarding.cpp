#include "app/AppBus.h"

#include "platform/FileSystem.h"

#include <QDBusMessage>

#include <cstdio>

// A later start's side of the bus: on Qt Core and D-Bus alone, since the launcher uses it too.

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
    case AppRequest::Kind::Properties:
        method = QStringLiteral("ShowProperties");
        break;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
        QLatin1String(interfaceName), method);
    if (request.kind != AppRequest::Kind::NewWindow) {
        // A bus string is UTF-8: a path whose bytes are not goes as its file URL, percent-encoded.
        QStringList items;
        for (const QString& item : request.items) {
            const bool plain = !item.startsWith(u'/') || encodedFileName(item) == item.toUtf8();
            items << (plain ? item : localFileURL(item).toString(QUrl::FullyEncoded));
        }
        call << items;
    }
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

int forwardRequests(QDBusConnection bus, const QList<AppRequest>& requests)
{
    int status = 0;
    for (const AppRequest& request : requests) {
        if (const QString error = forwardRequest(bus, request); !error.isEmpty()) {
            std::fprintf(stderr, "arvenzo: %s\n", qPrintable(error));
            status = 1;
        }
    }
    return status;
}

} // namespace AppBus
