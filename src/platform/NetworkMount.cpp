/*
 * Mounts, unmounts and lists network shares through the desktop module, turning GIO's error codes
 * into errno values. A mount under way has one entry in a table keyed by its cleaned URL; further
 * requests for that URL join the entry, and finish() takes it out and tells everyone waiting.
 * Listing shares is a mount of the server followed by a read of its children. The table has no
 * lock, so all of this belongs on the main thread. Callbacks given to the module hold a QPointer,
 * so an answer that comes after the object is gone does nothing.
 */
#include "platform/NetworkMount.h"

#include "platform/DesktopServices.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"

#include <QPointer>

// GIO's error codes only: the mounts themselves go through the desktop module.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <cerrno>
#include <memory>

namespace {

QUrl mountKeyOf(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePassword);
}

} // namespace

// One mount under way: the callbacks that wait for its result, and the handle through which
// cancel() reaches it.
struct NetworkMount::Running
{
    std::vector<std::function<void(const MountResult&)>> waiting;
    std::unique_ptr<DesktopServices::RunningMount> mount;
};

NetworkMount& NetworkMount::shared()
{
    static NetworkMount* instance = new NetworkMount();
    return *instance;
}

void NetworkMount::setAskers(CredentialAsker credentials, QuestionAsker questions)
{
    // The askers are looked up when a server asks, not when a mount starts, so a change here also
    // reaches mounts already running.
    m_credentials = std::move(credentials);
    m_questions = std::move(questions);
}

bool NetworkMount::isMounting(const QUrl& url) const
{
    return m_running.contains(mountKeyOf(url));
}

int NetworkMount::statusForGioError(int code)
{
    switch (code) {
    case G_IO_ERROR_ALREADY_MOUNTED:
        return EEXIST;
    case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
    case G_IO_ERROR_CANCELLED:
    // A helper has already dealt with the user over this failure, so it counts as a cancel and not
    // as an error.
    case G_IO_ERROR_FAILED_HANDLED:
        return cancelledStatus;
    case G_IO_ERROR_TIMED_OUT:
        return ETIMEDOUT;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_HOST_NOT_FOUND:
        return EHOSTUNREACH;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return ENETUNREACH;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return ECONNREFUSED;
    case G_IO_ERROR_CONNECTION_CLOSED:
        return ECONNRESET;
    case G_IO_ERROR_NOT_FOUND:
        return ENOENT;
    case G_IO_ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    default:
        return unknownStatus;
    }
}

QUrl NetworkMount::gvfsURL(const QUrl& url)
{
    QUrl mapped = url;
    if (url.scheme() == u"http")
        mapped.setScheme(QStringLiteral("dav"));
    else if (url.scheme() == u"https")
        mapped.setScheme(QStringLiteral("davs"));
    return mapped;
}

bool NetworkMount::mount(const QUrl& url, std::function<void(const MountResult&)> done)
{
    const QUrl key = mountKeyOf(url);
    const auto running = m_running.find(key);
    // A second caller only waits for the first one's result; a password in its own URL is not
    // used.
    if (running != m_running.end()) {
        (*running)->waiting.push_back(std::move(done));
        return true;
    }
    DesktopServices* desktop = loadedModule<DesktopServices>();
    if (!desktop)
        return false;
    const QPointer<NetworkMount> owner(this);
    // The askers get the URL without its password.
    const QUrl shown = url.adjusted(QUrl::RemovePassword);
    DesktopServices::MountAskers askers;
    // The returned bool tells the module whether the question was passed on; when it is false,
    // `reply` is never called.
    askers.credentials = [owner, shown](const MountCredentialRequest& request, auto reply) {
        if (!owner || !owner->credentialAsker())
            return false;
        owner->credentialAsker()(shown, request, std::move(reply));
        return true;
    };
    askers.question = [owner, shown](const QString& message, const QStringList& choices, auto reply) {
        if (!owner || !owner->questionAsker())
            return false;
        owner->questionAsker()(shown, message, choices, std::move(reply));
        return true;
    };
    // The key is captured by value, because the caller's URL may be gone when the mount ends. A
    // GIO code replaces the status the module filled in; without one, that status stands.
    const auto ended = [owner, key](MountResult result, std::optional<int> gioErrorCode) {
        if (gioErrorCode)
            result.status = statusForGioError(*gioErrorCode);
        if (owner)
            owner->finish(key, result);
    };
    // The password, if the URL carries one, goes to gvfs through the operation, not in the URL.
    const QByteArray uri = gvfsURL(url).adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded).toUtf8();
    auto entry = std::make_shared<Running>();
    entry->waiting.push_back(std::move(done));
    // The entry enters the table only after this call, so the module must not report the end from
    // within it: finish() would find no entry and `done` would go unheard.
    entry->mount = desktop->mount(uri, shown, url.password(), std::move(askers), ended);
    // Nothing is in the table yet; returning drops the entry together with `done`, uncalled, as
    // false promises.
    if (!entry->mount)
        return false;
    // GIO answers later, through the event loop.
    m_running.insert(key, entry);
    return true;
}

