#include "platform/NetworkMount.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QPointer>

// GLib names a structure member "signals", which Qt defines as a keyword.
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

// Overwrites a secret's characters before its memory goes back.
void wipeSecret(QString& secret)
{
    secret.fill(QChar(u'\0'));
    secret.clear();
}

} // namespace

struct NetworkMount::Running
{
    std::vector<std::function<void(const MountResult&)>> waiting;
    GCancellable* cancellable = nullptr;

    ~Running()
    {
        if (cancellable)
            g_object_unref(cancellable);
    }
};

namespace {

struct MountCall
{
    QPointer<NetworkMount> owner;
    QUrl key;
    QUrl url;
    GMountOperation* operation = nullptr;
    GFile* file = nullptr;
    // A password the URL carried: the first answer to the server, then gone.
    QString presetPassword;
    // The name and domain of the last answer: a server that refuses it asks again, and gvfs then
    // offers its own default name ("guest") instead of the one the user typed. Shared with the reply,
    // which may come after a cancelled mount has ended.
    struct Answered
    {
        bool any = false;
        QString user;
        QString domain;
    };
    std::shared_ptr<Answered> answered = std::make_shared<Answered>();

    ~MountCall()
    {
        wipeSecret(presetPassword);
        if (operation) {
            g_signal_handlers_disconnect_matched(
                operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            g_object_unref(operation);
        }
        if (file)
            g_object_unref(file);
    }
};

void askedPassword(GMountOperation* operation, const char* message, const char* defaultUser,
    const char* defaultDomain, GAskPasswordFlags flags, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    // GMountOperation's own handler runs after ours and answers "unhandled" at the next idle: the
    // mount would fail while the user is still typing, and the user's answer would come too late.
    g_signal_stop_emission_by_name(operation, "ask-password");
    if (!call->presetPassword.isEmpty() && (flags & G_ASK_PASSWORD_NEED_PASSWORD)) {
        QByteArray password = call->presetPassword.toUtf8();
        wipeSecret(call->presetPassword);
        g_mount_operation_set_username(operation, call->url.userName().toUtf8().constData());
        g_mount_operation_set_password(operation, password.constData());
        password.fill('\0');
        g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        g_mount_operation_set_password(operation, "");
        *call->answered = {true, call->url.userName(), QString::fromUtf8(defaultDomain)};
        return;
    }
    if (!call->owner || !call->owner->credentialAsker()) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_UNHANDLED);
        return;
    }
    MountCredentialRequest request;
    request.message = QString::fromUtf8(message);
    request.user = QString::fromUtf8(defaultUser);
    request.domain = QString::fromUtf8(defaultDomain);
    request.needsUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    request.needsDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    request.needsPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    request.anonymousAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    request.savingSupported = flags & G_ASK_PASSWORD_SAVING_SUPPORTED;
    if (const auto& last = *call->answered; last.any) {
        request.refused = true;
        if (!last.user.isEmpty())
            request.user = last.user;
        if (!last.domain.isEmpty())
            request.domain = last.domain;
    }
    // The operation lives until the mount ends, which waits for this reply.
    g_object_ref(operation);
    call->owner->credentialAsker()(
        call->url, request, [operation, answered = call->answered](MountCredentials answer) {
            if (!answer.cancelled)
                *answered = {true, answer.anonymous ? QString() : answer.user, answer.domain};
            if (answer.cancelled) {
                g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
            } else {
                g_mount_operation_set_anonymous(operation, answer.anonymous);
                if (!answer.anonymous) {
                    g_mount_operation_set_username(operation, answer.user.toUtf8().constData());
                    g_mount_operation_set_domain(operation, answer.domain.toUtf8().constData());
                    QByteArray password = answer.password.toUtf8();
                    g_mount_operation_set_password(operation, password.constData());
                    password.fill('\0');
                }
                switch (answer.remember) {
                case MountCredentials::Remember::never:
                    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
                    break;
                case MountCredentials::Remember::forSession:
                    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_FOR_SESSION);
                    break;
                case MountCredentials::Remember::permanently:
                    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_PERMANENTLY);
                    break;
                }
                g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
                // gvfs has its copy; ours goes.
                g_mount_operation_set_password(operation, "");
            }
            wipeSecret(answer.password);
            g_object_unref(operation);
        });
}

void askedQuestion(GMountOperation* operation, const char* message, const char** choices, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    // As for a password: the answer is ours alone, given when the user has chosen.
    g_signal_stop_emission_by_name(operation, "ask-question");
    if (!call->owner || !call->owner->questionAsker()) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_UNHANDLED);
        return;
    }
    QStringList texts;
    for (const char** choice = choices; choice && *choice; ++choice)
        texts << QString::fromUtf8(*choice);
    g_object_ref(operation);
    call->owner->questionAsker()(
        call->url, QString::fromUtf8(message), texts, [operation, count = texts.size()](int chosen) {
            if (chosen < 0 || chosen >= count) {
                g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
            } else {
                g_mount_operation_set_choice(operation, chosen);
                g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
            }
            g_object_unref(operation);
        });
}

