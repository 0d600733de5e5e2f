#include "views/pathbar/PathComponents.h"

#include "model/archives/ArchiveFormat.h"
#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "model/dirs/DeviceFolders.h"
#include "model/dirs/LinkTargetProbes.h"
#include "model/files/MergedListings.h"
#include "model/network/GvfsFolders.h"
#include "model/utilities/Localization.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QSysInfo>

#include <mutex>

namespace {

const QString deviceComponentScheme = QStringLiteral("idevice");

// The desktop's special folders and the theme names of their icons.
QHash<QString, QStringList> specialFolderIcons()
{
    const std::pair<QStandardPaths::StandardLocation, const char*> table[] = {
        {QStandardPaths::DesktopLocation, "user-desktop"},
        {QStandardPaths::DocumentsLocation, "folder-documents"},
        {QStandardPaths::DownloadLocation, "folder-download"},
        {QStandardPaths::MusicLocation, "folder-music"},
        {QStandardPaths::PicturesLocation, "folder-pictures"},
        {QStandardPaths::MoviesLocation, "folder-videos"},
        {QStandardPaths::PublicShareLocation, "folder-publicshare"},
        {QStandardPaths::TemplatesLocation, "folder-templates"},
    };
    QHash<QString, QStringList> icons;
    const QString home = QDir::homePath();
    for (const auto& [location, name] : table) {
        const QString path = QStandardPaths::writableLocation(location);
        // Unconfigured user folders fall back to the home folder itself.
        if (!path.isEmpty() && path != home)
            icons.insert(standardizedPath(path), {QString::fromLatin1(name), QStringLiteral("folder")});
    }
    icons.insert(standardizedPath(home), {QStringLiteral("user-home"), QStringLiteral("folder")});
    return icons;
}

QList<QUrl> levelsOf(const QUrl& url)
{
    QList<QUrl> levels;
    if (url.scheme() == deviceComponentScheme) {
        // The device's own names, byte for byte: Qt's decoding of the path changes some of them.
        QString path = standardizedPath(devicePathOf(url));
        while (true) {
            QUrl level = url;
            if (const std::optional<QUrl> entry = deviceEntryURL(url.host(), path))
                level = *entry;
            else
                level.setPath(path);
            levels.prepend(level);
            if (path == u"/" || path.isEmpty())
                break;
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
            if (parent.size() >= path.size())
                break;
            path = parent;
        }
        return levels;
    }
    QString path = standardizedPath(url.isLocalFile() ? localFilePath(url) : url.path());
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        path = QStringLiteral("/");
    // The Trash is a place of its own, however it was reached: its folders below its files, not the
    // data folder that holds it.
    const QString trash = userTrashPath();
    const bool inTrash = isSameOrInsidePath(path, trash);
    // So is a network share: its own folders below it, not the runtime folder gvfs keeps it in.
    const std::optional<QString> share = gvfsShareFolderOf(path);
    while (true) {
        levels.prepend(localFileURL(path));
        if (path == u"/" || (inTrash && path == trash) || (share && path == *share))
            break;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        if (parent.size() >= path.size())
            break;
        path = parent;
    }
    return levels;
}

} // namespace

QString rootFolderTitle()
{
    if (const std::optional<VolumeDeviceInfo> info = Volumes::shared().deviceInfo(QStringLiteral("/"));
        info && !info->label.isEmpty())
        return info->label;
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("/") : host;
}

