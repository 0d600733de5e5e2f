/*
 * Builds the application's per-user and site-wide folder paths from the XDG variables. The four
 * per-user getters share `xdgFolder`, which also creates the folder; `siteConfigDirectories` only
 * lists paths.
 */
#include "platform/AppIdentity.h"

#include <QDir>

namespace {

// With `XDG_CACHE_HOME` unset, empty or relative and a home of /home/u, the result is
// /home/u/.cache plus the bundle identifier.
QString xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    // The XDG rules ignore relative values.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
    const QString folder = base + QLatin1Char('/') + QLatin1String(AppIdentity::bundleIdentifier);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

namespace AppIdentity {

QString version()
{
    return QStringLiteral(ARVENZO_VERSION);
}

QString configDirectory()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

QString cacheDirectory()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

QString dataDirectory()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

QString stateDirectory()
{
    return xdgFolder("XDG_STATE_HOME", ".local/state");
}

QStringList siteConfigDirectories()
{
    QStringList folders;
    const QString list = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Empty and relative parts are dropped and the order is kept: `/a::b:/c` gives folders under
    // /a and /c.
    for (const QString& base : (list.isEmpty() ? QStringLiteral("/etc/xdg") : list).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(base))
            folders << base + QLatin1Char('/') + QLatin1String(bundleIdentifier);
    return folders;
}

} // namespace AppIdentity
