/*
 * Makes the working folders, checks that they belong to this user, and clears the temporary ones.
 * The checks and removals go through lstat-based tests, so a link put in a folder's place is
 * refused and not followed. The folders are tested again before they are emptied or removed, since
 * they may have been replaced since prepareWorkingFolders made them. No state is kept here:
 * callers hold the returned paths and pass them back.
 */
#include "app/AppFolders.h"

#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat describes a link itself, so a link to a folder fails the S_ISDIR test. The mask compares
// the nine permission bits only: 0700 passes as private, 0750 does not. Without requirePrivate the
// type and owner alone decide.
bool isOwnFolder(const QString& path, bool requirePrivate)
{
    struct stat attributes
    {
    };
    if (::lstat(encodedFileName(path).constData(), &attributes) != 0)
        return false;
    if (!S_ISDIR(attributes.st_mode) || attributes.st_uid != ::geteuid())
        return false;
    return !requirePrivate || (attributes.st_mode & 0777) == 0700;
}

// A folder of the support folder: made 0700 when missing, kept when it is ours already.
std::optional<QString> supportSubfolder(const QString& supportFolder, const QString& name)
{
    const QString path = supportFolder + u'/' + name;
    if (::mkdir(encodedFileName(path).constData(), 0700) == 0)
        return path;
    // errno still holds mkdir's result here, so no call may come between. Trying mkdir first
    // leaves no gap between a test for existence and the making.
    if (errno == EEXIST && isOwnFolder(path, false))
        return path;
    writeDiagnostic(
        QStringLiteral("AppFolders.supportSubfolder: “%1” is not a folder of this user; it is not used.")
            .arg(path));
    return std::nullopt;
}

void removeContents(const QString& folder)
{
    // The folder itself must still be ours: never empty what a link or another user put there.
    if (!isOwnPrivateFolder(folder))
        return;
    // By the names' own bytes: a copy whose name is not UTF-8 goes too.
    std::vector<DirectoryEntry> entries;
    try {
        entries = DirectoryEnumerator(folder, DirectoryEnumerator::Option::NamesOnly).readAll();
    } catch (const SystemError&) {
        return;
    }
    // The names were all read beforehand, so removing does not disturb the enumeration. Each entry
    // has its own try: one that cannot be removed does not keep the rest.
    for (const DirectoryEntry& entry : entries) {
        try {
            FileRoutines::removeTree(folder + u'/' + entry.fileName());
        } catch (const SystemError&) { }
    }
}

void removeTemporaryItems(const QList<QUrl>& items)
{
    for (const QUrl& url : items) {
        if (!url.isLocalFile())
            continue;
        try {
            FileRoutines::removeTree(localFilePath(url));
        } catch (const SystemError&) { }
    }
}

} // namespace

bool isOwnPrivateFolder(const QString& path)
{
    return isOwnFolder(path, true);
}

QString runtimeFolderForTemporaries()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isOwnFolder(runtime, true))
        return runtime;
    return QDir::tempPath();
}

WorkingFolderPaths prepareWorkingFolders(const QString& supportFolder, const QString& runtimeFolder)
{
    WorkingFolderPaths folders;
    QDir().mkpath(supportFolder);
    folders.privateTrash = supportSubfolder(supportFolder, QStringLiteral("Trash"));
    // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
    // buffer and is read back afterwards.
    QByteArray pattern = encodedFileName(runtimeFolder + QStringLiteral("/Arvenzo-XXXXXX"));
    if (::mkdtemp(pattern.data()) != nullptr) {
        const QString made = decodedFileName(pattern);
        if (isOwnPrivateFolder(made))
            folders.temporary = made;
    }
    folders.favorites = supportSubfolder(supportFolder, QStringLiteral("Favorites"));
    return folders;
}

void cleanTemporaryFolders(const std::optional<QString>& temporaryFolder, const QList<QUrl>& temporaryItems)
{
    if (temporaryFolder)
        removeContents(*temporaryFolder);
    removeTemporaryItems(temporaryItems);
}

void removeItemsAtQuit(const std::optional<QString>& temporaryFolder, const QList<QUrl>& temporaryItems)
{
    cleanTemporaryFolders(temporaryFolder, temporaryItems);
    // rmdir takes only an empty folder, so one with something left in it stays.
    if (temporaryFolder && isOwnPrivateFolder(*temporaryFolder))
        ::rmdir(encodedFileName(*temporaryFolder).constData());
}

QList<QUrl> prunedFavoritesOrder(const QList<QUrl>& order)
{
    QList<QUrl> kept;
    for (const QUrl& url : order) {
        struct stat attributes
        {
        };
        if (url.isLocalFile() && ::lstat(encodedFileName(localFilePath(url)).constData(), &attributes) == 0)
            kept << url;
    }
    return kept;
}
