// GIO's application registry and share mounts, loaded the first time an application is looked up or
// a share mounted.

#include "platform/DesktopServices.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace {

// Gives back one reference. Wrap only pointers whose reference belongs to the caller, such as the
// result of a "new" function; a borrowed pointer would be released once too often.
template <typename T> struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Owns the GError that a GLib call writes through its address, and frees it also when an exception
// leaves the function. GLib wants the pointer to be null at the start of a call, so one holder may
// serve several calls only while the earlier ones left it unset.
struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

// Copies domain, code and message into the exception, since the caller's ErrorHolder frees the
// error while the stack unwinds. A null error means a call failed without saying why, and gets a
// general text.
[[noreturn]] void throwGError(const GError* error, const QString& path)
{
    if (!error)
        throw SystemError(QStringLiteral("g-io-error-quark"), G_IO_ERROR_FAILED,
            QStringLiteral("The launch failed."), path);
    const QString domain = QString::fromUtf8(g_quark_to_string(error->domain));
    throw SystemError(domain, error->code, QString::fromUtf8(error->message), path);
}

// For failures noticed here and not reported by GLib. They carry GIO's error domain and
// G_IO_ERROR_FAILED, so a caller can handle both kinds in the same way.
[[noreturn]] void throwLaunchFailure(const QString& description, const QString& path)
{
    throw SystemError(QStringLiteral("g-io-error-quark"), G_IO_ERROR_FAILED, description, path);
}

// Several GLib getters answer null for a missing value; it becomes an empty string here.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Collects what the launcher reports of the process it started.
struct LaunchRecorder
{
    // Stays 0 when the launcher names no process, so 0 means "not known" and not that the launch
    // failed.
    qint64 pid = 0;

    static void launched(GAppLaunchContext*, GAppInfo*, GVariant* platformData, gpointer data)
    {
        auto* self = static_cast<LaunchRecorder*>(data);
        gint32 pid = 0;
        // The format "i" asks for a 32-bit signed integer. The lookup fails if the key is absent
        // or has another type, and the recorded value then stays as it was.
        if (platformData && g_variant_lookup(platformData, "pid", "i", &pid))
            self->pid = pid;
    }
};

// The context keeps a bare pointer to the recorder, so the recorder must outlive it. Callers
// declare the recorder first, which makes it the last of the two to be destroyed.
GObjectPtr<GAppLaunchContext> newLaunchContext(LaunchRecorder& recorder)
{
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    g_signal_connect(context.get(), "launched", G_CALLBACK(&LaunchRecorder::launched), &recorder);
    return context;
}

// Follows symbolic links and wants a regular file, because the execute bit of a folder means
// something else. It reads the owner's bit alone: mode 0744 passes, 0655 does not. A file that
// cannot be examined counts as not executable.
bool ownerMayExecute(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(encodedFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & S_IXUSR);
}

bool isDesktopEntryName(const QString& path)
{
    return path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
}

bool isAppImageName(const QString& path)
{
    return path.endsWith(QStringLiteral(".AppImage"), Qt::CaseInsensitive);
}

// Gives null when the file cannot be loaded as a desktop entry, so each caller has to test the
// result before using it.
GObjectPtr<GDesktopAppInfo> desktopEntry(const QString& path)
{
    return GObjectPtr<GDesktopAppInfo>(
        g_desktop_app_info_new_from_filename(encodedFileName(path).constData()));
}

Workspace::LaunchedApplication describe(GAppInfo* info, qint64 pid)
{
    Workspace::LaunchedApplication launched;
    launched.desktopFileId = fromUtf8(g_app_info_get_id(info));
    launched.displayName = fromUtf8(g_app_info_get_display_name(info));
    launched.processIdentifier = pid;
    return launched;
}

