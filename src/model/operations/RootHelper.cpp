/*
 * Carries single file steps and launcher changes to a root D-Bus service and turns each outcome
 * into a RunResult. Both public requests go through authorizedRequest, which works on the client's
 * own queue with the settings lock held and passes ensureInstalled, checkVersion, authorize and
 * the send in that order. Each of those checks returns an empty optional for "go on" and a filled
 * one for the result that ends the request. The waits for polkit and for the step's reply poll the
 * caller's cancel test; the installation and the version call do not.
 */
#include "model/operations/RootHelper.h"

#include "helper/HelperProtocol.h"
#include "helper/PolkitAuthority.h"
#include "model/utilities/Localization.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

QString standalone(const char* key)
{
    return localizedString(key, QString::fromUtf8(key), "Standalone");
}

QString notAuthorizedText()
{
    return standalone("Arvenzo Pro is not authorized to perform administrator file operations.");
}

// Waits for a pending call while the caller may cancel; the call ends by its reply, its error or
// its own timeout.
std::optional<QDBusMessage> waitForReply(QDBusPendingCall call, const std::function<bool()>& isCancelled)
{
    // Polls every 50 ms on the calling thread, so a cancel is noticed within about that time. An
    // empty isCancelled, as changeLauncher passes, waits until the call finishes.
    while (!call.isFinished()) {
        // Giving up ends only the wait: a request already sent is not called back, so the helper
        // may still carry it out.
        if (isCancelled && isCancelled())
            return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
    return call.reply();
}

} // namespace

RootHelper& RootHelper::shared()
{
    // Made at first use and never deleted, so none of its members is torn down while the process
    // exits.
    static RootHelper* helper = new RootHelper;
    return *helper;
}

RootHelper::RootHelper()
    : m_queue(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo-pro.rootHelper")))
{
    // Qt has to know the polkit structures before authorize can put one in a call or cast one out
    // of a reply.
    registerPolkitTypes();
    m_settings.installCommand = {QStringLiteral("pkexec"), QStringLiteral(ARVENZO_HELPER_EXECUTABLE),
        ArvenzoHelperProtocol::installOption};
}

void RootHelper::setSettingsForTesting(Settings settings)
{
    // authorizedRequest holds the same lock for a whole request, so the settings change between
    // requests, not during one. Another bus may carry another helper, hence the version is asked
    // again.
    std::lock_guard guard(m_settingsLock);
    m_settings = std::move(settings);
    m_versionChecked = false;
}

QDBusConnection RootHelper::bus() const
{
    if (m_settings.bus)
        return m_settings.bus();
    return QDBusConnection::systemBus();
}

QString RootHelper::helperPath(const QUrl& url)
{
    const QString path = QDir::cleanPath(localFilePath(url));
    const QFileInfo info(path);
    // Only the parent is resolved. With /home/a/link pointing to /data, the item /home/a/link/x
    // becomes /data/x, and if x is itself a link it stays x, so the step acts on the link and not
    // on its target.
    const QString parent = canonicalFilePath(info.path());
    if (parent.isEmpty())
        return {};
    // The root already ends in a slash; joining with another would give "//name".
    return parent == QStringLiteral("/") ? parent + info.fileName() : parent + u'/' + info.fileName();
}

bool RootHelper::isRegistered()
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    QDBusConnectionInterface* daemon = connection.interface();
    if (!daemon)
        return false;
    // A running helper owns its name. One that is installed but not running is found only among
    // the names the bus can start on demand, and that is enough, since the first call starts it.
    if (daemon->isServiceRegistered(ArvenzoHelperProtocol::serviceName))
        return true;
    const QDBusReply<QStringList> names = daemon->call(QStringLiteral("ListActivatableNames"));
    return names.isValid() && names.value().contains(ArvenzoHelperProtocol::serviceName);
}

