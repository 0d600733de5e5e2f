/*
 * Passes folders, items and cloud containers on to other programs and works out small path
 * questions for the menus. A request for the desktop's file browser goes to the handler in this
 * process if one is set, otherwise over the session bus, and when that fails to the default
 * applications. Programs are started on one shared background queue, so their failures are caught
 * and written down there instead of reaching the caller. The path functions reduce URLs to plain
 * paths first.
 */
#include "model/dirs/SystemHelpers.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/UniformType.h"
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Launching reads desktop entries and starts processes: kept off the main thread, one at a time.
DispatchQueue& launchQueue()
{
    static DispatchQueue queue(QStringLiteral("com.quenlith.arvenzo-pro.launch"));
    return queue;
}

// Works on the text alone: "." and ".." and doubled slashes are resolved but links are not
// followed, so "/a/./b//c/.." becomes "/a/b". An empty path stays empty.
QString standardizedPath(const QUrl& url)
{
    const QString clean = QDir::cleanPath(url.isLocalFile() ? localFilePath(url) : decodedURLPath(url));
    return clean.size() > 1 && clean.endsWith(u'/') ? clean.chopped(1) : clean;
}

QStringList uriList(const QList<QUrl>& urls)
{
    QStringList uris;
    for (const QUrl& url : urls)
        uris << QString::fromUtf8(url.toEncoded());
    return uris;
}

FileManagerHandler& inProcessFileManager()
{
    static FileManagerHandler handler;
    return handler;
}

// Calls a method of the desktop's file browser; `fallback` runs on the main thread when no browser
// answers (no session bus, no service, an error).
void callFileManager(const QString& method, const QList<QUrl>& urls, std::function<void()> fallback)
{
    // With a handler set the call ends here: neither the bus nor `fallback` is used, so the
    // handler has to deal with its own failures.
    if (const FileManagerHandler& handler = inProcessFileManager()) {
        handler(method, urls);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        method);
    message << uriList(urls) << QString();
    // With no answer within 5000 ms the reply becomes an error, so a browser that hangs also ends
    // in `fallback`. The watcher has no parent and is freed below, through deleteLater because it
    // is still emitting `finished` at that point.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [watcher, method, fallback = std::move(fallback)] {
            const QDBusPendingReply<> reply = *watcher;
            if (reply.isError()) {
                writeDiagnostic(QStringLiteral("FileManager1.") + method + QStringLiteral(": ")
                    + reply.error().message());
                fallback();
            }
            watcher->deleteLater();
        });
}

void openEachInBackground(const QList<QUrl>& urls, const char* method)
{
    // The job outlives this call: the URLs are copied into it, but `method` is only a pointer, so
    // pass a string literal.
    launchQueue().async([urls, method] {
        for (const QUrl& url : urls) {
            // Caught for each URL, so one that fails to open does not keep the rest from opening.
            try {
                Workspace::openURL(url);
            } catch (const SystemError& error) {
                writeDiagnostic(QLatin1String(method) + QStringLiteral(": ") + error.description());
            }
        }
    });
}

// The bundle identifier a container folder stands for.
QString containerIdentifier(const QString& containerName)
{
    static const QRegularExpression teamPrefix(QStringLiteral("^[A-Z0-9]{10}~"));
    static const QRegularExpression iCloudPrefix(QStringLiteral("^iCloud~"));
    QString id = containerName;
    // The prefixes go before "~" is replaced, since both patterns need that sign:
    // "iCloud~com~apple~Keynote" becomes "com~apple~Keynote", then "com.apple.Keynote". In a name
    // with both prefixes the ten-character one has to stand first for both to go.
    id.replace(teamPrefix, QString());
    id.replace(iCloudPrefix, QString());
    id.replace(u'~', u'.');
    return id;
}

// Maps a container's identifier to the one its application is looked up under, where the two
// differ. Keys have the dotted form `containerIdentifier` returns, and capitals count.
const QHash<QString, QString>& iCloudBundleIdRemap()
{
    static const QHash<QString, QString> table {
        {QStringLiteral("com.apple.Keynote"), QStringLiteral("com.apple.iWork.Keynote")},
        {QStringLiteral("com.apple.Pages"), QStringLiteral("com.apple.iWork.Pages")},
        {QStringLiteral("com.apple.Numbers"), QStringLiteral("com.apple.iWork.Numbers")},
        {QStringLiteral("com.apple.Playgrounds"), QStringLiteral("com.apple.PlaygroundsMac")},
        {QStringLiteral("com.apple.iMovie"), QStringLiteral("com.apple.iMovieApp")},
        {QStringLiteral("is.workflow.my.workflows"), QStringLiteral("com.apple.shortcuts")},
    };
    return table;
}

} // namespace

void setInProcessFileManager(FileManagerHandler handler)
{
    inProcessFileManager() = std::move(handler);
}

void openInFinder(const QUrl& url)
{
    callFileManager(
        QStringLiteral("ShowFolders"), {url}, [url] { openEachInBackground({url}, "openInFinder"); });
}

