#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Where the desktop keeps deleted items, after the freedesktop.org Trash specification: the home
// Trash under $XDG_DATA_HOME, and on other volumes "$topdir/.Trash/$uid" (inside a shared folder
// that is sticky and no symbolic link) or "$topdir/.Trash-$uid". Each Trash keeps its items in
// "files" and one record per item, "info/<name>.trashinfo", with the original path and the time of
// deletion. Any thread.
namespace Trash {

// $XDG_DATA_HOME/Trash.
QString homeTrashDirectory();
// The folder holding the home Trash's items.
QString homeTrashFilesPath();

// The Trash folders that exist for this user on the volume mounted at `topDirectory`, the shared
// form first. A shared ".Trash" that is a symbolic link or not sticky is never used.
QStringList volumeTrashDirectories(const QString& topDirectory);
// The "files" folders of those Trash folders, for every volume in `topDirectories`, in that order.
QStringList volumeTrashFilesPaths(const QStringList& topDirectories);

// The Trash folder a path lies in when it is a Trash's "files" folder or inside one, else none.
std::optional<QString> trashDirectoryOf(const QString& path);

// One ".trashinfo" record.
struct TrashInfo
{
    // As stored: absolute for the home Trash, relative to the volume's top folder for the others.
    QString path;
    // Local time, to the second.
    QDateTime deletionDate;
};

// The record's text: the "[Trash Info]" group, the path percent-encoded ("/" kept) and the date as
// "YYYY-MM-DDThh:mm:ss".
QByteArray trashInfoContents(const TrashInfo& info);
// None when the text has no "[Trash Info]" group, no Path or no valid DeletionDate; keys of other
// groups are ignored.
std::optional<TrashInfo> parseTrashInfo(const QByteArray& contents);
// Reads and parses a record file; none when it cannot be read or parsed.
std::optional<TrashInfo> readTrashInfo(const QString& infoFilePath);

// "<trash>/info/<name>.trashinfo" for an item "<trash>/files/<name>".
QString infoPathForItem(const QString& trashDirectory, const QString& itemName);

// Where an item came from: the record's path, resolved against the top folder of the volume whose
// Trash holds it when it is relative. Empty when the resolved path would leave that folder.
QString originalPath(const TrashInfo& info, const QString& trashDirectory);

// The Trash an item goes to: the home Trash when the item shares its file system, else on the
// item's volume "$topdir/.Trash/$uid" (inside a sticky ".Trash" that is no link) or
// "$topdir/.Trash-$uid", made when missing; each must be a real folder of this user that no one else
// may write to. `topDirectory` is empty for the home Trash (whose records hold absolute paths).
struct TrashLocation
{
    QString directory;
    QString topDirectory;
};
// Throws SystemError; a volume without a usable Trash is FeatureUnsupported (Kind::Unsupported).
TrashLocation trashLocationFor(const QString& path);

// Moves the item at `path` (a link as a link) into its Trash with a record, and gives its place in
// the Trash. The record is made first (O_EXCL) and withdrawn when the move fails; nothing in the
// Trash is replaced (a taken name gets a number). `originalPath` is the place the record names when
// it differs from `path` (an item that was just swapped out of it). Throws SystemError.
QString moveToTrash(const QString& path, const QString& originalPath = {});

// Removes the record of an item that lies directly in a Trash's "files" folder, once the item has
// left it; false when there is none. Any other path is left alone.
bool removeRecord(const QString& trashedItemPath);

// Adds a folder in the Trash to the Trash's "directorysizes" (its disk use, its record's time and its
// name, one line each), which other programs read for the Trash's size. Files have no line.
// Failures are passed over: the file is only a cache.
void recordDirectorySize(const QString& trashedItemPath);

// Moves an item out of the Trash, within its file system, never over an existing item, and removes
// its record. The destination is the record's original place when `destination` is empty. Gives
// where the item went. Throws SystemError (Kind::Unsupported across file systems).
QString putBack(const QString& trashedItemPath, const QString& destination = {});

} // namespace Trash