std::optional<RootHelper::RunResult> RootHelper::ensureInstalled()
{
    if (isRegistered())
        return std::nullopt;
    QProcess install;
    install.setProgram(m_settings.installCommand.value(0));
    install.setArguments(m_settings.installCommand.mid(1));
    install.start();
    // Up to 10 seconds to start and two minutes to finish, the time the password dialog stays open
    // included. The caller's cancel test is not asked here.
    const bool finished = install.waitForStarted(10000) && install.waitForFinished(120000);
    // The bus decides, not the exit code: once the name can be started the installation counts as
    // done.
    if (isRegistered())
        return std::nullopt;
    // pkexec answers 126 when the user dismissed its password dialog.
    if (finished && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 126)
        return RunResult {RunResult::Kind::cancelled, {}};
    // A process that did not start, crashed or ran out of time is described by QProcess; one that
    // ended normally is described by what it wrote to its error output, or by the fixed text when
    // it wrote nothing.
    QString reason = install.errorString();
    if (finished && install.exitStatus() == QProcess::NormalExit)
        reason = QString::fromLocal8Bit(install.readAllStandardError()).trimmed();
    if (reason.isEmpty())
        reason = standalone("The helper is not registered.");
    return RunResult {
        RunResult::Kind::failure, standalone("Could not install the privileged helper. ") + reason};
}

std::optional<int> RootHelper::fetchVersion()
{
    QDBusMessage call = QDBusMessage::createMethodCall(ArvenzoHelperProtocol::serviceName,
        ArvenzoHelperProtocol::objectPath, ArvenzoHelperProtocol::interfaceName,
        ArvenzoHelperProtocol::versionMethod);
    const QDBusMessage reply = bus().call(call, QDBus::Block, m_settings.versionTimeoutMs);
    // An error reply, a timeout and a reply without a number all give none, which equals no
    // version in checkVersion.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const int version = reply.arguments().first().toInt(&ok);
    return ok ? std::optional<int>(version) : std::nullopt;
}

std::optional<RootHelper::RunResult> RootHelper::checkOwner()
{
    // Only a helper run by root is ours: anyone may own a name on a bus that allows it.
    QDBusConnectionInterface* daemon = bus().interface();
    const QDBusReply<uint> owner
        = daemon ? daemon->serviceUid(ArvenzoHelperProtocol::serviceName) : QDBusReply<uint>();
    if (!owner.isValid() || owner.value() != m_settings.expectedOwnerUid)
        return RunResult {
            RunResult::Kind::failure, standalone("Could not connect to the privileged helper.")};
    return std::nullopt;
}

std::optional<RootHelper::RunResult> RootHelper::checkVersion()
{
    // The version is asked until it has matched once; the owner is checked on each request, since
    // a bus name can change hands while the application runs.
    if (m_versionChecked)
        return checkOwner();
    if (fetchVersion() == ArvenzoHelperProtocol::version) {
        m_versionChecked = true;
        return checkOwner();
    }
    // A helper of another version may still be running from an older install: ask once more.
    if (fetchVersion() == ArvenzoHelperProtocol::version) {
        m_versionChecked = true;
        return checkOwner();
    }
    return RunResult {RunResult::Kind::failure,
        standalone("The privileged helper is out of date. Please relaunch Arvenzo Pro and retry.")};
}

