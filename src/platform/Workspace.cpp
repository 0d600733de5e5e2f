/*
 * Launches files and applications and answers questions about installed ones by passing calls on
 * to a desktop services module obtained at run time. Each call asks for the module afresh and
 * keeps no state here. Calls that start or change something throw when the module is absent, while
 * lookups give an empty answer. The one exception is the desktop-file ID of a path, which is
 * worked out from the path text alone.
 */
#include "platform/Workspace.h"

#include "platform/DesktopServices.h"
#include "platform/LoadableModule.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>

namespace {

DesktopServices* desktopRegistry()
{
    return loadedModule<DesktopServices>();
}

// For the calls that throw: without the module nothing can be launched or changed.
DesktopServices& desktopLauncher(const QString& path)
{
    DesktopServices* loaded = desktopRegistry();
    // ENOSYS marks a feature that is not there, as opposed to a failure of the item itself. The
    // path serves only this error, so callers pass the item or application they were asked about.
    if (!loaded)
        throw SystemError(SystemError::posixDomain, ENOSYS,
            QStringLiteral("The desktop's application registry could not be loaded."), path);
    return *loaded;
}

QString launchedItemPath(const QUrl& url)
{
    // A URL that is not a local file has no path to show, so an error names it by its full text.
    return url.isLocalFile() ? localFilePath(url) : url.toString();
}

} // namespace

namespace Workspace {

LaunchedApplication openURL(const QUrl& url)
{
    return desktopLauncher(launchedItemPath(url)).openURL(url);
}

LaunchedApplication openURLs(const QList<QUrl>& urls, const QUrl& applicationURL)
{
    return desktopLauncher(launchedItemPath(applicationURL)).openURLs(urls, applicationURL);
}

LaunchedApplication launchApplication(const QUrl& applicationURL, const QString& workingDirectory)
{
    return desktopLauncher(launchedItemPath(applicationURL))
        .launchApplication(applicationURL, workingDirectory);
}

std::optional<QString> defaultApplicationIdForType(const QString& mimeType)
{
    DesktopServices* loaded = desktopRegistry();
    // None has two meanings here: no default application, or no module to ask. The same holds for
    // the empty answers of the lookups below.
    return loaded ? loaded->defaultApplicationIdForType(mimeType) : std::nullopt;
}

std::optional<QString> applicationPathForId(const QString& desktopFileId)
{
    DesktopServices* loaded = desktopRegistry();
    return loaded ? loaded->applicationPathForId(desktopFileId) : std::nullopt;
}

std::optional<QString> applicationDisplayName(const QUrl& applicationURL)
{
    DesktopServices* loaded = desktopRegistry();
    return loaded ? loaded->applicationDisplayName(applicationURL) : std::nullopt;
}

QString applicationIconName(const QUrl& applicationURL)
{
    DesktopServices* loaded = desktopRegistry();
    return loaded ? loaded->applicationIconName(applicationURL) : QString();
}

QStringList applicationSupportedTypes(const QUrl& applicationURL)
{
    DesktopServices* loaded = desktopRegistry();
    return loaded ? loaded->applicationSupportedTypes(applicationURL) : QStringList();
}

QList<QUrl> installedApplications()
{
    DesktopServices* loaded = desktopRegistry();
    return loaded ? loaded->installedApplications() : QList<QUrl>();
}

std::optional<QString> desktopFileIdForPath(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        // The closing slash keeps a sibling such as /usr/share/applications-old from passing as
        // the folder itself. For /usr/share/applications/kde4/okular.desktop the rest is
        // kde4/okular.desktop, and its slash then becomes a hyphen. The file need not exist.
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (clean.startsWith(prefix))
            return clean.mid(prefix.size()).replace(u'/', u'-');
    }
    return std::nullopt;
}

void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType)
{
    desktopLauncher(launchedItemPath(applicationURL)).setDefaultApplicationForType(applicationURL, mimeType);
}

} // namespace Workspace
