/*
 * Runs a dbus-daemon of its own in a temporary folder and hands out connections to it. The
 * constructor gives up at the first step that fails and leaves the address empty, which is what
 * isRunning reports. The daemon is tied to this program's life, so a crash that skips the
 * destructor still ends it.
 */
#include "SessionBus.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

void endWithThisProgram(QProcess& process)
{
    // Taken before the fork, so the child can compare it with its actual parent. The modifier has
    // to be set before start to have an effect.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Ended before the request was made: nothing would kill it later.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

SessionBus::SessionBus()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/arvenzo-bus-XXXXXX"));
    // mkdtemp replaces the X's in place, so the pattern then holds the real path. On failure
    // m_folder stays empty and the destructor deletes nothing.
    if (!::mkdtemp(pattern.data()))
        return;
    m_folder = QFile::decodeName(pattern);
    QFile config(m_folder + QStringLiteral("/session.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(m_folder)
                     .toUtf8());
    // Closing writes out the buffered text before the daemon reads it.
    config.close();
    m_daemon = std::make_unique<QProcess>();
    endWithThisProgram(*m_daemon);
    m_daemon->start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000))
        return;
    // Waits for a whole line, since the address may arrive in pieces; it stops if nothing comes
    // for five seconds or the daemon ends.
    while (!m_daemon->canReadLine() && m_daemon->waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

SessionBus::~SessionBus()
{
    // Connections go first, then the daemon, and last the folder that holds its socket.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon) {
        m_daemon->terminate();
        m_daemon->waitForFinished(5000);
    }
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QDBusConnection SessionBus::connect()
{
    const QString name = QStringLiteral("test-session-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

QProcessEnvironment SessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}
