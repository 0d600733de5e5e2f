#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Writes items at relative paths inside one folder, never outside it, whatever the paths say: every
// step below the folder is resolved beneath it without following any symbolic link, so an absolute
// path, "..", or a link written earlier cannot lead a write elsewhere. Made for unpacking archives,
// whose entry paths come from strangers. Modes lose their set-user-ID, set-group-ID and sticky bits.
// Failures throw SystemError. Any thread; one object is used by one thread at a time.
class ConfinedFolder
{
public:
    // Opens an existing folder (a symbolic link is refused).
    explicit ConfinedFolder(const QString& path);

    // The entry path made relative and plain ("./a//b/" gives "a/b"); none when it is empty or
    // absolute, or when a component is "..". Pure.
    static std::optional<QByteArray> confinedPath(const QByteArray& entryPath);
    // Whether the entry path names the folder itself ("./", "."): nothing to write, and no refusal
    // either. Pure.
    static bool namesFolderItself(const QByteArray& entryPath);

    // Each call takes a path that confinedPath has accepted; missing folders on the way are made.
    // A folder's mode and time are applied by finishFolders, once nothing more goes into it.
    void makeFolder(const QByteArray& path, unsigned mode, std::optional<FileTime> modified);
    // A new file open for writing; an item of that name written earlier (not a folder) is replaced.
    FileDescriptor createFile(const QByteArray& path);
    // Gives a written file its mode and time.
    void finishFile(int fd, const QByteArray& path, unsigned mode, std::optional<FileTime> modified);

    // A file written under a hidden name in the folder of `path`, so that no partial file ever
    // carries the entry's name: placeFile gives it its mode, time and name (replacing an item of
    // that name written earlier, not a folder); discardFile removes it. In a folder that writes in
    // place, a name not taken yet is written directly (no rename), and discardFile removes it.
    struct PendingFile
    {
        FileDescriptor fd;
        QByteArray path;
        QByteArray hiddenName;
        bool inPlace = false;
    };
    // For a private folder nobody sees before it is complete.
    void setWritesInPlace(bool inPlace) { m_writesInPlace = inPlace; }
    PendingFile createPendingFile(const QByteArray& path);
    void placeFile(PendingFile& file, unsigned mode, std::optional<FileTime> modified);
    void discardFile(PendingFile& file) noexcept;

    // Whether a link at `path` pointing at `target` stays inside the folder: a relative target whose
    // leading ".." pieces never climb above the folder, read from the link's own folder, and with no
    // ".." after a name. Pure.
    static bool linkStaysInside(const QByteArray& path, const QByteArray& target);
    void makeSymbolicLink(const QByteArray& path, const QByteArray& target, std::optional<FileTime> modified);
    // A second name for an item already written here.
    void makeHardLink(const QByteArray& path, const QByteArray& existing);
    // Applies the folders' modes (always readable, writable and searchable by their owner) and times,
    // deepest first.
    void finishFolders();

    const QString& path() const { return m_path; }

private:
    // The open folder that holds `path`, made on the way where missing, and the last name.
    FileDescriptor parentOf(const QByteArray& path, QByteArray* name);
    // Removes an item of that name that is not a folder, so a later entry takes its place.
    void clearName(int parent, const QByteArray& name, const QByteArray& path);
    QString describe(const QByteArray& path) const;
    // Fails for an error of setting a mode or time, unless it says the volume keeps none (a share):
    // the bytes are there, and the log says so once for the folder.
    void modeOrTimeRefused(int error, const QByteArray& path);

    struct FolderRecord
    {
        QByteArray path;
        unsigned mode;
        std::optional<FileTime> modified;
    };

    QString m_path;
    FileDescriptor m_root;
    std::vector<FolderRecord> m_folders;
    // The folder the last entry went into, opened the same way: entries of one folder come in a row,
    // and nothing here ever removes or replaces a folder, so it stays the one the walk found.
    QByteArray m_lastParentPath;
    FileDescriptor m_lastParent;
    bool m_writesInPlace = false;
    bool m_toldNotKept = false;
};