void enclosingMountFound(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<MountCall> call(static_cast<MountCall*>(data));
    MountResult answer;
    GError* error = nullptr;
    if (GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, &error)) {
        GFile* root = g_mount_get_root(mount);
        if (char* path = g_file_get_path(root)) {
            answer.mountPoints << decodedFileName(QByteArray(path));
            g_free(path);
        }
        g_object_unref(root);
        g_object_unref(mount);
    }
    if (error)
        g_error_free(error);
    if (call->owner)
        call->owner->finish(call->key, answer);
}

void mountEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    GError* error = nullptr;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error)) {
        MountResult answer;
        answer.status = NetworkMount::statusForGioError(error->domain == G_IO_ERROR ? error->code : -1);
        answer.message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (answer.status != EEXIST) {
            std::unique_ptr<MountCall> owned(call);
            if (call->owner)
                call->owner->finish(call->key, answer);
            return;
        }
        // Mounted already: its folder is found below all the same.
    }
    // Where the share went; asked without blocking, since gvfs answers over the bus.
    g_file_find_enclosing_mount_async(call->file, G_PRIORITY_DEFAULT, nullptr, enclosingMountFound, call);
}

struct UnmountCall
{
    QPointer<NetworkMount> owner;
    std::function<void(const QString&)> done;

    void answer(const QString& error)
    {
        // The mount layer may be gone at quit; nothing is told then.
        if (owner && done)
            done(error);
    }
};

QString takeMessage(GError* error, const QString& fallback)
{
    if (!error)
        return fallback;
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text.isEmpty() ? fallback : text;
}

void unmountEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<UnmountCall> call(static_cast<UnmountCall*>(data));
    GError* error = nullptr;
    if (g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error))
        call->answer(QString());
    else
        call->answer(takeMessage(error, QStringLiteral("The share could not be unmounted.")));
}

void mountToUnmountFound(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<UnmountCall*>(data);
    GError* error = nullptr;
    GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, &error);
    g_object_unref(source);
    if (!mount) {
        std::unique_ptr<UnmountCall> owned(call);
        call->answer(takeMessage(error, QStringLiteral("The share is not mounted.")));
        return;
    }
    // Asked without an operation: a share in use is refused, not taken away from its programs.
    g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, unmountEnded, call);
    g_object_unref(mount);
}

} // namespace

NetworkMount& NetworkMount::shared()
{
    static NetworkMount* instance = new NetworkMount();
    return *instance;
}

void NetworkMount::setAskers(CredentialAsker credentials, QuestionAsker questions)
{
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
    if (running != m_running.end()) {
        (*running)->waiting.push_back(std::move(done));
        return true;
    }
    // GIO ends the process when the session bus it shares with gvfs goes away; a file manager
    // outlives its desktop session's bus. Asked without waiting: the connection is made once.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            if (GDBusConnection* bus = g_bus_get_finish(result, nullptr)) {
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                g_object_unref(bus);
            }
        },
        nullptr);
    // The password, if the URL carries one, goes to gvfs through the operation, not in the URL.
    const QUrl target = gvfsURL(url);
    const QByteArray uri = target.adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded).toUtf8();
    GFile* file = g_file_new_for_uri(uri.constData());
    // A scheme no installed gvfs backend serves: GIO's plain local file stands in for it.
    const bool mountable = !g_file_is_native(file) && !g_file_has_uri_scheme(file, "file");
    if (!mountable) {
        g_object_unref(file);
        return false;
    }
    auto entry = std::make_shared<Running>();
    entry->waiting.push_back(std::move(done));
    entry->cancellable = g_cancellable_new();
    m_running.insert(key, entry);
    auto* call = new MountCall {
        this, key, url.adjusted(QUrl::RemovePassword), g_mount_operation_new(), file, url.password()};
    g_signal_connect(call->operation, "ask-password", G_CALLBACK(askedPassword), call);
    g_signal_connect(call->operation, "ask-question", G_CALLBACK(askedQuestion), call);
    g_file_mount_enclosing_volume(
        file, G_MOUNT_MOUNT_NONE, call->operation, entry->cancellable, mountEnded, call);
    return true;
}

void NetworkMount::unmount(const QUrl& location, std::function<void(const QString& error)> done)
{
    GFile* file = nullptr;
    if (location.isLocalFile()) {
        file = g_file_new_for_path(encodedFileName(localFilePath(location)).constData());
    } else {
        const QByteArray uri
            = gvfsURL(location).adjusted(QUrl::RemovePassword).toString(QUrl::FullyEncoded).toUtf8();
        file = g_file_new_for_uri(uri.constData());
    }
    // Found over the bus, like the mount itself: a server that does not answer holds nothing here.
    g_file_find_enclosing_mount_async(
        file, G_PRIORITY_DEFAULT, nullptr, mountToUnmountFound, new UnmountCall {this, std::move(done)});
}

void NetworkMount::cancel(const QUrl& url)
{
    const auto running = m_running.find(mountKeyOf(url));
    if (running != m_running.end())
        g_cancellable_cancel((*running)->cancellable);
}

void NetworkMount::finish(const QUrl& key, const MountResult& result)
{
    const std::shared_ptr<Running> entry = m_running.take(key);
    if (!entry)
        return;
    for (const auto& done : entry->waiting)
        done(result);
}