QStringList pathComponentIconNames(const QString& path)
{
    if (path == u"/")
        return {QStringLiteral("drive-harddisk")};
    static const QHash<QString, QStringList> special = specialFolderIcons();
    if (const auto found = special.constFind(path); found != special.constEnd())
        return *found;
    if (ArchiveFormats::fromFileName(lastPathComponent(path))) {
        static const QMimeDatabase mimes;
        return ThemeIcons::namesForMimeType(
            mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name());
    }
    if (const std::optional<MountEntry> mount = Volumes::shared().mountForPath(path);
        mount && standardizedPath(mount->mountPoint) == path) {
        if (Volumes::isNetworkFileSystem(mount->fileSystemType))
            return {
                QStringLiteral("folder-remote"), QStringLiteral("network-server"), QStringLiteral("folder")};
        return {QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")};
    }
    return {QStringLiteral("folder")};
}

PathComp makePathComp(const QUrl& url)
{
    PathComp comp;
    comp.url = url;
    if (url.scheme() != deviceComponentScheme) {
        const QString path = urlPath(url);
        if (isUserTrashPath(path)) {
            comp.title = trashDisplayName();
            comp.icon = ThemeIcons::icon({QStringLiteral("user-trash"), QStringLiteral("folder")});
            return comp;
        }
        if (const std::optional<QString> share = gvfsShareDisplayName(path)) {
            comp.title = *share;
            comp.icon = ThemeIcons::icon({QStringLiteral("folder-remote"), QStringLiteral("network-server"),
                QStringLiteral("folder")});
            return comp;
        }
        comp.title = path == u"/" ? rootFolderTitle() : lastPathComponent(path);
        comp.icon = ThemeIcons::icon(pathComponentIconNames(path));
        return comp;
    }
    const QString path = url.path();
    if (path != u"/" && !path.isEmpty()) {
        comp.title = lastPathComponent(path);
        comp.icon = ThemeIcons::icon({QStringLiteral("folder")});
        return comp;
    }
    // The device's picture by its kind; a phone while the device is not known.
    QString kind = QStringLiteral("iphone");
    if (const std::shared_ptr<ConnectedIDevice> device = connectedDeviceForURL(url)) {
        comp.title = device->displayName;
        kind = device->symbolName();
    } else {
        comp.title = url.host().isEmpty() ? standaloneString("iOS Device", QStringLiteral("iOS Device"))
                                          : url.host();
    }
    comp.icon = ThemeIcons::icon(ThemeIcons::namesForSymbol(kind));
    return comp;
}

QList<PathComp> buildPathComps(const QUrl& url)
{
    QList<PathComp> comps;
    for (const QUrl& level : levelsOf(url))
        comps.append(makePathComp(level));
    return comps;
}

namespace {

struct PreparedPathComps
{
    std::mutex lock;
    std::optional<std::pair<QUrl, QList<PathComp>>> prepared;
};

// Entries looked at for the chevron before a window opens: a folder of many thousands is not read
// whole first (the window's own read lists it); its bar checks it again once shown.
constexpr qsizetype preparedProbeEntries = 4096;

PreparedPathComps& preparedPathComps()
{
    static PreparedPathComps shared;
    return shared;
}

QUrl sameLocationKey(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}

} // namespace

bool pathLevelHasSubDirs(const QUrl& url, qsizetype entryLimit)
{
    if (url.scheme() == deviceComponentScheme)
        return devicePathSuggestions(url);
    const QString path = urlPath(url);
    return volumeIsResponsive(path) && folderHasChildren(fileURL(path, true), entryLimit).hasChildren;
}

void preparePathComps(const QUrl& url)
{
    QList<PathComp> comps = buildPathComps(url);
    // Only on the start-up volume: a window is not held up by a probe of another volume, whose
    // chevron the bar then finds out once shown.
    if (!comps.isEmpty() && !comps.last().url.isEmpty() && comps.last().url.scheme() != deviceComponentScheme
        && !volumeNameOfPath(urlPath(comps.last().url)))
        comps.last().hasSubDirs = pathLevelHasSubDirs(comps.last().url, preparedProbeEntries);
    PreparedPathComps& shared = preparedPathComps();
    const std::lock_guard guard(shared.lock);
    shared.prepared.emplace(sameLocationKey(url), std::move(comps));
}

std::optional<QList<PathComp>> takePreparedPathComps(const QUrl& url)
{
    PreparedPathComps& shared = preparedPathComps();
    const std::lock_guard guard(shared.lock);
    // Asked once: levels built ahead never stay on to be shown stale later.
    std::optional<std::pair<QUrl, QList<PathComp>>> prepared = std::exchange(shared.prepared, std::nullopt);
    if (!prepared || prepared->first != sameLocationKey(url))
        return std::nullopt;
    return std::move(prepared->second);
}
