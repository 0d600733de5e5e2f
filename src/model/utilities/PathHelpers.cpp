/*
 * Builds file URLs from paths and compares or trims paths by their text alone; the disk is not
 * consulted here.
 */
#include "model/utilities/PathHelpers.h"

#include "platform/FileSystem.h"

#include <QDir>

QUrl fileURL(const QString& path, bool isDirectory)
{
    QString text = path;
    if (isDirectory && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return localFileURL(text);
}

QString urlPath(const QUrl& url)
{
    QString path = url.isLocalFile() ? localFilePath(url) : decodedURLPath(url);
    // The length test keeps "/" whole. Only one slash goes, so "/a//" becomes "/a/".
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // Unlike urlPath, this drops every trailing slash: "/a/b//" gives "b", and both "/" and "//"
    // give "/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return QStringLiteral("/");
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString standardizedPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(path);
    return clean;
}

namespace {

// Most paths are already clean: they are resolved only when they hold something to resolve.
QString containmentComparable(const QString& path)
{
    // A hidden name such as "/a/.b" matches too, which costs only a needless cleanPath.
    const bool clean = !path.contains(QLatin1String("//")) && !path.contains(QLatin1String("/."))
        && !(path.size() > 1 && path.endsWith(QLatin1Char('/')));
    return clean ? path : QDir::cleanPath(path);
}

} // namespace

bool isSameOrInsidePath(const QString& path, const QString& container)
{
    if (path.isEmpty() || container.isEmpty())
        return false;
    const QString inner = containmentComparable(path);
    const QString outer = containmentComparable(container);
    // The root already ends in its slash, so the boundary test below would look one character too
    // far and reject "/a".
    if (outer == QLatin1String("/"))
        return inner.startsWith(QLatin1Char('/'));
    // The size test comes first so that at() stays in range. For "/a/bc" and "/a/b", index 4 holds
    // "c", so the prefix match is refused.
    return inner.startsWith(outer)
        && (inner.size() == outer.size() || inner.at(outer.size()) == QLatin1Char('/'));
}
