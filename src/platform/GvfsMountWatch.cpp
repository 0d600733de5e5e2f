#include "platform/GvfsMountWatch.h"

#include "platform/Diagnostics.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace {

const QString connectionName = QStringLiteral("GvfsMountWatch");
const QString trackerPath = QStringLiteral("/org/gtk/vfs/mounttracker");
const QString trackerInterface = QStringLiteral("org.gtk.vfs.MountTracker");

} // namespace

GvfsMountWatch& GvfsMountWatch::shared()
{
    static GvfsMountWatch* watch = new GvfsMountWatch();
    return *watch;
}

void GvfsMountWatch::listen()
{
    if (m_listening)
        return;
    // A connection of its own, made when asked: the session bus the process has now, not the one
    // (or none) it had when Qt's default connection was made.
    QDBusConnection::disconnectFromBus(connectionName);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected()) {
        writeDiagnostic(QStringLiteral("GvfsMountWatch.listen: no session bus (%1); shares mounted "
                                       "elsewhere are not followed")
                            .arg(bus.lastError().message()));
        return;
    }
    // From any sender: gvfsd owns its name only while it runs, and may start after us.
    for (const char* name : {"Mounted", "Unmounted"}) {
        if (!bus.connect(QString(), trackerPath, trackerInterface, QLatin1String(name), this,
                SLOT(onTrackerSignal(QDBusMessage)))) {
            writeDiagnostic(QStringLiteral("GvfsMountWatch.listen: cannot follow %1: %2")
                                .arg(QLatin1String(name), bus.lastError().message()));
            return;
        }
    }
    m_listening = true;
}

void GvfsMountWatch::onTrackerSignal(const QDBusMessage&)
{
    emit mountsChanged();
}
