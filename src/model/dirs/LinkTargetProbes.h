#pragma once

#include "platform/FileSystem.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

// A symbolic link can lead into a share whose server is gone, where any look at the target hangs. The
// sidebar looks at link targets on named volumes only through a probe bounded by a time limit, and
// remembers targets whose probe did not come back.

// Targets whose probe did not answer within the limit; a target leaves the set when its stuck probe
// finally returns. Any thread, under `lock`.
struct DeadLinkTargets
{
    std::mutex lock;
    QSet<QString> paths;
};
DeadLinkTargets& deadLinkTargets();

// The absolute path a link leads to, worked out from its text alone: a relative target is taken from
// the link's folder, "." and ".." are resolved by name. None when the link cannot be read or is empty.
// Any thread.
std::optional<QString> symlinkTargetPath(const QString& linkPath);

// Whether the target of the link at `linkPath` answers. True for a link that cannot be read or whose
// target lies on no named volume; for one on a named volume, a probe that holds the caller at most
// about 2 s. Any thread but the GUI thread.
bool symlinkTargetIsReachable(const QString& linkPath);

// The bounded probe of the target `target` of the link `linkPath`, with `query` as the look at the
// target (a status query that follows links): false at once for a volume that does not answer or a
// target in the dead set; otherwise `query` runs on a thread of its own while the caller waits at most
// 2 s. A query still running then puts the target into the dead set; when it returns, the target
// leaves the set, and the sidebar lists the link's folder again. Any thread but the GUI thread.
bool probeLinkTarget(
    const QString& linkPath, const QString& target, const std::function<void(const QString&)>& query);

struct FolderChildren
{
    bool hasChildren = false;
    bool openFailed = false;
    // False when the entries looked at were too many to tell: the folder is then not known to hold
    // none.
    bool known = true;
};

// Whether the folder at `folder` (a URL ending in "/") holds a folder, an archive or a link to a
// folder: it stops at the first folder or archive and looks at links only after every entry was read.
// Past `entryLimit` entries without a folder or an archive it stops, not known. A URL without the
// trailing "/" is no folder: (false, false) without a look at the disk. Blocks on the file system:
// not on the GUI thread.
FolderChildren folderHasChildren(const QUrl& folder, qsizetype entryLimit = -1);

// A window's read of a folder answers `folderHasChildren` for it past the folder's first few thousand
// entries, so that the sidebar does not read a large folder being shown a second time: while the
// read runs the question waits for it (at most about 2 s), and its answer stands while the folder's
// modification time is the one taken before the read. One read at a time, the newest. Begun without a look at
// the disk, on any thread; the folder at `path` (absolute, as `localFilePath` gives it).
quint64 beginFolderChildrenRead(const QString& path);
// Ends the read `read` began; `modified` was taken before its entries were read. An answer of none
// (a read that failed, or whose links would have to be followed) leaves the question to a look.
void endFolderChildrenRead(quint64 read, std::optional<FileTime> modified, std::optional<bool> holdsChildren);

// Reads the folder at `path` (absolute and clean) ahead of the window that shows it first, noting
// on the way whether it holds anything that `folderHasChildren` would look for: a large folder of
// plain files is then not read a second time for the sidebar's arrow. Any thread.
void readFolderAhead(const QString& path);
