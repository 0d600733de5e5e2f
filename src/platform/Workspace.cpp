#include "platform/Workspace.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <sys/stat.h>

#include <memory>

namespace {

template <typename T> struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

[[noreturn]] void throwGError(const GError* error, const QString& path)
{
    if (!error)
        throw SystemError(QStringLiteral("g-io-error-quark"), G_IO_ERROR_FAILED,
            QStringLiteral("The launch failed."), path);
    const QString domain = QString::fromUtf8(g_quark_to_string(error->domain));
    throw SystemError(domain, error->code, QString::fromUtf8(error->message), path);
}

[[noreturn]] void throwLaunchFailure(const QString& description, const QString& path)
{
    throw SystemError(QStringLiteral("g-io-error-quark"), G_IO_ERROR_FAILED, description, path);
}

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Collects what the launcher reports of the process it started.
struct LaunchRecorder
{
    qint64 pid = 0;

    static void launched(GAppLaunchContext*, GAppInfo*, GVariant* platformData, gpointer data)
    {
        auto* self = static_cast<LaunchRecorder*>(data);
        gint32 pid = 0;
        if (platformData && g_variant_lookup(platformData, "pid", "i", &pid))
            self->pid = pid;
    }
};

GObjectPtr<GAppLaunchContext> newLaunchContext(LaunchRecorder& recorder)
{
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    g_signal_connect(context.get(), "launched", G_CALLBACK(&LaunchRecorder::launched), &recorder);
    return context;
}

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
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const QByteArray& argument : argv)
        pointers.push_back(const_cast<char*>(argument.constData()));
    pointers.push_back(nullptr);
    GPid pid = 0;
    ErrorHolder error;
    const auto flags = GSpawnFlags(searchPath ? G_SPAWN_SEARCH_PATH : G_SPAWN_DEFAULT);
    if (!g_spawn_async(workingFolder.isEmpty() ? nullptr : workingFolder.constData(), pointers.data(), nullptr,
            flags, nullptr, nullptr, &pid, &error.error))
        throwGError(error.error, path);
    g_spawn_close_pid(pid);
    return qint64(pid);
}

Workspace::LaunchedApplication launchProgram(
    const QString& program, const QList<QUrl>& urls, const QString& workingDirectory)
{
    std::vector<QByteArray> argv {encodedFileName(program)};
    for (const QUrl& url : urls)
        argv.push_back(url.isLocalFile() ? encodedFileName(localFilePath(url)) : url.toEncoded());
    Workspace::LaunchedApplication launched;
    launched.displayName = QFileInfo(program).fileName();
    launched.processIdentifier = spawnDetached(argv, encodedFileName(workingDirectory), false, program);
    return launched;
}

} // namespace

namespace Workspace {

LaunchedApplication openURL(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = localFilePath(url);
        // Only launchers the user made executable are run; any other entry is a document, so a
        // downloaded .desktop file cannot run a command by being opened.
        if (isDesktopEntryName(path) && ownerMayExecute(path)) {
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
    GList uris {const_cast<char*>(uri.constData()), nullptr, nullptr};
    if (!g_app_info_launch_uris(handler.get(), &uris, context.get(), &error.error))
        throwGError(error.error, url.isLocalFile() ? localFilePath(url) : url.toString());
    return describe(handler.get(), recorder.pid);
}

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
    if (!commandLine || !g_shell_parse_argv(commandLine, &argc, &argv, &error.error)) {
        if (error.error)
            throwGError(error.error, path);
        throwLaunchFailure(QStringLiteral("“%1” has no command.").arg(QFileInfo(path).fileName()), path);
    }
    std::vector<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "%%")
            arguments.push_back("%");
        else if (!(argument.size() == 2 && argument.at(0) == '%'))
            arguments.push_back(argument);
    }
    g_strfreev(argv);
    if (arguments.empty())
        throwLaunchFailure(QStringLiteral("“%1” has no command.").arg(QFileInfo(path).fileName()), path);
    const qint64 pid = spawnDetached(arguments, encodedFileName(workingDirectory), true, path);
    return describe(G_APP_INFO(entry.get()), pid);
}

std::optional<QString> defaultApplicationIdForType(const QString& mimeType)
{
    const QByteArray type = mimeType.toUtf8();
    GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(type.constData(), FALSE));
    if (!info)
        return std::nullopt;
    return fromUtf8(g_app_info_get_id(info.get()));
}

std::optional<QString> applicationPathForId(const QString& desktopFileId)
{
    const QString id
        = isDesktopEntryName(desktopFileId) ? desktopFileId : desktopFileId + QStringLiteral(".desktop");
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.toUtf8().constData()));
    if (!info)
        return std::nullopt;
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
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info))
            continue;
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)))
            applications.append(localFileURL(decodedFileName(file)));
    }
    g_list_free_full(all, g_object_unref);
    return applications;
}

std::optional<QString> desktopFileIdForPath(const QString& path)
{
    if (!isDesktopEntryName(path))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (clean.startsWith(prefix))
            return clean.mid(prefix.size()).replace(u'/', u'-');
    }
    return std::nullopt;
}

void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType)
{
    const QString path = localFilePath(applicationURL);
    GObjectPtr<GAppInfo> info;
    ErrorHolder error;
    if (isDesktopEntryName(path)) {
        info.reset(G_APP_INFO(desktopEntry(path).release()));
    } else if (ownerMayExecute(path)) {
        // Quoted, so a path with spaces or quotes stays one program name.
        char* quoted = g_shell_quote(encodedFileName(path).constData());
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

} // namespace Workspace
