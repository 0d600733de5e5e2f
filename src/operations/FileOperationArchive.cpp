// Compress and Extract, with their undo.
#include "operations/FileOperation.h"

#include "archives/ArchiveErrors.h"
#include "archives/ArchiveExtraction.h"
#include "archives/ArchiveFormat.h"
#include "model/files/CopyNames.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ArchiveCreation.h"
#include "operations/OperationDecisions.h"
#include "operations/OperationErrors.h"
#include "platform/DispatchQueue.h"
#include "platform/FileModes.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// The progress record's timer recomputes the completed bytes from its counters: the archive's bytes
// go there as well, or the bar would fall back to nothing at each tick.
void reportArchiveBytes(OperationProgress& progress, uint64_t done)
{
    progress.withCounters(
        [done](OperationProgress::Counters& counters) { counters.completedFilesBytes = done; });
    progress.progress.setCompletedUnitCount(int64_t(done));
    progress.schedulePulse();
}

QString archiveItemName(const QUrl& url)
{
    // Cleaning removes a trailing slash, with which fileName() would give an empty string.
    return QFileInfo(QDir::cleanPath(localFilePath(url))).fileName();
}

// Cancelling shows up in two forms: the SystemError thrown here after a writer or extractor
// returns, and the archive code's own cancelledOperation. The pointer must not be null, since
// rethrowing a null one is undefined; callers test it first.
bool isCancelError(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SystemError& error) {
        return error.kind() == SystemError::Kind::Cancelled;
    } catch (const SomeArchiveError& error) {
        return error.which == SomeArchiveError::cancelledOperation;
    } catch (...) {
        return false;
    }
}

// The folder an archive extracts into, or for a bare stream the file: the name without the
// archive's extension.
QString extractedName(const QString& archiveName, std::optional<ArchiveFormat> format)
{
    const QString extension = format ? u'.' + ArchiveFormats::fileExtension(*format) : QString();
    // The length test keeps the result from being empty. An archive named just ".zip" has 4
    // characters, no more than its extension, so it falls through; its only dot is at 0, and it
    // becomes ".zip contents".
    if (!extension.isEmpty() && archiveName.size() > extension.size()
        && archiveName.endsWith(extension, Qt::CaseInsensitive))
        return archiveName.left(archiveName.size() - extension.size());
    const qsizetype dot = archiveName.lastIndexOf(u'.');
    // The added word keeps an archive without any extension from extracting to its own name.
    return dot > 0 ? archiveName.left(dot) : archiveName + QStringLiteral(" contents");
}

// Called from catch blocks, so a failed removal is only logged and does not replace the failure
// being handled. A missing path is normal: the work may have failed before anything was created.
void removeStaging(const QString& staging)
{
    if (!itemExists(staging))
        return;
    try {
        FileRoutines::removeTree(staging);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.archive: removing ") + staging + QStringLiteral(": ")
            + failureDescription(error));
    }
}

} // namespace

// Moves a finished result to its final name and returns the URL it really got, which may differ
// from `destination`. Callers must use the returned one for undo, folder changes and selection.
QUrl FileOperation::placeArchiveResult(const QString& staging, const QUrl& destination)
{
    // Another program may take the name between the look and the rename: the rename never replaces.
    for (int attempt = 0;; ++attempt) {
        const QUrl target = uniqueDestinationURL(false, destination);
        try {
            FileRoutines::renameNoReplace(staging, localFilePath(target));
            return target;
        } catch (const SystemError& error) {
            // A name taken in the meantime leads to a new look for a free one. Attempts run from 0
            // to 8, so the ninth failure is passed on; any other error is passed on at once.
            if (error.kind() != SystemError::Kind::Exists || attempt >= 8)
                throw;
        }
    }
}

// Compress ----------------------------------------------------------------------------------------

