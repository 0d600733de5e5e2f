/*
 * Plays the permission service on a test bus: a D-Bus object living on the authority's own thread
 * records a check and answers it as the test has scripted. The test's thread and that thread meet
 * in State, which the authority and the object share by pointer. A check to be held leaves its
 * message there, and a later release sends the reply from the releasing thread.
 */
#include "TestAuthority.h"

#include "helper/HelperProtocol.h"
#include "helper/PolkitAuthority.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QUuid>

#include <mutex>

struct TestAuthority::State
{
    // Guards answer, checks and held. The connection is set before the object is registered and
    // not reassigned, so reply uses it without the lock.
    mutable std::mutex mutex;
    Answer answer = Answer::Authorized;
    QList<Check> checks;
    QList<QDBusMessage> held;
    QDBusConnection connection {QString()};

    // Hold would go out here as a plain refusal, so both callers sort it out first. Dismissed and
    // NotAuthorized both leave isAuthorized false; only the detail tells them apart.
    void reply(const QDBusMessage& call, Answer with)
    {
        if (with == Answer::Error) {
            connection.send(call.createErrorReply(QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                QStringLiteral("Refused by the test")));
            return;
        }
        PolkitAuthorizationResult result;
        result.isAuthorized = with == Answer::Authorized;
        if (with == Answer::Dismissed)
            result.details.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
        connection.send(call.createReply(QVariant::fromValue(result)));
    }
};

namespace {

class TestAuthorityObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PolicyKit1.Authority")

public:
    explicit TestAuthorityObject(std::shared_ptr<TestAuthority::State> state)
        : m_state(std::move(state))
    { }

public slots:
    PolkitAuthorizationResult CheckAuthorization(const PolkitSubject& subject, const QString& actionId,
        const QMap<QString, QString>& details, uint flags, const QString& cancellationId)
    {
        Q_UNUSED(details)
        Q_UNUSED(cancellationId)
        setDelayedReply(true);
        TestAuthority::Answer answer;
        {
            // The check is recorded before any reply goes out, so a caller that has its answer
            // already finds its check in the list.
            std::lock_guard lock(m_state->mutex);
            m_state->checks.append({subject.kind, subject.busName(), actionId, flags});
            answer = m_state->answer;
            if (answer == TestAuthority::Answer::Hold)
                m_state->held.append(message());
        }
        if (answer != TestAuthority::Answer::Hold)
            m_state->reply(message(), answer);
        // With the delayed reply set above, Qt does not send this value.
        return {};
    }

private:
    std::shared_ptr<TestAuthority::State> m_state;
};

} // namespace

TestAuthority::TestAuthority(const QString& address)
    : m_state(std::make_shared<State>())
    , m_connectionName(QStringLiteral("test-authority-") + QUuid::createUuid().toString(QUuid::Id128))
{
    registerPolkitTypes();
    m_state->connection = QDBusConnection::connectToBus(address, m_connectionName);
    auto* object = new TestAuthorityObject(m_state);
    object->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, object, &QObject::deleteLater);
    m_thread.start();
    // The name is taken last, so whoever sees it on the bus finds the object there; a step that
    // fails skips the rest.
    m_running = m_state->connection.isConnected()
        && m_state->connection.registerObject(
            ArvenzoHelperProtocol::polkitObjectPath, object, QDBusConnection::ExportAllSlots)
        && m_state->connection.registerService(ArvenzoHelperProtocol::polkitService);
}

// Held checks are answered while the connection is still up, so their callers are not left
// waiting.
TestAuthority::~TestAuthority()
{
    releaseHeld(Answer::NotAuthorized);
    m_state->connection.unregisterObject(ArvenzoHelperProtocol::polkitObjectPath);
    m_thread.quit();
    m_thread.wait();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool TestAuthority::isRunning() const
{
    return m_running;
}

void TestAuthority::setAnswer(Answer answer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answer = answer;
}

QList<TestAuthority::Check> TestAuthority::checks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->checks;
}

int TestAuthority::heldCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->held.size());
}

// Swapping the list out under the lock means a message is answered once even if two releases
// overlap. The scripted answer stays: with Hold set, the next check is held again.
void TestAuthority::releaseHeld(Answer answer)
{
    QList<QDBusMessage> held;
    {
        std::lock_guard lock(m_state->mutex);
        held.swap(m_state->held);
    }
    for (const QDBusMessage& call : held)
        m_state->reply(call, answer == Answer::Hold ? Answer::NotAuthorized : answer);
}

#include "TestAuthority.moc"
