#pragma once

#include "model/operations/ArchiveCreation.h"
#include "model/operations/OperationRun.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FileOperation;
class UndoAction;

// Compress and Extract, adding entries to archives and taking them out, with their undo, over an
// operation's run (as FileOperation's compress, extractArchive, addEntriesToArchive,
// addDroppedFilesToArchive, receivePromisedFilesIntoArchive, extractArchiveEntries,
// moveArchiveEntriesToTrash, deleteArchiveEntries and renameArchiveEntry say). The entries run on the
// main thread and return at once.
class ArchiveWork
{
public:
    explicit ArchiveWork(OperationRun& run);

    void compress(const QList<QUrl>& urls, const QUrl& archive, const std::optional<QString>& password,
        std::function<void(const QUrl&)> made);
    void extractArchive(
        const QUrl& archive, const QString& folderPath, const std::optional<QString>& password);
    void addEntriesToArchive(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
        std::function<void(const QList<QUrl>&)> added);
    void addDroppedFilesToArchive(
        const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive, const QString& pathInside);
    void receivePromisedFilesIntoArchive(const QList<ArchiveEntryPromise>& promises, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned);
    void extractArchiveEntries(
        const QStringList& entryPaths, const QUrl& archive, const QString& folderPath, bool intoNewFolder);
    // One entry taken out of an archive into the Trash.
    struct TrashedEntry
    {
        QUrl trashURL;
        QString entryPath;
    };
    void moveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive);
    // The undo of moveArchiveEntriesToTrash: the entries go back into the archive; redo moves them again.
    void restoreArchiveEntriesFromTrash(const QList<TrashedEntry>& records, const QUrl& archive);
    void deleteArchiveEntries(const QStringList& entryPaths, const QUrl& archive);
    void renameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
        std::function<void(const std::optional<QString>& newPath)> done);

    // Asks in the panel whether an item that cannot be read or written is left out (this once or
    // from now on), tried again, or the run stopped; a standing "skip all" answers without asking. Worker
    // thread.
    ItemFailureAnswer askArchiveItemError(const std::exception& error, const QString& title);

