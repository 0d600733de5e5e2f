#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Work handed to other programs: the desktop's file browser, the user's terminal, the applications
// that own cloud containers; and small path and view helpers the menus use.

// The desktop-file ID this application installs under.
inline const QString ownDesktopFileId = QStringLiteral("com.quenlith.arvenzo-pro.desktop");

// Shows a folder in the desktop's file browser (org.freedesktop.FileManager1.ShowFolders on the
// session bus), else opens it with the default application for folders. Main thread; returns at once.
void openInFinder(const QUrl& url);

// Shows the items selected in their folders in the desktop's file browser
// (org.freedesktop.FileManager1.ShowItems), else opens each item's folder. An empty list does
// nothing; failures are only written to standard output. Main thread; returns at once.
void revealInFinder(const QList<QUrl>& urls);

// While this process owns org.freedesktop.FileManager1 the calls above go to `handler` in process
// (method name and URLs) instead of a bus call to itself; an empty handler ends that. Main thread.
using FileManagerHandler = std::function<void(const QString& method, const QList<QUrl>& urls)>;
void setInProcessFileManager(FileManagerHandler handler);

// False when this application is the desktop's default for folders (inode/directory). Any thread.
bool finderIsDefaultFileViewer();

// Starts the terminal of the setting "terminalAppPath" (a program or a desktop entry) in the folder,
// with no shell between: the folder is its working directory and nothing of the path reaches a
// command line. A terminal that cannot start there is started without the folder; one that cannot
// start at all is reported through the error reporting. Main thread; returns at once.
void openInTerminal(const QUrl& folder);

// Whether the application (a desktop entry) declares that it opens folders. Any thread.
bool appCanOpenDirectories(const QUrl& applicationURL);

// The name of the application that owns a cloud container folder ("iCloud~com~apple~Keynote"), found
// by its desktop-file ID; none when it is not installed. Any thread.
std::optional<QString> iCloudContainerAppName(const QString& containerName);
// A 512 × 512 picture of `baseImage` with the owning application's icon on it; none when the
// application is not installed. Any thread.
std::optional<QImage> iCloudContainerDisplayName(const QImage& baseImage, const QString& containerName);

// The deepest folder that holds every URL ("/" for an empty list).
QUrl commonAncestorURL(const QList<QUrl>& urls);

// Whether `url` is `container` or lies inside it; always false for "/" or an empty container.
bool isSameOrInside(const QUrl& url, const QUrl& container);

// Sends every window showing `location` or a folder inside it to the home folder ("/" when the home
// folder lies inside too), emptying its selections first. Called before a volume is ejected, a share
// is unmounted or forgotten, or the sidebar removes a location. Main thread.
void leaveRemovedLocation(const QUrl& location);

