/*
 * Turns the text typed into a path field into a share URL or a local path, and turns a full path
 * back into the notation that was typed. evaluatePathBarText first classifies the text with
 * parsePathBarInput, then resolves a relative path and tests the result against the file system.
 * The mounted shares are gathered separately by currentShareMounts and handed in, so one list can
 * serve both directions. Nothing is remembered between calls.
 */
#include "views/pathbar/PathBarInput.h"

#include "model/archives/ArchiveFormat.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// Two characters once the C++ escapes are resolved.
const QString twoBackslashes = QStringLiteral("\\\\");

bool isInetAddress(const QString& text, int family)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || bytes.contains('\0') || text.toLatin1() != text.toUtf8())
        return false;
    // Sized for the larger IPv6 address, so it holds an IPv4 one too; only the return value
    // matters.
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(family, bytes.constData(), buffer) == 1;
}

// "smb-share:server=host,share=name[,user=...]", the folder gvfs gives each mounted SMB share.
std::optional<ShareMount> parseGvfsShareFolder(const QString& folder, const QString& name)
{
    if (!name.startsWith(QLatin1String("smb-share:")))
        return std::nullopt;
    ShareMount mount;
    // Skips the ten characters of the prefix. Values are percent-decoded only after the split, so
    // an encoded comma or equals sign stays inside its value: "share=a%2Cb" gives "a,b".
    for (const QString& pair : name.mid(10).split(QLatin1Char(','))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = pair.left(equals);
        const QString value = QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
        if (key == u"server")
            mount.server = value;
        else if (key == u"share")
            mount.share = value;
    }
    if (mount.server.isEmpty() || mount.share.isEmpty())
        return std::nullopt;
    // The folder name is used undecoded, as it stands on disk.
    mount.mountPoint = folder + QLatin1Char('/') + name;
    return mount;
}

// Finds the first mount with these names, ignoring case, or null. The pointer leads into the
// caller's vector and lasts only as long as that stays unchanged.
const ShareMount* shareNamed(
    const std::vector<ShareMount>& shares, const QString& server, const QString& share)
{
    for (const ShareMount& mount : shares) {
        if (mount.server.compare(server, Qt::CaseInsensitive) == 0
            && mount.share.compare(share, Qt::CaseInsensitive) == 0)
            return &mount;
    }
    return nullptr;
}

// "\\server\share\rest" as a local path under the share's mount point, else as an smb:// URL.
PathBarInput parseBackslashForm(const QString& text, const std::vector<ShareMount>& shares)
{
    QString joined = text;
    joined.replace(twoBackslashes, QString());
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isInetAddress(joined, AF_INET6) || isInetAddress(joined, AF_INET)) {
        // An IPv6 host only forms a URL in brackets.
        const QUrl url(QStringLiteral("smb://")
            + (joined.contains(QLatin1Char(':')) ? QLatin1Char('[') + joined + QLatin1Char(']') : joined));
        if (url.isValid() && !url.host().isEmpty())
            return PathBarInput::remote(url);
    }
    // Empty parts are dropped, so a text of backslashes alone ends as an empty local path, which
    // evaluatePathBarText leaves invalid.
    const QStringList parts = text.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return PathBarInput::local(QString());
    const QStringList rest = parts.mid(2);
    if (parts.size() >= 2) {
        if (const ShareMount* mount = shareNamed(shares, parts[0], parts[1])) {
            // With \\nas\docs mounted at /mnt/docs, "\\nas\docs\a\" gives "/mnt/docs/a/". The
            // split lost the final backslash, so it is put back as a slash.
            QString path = mount->mountPoint;
            for (const QString& part : rest)
                path += QLatin1Char('/') + part;
            if (text.endsWith(QLatin1Char('\\')))
                path += QLatin1Char('/');
            return PathBarInput::local(path);
        }
    }
    // Built through the setters rather than parsed from a string, so a "#" or "?" in a folder name
    // stays part of the path.
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(parts[0]);
    if (parts.size() >= 2)
        url.setPath(QLatin1Char('/') + parts.mid(1).join(QLatin1Char('/')));
    if (!url.isValid() || url.host().isEmpty())
        return PathBarInput::local(QString());
    return PathBarInput::remote(url);
}

} // namespace

