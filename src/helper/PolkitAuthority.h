#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The values polkit's Authority interface takes and gives, for its CheckAuthorization call:
//   CheckAuthorization((sa{sv}) subject, s action_id, a{ss} details, u flags, s cancellation_id)
//     -> ((bba{ss}) result)

using PolkitDetails = QMap<QString, QString>;

// Who is asking: for a bus peer, the kind "system-bus-name" with the detail "name" (its unique name).
struct PolkitSubject
{
    QString kind;
    QVariantMap details;

    static PolkitSubject systemBusName(const QString& uniqueName);
    // The bus name of a "system-bus-name" subject, empty for any other kind.
    QString busName() const;
};

struct PolkitAuthorizationResult
{
    bool isAuthorized = false;
    bool isChallenge = false;
    PolkitDetails details;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PolkitSubject& subject);
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitSubject& subject);
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitAuthorizationResult& result);
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitAuthorizationResult& result);

Q_DECLARE_METATYPE(PolkitSubject)
Q_DECLARE_METATYPE(PolkitAuthorizationResult)

// Registers the types above with QtDBus; call before the first call or reply that carries them.
void registerPolkitTypes();

// The CheckAuthorization call for `subject` and `actionId` with `flags` (0: no interaction).
QDBusMessage polkitCheckAuthorizationCall(
    const PolkitSubject& subject, const QString& actionId, unsigned flags);
