/*
 * Parses the helper's options and carries file requests from the bus to worker threads and back. A
 * request slot hands a closure to perform, which looks up the caller's process, compares its
 * executable with the configured clients, asks polkit, and only then queues the closure. finish
 * sends the resulting text and tells the delegate that the request is over, pairing the
 * cancelIdleExit made at its start; Version makes both calls itself. The operations report failure
 * by throwing, and replyOf turns that into the reply, where an empty text means success.
 */
#include "helper/HelperService.h"

#include "helper/HelperDelegate.h"
#include "helper/HelperPaths.h"
#include "helper/HelperProtocol.h"
#include "helper/PolkitAuthority.h"
#include "platform/FileSystem.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QScopeGuard>

#include <exception>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Requests authorized while this many are running wait in the pool's queue until a thread is free.
constexpr int maximumWorkers = 16;

// Runs `operation`, turning every failure into a text: nothing a request does may end the helper.
QString replyOf(const std::function<void()>& operation)
{
    try {
        operation();
        return QString();
    } catch (const HelperPaths::Refusal& refusal) {
        // Passed on as it stands, so a Refusal needs a text: an empty one would read as success.
        return refusal.text;
    } catch (const SystemError& error) {
        // An error without a description leaves the handler and gets the general sentence at the
        // end, because an empty reply would mean success.
        if (!error.description().isEmpty())
            return error.description();
    } catch (const std::exception& error) {
        if (*error.what())
            return QString::fromLocal8Bit(error.what());
    } catch (...) { }
    return QStringLiteral("The operation couldn’t be completed.");
}

// Paths are normalised and their folders hold no links, so the text tells whether one lies inside the other.
void refuseIntoItself(const QByteArray& source, const QByteArray& destination, bool moving)
{
    // The added slash keeps siblings apart: for the source "/a/b", "/a/b/c" is refused while
    // "/a/bc" passes. Equal paths pass too and are left to the file routines.
    if (destination.startsWith(source + '/'))
        throw HelperPaths::Refusal {(moving ? QStringLiteral("“%1” can’t be moved into itself.")
                                            : QStringLiteral("“%1” can’t be copied into itself."))
                                        .arg(HelperPaths::displayPath(source))};
}

} // namespace

