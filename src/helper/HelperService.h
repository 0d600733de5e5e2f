#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>

class HelperDelegate;

// How the helper is set up: the installed form by default; a test bus names its own client and
// shorter intervals on the helper's command line in its activation file.
struct HelperConfig
{
    // Executables whose processes may make file requests.
    QStringList clients;
    std::chrono::milliseconds idleInterval {std::chrono::seconds(120)};
    // How long the bus and polkit may take to answer before a request is refused.
    std::chrono::milliseconds authorityTimeout {std::chrono::seconds(10)};
    // Where the command-line launcher is written; a test bus gives a folder of its own.
    QString launcherFolder;

    // The installed configuration changed by the options in `arguments` (without the program name);
    // false when one is not understood.
    static bool fromArguments(const QStringList& arguments, HelperConfig& config);
};

// The object the helper exports on the bus. Version answers at once; each file request is checked
// (the calling process's executable, then polkit for the calling bus name, without interaction),
// then runs on a worker thread, which sends the reply, so a long copy holds up no other request.
class HelperService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenlith.arvenzo_pro.Helper")

public:
    HelperService(const QDBusConnection& bus, HelperDelegate& delegate, HelperConfig config,
        QObject* parent = nullptr);
    ~HelperService() override;

    // What one request does once authorized, given the caller's verified executable: "" on success,
    // else the error's text.
    using FileOperation = std::function<QString(const QString& callerExecutable)>;

public slots:
    int Version();
    QString Copy(const QByteArray& source, const QByteArray& destination);
    QString Move(const QByteArray& source, const QByteArray& destination);
    QString Remove(const QByteArray& path);
    QString CreateDirectory(const QByteArray& path);
    QString InstallLauncher();
    QString RemoveLauncher();

private:
    void perform(FileOperation operation, const QString& action);
    // Calls `done` on the main thread with whether the request's sender may do `action` now, and
    // the sender's executable.
    void checkHelperAuthorization(
        const QDBusMessage& request, const QString& action, std::function<void(bool, const QString&)> done);
    QString clientExecutable(uint processId) const;
    void finish(const QDBusMessage& request, const QString& reply);

    QDBusConnection m_bus;
    HelperDelegate& m_delegate;
    HelperConfig m_config;
    QThreadPool m_workers;
};

// The file operations themselves, as the helper runs them for an authorized request: paths are
// checked and opened without following links on the way, nothing existing is replaced. Each returns
// "" on success, else a text for the caller.
namespace HelperFileOps {
QString copyItem(const QByteArray& source, const QByteArray& destination);
QString moveItem(const QByteArray& source, const QByteArray& destination);
QString removeItem(const QByteArray& path);
QString createDirectory(const QByteArray& path);
// The launcher that goes with the program at `callerExecutable`: the installed launcher for the
// installed program, else the `arvenzo` beside the program. Empty when it is not there.
QString launcherFor(const QString& callerExecutable);
// Writes `folder`/arvenzo as a script that runs that launcher with the command's arguments: any file
// of that name goes first (a link is removed, never followed), the new one is made exclusively,
// owned by root and mode 0755. Refused when `folder` is a symbolic link or not a folder; made when
// missing.
QString installLauncher(const QString& callerExecutable, const QString& folder);
// Removes `folder`/arvenzo; nothing there is no failure.
QString removeLauncher(const QString& folder);
// The script's text for a launcher at `launcher`.
QByteArray launcherScript(const QString& launcher);
} // namespace HelperFileOps