std::vector<ShareMount> currentShareMounts()
{
    std::vector<ShareMount> shares;
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        if (mount.fileSystemType == u"cifs" || mount.fileSystemType == u"smb3") {
            const QStringList parts = mount.source.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // Just "//server/share" counts. A mount of a folder deeper in the share has more parts
            // and is left out, as its mount point is not the share's root.
            if (mount.source.startsWith(QLatin1String("//")) && parts.size() == 2)
                shares.push_back({parts[0], parts[1], standardizedPath(mount.mountPoint)});
        } else if (mount.fileSystemType == u"fuse.gvfsd-fuse") {
            // Probed before the listing, which could block on a mount that no longer answers.
            if (!volumeIsResponsive(mount.mountPoint))
                continue;
            const QStringList names = QDir(mount.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                if (std::optional<ShareMount> share = parseGvfsShareFolder(mount.mountPoint, name))
                    shares.push_back(*share);
            }
        }
    }
    return shares;
}

PathBarInput parsePathBarInput(
    const QString& text, const QString& home, const std::vector<ShareMount>& shares)
{
    static const QStringList remoteSchemes = {QStringLiteral("afp"), QStringLiteral("http"),
        QStringLiteral("https"), QStringLiteral("nfs"), QStringLiteral("smb")};
    // QUrl lower-cases schemes, and a scheme typed in capitals is no share URL.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0 && remoteSchemes.contains(text.left(colon))) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            return PathBarInput::remote(url);
    }
    if (text.startsWith(twoBackslashes))
        return parseBackslashForm(text, shares);
    // "~/docs" with home "/home/me" gives "/home/me/docs"; a form such as "~name" is not expanded.
    if (text == u"~" || text.startsWith(QLatin1String("~/")))
        return PathBarInput::local(home + text.mid(1));
    // "trash:" is the sidebar's name of the Trash; what follows it is a path inside it.
    static const QString trashPrefix = QStringLiteral("trash:");
    if (text.startsWith(trashPrefix)) {
        QString rest = text.mid(trashPrefix.size());
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        const QString trash = Trash::homeTrashFilesPath();
        return PathBarInput::local(rest.isEmpty() ? trash : trash + QLatin1Char('/') + rest);
    }
    return PathBarInput::local(text);
}

QString typedFormOfPath(
    const QString& path, const QString& typedText, const QString& home, const std::vector<ShareMount>& shares)
{
    if (typedText == u"~" || typedText.startsWith(QLatin1String("~/"))) {
        if (path == home)
            return QStringLiteral("~");
        // The slash is part of the test, so that "/home/me2" is not shortened for the home
        // "/home/me".
        if (home != u"/" && path.startsWith(home + QLatin1Char('/')))
            return QLatin1Char('~') + path.mid(home.size());
        return path;
    }
    if (typedText.startsWith(twoBackslashes)) {
        // The longest mount point wins: with shares at /mnt/a and /mnt/a/b, the path /mnt/a/b/c
        // belongs to the second.
        const ShareMount* best = nullptr;
        for (const ShareMount& mount : shares) {
            if (isSameOrInsidePath(path, mount.mountPoint)
                && (!best || mount.mountPoint.size() > best->mountPoint.size()))
                best = &mount;
        }
        if (best) {
            // Either empty or starting with a slash, so it joins the share name without a
            // separator of its own.
            QString rest = path.mid(best->mountPoint.size());
            rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
            return twoBackslashes + best->server + QLatin1Char('\\') + best->share + rest;
        }
    }
    return path;
}

PathBarTarget evaluatePathBarText(const QString& text, const QString& currentFolder, const QString& home,
    const std::vector<ShareMount>& shares)
{
    // Starts out invalid, and each early return below leaves it so.
    PathBarTarget target;
    target.input = parsePathBarInput(text, home, shares);
    // A share URL counts as valid by its form alone; no server is contacted here.
    if (target.input.kind == PathBarInput::Kind::remote) {
        target.valid = true;
        return target;
    }
    QString path = target.input.path;
    if (path.isEmpty() || path.contains(QChar(0)))
        return target;
    if (!path.startsWith(QLatin1Char('/'))) {
        if (currentFolder.isEmpty() || !currentFolder.startsWith(QLatin1Char('/')))
            return target;
        path = currentFolder + QLatin1Char('/') + path;
    }
    // Set before the tests, so an absolute or resolved path is reported even when it proves
    // invalid.
    target.resolvedPath = path;
    // A fresh account has no Trash folder until something is trashed; going there makes it.
    if (path == Trash::homeTrashFilesPath())
        QDir().mkpath(path);
    // Must come before the attributes are read, since that call could hang on a dead mount.
    if (!volumeIsResponsive(path))
        return target;
    try {
        const FileAttributes attributes = statAttributes(path, true);
        // A file that is not a folder passes only if its location is recognised as an archive. A
        // failed read, as for a missing path, throws and ends as invalid.
        target.valid = attributes.isDirectory()
            || ArchiveFormats::fromUrl(localFileURL(standardizedPath(path))).has_value();
    } catch (...) {
        target.valid = false;
    }
    return target;
}
