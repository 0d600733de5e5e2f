#include "platform/Trash.h"

#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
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

dev_t deviceOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        throw SystemError::file(errno, path, false);
    return st.st_dev;
}

// The highest folder above `path` on the same file system: the volume's top folder.
QString topDirectoryOf(const QString& path, dev_t device)
{
    QString top = QFileInfo(path).absolutePath();
    while (top != QStringLiteral("/")) {
        const QString up = QFileInfo(top).absolutePath();
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(up).constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

void makeTrashFolders(const QString& trash)
{
    for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw SystemError::file(errno, folder, true);
        if (!isRealDirectory(folder))
            throw SystemError::file(ENOTDIR, folder, true);
    }
}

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

QString moveToTrash(const QString& path, const QString& originalPath)
{
    const QString item = trashPathWithoutSlash(QFileInfo(path).absoluteFilePath());
    const QString original
        = originalPath.isEmpty() ? item : trashPathWithoutSlash(QFileInfo(originalPath).absoluteFilePath());
    const dev_t device = deviceOf(item);
    QString trash = homeTrashDirectory();
    QString recordedPath = original;
    QDir().mkpath(trash);
    if (deviceOf(trash) != device) {
        const QString top = topDirectoryOf(item, device);
        trash = trashPathWithoutSlash(top) + QStringLiteral("/.Trash-") + uidText();
        recordedPath = QDir(top).relativeFilePath(original);
    }
    makeTrashFolders(trash);

    const QString baseName = QFileInfo(original).fileName();
    const TrashInfo info {recordedPath, QDateTime::currentDateTime()};
    for (int attempt = 1; attempt < 10000; ++attempt) {
        QString name = baseName;
        if (attempt > 1) {
            const QFileInfo parts(baseName);
            const QString suffix = parts.completeSuffix();
            name = suffix.isEmpty() || parts.baseName().isEmpty()
                ? QStringLiteral("%1.%2").arg(baseName).arg(attempt)
                : QStringLiteral("%1.%2.%3").arg(parts.baseName()).arg(attempt).arg(suffix);
        }
        const QString infoPath = infoPathForItem(trash, name);
        const QByteArray encodedInfo = QFile::encodeName(infoPath);
        const int fd = ::open(encodedInfo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw SystemError::file(errno, infoPath, true);
        }
        const QByteArray contents = trashInfoContents(info);
        const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
        ::close(fd);
        if (!written) {
            const int error = errno ? errno : EIO;
            ::unlink(encodedInfo.constData());
            throw SystemError::file(error, infoPath, true);
        }
        const QString target = trash + QStringLiteral("/files/") + name;
        try {
            FileRoutines::renameNoReplace(item, target);
            return target;
        } catch (const SystemError& error) {
            ::unlink(encodedInfo.constData());
            if (error.kind() != SystemError::Kind::Exists)
                throw;
        }
    }
    throw SystemError::file(EEXIST, item, true);
}

} // namespace Trash
