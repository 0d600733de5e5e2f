// The entry points of file operations: each starts its family's work on the operation's run.
#include "model/operations/FileOperation.h"

#include "model/files/ItemOpening.h"
#include "model/operations/ArchiveWork.h"
#include "model/operations/CopyMoveWork.h"
#include "model/operations/CreateWork.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/ImageEditWork.h"
#include "model/operations/RenameWork.h"
#include "model/operations/TrashWork.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/FolderSettings.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "platform/Diagnostics.h"
#include "platform/OwnThreadShared.h"

// Operations have to be owned by a shared pointer from the start, because the favourites commands
// call shared_from_this on them.
std::shared_ptr<FileOperation> FileOperation::create(States* global)
{
    // Workers and their closures share the operation; its progress timer must stop on the main thread.
    return shareOnOwnThread(new FileOperation(global));
}

FileOperation::FileOperation(States* global)
    : OperationRun(global)
{ }

FileOperation::~FileOperation() = default;

// Uses this operation's window but leaves the operation itself untouched; the command acts on a
// fresh one.
void FileOperation::performOnNewOperation(const std::function<void(FileOperation&)>& command) const
{
    performOnNewOperation(m_global, command);
}

void FileOperation::performOnNewOperation(States* global, const std::function<void(FileOperation&)>& command)
{
    // The window is gone with its undo stack; nothing is left to act for.
    if (!global)
        return;
    // The new operation is held by a temporary that lasts until the command returns. Work that
    // goes on longer must hold its own reference, as runFavoritesCommand does, and the command
    // must not keep the plain reference it is given.
    command(*FileOperation::create(global));
}

// One item into a trash -------------------------------------------------------------------------------

void FileOperation::downloadNow(const QList<QUrl>& urls)
{
    // Remembers whether any download began. With one item already there, one that fails and one
    // that starts, a single undo step is registered; without the last, none is.
    bool started = false;
    for (const QUrl& url : urls) {
        if (CloudDownloads::shared().isDownloaded(url))
            continue;
        // Caught item by item, so one failure is written to the diagnostics and the remaining
        // items still get their turn.
        try {
            CloudDownloads::shared().startDownloading(url);
            started = true;
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("downloadNow: ") + bridgedError(error).localizedDescription);
        }
    }
    if (started)
        UndoAction::create(undoActionName("Download Now"), m_global);
}

void FileOperation::copy(const PairList& pairs)
{
    // The work object is a temporary, gone at the end of this statement. Anything that outlasts
    // the call has to rest on the operation, not on the work object; the same holds for the other
    // families below.
    CopyMoveWork(*this).copy(pairs);
}

// An empty `sameVolume` leaves open whether source and destination share a volume. `reversing`
// carries pairs to be moved back besides the ordinary ones, and either list may be empty, as
// restoreReplacedItems shows.
void FileOperation::move(
    const PairList& pairs, std::optional<bool> sameVolume, const PairList& reversing, bool isUndo)
{
    CopyMoveWork(*this).move(pairs, sameVolume, reversing, isUndo);
}

void FileOperation::undoCopy(const PairList& pairs, std::function<void()> completion)
{
    // Callbacks are taken by value and moved on, here and below, so after the call the parameter
    // is spent and must not be used again.
    CopyMoveWork(*this).undoCopy(pairs, std::move(completion));
}

void FileOperation::restoreReplacedItems(const FileOperation& finished)
{
    // There are no ordinary pairs here: the replacements of the finished operation go in as the
    // reversing pairs, with the volume left open and the move marked as an undo. `finished` is
    // only read, and the work runs on this operation.
    move({}, std::nullopt, pairsOfReplacements(finished.replacements()), true);
}

void FileOperation::rotateImage(
    const FileItem& item, ImageTransform transform, std::function<void(std::exception_ptr)> done)
{
    ImageEditWork(*this).rotateImage(item, transform, std::move(done));
}

// The caller supplies the undo name, so the step can keep the title of the edit being reversed.
void FileOperation::restoreImageBackup(const QUrl& item, const QUrl& backup, const QString& undoName)
{
    ImageEditWork(*this).restoreImageBackup(item, backup, undoName);
}

// An empty optional means that no password was given, which is not the same as an empty string;
// extractArchive takes it the same way.
void FileOperation::compress(const QList<QUrl>& urls, const QUrl& archive,
    const std::optional<QString>& password, std::function<void(const QUrl&)> made)
{
    ArchiveWork(*this).compress(urls, archive, password, std::move(made));
}

void FileOperation::extractArchive(
    const QUrl& archive, const QString& folderPath, const std::optional<QString>& password)
{
    ArchiveWork(*this).extractArchive(archive, folderPath, password);
}