Workspace::LaunchedApplication launchDesktopEntry(const QString& entryPath, const QList<QUrl>& urls)
{
    GObjectPtr<GDesktopAppInfo> entry = desktopEntry(entryPath);
    if (!entry)
        throwLaunchFailure(
            QStringLiteral("“%1” is not an application.").arg(QFileInfo(entryPath).fileName()), entryPath);
    // The list below holds bare pointers into these byte arrays, so they must stay alive and
    // unchanged until the launch call has returned.
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(urls.size()));
    for (const QUrl& url : urls)
        encoded.push_back(url.toEncoded());
    GList* uris = nullptr;
    for (const QByteArray& uri : encoded)
        uris = g_list_append(uris, const_cast<char*>(uri.constData()));
    LaunchRecorder recorder;
    GObjectPtr<GAppLaunchContext> context = newLaunchContext(recorder);
    ErrorHolder error;
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(entry.get()), uris, context.get(), &error.error);
    // Frees the list nodes only, as the texts belong to the byte arrays. This comes before the
    // test of the result, so a failed launch does not leak the list.
    g_list_free(uris);
    if (!ok)
        throwGError(error.error, entryPath);
    return describe(G_APP_INFO(entry.get()), recorder.pid);
}

// Starts `argv` on its own (GLib reaps it through a child of its own), with the bytes as they are:
// QProcess would pass each path through UTF-8, so a name that is not UTF-8 would name another file.
// Returns the started process.
qint64 spawnDetached(const std::vector<QByteArray>& argv, const QByteArray& workingFolder, bool searchPath,
    const QString& path)
{
    // These pointers borrow the bytes of argv, which outlives the spawn call. The const_cast only
    // satisfies GLib's signature.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const QByteArray& argument : argv)
        pointers.push_back(const_cast<char*>(argument.constData()));
    // GLib finds the end of the vector by this null, as exec does; no count is passed.
    pointers.push_back(nullptr);
    GPid pid = 0;
    ErrorHolder error;
    // With the search, a bare name such as "tool" is looked up in PATH. Without it, the first
    // argument is taken as the path of the program.
    const auto flags = GSpawnFlags(searchPath ? G_SPAWN_SEARCH_PATH : G_SPAWN_DEFAULT);
    // An empty working folder is passed as null, which lets the new process inherit the current
    // one.
    if (!g_spawn_async(workingFolder.isEmpty() ? nullptr : workingFolder.constData(), pointers.data(),
            nullptr, flags, nullptr, nullptr, &pid, &error.error))
        throwGError(error.error, path);
    g_spawn_close_pid(pid);
    return qint64(pid);
}

Workspace::LaunchedApplication launchProgram(
    const QString& program, const QList<QUrl>& urls, const QString& workingDirectory)
{
    // The program comes first, as argv[0] by convention. Local files follow as native path bytes,
    // other URLs in their encoded form.
    std::vector<QByteArray> argv {encodedFileName(program)};
    for (const QUrl& url : urls)
        argv.push_back(url.isLocalFile() ? encodedFileName(localFilePath(url)) : url.toEncoded());
    Workspace::LaunchedApplication launched;
    launched.displayName = QFileInfo(program).fileName();
    // The program is already a path, so PATH is not searched. The process is known from the spawn
    // itself and needs no LaunchRecorder.
    launched.processIdentifier = spawnDetached(argv, encodedFileName(workingDirectory), false, program);
    return launched;
}