void FileOperation::compress(
    const QList<QUrl>& urls, const QUrl& archive, const std::optional<QString>& password)
{
    // The total is unknown until the items have been counted; the `counted` hook below fills it
    // in.
    m_operationProgress->progress.setTotalUnitCount(0);
    m_operationProgress->setTitle(operationText("Preparing to compress..."));
    run(operationText("Compressing..."), QStringLiteral("doc.zipper"));
    if (urls.size() >= 2)
        m_operationProgress->setManyItems(true);
    // The undo step is created before the work starts and is completed at the end: it either gets
    // its action once there is a result, or is withdrawn. Each path through the closing block must
    // do one of the two.
    auto undo = UndoAction::create(undoActionName("Compress"), m_global);
    startWork([this, urls, archive, password, undo]() mutable {
        std::exception_ptr failure;
        std::optional<QUrl> made;
        const QString destination = localFilePath(archive);
        // The archive grows under a temporary name beside its destination, so a half-written one
        // never appears under the final name and the last step is a plain rename.
        const QString staging = FileRoutines::temporarySiblingPath(destination);
        try {
            const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
            const std::optional<QUrl> base = commonParentURL(urls);
            // commonParentURL gives nothing for an empty list or an item that is not a local file,
            // so past this check each URL has a local path and the entry names have a base.
            if (!format || !base)
                throw MyError(
                    operationText("“%1” does not name an archive format.").arg(archiveItemName(archive)));
            QList<QString> items;
            for (const QUrl& url : std::as_const(urls))
                items.append(localFilePath(url));
            CompressionHooks hooks;
            hooks.isCancelled = [this] { return isCancelled.load(); };
            const QString single = urls.size() == 1 ? archiveItemName(urls.first()) : QString();
            hooks.counted = [this, single](uint64_t count, uint64_t bytes) {
                m_operationProgress->itemCount = int64_t(count);
                // The item's own name is used only if the count is 1 as well: a single folder that
                // counts as 5 items reads "Compressing 5 items...".
                const QString title = count == 1 && !single.isEmpty()
                    ? operationText("Compressing “%1”...").arg(single)
                    : operationText("Compressing %n items...", qint64(count));
                // The hook runs during the background work, so the title and total are handed to
                // the main queue. Holding `self` keeps the operation alive until the block has
                // run.
                DispatchQueue::main().async([self = shared_from_this(), title, bytes] {
                    OperationProgress& progress = self->operationProgress();
                    progress.progress.setTotalUnitCount(int64_t(bytes));
                    progress.setTitle(title);
                    progress.setShowBytes(true);
                    progress.setUpdater(true);
                });
            };
            hooks.progress
                = [this](uint64_t done, uint64_t) { reportArchiveBytes(*m_operationProgress, done); };
            writeArchive(items, localFilePath(*base), staging, *format, password, hooks);
            // The writer may return normally although a cancel arrived near its end. Throwing here
            // sends that case through the same cleanup, before the archive gets its final name.
            if (isCancelled)
                throw SystemError::file(ECANCELED, destination, true);
            made = placeArchiveResult(staging, archive);
        } catch (const std::exception&) {
            // The exception is stored because it has to be shown on the main thread, after this
            // catch block is gone.
            failure = std::current_exception();
            removeStaging(staging);
        }
        finishOnMain([this, failure, made, undo = std::move(undo)] {
            // A cancelled operation ends without a message; `made` is empty then, so its undo step
            // is withdrawn below.
            if (failure && !isCancelError(failure))
                showError(failure);
            if (!made) {
                undo->withdraw();
                return;
            }
            // The action runs long after this operation has ended, so it captures the window and
            // the URL instead of `this`, and does its work on a new operation.
            undo->action = [global = m_global, item = *made] {
                performOnNewOperation(global, [item](FileOperation& fresh) {
                    fresh.trashArchiveResult(item, undoActionName("Compress"));
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(*made)).path())});
            playDoneSound();
            selectResultItems({*made}, false);
        });
    });
}

// Extract -----------------------------------------------------------------------------------------