// `planned` carries a plan the caller has already made, and is empty when there is none. `added`
// is a callback that takes a list of URLs.
void FileOperation::addEntriesToArchive(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
    const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
    std::function<void(const QList<QUrl>&)> added)
{
    ArchiveWork(*this).addEntriesToArchive(urls, parent, archive, pathInside, planned, std::move(added));
}

// Unlike addEntriesToArchive, this takes neither a plan nor a callback, so a caller that needs the
// list of added items has to use the other one.
void FileOperation::addDroppedFilesToArchive(
    const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive, const QString& pathInside)
{
    ArchiveWork(*this).addDroppedFilesToArchive(urls, parent, archive, pathInside);
}

void FileOperation::receivePromisedFilesIntoArchive(const QList<ArchiveEntryPromise>& promises,
    const QUrl& archive, const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned)
{
    ArchiveWork(*this).receivePromisedFilesIntoArchive(promises, archive, pathInside, planned);
}

void FileOperation::extractArchiveEntries(
    const QStringList& entryPaths, const QUrl& archive, const QString& folderPath, bool intoNewFolder)
{
    ArchiveWork(*this).extractArchiveEntries(entryPaths, archive, folderPath, intoNewFolder);
}

void FileOperation::moveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive)
{
    ArchiveWork(*this).moveArchiveEntriesToTrash(entryPaths, archive);
}

void FileOperation::deleteArchiveEntries(const QStringList& entryPaths, const QUrl& archive)
{
    ArchiveWork(*this).deleteArchiveEntries(entryPaths, archive);
}

// The new path reaches `done` as an optional, so callers must allow for there being none.
void FileOperation::renameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
    std::function<void(const std::optional<QString>& newPath)> done)
{
    ArchiveWork(*this).renameArchiveEntry(entryPath, newName, archive, std::move(done));
}

void FileOperation::moveToTrash(const QList<QUrl>& urls)
{
    TrashWork(*this).moveToTrash(urls);
}

void FileOperation::putBack(const PairList& pairs)
{
    TrashWork(*this).putBack(pairs);
}

void FileOperation::deleteItems(const QList<QUrl>& urls)
{
    TrashWork(*this).deleteItems(urls);
}

// Runs without an operation: the work is called on the class, so neither this object's window nor
// its run is passed along. cutViaTrash does pass the operation.
void FileOperation::cut(const QList<QUrl>& urls)
{
    TrashWork::cut(urls);
}

void FileOperation::cutViaTrash(const QList<QUrl>& urls, bool isInTrash)
{
    TrashWork(*this).cutViaTrash(urls, isInTrash);
}

// Takes the same arguments as cutViaTrash and needs no operation, so a caller can ask it before
// choosing a way to cut.
bool FileOperation::cutIsPlain(const QList<QUrl>& urls, bool isInTrash)
{
    return TrashWork::cutIsPlain(urls, isInTrash);
}

void FileOperation::pasteBack(const PairList& pairs)
{
    TrashWork(*this).pasteBack(pairs);
}

void FileOperation::createFolder(const QUrl& url)
{
    CreateWork(*this).createFolder(url);
}

void FileOperation::createFolderAtPath(const QString& path)
{
    CreateWork(*this).createFolderAtPath(path);
}

void FileOperation::undoCreateFolder(const QUrl& url)
{
    CreateWork(*this).undoCreateFolder(url);
}

void FileOperation::undoCreateFolderAtPath(const QString& path)
{
    CreateWork(*this).undoCreateFolderAtPath(path);
}

void FileOperation::createFolderWithSelection(const QList<QUrl>& urls, const QString& path)
{
    CreateWork(*this).createFolderWithSelection(urls, path);
}

// Takes the moved pairs as well as the folder's path, since undoing has to deal with both the
// items and the folder that was made for them.
void FileOperation::undoCreateFolderWithSelection(const PairList& pairs, const QString& path)
{
    CreateWork(*this).undoCreateFolderWithSelection(pairs, path);
}

void FileOperation::duplicate(const QList<QUrl>& urls)
{
    CreateWork(*this).duplicate(urls);
}

void FileOperation::undoDuplicate(const PairList& pairs)
{
    CreateWork(*this).undoDuplicate(pairs);
}

void FileOperation::createSymlinks(const PairList& pairs)
{
    CreateWork(*this).createSymlinks(pairs);
}

void FileOperation::removeSymlinks(const PairList& pairs)
{
    CreateWork(*this).removeSymlinks(pairs);
}

void FileOperation::createAliases(const PairList& pairs)
{
    CreateWork(*this).createAliases(pairs);
}

void FileOperation::removeAliases(const PairList& pairs)
{
    CreateWork(*this).removeAliases(pairs);
}

void FileOperation::createDeviceFile(const QUrl& url, const std::optional<QByteArray>& data)
{
    CreateWork(*this).createDeviceFile(url, data);
}

