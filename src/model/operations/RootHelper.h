#pragma once

#include "model/operations/OperationRun.h"
#include "model/operations/Queue.h"

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;

// The application's client of the privileged helper, the D-Bus system service that copies, moves,
// removes and creates folders as root. A request makes sure the helper can be started (installing
// its bus and polkit files through pkexec when it cannot), that the running helper is ours (owned
// by root) and speaks version 2, that the user is authorized (polkit asks for an administrator
// password), and then sends the step. Requests run one at a time on the client's own queue.
class RootHelper
{
public:
    using RunResult = OperationRun::RootResult;

    static RootHelper& shared();

    // Performs one step and waits for its outcome. `delete` uses the source, `mkdir` the
    // destination. `isCancelled` is asked while waiting: a cancelled wait gives `cancelled`.
    // Not on the main thread.
    RunResult perform(OpKind kind, const QUrl& source, const QUrl& destination,
        const std::function<bool()>& isCancelled = {});

    // Installs (true) or removes the command-line launcher /usr/local/bin/arvenzo through the helper,
    // after polkit has asked for an administrator. The request carries nothing: the helper writes a
    // fixed script for the program it finds calling. A dismissed question gives `cancelled`.
    // Not on the main thread.
    RunResult changeLauncher(bool install);

    // Whether the helper can be started on the bus now (its service is installed). Any thread.
    bool isRegistered();

    // For tests: the bus to use (a private bus), the uid that must own the helper's name, the
    // command that installs the helper, and the waits.
    struct Settings
    {
        std::function<QDBusConnection()> bus;
        uint expectedOwnerUid = 0;
        QStringList installCommand;
        int versionTimeoutMs = 15000;
        // The step itself has no natural bound (a large copy); it still ends, and Cancel ends the wait.
        int requestTimeoutMs = 24 * 3600 * 1000;
    };
    void setSettingsForTesting(Settings settings);

    // The path the helper gets: absolute, with its parent folders' symbolic links resolved and the
    // item itself left as it is (a link stays a link). Empty when the parent does not exist.
    static QString helperPath(const QUrl& url);

private:
    RootHelper();

    QDBusConnection bus() const;
    std::optional<RunResult> ensureInstalled();
    std::optional<RunResult> checkVersion();
    std::optional<int> fetchVersion();
    std::optional<RunResult> checkOwner();
    std::optional<RunResult> authorize(const QString& action, const std::function<bool()>& isCancelled);
    // Sends `method` with `arguments` and waits for the helper's reply text.
    RunResult sendRequest(
        const QString& method, const QVariantList& arguments, const std::function<bool()>& isCancelled);
    // Makes sure of the helper, then asks polkit for `action` and sends the request; once more when
    // the helper says the authorization lapsed.
    RunResult authorizedRequest(const QString& action, const std::function<RunResult()>& send,
        const std::function<bool()>& isCancelled);
    RunResult send(
        OpKind kind, const QUrl& source, const QUrl& destination, const std::function<bool()>& isCancelled);

    std::unique_ptr<DispatchQueue> m_queue;
    std::mutex m_settingsLock;
    Settings m_settings;
    bool m_versionChecked = false;
};
