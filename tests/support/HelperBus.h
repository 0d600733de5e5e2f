#pragma once

#include "TestAuthority.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// A private system bus for tests of the privileged helper and its client: a dbus-daemon with a
// configuration of our own (a system bus's policy with the helper's real bus policy included, a
// service folder with an activation file for the helper in the build tree, no setuid launch
// helper) and the tests' own polkit authority on it. DBUS_SYSTEM_BUS_ADDRESS points at it while it
// lives. The helper is started by bus activation, as in use.
//
// Qt keeps its system bus connection for the life of the process, so code under test should take
// its connection from `connection()` (or `connectClient()`) rather than from systemBus().
class HelperBus
{
public:
    struct Options
    {
        std::chrono::milliseconds idleExit {std::chrono::seconds(120)};
        std::chrono::milliseconds authorityTimeout {std::chrono::seconds(10)};
        // Executables the helper serves; empty for this test program.
        QStringList clients;
        bool withAuthority = true;
        // Policy rules added to the bus's default context (benchmarks ping the helper).
        QString extraPolicy;
        // Further options on the helper's command line (a launcher folder of the test's own).
        QStringList helperArguments;
    };

    HelperBus();
    explicit HelperBus(Options options);
    ~HelperBus();
    HelperBus(const HelperBus&) = delete;
    HelperBus& operator=(const HelperBus&) = delete;

    // Whether the bus (and the authority, when asked for) started.
    bool isRunning() const;
    QString address() const { return m_address; }
    // The test's own client connection.
    QDBusConnection connection() const;
    // A further client with a unique name of its own; disconnectClient ends it (Qt closes a
    // connection only when no QDBusConnection refers to it, so `client` is emptied).
    QDBusConnection connectClient();
    static void disconnectClient(QDBusConnection& client);
    TestAuthority* authority() { return m_authority.get(); }

    // A call of the helper's `method` with `arguments` (paths as bytes), sent from `client` or the
    // test's own connection; blocks until the reply (the authority answers on its own thread).
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const;
    static QDBusMessage callOn(const QDBusConnection& client, const QString& method, const QVariantList& arguments);
    static QDBusMessage helperCall(const QString& method, const QVariantList& arguments);

    // The process id of the running helper, 0 when its name has no owner.
    uint helperPid() const;
    // Whether the helper's name has an owner.
    bool helperRunning() const;

    // The folder holding the bus's configuration and socket.
    const QString& folder() const { return m_folder; }

private:
    bool start();
    void stop();

    Options m_options;
    QString m_folder;
    QString m_address;
    QString m_connectionName;
    QByteArray m_previousAddress;
    bool m_hadPreviousAddress = false;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<TestAuthority> m_authority;
    bool m_running = false;
    int m_clients = 0;
};