void NetworkMount::unmount(const QUrl& location, std::function<void(const QString& error)> done)
{
    const QPointer<NetworkMount> owner(this);
    auto ended = [owner, done = std::move(done)](const QString& error) {
        // The mount layer may be gone at quit; nothing is told then.
        if (owner && done)
            done(error);
    };
    DesktopServices* desktop = loadedModule<DesktopServices>();
    if (!desktop) {
        // Here `done` runs before unmount() returns.
        ended(QStringLiteral("The desktop's mounts could not be reached."));
        return;
    }
    // A mount point goes as a path in the file system's encoding, a share as a percent-encoded
    // URI; the flag tells the module which of the two it gets.
    if (location.isLocalFile())
        desktop->unmount(encodedFileName(localFilePath(location)), true, std::move(ended));
    else
        desktop->unmount(
            gvfsURL(location).adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded).toUtf8(), false,
            std::move(ended));
}

bool NetworkMount::listShares(const QUrl& server, std::function<void(int, const QStringList&)> done)
{
    QUrl browse = server.adjusted(QUrl::RemovePassword);
    browse.setPath(QStringLiteral("/"));
    return mount(server.adjusted(QUrl::StripTrailingSlash), [browse, done](const MountResult& mounted) {
        // A browse location mounted already is read all the same.
        if (mounted.status != 0 && mounted.status != EEXIST) {
            done(mounted.status, {});
            return;
        }
        DesktopServices* desktop = loadedModule<DesktopServices>();
        if (!desktop) {
            done(unknownStatus, {});
            return;
        }
        desktop->listChildren(gvfsURL(browse).toString(QUrl::FullyEncoded).toUtf8(),
            [done](const QStringList& names, std::optional<int> gioErrorCode, const QString&) {
                if (gioErrorCode) {
                    done(statusForGioError(*gioErrorCode), {});
                    return;
                }
                QStringList shares;
                for (const QString& name : names) {
                    // "IPC$" and "print$" are dropped, "docs" stays. A server with only hidden
                    // shares gives status 0 and an empty list.
                    if (!name.endsWith(u'$'))
                        shares << name;
                }
                done(0, shares);
            });
    });
}

// Only asks the mount to stop: the entry stays until the module reports the end, and then every
// caller that joined it hears the result. Does nothing for a URL that is not being mounted.
void NetworkMount::cancel(const QUrl& url)
{
    const auto running = m_running.find(mountKeyOf(url));
    if (running != m_running.end() && (*running)->mount)
        (*running)->mount->cancel();
}

void NetworkMount::finish(const QUrl& key, const MountResult& result)
{
    // Taken out before the callbacks run, so that one of them may mount the same URL again and
    // gets a new entry. The local pointer keeps the list alive through the loop.
    const std::shared_ptr<Running> entry = m_running.take(key);
    if (!entry)
        return;
    for (const auto& done : entry->waiting)
        done(result);
}
