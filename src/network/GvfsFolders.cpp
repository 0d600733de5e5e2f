#include "network/GvfsFolders.h"

#include <QHash>
#include <QStringList>

std::optional<QUrl> gvfsFolderShareURL(const QString& folderName)
{
    const qsizetype colon = folderName.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    const QString type = folderName.left(colon);
    QHash<QString, QString> spec;
    // Values are decoded only after splitting, so an encoded comma (%2C) stays part of its value.
    // Pairs without a key are skipped, and of two equal keys the last one counts.
    for (const QString& pair : folderName.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            continue;
        spec.insert(pair.left(equals), QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8()));
    }
    const QString host = spec.value(type == u"smb-share" ? QStringLiteral("server") : QStringLiteral("host"));
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    QString path;
    if (type == u"smb-share") {
        const QString share = spec.value(QStringLiteral("share"));
        if (share.isEmpty())
            return std::nullopt;
        url.setScheme(QStringLiteral("smb"));
        path = u'/' + share;
    } else if (type == u"dav") {
        url.setScheme(
            spec.value(QStringLiteral("ssl")) == u"true" ? QStringLiteral("https") : QStringLiteral("http"));
        path = spec.value(QStringLiteral("prefix"));
    } else if (type == u"ftp" || type == u"sftp" || type == u"afp-volume" || type == u"nfs") {
        url.setScheme(type == u"afp-volume" ? QStringLiteral("afp") : type);
        path = spec.value(type == u"afp-volume" ? QStringLiteral("volume") : QStringLiteral("volume"));
        // An NFS volume "export" becomes "/export"; without a volume the path stays empty, except
        // for AFP, where it becomes "/" and is left out below.
        if (type == u"afp-volume" || !path.isEmpty())
            path = path.startsWith(u'/') ? path : u'/' + path;
    } else {
        return std::nullopt;
    }
    url.setHost(host);
    if (const QString user = spec.value(QStringLiteral("user")); !user.isEmpty())
        url.setUserName(user);
    // A port that is no number or out of range, such as 70000, is dropped and the URL is still
    // returned without it.
    if (const QString port = spec.value(QStringLiteral("port")); !port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (ok && number > 0 && number < 65536)
            url.setPort(number);
    }
    if (!path.isEmpty() && path != u"/")
        url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
