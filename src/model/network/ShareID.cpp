/*
 * Reduces URLs to keys that are equal when they name the same share, and builds URLs from typed
 * addresses. shareIDForURL lower-cases what it keeps and leaves out user and port. shareAddressURL
 * trims the text, edits only the host's trailing dots and lets strict parsing judge the rest.
 */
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
    // "filer._smb._tcp.local." ends up as "filer.local", the same as the plain host name.
    for (const char* service : {"._smb._tcp", "._afpovertcp._tcp", "._nfs._tcp"})
        host.remove(QLatin1String(service));
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    id.host = host;

    const QString path = url.path(QUrl::FullyDecoded);
    // Here the whole path counts: "/Export/Media/" gives "/export/media". For other families only
    // the first folder does: "/Media/Films" gives "media".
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

QUrl shareAddressURL(const QString& scheme, const QString& typed)
{
    QString text = typed.trimmed();
    QString chosen = scheme;
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator > 0) {
        chosen = text.left(separator);
        text = text.mid(separator + 3);
    }
    // The authority ends at the first "/", "?" or "#"; the host follows its last "@".
    qsizetype end = text.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    // Searching back from the authority's end ignores an "@" in the path. With none found, -1 + 1
    // gives 0.
    const qsizetype hostStart = text.lastIndexOf(QLatin1Char('@'), end - 1) + 1;
    // A bracketed IPv6 address contains colons itself, so the port search would cut it.
    if (hostStart < end && text.at(hostStart) != QLatin1Char('[')) {
        qsizetype hostEnd = text.indexOf(QLatin1Char(':'), hostStart);
        if (hostEnd < 0 || hostEnd > end)
            hostEnd = end;
        // For "server..:445", hostEnd is 8 and kept falls to 6.
        qsizetype kept = hostEnd;
        while (kept > hostStart + 1 && text.at(kept - 1) == QLatin1Char('.'))
            --kept;
        text.remove(kept, hostEnd - kept);
    }
    const QUrl url(chosen + QStringLiteral("://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

size_t qHash(const ShareID& id, size_t seed)
{
    return qHashMulti(seed, id.family, id.host, id.share);
}
