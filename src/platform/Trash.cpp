/*
 * Moves items into a Trash folder on their own file system, records where they came from, and puts
 * them back. trashLocationFor chooses the home Trash or one at the top of the item's volume, and
 * moveToTrash writes the record into info/ before it renames the item into files/. putBack finds
 * the old place through that record, renames the item back and then has the record removed.
 * Trashed folders also get a line in "directorysizes", rewritten under a lock on the Trash folder.
 * Failures to choose, move or restore are thrown as SystemError, while the size bookkeeping gives
 * up silently.
 */
#include "platform/Trash.h"

#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/KeyFile.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// lstat does not follow links, so a link to a folder is no real folder here; neither is anything
// that cannot be looked at.
bool isRealDirectory(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(encodedFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops one trailing slash but leaves "/" whole, which would otherwise become an empty path.
QString trashPathWithoutSlash(const QString& path)
{
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

QString uidText()
{
    return QString::number(::getuid());
}

// Used for both writing and parsing, so the two cannot drift apart. It holds no time zone: dates
// are written in local time.
const char* const dateFormat = "yyyy-MM-ddTHH:mm:ss";

// For a symbolic link this is the device the link itself lies on, not its target's, since the link
// is what gets moved.
dev_t deviceOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(encodedFileName(path).constData(), &st) != 0)
        throw SystemError::file(errno, path, false);
    return st.st_dev;
}

// The highest folder above `path` on the same file system: the volume's top folder.
QString topDirectoryOf(const QString& path, dev_t device)
{
    // With a volume mounted at /media/usb, "/media/usb/docs/a.txt" starts at /media/usb/docs,
    // climbs to /media/usb and stops there, because /media is on another device.
    QString top = QFileInfo(path).absolutePath();
    while (top != QStringLiteral("/")) {
        const QString up = QFileInfo(top).absolutePath();
        struct stat st
        {
        };
        if (::lstat(encodedFileName(up).constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// Something else stands where a Trash folder must be: the message names the whole path, since "no
// such file" about a bare "Trash" tells no one where to look.
SystemError notAFolder(const QString& folder)
{
    return SystemError(SystemError::cocoaDomain, SystemError::FileWriteUnknown,
        QStringLiteral("The Trash cannot be used: “%1” is not a folder.").arg(folder), folder, ENOTDIR);
}

// Makes the Trash folder and its two subfolders where missing. On another volume every one must be
// a real folder of this user that no one else can write to, so no one can plant a link there.
void makeTrashFolders(const QString& trash, bool checkOwner)
{
    // The Trash folder comes first, as mkdir makes one level at a time and the subfolders need
    // their parent.
    for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        const QByteArray encoded = encodedFileName(folder);
        // EEXIST is no failure yet: the checks below decide whether what already stands there will
        // do.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            throw SystemError::file(errno, folder, true);
        struct stat st
        {
        };
        if (::lstat(encoded.constData(), &st) != 0)
            throw SystemError::file(errno, folder, true);
        // lstat reports a link as a link, so even one that leads to a folder is refused, in the
        // home Trash too.
        if (!S_ISDIR(st.st_mode))
            throw notAFolder(folder);
        if (checkOwner && (st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))))
            throw SystemError::file(EPERM, folder, true);
    }
}

SystemError unsupported(const QString& item, const QString& reason)
{
    return SystemError(SystemError::cocoaDomain, SystemError::FeatureUnsupported,
        QStringLiteral("The volume of “%1” has no Trash (%2).").arg(QFileInfo(item).fileName(), reason), item,
        EOPNOTSUPP);
}

// Names tried in a Trash for `baseName`: itself, then "name.2.ext" and on; after a few dozen taken
// names a random number, so thousands of items of one name do not cost thousands of tries each.
constexpr int maximumNameAttempts = 1000;

// Attempts count from 1. Up to 32 they give their own number; later ones draw from 33 upwards, so
// a random name never repeats one of the numbered tries.
QString trashNameCandidate(const QString& baseName, int attempt)
{
    if (attempt == 1)
        return baseName;
    const int number = attempt <= 32 ? attempt : int(QRandomGenerator::global()->bounded(33, 1 << 30));
    const QFileInfo parts(baseName);
    const QString suffix = parts.completeSuffix();
    // "photo.tar.gz" becomes "photo.2.tar.gz", keeping the whole suffix. ".bashrc" has an empty
    // base name, so the number goes at the end: ".bashrc.2".
    return suffix.isEmpty() || parts.baseName().isEmpty()
        ? QStringLiteral("%1.%2").arg(baseName).arg(number)
        : QStringLiteral("%1.%2.%3").arg(parts.baseName()).arg(number).arg(suffix);
}


// What `du -B1` gives for a folder: the blocks of everything in it, a hard-linked file once.
thread_local quint64 walkedBytes = 0;
// nftw passes its callback no pointer of the caller's, so the walk's state lives in these
// variables; being per thread, walks on different threads do not mix. Set only while diskUseOf
// runs.
thread_local std::set<std::pair<dev_t, ino_t>>* walkedLinks = nullptr;

int addBlocks(const char*, const struct stat* st, int, struct FTW*)
{
    // The set refuses a device and inode it already holds, which means another name of this file
    // was counted. Folders are left out of the test, since their link count can exceed one without
    // any hard link.
    if (st->st_nlink > 1 && !S_ISDIR(st->st_mode) && !walkedLinks->insert({st->st_dev, st->st_ino}).second)
        return 0;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 of them are
    // 4096 bytes.
    walkedBytes += quint64(st->st_blocks) * 512;
    return 0;
}

std::optional<quint64> diskUseOf(const QString& folder)
{
    std::set<std::pair<dev_t, ino_t>> links;
    walkedLinks = &links;
    walkedBytes = 0;
    // Links are counted themselves and not followed, and the walk stays on the folder's file
    // system. At most 32 folders are held open at a time; deeper trees are still walked, only more
    // slowly.
    const int result = ::nftw(encodedFileName(folder).constData(), addBlocks, 32, FTW_PHYS | FTW_MOUNT);
    // The set is a local of this function, so the pointer must not outlast the call.
    walkedLinks = nullptr;
    if (result != 0)
        return std::nullopt;
    return walkedBytes;
}

// Rewrites the Trash's "directorysizes" with the line of the folder `name` (its bytes) dropped, and
// `line` added when given.
// Lines of folders no longer in files/ go too. Other programs read it whole, so it is replaced by a
// rename; the Trash folder's lock keeps two writers from losing each other's lines.
void rewriteDirectorySizes(const QString& trash, const QByteArray& name, const QByteArray& line)
{
    const int trashFd = ::open(encodedFileName(trash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (trashFd < 0)
        return;
    // Closing the descriptor also gives up the lock taken next, so every return below releases it.
    const auto closeTrash = qScopeGuard([trashFd] { ::close(trashFd); });
    if (::flock(trashFd, LOCK_EX) != 0)
        return;
    QByteArray old;
    // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps a pipe standing there
    // from blocking the open while the lock is held.
    const int readFd = ::openat(trashFd, "directorysizes", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (readFd >= 0) {
        struct stat st
        {
        };
        constexpr qint64 largest = 16 * 1024 * 1024;
        // Anything but a regular file of at most 16 MiB counts as having no lines, and the rename
        // below may then replace it.
        if (::fstat(readFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= largest) {
            old.resize(qsizetype(st.st_size));
            const ssize_t got = ::read(readFd, old.data(), size_t(old.size()));
            old.resize(got > 0 ? qsizetype(got) : 0);
        }
        ::close(readFd);
    }
    QByteArray kept;
    for (const QByteArray& entry : old.split('\n')) {
        // A line is the size, the record's modification time and the percent-encoded name. Spaces
        // in a name are encoded, so "4096 1700000000 My%20Folder" splits into exactly three fields
        // and gives "My Folder".
        const QList<QByteArray> fields = entry.split(' ');
        const QByteArray folderName = fields.size() == 3 ? QByteArray::fromPercentEncoding(fields.at(2)) : QByteArray();
        // Also drops the empty piece after the last newline, malformed lines, and names with a
        // slash, which no direct child of files/ can have.
        if (folderName.isEmpty() || folderName == name || folderName.contains('/'))
            continue;
        struct stat st
        {
        };
        const QByteArray folder = "files/" + folderName;
        if (::fstatat(trashFd, folder.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        kept += entry + '\n';
    }
    kept += line;
    // Nothing changed, so the file is left alone.
    if (kept == old)
        return;
    // Made inside the Trash folder itself, because a rename replaces a file in one step only
    // within one file system.
    QByteArray temporary = "directorysizes.XXXXXX";
    const QByteArray whole = encodedFileName(trash) + '/' + temporary;
    QByteArray pattern = whole;
    // mkostemp writes the name it chose into `pattern`, so from here on that is the temporary
    // file's path.
    const int writeFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (writeFd < 0)
        return;
    // A short write counts as failure: the temporary file is removed and the old "directorysizes"
    // stays as it was.
    const bool written = ::fchmod(writeFd, 0600) == 0
        && ::write(writeFd, kept.constData(), size_t(kept.size())) == ssize_t(kept.size());
    ::close(writeFd);
    if (!written || ::rename(pattern.constData(), (encodedFileName(trash) + "/directorysizes").constData()) != 0)
        ::unlink(pattern.constData());
}

QByteArray directorySizesName(const QString& itemName)
{
    // Nothing is exempted from the encoding but the unreserved characters, so spaces and line
    // breaks cannot split the line this goes into.
    return encodedFileName(itemName).toPercentEncoding();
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

// Only looks and creates nothing. Gives at most two folders, the shared form before the per-user
// one, and an empty list when the volume has neither.
QStringList volumeTrashDirectories(const QString& topDirectory)
{
    const QString top = trashPathWithoutSlash(topDirectory);
    // Empty for the root, so that adding "/.Trash" does not give a double slash.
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

// Goes by the text of the path alone and looks at nothing on disk, so it also answers for items
// already gone. A path counts when it is a Trash's files folder or lies anywhere below it.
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
        // The marker must end at a whole path component: "/.Trash-1000/filesystem" does not match.
        // Cutting the 6 characters of "/files" turns "/media/usb/.Trash-1000/files/a.txt" into
        // "/media/usb/.Trash-1000".
        if (end == clean.size() || clean.at(end) == u'/')
            return clean.left(end - qsizetype(6));
    }
    return std::nullopt;
}

QByteArray trashInfoContents(const TrashInfo& info)
{
    QByteArray text = "[Trash Info]\nPath=";
    // Works on the file name's bytes, so names that are not UTF-8 survive the round trip. Slashes
    // stay readable: "/home/a/My File" is written as "/home/a/My%20File".
    text += encodedFileName(info.path).toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += info.deletionDate.toLocalTime().toString(QLatin1String(dateFormat)).toLatin1();
    text += '\n';
    return text;
}

// Strict on purpose of a whole record: without the group, both keys, a usable path and a valid
// date there is no result.
std::optional<TrashInfo> parseTrashInfo(const QByteArray& contents)
{
    const std::optional<KeyFile> file = KeyFile::fromData(contents);
    const QString group = QStringLiteral("Trash Info");
    if (!file || !file->hasGroup(group))
        return std::nullopt;
    // Both values as written: the path is percent-encoded, not escaped.
    const std::optional<QByteArray> value = file->rawValue(group, QStringLiteral("Path"));
    const std::optional<QByteArray> dateText = file->rawValue(group, QStringLiteral("DeletionDate"));
    if (!value || !dateText)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(value->trimmed());
    // No file name can hold a zero byte, but "%00" in a record would decode to one and cut the
    // path short in system calls.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(dateText->trimmed()), QLatin1String(dateFormat));
    if (!date.isValid())
        return std::nullopt;
    return TrashInfo {decodedFileName(bytes), date};
}

std::optional<TrashInfo> readTrashInfo(const QString& infoFilePath)
{
    // By bytes: the record's name holds its item's name, which need not be UTF-8. Records are read
    // for every item a Trash lists: a pipe or device standing in for one must not hold the read.
    const int fd = ::open(
        encodedFileName(infoFilePath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A record is a few lines; anything far larger is not one.
    QByteArray contents(64 * 1024 + 1, '\0');
    qsizetype total = 0;
    while (total < contents.size()) {
        const ssize_t step = ::read(fd, contents.data() + total, size_t(contents.size() - total));
        // A signal interrupted the read before it gave anything; that is no error, so it is tried
        // again.
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        total += step;
    }
    ::close(fd);
    if (total > 64 * 1024)
        return std::nullopt;
    contents.truncate(total);
    return parseTrashInfo(contents);
}

QString infoPathForItem(const QString& trashDirectory, const QString& itemName)
{
    return trashPathWithoutSlash(trashDirectory) + QStringLiteral("/info/") + itemName
        + QStringLiteral(".trashinfo");
}

// Gives an empty string when the record's path cannot be used. Relative paths are resolved against
// the volume's top folder, which is worked out from the name of the Trash folder itself.
QString originalPath(const TrashInfo& info, const QString& trashDirectory)
{
    if (info.path.startsWith(u'/'))
        return QDir::cleanPath(info.path);
    const QString trash = trashPathWithoutSlash(QDir::cleanPath(trashDirectory));
    const QString name = trash.section(u'/', -1);
    QString top;
    // The top folder is one level up from "/media/usb/.Trash-1000" but two up from
    // "/media/usb/.Trash/1000"; both give "/media/usb".
    if (name == QStringLiteral(".Trash-") + uidText())
        top = trash.section(u'/', 0, -2);
    else if (name == uidText() && trash.section(u'/', -2, -2) == u".Trash")
        top = trash.section(u'/', 0, -3);
    else
        return {}; // the home Trash keeps absolute paths only
    // For a Trash directly in the root, such as "/.Trash-1000", the section before the last slash
    // is empty.
    if (top.isEmpty())
        top = QStringLiteral("/");
    const QString resolved = QDir::cleanPath(top + u'/' + info.path);
    const QString prefix = top == u"/" ? top : top + u'/';
    // A record must not lead out of its volume: "../../etc/x" in the Trash of /media/usb resolves
    // to "/etc/x", lacks the prefix "/media/usb/" and is refused. So is a path that resolves to
    // the top folder itself.
    return resolved.startsWith(prefix) && resolved != top ? resolved : QString();
}

TrashLocation trashLocationFor(const QString& path)
{
    const QString item = trashPathWithoutSlash(QFileInfo(path).absoluteFilePath());
    const dev_t device = deviceOf(item);
    const QString home = homeTrashDirectory();
    // The folder that holds the Trash must exist before its device is asked for, since deviceOf
    // throws for a missing path.
    QDir().mkpath(QFileInfo(home).path());
    // Same device, so a plain rename can move the item. The empty top folder returned here tells
    // moveToTrash to record an absolute path.
    if (deviceOf(QFileInfo(home).path()) == device) {
        makeTrashFolders(home, false);
        return {home, QString()};
    }
    const QString top = topDirectoryOf(item, device);
    const QString base = top == u"/" ? QString() : top;
    // The shared form, when the administrator made it: a sticky folder that is no link.
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat st
    {
    };
    if (::lstat(encodedFileName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        // Any failure in the shared form is swallowed, since the per-user folder is still to be
        // tried; only when that fails as well is the volume reported as having no Trash.
        try {
            const QString own = shared + u'/' + uidText();
            makeTrashFolders(own, true);
            return {own, top};
        } catch (const SystemError&) {
            // Not usable (made by someone else, a link): the per-user form below.
        }
    }
    const QString own = base + QStringLiteral("/.Trash-") + uidText();
    try {
        makeTrashFolders(own, true);
    } catch (const SystemError& error) {
        throw unsupported(item, error.description());
    }
    return {own, top};
}

// `originalPath`, when given, decides the recorded place and the name in the Trash, while the item
// moved is still the one at `path`. Returns the item's new path.
QString moveToTrash(const QString& path, const QString& originalPath)
{
    const QString item = trashPathWithoutSlash(QFileInfo(path).absoluteFilePath());
    const QString original
        = originalPath.isEmpty() ? item : trashPathWithoutSlash(QFileInfo(originalPath).absoluteFilePath());
    const TrashLocation location = trashLocationFor(item);
    const QString& trash = location.directory;
    // On a volume the path is kept relative to its top folder, so it still holds when the volume
    // is mounted elsewhere: "/media/usb/docs/a.txt" is recorded as "docs/a.txt".
    const QString recordedPath
        = location.topDirectory.isEmpty() ? original : QDir(location.topDirectory).relativeFilePath(original);

    const QString baseName = QFileInfo(original).fileName();
    const TrashInfo info {recordedPath, QDateTime::currentDateTime()};
    const QByteArray contents = trashInfoContents(info);
    for (int attempt = 1;; ++attempt) {
        const QString name = trashNameCandidate(baseName, attempt);
        const QString infoPath = infoPathForItem(trash, name);
        try {
            // The record comes before the item: creating it as a new file claims the name, so two
            // programs trashing items of one name cannot both take it.
            FileRoutines::writeNewFile(infoPath, contents, 0600);
        } catch (const SystemError& error) {
            // The name is taken, so the next candidate is tried. Other errors, and the last
            // permitted attempt, go to the caller.
            if (error.kind() == SystemError::Kind::Exists && attempt < maximumNameAttempts)
                continue;
            throw;
        }
        const QString target = trash + QStringLiteral("/files/") + name;
        try {
            FileRoutines::renameNoReplace(item, target);
            // Must follow the rename, since it measures the folder at its place in files/.
            recordDirectorySize(target);
            return target;
        } catch (const SystemError& error) {
            ::unlink(encodedFileName(infoPath).constData());
            // An item can stand in files/ without a record. The record just written has been taken
            // back above, so no orphan is left behind, and the next name is tried.
            if (error.kind() != SystemError::Kind::Exists || attempt >= maximumNameAttempts)
                throw;
        }
    }
}

bool removeRecord(const QString& trashedItemPath)
{
    const QString item = trashPathWithoutSlash(QDir::cleanPath(trashedItemPath));
    const auto trash = trashDirectoryOf(item);
    // Only direct children of files/ have a record; something deeper inside a trashed folder has
    // none of its own.
    if (!trash || QFileInfo(item).path() != *trash + QStringLiteral("/files"))
        return false;
    struct stat st
    {
    };
    // The record stays as long as its item does.
    if (::lstat(encodedFileName(item).constData(), &st) == 0)
        return false;
    const QString record = infoPathForItem(*trash, QFileInfo(item).fileName());
    const bool removed = ::unlink(encodedFileName(record).constData()) == 0;
    // The item is gone by now, so its line in "directorysizes" would describe nothing.
    if (removed)
        rewriteDirectorySizes(*trash, encodedFileName(QFileInfo(item).fileName()), {});
    return removed;
}

// Does nothing for files and links, for items outside a Trash, for folders without a record, and
// when the folder cannot be walked to its end.
void recordDirectorySize(const QString& trashedItemPath)
{
    const QString item = trashPathWithoutSlash(QDir::cleanPath(trashedItemPath));
    const auto trash = trashDirectoryOf(item);
    if (!trash || !isRealDirectory(item))
        return;
    const QString name = item.section(u'/', -1);
    struct stat info
    {
    };
    if (::stat(encodedFileName(infoPathForItem(*trash, name)).constData(), &info) != 0)
        return;
    // Measured before rewriteDirectorySizes takes the lock, so a long walk does not keep other
    // writers waiting.
    const std::optional<quint64> size = diskUseOf(item);
    if (!size)
        return;
    const QByteArray encoded = directorySizesName(name);
    // The name is passed along with the new line, so an earlier line for the same folder is
    // replaced instead of doubled.
    rewriteDirectorySizes(*trash, encodedFileName(name),
        QByteArray::number(*size) + ' ' + QByteArray::number(qint64(info.st_mtime)) + ' ' + encoded + '\n');
}

// With a `destination` the record is not read at all, so an item whose record is lost can still be
// restored to a chosen place. Returns where the item went.
QString putBack(const QString& trashedItemPath, const QString& destination)
{
    QString target = trashPathWithoutSlash(destination);
    if (target.isEmpty()) {
        const QString item = trashPathWithoutSlash(QDir::cleanPath(trashedItemPath));
        const auto trash = trashDirectoryOf(item);
        const auto info
            = trash ? readTrashInfo(infoPathForItem(*trash, QFileInfo(item).fileName())) : std::nullopt;
        target = info ? Trash::originalPath(*info, *trash) : QString();
        // A missing or unreadable record and one whose path is refused end alike: the error names
        // the record's path.
        if (target.isEmpty())
            throw SystemError::file(
                ENOENT, infoPathForItem(trash.value_or(QString()), QFileInfo(item).fileName()), false);
    }
    // Throws when something already stands at the target, and the item and its record then both
    // stay in the Trash.
    FileRoutines::renameNoReplace(trashedItemPath, target);
    // Has to come after the rename, as removeRecord refuses while the item is still in the Trash.
    // Its result is not needed: the item is back even if the record could not be removed.
    removeRecord(trashedItemPath);
    return target;
}

} // namespace Trash
