#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A folder's entries read on a thread of their own from the moment its path is known, for the read
// of that folder that comes a little later (the first window's at start): that read then finds the
// names read, or being read, instead of listing the folder from its own start.
class DirectoryReadAhead
{
public:
    // Starts reading the entries of the folder at `path` (absolute and clean), noting from before
    // the first entry is read any entry that comes, goes or is renamed there. One read ahead at a
    // time: a start replaces the one before; one nobody takes is dropped after a few seconds. Any
    // thread.
    // `noted`, when given, picks the names of entries that `holdsAny` counts beside folders and links.
    // The read the launcher handed over (HandedFolderRead), when it read that folder, is read on
    // from where it is instead.
    static void start(const QString& path, std::function<bool(QByteArrayView name)> noted = {});
    // Takes the read the launcher handed over from the environment, which then no longer names it,
    // for the next `start`; `dropHandedRead` lets it go unread. Before any other thread starts.
    static void takeHandedRead();
    static void dropHandedRead();
    // The entries read ahead of `path`, once: when a start named it, the folder opened and no entry
    // came, went or was renamed since that start. A caller that watches the folder from before this
    // call then misses no change. None otherwise. May wait for the read to begin: not on the
    // interface thread.
    static std::unique_ptr<DirectoryReadAhead> take(const QString& path);
    // The names of the subfolders of `path` (not links to folders) from its read ahead, taken or
    // not: once the read is at its end, when it read every entry, each told its type and no entry
    // came, went or was renamed since its start. A caller that watches the folder from before this
    // call then misses no subfolder. None otherwise. Waits for the read: not on the interface
    // thread.
    static std::optional<std::vector<QByteArray>> subfolderNames(const QString& path);
    // Whether the read ahead of `path`, taken or not, saw a folder, a link or an entry whose name
    // its start's `noted` picked, as `subfolderNames` tells and waiting as it does. None too when
    // the start was given no `noted`.
    static std::optional<bool> holdsAny(const QString& path);
    // How many entries the read ahead of `path` found, taken or not, once it read the folder to its
    // end: a hint of the folder's size, not a listing (entries may have come or gone since). None
    // while it reads, after an error, and for another folder. Does not wait. Any thread.
    static std::optional<qsizetype> entryCount(const QString& path);
    // Waits until the folder of the read ahead, if any, is read to its end. Any thread.
    static void waitUntilRead();

    ~DirectoryReadAhead();
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // The open folder, for the *At calls.
    int fd() const;
    // The next batch of entries, as DirectoryEnumerator::nextBatch gives them, empty at the end;
    // waits while it is read. Throws the read's SystemError.
    std::vector<DirectoryEntry> nextBatch();

    struct State;

private:
    explicit DirectoryReadAhead(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
