#include "model/network/NetworkMounter.h"

#include "model/network/ConnectedShares.h"
#include "model/network/GvfsFolders.h"
#include "model/network/ShareID.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/prefs/StoredRecords.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/AppIdentity.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/NetworkMount.h"
#include "platform/NetworkServices.h"
#include "platform/NotificationCenter.h"
#include "platform/Volumes.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// The addresses a host name or literal stands for; looks names up, so never on the main thread.
QSet<QString> hostAddresses(const QString& host)
{
    NetworkServices* network = loadedModule<NetworkServices>();
    if (!network)
        return {};
    const QStringList addresses = network->hostAddresses(host);
    return QSet<QString>(addresses.begin(), addresses.end());
}

QString mounterText(const char* text)
{
    return QCoreApplication::translate("NetworkMounter", text);
}

// The mount points the mount table lists now: what was mounted before a request.
QSet<QString> mountedPaths()
{
    QSet<QString> paths;
    for (const MountEntry& mount : Volumes::shared().mounts())
        paths.insert(QDir::cleanPath(mount.mountPoint));
    return paths;
}

// A share folder the window can show: its volume answers and it can be read. Blocks.
bool shareFolderIsReadable(const QString& path)
{
    return volumeIsResponsive(path) && ::access(encodedFileName(path).constData(), R_OK) == 0;
}

// The desktop's handler for the scheme, on a queue: starting it reads desktop entries.
void handToDesktop(const QUrl& url)
{
    DispatchQueue::global().async([url] {
        const std::optional<QString> handler
            = Workspace::defaultApplicationIdForType(QStringLiteral("x-scheme-handler/") + url.scheme());
        // Never back into ourselves: a server's address would come straight back here.
        if (!handler || handler->startsWith(QLatin1String(AppIdentity::bundleIdentifier)))
            return;
        try {
            Workspace::openURL(url);
        } catch (const std::exception&) {
            // Nothing else could open it; the user sees nothing happen, as with any unhandled address.
        }
    });
}

} // namespace

NetworkMounter::NetworkMounter()
    : handOff(handToDesktop)
{ }

NetworkMounter& NetworkMounter::shared()
{
    static NetworkMounter* mounter = new NetworkMounter();
    return *mounter;
}

QString NetworkMounter::requestKey(const QUrl& url)
{
    return (url.host() + url.path()).toLower();
}

bool NetworkMounter::isNetworkScheme(const QString& scheme)
{
    static const QSet<QString> schemes {QStringLiteral("smb"), QStringLiteral("afp"), QStringLiteral("nfs"),
        QStringLiteral("ftp"), QStringLiteral("sftp"), QStringLiteral("dav"), QStringLiteral("davs"),
        QStringLiteral("http"), QStringLiteral("https")};
    return schemes.contains(scheme);
}

NetworkMounter::Kind NetworkMounter::classify(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https")
        return Kind::webDav;
    if (scheme == u"nfs")
        return url.path().size() > 1 ? Kind::share : Kind::noSingleShare;
    // gvfs mounts a whole FTP or SFTP server.
    if (scheme == u"ftp" || scheme == u"sftp")
        return url.host().isEmpty() ? Kind::noSingleShare : Kind::share;
    return url.path().split(u'/', Qt::SkipEmptyParts).size() == 1 ? Kind::share : Kind::noSingleShare;
}

bool NetworkMounter::isPending(const QUrl& url) const
{
    const QString key = requestKey(url);
    return std::any_of(m_requests.cbegin(), m_requests.cend(), [&](const QString& k) { return k == key; });
}