private:
    // Names the finished item at `staging` `destination`, or the next free name of its series.
    static QUrl placeArchiveResult(const QString& staging, const QUrl& destination);
    // The undo and redo of what archive operations made: the items go to the Trash and come back.
    void trashArchiveResults(const QList<QUrl>& items, const QString& undoName);
    void restoreArchiveResults(const QList<QPair<QUrl, QUrl>>& trashedAndPlaces, const QString& undoName);
    // What adding items to an archive did: the plan carried out, the entry paths added, and the
    // entries replaced with their copies in the Trash (entry path, copy).
    struct ArchiveAdditionRun
    {
        ArchiveAdditionPlan plan;
        QStringList added;
        QList<QPair<QString, QString>> replaced;
        // Source paths the archive does not hold: skipped when asked, unreadable, or not storable.
        QStringList leftOut;
    };
    // What redoes an addition on a new operation, with the plan its first run settled.
    using ArchiveAdditionRedo = std::function<void(FileOperation&, const ArchiveAdditionPlan&)>;
    void startArchiveAddition(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned, bool refusingOnlyLinks,
        std::function<void(const QList<QUrl>&)> added = {});
    // Adds the items (named by their paths below `base`) to the archive, asking about names it has
    // unless `planned` settles them. Worker thread.
    ArchiveAdditionRun addItemsToArchive(const QList<QString>& items, const QString& base,
        const QString& archivePath, const QString& pathInside,
        const std::optional<ArchiveAdditionPlan>& planned, const std::optional<QString>& password);
    // Shows `text` with the count of entries done and of all as the operation's title, from any thread.
    void showArchiveEntryCount(const QString& text, uint64_t done, uint64_t total);
    // The end of adding to an archive, on the interface thread: the failure shown, and the undo step
    // armed to remove what was added (its redo `redo`), or withdrawn when nothing was.
    void finishArchiveAddition(const std::exception_ptr& failure, const ArchiveAdditionRun& added,
        const QUrl& archive, const std::shared_ptr<UndoAction>& undo, const ArchiveAdditionRedo& redo);
    // The undo of adding: removes the entries added and puts back those they replaced (from their
    // copies in the Trash: entry path, copy); its redo is `redo` with the plan.
    void removeAddedArchiveEntries(const ArchiveAdditionPlan& plan, const QUrl& archive,
        const QList<QPair<QString, QString>>& replaced, const ArchiveAdditionRedo& redo);
    // Writes the archive's change beside it (through `write`, given the new file's path) and puts it
    // in the archive's place, unless the archive changed meanwhile or (with `cancelAfterWrite`) the
    // operation was cancelled before `write` returned; changes to one archive run one at a time.
    // Worker thread.
    // `since`: the archive as it was when the change was planned, when that was earlier.
    void commitArchiveChange(const QString& archivePath, const std::function<void(const QString&)>& write,
        bool cancelAfterWrite = true, const std::optional<ArchiveFileIdentity>& since = std::nullopt);
    // Asks in the panel how to settle an item whose name the archive at `archivePath` has (the entry
    // `existing`), showing the entry beside the item. Worker thread.
    ArchiveNameConflict askArchiveConflict(const QString& archivePath, const QString& item,
        const SomeArchiveEntry& existing, bool folder, const std::optional<QString>& password);
    // Copies of the entries (with everything below them) moved to the Trash beside the archive:
    // (entry path, copy). Worker thread.
    QList<QPair<QString, QString>> trashArchiveEntryCopies(
        const QString& archivePath, const QStringList& paths, const std::optional<QString>& password);
    // The progress of an archive change: `title` over `total` steps.
    void startArchiveProgress(const QString& title, int64_t total);

    // The work of the entries above, on the operation's worker thread.
    void runCompress(const QList<QUrl>& urls, const QUrl& archive, const std::optional<QString>& password,
        std::shared_ptr<UndoAction> undo, std::function<void(const QUrl&)> madeHere);
    void runExtractArchive(const QUrl& archive, const QString& archiveName, const QString& folderPath,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo);
    void runArchiveAddition(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
        const QString& archiveName, const QString& pathInside,
        const std::optional<ArchiveAdditionPlan>& planned, const std::optional<QString>& password,
        std::shared_ptr<UndoAction> undo, bool refusingOnlyLinks,
        std::function<void(const QList<QUrl>&)> addedHere);
    void runReceivePromisedFiles(const QList<ArchiveEntryPromise>& promises, const QUrl& archive,
        const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo);
    void runRemoveAddedArchiveEntries(const ArchiveAdditionPlan& plan, const QUrl& archive,
        const QList<QPair<QString, QString>>& replaced, const ArchiveAdditionRedo& redo,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo);
    void runExtractArchiveEntries(const QStringList& entryPaths, const QUrl& archive,
        const QString& folderPath, bool intoNewFolder, const std::optional<QString>& password,
        std::shared_ptr<UndoAction> undo);
    void runMoveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo);
    void runRestoreArchiveEntries(const QList<TrashedEntry>& records, const QUrl& archive,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo);
    void runDeleteArchiveEntries(
        const QStringList& entryPaths, const QUrl& archive, const std::optional<QString>& password);
    void runRenameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
        const std::optional<QString>& password, std::shared_ptr<UndoAction> undo,
        std::function<void(const std::optional<QString>& newPath)> done);
    void runTrashArchiveResults(
        const QList<QUrl>& items, const QString& undoName, std::shared_ptr<UndoAction> undo);
    void runRestoreArchiveResults(const QList<QPair<QUrl, QUrl>>& trashedAndPlaces, const QString& undoName,
        std::shared_ptr<UndoAction> undo);

    OperationRun& m_run;
};
