#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Places the user sees as one folder that are several on disk, and the Trash.
//
// The user's Trash is the home Trash's "files" folder ($XDG_DATA_HOME/Trash/files). Listing it also
// lists the application's private Trash, the cloud-drive and cloud-storage Trash folders and this
// user's Trash folders on the other mounted volumes.

enum class ListingOption {
    None = 0,
    // Leaves out names starting with "." and names the folder's ".hidden" file lists.
    SkipsHiddenFiles = 1,
};

// The path of the user's Trash ("files" folder), cleaned, without a trailing "/".
QString userTrashPath();

// The folder's entries, then the entries of the folders merged into it: for the user's Trash every
// folder of trashLocations(); with the setting "containersInICloud" on, "/System/Applications" into
// "/Applications" (and its Utilities), and the container document folders plus the cloud Desktop
// and Documents into the cloud drive folder. Not sorted. Throws SystemError when the folder itself
// (or a merged application or container listing) cannot be read; a Trash that cannot be read is
// skipped. Any thread.
QList<QUrl> contentsOfDirectoryMerged(const QUrl& folder, ListingOption options = ListingOption::None);

// Whether a URL or local path names the user's Trash itself (its "files" folder), however it is
// spelled.
bool isUserTrashURL(const QUrl& url);
bool isUserTrashPath(const QString& path);
// What the Trash is called wherever it is shown, rather than its "files" folder's name.
QString trashDisplayName();

// What a freedesktop Trash's record says of an item lying directly in its "files" folder.
struct TrashRecord
{
    QDateTime deletionDate;
    // Absolute: a volume Trash's relative path resolved against the volume's top folder.
    QString originalPath;
};
// None for an item lying anywhere else, and for one whose record is missing, unreadable or names a
// place outside its volume. Items directly in the private trash answer from the records kept beside
// it. Reads one small file: any thread but the interface's.
std::optional<TrashRecord> trashRecordOfItem(const QString& path);

// The private trash keeps a freedesktop record of each item (where it came from, when) in a folder
// beside it, "<private trash> Info", as "<name>.trashinfo" with the absolute original path. Writes the
// record of `trashedItemPath`, an item now directly in the private trash, replacing a stale one of its
// name. Throws SystemError. Any thread but the interface's.
void writePrivateTrashRecord(const QString& trashedItemPath, const QString& originalPath);
// Removes the record of an item that lay directly in a Trash's "files" folder or in the private trash,
// once the item has left it; false when there is none. Any other path is left alone. Any thread.
bool removeTrashRecord(const QString& trashedItemPath);

// The Trash folders merged into the user's Trash, which is not among them: the private Trash, the
// cloud-drive Trash folders, each cloud-storage provider's ".Trash", and this user's Trash "files"
// folders on the mounted volumes. Only those that exist as folders. Any thread.
QList<QUrl> trashLocations();

// Whether a standardized path is one of the merged Trash folders or an item directly in one. Any
// thread.
bool trashFolderPathMatch(const QString& path);

// Linux has no privacy grant for the Trash: the user's own rights decide, so this is always true.
bool hasFullDiskAccess();
// Answers hasFullDiskAccess(); when it were false the prompt would be queued on the main thread.
bool ensureFullDiskAccessForTrash(std::function<void()> onDecline = {});
// The alert that ensureFullDiskAccessForTrash queues; the interface installs it (the models show no
// alerts themselves).
using FullDiskAccessPrompt = std::function<void(std::function<void()> onDecline)>;
void setFullDiskAccessPrompt(FullDiskAccessPrompt prompt);