std::optional<QUuid> NetworkMounter::mount(
    const QUrl& url, const std::optional<QUrl>& mountDirectory, States* states, Completion completion)
{
    Q_UNUSED(mountDirectory)
    // Only network addresses: never a file, never our own scheme.
    if (!isNetworkScheme(url.scheme()) || url.host().isEmpty())
        return std::nullopt;
    const QSet<QString> before = mountedPaths();
    const Kind kind = classify(url);
    if (kind == Kind::noSingleShare) {
        if (handOff)
            handOff(url);
        return std::nullopt;
    }
    const QString key = requestKey(url);
    if (isPending(url))
        return std::nullopt;
    const QUuid request = QUuid::createUuid();
    QPointer<States> window(states);
    QPointer<NetworkMounter> self(this);
    const bool accepted = NetworkMount::shared().mount(url, [=](const MountResult& result) {
        if (!self)
            return;
        if (result.status == EEXIST && result.mountPoints.isEmpty()) {
            // Mounted already, but gvfs does not say where: look for it off this thread.
            DispatchQueue::global().async([=] {
                const std::optional<QString> found = findMountedShare(url);
                DispatchQueue::main().async([=] {
                    if (!self)
                        return;
                    QSet<QString> known = before;
                    if (found)
                        known.insert(*found);
                    self->finished(request, url, known, window, completion,
                        found ? MountOutcome::mounted({*found}) : mountOutcome(EEXIST, url, {}));
                });
            });
            return;
        }
        QSet<QString> known = before;
        // A share gvfs had mounted already was there before this request.
        if (result.status == EEXIST)
            known += QSet<QString>(result.mountPoints.begin(), result.mountPoints.end());
        self->finished(request, url, known, window, completion,
            mountOutcome(result.status == EEXIST ? 0 : result.status, url, result.mountPoints));
    });
    if (!accepted) {
        if (kind != Kind::webDav) {
            if (handOff)
                handOff(url);
            return std::nullopt;
        }
        if (window)
            window->didRequestMount = false;
        if (completion)
            completion(mountOutcome(ENOTSUP, url, {}));
        return std::nullopt;
    }
    m_requests.insert(request, key);
    return request;
}

void NetworkMounter::finished(const QUuid& request, const QUrl& url, const QSet<QString>& before,
    QPointer<States> states, const Completion& completion, const MountOutcome& outcome)
{
    m_requests.remove(request);
    if (outcome.kind == MountOutcome::Kind::mounted && !outcome.mountPoints.isEmpty()) {
        const QString path = QDir::cleanPath(outcome.mountPoints.first());
        // gvfs shares are folders of one FUSE mount, which the mount table does not show coming:
        // the window that asked goes there itself, and the history learns the share.
        const bool gvfsShare = !before.contains(path) && !mountedPaths().contains(path);
        if (gvfsShare) {
            if (const std::optional<ConnectedShare> share = connectedShares(localFileURL(path)))
                updateNetworkHistory(*share, url.host() + url.path());
            NotificationCenter::defaultCenter().post(
                shareFolderMountedNotification, {{QStringLiteral("path"), path}});
        }
        if (states && (before.contains(path) || gvfsShare)) {
            DispatchQueue::global().async([states, path] {
                // gvfs's FUSE folder may name a new share a moment before it lets it be read.
                bool readable = shareFolderIsReadable(path);
                for (int attempt = 0; attempt < 10 && !readable; ++attempt) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    readable = shareFolderIsReadable(path);
                }
                DispatchQueue::main().async([states, path, readable] {
                    if (states && readable)
                        states->setReplacePath(path);
                });
            });
        }
    } else if (outcome.kind != MountOutcome::Kind::mounted && states) {
        states->didRequestMount = false;
    }
    if (completion)
        completion(outcome);
}

void NetworkMounter::unmount(const QUrl& volume, std::function<void(const std::optional<MyError>&)> done)
{
    const QString path = QDir::cleanPath(localFilePath(volume));
    // A gvfs share is found by its URL: its folder lies on the FUSE mount that carries every share.
    std::optional<QUrl> shareURL;
    if (const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
        mount && mount->fileSystemType == u"fuse.gvfsd-fuse")
        shareURL = gvfsFolderShareURL(QFileInfo(path).fileName());
    NetworkMount::shared().unmount(shareURL.value_or(localFileURL(path)),
        [path, gvfs = shareURL.has_value(), done = std::move(done)](const QString& error) {
            if (!error.isEmpty()) {
                done(MyError(error));
                return;
            }
            if (gvfs)
                NotificationCenter::defaultCenter().post(
                    shareFolderUnmountedNotification, {{QStringLiteral("path"), path}});
            done(std::nullopt);
        });
}

