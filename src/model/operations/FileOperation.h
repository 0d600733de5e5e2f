#pragma once

#include "model/files/FileItem.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/ImageTransform.h"
#include "model/operations/OperationRun.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class States;

// One user-level file operation bound to a window: its entries, each of which starts the work of its
// family (CopyMoveWork, TrashWork, CreateWork, RenameWork, ArchiveWork, DeviceTransferWork,
// ImageEditWork) on the operation's run.
//
// An entry runs on the main thread, opens the progress display and returns at once; the work runs
// on threads of its own. Questions go through the fields of `operationProgress`: the working thread
// raises a question flag and waits; the progress views show the matching question and answer it
// through the run's answer methods (OperationRun). Made with `create` (the work keeps it alive).
class FileOperation : public OperationRun
{
    Q_OBJECT

public:
    static std::shared_ptr<FileOperation> create(States* global);
    explicit FileOperation(States* global);
    ~FileOperation() override;
    // The operation, not only its run: its closures call its entries.
    std::shared_ptr<FileOperation> shared_from_this()
    {
        return std::static_pointer_cast<FileOperation>(OperationRun::shared_from_this());
    }

    // Asks the cloud drive for every item whose contents are not on this computer; a refused request
    // writes "downloadNow: " and the error. When a download started, registers the undo step
    // "Download Now". Does not throw.
    void downloadNow(const QList<QUrl>& urls);

    // Copies each pair's source to its destination (the full path of the copy). Main thread.
    void copy(const PairList& pairs);
    // Moves each pair's source to its destination: by renames within one volume, else by copying and
    // removing the copied sources. `sameVolume` forces the choice; `reversing` pairs are appended
    // with their members swapped (undo puts replaced items back with them). Main thread.
    void move(const PairList& pairs, std::optional<bool> sameVolume = std::nullopt,
        const PairList& reversing = {}, bool isUndo = false);
    // Renames a local item by path, never over an existing one, on a queue of its own (the interface
    // thread never waits on a volume). The undo step "Rename" is registered at once and withdrawn
    // when the rename fails. On success, on the main thread: the changed folders are announced,
    // remembered folders follow the new path and, with `select`, the renamed item is asked to be
    // selected; then `done` runs with whether the item was renamed. Failures are shown, never thrown.
    // The operation object need not outlive the call. Main thread.
    void performRename(const QString& oldPath, const QString& newPath, bool select,
        std::function<void(bool renamed)> done = {});
    // Renames one item: local ones as performRename does; items on a device through its file
    // service, never over an existing item and never at the device's top level, with the same undo
    // step, selection and `done`. Main thread.
    void rename(
        const QUrl& item, const QUrl& newURL, bool select, std::function<void(bool renamed)> done = {});
    // Renames the mounted volume at `volume` by giving its file system the label `newName` (through
    // UDisks2), with the undo step "Rename", which labels the same device back while it is still
    // mounted there. The same name changes nothing; a refusal is shown. `done` runs on the main
    // thread with whether the label changed. Main thread.
    void renameVolumeOrItem(
        const QUrl& volume, const QString& newName, std::function<void(bool renamed)> done = {});
    // Renames each pair's item to its new URL, one after another off the interface thread, with
    // progress, the error questions (a clash is a name conflict, never a silent replace) and one undo
    // step "Batch Rename" for those renamed, which are then selected; `completion` runs on the main
    // thread at the end. Main thread.
    void batchRename(const PairList& pairs, std::function<void()> completion = {});
    // Removes the copies a copy made (to the Trash) and then puts back what it had replaced. Main thread.
    void undoCopy(const PairList& pairs, std::function<void()> completion);
    void restoreReplacedItems(const FileOperation& finished);

    // Worker side (any thread but the main one).

    // Trash, delete and cut (TrashWork). Entries run on the main thread and return at once.
    // Moves the items to the Trash (or the private trash where the Trash refuses them); undo puts back.
    void moveToTrash(const QList<QUrl>& urls);
    // Moves (trash place, former place) pairs back; (none, folder) makes a folder, (folder, none)
    // removes an empty one. An item leaving a Trash takes its record with it. Redo trashes again.
    void putBack(const PairList& pairs);
    // Removes the items permanently, without undo; in parallel on local volumes.
    void deleteItems(const QList<QUrl>& urls);
    // Cut: marks the items and puts them on the clipboard as cut; the paste moves them, here or in
    // another file manager. Nothing moves before that.
    static void cut(const QList<QUrl>& urls);
    // Cut via Trash: moves the items to the Trash at once and puts their places there on the clipboard
    // (`cutToTrashItems`); a plain cut where the Trash is no place for them. `isInTrash` when they
    // are shown in a Trash.
    void cutViaTrash(const QList<QUrl>& urls, bool isInTrash);
    static bool cutIsPlain(const QList<QUrl>& urls, bool isInTrash);
    // The undo of a cut via Trash: put back, then the cut list is empty.
    void pasteBack(const PairList& pairs);

