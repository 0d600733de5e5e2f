/*
 * Builds polkit's CheckAuthorization call and converts its subject and result between C++ and
 * D-Bus structures. registerPolkitTypes must run first, so that QtDBus can use the stream
 * operators when a message carries these types.
 */
#include "helper/PolkitAuthority.h"

#include "helper/HelperProtocol.h"

#include <QDBusMetaType>

PolkitSubject PolkitSubject::systemBusName(const QString& uniqueName)
{
    return {QStringLiteral("system-bus-name"), {{QStringLiteral("name"), uniqueName}}};
}

QString PolkitSubject::busName() const
{
    if (kind != QLatin1String("system-bus-name"))
        return {};
    // A subject without a "name" detail gives an empty string as well.
    return details.value(QStringLiteral("name")).toString();
}

QDBusArgument& operator<<(QDBusArgument& argument, const PolkitSubject& subject)
{
    argument.beginStructure();
    // The order of the fields is the wire format (sa{sv}); the reading operator must keep to the
    // same order.
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitSubject& subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PolkitAuthorizationResult& result)
{
    argument.beginStructure();
    // Matches (bba{ss}): swapping the two booleans would still fit the signature but turn a
    // challenge into an authorization.
    argument << result.isAuthorized << result.isChallenge << result.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitAuthorizationResult& result)
{
    argument.beginStructure();
    argument >> result.isAuthorized >> result.isChallenge >> result.details;
    argument.endStructure();
    return argument;
}

void registerPolkitTypes()
{
    qDBusRegisterMetaType<PolkitDetails>();
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<PolkitAuthorizationResult>();
}

QDBusMessage polkitCheckAuthorizationCall(
    const PolkitSubject& subject, const QString& actionId, unsigned flags)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ArvenzoHelperProtocol::polkitService,
        ArvenzoHelperProtocol::polkitObjectPath, ArvenzoHelperProtocol::polkitInterface,
        QStringLiteral("CheckAuthorization"));
    // The structure and the map are wrapped in variants to enter the argument list, and QtDBus
    // writes them out by their registered types. The arguments must stay in the order of the
    // method's signature.
    call << QVariant::fromValue(subject) << actionId << QVariant::fromValue(PolkitDetails()) << flags
         << QString();
    return call;
}
