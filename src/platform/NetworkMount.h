#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What a server asks before it lets a share be mounted: a name and a password, and what of them.
struct MountCredentialRequest
{
    QString message;
    QString user;
    QString domain;
    bool needsUser = false;
    bool needsDomain = false;
    bool needsPassword = false;
    bool anonymousAllowed = false;
    // Whether the desktop's keyring can keep the password.
    bool savingSupported = false;
    // Asked again in the same mount: the server refused the last answer, whose name `user` keeps.
    bool refused = false;
};

// The answer to a credential request. The password lives only as long as the answer: the mount hands
// it to gvfs and then overwrites it.
struct MountCredentials
{
    enum class Remember { never, forSession, permanently };

    bool cancelled = false;
    bool anonymous = false;
    QString user;
    QString domain;
    QString password;
    Remember remember = Remember::never;
};

// How a mount ended.
struct MountResult
{
    // 0: mounted; otherwise an errno value by its symbolic name (EEXIST: mounted already, EACCES,
    // ETIMEDOUT, EHOSTUNREACH, ECONNREFUSED, ENOENT, ENOTSUP, ENETUNREACH, ECONNRESET),
    // `cancelledStatus` when the user cancelled, or `unknownStatus`.
    int status = 0;
    // gvfs's own words, for diagnostics; never holds a password.
    QString message;
    // The share's folder in the file system, when gvfs's FUSE bridge gives one.
    QStringList mountPoints;
};

// Mounts share URLs (smb://, dav://, ftp://, ...) through GIO, so that gvfs serves them and the
// desktop's other programs see the same mounts; gvfs chooses the mount point. Main thread: GIO answers
// through the GLib main context that Qt's event loop runs, so a server that never answers holds no
// thread of ours and never the interface.
class NetworkMount : public QObject
{
    Q_OBJECT
public:
    static constexpr int cancelledStatus = -128;
    static constexpr int unknownStatus = -1;

    using CredentialAsker = std::function<void(
        const QUrl& url, const MountCredentialRequest& request, std::function<void(MountCredentials)> reply)>;
    // `reply` takes the index of the chosen answer, or -1 for none.
    using QuestionAsker = std::function<void(
        const QUrl& url, const QString& message, const QStringList& choices, std::function<void(int)> reply)>;

    static NetworkMount& shared();

    // Who answers a server's questions; without them a server that asks gets no answer and the mount
    // fails with the server's refusal.
    void setAskers(CredentialAsker credentials, QuestionAsker questions);

    // Starts mounting `url` and returns at once; false when GIO cannot mount such a URL at all (then
    // `done` is not called). `done` runs on the main thread once.
    bool mount(const QUrl& url, std::function<void(const MountResult&)> done);
    // Unmounts what is mounted at `location` through the desktop, as it was mounted: a share URL for
    // gvfs's shares, a file URL for a mount point. Returns at once; `done` runs on the main thread
    // once, with an empty text or the desktop's reason.
    void unmount(const QUrl& location, std::function<void(const QString& error)> done);
    // The shares the server `server` offers (an address with a host and no share), by name, the
    // server's hidden ones ("IPC$") left out: its browse location is mounted as a share is, with the
    // same askers, then read. `done` runs on the main thread once, with the mount's status (0 when the
    // shares were read) and the names. False when GIO cannot reach such a URL at all.
    bool listShares(const QUrl& server, std::function<void(int status, const QStringList& shares)> done);
    // Gives up a mount under way; its `done` hears `cancelledStatus`.
    void cancel(const QUrl& url);
    bool isMounting(const QUrl& url) const;

    // The status of a GIO error code (GIOErrorEnum).
    static int statusForGioError(int code);
    // The URL gvfs is asked to mount: web folders are dav:// and davs:// to gvfs.
    static QUrl gvfsURL(const QUrl& url);

    // For the GIO callbacks.
    void finish(const QUrl& key, const MountResult& result);
    const CredentialAsker& credentialAsker() const { return m_credentials; }
    const QuestionAsker& questionAsker() const { return m_questions; }

private:
    struct Running;
    QHash<QUrl, std::shared_ptr<Running>> m_running;
    CredentialAsker m_credentials;
    QuestionAsker m_questions;
};