    // Undo and redo never reuse a finished operation: the counterpart runs on a new one of the same
    // window (nothing when the window is gone). Main thread.
    void performOnNewOperation(const std::function<void(FileOperation&)>& command) const;
    static void performOnNewOperation(States* global, const std::function<void(FileOperation&)>& command);

    // Creation (CreateWork). New Folder and New File run off the interface thread and
    // finish on it; the others show progress. Each registers its undo; undo never destroys what the
    // user made since (a folder holding anything stays, a changed file goes to the Trash).
    void createFolder(const QUrl& url);
    void createFolderAtPath(const QString& path);
    void undoCreateFolder(const QUrl& url);
    void undoCreateFolderAtPath(const QString& path);
    void createFolderWithSelection(const QList<QUrl>& urls, const QString& path);
    void undoCreateFolderWithSelection(const PairList& pairs, const QString& path);
    // Copies each item beside itself under the next copy name; undo moves the copies to the Trash.
    void duplicate(const QList<QUrl>& urls);
    void undoDuplicate(const PairList& pairs);
    // (target, link place) pairs; a taken name, a dangling link's included, gets the next copy name.
    void createSymlinks(const PairList& pairs);
    void removeSymlinks(const PairList& pairs);
    // Favourites (runFavoritesCommand in FavoriteLinks.h): (target, link place in the favourites folder)
    // pairs. Adding makes each link at a free name (a taken one, a dangling link's included, gets the next
    // copy name); removing removes each link, never an item that took its place nor what it led to.
    // No progress display: a failure is shown and its pair left out. The favourites section is read
    // again at the end, whatever happened. One undo step, "Remove from Favorites" when `removal`, else
    // "Add to Favorites"; undo runs the opposite command with the same flag. Main thread.
    void addToFavorites(const PairList& pairs, bool removal);
    void removeFromFavorites(const PairList& pairs, bool removal);
    // The default folder and the application's home folder (model/prefs/FolderSettings.h): store the
    // path ("" clears it) unless the setting holds it already; one undo step puts the earlier value
    // back while the window lives. A new home folder takes effect at the next start, which
    // setHomeFolder offers at once (also on undo). Main thread.
    void setDefaultFolder(const QString& path);
    void setHomeFolder(const QString& path);
    // The relaunch question setHomeFolder asks; installed by the interface.
    static void setRelaunchQuestion(std::function<void()> ask);
    // Aliases: symbolic links with a record of their target (AliasRecords).
    void createAliases(const PairList& pairs);
    void removeAliases(const PairList& pairs);
    // New File and New File from Clipboard on a device: written under a hidden name and named last,
    // never over an existing item. The undo removes the file only while it is the one written
    // (`made`: its size and modification time then), else keeps it and says so.
    void createDeviceFile(const QUrl& url, const std::optional<QByteArray>& data);
    void undoCreateDeviceFile(const QUrl& url, const std::optional<QByteArray>& data, const QString& made);
    // New File: the template "Untitled.<ext>" of our data folder or ~/Templates, else empty.
    void createFileFromTemplate(const QUrl& url);
    void createFileFromTemplateAtPath(const QString& path);
    // New Document: a document of the format the path's extension names, from the template for it
    // (ours for RTF) or empty. Documents are written directly: no application is asked to make them.
    void createEmptyFile(const QString& path);
    // New File from Clipboard with the bytes to write.
    void createFileFromClipboard(const QUrl& url, const QByteArray& data);
    void createFileFromClipboardAtPath(const QString& path, const QByteArray& data);
    // New File from Clipboard for an image: the clipboard's image in the named format. False, with the
    // error shown and the sheet left open, when there is no image any more or it cannot be encoded.
    bool createImageFileFromClipboard(const QUrl& url, const QString& formatName);
    // The undo of both: removes the file while it is the one made (device, inode, size, time), else
    // moves it to the Trash.
    void undoCreateFileAtPath(const QString& path, const std::optional<QByteArray>& data, uint64_t device,
        uint64_t inode, uint64_t size, FileTime modified);

    // Touch: each item's modification time becomes now, off the interface thread; undo puts the
    // earlier times back, redo touches again. Items that fail are reported on standard output and
    // left out of the step; nothing changed registers nothing. `finished` follows.
    using ModificationDates = QList<QPair<QUrl, FileTime>>;
    void touch(const QList<QUrl>& urls);
    void restoreModificationDates(const ModificationDates& record);

    // Change File: saves `text` in `encoding` (an ICU converter name) into an existing file, off the
    // interface thread; the file is replaced whole or not at all, and its earlier contents are staged
    // in the temporary folder for undo. `done` gets the failure (none on success) on the interface
    // thread: text the encoding cannot hold, no temporary folder, or the file system's error.
    void changeFileContents(const QUrl& url, const QString& text, const QByteArray& encoding,
        std::function<void(std::exception_ptr)> done = {});
    // Puts the staged contents back into the file and stages the ones they replace: undo and redo.
    // A file on a connected iOS device is handled alike; its staged copies are local files.
    void swapWithStagedCopy(const QUrl& url, const QUrl& staged);

