#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What one level of a location shows in the path bar.
struct PathComp
{
    QUrl url;
    QString title;
    QIcon icon;
};

// The levels of a location, root first: the root of the file system (or of the device) and every
// folder below it down to the location. Titles are file names; "/" is titled with the root file
// system's label, else the machine's name. Reads no folder: icons are the theme's, looked up when
// drawn. Any thread.
QList<PathComp> buildPathComps(const QUrl& url);
PathComp makePathComp(const QUrl& url);

// The theme icon names for a local folder or archive on the path, best first. Any thread.
QStringList pathComponentIconNames(const QString& path);

// The title of "/": the root file system's label, else the machine's host name. Any thread.
QString rootFolderTitle();