// The registry's answers, as Workspace describes them.
namespace registry {

using Workspace::LaunchedApplication;

LaunchedApplication openURL(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = localFilePath(url);
        // Only launchers the user made executable are run; any other entry is a document, so a
        // downloaded .desktop file cannot run a command by being opened.
        if (isDesktopEntryName(path) && ownerMayExecute(path)) {
            // An executable entry that does not load falls through to the handler lookup below and
            // is treated as a document.
            if (GObjectPtr<GDesktopAppInfo> entry = desktopEntry(path))
                return launchDesktopEntry(path, {});
        }
        if (isAppImageName(path) && ownerMayExecute(path))
            return launchProgram(path, {}, {});
    }
    const QByteArray uri = url.toEncoded();
    // Find the handler first, so that the result can name it.
    GObjectPtr<GFile> file(g_file_new_for_uri(uri.constData()));
    ErrorHolder error;
    GObjectPtr<GAppInfo> handler(g_file_query_default_handler(file.get(), nullptr, &error.error));
    if (!handler)
        throwGError(error.error, url.isLocalFile() ? localFilePath(url) : url.toString());
    LaunchRecorder recorder;
    GObjectPtr<GAppLaunchContext> context = newLaunchContext(recorder);
    // A one-node list on the stack: data, next, previous. It has no heap memory, so it must not be
    // given to g_list_free.
    GList uris {const_cast<char*>(uri.constData()), nullptr, nullptr};
    // The same error holder can be used again, because finding a handler left it unset.
    if (!g_app_info_launch_uris(handler.get(), &uris, context.get(), &error.error))
        throwGError(error.error, url.isLocalFile() ? localFilePath(url) : url.toString());
    return describe(handler.get(), recorder.pid);
}

// A desktop entry is launched through GIO, which puts the URLs in place of the field codes of its
// command. Any other path must be an executable regular file and gets the URLs as arguments.
LaunchedApplication openURLs(const QList<QUrl>& urls, const QUrl& applicationURL)
{
    const QString path = localFilePath(applicationURL);
    if (isDesktopEntryName(path))
        return launchDesktopEntry(path, urls);
    if (!ownerMayExecute(path))
        throwLaunchFailure(
            QStringLiteral("“%1” is not an application.").arg(QFileInfo(path).fileName()), path);
    return launchProgram(path, urls, {});
}

// Starts an application without documents. The entry's command is spawned directly instead of
// through GIO's launcher, which is how workingDirectory reaches the new process.
LaunchedApplication launchApplication(const QUrl& applicationURL, const QString& workingDirectory)
{
    const QString path = localFilePath(applicationURL);
    if (!isDesktopEntryName(path))
        return launchProgram(path, {}, workingDirectory);
    GObjectPtr<GDesktopAppInfo> entry = desktopEntry(path);
    if (!entry)
        throwLaunchFailure(
            QStringLiteral("“%1” is not an application.").arg(QFileInfo(path).fileName()), path);
    // The entry's command as an argument vector (split by the desktop-entry quoting rules, never by a
    // shell), without the field codes that would stand for documents.
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(entry.get()));
    int argc = 0;
    char** argv = nullptr;
    ErrorHolder error;
    // A null command line skips the parser and leaves the error unset, which leads to the second
    // throw. Unbalanced quotes or an empty command make the parser set an error, and the first
    // throw reports it.
    if (!commandLine || !g_shell_parse_argv(commandLine, &argc, &argv, &error.error)) {
        if (error.error)
            throwGError(error.error, path);
        throwLaunchFailure(QStringLiteral("“%1” has no command.").arg(QFileInfo(path).fileName()), path);
    }
    std::vector<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // The command "tool -n %% %U" becomes "tool", "-n", "%": the doubled sign stands for one,
        // and a two-character code is dropped.
        if (argument == "%%")
            arguments.push_back("%");
        else if (!(argument.size() == 2 && argument.at(0) == '%'))
            arguments.push_back(argument);
    }
    // The arguments are copies by now, so the parsed vector can go before the check below, which
    // may throw.
    g_strfreev(argv);
    if (arguments.empty())
        throwLaunchFailure(QStringLiteral("“%1” has no command.").arg(QFileInfo(path).fileName()), path);
    // The search is on because a desktop entry may name its program without a folder.
    const qint64 pid = spawnDetached(arguments, encodedFileName(workingDirectory), true, path);
    return describe(G_APP_INFO(entry.get()), pid);
}

