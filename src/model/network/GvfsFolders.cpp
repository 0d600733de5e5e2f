/*
 * Translates the folder names of gvfs's FUSE bridge into share URLs and display names, and lists
 * the bridge without letting a stuck server block the caller for long. gvfsFolderShareURL is the
 * common test: listing, path lookup and naming accept a folder only when it yields a URL. The path
 * functions work on cleaned text and the mount table. Only the listing touches the bridge folder,
 * on a worker with a deadline, and a mutex-guarded set of the folders being listed is the one
 * state kept between calls.
 */
#include "model/network/GvfsFolders.h"

#include "model/utilities/DeadlineWorkers.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

QString gvfsSessionBridge()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/") + QString::number(::getuid());
    // Cleaned because callers compare it as text with cleaned mount points. For user 1000 without
    // the variable it is /run/user/1000/gvfs.
    return QDir::cleanPath(runtime + QStringLiteral("/gvfs"));
}

std::optional<QUrl> gvfsFolderShareURL(const QString& folderName)
{
    const qsizetype colon = folderName.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    const QString type = folderName.left(colon);
    QHash<QString, QString> spec;
    for (const QString& pair : folderName.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            continue;
        // Decoding comes after the splitting, so an encoded comma or equals sign inside a value
        // does not cut it. "prefix=%2Fdav" is stored as "/dav"; a repeated key keeps its last
        // value.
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
        // The path needs one leading slash: "/export" stays as it is and "media" becomes "/media".
        // Without a volume, ftp, sftp and nfs keep an empty path.
        if (type == u"afp-volume" || !path.isEmpty())
            path = path.startsWith(u'/') ? path : u'/' + path;
    } else {
        return std::nullopt;
    }
    url.setHost(host);
    if (const QString user = spec.value(QStringLiteral("user")); !user.isEmpty())
        url.setUserName(user);
    if (const QString port = spec.value(QStringLiteral("port")); !port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // An unusable port is dropped and the URL still made: 2121 is set, while 70000 or text
        // leaves the scheme's default.
        if (ok && number > 0 && number < 65536)
            url.setPort(number);
    }
    // A bare "/" is left out, so a server's root has the same URL whether or not the name spells
    // it.
    if (!path.isEmpty() && path != u"/")
        url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QStringList gvfsShareFolderNames(const QString& bridge)
{
    // An unlisted folder and an empty one look alike here; callers that must tell them apart use
    // the optional form.
    return gvfsShareFolderNamesIfListed(bridge).value_or(QStringList());
}

std::optional<QStringList> gvfsShareFolderNamesIfListed(const QString& bridge)
{
    static std::mutex mutex;
    static QSet<QString> hanging;
    {
        const std::lock_guard lock(mutex);
        if (hanging.contains(bridge))
            return std::nullopt;
        // Test and insert happen under one lock, so two threads cannot both start a listing of the
        // same bridge. A second caller gets none at once, even if the first listing is merely
        // still running.
        hanging.insert(bridge);
    }
    struct Listing
    {
        QStringList names;
        bool failed = false;
    };
    // Owned jointly with the worker, which may fill it after the caller has given up. The caller
    // reads it only once the worker has answered.
    auto listing = std::make_shared<Listing>();
    const bool answered = runWithDeadline(
        [bridge, listing] {
            // Names alone: a stat of a share's folder waits on its server too.
            try {
                DirectoryEnumerator folder(bridge, DirectoryEnumerator::Option::NamesOnly);
                for (const DirectoryEntry& entry : folder.readAll()) {
                    const QString name = entry.fileName();
                    if (gvfsFolderShareURL(name))
                        listing->names << name;
                }
            } catch (const SystemError& error) {
                // Catching the error here lets the worker go on to take the bridge out of the set;
                // otherwise later listings would be turned away.
                listing->failed = true;
                writeDiagnostic(QStringLiteral("gvfsShareFolderNames: ") + QString::fromUtf8(error.what()));
            }
            const std::lock_guard lock(mutex);
            // The worker clears the mark, not the caller, so after a timeout the bridge stays
            // marked until the stuck listing really ends.
            hanging.remove(bridge);
        },
        2000);
    if (!answered) {
        writeDiagnostic(QStringLiteral("gvfsShareFolderNames: %1 does not answer").arg(bridge));
        return std::nullopt;
    }
    if (listing->failed)
        return std::nullopt;
    return listing->names;
}

std::optional<QString> gvfsShareDisplayNameOfFolder(const QString& folderName)
{
    const std::optional<QUrl> url = gvfsFolderShareURL(folderName);
    if (!url)
        return std::nullopt;
    const QString host = url->host();
    // Takes the last non-empty path piece: "/media" gives "media", "/dav/docs/" gives "docs".
    const QString share = url->path(QUrl::FullyDecoded).section(u'/', -1, -1, QString::SectionSkipEmpty);
    if (url->scheme() == u"ftp" || url->scheme() == u"sftp" || share.isEmpty())
        return host;
    //: A network share in the sidebar: "media on nas".
    return QCoreApplication::translate("GvfsFolders", "%1 on %2").arg(share, host);
}

std::optional<QString> gvfsShareFolderOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const std::optional<MountEntry> mount = Volumes::shared().mountForPath(clean);
    if (!mount || mount->fileSystemType != u"fuse.gvfsd-fuse")
        return std::nullopt;
    const QString point = QDir::cleanPath(mount->mountPoint);
    if (!clean.startsWith(point + u'/'))
        return std::nullopt;
    // Keeps only the first piece below the bridge, so any depth inside a share leads back to its
    // folder: "smb-share:server=nas,share=media/photos/a.jpg" gives
    // "smb-share:server=nas,share=media".
    const QString name = clean.mid(point.size() + 1).section(u'/', 0, 0);
    if (!gvfsFolderShareURL(name))
        return std::nullopt;
    return point + u'/' + name;
}

std::optional<QString> gvfsShareDisplayName(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const std::optional<QString> share = gvfsShareFolderOf(clean);
    // Only the share folder itself has a display name; a path deeper inside resolves to a
    // different, shorter path and gets none.
    if (!share || *share != clean)
        return std::nullopt;
    return gvfsShareDisplayNameOfFolder(clean.section(u'/', -1));
}