void revealInFinder(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    callFileManager(QStringLiteral("ShowItems"), urls, [urls] {
        QList<QUrl> folders;
        for (const QUrl& url : urls) {
            // "/home/a/x.txt" gives "/home/a". Items that share a folder open it once.
            const QUrl folder = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
            if (!folders.contains(folder))
                folders << folder;
        }
        openEachInBackground(folders, "revealInFinder");
    });
}

bool finderIsDefaultFileViewer()
{
    return Workspace::defaultApplicationIdForType(QStringLiteral("inode/directory")) != ownDesktopFileId;
}

void openInTerminal(const QUrl& folder)
{
    // Setting and path are read before the job is queued, so a later change of the setting does
    // not affect it.
    const QUrl terminal = localFileURL(Preferences::shared().terminalAppPath());
    const QString directory = localFilePath(folder);
    launchQueue().async([terminal, directory] {
        try {
            Workspace::launchApplication(terminal, directory);
            return;
        } catch (const SystemError& error) {
            writeDiagnostic(QStringLiteral("openInTerminal: ") + error.description());
        }
        // Like a terminal that cannot open the folder: start it on its own.
        try {
            // Reached only after the first attempt threw. That failure was just written down; a
            // second one is also shown, so the user sees at most one error per call.
            Workspace::launchApplication(terminal);
        } catch (const SystemError& error) {
            writeDiagnostic(QStringLiteral("openInTerminal: ") + error.description());
            showError(error);
        }
    });
}

bool appCanOpenDirectories(const QUrl& applicationURL)
{
    // One type that conforms to a folder is enough. Types without a known uniform type are
    // skipped, and an application that declares none gives false.
    for (const QString& mimeType : Workspace::applicationSupportedTypes(applicationURL)) {
        if (const std::optional<UniformType> type = UniformType::fromMimeType(mimeType, UniformType::item());
            type && type->conforms(UniformType::folder()))
            return true;
    }
    return false;
}

std::optional<QString> iCloudContainerAppName(const QString& containerName)
{
    QString id = containerIdentifier(containerName);
    // An identifier missing from the table is kept. One that is in it is looked up only under its
    // mapped name: "com.apple.Pages" asks for "com.apple.iWork.Pages".
    id = iCloudBundleIdRemap().value(id, id);
    const std::optional<QString> path = Workspace::applicationPathForId(id);
    if (!path)
        return std::nullopt;
    return Workspace::applicationDisplayName(localFileURL(*path));
}

std::optional<QImage> iCloudContainerDisplayName(const QImage& baseImage, const QString& containerName)
{
    const QString id = containerIdentifier(containerName);
    std::optional<QString> path = Workspace::applicationPathForId(id);
    // Unlike in `iCloudContainerAppName`, the plain identifier is tried first and the table only
    // when nothing is found under it.
    if (!path && iCloudBundleIdRemap().contains(id))
        path = Workspace::applicationPathForId(iCloudBundleIdRemap().value(id));
    if (!path)
        return std::nullopt;
    const QString iconName = Workspace::applicationIconName(localFileURL(*path));
    const QIcon icon = QFileInfo(iconName).isAbsolute() ? QIcon(iconName) : QIcon::fromTheme(iconName);
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to fill the square, whatever the shape of `baseImage`. The icon is painted
    // afterwards so that it lies on top; without one the plain picture is returned.
    painter.drawImage(QRect(0, 0, 512, 512), baseImage);
    // The platform's pictures are drawn from the bottom up; y 100 from the bottom is 156 from the top.
    if (!icon.isNull())
        painter.drawPixmap(QRect(128, 512 - 100 - 256, 256, 256), icon.pixmap(256, 256));
    painter.end();
    return image;
}

QUrl commonAncestorURL(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return localFileURL(QStringLiteral("/"));
    const auto components = [](const QUrl& url) {
        QStringList parts = localFilePath(url).split(u'/');
        // "/a/b" splits into "", "a", "b"; the empty piece becomes "/" so that the root counts as
        // a shared component. Even an empty path gives one piece, so index 0 exists.
        parts[0] = QStringLiteral("/");
        return parts;
    };
    QStringList prefix = components(urls.first());
    for (qsizetype i = 1; i < urls.size(); ++i) {
        const QStringList other = components(urls.at(i));
        qsizetype common = 0;
        // Whole components are compared, so "/a/bc" and "/a/b" share only "/a".
        while (common < prefix.size() && common < other.size() && prefix.at(common) == other.at(common))
            ++common;
        prefix = prefix.mid(0, common);
    }
    // Joining "/", "a", "b" gives "//a/b", so doubled slashes are collapsed afterwards.
    QString path = prefix.join(u'/');
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return localFileURL(path.isEmpty() ? QStringLiteral("/") : path);
}

bool isSameOrInside(const QUrl& url, const QUrl& container)
{
    const QString c = standardizedPath(container);
    // Every absolute path would lie inside "/", and an empty or "." path names no definite place,
    // so none of them counts as a container.
    if (c.isEmpty() || c == u"/" || c == u".")
        return false;
    const QString a = standardizedPath(url);
    return isSameOrInsidePath(a, c);
}

void leaveRemovedLocation(const QUrl& location)
{
    DirTree::shared().onVolumeWillUnmount(decodedURLPath(location.adjusted(QUrl::StripTrailingSlash)));
}
