#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

// A polkit authority of the tests' own behind polkit's D-Bus interface: it owns
// "org.freedesktop.PolicyKit1" on a test bus, answers CheckAuthorization as the test scripts it and
// records who asked what. It answers on a thread of its own, so a test may block on a call that
// waits for it. (polkitd reads actions only from the system folder, so tests cannot use it.)
class TestAuthority
{
public:
    enum class Answer {
        Authorized,
        NotAuthorized,
        // An error reply, as polkit gives for an unknown action or subject.
        Error,
        // No answer until the test releases the check.
        Hold,
        // Not authorized because the user closed the password dialog.
        Dismissed
    };

    struct Check
    {
        QString subjectKind;
        QString busName;
        QString action;
        uint flags = 0;
    };

    // Connects to the bus at `address` and takes polkit's name there; `isRunning` says whether it did.
    explicit TestAuthority(const QString& address);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    bool isRunning() const;
    // The answer to checks from now on.
    void setAnswer(Answer answer);
    QList<Check> checks() const;
    int heldCount() const;
    // Answers every held check with `answer`.
    void releaseHeld(Answer answer);

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread m_thread;
    QString m_connectionName;
    bool m_running = false;
};
