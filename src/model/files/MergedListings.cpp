/*
 * Lists a folder together with the folders shown as part of it, and finds, recognizes and keeps
 * records for the Trash folders behind the user's Trash. A listing of the Trash takes its extra
 * folders from trashLocations(), which looks at the disk, while trashFolderPathMatch() answers the
 * matching question for a single path. Records of private-trash items are handled here; those of
 * other Trash folders go through the Trash functions. Paths are compared as text, so they have to
 * be cleaned first. Failures of optional folders are swallowed, and those of the requested folder
 * reach the caller.
 */
#include "model/files/MergedListings.h"

#include "model/files/FileResourceValues.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder Home stands for (the setting "homePath", else the user's home folder).
QString homeDir()
{
    const QString path = Preferences::shared().homePath();
    return standardizedPath(path.isEmpty() ? QDir::homePath() : path);
}

// Both paths are worked out on the first call and then kept, so a later change of "homePath" does
// not move them.
const std::array<QString, 2>& iCloudTrashPaths()
{
    // Never destroyed: background listings may read it while the program exits.
    static const std::array<QString, 2>& paths = *new std::array<QString, 2> {
        standardizedPath(homeDir() + QStringLiteral("/Library/Mobile Documents/.Trash")),
        standardizedPath(homeDir() + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs/.Trash"))};
    return paths;
}

// Built on the real home folder, not on the setting "homePath" that homeDir() prefers.
const QString& cloudStorageRootPath()
{
    static const QString& path
        = *new QString(standardizedPath(QDir::homePath() + QStringLiteral("/Library/CloudStorage")));
    return path;
}

// Set at launch; until then there is no private Trash to merge.
std::optional<QString> privateTrashPath()
{
    const std::optional<QUrl> url = workingFolders().privateTrashFolderURL();
    if (!url)
        return std::nullopt;
    return standardizedPath(localFilePath(*url));
}

// Any failure to examine the path, not just a missing file, answers false, so callers need no
// handler of their own. By default a link to a folder counts as a folder.
bool isDirectory(const QString& path, bool followLinks = true)
{
    try {
        return statAttributes(path, followLinks).isDirectory();
    } catch (const SystemError&) {
        return false;
    }
}

// Looks at the entry itself and not at a link's target, so a dangling link still exists.
bool exists(const QString& path)
{
    try {
        statAttributes(path, false);
        return true;
    } catch (const SystemError&) {
        return false;
    }
}

// The system file browser's own switches: the desktop has none, so each keeps its default, off.
bool systemBrowserFlag(const char* key)
{
    Q_UNUSED(key);
    return false;
}

// The root already ends in "/": "/" and "bin" give "/bin", not "//bin".
QString childPath(const QString& folder, const QString& name)
{
    return folder == u"/" ? folder + name : folder + u'/' + name;
}

// One level only, in the order the enumerator delivers. The folder's list of hidden names is read
// only when hidden files are to be skipped. A SystemError passes to the caller.
QList<QUrl> shallowListing(const QString& folder, ListingOption options)
{
    DirectoryEnumerator enumerator(folder);
    const std::vector<DirectoryEntry> entries = enumerator.readAll();
    const bool skipHidden = options == ListingOption::SkipsHiddenFiles;
    const QSet<QString> hiddenNames = skipHidden ? hiddenNamesOfFolder(folder) : QSet<QString>();
    QList<QUrl> urls;
    urls.reserve(qsizetype(entries.size()));
    for (const DirectoryEntry& entry : entries) {
        const QString name = entry.fileName();
        if (skipHidden && (name.startsWith(u'.') || hiddenNames.contains(name)))
            continue;
        urls.append(localFileURL(childPath(folder, name)));
    }
    return urls;
}

// The listing is complete before anything is appended, so a folder that fails halfway adds nothing
// to `into`.
void appendListingOrSkip(QList<QUrl>& into, const QString& folder, ListingOption options)
{
    try {
        into.append(shallowListing(folder, options));
    } catch (const SystemError&) {
        // A Trash that is gone or cannot be read is simply not merged.
    }
}

// True for the folder itself too; callers wanting only its items must exclude it. With folder
// "/a/T", "/a/T" and "/a/T/x" match, while "/a/T/x/y" is too deep and "/a/Tx" fails on the "/"
// that ends the prefix.
bool isItemDirectlyIn(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder + u'/';
    return path.startsWith(prefix) && !path.mid(prefix.size()).contains(u'/');
}

} // namespace

QString userTrashPath()
{
    // Read each time, as the Trash's other functions read it: the data folder is the environment's.
    return standardizedPath(Trash::homeTrashFilesPath());
}

bool isUserTrashURL(const QUrl& url)
{
    // The scheme is checked first, so a remote URL whose path happens to equal the Trash's does
    // not match.
    return url.isLocalFile() && isUserTrashPath(localFilePath(url));
}

bool isUserTrashPath(const QString& path)
{
    return standardizedPath(path) == userTrashPath();
}

QString trashDisplayName()
{
    return QCoreApplication::translate("Trash", "Trash");
}

namespace {

// Where the private trash keeps the record of an item directly in it; none for any other path.
std::optional<QString> privateTrashRecordPath(const QString& trashedItemPath)
{
    const std::optional<QString> privateTrash = privateTrashPath();
    const QString clean = QDir::cleanPath(trashedItemPath);
    // isItemDirectlyIn() accepts the folder itself, but the private trash has no record of its
    // own, hence the separate comparison.
    if (!privateTrash || clean == *privateTrash || !isItemDirectlyIn(clean, *privateTrash))
        return std::nullopt;
    // An item "/h/P/a.txt" in a private trash "/h/P" has its record at "/h/P
    // Info/a.txt.trashinfo". The folder lies beside the trash, so records never show up in its
    // listing.
    return *privateTrash + QStringLiteral(" Info/") + clean.section(u'/', -1) + QStringLiteral(".trashinfo");
}

} // namespace

void writePrivateTrashRecord(const QString& trashedItemPath, const QString& originalPath)
{
    const std::optional<QString> record = privateTrashRecordPath(trashedItemPath);
    // Refused before anything is written: the path is not that of an item directly in the private
    // trash, or no private trash is set.
    if (!record)
        throw SystemError::file(EINVAL, trashedItemPath, true);
    const QString folder = QFileInfo(*record).path();
    // Creates only the last folder of the path, open to its owner alone. One that already exists
    // is the normal case after the first record.
    if (::mkdir(encodedFileName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError::file(errno, folder, true);
    // A record of an item of this name that left the private trash some other way is stale.
    ::unlink(encodedFileName(*record).constData());
    FileRoutines::writeNewFile(*record,
        Trash::trashInfoContents({QDir::cleanPath(originalPath), QDateTime::currentDateTime()}), 0600);
}

bool removeTrashRecord(const QString& trashedItemPath)
{
    // The freedesktop Trash gets the first try; the private trash is considered only if nothing
    // was removed there.
    if (Trash::removeRecord(trashedItemPath))
        return true;
    const std::optional<QString> record = privateTrashRecordPath(trashedItemPath);
    // The record stays as long as its item does.
    if (!record || exists(QDir::cleanPath(trashedItemPath)))
        return false;
    // A record that was never written makes unlink fail, which gives the false promised for that
    // case.
    return ::unlink(encodedFileName(*record).constData()) == 0;
}

std::optional<TrashRecord> trashRecordOfItem(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A path in the private trash is settled in this branch: if its record is unusable the answer
    // is none, without trying the volume Trashes.
    if (const std::optional<QString> record = privateTrashRecordPath(clean)) {
        const std::optional<Trash::TrashInfo> info = Trash::readTrashInfo(*record);
        // The private trash has no volume top folder to resolve a relative path against, so only
        // an absolute one is accepted.
        if (!info || !QDir::isAbsolutePath(info->path))
            return std::nullopt;
        return TrashRecord {info->deletionDate, QDir::cleanPath(info->path)};
    }
    const std::optional<QString> trash = Trash::trashDirectoryOf(clean);
    if (!trash)
        return std::nullopt;
    const qsizetype slash = clean.lastIndexOf(u'/');
    // Records exist for top-level items only. For "<trash>/files/a/b" the parent is
    // "<trash>/files/a", which differs from "<trash>/files", so the answer is none.
    if (slash < 0 || clean.left(slash) != QDir::cleanPath(*trash + QStringLiteral("/files")))
        return std::nullopt;
    const std::optional<Trash::TrashInfo> info
        = Trash::readTrashInfo(Trash::infoPathForItem(*trash, clean.mid(slash + 1)));
    if (!info)
        return std::nullopt;
    const QString original = Trash::originalPath(*info, *trash);
    if (original.isEmpty())
        return std::nullopt;
    return TrashRecord {info->deletionDate, original};
}

QList<QUrl> contentsOfDirectoryMerged(const QUrl& folder, ListingOption options)
{
    const QString path = standardizedPath(localFilePath(folder));
    // This branch returns before the setting "containersInICloud" is read, so the Trash is merged
    // whatever its value.
    if (path == userTrashPath()) {
        QList<QUrl> list;
        try {
            list = shallowListing(path, options);
        } catch (const SystemError& error) {
            // A Trash never used has no folder yet: it is an empty Trash, not an error.
            if (error.posixCode() != ENOENT)
                throw;
        }
        // Runs even when the home Trash has no folder yet, so items in the other Trashes still
        // appear.
        for (const QUrl& location : trashLocations())
            appendListingOrSkip(list, localFilePath(location), options);
        return list;
    }

    QList<QUrl> list = shallowListing(path, options);
    if (!Preferences::shared().containersInICloud())
        return list;

    if (path == u"/Applications") {
        // The system's Utilities folder is left out of "/Applications"; its entries are merged one
        // level down, when "/Applications/Utilities" itself is listed.
        const QString utilities = QStringLiteral("/System/Applications/Utilities");
        for (const QUrl& url : shallowListing(QStringLiteral("/System/Applications"), options)) {
            if (localFilePath(url) != utilities)
                list.append(url);
        }
    } else if (path == u"/Applications/Utilities") {
        list.append(shallowListing(QStringLiteral("/System/Applications/Utilities"), options));
    }

    const QString mobileDocuments = homeDir() + QStringLiteral("/Library/Mobile Documents");
    const QString cloudDrive = mobileDocuments + QStringLiteral("/com~apple~CloudDocs");
    if (path == cloudDrive) {
        // Listed without the caller's options: these folders are only searched for a "Documents"
        // folder and are not shown themselves.
        for (const QUrl& container : shallowListing(mobileDocuments, ListingOption::None)) {
            const QString containerPath = localFilePath(container);
            // The drive is itself one of the containers, and its entries are already in the list.
            if (containerPath == cloudDrive)
                continue;
            const QString documents = containerPath + QStringLiteral("/Documents");
            if (isDirectory(documents))
                list.append(localFileURL(documents));
        }
        static const std::array<std::pair<const char*, const char*>, 2> finderFolders {
            std::pair {"FXICloudDriveDesktop", "Desktop"}, std::pair {"FXICloudDriveDocuments", "Documents"}};
        for (const auto& [key, name] : finderFolders) {
            if (!systemBrowserFlag(key))
                continue;
            const QString home = homeDir() + u'/' + QLatin1String(name);
            if (isDirectory(home) && !exists(path + u'/' + QLatin1String(name)))
                list.append(localFileURL(home));
        }
    }
    return list;
}

// The order found here, private, cloud drive, providers, then volumes, is the order in which
// contentsOfDirectoryMerged() appends their items.
QList<QUrl> trashLocations()
{
    QList<QUrl> locations;
    if (const std::optional<QString> privateTrash = privateTrashPath();
        privateTrash && isDirectory(*privateTrash))
        locations.append(localFileURL(*privateTrash));
    for (const QString& path : iCloudTrashPaths()) {
        if (isDirectory(path))
            locations.append(localFileURL(path));
    }
    try {
        // A missing root throws and ends only this step; the locations gathered above are kept.
        for (const QUrl& provider : shallowListing(cloudStorageRootPath(), ListingOption::None)) {
            const QString trash = localFilePath(provider) + QStringLiteral("/.Trash");
            if (isDirectory(trash))
                locations.append(localFileURL(trash));
        }
    } catch (const SystemError&) {
        // No cloud-storage providers.
    }
    // The other volumes' Trash folders; the home Trash is the folder being listed.
    // The table is read here rather than through the shared watcher, which lives on the main thread.
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    QStringList tops;
    // If the mount table cannot be opened the list is empty, and no volume Trash is added.
    const std::vector<MountEntry> mounts = mountInfo.open(QIODevice::ReadOnly)
        ? Volumes::parseMountInfo(mountInfo.readAll())
        : std::vector<MountEntry>();
    for (const MountEntry& mount : mounts) {
        if (!Volumes::isPseudoFileSystem(mount.fileSystemType)
            && !Volumes::isNetworkFileSystem(mount.fileSystemType))
            tops.append(mount.mountPoint);
    }
    // Several mounts can share one mount point, and each repeat would list that volume's Trash
    // again.
    tops.removeDuplicates();
    const QString home = userTrashPath();
    for (const QString& files : Trash::volumeTrashFilesPaths(tops)) {
        // The home Trash may turn up among the volumes' folders; adding it would show its items
        // twice.
        if (standardizedPath(files) != home)
            locations.append(localFileURL(files));
    }
    return locations;
}

// The private, cloud and provider checks compare text only and do not ask whether the folder
// exists. The user's own Trash is kept out of the volume check below.
bool trashFolderPathMatch(const QString& path)
{
    if (const std::optional<QString> privateTrash = privateTrashPath();
        privateTrash && isItemDirectlyIn(path, *privateTrash))
        return true;
    for (const QString& trash : iCloudTrashPaths()) {
        if (isItemDirectlyIn(path, trash))
            return true;
    }
    const QString providers = cloudStorageRootPath() + u'/';
    if (path.startsWith(providers)) {
        const QStringList pieces = path.mid(providers.size()).split(u'/', Qt::SkipEmptyParts);
        // Below the root, "P/.Trash" has two pieces and "P/.Trash/a" three, and both match.
        // "P/.Trash/a/b" has four and lies too deep.
        if ((pieces.size() == 2 || pieces.size() == 3) && pieces.at(1) == u".Trash")
            return true;
    }
    // A volume's Trash "files" folder or an item directly in it.
    if (const std::optional<QString> trash = Trash::trashDirectoryOf(path)) {
        const QString files = *trash + QStringLiteral("/files");
        if (files != userTrashPath() && isItemDirectlyIn(path, files))
            return true;
    }
    return false;
}

bool hasFullDiskAccess()
{
    return true;
}

namespace {

// Nothing locks the hook. The queued call reads it on the application object's thread, so it
// should be set on that thread too.
FullDiskAccessPrompt& fullDiskAccessPromptHook()
{
    static FullDiskAccessPrompt prompt;
    return prompt;
}

} // namespace

void setFullDiskAccessPrompt(FullDiskAccessPrompt prompt)
{
    fullDiskAccessPromptHook() = std::move(prompt);
}

// Returns at once without waiting for an answer. `onDecline` is not called here but handed to the
// prompt; with no prompt installed it is dropped.
bool ensureFullDiskAccessForTrash(std::function<void()> onDecline)
{
    const bool ok = hasFullDiskAccess();
    if (!ok) {
        QMetaObject::invokeMethod(
            qApp,
            [onDecline = std::move(onDecline)] {
                if (fullDiskAccessPromptHook())
                    fullDiskAccessPromptHook()(onDecline);
            },
            Qt::QueuedConnection);
    }
    return ok;
}
