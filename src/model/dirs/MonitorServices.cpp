/*
 * Supplies the replaceable callbacks that change monitoring calls, and the path and location keys
 * by which places are compared. One shared table starts out with defaults, several of them stubs
 * that do nothing, and the application's start overwrites the menu and owner rules in it. The
 * location keys build on `normalisedPath`, so a folder URL gives the same key with or without its
 * trailing slash.
 */
#include "model/dirs/MonitorServices.h"

#include "model/archives/ArchiveFormat.h"
#include "model/prefs/MenuState.h"
#include "model/prefs/States.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace {

bool defaultNamesArchive(const QUrl& url)
{
    return ArchiveFormats::fromFileName(normalisedPath(url).section(QLatin1Char('/'), -1)).has_value();
}

bool defaultVolumeIsResponsive(const QString& path)
{
    return volumeIsResponsive(path);
}

std::optional<QString> defaultUserTrashPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(data + QStringLiteral("/Trash/files"));
}

bool defaultTrashFolderPathMatch(const QString& path)
{
    // Asks through the shared table, so replacing `userTrashPath` also moves what this default
    // matches.
    const auto trash = MonitorServices::shared().userTrashPath();
    if (!trash)
        return false;
    if (path == *trash)
        return true;
    // With the Trash at /t/files, /t/files/x matches. /t/files/x/y lies too deep and /t/filesystem
    // lacks the separating slash, so both are refused.
    return path.startsWith(*trash + QLatin1Char('/'))
        && !path.mid(trash->size() + 1).contains(QLatin1Char('/'));
}

MonitorServices defaults()
{
    MonitorServices services;
    services.repopulateNode = [](const QString&) {};
    services.requestRepopulation = [](const QString&) {};
    services.deviceNodeKeys = [](const QUrl&) { return QStringList(); };
    services.expandedItemIds = [] { return QStringList(); };
    services.ownerRule = [](QObject*) {};
    services.menuRule = [] {};
    services.namesArchive = defaultNamesArchive;
    services.volumeIsResponsive = defaultVolumeIsResponsive;
    services.trashFolderPathMatch = defaultTrashFolderPathMatch;
    services.userTrashPath = defaultUserTrashPath;
    return services;
}

} // namespace

MonitorServices& MonitorServices::shared()
{
    static MonitorServices services = defaults();
    return services;
}

void MonitorServices::reset()
{
    // Assigns into the same object, so references already taken from `shared` stay valid.
    shared() = defaults();
}

void installApplicationMonitorRules(MenuState* menuState)
{
    Volumes::shared();
    MonitorServices& services = MonitorServices::shared();
    // The rule can outlive the menu state; the `QPointer` then reads as null and the rule does
    // nothing.
    services.menuRule = [menu = QPointer<MenuState>(menuState)] {
        if (menu)
            menu->requestRefresh();
    };
    services.ownerRule = [](QObject* owner) {
        auto* states = qobject_cast<States*>(owner);
        if (states && states->applied.showFileInfo)
            states->setSelectionNeedsUpdate(true);
    };
}

QString normalisedPath(const QString& path)
{
    // The length test keeps "/" whole. One slash goes at most: /a// becomes /a/.
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/')))
        return path.chopped(1);
    return path;
}

QString normalisedPath(const QUrl& url)
{
    // A local path by its bytes: two folders whose names differ only in bytes that are no UTF-8
    // are two places.
    return normalisedPath(url.isLocalFile() ? localFilePath(url) : decodedURLPath(url));
}

namespace {

QString locationKey(const QUrl& url, const QString& path)
{
    return url.scheme() + QLatin1Char('|') + url.host() + QLatin1Char('|') + path;
}

} // namespace

QString locationKey(const QUrl& url)
{
    return locationKey(url, normalisedPath(url));
}

std::optional<QString> parentLocationKey(const QUrl& url)
{
    const QString path = normalisedPath(url);
    if (path == QLatin1String("/") || !path.contains(QLatin1Char('/')))
        return std::nullopt;
    return locationKey(url, parentOfNormalisedPath(path));
}

QString parentOfNormalisedPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QUrl urlByDeletingLastPathComponent(const QUrl& url)
{
    QUrl parent = url;
    QString path = parentOfNormalisedPath(normalisedPath(url));
    // The root is its own parent and already ends in a slash, so it does not get a second one.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (url.isLocalFile())
        return localFileURL(path);
    // Only the path of the copy changes, so the scheme and host of a URL that is not local carry
    // over.
    setDecodedURLPath(parent, path);
    return parent;
}