std::optional<QString> defaultApplicationIdForType(const QString& mimeType)
{
    const QByteArray type = mimeType.toUtf8();
    // FALSE accepts a handler that takes only file paths; TRUE would demand one that supports
    // URIs.
    GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(type.constData(), FALSE));
    if (!info)
        return std::nullopt;
    return fromUtf8(g_app_info_get_id(info.get()));
}

std::optional<QString> applicationPathForId(const QString& desktopFileId)
{
    // The suffix may be left out: "viewer" is looked up as "viewer.desktop".
    const QString id
        = isDesktopEntryName(desktopFileId) ? desktopFileId : desktopFileId + QStringLiteral(".desktop");
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.toUtf8().constData()));
    if (!info)
        return std::nullopt;
    // The file name is borrowed from info, so it is converted while info is still held.
    const char* path = g_desktop_app_info_get_filename(info.get());
    if (!path)
        return std::nullopt;
    return decodedFileName(path);
}

std::optional<QString> applicationDisplayName(const QUrl& applicationURL)
{
    GObjectPtr<GDesktopAppInfo> entry = desktopEntry(localFilePath(applicationURL));
    if (!entry)
        return std::nullopt;
    return fromUtf8(g_app_info_get_display_name(G_APP_INFO(entry.get())));
}

QString applicationIconName(const QUrl& applicationURL)
{
    GObjectPtr<GDesktopAppInfo> entry = desktopEntry(localFilePath(applicationURL));
    if (!entry)
        return {};
    // Unlike the display name, this text is an allocated copy and has to be freed here. An entry
    // without an icon gives null, and so an empty name.
    char* icon = g_desktop_app_info_get_string(entry.get(), "Icon");
    const QString name = fromUtf8(icon);
    g_free(icon);
    return name;
}

QStringList applicationSupportedTypes(const QUrl& applicationURL)
{
    GObjectPtr<GDesktopAppInfo> entry = desktopEntry(localFilePath(applicationURL));
    if (!entry)
        return {};
    QStringList types;
    // The array belongs to the entry and ends with a null. The array itself is null when the entry
    // declares no types.
    if (const char** list = g_app_info_get_supported_types(G_APP_INFO(entry.get()))) {
        for (; *list; ++list)
            types << QString::fromUtf8(*list);
    }
    return types;
}

QList<QUrl> installedApplications()
{
    QList<QUrl> applications;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        // Entries that ask not to be shown, or not on this desktop, are left out, as are
        // applications that do not come from a desktop file.
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info))
            continue;
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)))
            applications.append(localFileURL(decodedFileName(file)));
    }
    // The list came with one reference to each application. The loop only borrows them, so nodes
    // and references are given up together here.
    g_list_free_full(all, g_object_unref);
    return applications;
}

void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType)
{
    const QString path = localFilePath(applicationURL);
    GObjectPtr<GAppInfo> info;
    ErrorHolder error;
    if (isDesktopEntryName(path)) {
        // release hands the reference from one pointer type to the other without changing the
        // count. A null entry stays null and ends in the throw below.
        info.reset(G_APP_INFO(desktopEntry(path).release()));
    } else if (ownerMayExecute(path)) {
        // Quoted, so a path with spaces or quotes stays one program name.
        char* quoted = g_shell_quote(encodedFileName(path).constData());
        // "/opt/my tool/run" becomes "'/opt/my tool/run' %F", where %F is the desktop-entry code
        // for a list of files.
        const QByteArray command = QByteArray(quoted) + " %F";
        g_free(quoted);
        info.reset(g_app_info_create_from_commandline(command.constData(),
            QFileInfo(path).fileName().toUtf8().constData(), G_APP_INFO_CREATE_NONE, &error.error));
        if (!info)
            throwGError(error.error, path);
    }
    if (!info)
        throwLaunchFailure(
            QStringLiteral("“%1” is not an application.").arg(QFileInfo(path).fileName()), path);
    if (!g_app_info_set_as_default_for_type(info.get(), mimeType.toUtf8().constData(), &error.error))
        throwGError(error.error, path);
}