NetworkMounter::Completion NetworkMounter::reportFailureThenMap(
    std::function<void(const MountOutcome&)> followUp)
{
    return [followUp = std::move(followUp)](const MountOutcome& outcome) {
        if (outcome.kind == MountOutcome::Kind::failed && outcome.error)
            showError(*outcome.error);
        if (followUp)
            followUp(outcome);
    };
}

MountOutcome NetworkMounter::mountOutcome(int status, const QUrl& url, const QStringList& mountPoints)
{
    if (status == 0)
        return MountOutcome::mounted(mountPoints);
    if (status == NetworkMount::cancelledStatus)
        return MountOutcome::cancelled();
    const QString host = url.host().isEmpty() ? url.toString(QUrl::RemovePassword) : url.host();
    // "/share" has two components counting the leading "/": the share names itself.
    const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
    const QString share = !pieces.isEmpty() ? pieces.last() : host;
    QString text;
    switch (status) {
    case ENOENT:
    case ENODEV:
        text = mounterText("The share “%1” is not available on this server.").arg(share);
        break;
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        text = mounterText("The server “%1” is not responding.").arg(host);
        break;
    case EPERM:
    case EACCES:
    case -5999:
        text = mounterText("You do not have permission to connect to “%1”.").arg(share);
        break;
    case -6004:
        text = mounterText("The server “%1” does not allow guest access.").arg(host);
        break;
    case -6003:
    case -5998:
        text = mounterText("The server “%1” has no shares available to you.").arg(host);
        break;
    case -5046:
    case -5045:
        text = mounterText("The password for “%1” must be changed before you can connect.").arg(host);
        break;
    case -5997:
    case -5996:
    case ENOTSUP:
        text = mounterText(
            "Arvenzo cannot connect to “%1”: the server is too old or uses an unsupported protocol.")
                   .arg(host);
        break;
    default:
        text = mounterText("Could not connect to “%1”.").arg(host);
        break;
    }
    return MountOutcome::failed(NetworkMountError(status, text));
}

std::optional<QString> NetworkMounter::findMountedShare(const QUrl& url)
{
    const std::optional<ShareID> wanted = shareIDForURL(url);
    if (!wanted)
        return std::nullopt;
    std::vector<std::pair<QString, QUrl>> mounted;
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        if (!Volumes::isNetworkFileSystem(mount.fileSystemType))
            continue;
        // A server that stopped answering is passed over, for two minutes after its last failure.
        if (!volumeIsResponsive(mount.mountPoint))
            continue;
        if (mount.fileSystemType == u"fuse.gvfsd-fuse") {
            const QString bridge = QDir::cleanPath(mount.mountPoint);
            // Another session's shares are not this one's.
            if (bridge != gvfsSessionBridge())
                continue;
            for (const QString& name : gvfsShareFolderNames(bridge)) {
                if (const std::optional<QUrl> share = gvfsFolderShareURL(name))
                    mounted.emplace_back(bridge + u'/' + name, *share);
            }
        } else if (const std::optional<QUrl> share = remountURLForMount(mount)) {
            mounted.emplace_back(QDir::cleanPath(mount.mountPoint), *share);
        }
    }
    // A server on another port of the same host is another server, whose share of that name is not
    // the one asked for.
    const auto portOf = [](const QUrl& share) {
        const int standard = share.scheme() == u"https"                ? 443
            : share.scheme() == u"http" || share.scheme() == u"webdav" ? 80
            : share.scheme() == u"smb" || share.scheme() == u"cifs"    ? 445
                                                                       : -1;
        return share.port(standard);
    };
    std::vector<std::pair<QString, QString>> otherHosts;
    for (const auto& [path, share] : mounted) {
        const std::optional<ShareID> id = shareIDForURL(share);
        if (!id || id->share != wanted->share || id->family != wanted->family || portOf(share) != portOf(url))
            continue;
        if (id->host == wanted->host)
            return path;
        otherHosts.emplace_back(path, share.host());
    }
    // The same share under another host name is the one asked for only when both names lead to the
    // same server: another server's share of that name is not.
    if (otherHosts.empty())
        return std::nullopt;
    const QSet<QString> wantedAddresses = hostAddresses(url.host());
    for (const auto& [path, host] : otherHosts) {
        if (wantedAddresses.intersects(hostAddresses(host)))
            return path;
    }
    return std::nullopt;
}
