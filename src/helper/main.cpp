#include "helper/HelperDelegate.h"
#include "helper/HelperInstall.h"
#include "helper/HelperProtocol.h"
#include "helper/HelperService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The helper says nothing: its failures reach the application as reply texts.
void silence(QtMsgType, const QMessageLogContext&, const QString&) { }

int install()
{
    if (::geteuid() != 0)
        return 1;
    if (!HelperInstall::installSystemFiles(HelperInstall::installedLayout()).isEmpty())
        return 1;
    // The bus picks up new service files by itself; the policy is read again on request.
    QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("ReloadConfig")));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(silence);
    ::umask(022);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments == QStringList {ArvenzoHelperProtocol::installOption})
        return install();

    HelperConfig config;
    config.clients.append(QStringLiteral(ARVENZO_APP_EXECUTABLE));
    if (!HelperConfig::fromArguments(arguments, config))
        return 0;

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return 0;
    HelperDelegate delegate(bus, config.idleInterval);
    HelperService service(bus, delegate, config);
    QObject::connect(&delegate, &HelperDelegate::idleExpired, &app, [] { QCoreApplication::exit(0); });
    // The object first: the request that started the helper is delivered as soon as the name is ours.
    if (!bus.registerObject(ArvenzoHelperProtocol::objectPath, &service, QDBusConnection::ExportAllSlots))
        return 0;
    if (!bus.registerService(ArvenzoHelperProtocol::serviceName))
        return 0;
    app.exec();
    return 0;
}