QList<QUrl> applicationsForType(const QString& mimeType)
{
    QList<QUrl> applications;
    const QByteArray type = mimeType.toUtf8();
    // Takes a borrowed pointer and adds the application's file unless it is listed already, so the
    // first place in GIO's order is the one that counts.
    auto add = [&](GAppInfo* info) {
        if (!G_IS_DESKTOP_APP_INFO(info))
            return;
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        if (!file)
            return;
        const QUrl url = localFileURL(QString::fromUtf8(file));
        if (!applications.contains(url))
            applications.append(url);
    };
    // Recommended applications are those that claim the type itself; ones that claim only a more
    // general type are not in this list.
    GList* list = g_app_info_get_recommended_for_type(type.constData());
    for (GList* item = list; item; item = item->next)
        add(static_cast<GAppInfo*>(item->data));
    g_list_free_full(list, g_object_unref);
    return applications;
}

} // namespace registry

// Share mounts through gvfs.
namespace mounts {

// Overwrites a secret's characters before its memory goes back.
void wipeSecret(QString& secret)
{
    // Filling writes into this string's own buffer. A string that shares its buffer is detached
    // first and the other holder keeps the text, which is why secrets are moved along here and not
    // copied.
    secret.fill(QChar(u'\0'));
    secret.clear();
}

// The handle that the caller of mount holds. It owns the reference made with the cancellable,
// while the running operation keeps its own, so destroying the handle does not cancel the mount.
class CancellableMount final : public DesktopServices::RunningMount
{
public:
    explicit CancellableMount(GCancellable* cancellable)
        : m_cancellable(cancellable)
    { }
    ~CancellableMount() override { g_object_unref(m_cancellable); }
    void cancel() override { g_cancellable_cancel(m_cancellable); }

private:
    GCancellable* m_cancellable;
};

// The state of one mount, from the request to its last callback. GIO carries it as a bare pointer
// through the question handlers and the async steps. mountEnded deletes it on failure; otherwise
// enclosingMountFound does, after reporting the result.
struct MountCall
{
    DesktopServices::MountAskers askers;
    DesktopServices::MountEnded ended;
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
            // The operation can live longer than this object, because a pending reply holds a
            // reference to it. Its handlers would then receive a dangling pointer, so those
            // carrying this object as data are removed first.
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
    // The preset serves once. Wiping leaves it empty, so if the server asks again the question
    // goes to the user, marked as refused because an answer is on record.
    if (!call->presetPassword.isEmpty() && (flags & G_ASK_PASSWORD_NEED_PASSWORD)) {
        QByteArray password = call->presetPassword.toUtf8();
        wipeSecret(call->presetPassword);
        g_mount_operation_set_username(operation, call->url.userName().toUtf8().constData());
        g_mount_operation_set_password(operation, password.constData());
        password.fill('\0');
        // A password taken from the URL is used for this mount only and not put into the keyring.
        g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        // GLib runs the handlers of the reply before the call returns, so the operation's copy can
        // be replaced now.
        g_mount_operation_set_password(operation, "");
        *call->answered = {true, call->url.userName(), QString::fromUtf8(defaultDomain)};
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
    // A second question means that the last answer was refused. If "user1" was typed and the
    // server now offers "guest", the request shows "user1" again. After an anonymous answer the
    // recorded name is empty, and the server's suggestion stays.
    if (const auto& last = *call->answered; last.any) {
        request.refused = true;
        if (!last.user.isEmpty())
            request.user = last.user;
        if (!last.domain.isEmpty())
            request.domain = last.domain;
    }
    // The operation lives until the mount ends, which waits for this reply.
    g_object_ref(operation);
    // The reply holds the operation and the shared record but not the call, which may be deleted
    // before the user answers. It must run at most once, because it gives back the reference taken
    // above.
    const auto reply = [operation, answered = call->answered](MountCredentials answer) {
        // A cancelled question leaves the last recorded answer untouched.
        if (!answer.cancelled)
            *answered = {true, answer.anonymous ? QString() : answer.user, answer.domain};
        if (answer.cancelled) {
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        } else {
            g_mount_operation_set_anonymous(operation, answer.anonymous);
            if (!answer.anonymous) {
                g_mount_operation_set_username(operation, answer.user.toUtf8().constData());
                g_mount_operation_set_domain(operation, answer.domain.toUtf8().constData());
                // The operation copies the text it is given, so these temporary bytes can be
                // overwritten at once.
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
        // Done for a cancelled answer as well, since it may still carry what was typed.
        wipeSecret(answer.password);
        g_object_unref(operation);
    };
    // An asker that returns false must not call the reply as well: the reference is given back
    // here, and the reply would release it a second time. Without an asker the question is
    // answered as unhandled, so the mount is not left waiting.
    if (!call->askers.credentials || !call->askers.credentials(request, reply)) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_UNHANDLED);
        g_object_unref(operation);
    }
}

void askedQuestion(GMountOperation* operation, const char* message, const char** choices, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    // As for a password: the answer is ours alone, given when the user has chosen.
    g_signal_stop_emission_by_name(operation, "ask-question");
    QStringList texts;
    for (const char** choice = choices; choice && *choice; ++choice)
        texts << QString::fromUtf8(*choice);
    g_object_ref(operation);
    // The number of choices is copied, as the list may be gone when the user decides. With three
    // choices 0 to 2 are valid, and an index such as -1 aborts the mount.
    const auto reply = [operation, count = texts.size()](int chosen) {
        if (chosen < 0 || chosen >= count) {
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        } else {
            g_mount_operation_set_choice(operation, chosen);
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        }
        g_object_unref(operation);
    };
    // The same contract as for credentials: false promises that the reply will not be called.
    if (!call->askers.question || !call->askers.question(QString::fromUtf8(message), texts, reply)) {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_UNHANDLED);
        g_object_unref(operation);
    }
}

// The last step of a successful mount. The unique_ptr deletes the call once its callback has run.
// If no mount is found, or its root has no local path, the result is still a success but with no
// mount points, and the lookup's error is dropped.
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
    call->ended(answer, std::nullopt);
}

