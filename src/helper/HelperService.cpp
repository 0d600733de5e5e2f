#include "helper/HelperService.h"

#include "helper/HelperDelegate.h"
#include "helper/HelperPaths.h"
#include "helper/HelperProtocol.h"
#include "helper/PolkitAuthority.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>

#include <exception>

namespace {

constexpr int maximumWorkers = 16;

// Runs `operation`, turning every failure into a text: nothing a request does may end the helper.
QString replyOf(const std::function<void()>& operation)
{
    try {
        operation();
        return QString();
    } catch (const HelperPaths::Refusal& refusal) {
        return refusal.text;
    } catch (const SystemError& error) {
        if (!error.description().isEmpty())
            return error.description();
    } catch (const std::exception& error) {
        if (*error.what())
            return QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return QStringLiteral("The operation couldn’t be completed.");
}

// Paths are normalised and their folders hold no links, so the text tells whether one lies inside the other.
void refuseIntoItself(const QByteArray& source, const QByteArray& destination, bool moving)
{
    if (destination.startsWith(source + '/'))
        throw HelperPaths::Refusal {(moving ? QStringLiteral("“%1” can’t be moved into itself.")
                                            : QStringLiteral("“%1” can’t be copied into itself."))
                                        .arg(HelperPaths::displayPath(source))};
}

} // namespace

bool HelperConfig::fromArguments(const QStringList& arguments, HelperConfig& config)
{
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString option = argument.left(equals);
        const QString value = equals < 0 ? QString() : argument.mid(equals + 1);
        bool ok = equals > 0;
        if (option == QLatin1String("--client") && ok && value.startsWith(QLatin1Char('/'))) {
            config.clients.append(value);
        } else if (option == QLatin1String("--idle-exit-ms") && ok) {
            const int milliseconds = value.toInt(&ok);
            ok = ok && milliseconds > 0;
            config.idleInterval = std::chrono::milliseconds(milliseconds);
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
    m_workers.setMaxThreadCount(maximumWorkers);
    registerPolkitTypes();
}

HelperService::~HelperService()
{
    m_workers.waitForDone();
}

int HelperService::Version()
{
    m_delegate.cancelIdleExit(message().service());
    m_delegate.requestDidEnd();
    return ArvenzoHelperProtocol::version;
}

QString HelperService::Copy(const QByteArray& source, const QByteArray& destination)
{
    perform([source, destination] { return HelperFileOps::copyItem(source, destination); });
    return QString();
}

QString HelperService::Move(const QByteArray& source, const QByteArray& destination)
{
    perform([source, destination] { return HelperFileOps::moveItem(source, destination); });
    return QString();
}

QString HelperService::Remove(const QByteArray& path)
{
    perform([path] { return HelperFileOps::removeItem(path); });
    return QString();
}

QString HelperService::CreateDirectory(const QByteArray& path)
{
    perform([path] { return HelperFileOps::createDirectory(path); });
    return QString();
}

void HelperService::perform(FileOperation operation)
{
    setDelayedReply(true);
    const QDBusMessage request = message();
    m_delegate.cancelIdleExit(request.service());
    checkHelperAuthorization(request, [this, request, operation = std::move(operation)](bool authorized) {
        if (!authorized) {
            finish(request, ArvenzoHelperProtocol::notAuthorizedReply);
            return;
        }
        m_workers.start([this, request, operation] { finish(request, operation()); });
    });
}

void HelperService::finish(const QDBusMessage& request, const QString& reply)
{
    // A caller that left gets nothing: its request still ran to its end.
    if (m_delegate.isCaller(request.service()))
        m_bus.send(request.createReply(reply));
    m_delegate.requestDidEnd();
}

void HelperService::checkHelperAuthorization(const QDBusMessage& request, std::function<void(bool)> done)
{
    const QString caller = request.service();
    const int timeout = int(m_config.authorityTimeout.count());
    QDBusMessage credentials = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionCredentials"));
    credentials << caller;
    auto* asked = new QDBusPendingCallWatcher(m_bus.asyncCall(credentials, timeout), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this,
        [this, caller, timeout, done](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *call;
            bool isNumber = false;
            const uint processId = reply.isValid() ? reply.value().value(QStringLiteral("ProcessID")).toUInt(&isNumber) : 0;
            if (!isNumber || !isExpectedClient(processId)) {
                done(false);
                return;
            }
            const QDBusMessage check = polkitCheckAuthorizationCall(
                PolkitSubject::systemBusName(caller), ArvenzoHelperProtocol::fileOpAction, 0);
            auto* checked = new QDBusPendingCallWatcher(m_bus.asyncCall(check, timeout), this);
            connect(checked, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<PolkitAuthorizationResult> answer = *call;
                done(answer.isValid() && answer.value().isAuthorized);
            });
        });
}

bool HelperService::isExpectedClient(uint processId) const
{
    if (processId == 0)
        return false;
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(processId));
    // A replaced or deleted program shows " (deleted)" after its name and matches none.
    return !executable.isEmpty() && m_config.clients.contains(executable);
}

namespace HelperFileOps {

QString copyItem(const QByteArray& source, const QByteArray& destination)
{
    return replyOf([&] {
        const HelperPaths::OpenedItem from = HelperPaths::openItem(source);
        const HelperPaths::OpenedItem to = HelperPaths::openItem(destination);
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
        if (!moved.keptSources.isEmpty())
            throw HelperPaths::Refusal {
                QStringLiteral("“%1” was copied, but some of its items changed meanwhile and were left in place.")
                    .arg(from.path)};
    });
}

QString removeItem(const QByteArray& path)
{
    return replyOf([&] { FileRoutines::removeTreeAt(HelperPaths::openItem(path).at()); });
}

QString createDirectory(const QByteArray& path)
{
    return replyOf([&] { FileRoutines::makeFolderAt(HelperPaths::openItem(path).at(), 0777); });
}

} // namespace HelperFileOps
