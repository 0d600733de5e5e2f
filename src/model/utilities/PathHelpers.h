#pragma once

#include <QString>
#include <QUrl>

// Path and file-URL helpers shared by every layer. Any thread.

// A file URL; folders end in "/" so that folder URLs compare equal however they were made.
QUrl fileURL(const QString& path, bool isDirectory);
// A URL's path without one trailing "/" (when it has two characters or more).
QString urlPath(const QUrl& url);
// Last path component of a URL or path ("" for "/").
QString lastPathComponent(const QString& path);
// A path with ".", ".." and doubled "/" resolved, no trailing "/" (symbolic links are not resolved).
QString standardizedPath(const QString& path);
// Whether `path` is `container` or lies inside it, by whole path components: "/a/bc" is not inside
// "/a/b", and "/" holds every absolute path. Trailing slashes, "." and ".." are resolved first;
// symbolic links are not. False when either is empty.
bool isSameOrInsidePath(const QString& path, const QString& container);
