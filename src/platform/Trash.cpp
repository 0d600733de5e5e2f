#include "platform/Trash.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRealDirectory(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(encodedFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString trashPathWithoutSlash(const QString& path)
{
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

QString uidText()
{
    return QString::number(::getuid());
}

const char* const dateFormat = "yyyy-MM-ddTHH:mm:ss";

} // namespace

namespace Trash {

QString homeTrashDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

QString homeTrashFilesPath()
{
    return homeTrashDirectory() + QStringLiteral("/files");
}

QStringList volumeTrashDirectories(const QString& topDirectory)
{
    const QString top = trashPathWithoutSlash(topDirectory);
    const QString base = top == u"/" ? QString() : top;
    QStringList found;
    // The shared form counts only when the administrator made it sticky and it is no link, so that
    // no other user can plant a folder there that we would fill.
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat st
    {
    };
    if (::lstat(encodedFileName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        const QString own = shared + u'/' + uidText();
        if (isRealDirectory(own))
            found << own;
    }
    const QString own = base + QStringLiteral("/.Trash-") + uidText();
    if (isRealDirectory(own))
        found << own;
    return found;
}

QStringList volumeTrashFilesPaths(const QStringList& topDirectories)
{
    QStringList paths;
    for (const QString& top : topDirectories) {
        for (const QString& trash : volumeTrashDirectories(top)) {
            const QString files = trash + QStringLiteral("/files");
            if (isRealDirectory(files))
                paths << files;
        }
    }
    return paths;
}

std::optional<QString> trashDirectoryOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = homeTrashDirectory();
    const QString homeFiles = home + QStringLiteral("/files");
    if (clean == homeFiles || clean.startsWith(homeFiles + u'/'))
        return home;
    for (const QString& marker : {QStringLiteral("/.Trash-") + uidText() + QStringLiteral("/files"),
             QStringLiteral("/.Trash/") + uidText() + QStringLiteral("/files")}) {
        const qsizetype at = clean.indexOf(marker);
        if (at < 0)
            continue;
        const qsizetype end = at + marker.size();
        if (end == clean.size() || clean.at(end) == u'/')
            return clean.left(end - qsizetype(6));
    }
    return std::nullopt;
}

QByteArray trashInfoContents(const TrashInfo& info)
{
    QByteArray text = "[Trash Info]\nPath=";
    text += encodedFileName(info.path).toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += info.deletionDate.toLocalTime().toString(QLatin1String(dateFormat)).toLatin1();
    text += '\n';
    return text;
}

std::optional<TrashInfo> parseTrashInfo(const QByteArray& contents)
{
    bool inGroup = false;
    std::optional<QString> path;
    QDateTime date;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Path" && !path) {
            const QByteArray bytes = QByteArray::fromPercentEncoding(value);
            if (bytes.isEmpty() || bytes.contains('\0'))
                return std::nullopt;
            path = decodedFileName(bytes);
        } else if (key == "DeletionDate" && !date.isValid()) {
            date = QDateTime::fromString(QString::fromLatin1(value), QLatin1String(dateFormat));
        }
    }
    if (!path || !date.isValid())
        return std::nullopt;
    return TrashInfo {*path, date};
}

std::optional<TrashInfo> readTrashInfo(const QString& infoFilePath)
{
    QFile file(infoFilePath);
    // A record is a few lines; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    return parseTrashInfo(file.readAll());
}

QString infoPathForItem(const QString& trashDirectory, const QString& itemName)
{
    return trashPathWithoutSlash(trashDirectory) + QStringLiteral("/info/") + itemName
        + QStringLiteral(".trashinfo");
}

QString originalPath(const TrashInfo& info, const QString& trashDirectory)
{
    if (info.path.startsWith(u'/'))
        return QDir::cleanPath(info.path);
    const QString trash = trashPathWithoutSlash(QDir::cleanPath(trashDirectory));
    const QString name = trash.section(u'/', -1);
    QString top;
    if (name == QStringLiteral(".Trash-") + uidText())
        top = trash.section(u'/', 0, -2);
    else if (name == uidText() && trash.section(u'/', -2, -2) == u".Trash")
        top = trash.section(u'/', 0, -3);
    else
        return {}; // the home Trash keeps absolute paths only
    if (top.isEmpty())
        top = QStringLiteral("/");
    const QString resolved = QDir::cleanPath(top + u'/' + info.path);
    const QString prefix = top == u"/" ? top : top + u'/';
    return resolved.startsWith(prefix) && resolved != top ? resolved : QString();
}

} // namespace Trash
