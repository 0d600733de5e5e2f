#pragma once

#include "model/utilities/MyError.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class States;

// A failed mount: the domain "NetworkMounter", the mount's status as code, a text for the user.
class NetworkMountError : public MyError
{
public:
    NetworkMountError(int status, QString text)
        : MyError(std::move(text))
        , m_status(status)
    { }
    int code() const override { return m_status; }
    QString domain() const override { return QStringLiteral("NetworkMounter"); }

private:
    int m_status;
};

// What a mount request came to.
struct MountOutcome
{
    enum class Kind { mounted, failed, cancelled };

    Kind kind = Kind::mounted;
    // For `mounted`: the share's folders, possibly none.
    QStringList mountPoints;
    // For `failed`.
    std::optional<NetworkMountError> error;

    static MountOutcome mounted(QStringList paths) { return {Kind::mounted, std::move(paths), std::nullopt}; }
    static MountOutcome failed(NetworkMountError error) { return {Kind::failed, {}, std::move(error)}; }
    static MountOutcome cancelled() { return {Kind::cancelled, {}, std::nullopt}; }
};

// gvfs's shares are folders of one FUSE mount, so the mount table does not tell when one comes or
// goes: the mounter tells, on the default centre, with the share's folder under "path".
inline const QString shareFolderMountedNotification = QStringLiteral("ArvenzoShareFolderMounted");
inline const QString shareFolderUnmountedNotification = QStringLiteral("ArvenzoShareFolderUnmounted");

// The application's mounter of share URLs, over gvfs. Main thread; no mount ever blocks it, and a
// server that stops answering only leaves its request pending.
class NetworkMounter : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const MountOutcome&)>;

    static NetworkMounter& shared();

    // Starts mounting the share `url` names and returns the request's identity; none when the URL was
    // handed to the desktop to open (it names a server or a folder, not one share), or when a mount of
    // the same host and path is under way (then `completion` is never called). A window that asked
    // passes its `States`: a share mounted before the request is then shown there, and a failure or
    // cancel clears its `didRequestMount`. `completion` runs once on the main thread.
    // `mountDirectory` is accepted for the callers' sake: gvfs chooses the mount point itself.
    std::optional<QUuid> mount(const QUrl& url, const std::optional<QUrl>& mountDirectory = std::nullopt,
        States* states = nullptr, Completion completion = {});

    // Unmounts the share mounted at the folder `volume` as the desktop mounted it. Returns at once;
    // `done` runs on the main thread once, with no error or the reason.
    void unmount(const QUrl& volume, std::function<void(const std::optional<MyError>&)> done);
    // The completion most callers want: a failure is shown to the user, then `followUp` (if any) runs.
    static Completion reportFailureThenMap(std::function<void(const MountOutcome&)> followUp = {});

    // The outcome of a mount's status (0, an errno value by name, or the mount layer's cancelled and
    // unknown statuses) for `url` with the folders reported.
    static MountOutcome mountOutcome(int status, const QUrl& url, const QStringList& mountPoints);

    // The folder of a mounted share of the same share as `url`: the one with the same host at once,
    // else one on another host name that leads to one of the same addresses. Probes each volume for at most
    // two seconds and passes over one that did not answer lately. Blocks: never on the main thread.
    static std::optional<QString> findMountedShare(const QUrl& url);

    // "filer/media": host and path, lower-cased; mounts with the same key are one request.
    static QString requestKey(const QUrl& url);

    enum class Kind { webDav, share, noSingleShare };
    static Kind classify(const QUrl& url);
    // Only these schemes are ever handed on to the desktop.
    static bool isNetworkScheme(const QString& scheme);

    // Where URLs that name no single share go: the desktop's handler for their scheme, unless that is
    // this application. Tests replace it.
    std::function<void(const QUrl&)> handOff;

    bool isPending(const QUrl& url) const;

private:
    NetworkMounter();
    void finished(const QUuid& request, const QUrl& url, const QSet<QString>& before, QPointer<States> states,
        const Completion& completion, const MountOutcome& outcome);

    // Requests under way, by their key.
    QHash<QUuid, QString> m_requests;
};