// `made` is passed besides the requested URL, so the two can be told apart when they differ.
void FileOperation::undoCreateDeviceFile(
    const QUrl& url, const std::optional<QByteArray>& data, const QString& made)
{
    CreateWork(*this).undoCreateDeviceFile(url, data, made);
}

void FileOperation::createFileFromTemplate(const QUrl& url)
{
    CreateWork(*this).createFileFromTemplate(url);
}

void FileOperation::createFileFromTemplateAtPath(const QString& path)
{
    CreateWork(*this).createFileFromTemplateAtPath(path);
}

void FileOperation::createEmptyFile(const QString& path)
{
    CreateWork(*this).createEmptyFile(path);
}

void FileOperation::createFileFromClipboard(const QUrl& url, const QByteArray& data)
{
    CreateWork(*this).createFileFromClipboard(url, data);
}

void FileOperation::createFileFromClipboardAtPath(const QString& path, const QByteArray& data)
{
    CreateWork(*this).createFileFromClipboardAtPath(path, data);
}

// The answer comes straight from the call, not through a callback as with changeFileContents.
bool FileOperation::createImageFileFromClipboard(const QUrl& url, const QString& formatName)
{
    return CreateWork(*this).createImageFileFromClipboard(url, formatName);
}

// An inode number identifies a file only together with its device, so the two belong together.
// Device, inode and size are three neighbouring integers of one type: swapping them would still
// compile, so keep the order when calling.
void FileOperation::undoCreateFileAtPath(const QString& path, const std::optional<QByteArray>& data,
    uint64_t device, uint64_t inode, uint64_t size, FileTime modified)
{
    CreateWork(*this).undoCreateFileAtPath(path, data, device, inode, size, modified);
}

void FileOperation::touch(const QList<QUrl>& urls)
{
    CreateWork(*this).touch(urls);
}

// Takes the whole record in one call, so the dates of several items can go back as a single
// operation.
void FileOperation::restoreModificationDates(const ModificationDates& record)
{
    CreateWork(*this).restoreModificationDates(record);
}

void FileOperation::changeFileContents(const QUrl& url, const QString& text, const QByteArray& encoding,
    std::function<void(std::exception_ptr)> done)
{
    CreateWork(*this).changeFileContents(url, text, encoding, std::move(done));
}

void FileOperation::swapWithStagedCopy(const QUrl& url, const QUrl& staged)
{
    CreateWork(*this).swapWithStagedCopy(url, staged);
}

void FileOperation::addToFavorites(const PairList& pairs, bool removal)
{
    // shared_from_this throws when no shared pointer owns the operation, so it must come from
    // create. The reference passed on keeps the operation alive until the worker and the closing
    // step are done. `removal` changes just the name of the undo step, not what is done.
    runFavoritesCommand(shared_from_this(), pairs, true, removal);
}

void FileOperation::removeFromFavorites(const PairList& pairs, bool removal)
{
    // The false selects removing. An undone Add arrives here with `removal` false, so its step
    // keeps the name "Add to Favorites".
    runFavoritesCommand(shared_from_this(), pairs, false, removal);
}

void FileOperation::setDefaultFolder(const QString& path)
{
    // The last argument tells the two folder settings apart: false stores the default folder, true
    // the home folder. Only the window is passed on, not the operation.
    storeFolderSetting(m_global, path, false);
}

void FileOperation::setHomeFolder(const QString& path)
{
    storeFolderSetting(m_global, path, true);
}

// The question goes to the folder settings and is not kept on this operation, so it does not end
// with it.
void FileOperation::setRelaunchQuestion(std::function<void()> ask)
{
    setFolderSettingRelaunchQuestion(std::move(ask));
}

// Takes plain paths where rename takes URLs. In both, `done` receives whether the item was
// renamed, so a caller must not take the call's return as success.
void FileOperation::performRename(
    const QString& oldPath, const QString& newPath, bool select, std::function<void(bool renamed)> done)
{
    RenameWork(*this).performRename(oldPath, newPath, select, std::move(done));
}

void FileOperation::rename(
    const QUrl& item, const QUrl& newURL, bool select, std::function<void(bool renamed)> done)
{
    RenameWork(*this).rename(item, newURL, select, std::move(done));
}

void FileOperation::renameVolumeOrItem(
    const QUrl& volume, const QString& newName, std::function<void(bool renamed)> done)
{
    RenameWork(*this).renameVolumeOrItem(volume, newName, std::move(done));
}

// The completion carries no result, unlike that of the single renames, so it cannot tell the
// caller which pairs were renamed.
void FileOperation::batchRename(const PairList& pairs, std::function<void()> completion)
{
    RenameWork(*this).batchRename(pairs, std::move(completion));
}
