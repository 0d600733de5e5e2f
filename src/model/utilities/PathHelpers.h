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
// `path` equals `root` or lies below it as a whole component.
bool pathIsAtOrBelow(const QString& path, const QString& root);