// Decides between the two ends of a mount. The call stays a bare pointer here because the lookup
// started below takes it over; only the failure branch wraps it, so that it is deleted there.
void mountEnded(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    GError* error = nullptr;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error)) {
        MountResult answer;
        // Error codes are only unique within their domain. One from elsewhere could equal a GIO
        // code by chance, so it is reported as -1.
        const int code = error->domain == G_IO_ERROR ? error->code : -1;
        answer.message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (code != G_IO_ERROR_ALREADY_MOUNTED) {
            std::unique_ptr<MountCall> owned(call);
            call->ended(answer, code);
            return;
        }
        // Mounted already: its folder is found below all the same.
    }
    // Where the share went; asked without blocking, since gvfs answers over the bus.
    g_file_find_enclosing_mount_async(call->file, G_PRIORITY_DEFAULT, nullptr, enclosingMountFound, call);
}

// Handed from unmount to mountToUnmountFound and on to unmountEnded; the step that ends the chain
// deletes it. An empty string means success, so a failure has to bring some text.
struct UnmountCall
{
    std::function<void(const QString&)> ended;
};

// Takes over the error and frees it. The fallback stands in for a missing or empty message, which
// the receiver would otherwise read as success.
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
        call->ended(QString());
    else
        call->ended(takeMessage(error, QStringLiteral("The share could not be unmounted.")));
}