    // Image edits (ImageEditWork). Turns or mirrors one local image file off the interface
    // thread: the new image is encoded whole first, the file's present contents are kept in the
    // private trash for undo, then a copy beside the file (its mode, owner and attributes) takes the new
    // bytes and is renamed over it. Without a backup nothing is changed; a failure changes nothing and
    // keeps no backup. The undo step ("Rotate Image" or "Flip Image") is withdrawn on failure. `done`
    // gets the failure (none on success) on the interface thread, after the file's folder is announced.
    void rotateImage(
        const FileItem& item, ImageTransform transform, std::function<void(std::exception_ptr)> done = {});
    // Undo and redo of an image edit: the backup takes the file's place and the version it displaces
    // becomes the backup, in one exchange on one volume, else by way of a copy beside the file; the
    // file's place is never empty. A failure is shown and ends the chain.
    void restoreImageBackup(const QUrl& item, const QUrl& backup, const QString& undoName);

    // Archives (ArchiveWork). Both run off the interface thread with progress; a cancel or a failure
    // leaves nothing behind; the result never replaces anything (a taken name gets the next one of the
    // series) and is selected. Undo moves the result to the Trash, redo brings it back.
    // Compresses the items into a new archive in the format that `archive`'s name gives; `made` gets
    // the archive, under the name it took, on the interface thread once it is in place.
    void compress(const QList<QUrl>& urls, const QUrl& archive,
        const std::optional<QString>& password = std::nullopt, std::function<void(const QUrl&)> made = {});
    // Extracts the archive into a new folder in `folderPath`, named after the archive without its
    // extension; a bare compressed stream (notes.txt.gz) becomes the one file beside it. Entries never
    // land outside the new folder, and no device node or set-user-ID bit is made. Without a password, an
    // archive that cannot be read (locked, damaged or empty) raises the window's password sheet, which
    // extracts again with the password typed; with one, the failure is shown.
    void extractArchive(const QUrl& archive, const QString& folderPath,
        const std::optional<QString>& password = std::nullopt);
    // Adds the items (with `parent`, their common folder, naming them) to an existing archive, in its
    // folder `pathInside` ("" for its top level); a name the archive has is asked about in the panel
    // (skip, keep both, replace: the entry replaced goes to the Trash first, merge a folder, stop).
    // The changed archive is written beside it and takes its place once complete, unless the archive
    // changed meanwhile. Undo removes the entries added and puts the replaced ones back (redo adds the
    // items again).
    // With `planned` (a redo), the names settled the first time are used without asking.
    // `added` gets, on the interface thread at the end, the items of `urls` the archive now holds
    // whole; an item skipped, left out in part (a skipped or unreadable item inside it) or not
    // written (a failure, a cancel) is not among them.
    void addEntriesToArchive(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned = std::nullopt,
        std::function<void(const QList<QUrl>&)> added = {});
    // The same for files another program dropped onto an archive's outline: a drop of nothing but
    // symbolic links is refused before anything is written, naming them (the interface thread that
    // took the drop does not look at the file system).
    void addDroppedFilesToArchive(
        const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive, const QString& pathInside);
    // An entry of an archive that a drag inside the application offers (ArchiveCreation.h).
    using ArchiveEntryPromise = ::ArchiveEntryPromise;
    // Writes the promised entries (each with everything below it) into a private folder and adds
    // them to the archive in its folder `pathInside` as adding items does (a name the archive has is
    // asked about); an entry that cannot be written is reported and left out. Undo removes what was
    // added; redo receives the entries again, with the answers given the first time (`planned`).
    void receivePromisedFilesIntoArchive(const QList<ArchiveEntryPromise>& promises, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned = std::nullopt);
    // Extracts the entries (each with everything below it) into the folder, each under its own name,
    // the next free one of its series when that is taken; they are selected. With `intoNewFolder` they
    // go into a new folder there named after the archive (the next free name of its series), as the
    // whole archive's extraction makes, and that folder is selected. Undo moves what was made to the
    // Trash.
    void extractArchiveEntries(const QStringList& entryPaths, const QUrl& archive, const QString& folderPath,
        bool intoNewFolder = false);
    // Takes the entries (each with everything below it) out of the archive and puts them in the Trash;
    // undo puts them back into the archive, redo moves them again.
    void moveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive);
    // Removes the entries (each with everything below it) for good.
    void deleteArchiveEntries(const QStringList& entryPaths, const QUrl& archive);
    // Gives the entry (with everything below it) the name `newName` in its folder of the archive, which
    // is written anew; a name the folder has already, or one with "/", is refused with a message.
    // Undo gives the old name back. `done` gets, on the interface thread, the entry's new path, or none
    // when nothing was renamed.
    void renameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
        std::function<void(const std::optional<QString>& newPath)> done = {});
};