// Options are applied as they are read, so on false `config` may already hold the ones before the
// bad argument. Clients add to those the caller has put in; of the other options the last one
// given wins.
bool HelperConfig::fromArguments(const QStringList& arguments, HelperConfig& config)
{
    for (const QString& argument : arguments) {
        // "--idle-exit-ms=500" splits at index 14 into the option and "500". Without an equals
        // sign the index is -1, and with one in front it is 0; both leave `ok` false, so the
        // argument ends in the last branch.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString option = argument.left(equals);
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        bool ok = equals > 0;
        if (option == QLatin1String("--client") && ok && value.startsWith(QLatin1Char('/'))) {
            config.clients.append(value);
        } else if (option == QLatin1String("--idle-exit-ms") && ok) {
            // toInt clears `ok` for text that is no number or doesn't fit an int; zero and
            // negative numbers are refused after it.
            const int milliseconds = value.toInt(&ok);
            ok = ok && milliseconds > 0;
            config.idleInterval = std::chrono::milliseconds(milliseconds);
        } else if (option == QLatin1String("--launcher-folder") && ok && value.startsWith(QLatin1Char('/'))) {
            config.launcherFolder = value;
        } else if (option == QLatin1String("--authority-timeout-ms") && ok) {
            const int milliseconds = value.toInt(&ok);
            ok = ok && milliseconds > 0;
            config.authorityTimeout = std::chrono::milliseconds(milliseconds);
        } else {
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

HelperService::HelperService(
    const QDBusConnection& bus, HelperDelegate& delegate, HelperConfig config, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_delegate(delegate)
    , m_config(std::move(config))
{
    if (m_config.launcherFolder.isEmpty())
        m_config.launcherFolder = ArvenzoHelperProtocol::launcherFolder;
    m_workers.setMaxThreadCount(maximumWorkers);
    // Has to come before the first polkit call, which carries these types.
    registerPolkitTypes();
}

HelperService::~HelperService()
{
    // Queued and running operations use `this`, the bus connection and the delegate, so all of
    // them must end before any member goes. The delegate has to outlive the service for the same
    // reason.
    m_workers.waitForDone();
}

// Answers any caller without authorization, and on the calling thread. The idle exit is still held
// off and released around it, as for the other requests.
int HelperService::Version()
{
    m_delegate.cancelIdleExit(message().service());
    m_delegate.requestDidEnd();
    return ArvenzoHelperProtocol::version;
}

QString HelperService::Copy(const QByteArray& source, const QByteArray& destination)
{
    // Paths are captured by value because the closure runs after this slot has returned. The empty
    // string returned below never reaches the caller: perform has marked the reply as delayed.
    perform([source, destination](const QString&) { return HelperFileOps::copyItem(source, destination); },
        ArvenzoHelperProtocol::fileOpAction);
    return QString();
}

QString HelperService::Move(const QByteArray& source, const QByteArray& destination)
{
    perform([source, destination](const QString&) { return HelperFileOps::moveItem(source, destination); },
        ArvenzoHelperProtocol::fileOpAction);
    return QString();
}

QString HelperService::Remove(const QByteArray& path)
{
    perform([path](const QString&) { return HelperFileOps::removeItem(path); },
        ArvenzoHelperProtocol::fileOpAction);
    return QString();
}

QString HelperService::CreateDirectory(const QByteArray& path)
{
    perform([path](const QString&) { return HelperFileOps::createDirectory(path); },
        ArvenzoHelperProtocol::fileOpAction);
    return QString();
}

QString HelperService::InstallLauncher()
{
    // The one operation that uses the caller's executable: it decides which launcher the script
    // will run. The folder is copied, so the worker doesn't read m_config.
    perform([folder = m_config.launcherFolder](
                const QString& caller) { return HelperFileOps::installLauncher(caller, folder); },
        ArvenzoHelperProtocol::launcherAction);
    return QString();
}

QString HelperService::RemoveLauncher()
{
    perform(
        [folder = m_config.launcherFolder](const QString&) { return HelperFileOps::removeLauncher(folder); },
        ArvenzoHelperProtocol::launcherAction);
    return QString();
}

void HelperService::perform(FileOperation operation, const QString& action)
{
    // Tells QtDBus not to send the slot's return value; finish sends the real reply later.
    setDelayedReply(true);
    // message() is valid only while the slot runs, so the later steps work on this copy.
    const QDBusMessage request = message();
    m_delegate.cancelIdleExit(request.service());
    checkHelperAuthorization(request, action,
        [this, request, operation = std::move(operation)](bool authorized, const QString& caller) {
            if (!authorized) {
                finish(request, ArvenzoHelperProtocol::notAuthorizedReply);
                return;
            }
            // finish runs on the worker here but on the service's own thread for a refusal, so
            // what it calls on the delegate must work from both.
            m_workers.start([this, request, operation, caller] { finish(request, operation(caller)); });
        });
}

void HelperService::finish(const QDBusMessage& request, const QString& reply)
{
    // A caller that left gets nothing: its request still ran to its end.
    if (m_delegate.isCaller(request.service()))
        m_bus.send(request.createReply(reply));
    m_delegate.requestDidEnd();
}

// Chains two asynchronous calls, so the event loop stays free while the bus and polkit answer.
// Each call gets the whole timeout: with the default of 10 seconds a request can wait up to about
// 20. An error or a timeout in either one counts as not authorized.
void HelperService::checkHelperAuthorization(
    const QDBusMessage& request, const QString& action, std::function<void(bool, const QString&)> done)
{
    const QString caller = request.service();
    const int timeout = int(m_config.authorityTimeout.count());
    QDBusMessage credentials = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionCredentials"));
    credentials << caller;
    auto* asked = new QDBusPendingCallWatcher(m_bus.asyncCall(credentials, timeout), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this,
        [this, caller, action, timeout, done](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *call;
            bool isNumber = false;
            // An error reply or a missing or non-numeric ProcessID leaves `isNumber` false, which
            // gives an empty executable and a refusal before polkit is asked.
            const uint processId
                = reply.isValid() ? reply.value().value(QStringLiteral("ProcessID")).toUInt(&isNumber) : 0;
            const QString executable = isNumber ? clientExecutable(processId) : QString();
            if (executable.isEmpty()) {
                done(false, {});
                return;
            }
            const QDBusMessage check
                = polkitCheckAuthorizationCall(PolkitSubject::systemBusName(caller), action, 0);
            auto* checked = new QDBusPendingCallWatcher(m_bus.asyncCall(check, timeout), this);
            connect(checked, &QDBusPendingCallWatcher::finished, this,
                [done, executable](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<PolkitAuthorizationResult> answer = *call;
                    // isChallenge is not looked at: an answer saying that authentication would be
                    // needed is a refusal.
                    done(answer.isValid() && answer.value().isAuthorized, executable);
                });
        });
}

QString HelperService::clientExecutable(uint processId) const
{
    if (processId == 0)
        return {};
    // The link gives the program's absolute path as the kernel knows it, so entries in `clients`
    // must be spelled exactly so, not through a symbolic link. An unreadable or vanished process
    // gives an empty target.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(processId));
    // A replaced or deleted program shows " (deleted)" after its name and matches none.
    return !executable.isEmpty() && m_config.clients.contains(executable) ? executable : QString();
}

namespace HelperFileOps {

QString copyItem(const QByteArray& source, const QByteArray& destination)
{
    return replyOf([&] {
        const HelperPaths::OpenedItem from = HelperPaths::openItem(source);
        const HelperPaths::OpenedItem to = HelperPaths::openItem(destination);
        // Comes after both openItem calls, since comparing the texts relies on paths that have
        // been checked.
        refuseIntoItself(source, destination, false);
        FileRoutines::copyTreeAt(from.at(), to.at());
    });
}

QString moveItem(const QByteArray& source, const QByteArray& destination)
{
    return replyOf([&] {
        const HelperPaths::OpenedItem from = HelperPaths::openItem(source);
        const HelperPaths::OpenedItem to = HelperPaths::openItem(destination);
        refuseIntoItself(source, destination, true);
        const FileRoutines::MoveResult moved = FileRoutines::moveItemAt(from.at(), to.at());
        // The copy exists at the destination by now, so this failure text doesn't mean that
        // nothing happened.
        if (!moved.keptSources.isEmpty())
            throw HelperPaths::Refusal {QStringLiteral(
                "“%1” was copied, but some of its items changed meanwhile and were left in place.")
                                            .arg(from.path)};
    });
}

QString removeItem(const QByteArray& path)
{
    // The temporary from openItem lives until the whole expression ends, so it outlasts the
    // removal.
    return replyOf([&] { FileRoutines::removeTreeAt(HelperPaths::openItem(path).at()); });
}

QString createDirectory(const QByteArray& path)
{
    // main sets the umask to 022, with which a plain mkdir asking for 0777 gives 0755.
    return replyOf([&] { FileRoutines::makeFolderAt(HelperPaths::openItem(path).at(), 0777); });
}

QString launcherFor(const QString& callerExecutable)
{
    // For a program other than the installed one, the last path part is swapped: "/opt/x/bin/app"
    // gives "/opt/x/bin/" followed by the launcher's name.
    const QString launcher = callerExecutable == QLatin1String(ARVENZO_APP_EXECUTABLE)
        ? QStringLiteral(ARVENZO_LAUNCHER_EXECUTABLE)
        : callerExecutable.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/')
            + ArvenzoHelperProtocol::launcherName;
    struct stat status
    {
    };
    // stat follows links, so a link to an executable regular file will do. Only the owner's
    // execute bit is looked at.
    if (::stat(encodedFileName(launcher).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || (status.st_mode & S_IXUSR) == 0)
        return {};
    return launcher;
}

QByteArray launcherScript(const QString& launcher)
{
    // The one varying part is the verified program's folder, single-quoted for the shell.
    QByteArray quoted = encodedFileName(launcher);
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes it'\''s. Together with "$@", which keeps each
    // argument whole, names with spaces or quotes survive.
    quoted.replace('\'', "'\\''");
    return "#!/bin/sh\n# The arvenzo command of Arvenzo Pro: opens folders and reveals files in it.\nexec '"
        + quoted + "' \"$@\"\n";
}

namespace {

// The launcher's folder, opened without following a link; made when missing (its parent must exist).
int openLauncherFolder(const QString& folder, bool create)
{
    const QByteArray path = encodedFileName(folder);
    int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT && create) {
        // EEXIST means something else made the name in the meantime; the second open then decides
        // whether it is a real folder.
        if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
            throw SystemError::file(errno, folder, true);
        descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (descriptor < 0 && (errno == ELOOP || errno == ENOTDIR))
        throw HelperPaths::Refusal {
            QStringLiteral("“%1” is a symbolic link or no folder: the arvenzo command is not put there.")
                .arg(folder)};
    if (descriptor < 0)
        throw SystemError::file(errno, folder, true);
    return descriptor;
}

// Removes the launcher's name from the folder, whatever it is but a folder; nothing there is fine.
void unlinkLauncher(int folder, const QString& folderPath)
{
    const QByteArray name = QByteArray(ArvenzoHelperProtocol::launcherName.data());
    if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
        throw SystemError::file(
            errno, folderPath + QLatin1Char('/') + ArvenzoHelperProtocol::launcherName, true);
}

} // namespace

QString installLauncher(const QString& callerExecutable, const QString& folder)
{
    return replyOf([&] {
        // Looked up before the folder is touched, so a missing launcher leaves an earlier script
        // in place.
        const QString launcher = launcherFor(callerExecutable);
        if (launcher.isEmpty())
            throw HelperPaths::Refusal {
                QStringLiteral("The launcher script is missing from the app bundle.")};
        const int directory = openLauncherFolder(folder, true);
        const auto closeFolder = qScopeGuard([directory] { ::close(directory); });
        // The exclusive creation below fails if the name exists, so the old entry goes first. A
        // failure after this point leaves no script at all.
        unlinkLauncher(directory, folder);
        const QByteArray name = QByteArray(ArvenzoHelperProtocol::launcherName.data());
        const int file = ::openat(
            directory, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
        if (file < 0)
            throw SystemError::file(
                errno, folder + QLatin1Char('/') + ArvenzoHelperProtocol::launcherName, true);
        const QByteArray script = launcherScript(launcher);
        bool written = ::write(file, script.constData(), size_t(script.size())) == script.size();
        int error = written ? 0 : errno;
        // Only root can give the file to root; run as another user, the helper leaves it with that
        // user.
        if (written && ::geteuid() == 0 && ::fchown(file, 0, 0) != 0) {
            written = false;
            // Kept at once, because close and unlinkat below may overwrite errno.
            error = errno;
        }
        // The mode given to openat is reduced by the umask; this sets exactly 0755 whatever the
        // umask is.
        if (written && ::fchmod(file, 0755) != 0) {
            written = false;
            error = errno;
        }
        ::close(file);
        // A script that is incomplete or lacks its owner or mode is removed rather than left to be
        // run.
        if (!written) {
            ::unlinkat(directory, name.constData(), 0);
            throw SystemError::file(
                error, folder + QLatin1Char('/') + ArvenzoHelperProtocol::launcherName, true);
        }
    });
}

QString removeLauncher(const QString& folder)
{
    return replyOf([&] {
        // A missing folder is not made here and gives an error text, unlike a missing script in an
        // existing folder, which is success.
        const int directory = openLauncherFolder(folder, false);
        const auto closeFolder = qScopeGuard([directory] { ::close(directory); });
        unlinkLauncher(directory, folder);
    });
}

} // namespace HelperFileOps
