/*
 * Starts a dbus-daemon in a fresh folder under /tmp, makes it the system bus in this process's
 * environment, and undoes both at the end. The constructor runs start(), which writes the
 * configuration and activation file, launches the daemon, waits until it listens, then opens the
 * test's connection and, if asked, the authority. A step that fails skips the rest and leaves
 * isRunning() false, and stop() in the destructor copes with such a half-built state. Calls to the
 * helper go over named connections to the daemon's address.
 */
#include "HelperBus.h"

#include "helper/HelperProtocol.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The daemon's configuration: the system bus's default policy, the test authority's name, and the
// helper's own policy file as installed.
QString busConfiguration(const QString& socket, const QString& services, const QString& extraPolicy)
{
    // The last matching rule wins on a bus, so order matters here: the extra policy stands after
    // the general denials and the include after the whole block, which lets both open what was
    // denied above. All four texts go in with one arg() call, so a percent sign inside one of them
    // is not taken for a placeholder.
    return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Peer"/>
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
    %4
  </policy>
  <include>%3</include>
</busconfig>
)")
        .arg(socket, services,
            QStringLiteral(ARVENZO_HELPER_RESOURCES) + QLatin1Char('/')
                + ArvenzoHelperProtocol::busPolicyFileName,
            extraPolicy);
}

// With default options the command line ends in --client=<this program> --idle-exit-ms=120000
// --authority-timeout-ms=10000. The parts are joined by single spaces without quoting, so no path
// or argument may hold a space.
QString activationFile(const HelperBus::Options& options)
{
    QStringList exec {QStringLiteral(ARVENZO_HELPER_BUILD_PATH)};
    QStringList clients = options.clients;
    // The link /proc/self/exe resolves to the running test binary, so the helper gets a real path
    // rather than a link that would mean something else in its own process.
    if (clients.isEmpty())
        clients.append(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    for (const QString& client : clients)
        exec.append(QStringLiteral("--client=") + client);
    exec.append(QStringLiteral("--idle-exit-ms=%1").arg(options.idleExit.count()));
    exec.append(QStringLiteral("--authority-timeout-ms=%1").arg(options.authorityTimeout.count()));
    exec += options.helperArguments;
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\nUser=root\n")
        .arg(ArvenzoHelperProtocol::serviceName, exec.join(QLatin1Char(' ')));
}

// The folder must exist already. WriteOnly empties an older file, and the text is flushed when the
// file object goes out of scope, before the daemon reads it.
bool writeBusFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

HelperBus::HelperBus()
    : HelperBus(Options())
{ }

HelperBus::HelperBus(Options options)
    : m_options(std::move(options))
    , m_connectionName(QStringLiteral("helper-bus-client-") + QUuid::createUuid().toString(QUuid::Id128))
{
    m_running = start();
}

HelperBus::~HelperBus()
{
    stop();
}

bool HelperBus::start()
{
    // A short folder: a socket's path is limited to 107 bytes.
    QByteArray folderTemplate = "/tmp/arvenzo-bus-XXXXXX";
    // mkdtemp replaces the X's in place, so the folder's name is read back from the same buffer.
    if (!::mkdtemp(folderTemplate.data()))
        return false;
    m_folder = QString::fromLocal8Bit(folderTemplate);
    const QString services = m_folder + QStringLiteral("/services");
    QDir().mkpath(services);
    const QString socket = m_folder + QStringLiteral("/bus");
    const QString config = m_folder + QStringLiteral("/bus.conf");
    if (!writeBusFile(config, busConfiguration(socket, services, m_options.extraPolicy))
        || !writeBusFile(
            services + QLatin1Char('/') + ArvenzoHelperProtocol::serviceFileName, activationFile(m_options)))
        return false;

    // From here on a non-empty address tells stop() that the environment variable has to be put
    // back; the earlier returns leave it empty.
    m_address = QStringLiteral("unix:path=") + socket;
    // Kept apart from the value, so that a variable that was unset is removed again at the end
    // instead of being set to an empty one.
    m_hadPreviousAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    m_previousAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The daemon and the helpers it starts see the private bus as the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the process started here stays the daemon, so its process id is the one stop()
    // signals. The address goes to standard output as the sign that the bus is ready.
    m_daemon->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // Its own process group, so the helpers it starts go with it.
    m_daemon->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start();
    if (!m_daemon->waitForStarted(10000))
        return false;
    // The address line may arrive in pieces, so this waits for a whole line, at most ten seconds
    // for each piece. Connecting before it could find no socket yet.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(10000))
            return false;
    }
    m_daemon->readLine();

    if (!connection().isConnected())
        return false;
    // The authority connects to the bus as well, so it can only come once the daemon answers.
    if (m_options.withAuthority) {
        m_authority = std::make_unique<TestAuthority>(m_address);
        if (!m_authority->isRunning())
            return false;
    }
    return true;
}

