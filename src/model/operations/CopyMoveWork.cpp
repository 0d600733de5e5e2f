// Copies and moves of item trees, the parallel copy's folder handles, and the undo of a copy.
#include "model/operations/CopyMoveWork.h"

#include "model/devices/DeviceFiles.h"
#include "model/dirs/DirTree.h"
#include "model/files/CopyNames.h"
#include "model/files/MergedListings.h"
#include "model/operations/CopyErrorDesk.h"
#include "model/operations/CopyRun.h"
#include "model/operations/DeviceTransferWork.h"
#include "model/operations/FileOperation.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/TrashState.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One batch is enough, as a single entry already settles the question.
bool isEmptyCopyFolder(const QString& path)
{
    DirectoryEnumerator entries(path);
    return entries.nextBatch().empty();
}

QString copiedItemName(const QUrl& url)
{
    // A folder's URL may end in "/", for which fileName() is empty; cleaning turns "/a/b/" into
    // "/a/b" and the name into "b".
    return QFileInfo(QDir::cleanPath(url.path())).fileName();
}

} // namespace

// Each pair reads original place first, put-aside place second. CopyMoveWork::move takes such
// pairs as `reversing` and swaps the ends itself, so they must not be swapped here.
PairList pairsOfReplacements(const QList<QPair<QUrl, QUrl>>& records)
{
    PairList pairs;
    for (const auto& [original, putAside] : records)
        pairs.append({original, putAside});
    return pairs;
}

CopyMoveWork::CopyMoveWork(OperationRun& run)
    : m_run(run)
{ }

// Swapping under the lock empties the member as it is read, so a kept path is handed out once even
// while workers are still adding to the list.
QStringList CopyMoveWork::takeKeptSources()
{
    QStringList kept;
    std::lock_guard guard(m_keptSourcesLock);
    kept.swap(m_keptSources);
    return kept;
}

