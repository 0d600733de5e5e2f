/*
 * Sends each request of a later start as a blocking D-Bus method call to the running instance and
 * sorts the outcome into answered, no instance there, or failed. forwardRequests goes through the
 * list in order and reduces the outcomes to a status of 0 or 1, or to no value when the very first
 * call finds nobody to answer.
 */
#include "app/AppBus.h"

#include "platform/FileSystem.h"

#include <QDBusMessage>
#include <QElapsedTimer>

#include <cstdio>

// A later start's side of the bus: on Qt Core and D-Bus alone, since the launcher uses it too.

namespace AppBus {

// An unset, unparsable, zero or negative setting gives ten seconds, so the blocking call gets a
// positive limit.
int forwardTimeoutMilliseconds()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("ARVENZO_BUS_TIMEOUT_MS", &ok);
    return ok && configured > 0 ? configured : 10000;
}

Forwarded forwardRequest(QDBusConnection bus, const AppRequest& request)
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
            // An item that does not begin with a slash, such as a URL, goes out unchanged.
            const bool plain = !item.startsWith(u'/') || encodedFileName(item) == item.toUtf8();
            items << (plain ? item : localFileURL(item).toString(QUrl::FullyEncoded));
        }
        call << items;
    }
    QElapsedTimer waited;
    waited.start();
    const QDBusMessage reply = bus.call(call, QDBus::Block, forwardTimeoutMilliseconds());
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    const QString name = reply.errorName();
    // The error name stands in for a missing message because forwardRequests reads an empty error
    // as success.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {reply.errorMessage().isEmpty() ? name : reply.errorMessage(), true};
    // With the default of 10000 ms, a failure after 300 ms is under the 5000 ms mark and counts as
    // an instance that left; one after 10000 ms is reported as a timeout.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        // The bus gives up on a call at once when its recipient leaves; a stopped one is waited for.
        if (waited.elapsed() < forwardTimeoutMilliseconds() / 2)
            return {QObject::tr("The running Arvenzo Pro ended without answering."), true};
        return {QObject::tr("The running Arvenzo Pro did not answer within %1 seconds.")
                    .arg(forwardTimeoutMilliseconds() / 1000.0),
            false};
    }
    return {reply.errorMessage().isEmpty() ? name : reply.errorMessage(), false};
}

std::optional<int> forwardRequests(QDBusConnection bus, const QList<AppRequest>& requests)
{
    int status = 0;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Forwarded forwarded = forwardRequest(bus, requests[i]);
        if (forwarded.error.isEmpty())
            continue;
        // Past the first request, earlier ones may already have been carried out, so a vanished
        // instance is then an error like the others, and the loop still tries the rest.
        if (i == 0 && forwarded.noInstance)
            return std::nullopt;
        std::fprintf(stderr, "arvenzo: %s\n", qPrintable(forwarded.error));
        status = 1;
    }
    return status;
}

} // namespace AppBus