void FileOperation::extractArchive(
    const QUrl& archive, const QString& folderPath, const std::optional<QString>& password)
{
    const QString archiveName = archiveItemName(archive);
    m_operationProgress->progress.setTotalUnitCount(0);
    m_operationProgress->setTitle(operationText("Extracting “%1”...").arg(archiveName));
    run(operationText("Extracting..."), QStringLiteral("arrow.up.archivebox"));
    auto undo = UndoAction::create(undoActionName("Extract Archive"), m_global);
    startWork([this, archive, archiveName, folderPath, password, undo]() mutable {
        const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
        // A bare stream holds one file's compressed data rather than a tree of entries, so its
        // result is a file and not a folder. That decides the name passed to the extractor and
        // what is moved into place.
        const bool bareStream = format && ArchiveFormats::isBareStream(*format);
        const QString name = extractedName(archiveName, format);
        const QString folder = QDir::cleanPath(folderPath);
        const QUrl destination = localFileURL((folder == u"/" ? folder : folder + u'/') + name);
        const QString staging = FileRoutines::temporarySiblingPath(localFilePath(destination));
        std::exception_ptr failure;
        std::optional<QUrl> made;
        ExtractionResult result;
        bool unreadable = false;
        try {
            ExtractionHooks hooks;
            hooks.isCancelled = [this] { return isCancelled.load(); };
            bool totalSet = false;
            // `totalSet` is captured by reference and lives in this try block, so the hook must
            // not be called after extractArchiveInto has returned.
            hooks.progress = [this, &totalSet](uint64_t read, uint64_t total) {
                // Only the first call finds the flag false and sets the total; later calls just
                // report the bytes read.
                if (!std::exchange(totalSet, true)) {
                    DispatchQueue::main().async([self = shared_from_this(), total] {
                        OperationProgress& progress = self->operationProgress();
                        progress.progress.setTotalUnitCount(int64_t(total));
                        progress.setShowBytes(true);
                        progress.setUpdater(true);
                    });
                }
                reportArchiveBytes(*m_operationProgress, read);
            };
            // Under its hidden name until it is complete; its mode is the one a new folder gets.
            FileRoutines::makeFolder(staging);
            // The file in a bare stream is given its name here: "notes.txt.gz" is written as
            // "notes.txt" inside the staging folder.
            result = extractArchiveInto(localFilePath(archive), staging,
                bareStream ? std::optional<QByteArray>(encodedFileName(name)) : std::nullopt, password,
                hooks);
            if (isCancelled)
                throw SystemError::file(ECANCELED, localFilePath(archive), false);
            if (bareStream) {
                // Only the file moves out, so the staging folder is left behind and has to be
                // removed. In the other case the folder itself is renamed and nothing remains.
                made = placeArchiveResult(staging + u'/' + name, destination);
                removeStaging(staging);
            } else {
                made = placeArchiveResult(staging, destination);
            }
        } catch (const SystemError&) {
            // System errors are caught apart from the rest because a password would not help with
            // them: `unreadable` stays false, so the failure is reported instead of a password
            // being asked for.
            failure = std::current_exception();
            removeStaging(staging);
        } catch (const std::exception&) {
            failure = std::current_exception();
            // Without a password, an archive that cannot be read may only be locked: the window asks.
            unreadable = true;
            removeStaging(staging);
        }
        // An extraction can succeed and still write nothing. With no password given and no refused
        // or skipped entries to account for that, the archive is treated as locked: the new folder
        // is removed and the result cleared, so the closing block asks for a password.
        if (made && !password && !bareStream && result.writtenItems == 0 && result.refusedEntries.isEmpty()
            && result.skippedSpecialEntries.isEmpty()) {
            removeStaging(localFilePath(*made));
            made.reset();
            unreadable = true;
        }
        finishOnMain([this, failure, made, result, archive, archiveName, folderPath, password, unreadable,
                         undo = std::move(undo)] {
            // Asks only if no password was tried, so a failure with a password is shown as an
            // error and does not lead to the question again. The window may have closed during the
            // work, which leaves m_global null.
            if (!made && unreadable && !password && m_global) {
                m_global->archiveURL = archive;
                m_global->unarchiveTo = folderPath;
                m_global->archivePasswordForBrowsing = false;
                // The archive and the target folder are stored first, so they are in place when
                // the password state is switched on.
                m_global->setArchivePassword(true);
            } else if (failure && !isCancelError(failure)) {
                showError(failure);
            }
            if (!made) {
                undo->withdraw();
                return;
            }
            // Refused entries do not undo the extraction: the rest stays in place with its undo
            // step, while the full list goes to the diagnostics and the user sees only the count.
            if (!result.refusedEntries.isEmpty()) {
                printDiagnostic(QStringLiteral("FileOperation.extractArchive: refused entries: ")
                    + result.refusedEntries.join(QStringLiteral(", ")));
                showError(
                    MyError(operationText("%n items of “%1” were not extracted: their paths lead outside "
                                          "the destination folder.",
                        result.refusedEntries.size())
                                .arg(archiveName)));
            }
            if (!result.skippedSpecialEntries.isEmpty())
                printDiagnostic(
                    QStringLiteral("FileOperation.extractArchive: device nodes, pipes and sockets "
                                   "not made: ")
                    + result.skippedSpecialEntries.join(QStringLiteral(", ")));
            undo->action = [global = m_global, item = *made] {
                performOnNewOperation(global, [item](FileOperation& fresh) {
                    fresh.trashArchiveResult(item, undoActionName("Extract Archive"));
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(*made)).path())});
            playDoneSound();
            selectResultItems({*made}, false);
        });
    });
}