std::optional<RootHelper::RunResult> RootHelper::authorize(
    const QString& action, const std::function<bool()>& isCancelled)
{
    QDBusConnection connection = bus();
    const QString self = connection.baseService();
    // Polkit is asked about this connection's unique bus name; without one there is no subject to
    // name.
    if (self.isEmpty())
        return RunResult {RunResult::Kind::failure, notAuthorizedText()};
    QDBusMessage call = polkitCheckAuthorizationCall(
        PolkitSubject::systemBusName(self), action, ArvenzoHelperProtocol::polkitAllowUserInteraction);
    // The password dialog may stay up for as long as the user likes; Cancel ends the wait.
    const std::optional<QDBusMessage> reply
        = waitForReply(connection.asyncCall(call, m_settings.requestTimeoutMs), isCancelled);
    if (!reply)
        return RunResult {RunResult::Kind::cancelled, {}};
    if (reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty())
        return RunResult {RunResult::Kind::failure, notAuthorizedText()};
    const auto result = qdbus_cast<PolkitAuthorizationResult>(reply->arguments().first());
    if (result.isAuthorized)
        return std::nullopt;
    // A dismissed dialog also comes back as not authorized. This detail tells it from a refusal,
    // so it ends as a cancel without an error text.
    if (result.details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
        return RunResult {RunResult::Kind::cancelled, {}};
    return RunResult {RunResult::Kind::failure, notAuthorizedText()};
}

RootHelper::RunResult RootHelper::send(
    OpKind kind, const QUrl& source, const QUrl& destination, const std::function<bool()>& isCancelled)
{
    QString method;
    QVariantList arguments;
    // Paths travel as raw bytes, so a name that is not valid UTF-8 reaches the helper unchanged.
    const auto pathArgument = [](const QUrl& url) { return QVariant(encodedFileName(helperPath(url))); };
    switch (kind) {
    case OpKind::copy:
        method = ArvenzoHelperProtocol::copyMethod;
        arguments = {pathArgument(source), pathArgument(destination)};
        break;
    case OpKind::move:
        method = ArvenzoHelperProtocol::moveMethod;
        arguments = {pathArgument(source), pathArgument(destination)};
        break;
    case OpKind::deleteItem:
        method = ArvenzoHelperProtocol::removeMethod;
        arguments = {pathArgument(source)};
        break;
    case OpKind::mkdir:
        method = ArvenzoHelperProtocol::createDirectoryMethod;
        arguments = {pathArgument(destination)};
        break;
    }
    // helperPath gives an empty path when the parent folder does not exist; the request ends here
    // instead of sending it.
    for (const QVariant& argument : arguments)
        if (argument.toByteArray().isEmpty())
            return {RunResult::Kind::failure, standalone("The item’s folder could not be found.")};
    return sendRequest(method, arguments, isCancelled);
}

RootHelper::RunResult RootHelper::sendRequest(
    const QString& method, const QVariantList& arguments, const std::function<bool()>& isCancelled)
{
    QDBusMessage call = QDBusMessage::createMethodCall(ArvenzoHelperProtocol::serviceName,
        ArvenzoHelperProtocol::objectPath, ArvenzoHelperProtocol::interfaceName, method);
    call.setArguments(arguments);
    const std::optional<QDBusMessage> reply
        = waitForReply(bus().asyncCall(call, m_settings.requestTimeoutMs), isCancelled);
    if (!reply)
        return {RunResult::Kind::cancelled, {}};
    if (reply->type() == QDBusMessage::ErrorMessage)
        return {RunResult::Kind::failure,
            reply->errorMessage().isEmpty() ? reply->errorName() : reply->errorMessage()};
    // The helper answers with a text: empty for success, otherwise the reason. authorizedRequest
    // compares that reason with notAuthorizedReply, so it is passed on unaltered.
    const QString text = reply->arguments().value(0).toString();
    if (text.isEmpty())
        return {RunResult::Kind::success, {}};
    return {RunResult::Kind::failure, text};
}

RootHelper::RunResult RootHelper::authorizedRequest(
    const QString& action, const std::function<RunResult()>& send, const std::function<bool()>& isCancelled)
{
    RunResult result;
    // sync returns only after the block has run, which is why the block may hold references to
    // result and to the caller's arguments.
    m_queue->sync([&] {
        std::lock_guard guard(m_settingsLock);
        if (auto failed = ensureInstalled()) {
            result = *failed;
            return;
        }
        if (auto failed = checkVersion()) {
            result = *failed;
            return;
        }
        // A second round happens only when the helper answers exactly notAuthorizedReply: polkit
        // is asked again and the step sent again. Success, a cancel or another failure returns
        // from the first round.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto failed = authorize(action, isCancelled)) {
                result = *failed;
                return;
            }
            result = send();
            if (result.kind != RunResult::Kind::failure
                || result.message != ArvenzoHelperProtocol::notAuthorizedReply)
                return;
        }
        // The helper refused the authorization twice.
        result = {RunResult::Kind::failure, notAuthorizedText()};
    });
    return result;
}

RootHelper::RunResult RootHelper::changeLauncher(bool install)
{
    const QString method = install ? ArvenzoHelperProtocol::installLauncherMethod
                                   : ArvenzoHelperProtocol::removeLauncherMethod;
    return authorizedRequest(
        ArvenzoHelperProtocol::launcherAction, [this, method] { return sendRequest(method, {}, {}); }, {});
}

RootHelper::RunResult RootHelper::perform(
    OpKind kind, const QUrl& source, const QUrl& destination, const std::function<bool()>& isCancelled)
{
    return authorizedRequest(
        ArvenzoHelperProtocol::fileOpAction, [&] { return send(kind, source, destination, isCancelled); },
        isCancelled);
}
