#pragma once

#include "model/files/FileItem.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What tells one file from another on Linux: its device and inode, and its birth time where the
// file system keeps one (an inode number can be reused once a file is gone).
struct ShelfFileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    std::optional<int64_t> birthNanoseconds;

    bool operator==(const ShelfFileIdentity& other) const;
};

// The identity of the item at `path` itself (a symbolic link is not followed); none when it cannot
// be read. Blocks on the file system.
std::optional<ShelfFileIdentity> readShelfIdentity(const QString& path);

// Where a refresh looks for items that left their place, and how far: folders the event stream
// reported changed are read first, then the entries' folders and their parents, then the Trash,
// then the folders below all of these, breadth first, until a limit is reached.
struct ShelfSearchLimits
{
    int maxEntries = 50'000;
    std::chrono::milliseconds maxTime {400};
};

class ShelfEntry;
using ShelfEntryPtr = std::shared_ptr<ShelfEntry>;

// One item on the shelf. Entries are shared (the store's list, the table's rows) and compared as
// objects, never by URL. Fields are written on the interface thread only; making an entry and
// resolving one read the file system and run on a worker.
class ShelfEntry
{
public:
    enum class State { present, trashed, unreachable };

    struct Resolution
    {
        enum class Kind { moved, unchanged, unreachable, deleted };
        Kind kind = Kind::unchanged;
        // For `moved`: the item's record at its new place, and its identity there.
        FileItemPtr item;
        std::optional<ShelfFileIdentity> identity;
        // For `unchanged` local items: their tags as read now, so a new colour shows on the row.
        std::optional<DecodedTags> tags;
    };

    // What a refresh resolves, taken on the interface thread.
    struct Snapshot
    {
        ShelfEntryPtr entry;
        QUrl url;
        std::optional<ShelfFileIdentity> identity;
        QString mountPoint;
    };

    // A new entry for a file URL or a device URL: reads the item's record, tags, identity and the
    // mount point of its volume. Any thread; blocks on the file system (and the device).
    explicit ShelfEntry(const QUrl& url);
    // An entry as the store file kept it, with the record read again from `url`.
    ShelfEntry(const QUrl& url, std::optional<ShelfFileIdentity> identity, QString mountPoint, State state);

    FileItemPtr item;
    State state = State::present;
    std::optional<ShelfFileIdentity> identity;
    // The mount point of the volume that held the item when it was shelved; "/" for the root.
    QString mountPoint;
    // Refreshes in a row that found the item nowhere; the store removes it on the second.
    int missingCount = 0;

    QUrl url() const;
    // The item lies in the application's own working folder (a received or made file).
    bool isTemporary() const;
    // Applies a refresh's finding; true when the entry changed (its place, its state or its tags).
    // Interface thread.
    bool apply(const Resolution& resolution);

    // Whether the item lies in a Trash: a ".Trash" or ".Trashes" folder, a freedesktop Trash (the
    // home Trash, ".Trash-$uid", ".Trash/$uid") or the application's private Trash.
    static bool isInTrash(const QUrl& url);
    // False only when the volume once mounted at `mountPoint` (other than "/") is mounted no more.
    static bool isVolumeReachable(const QString& mountPoint);

    // Resolves many entries at once: an item whose path still holds the same file is unchanged; one
    // that is gone is looked for by its identity (a single bounded search for all of them); one
    // whose volume is gone is unreachable; the rest are deleted. `changedFolders` are the folders
    // the event stream reported. Any thread but the interface's; reads only the file system.
    static std::vector<Resolution> resolve(const std::vector<Snapshot>& snapshots,
        const QStringList& changedFolders = {}, const ShelfSearchLimits& limits = {});
};