// Add entries ------------------------------------------------------------------------------------

namespace {

// Keeps an earlier version of an archive for undo, in the application's working folder.
QUrl stageEarlierArchive(const QString& earlier, const QString& archivePath)
{
    const std::optional<QUrl> folder = workingFolders().appWorkFolderURL();
    if (!folder)
        throw MyError(operationText("Could not access temporary directory."));
    if (!QFileInfo(localFilePath(*folder)).isDir() && !QDir().mkpath(localFilePath(*folder)))
        throw MyError(operationText("Could not access temporary directory."));
    // Several earlier versions of one archive can be kept at the same time, one for each undo
    // step, so each gets a free name.
    const QUrl staged = uniqueDestinationURL(true,
        localFileURL(QDir::cleanPath(localFilePath(*folder)) + u'/' + QFileInfo(archivePath).fileName()));
    // This is a move, so `earlier` no longer exists afterwards and the returned URL is the only
    // way back to that version.
    FileRoutines::moveItem(earlier, localFilePath(staged));
    return staged;
}

} // namespace

// Builds the complete new archive beside the old one, swaps the two, and keeps the old one for
// undo. Until the swap the archive is only read, so a failure or a cancel before it leaves it as
// it was.
void FileOperation::addEntriesToArchive(
    const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive, const QString& pathInside)
{
    const QString archiveName = archiveItemName(archive);
    m_operationProgress->progress.setTotalUnitCount(0);
    m_operationProgress->setTitle(operationText("Preparing to add items to “%1”...").arg(archiveName));
    run(operationText("Compressing..."), QStringLiteral("doc.zipper"));
    if (urls.size() >= 2)
        m_operationProgress->setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Add Entries to Archive"), m_global);
    startWork([this, urls, parent, archive, archiveName, pathInside, undo]() mutable {
        // A link to an archive: the archive itself changes, the link stays.
        const QString canonical = QFileInfo(localFilePath(archive)).canonicalFilePath();
        // canonicalFilePath() is empty if the file does not exist; the path as given is used then,
        // so a later error can still name it.
        const QString archivePath = canonical.isEmpty() ? localFilePath(archive) : canonical;
        // Taken from the resolved path, so that the new file lies beside the real archive and not
        // beside a link on what may be another file system, where the two could not be swapped.
        const QString updated = FileRoutines::temporarySiblingPath(archivePath);
        std::exception_ptr failure;
        std::optional<QUrl> staged;
        try {
            QList<QString> items;
            for (const QUrl& url : std::as_const(urls))
                items.append(localFilePath(url));
            CompressionHooks hooks;
            hooks.isCancelled = [this] { return isCancelled.load(); };
            hooks.counted = [this, archiveName](uint64_t count, uint64_t bytes) {
                m_operationProgress->itemCount = int64_t(count);
                DispatchQueue::main().async([self = shared_from_this(), count, bytes, archiveName] {
                    OperationProgress& progress = self->operationProgress();
                    progress.progress.setTotalUnitCount(int64_t(bytes));
                    progress.setTitle(
                        operationText("Adding %n items to “%1”...", qint64(count)).arg(archiveName));
                    progress.setShowBytes(true);
                    progress.setUpdater(true);
                });
            };
            hooks.progress
                = [this](uint64_t done, uint64_t) { reportArchiveBytes(*m_operationProgress, done); };
            (void)writeArchiveWithAddedItems(
                items, localFilePath(parent), archivePath, pathInside, updated, hooks);
            if (isCancelled)
                throw SystemError::file(ECANCELED, archivePath, true);
            // Must come before the swap, while `archivePath` still names the earlier file. The
            // mask keeps the permission bits and drops the file type: 0100644 becomes 0644.
            setPermissions(updated, statAttributes(archivePath).mode & 0777);
            // The complete archive takes the place of the earlier one in one step.
            FileRoutines::exchange(updated, archivePath);
            // After the swap `updated` names the earlier archive, and that is what goes to the
            // working folder.
            staged = stageEarlierArchive(updated, archivePath);
        } catch (const std::exception&) {
            failure = std::current_exception();
            removeStaging(updated);
        }
        // `archive` is rebound to the resolved path here, so undo and the folder change act on the
        // real file even if the user opened a link.
        finishOnMain([this, failure, staged, archive = localFileURL(archivePath), undo = std::move(undo)] {
            if (failure && !isCancelError(failure))
                showError(failure);
            if (!staged) {
                undo->withdraw();
                return;
            }
            undo->action = [global = m_global, archive, earlier = *staged] {
                performOnNewOperation(global, [archive, earlier](FileOperation& fresh) {
                    fresh.swapArchiveWithStaged(archive, earlier);
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
            playDoneSound();
        });
    });
}

// Serves as both undo and redo: each run swaps the archive with the kept version, keeps the one it
// replaced, and registers itself again with that one.
void FileOperation::swapArchiveWithStaged(const QUrl& archive, const QUrl& staged)
{
    auto undo = UndoAction::create(undoActionName("Add Entries to Archive"), m_global);
    startWork([this, archive, staged, undo]() mutable {
        const QString archivePath = localFilePath(archive);
        const QString swapped = FileRoutines::temporarySiblingPath(archivePath);
        std::exception_ptr failure;
        std::optional<QUrl> nowStaged;
        try {
            // The kept version is in the working folder, possibly on another file system, so it is
            // first copied beside the archive, where the two can be exchanged.
            FileRoutines::copyItem(localFilePath(staged), swapped);
            FileRoutines::exchange(swapped, archivePath);
            nowStaged = stageEarlierArchive(swapped, archivePath);
            // Comes last, so the kept version is there until the archive has been replaced. If
            // only this removal fails, `nowStaged` is already set: the error is shown and the undo
            // step is still registered.
            FileRoutines::removeTree(localFilePath(staged));
        } catch (const std::exception&) {
            failure = std::current_exception();
            removeStaging(swapped);
        }
        finishOnMain([this, failure, nowStaged, archive, undo = std::move(undo)] {
            if (failure)
                showError(failure);
            if (!nowStaged) {
                undo->withdraw();
                return;
            }
            undo->action = [global = m_global, archive, earlier = *nowStaged] {
                performOnNewOperation(global, [archive, earlier](FileOperation& fresh) {
                    fresh.swapArchiveWithStaged(archive, earlier);
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
        });
    });
}

// Undo and redo -----------------------------------------------------------------------------------

void FileOperation::trashArchiveResult(const QUrl& item, const QString& undoName)
{
    // Forms a pair with restoreArchiveResult: each registers the other as its reverse, and
    // `undoName` is handed along so that the step keeps its name through repeated undo and redo.
    auto undo = UndoAction::create(undoName, m_global);
    startWork([this, item, undoName, undo]() mutable {
        QUrl placed;
        std::exception_ptr failure;
        try {
            // `placed` receives the item's place in the Trash, which the reverse step needs. A
            // false result is turned into an exception so that it takes the same path as a thrown
            // failure.
            if (!trashItem(item, &placed, true, true))
                throw MyError(operationText("“%1” could not be moved to the Trash and was kept.")
                                  .arg(archiveItemName(item)));
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        finishOnMain([this, failure, item, placed, undoName, undo = std::move(undo)] {
            if (failure) {
                if (!isCancelError(failure))
                    showError(failure);
                undo->withdraw();
                return;
            }
            undo->action = [global = m_global, placed, item, undoName] {
                performOnNewOperation(global, [placed, item, undoName](FileOperation& fresh) {
                    fresh.restoreArchiveResult(placed, item, undoName);
                });
            };
            // The folder announced is the one the item left, not its new place in the Trash.
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(item)).path())});
            playDeleteSound();
        });
    });
}

void FileOperation::restoreArchiveResult(const QUrl& trashed, const QUrl& item, const QString& undoName)
{
    auto undo = UndoAction::create(undoName, m_global);
    startWork([this, trashed, item, undoName, undo]() mutable {
        std::optional<QUrl> restored;
        std::exception_ptr failure;
        try {
            // The old name may have been taken since the item was trashed, so a free one is looked
            // for and the item can come back under a different name.
            const QUrl target = uniqueDestinationURL(false, item);
            restored = localFileURL(Trash::putBack(localFilePath(trashed), localFilePath(target)));
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        finishOnMain([this, failure, restored, undoName, undo = std::move(undo)] {
            if (failure)
                showError(failure);
            if (!restored) {
                undo->withdraw();
                return;
            }
            // Uses the place the item was really restored to, not the one asked for; otherwise the
            // next step could trash another item that now has the old name.
            undo->action = [global = m_global, item = *restored, undoName] {
                performOnNewOperation(global,
                    [item, undoName](FileOperation& fresh) { fresh.trashArchiveResult(item, undoName); });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(*restored)).path())});
            selectResultItems({*restored}, false);
        });
    });
}
