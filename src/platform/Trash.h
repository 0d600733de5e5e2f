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

// Moves the item at `path` (a link as a link) into the Trash of its file system, the home Trash
// when it shares home's, with its record, and gives its place in the Trash. The record is written
// first and withdrawn when the move fails; nothing in the Trash is replaced. `originalPath` is the
// place the record names when it differs from `path` (an item that was just swapped out of it).
// Throws SystemError.
QString moveToTrash(const QString& path, const QString& originalPath = {});

} // namespace Trash
