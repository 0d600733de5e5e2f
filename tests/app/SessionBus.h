#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

// Has the program `process` starts next killed when this one ends, stopped by hand or crashed, so
// that no bus, server or program of a test or benchmark outlives it.
void endWithThisProgram(QProcess& process);

// A private session bus for one test: a dbus-daemon with a configuration of the test's own, in a
// temporary folder. Connections made here have names of their own, so several "processes" can
// meet on it within one test program; child processes get it through DBUS_SESSION_BUS_ADDRESS.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    // A new connection with a unique name of its own.
    QDBusConnection connect();
    // An environment for child processes on this bus.
    QProcessEnvironment environment() const;

private:
    QString m_folder;
    QString m_address;
    std::unique_ptr<QProcess> m_daemon;
    QStringList m_connections;
};
