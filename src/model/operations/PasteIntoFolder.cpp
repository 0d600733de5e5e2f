#include "model/operations/PasteIntoFolder.h"

#include "model/utilities/SharedObjects.h"
#include "model/operations/OperationDecisions.h"

#include "model/operations/Updater.h"

namespace {

QString lastComponentOf(const QUrl& url)
{
    QString path = itemPathOf(url);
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
    QString path = itemPathOf(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    const QString sourcePath = itemPathOf(source);
    if (sourcePath.endsWith(QLatin1Char('/')) && sourcePath.size() > 1)
        path += QLatin1Char('/');
    return {source, withItemPath(folder, path)};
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
