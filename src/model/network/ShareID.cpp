#include "model/network/ShareID.h"

#include <QStringList>

std::optional<ShareID> shareIDForURL(const QUrl& url)
{
    if (url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    ShareID id;
    if (scheme == QLatin1String("smb") || scheme == QLatin1String("afp") || scheme == QLatin1String("cifs"))
        id.family = QStringLiteral("smb");
    else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("webdav"))
        id.family = QStringLiteral("webdav");
    else
        id.family = scheme;

    QString host = url.host().toLower();
    for (const char* service : {"._smb._tcp", "._afpovertcp._tcp", "._nfs._tcp"})
        host.remove(QLatin1String(service));
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    id.host = host;

    const QString path = url.path(QUrl::FullyDecoded);
    if (id.family == QLatin1String("nfs") || id.family == QLatin1String("webdav")) {
        QString whole = path.toLower();
        while (whole.endsWith(QLatin1Char('/')))
            whole.chop(1);
        id.share = whole;
    } else {
        id.share = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0).toLower();
    }
    return id;
}

size_t qHash(const ShareID& id, size_t seed)
{
    return qHashMulti(seed, id.family, id.host, id.share);
}
