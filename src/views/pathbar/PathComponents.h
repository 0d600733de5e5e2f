#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What one level of a location shows in the path bar.
struct PathComp
{
    QUrl url;
    QString title;
    QIcon icon;
    // Whether the folder has subfolders (its chevron), when known ahead.
    std::optional<bool> hasSubDirs;
};

// The levels of a location, root first: the root of the file system (or of the device) and every
// folder below it down to the location. Titles are file names; "/" is titled with the root file
// system's label, else the machine's name. Reads no folder: icons are the theme's, looked up when
// drawn. Any thread.
QList<PathComp> buildPathComps(const QUrl& url);

// Whether the folder at `url` has subfolders, for the chevron of the last level; false when none is
// among its first `entryLimit` entries (all when negative). Blocks on the file system (at most the
// volume probe's bound): not on the GUI thread.
bool pathLevelHasSubDirs(const QUrl& url, qsizetype entryLimit = -1);

// Builds the levels of `url` ahead, for the path bar that shows it next: a window opening on it then
// has its row from its first frame. Blocks as buildPathComps does: not on the GUI thread.
void preparePathComps(const QUrl& url);
// The levels prepared for `url`; none when another location, or none, was prepared. What was
// prepared is taken either way, so that a later bar builds its own. Never waits. Any thread.
std::optional<QList<PathComp>> takePreparedPathComps(const QUrl& url);
PathComp makePathComp(const QUrl& url);

// The theme icon names for a local folder or archive on the path, best first. Any thread.
QStringList pathComponentIconNames(const QString& path);

// The title of "/": the root file system's label, else the machine's host name. Any thread.
QString rootFolderTitle();
