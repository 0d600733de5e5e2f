#include "model/operations/PasteIntoFolder.h"

#include "model/devices/DevicePaths.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"

#include "model/operations/Updater.h"

namespace {

bool isDeviceURL(const QUrl& url)
{
    return url.scheme() == QLatin1String("idevice");
}

// The path a URL names, by its bytes: QUrl::path() turns a byte that is no UTF-8 into U+FFFD, and so
// would name a look-alike.
QString namedPath(const QUrl& url)
{
    if (url.isLocalFile())
        return localFilePath(url);
    return isDeviceURL(url) ? devicePathOf(url) : url.path();
}

QString lastComponentOf(const QUrl& url)
{
    QString path = namedPath(url);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The same item whether or not its URL ends in "/".
bool sameItem(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::StripTrailingSlash) == b.adjusted(QUrl::StripTrailingSlash);
}

QPair<QUrl, QUrl> pairNamed(const QUrl& source, const QUrl& folder, const QString& name)
{
    QString path = namedPath(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    const QString sourcePath = namedPath(source);
    if (sourcePath.endsWith(QLatin1Char('/')) && sourcePath.size() > 1)
        path += QLatin1Char('/');
    if (folder.isLocalFile())
        return {source, localFileURL(path)};
    if (isDeviceURL(folder))
        return {source, deviceEntryURL(folder.host(), path).value_or(QUrl())};
    QUrl destination = folder;
    destination.setPath(path);
    return {source, destination};
}

} // namespace

QPair<QUrl, QUrl> transferPairInto(const QUrl& source, const QUrl& folder)
{
    return pairNamed(source, folder, lastComponentOf(source));
}

QPair<QUrl, QUrl> pasteIntoFolder(
    const QUrl& url, const QUrl& folder, const QList<QPair<QUrl, QUrl>>& cutViaTrash)
{
    for (const auto& [former, inTrash] : cutViaTrash) {
        if (sameItem(inTrash, url))
            return pairNamed(url, folder, lastComponentOf(former));
    }
    return transferPairInto(url, folder);
}

QPair<QUrl, QUrl> pasteIntoFolder(const QUrl& url, const QUrl& folder)
{
    return pasteIntoFolder(url, folder, cutToTrashItems());
}