void mountToUnmountFound(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<UnmountCall*>(data);
    GError* error = nullptr;
    GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, &error);
    // Gives back the reference that unmount created and kept no pointer to. The async call holds
    // one of its own until this callback returns.
    g_object_unref(source);
    if (!mount) {
        std::unique_ptr<UnmountCall> owned(call);
        call->ended(takeMessage(error, QStringLiteral("The share is not mounted.")));
        return;
    }
    // Asked without an operation: a share in use is refused, not taken away from its programs.
    g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, unmountEnded, call);
    // The unmount under way keeps its own reference, so the one from the lookup can go.
    g_object_unref(mount);
}

// Travels through the callbacks of one listing and gathers the names of all batches until
// endListing reports and deletes it.
struct ListingCall
{
    DesktopServices::ListingEnded ended;
    QStringList names;
};

// The common end of a listing, with or without an error. On failure the names read so far are
// withheld and an empty list goes out with the code, which is -1 for an error outside GIO's
// domain.
void endListing(ListingCall* call, GError* error)
{
    std::unique_ptr<ListingCall> owned(call);
    if (!error) {
        call->ended(call->names, std::nullopt, QString());
        return;
    }
    const int code = error->domain == G_IO_ERROR ? error->code : -1;
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    call->ended({}, code, message);
}

void listingBatch(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<ListingCall*>(data);
    GFileEnumerator* enumerator = G_FILE_ENUMERATOR(source);
    GError* error = nullptr;
    GList* infos = g_file_enumerator_next_files_finish(enumerator, result, &error);
    // An empty batch without an error is the end of the folder. A batch shorter than requested is
    // not, so the size of a batch decides nothing.
    if (error || !infos) {
        g_object_unref(enumerator);
        endListing(call, error);
        return;
    }
    for (GList* each = infos; each; each = each->next) {
        auto* info = G_FILE_INFO(each->data);
        if (const char* name = g_file_info_get_name(info))
            call->names << QString::fromUtf8(name);
        // Each entry comes with a reference of its own, and g_list_free below releases only the
        // nodes.
        g_object_unref(info);
    }
    g_list_free(infos);
    // Requested only after the last batch is handled, because an enumerator allows one operation
    // at a time. A folder of 150 names may come as 64, 64 and 22, followed by the empty batch.
    g_file_enumerator_next_files_async(enumerator, 64, G_PRIORITY_DEFAULT, nullptr, listingBatch, call);
}

void listingOpened(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<ListingCall*>(data);
    GError* error = nullptr;
    GFileEnumerator* enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
    // Releases the GFile made in listChildren; from here on the enumerator carries the listing.
    g_object_unref(source);
    if (!enumerator) {
        endListing(call, error);
        return;
    }
    g_file_enumerator_next_files_async(enumerator, 64, G_PRIORITY_DEFAULT, nullptr, listingBatch, call);
}

} // namespace mounts

