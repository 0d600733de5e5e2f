#pragma once

#include "model/utilities/SidebarChildren.h"
#include "model/utilities/StableHash.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// Small path and identity helpers of the sidebar tree. Any thread.

// A file URL; folders end in "/" so that folder URLs compare equal however they were made.
QUrl fileURL(const QString& path, bool isDirectory);
// A URL's path without one trailing "/" (when it has two characters or more).
QString urlPath(const QUrl& url);
// Last path component of a URL or path ("" for "/").
QString lastPathComponent(const QString& path);
// A path with ".", ".." and doubled "/" resolved, no trailing "/" (symbolic links are not resolved).
QString standardizedPath(const QString& path);
// `path` equals `root` or lies below it as a whole component.
bool pathIsAtOrBelow(const QString& path, const QString& root);


struct MountEntry;
// The share URL a network mount would be mounted again with, when its source tells one.
std::optional<QUrl> remountURLForMount(const MountEntry& mount);

// The path lies on a named volume (the Linux form of a path below "/Volumes/").
bool isOnNamedVolume(const QString& path);
// The application's favourites folder, set at start; empty until then. Any thread. Kept with the
// other working folders (workingFolders()).
std::optional<QUrl> favoritesFolderURL();
void setFavoritesFolderURL(const std::optional<QUrl>& url);
// The application's private Trash folder, set at start; empty until then. Any thread. Kept with the
// other working folders (workingFolders()).
std::optional<QUrl> privateTrashURL();
void setPrivateTrashURL(const std::optional<QUrl>& url);

// Runs `work` on a new thread and waits at most `timeout` for it; false when it did not finish in
// time (the thread is left to finish on its own).
bool runWithDeadline(std::function<void()> work, int timeoutMs);