void HelperBus::stop()
{
    // The authority and the clients leave while the daemon still runs.
    m_authority.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Covers the names connectClient() has given out, "-0" and "-1" after two calls. A name that
    // disconnectClient() has already closed is simply not found.
    for (int client = 0; client < m_clients; ++client)
        QDBusConnection::disconnectFromBus(m_connectionName + QStringLiteral("-%1").arg(client));
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        // Read while the daemon still runs: processId() gives 0 after it ends, and a signal to
        // group 0 would hit the test program's own group.
        const pid_t group = pid_t(m_daemon->processId());
        ::kill(-group, SIGTERM);
        if (!m_daemon->waitForFinished(5000)) {
            ::kill(-group, SIGKILL);
            m_daemon->waitForFinished(5000);
        }
        // A helper still starting or serving leaves with its daemon.
        ::kill(-group, SIGKILL);
    }
    m_daemon.reset();
    // Restores the variable only if start() came far enough to change it.
    if (!m_address.isEmpty()) {
        if (m_hadPreviousAddress)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

bool HelperBus::isRunning() const
{
    return m_running;
}

QDBusConnection HelperBus::connection() const
{
    // Qt keeps connections by name, so repeated calls give the same connection and the bus sees
    // one client.
    return QDBusConnection::connectToBus(m_address, m_connectionName);
}

QDBusConnection HelperBus::connectClient()
{
    // The counter only grows, so no name is used twice and stop() can rebuild them all from it.
    return QDBusConnection::connectToBus(
        m_address, m_connectionName + QStringLiteral("-%1").arg(m_clients++));
}

void HelperBus::disconnectClient(QDBusConnection& client)
{
    // The name is taken first, because the next line replaces the connection that knows it.
    const QString name = client.name();
    client = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QDBusMessage HelperBus::helperCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ArvenzoHelperProtocol::serviceName,
        ArvenzoHelperProtocol::objectPath, ArvenzoHelperProtocol::interfaceName, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage HelperBus::callOn(
    const QDBusConnection& client, const QString& method, const QVariantList& arguments)
{
    // A minute is well above the default authority timeout of ten seconds, so the helper's own
    // answer to a slow authority arrives before this call gives up.
    return client.call(helperCall(method, arguments), QDBus::Block, 60000);
}

QDBusMessage HelperBus::call(const QString& method, const QVariantList& arguments) const
{
    return callOn(connection(), method, arguments);
}

uint HelperBus::helperPid() const
{
    // Asks the bus daemon, not the helper, so the question does not start one. A name without an
    // owner comes back as an error and becomes 0.
    const QDBusReply<uint> reply = connection().interface()->servicePid(ArvenzoHelperProtocol::serviceName);
    return reply.isValid() ? reply.value() : 0;
}

bool HelperBus::helperRunning() const
{
    const QDBusReply<bool> reply
        = connection().interface()->isServiceRegistered(ArvenzoHelperProtocol::serviceName);
    return reply.isValid() && reply.value();
}