// Joins the two halves behind one interface and keeps no state itself. The registry calls answer
// before they return, and launches throw a SystemError on failure. Mounting, unmounting and
// listing return at once and report through callbacks, which arrive only while the GLib main
// context of the calling thread is being run.
class GioDesktop final : public DesktopServices
{
public:
    Workspace::LaunchedApplication openURL(const QUrl& url) override { return registry::openURL(url); }
    Workspace::LaunchedApplication openURLs(const QList<QUrl>& urls, const QUrl& applicationURL) override
    {
        return registry::openURLs(urls, applicationURL);
    }
    Workspace::LaunchedApplication launchApplication(
        const QUrl& applicationURL, const QString& workingDirectory) override
    {
        return registry::launchApplication(applicationURL, workingDirectory);
    }
    std::optional<QString> defaultApplicationIdForType(const QString& mimeType) override
    {
        return registry::defaultApplicationIdForType(mimeType);
    }
    std::optional<QString> applicationPathForId(const QString& desktopFileId) override
    {
        return registry::applicationPathForId(desktopFileId);
    }
    std::optional<QString> applicationDisplayName(const QUrl& applicationURL) override
    {
        return registry::applicationDisplayName(applicationURL);
    }
    QString applicationIconName(const QUrl& applicationURL) override
    {
        return registry::applicationIconName(applicationURL);
    }
    QStringList applicationSupportedTypes(const QUrl& applicationURL) override
    {
        return registry::applicationSupportedTypes(applicationURL);
    }
    QList<QUrl> installedApplications() override { return registry::installedApplications(); }
    void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType) override
    {
        registry::setDefaultApplicationForType(applicationURL, mimeType);
    }
    QList<QUrl> applicationsForType(const QString& mimeType) override
    {
        return registry::applicationsForType(mimeType);
    }

    std::unique_ptr<RunningMount> mount(const QByteArray& uri, const QUrl& url, QString presetPassword,
        MountAskers askers, MountEnded ended) override
    {
        // GIO ends the process when the session bus it shares with gvfs goes away; a file manager
        // outlives its desktop session's bus. Asked without waiting: the connection is made once.
        g_bus_get(
            G_BUS_TYPE_SESSION, nullptr,
            [](GObject*, GAsyncResult* result, gpointer) {
                // The session connection is shared by the whole process, so the setting reaches
                // GIO's own use of it. Without a bus there is nothing to set, and the failure is
                // ignored.
                if (GDBusConnection* bus = g_bus_get_finish(result, nullptr)) {
                    g_dbus_connection_set_exit_on_close(bus, FALSE);
                    g_object_unref(bus);
                }
            },
            nullptr);
        GFile* file = g_file_new_for_uri(uri.constData());
        // A scheme no installed gvfs backend serves: GIO's plain local file stands in for it.
        const bool mountable = !g_file_is_native(file) && !g_file_has_uri_scheme(file, "file");
        if (!mountable) {
            // Null is the whole answer in this case: the ended callback is not called, and the
            // password is wiped because no call will take it over.
            mounts::wipeSecret(presetPassword);
            g_object_unref(file);
            return nullptr;
        }
        GCancellable* cancellable = g_cancellable_new();
        auto running = std::make_unique<mounts::CancellableMount>(cancellable);
        // The call takes over the references to the operation and the file. Its callbacks delete
        // it, so nothing here may free it after the mount has started.
        auto* call = new mounts::MountCall {std::move(askers), std::move(ended), url, g_mount_operation_new(),
            file, std::move(presetPassword)};
        // Connected before the mount starts, so that the first question of the server already
        // finds its handler.
        g_signal_connect(call->operation, "ask-password", G_CALLBACK(mounts::askedPassword), call);
        g_signal_connect(call->operation, "ask-question", G_CALLBACK(mounts::askedQuestion), call);
        g_file_mount_enclosing_volume(
            file, G_MOUNT_MOUNT_NONE, call->operation, cancellable, mounts::mountEnded, call);
        return running;
    }

    void unmount(
        const QByteArray& location, bool isPath, std::function<void(const QString& error)> ended) override
    {
        // The bytes are a native path or an encoded URI, as isPath says. The new reference is
        // released in mountToUnmountFound.
        GFile* file
            = isPath ? g_file_new_for_path(location.constData()) : g_file_new_for_uri(location.constData());
        // Found over the bus, like the mount itself: a server that does not answer holds nothing here.
        g_file_find_enclosing_mount_async(file, G_PRIORITY_DEFAULT, nullptr, mounts::mountToUnmountFound,
            new mounts::UnmountCall {std::move(ended)});
    }

    void listChildren(const QByteArray& uri, ListingEnded ended) override
    {
        // Read over the bus, page by page: a server that does not answer holds nothing here.
        g_file_enumerate_children_async(g_file_new_for_uri(uri.constData()), G_FILE_ATTRIBUTE_STANDARD_NAME,
            G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr, mounts::listingOpened,
            new mounts::ListingCall {std::move(ended), {}});
    }
};

// The module entry below hands out the address of this object, so it has static storage and lasts
// as long as the module is loaded.
GioDesktop desktop;

} // namespace

ARVENZO_MODULE_ENTRY(DesktopServices, &desktop)
