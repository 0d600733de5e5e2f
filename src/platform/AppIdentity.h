#pragma once

#include <QString>
#include <QStringList>

// Who the application is on this desktop, and where its per-user files live (XDG base folders).
namespace AppIdentity {

inline constexpr const char* organization = "quenlith";
inline constexpr const char* bundleIdentifier = "com.quenlith.arvenzo-pro";
inline constexpr const char* applicationName = "Arvenzo Pro";

QString version();

// $XDG_CONFIG_HOME/com.quenlith.arvenzo-pro, created on demand.
QString configDirectory();
// $XDG_CACHE_HOME/com.quenlith.arvenzo-pro, created on demand.
QString cacheDirectory();
// $XDG_DATA_HOME/com.quenlith.arvenzo-pro, created on demand.
QString dataDirectory();
// $XDG_STATE_HOME/com.quenlith.arvenzo-pro (~/.local/state/...), created on demand: the diagnostics log.
QString stateDirectory();
// com.quenlith.arvenzo-pro in each folder of $XDG_CONFIG_DIRS (/etc/xdg when unset), most important
// first: where a site presets the settings. Not created.
QStringList siteConfigDirectories();

} // namespace AppIdentity