// Sets up the run and its titles, then hands the work over. The total stays 0 until runCopy has
// counted the items.
void CopyMoveWork::copy(const PairList& requested)
{
    const PairList pairs = uniqueDestinationURLs(requested);
    m_run.setCurrentOpKind(OpKind::copy);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Preparing to copy..."));
    m_run.run(operationText("Copying..."), QStringLiteral("doc.on.doc"));
    if (pairs.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Copy"), m_run.window());
    // The closure holds the run and builds its own CopyMoveWork there, rather than capturing
    // `this`, so the object that started the copy need not outlive this call.
    m_run.startWork([&run = m_run, pairs, undo] { CopyMoveWork(run).runCopy(pairs, undo); });
}

// Copies the pairs in parallel or one by one, as copyWorkerCount decides, and then registers the
// undo. With two or more workers the counting runs beside the copy; with one it comes first, so
// the totals are known from the first item on.
void CopyMoveWork::runCopy(PairList pairs, std::shared_ptr<UndoAction> undo)
{
    Queue queue(pairs);
    const int workers = copyWorkerCount(pairs);
    PairList results;
    if (workers >= 2) {
        // The totals are counted while the copy runs: on a cold disk the count's reads of the items
        // and the copy's reads of their data overlap, and the first files go at once.
        std::thread counting(
            [this, &pairs] { m_run.countTotals(pairs, "FileOperation.copy", TransferVerb::copying); });
        copyRun(*this, queue, workers);
        // The counting thread refers to `pairs` and to this object, so it has to end before this
        // function does.
        counting.join();
        // Files that ended before the totals were known count their bytes now.
        m_run.operationProgress().updateCompletedBytes();
        results = queue.doneElements();
    } else {
        m_run.countTotals(pairs, "FileOperation.copy", TransferVerb::copying);
        sequentialCopy(queue);
        results = queue.elements();
    }
    // Undo and selection need both ends of a pair, so pairs lacking one are dropped here.
    results.removeIf([](const Pair& pair) { return !pair.source || !pair.destination; });
    finishRun(
        results, undo,
        [global = m_run.window(), results, replaced = m_run.replacements()] {
            auto fresh = FileOperation::create(global);
            // Once the copies are gone, what they had replaced comes back.
            fresh->undoCopy(results, [fresh, replaced] {
                if (!replaced.isEmpty())
                    fresh->move({}, std::nullopt, pairsOfReplacements(replaced), true);
            });
        },
        true);
}

// Copies the queue one pair at a time. Whenever the real destination differs from the requested
// one, the queue entry is rewritten, because the callers take their results for undo and selection
// from the queue afterwards.
void CopyMoveWork::sequentialCopy(Queue& queue)
{
    PairLoop loop;
    loop.errorTitle = operationText("Error while copying");
    loop.pausable = true;
    loop.step = [this](const Pair& pair, Queue& queue, PairFailure& failure) {
        if (!pair.source || !pair.destination)
            return false;
        QUrl destination = *pair.destination;
        // Source and destination being the same asks for a duplicate. The free name is looked up
        // at this moment, so copies made earlier in the run are taken into account, and the
        // failure details are changed to match before anything can throw.
        if (destination == *pair.source) {
            destination = uniqueDestinationURL(true, destination);
            queue.replaceCurrent({pair.source, destination});
            failure.title = operationText("Error while duplicating");
            failure.destination = destination;
        }
        copyOrMove(*pair.source, destination, &queue, false, false, pair.replaceExisting);
        // Reached only when the copy succeeded, since copyOrMove throws on failure.
        if (pair.replaceExisting)
            queue.replaceCurrent({pair.source, destination});
        return true;
    };
    m_run.forEachPair(queue, loop);
}

// Expects pairs whose two ends are equal; sequentialCopy gives each a free name and writes it back
// into the queue.
void CopyMoveWork::duplicateRun(const PairList& pairs, std::shared_ptr<UndoAction> undo)
{
    Queue queue(pairs);
    m_run.countTotals(pairs, "FileOperation.duplicate", TransferVerb::duplicating);
    // One item at a time: the copy beside each item is named when its turn comes.
    sequentialCopy(queue);
    PairList done = queue.elements();
    // A pair whose ends are still equal never got a copy. Left in, it would tell the undo that the
    // original is the copy to take back.
    done.removeIf([](const Pair& pair) {
        return !pair.source || !pair.destination || pair.source == pair.destination;
    });
    finishRun(
        done, undo,
        [global = m_run.window(), done] {
            FileOperation::performOnNewOperation(
                global, [done](FileOperation& fresh) { fresh.undoDuplicate(done); });
        },
        true);
}

// Shared end of copies, duplicates and moves. The body given to finishPairs holds everything by
// value except the run, as this work object may be gone when it is called. With no results the
// prepared undo is withdrawn, and neither sound nor selection follows.
void CopyMoveWork::finishRun(
    const PairList& results, std::shared_ptr<UndoAction> undo, std::function<void()> undoBody, bool playSound)
{
    QList<QUrl> destinations;
    for (const Pair& pair : results)
        if (pair.destination)
            destinations.append(*pair.destination);
    m_run.finishPairs(results, [&run = m_run, results, undo, undoBody, playSound, destinations] {
        if (results.isEmpty()) {
            if (undo)
                undo->withdraw();
            return;
        }
        if (undo)
            undo->action = undoBody;
        if (playSound)
            playDoneSound();
        run.selectResultItems(destinations, false);
    });
}

// Makes the callback that learns a file's size once its copy knows it. It keeps references to all
// three arguments, so `source` and `size` must live until the copy has returned; the caller
// afterwards hands the same `size` to finishItemAccounting.
std::function<void(uint64_t)> progressSizeReporter(
    OperationProgress& progress, const QUrl& source, uint64_t& size)
{
    return [&progress, &source, &size](uint64_t known) {
        size = known;
        // Only files above the limit get an entry for bytes in flight. Smaller ones have none, so
        // copyWithProgressQueue finds nothing to update for them.
        if (known > followedInFlightAbove)
            progress.ongoingFilesBytes.setValue(source, 0);
        progress.fileStarted(source, known);
    };
}

// Makes the two folder handles ready for one item and keeps them for the next. When the paths are
// the same as last time nothing is opened, so a thousand files of one folder cost two opens. On
// false no handles are held and the caller has to copy by full path.
bool CopyFolders::prepare(QStringView sourceFolder, QStringView destinationFolder)
{
    if (m_source.isValid() && m_destination.isValid() && sourceFolder == m_sourcePath
        && destinationFolder == m_destinationPath)
        return true;
    close();
    // Opened as a path is resolved for a single copy, so both ways reach the same folders.
    FileDescriptor source(
        ::open(encodedFileName(sourceFolder.toString()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor destination(
        ::open(encodedFileName(destinationFolder.toString()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Both handles are opened into locals first, so a failure of either leaves the object closed
    // and never with one old and one new folder.
    if (!source.isValid() || !destination.isValid())
        return false;
    m_source = std::move(source);
    m_destination = std::move(destination);
    m_sourcePath = sourceFolder.toString();
    m_destinationPath = destinationFolder.toString();
    // The write mode and the creation rule belong to the destination folder, so they are worked
    // out once here and reused for each file that goes into it.
    m_synced = FileRoutines::needsSyncedWrites(m_destinationPath);
    m_creation = FileRoutines::creationRuleOf(m_destination.get());
    return true;
}

void CopyFolders::close()
{
    m_source.reset();
    m_destination.reset();
    m_sourcePath.clear();
    m_destinationPath.clear();
    m_creation.reset();
}

namespace {

// The folder of an absolute item path and the item's name in it; none for the root or a path
// that does not name an item plainly.
std::optional<std::pair<QStringView, QStringView>> splitItemPath(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b.txt" splits at 2 into "/a" and "b.txt". "/b.txt" has its slash at 0, "/a/" ends with
    // it and "b.txt" has none, so all three give none. The parts are views into the caller's
    // string and must not outlive it.
    if (slash <= 0 || slash == path.size() - 1)
        return std::nullopt;
    const QStringView name = path.sliced(slash + 1);
    if (name == u"." || name == u"..")
        return std::nullopt;
    return std::pair {path.first(slash), name};
}

} // namespace

// The one file copy routine: an item that is not a folder with its data and attributes (a folder
// without its contents), never replacing anything.
FileRoutines::CopiedEntry CopyMoveWork::copyItemWithCopyfile(
    const QUrl& source, const QUrl& destination, bool reportProgress, const CopyItemContext& context)
{
    // The callback is passed on by pointer, and only when progress is wanted; it lives just as
    // long as the call below.
    const std::function<void(uint64_t)> bytesCopied
        = [this, &source](uint64_t copied) { copyWithProgressQueue(source, copied); };
    return copyLocalItem(
        localFilePath(source), localFilePath(destination), reportProgress ? &bytesCopied : nullptr, context);
}

// Copies one local item, through open folder handles when the context has them and both paths
// split cleanly, else by full path. Either way, attributes that could not be carried over are
// noted with the run. A folder arrives without its contents and without its final attributes.
FileRoutines::CopiedEntry CopyMoveWork::copyLocalItem(const QString& sourcePath,
    const QString& destinationPath, const std::function<void(uint64_t copied)>* bytesCopied,
    const CopyItemContext& context)
{
    FileRoutines::CopyOptions options;
    options.recordEntries = context.record;
    // Adding entries to a folder changes its modification time, so a folder's attributes are left
    // for finishFolder to set once the contents are in.
    options.deferFolderMetadata = true;
    options.isCancelled = [this] { return m_run.isCancelled.load(); };
    options.sizeKnown = context.sizeKnown;
    options.privateFolder = context.privateFolder;
    options.listedAsRegularFile = context.listedAsRegularFile;
    uint64_t copied = 0;
    if (bytesCopied) {
        // The routine reports each step's bytes while the caller wants the sum so far: steps of
        // 4096 and 1000 are passed on as 4096 and 5096.
        options.progress = [&copied, bytesCopied](uint64_t bytes) {
            copied += bytes;
            (*bytesCopied)(copied);
        };
    }
    FileRoutines::CopyResult result;
    const auto from = context.folders ? splitItemPath(sourcePath) : std::nullopt;
    const auto to = context.folders ? splitItemPath(destinationPath) : std::nullopt;
    if (from && to && context.folders->prepare(from->first, to->first)) {
        options.sync = context.folders->syncedWrites() ? FileRoutines::SyncMode::Always
                                                       : FileRoutines::SyncMode::Never;
        options.creation = context.folders->creation();
        // A name the caller gives is the item's in both folders, already encoded.
        const auto nameIn = [&context](QStringView name) {
            return context.name.isEmpty() ? encodedFileName(name.toString()) : context.name;
        };
        result = FileRoutines::copyItemAt({context.folders->source(), nameIn(from->second), sourcePath},
            {context.folders->destination(), nameIn(to->second), destinationPath}, options);
    } else {
        result = FileRoutines::copyItem(sourcePath, destinationPath, options);
    }
    m_run.noteLeftMetadata(result, destinationPath);
    // Without a recorded entry the caller gets a default one, so its list still grows by one for
    // each copied item.
    if (result.entries.empty())
        return {};
    return result.entries.front();
}

// Must run after the folder's contents are written, or writing them would change the modification
// time again. A failure is only logged: the contents are already copied, and attributes alone
// should not fail the folder.
void CopyMoveWork::finishFolder(const QString& source, const QString& target)
{
    try {
        m_run.noteLeftMetadata(FileRoutines::copyFolderMetadata(source, target), target);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.finishFolder: ") + failureDescription(error));
    }
}

// `bytesCopied` is the file's total so far and not the last step, so it replaces the stored value
// instead of being added to it.
void CopyMoveWork::copyWithProgressQueue(const QUrl& source, uint64_t bytesCopied)
{
    OperationProgress& progress = m_run.operationProgress();
    if (!progress.showBytes())
        return;
    // A file not followed in flight (one block) changes the completed bytes only when it ends.
    if (progress.ongoingFilesBytes.updateValue(source, bytesCopied))
        progress.updateCompletedBytes();
    // Redraw pulses are one while one is queued: neither bytes nor small files flood the interface.
    progress.schedulePulse();
}

void CopyMoveWork::copyWithProgressQueue()
{
    OperationProgress& progress = m_run.operationProgress();
    if (progress.showBytes())
        progress.schedulePulse();
}

// Closes the accounting of one file, and has to be called once for each attempt that reported a
// size. On success its bytes move from the in-flight table to the completed counter; with
// `completed` false they just disappear, so a retry starts again from zero. Where progress is
// counted in items, a success adds one unit.
void CopyMoveWork::finishItemAccounting(bool quiet, const QUrl& source, uint64_t size, bool completed)
{
    if (quiet)
        return;
    OperationProgress& progress = m_run.operationProgress();
    progress.ongoingFilesBytes.removeValue(source);
    progress.fileEnded(source);
    if (progress.showBytes()) {
        if (completed)
            progress.withCounters(
                [size](OperationProgress::Counters& counters) { counters.completedFilesBytes += size; });
        // Needed after a failure too, since taking the file out of the in-flight table has changed
        // the sum.
        progress.updateCompletedBytes();
    } else if (completed) {
        progress.progress.addCompletedUnitCount(1);
    }
}

// Clears the destination by moving its item to the Trash and records where it went, so undo can
// bring it back. If the Trash refuses, the exception leaves the item in place and nothing is
// recorded.
QUrl CopyMoveWork::makeRoom(const QUrl& destination)
{
    const QString putAside = Trash::moveToTrash(localFilePath(destination));
    m_run.addReplacement(destination, localFileURL(putAside));
    return localFileURL(putAside);
}

// Gives a finished copy its final name. Once the exchange is done the staging name holds the old
// item, so trouble in putting that aside is shown and not thrown: copyOrMove deletes the staging
// path on an exception and would delete the old item with it.
void CopyMoveWork::placeStaged(const QString& staging, const QUrl& destination, bool replaceExisting)
{
    const QString target = localFilePath(destination);
    // With nothing to replace, the rename itself refuses an existing target, so an item that
    // appears between the test and this step is not overwritten.
    if (!replaceExisting || !itemExists(target)) {
        FileRoutines::renameNoReplace(staging, target);
        return;
    }
    // The new item takes the old one's name in one step; the old one, now under the staging name,
    // goes to the Trash (recorded as coming from its own place) so undo can bring it back.
    FileRoutines::exchange(staging, target);
    if (!putReplacedItemAside(staging, destination, "FileOperation.placeStaged"))
        // The old item must not stay hidden under a temporary name without the user knowing.
        showErrorText(operationText("The replaced item could not be moved to the Trash. It was kept as “%1”.")
                          .arg(QFileInfo(staging).fileName()));
}

// Puts a replaced item in the Trash or, failing that, beside the new one under a free name. True
// means it found one of these places and was recorded for undo. False means neither worked and the
// caller has to deal with the item at `oldItem`.
bool CopyMoveWork::putReplacedItemAside(const QString& oldItem, const QUrl& destination, const char* routine)
{
    try {
        // The second path is where the item really belonged; `oldItem` is only the name the
        // exchange left it under.
        const QString putAside = Trash::moveToTrash(oldItem, localFilePath(destination));
        m_run.addReplacement(destination, localFileURL(putAside));
        return true;
    } catch (const std::exception& error) {
        printDiagnostic(QLatin1String(routine) + QStringLiteral(": ") + failureDescription(error));
        try {
            const QString kept = localFilePath(uniqueDestinationURL(true, destination));
            FileRoutines::renameNoReplace(oldItem, kept);
            // Undo puts the kept item back under its name, as it would bring it out of the Trash.
            m_run.addReplacement(destination, localFileURL(kept));
            showErrorText(operationText("“%1” was replaced, but the replaced item could not be moved to the "
                                        "Trash: %2 It was kept as “%3”.")
                              .arg(QFileInfo(localFilePath(destination)).fileName(),
                                  bridgedError(error).localizedDescription, QFileInfo(kept).fileName()));
            return true;
        } catch (const std::exception& keepError) {
            printDiagnostic(QLatin1String(routine) + QStringLiteral(": keeping the replaced item: ")
                + failureDescription(keepError));
            return false;
        }
    }
}

// Copy or move of one item tree ---------------------------------------------------------------

namespace {

// What one tree copy shares down its recursion. The two paths let it recognise its own output
// among the source's entries. `entries` gathers what was copied, each folder before its contents,
// and tells a move which sources it may remove.
struct TreeCopy
{
    CopyMoveWork& work;
    bool quiet;
    QString destinationPath;
    QString stagingPath;
    std::vector<FileRoutines::CopiedEntry> entries;
};

// Copies the children of `source` into `target`; each child's failure is settled for that child.
Success copyChildren(TreeCopy& tree, const QUrl& source, const QString& target)
{
    CopyMoveWork& work = tree.work;
    OperationRun& run = work.run();
    std::vector<DirectoryEntry> entries;
    try {
        // The whole listing is read before the first entry is copied, so items this copy creates
        // in the folder do not turn up halfway through it.
        DirectoryEnumerator enumerator(localFilePath(source));
        entries = enumerator.readAll();
    } catch (const std::exception&) {
        throw MyError(operationText("Could not enumerate directory contents"));
    }
    if (entries.empty())
        return Success::success;
    // ignore means that no entry has been settled yet. It also stays when each entry was passed
    // over as the copy's own output; copyOrMove then counts the folder as copied.
    Success result = Success::ignore;
    const QString sourceFolder = QDir::cleanPath(localFilePath(source));
    // This folder's files are copied with it and its copy opened once; nothing renames either
    // while its entries are copied.
    CopyFolders folders;
    for (const DirectoryEntry& entry : entries) {
        const QString itemPath = sourceFolder + u'/' + entry.fileName();
        // Copying /a to /a/copy builds the hidden staging folder inside /a, where this listing
        // finds it. Without the test the copy would go down into itself again and again.
        if (isSameOrInsidePath(tree.destinationPath, itemPath)
            || isSameOrInsidePath(tree.stagingPath, itemPath))
            continue;
        // After a cancel the result still tells whether anything was copied: someSuccess if an
        // earlier entry was, fail if none was.
        if (run.isCancelled)
            return result == Success::fail || result == Success::ignore ? Success::fail
                                                                        : Success::someSuccess;
        run.waitWhileUserPaused();
        const QUrl item = localFileURL(itemPath);
        QUrl itemTarget = localFileURL(target + u'/' + entry.fileName());
        // Some file systems do not give the type with the listing, so the item itself is asked
        // then.
        const bool isFolder = entry.type == DirectoryEntryType::Unknown
            ? isDirectoryResource(item)
            : entry.type == DirectoryEntryType::Directory;
        // Stays at fail unless the child is copied or handled, so a skipped child is not reported
        // as a success.
        Success childResult = Success::fail;
        // Set once the answer is to merge into a folder that is already there. The next pass then
        // neither creates the folder nor records it as copied, but goes straight to its children.
        bool merging = false;
        while (!run.isCancelled) {
            uint64_t size = 0;
            CopyItemContext context;
            context.folders = &folders;
            if (!tree.quiet) {
                run.operationProgress().withCounters(
                    [](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
                if (!isFolder)
                    context.sizeKnown = progressSizeReporter(run.operationProgress(), item, size);
            }
            try {
                if (!merging)
                    tree.entries.push_back(work.copyItemWithCopyfile(item, itemTarget, !tree.quiet, context));
                if (!isFolder)
                    work.finishItemAccounting(tree.quiet, item, size);
                if (isFolder) {
                    childResult = copyChildren(tree, item, localFilePath(itemTarget));
                    // A merged folder was there before and keeps its own attributes.
                    if (!merging)
                        work.finishFolder(itemPath, localFilePath(itemTarget));
                } else {
                    childResult = Success::success;
                }
                break;
            } catch (const std::exception& error) {
                // The file's bytes leave the progress before the question is put, so an open
                // question does not show them as still being copied.
                if (!isFolder)
                    work.finishItemAccounting(tree.quiet, item, size, false);
                const CopyErrorResolution answer
                    = run.errorDesk().resolve(error, item, itemTarget, operationText("Error while copying"));
                using Kind = CopyErrorResolution::Kind;
                if (answer.kind == Kind::retry || answer.kind == Kind::replace) {
                    // Inside a folder being built the name cannot change: the item goes where its
                    // path puts it, so a new name is taken as a plain retry.
                    continue;
                }
                if (answer.kind == Kind::merge && isFolder) {
                    merging = true;
                    continue;
                }
                // Skip changes nothing here and leaves the child at fail. cancelAll sets the run's
                // shared flag, which ends this loop and those of the enclosing folders, and makes
                // copyOrMove discard the staged tree.
                if (answer.kind == Kind::handled)
                    childResult = Success::success;
                else if (answer.kind == Kind::cancelAll)
                    run.isCancelled = true;
                break;
            }
        }
        result = combined(result, childResult);
    }
    return result;
}

} // namespace

// Counts the item as it begins and not as it ends: with two begun before it out of five, the title
// reads "Copying item 3 of 5". A move whose total is still 0 shows the number so far instead.
void CopyMoveWork::announceItem(const QUrl& source, bool removeSource, bool quiet)
{
    if (quiet)
        return;
    OperationProgress& progress = m_run.operationProgress();
    progress.withCounters([](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
    const uint64_t done = progress.counters().itemsCompleted;
    const int64_t total = progress.itemCount.load();
    QString title;
    if (!removeSource)
        title = operationText("Copying item %1 of %2").arg(done).arg(total);
    else if (total == 0)
        title = operationText("Moving %n items...", qint64(done));
    else
        title = operationText("Moving item %1 of %2").arg(done).arg(total);
    // The closure holds a shared pointer, so the run lives until the main thread has set the texts
    // even if the work ends first. The title and name are worked out beforehand and travel by
    // value.
    DispatchQueue::main().async([self = m_run.shared_from_this(), title, name = copiedItemName(source)] {
        self->operationProgress().setTitle(title);
        self->operationProgress().setFileName(name);
    });
}

// True means the source has to stay, and the user has been told so. copyOrMove asks this last in
// its condition, so the message appears only after a copy that would otherwise lead to removal.
bool CopyMoveWork::refusesToRemoveWorkingFolder(const QUrl& source)
{
    if (!isAppWorkingDirectory(source))
        return false;
    m_run.askToContinueAfterError(
        MyForbiddenError(operationText("Could not remove “%1”. This file was created by Arvenzo "
                                       "and will be automatically deleted when Arvenzo quits.")
                             .arg(copiedItemName(source))),
        operationText("Error while deleting"));
    return true;
}

// The copies themselves succeeded; this only names the sources left in place because they changed
// meanwhile. Removing them would have lost the change.
void CopyMoveWork::reportKeptSources(const QStringList& kept)
{
    if (kept.isEmpty())
        return;
    m_run.askToContinueAfterError(
        MyError(operationText(
            "Some items stayed at their old place because they changed while they were moved: %1")
                    .arg(kept.join(QStringLiteral(", ")))),
        operationText("Error while deleting"));
}

// Copies one item or tree and, for a move, removes the sources afterwards. A replacement or a
// folder is built under a hidden sibling name and named last; a plain file goes straight to its
// place. Failures of the item itself are thrown for the pair loop to settle, while those of a
// folder's children are settled inside copyChildren. The result tells whether the whole tree was
// copied or only part of it.
Success CopyMoveWork::copyOrMove(const QUrl& source, const QUrl& destination, Queue* queue, bool removeSource,
    bool quiet, bool replaceExisting)
{
    // Device items have no local path, so they have to branch off before the first use of
    // localFilePath.
    if (source.scheme() == QLatin1String("idevice") || destination.scheme() == QLatin1String("idevice"))
        return DeviceTransferWork(m_run).copyOrMoveDevice(
            source, destination, queue, removeSource, quiet, replaceExisting);
    m_run.waitWhileUserPaused();
    OperationProgress& progress = m_run.operationProgress();
    announceItem(source, removeSource, quiet);
    const QString target = localFilePath(destination);
    std::vector<FileRoutines::CopiedEntry> entries;
    Success result = Success::success;

    if (!isDirectoryResource(source)) {
        uint64_t size = 0;
        CopyItemContext context;
        if (!quiet)
            context.sizeKnown = progressSizeReporter(progress, source, size);
        try {
            if (replaceExisting) {
                // The staging name is in the target's own folder because a rename or exchange
                // cannot cross file systems.
                const QString staging = FileRoutines::temporarySiblingPath(target);
                try {
                    entries.push_back(copyItemWithCopyfile(source, localFileURL(staging), !quiet, context));
                    placeStaged(staging, destination, true);
                } catch (...) {
                    ::unlink(encodedFileName(staging).constData());
                    // Passed on so the outer handler can close the file's accounting. The result
                    // of the unlink is not looked at, since a copy that failed early may have left
                    // no staging file.
                    throw;
                }
            } else {
                entries.push_back(copyItemWithCopyfile(source, destination, !quiet, context));
            }
        } catch (...) {
            finishItemAccounting(quiet, source, size, false);
            throw;
        }
        finishItemAccounting(quiet, source, size);
    } else {
        // The name is tested before anything is written; the tree is built under a hidden name
        // and named last, so a failed or cancelled copy leaves nothing under the final name.
        if (!replaceExisting && itemExists(target))
            throw SystemError::file(EEXIST, target, true);
        const QString staging = FileRoutines::temporarySiblingPath(target);
        // Only the folder itself is made here. It has no bytes to follow, so progress is off for
        // this call.
        entries.push_back(copyItemWithCopyfile(source, localFileURL(staging), false));
        if (!quiet && !progress.showBytes())
            progress.progress.addCompletedUnitCount(1);
        // The target is cleaned because a folder's URL may end in "/", while the paths it is
        // compared with never do.
        TreeCopy tree {*this, quiet, QDir::cleanPath(target), staging, {}};
        try {
            result = copyChildren(tree, source, staging);
            // copyChildren returns normally after a cancel. Without this throw the half-filled
            // tree would get the final name, and a move would go on to remove sources.
            if (m_run.isCancelled)
                throw SystemError::file(ECANCELED, target, true);
            // Done while the folder still has its hidden name, so it appears at its destination
            // complete with its attributes.
            finishFolder(localFilePath(source), staging);
            placeStaged(staging, destination, replaceExisting);
        } catch (...) {
            try {
                // A failed clean-up is logged and not thrown, so the error that ended the copy is
                // the one passed on below.
                FileRoutines::removeTree(staging);
            } catch (const std::exception& error) {
                printDiagnostic(
                    QStringLiteral("copyOrMove: Removing an unfinished copy: ") + failureDescription(error));
            }
            throw;
        }
        // The top folder's entry came first, so the list still has each folder before its
        // contents.
        entries.insert(entries.end(), tree.entries.begin(), tree.entries.end());
        if (result == Success::ignore)
            result = Success::success;
    }

    if (removeSource && (result == Success::success || result == Success::someSuccess)
        && !refusesToRemoveWorkingFolder(source)) {
        // Only what was copied goes, deepest first; a folder that still holds something stays.
        const QStringList kept = FileRoutines::removeCopiedSources(entries);
        // After a partial success some sources stay because the user skipped them, and naming them
        // would tell nothing new. Only a full success makes a source that stayed a surprise.
        if (result == Success::success)
            reportKeptSources(kept);
    }
    return result;
}

// Move ------------------------------------------------------------------------------------------

void CopyMoveWork::move(
    const PairList& pairs, std::optional<bool> sameVolume, const PairList& reversing, bool isUndo)
{
    m_run.setCurrentOpKind(OpKind::move);
    PairList working = uniqueDestinationURLs(pairs);
    // Each {original, put-aside} pair is turned round: {/a/x, Trash/x} becomes a move from Trash/x
    // to /a/x. These come last, so the other moves have freed the names by then, and they skip the
    // search for free names because they must return to their exact place.
    for (const Pair& pair : reversing)
        working.append({pair.destination, pair.source});
    // Nothing has been started or registered yet at this point, so an empty request leaves no
    // trace.
    if (working.isEmpty())
        return;
    bool acrossVolumes = false;
    // Items go to and from a device by copying and removing (within one device that is a rename
    // there), whatever the caller says of volumes.
    const bool withDevice = std::any_of(working.begin(), working.end(), [](const Pair& pair) {
        return (pair.source && pair.source->scheme() == QLatin1String("idevice"))
            || (pair.destination && pair.destination->scheme() == QLatin1String("idevice"));
    });
    if (withDevice) {
        acrossVolumes = true;
    } else if (sameVolume) {
        acrossVolumes = !*sameVolume;
    } else {
        // One pair on another device sends the whole list down the copying way: with three pairs,
        // two of them local, all three are copied and removed.
        bool failed = false;
        for (const Pair& pair : working) {
            if (!pair.source || !pair.destination)
                continue;
            try {
                // A folder's URL may end in "/": its parent is the folder above, not itself.
                const QString destination = QDir::cleanPath(localFilePath(*pair.destination));
                // The destination's folder is asked because the destination itself usually does
                // not exist yet.
                const uint64_t destinationDevice = statAttributes(QFileInfo(destination).path(), true).device;
                const uint64_t sourceDevice = statAttributes(localFilePath(*pair.source), false).device;
                if (destinationDevice != sourceDevice) {
                    acrossVolumes = true;
                    break;
                }
            } catch (const std::exception& error) {
                printDiagnostic(
                    QStringLiteral("FileOperation.move: Volume check: ") + failureDescription(error));
                // A pair that cannot be checked counts as crossing volumes, since copying and
                // removing works in both cases while a plain rename needs a single volume.
                failed = true;
            }
        }
        acrossVolumes = acrossVolumes || failed;
    }
    if (!acrossVolumes) {
        m_run.operationProgress().progress.setTotalUnitCount(working.size());
        // A single folder also counts as many items, because of what it holds.
        if (working.size() >= 2
            || (working.size() == 1 && working.first().source
                && isDirectoryResource(*working.first().source)))
            m_run.operationProgress().setManyItems(true);
        const QString title = transferTitle(TransferVerb::moving, uint64_t(working.size()));
        m_run.operationProgress().setTitle(title);
        m_run.run(title, std::nullopt);
    } else {
        m_run.operationProgress().progress.setTotalUnitCount(0);
        m_run.operationProgress().setTitle(
            isUndo ? operationText("Preparing to undo...") : operationText("Preparing to move..."));
        m_run.run(isUndo ? operationText("Undoing...") : operationText("Moving..."),
            QStringLiteral("arrow.left.arrow.right"));
        if (working.size() >= 2)
            m_run.operationProgress().setManyItems(true);
    }
    auto undo = UndoAction::create(undoActionName("Move"), m_run.window());
    m_run.startWork([&run = m_run, working, acrossVolumes, isUndo, undo] {
        CopyMoveWork(run).runMove(working, acrossVolumes, isUndo, undo);
    });
}

// Carries out the pairs in their order. A pair with both ends moves an item, one without a source
// creates a folder, and one without a destination removes a folder if it is empty. The order
// matters: a folder has to be made before the items that go into it and removed after those that
// leave it.
void CopyMoveWork::runMove(PairList pairs, bool acrossVolumes, bool isUndo, std::shared_ptr<UndoAction> undo)
{
    Queue queue(pairs);
    if (acrossVolumes)
        m_run.countTotals(pairs, "FileOperation.move", TransferVerb::moving);
    PairLoop loop;
    loop.errorTitle = operationText("Error while moving");
    loop.pausable = acrossVolumes;
    loop.step = [this, acrossVolumes](const Pair& pair, Queue& queue, PairFailure& failure) {
        // Two missing ends also compare equal and are dropped here, so the branches below can rely
        // on at least one end. Stepping back keeps the loop from passing over the pair that moves
        // into the freed place.
        if (pair.source == pair.destination) {
            queue.removeCurrent();
            queue.stepBack();
        } else if (!pair.source && pair.destination->scheme() == QLatin1String("idevice")) {
            failure = {operationText("Error while creating a folder"), *pair.destination,
                pair.destination->adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename)};
            if (!deviceItemIsDirectory(*pair.destination))
                makeDeviceFolder(*pair.destination);
        } else if (!pair.destination && pair.source->scheme() == QLatin1String("idevice")) {
            // A merged folder goes only when everything in it went.
            failure = {operationText("Error while removing a folder"), *pair.source, *pair.source};
            removeEmptyDeviceFolder(*pair.source);
        } else if (!pair.source) {
            const QString folder = localFilePath(*pair.destination);
            failure = {operationText("Error while creating a folder"), *pair.destination,
                localFileURL(QFileInfo(folder).path())};
            if (!itemExists(folder))
                FileRoutines::makeFolder(folder);
        } else if (!pair.destination) {
            const QString folder = localFilePath(*pair.source);
            failure = {operationText("Error while removing a folder"), *pair.source,
                localFileURL(QFileInfo(folder).path())};
            // A folder that still holds something is left without an error, as items may have been
            // skipped or added since.
            if (isEmptyCopyFolder(folder)) {
                if (isAppWorkingDirectory(*pair.source))
                    throw MyForbiddenError(
                        operationText("Could not remove “%1”. This file was created by Arvenzo and "
                                      "will be automatically deleted when Arvenzo quits.")
                            .arg(copiedItemName(*pair.source)));
                // rmdir refuses a folder that is not empty, so an item that arrives after the test
                // above makes this fail instead of being lost.
                if (::rmdir(encodedFileName(folder).constData()) != 0)
                    throw SystemError::file(errno, folder, true);
            }
        } else if (!acrossVolumes) {
            if (isAppWorkingDirectory(*pair.source))
                throw MyForbiddenError(
                    operationText("Could not move “%1”. This file was created by Arvenzo and will be "
                                  "automatically deleted when Arvenzo quits.")
                        .arg(copiedItemName(*pair.source)));
            const QString from = localFilePath(*pair.source);
            const QString to = localFilePath(*pair.destination);
            // The exchange needs an item at both places, so a target that has disappeared
            // meanwhile is handled as a plain move.
            if (pair.replaceExisting && itemExists(to)) {
                replaceByExchange(pair, queue);
            } else {
                FileRoutines::moveItem(from, to);
            }
            // An item pasted out of a Trash takes its record with it.
            removeTrashRecord(from);
            // The total was set to the number of pairs in this mode, so each move counts one unit
            // whatever its size.
            m_run.advanceProgressByOne();
        } else {
            copyOrMove(*pair.source, *pair.destination, &queue, true, false, pair.replaceExisting);
            removeTrashRecord(localFilePath(*pair.source));
            if (pair.replaceExisting)
                queue.replaceCurrent({pair.source, pair.destination});
        }
        return true;
    };
    m_run.forEachPair(queue, loop);

    const PairList finalPairs = queue.elements();
    PairList undoPairs;
    // Undo needs both the order and the ends reversed. "Create /b/d, move /a/d/x to /b/d/x, remove
    // /a/d" becomes "create /a/d, move /b/d/x to /a/d/x, remove /b/d".
    for (auto pair = finalPairs.crbegin(); pair != finalPairs.crend(); ++pair)
        undoPairs.append({pair->destination, pair->source});
    finishRun(
        finalPairs, undo,
        [global = m_run.window(), undoPairs, acrossVolumes, isUndo,
            replaced = pairsOfReplacements(m_run.replacements())] {
            auto fresh = FileOperation::create(global);
            // A run across volumes stays one when undone, while any other is checked afresh. Items
            // that were replaced return last, and turning `isUndo` round makes the undo of an undo
            // read as a move again.
            fresh->move(
                undoPairs, acrossVolumes ? std::optional<bool>(false) : std::nullopt, replaced, !isUndo);
        },
        true);
}

// Undo of a copy -------------------------------------------------------------------------------

void CopyMoveWork::replaceByExchange(const Pair& pair, Queue& queue)
{
    const QString from = localFilePath(*pair.source);
    const QString to = localFilePath(*pair.destination);
    // With a new /a/x and an old /b/x, the exchange puts the new item at /b/x and the old one at
    // /a/x in one step. Putting the old item aside then empties the source's place, just as a move
    // should. Both paths must be on one file system, so only moves within a volume come here.
    FileRoutines::exchange(from, to);
    // After the exchange the old item is at the source's place, under the moved item's name.
    if (!putReplacedItemAside(from, *pair.destination, "FileOperation.replaceByExchange")) {
        // Neither the Trash nor a copy name took it: both go back where they were, and this item
        // counts as not moved.
        FileRoutines::exchange(from, to);
        throw MyError(operationText("“%1” was not moved: the item it would replace could not be moved to the "
                                    "Trash or kept under another name.")
                          .arg(copiedItemName(*pair.source)));
    }
    queue.replaceCurrent({pair.source, pair.destination});
}

// Takes the copies away again and offers the copy itself as the next undo. `completion` is called
// at the end whether or not anything was removed.
void CopyMoveWork::undoCopy(const PairList& pairs, std::function<void()> completion)
{
    m_run.setCurrentOpKind(OpKind::deleteItem);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    const QString title = operationText("Undoing copy...");
    m_run.operationProgress().setTitle(title);
    m_run.run(title, std::nullopt);
    if (pairs.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Copy"), m_run.window());
    m_run.startWork([&run = m_run, pairs, completion, undo] {
        Queue queue(pairs);
        PairLoop loop;
        loop.errorTitle = operationText("Error while deleting");
        loop.step = [&run](const Pair& pair, Queue&, PairFailure& failure) {
            if (!pair.source || !pair.destination)
                return false;
            // The item at risk here is the copy, so an error has to name the destination and not
            // the original.
            failure.source = *pair.destination;
            // The copies go to the Trash rather than away: whatever changed in them since the copy
            // stays within reach.
            if (pair.destination->scheme() == QLatin1String("idevice"))
                DeviceTransferWork(run).removeDeviceCopy(*pair.source, *pair.destination);
            else
                Trash::moveToTrash(localFilePath(*pair.destination));
            return true;
        };
        const PairList done = run.forEachPair(queue, loop);
        run.finishPairs(done, [&run, done, undo, completion] {
            if (done.isEmpty()) {
                undo->withdraw();
            } else {
                // Only the pairs that were really undone are copied again, so a copy that could
                // not be removed is not made twice.
                undo->action = [global = run.window(), done] { FileOperation::create(global)->copy(done); };
                playDeleteSound();
                // The sidebar drops what it kept for copies reached through a link.
                for (const Pair& pair : done)
                    if (pair.destination)
                        DirTree::shared().forgetHashPrefix(*pair.destination);
            }
            // Comes last, once the copies have left their names: runCopy uses it to move replaced
            // items back to those places.
            completion();
        });
    });
}

// Removes one file's source straight after its copy, when this work is set to do so. Folders are
// left alone here, since other entries may still have to be copied out of them.
void CopyMoveWork::unlinkStagedSource(const FileRoutines::CopiedEntry& copied)
{
    if (!m_removesSourcesAsCopied || S_ISDIR(copied.mode))
        return;
    const QStringList kept = FileRoutines::removeCopiedSources({copied});
    if (kept.isEmpty())
        return;
    printDiagnostic(QStringLiteral("unlinkStagedSource: ") + copied.source
        + QStringLiteral(" changed while it was copied; it stays"));
    // Workers may get here at the same time, so the list is only touched under its lock;
    // takeKeptSources collects it the same way.
    std::lock_guard guard(m_keptSourcesLock);
    m_keptSources.append(kept);
}
