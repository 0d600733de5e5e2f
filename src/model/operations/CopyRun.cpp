#include "model/operations/CopyRun.h"

#include "model/devices/DeviceFiles.h"
#include "model/files/CopyNames.h"
#include "model/operations/CopyMoveWork.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/OperationRun.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/MyError.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// A top-level folder of the run, built under a hidden name beside its destination by the folder
// job and the file jobs it hands out, and named when the last of them has ended.
struct StagedFolder
{
    int index = 0;
    QUrl source;
    QUrl destination;
    QString staging;
    bool replaceExisting = false;
    // Built under its final name, not a hidden one: while sources are removed as their copies land,
    // what arrived must stay where it is whatever becomes of the run.
    bool inPlace = false;
    // The walk itself counts as one.
    std::atomic<int> pending {1};
    // The folders made, parents first: each gets its source's mode and times once all is in.
    std::vector<std::pair<QString, QString>> folders;
};

namespace {

void discardStaging(const QString& staging)
{
    if (staging.isEmpty())
        return;
    try {
        FileRoutines::removeTree(staging);
    } catch (const std::exception& error) {
        printDiagnostic(
            QStringLiteral("copyFolderJob: Removing an unfinished copy: ") + failureDescription(error));
    }
}

QString copyingTitle(uint64_t done, int64_t total)
{
    // The totals are still being counted.
    if (total <= 0)
        return operationText("Preparing to copy...");
    return operationText("Copying item %1 of %2")
        .arg(std::min<int64_t>(int64_t(done) + 1, std::max<int64_t>(total, 1)))
        .arg(total);
}

QString movingTitle(uint64_t done, int64_t)
{
    return operationText("Moving %n items to private trash...", qint64(done));
}

// The item `name` in `folder`, made in one allocation.
QString itemPathIn(const QString& folder, const QString& name)
{
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(u'/').append(name);
    return path;
}

// Whether `path` is the item `name` in `folder` or lies below it, without making the item's path.
bool isItemOrBelow(QStringView path, QStringView folder, QStringView name)
{
    const qsizetype end = folder.size() + 1 + name.size();
    return path.size() >= end && path.startsWith(folder) && path[folder.size()] == u'/'
        && path.sliced(folder.size() + 1, name.size()) == name && (path.size() == end || path[end] == u'/');
}

// A file larger than one copy block.
constexpr uint64_t sharedAfterBytes = 1 << 20;

// A staged folder whose work ended and that is not to be named: a hidden build (of a cancelled run)
// goes; one built in place keeps what arrived, cancelled or not, with its folders finished, and is
// recorded as copied there.
void endUnnamedFolder(CopyMoveWork& work, Queue& queue, const StagedFolder& folder)
{
    if (!folder.inPlace) {
        discardStaging(folder.staging);
        return;
    }
    for (auto made = folder.folders.rbegin(); made != folder.folders.rend(); ++made)
        work.finishFolder(made->first, made->second);
    queue.replace(folder.index, {folder.source, folder.destination});
}

// A file's part in the progress while it is copied: a small file is known by its path alone; one
// larger than a block is followed in flight under its URL.
struct FileInFlight
{
    CopyMoveWork& work;
    const QString& path;
    uint64_t size = 0;
    std::optional<QUrl> followed;

    void started(uint64_t known)
    {
        OperationProgress& progress = work.run().operationProgress();
        size = known;
        if (known > followedInFlightAbove) {
            followed = localFileURL(path);
            progress.ongoingFilesBytes.setValue(*followed, 0);
            progress.fileStarted(path, known);
        } else {
            progress.smallFileStarted(path);
        }
    }

    void copied(uint64_t bytes)
    {
        if (followed)
            work.copyWithProgressQueue(*followed, bytes);
        else
            work.copyWithProgressQueue();
    }

    // Its bytes in flight leave the sum and its name the panel (before a retry or once it ended).
    void stopped()
    {
        if (!followed)
            return;
        OperationProgress& progress = work.run().operationProgress();
        progress.ongoingFilesBytes.removeValue(*followed);
        progress.fileEnded(path);
        followed.reset();
    }
};

class CopyRunner
{
public:
    CopyRunner(CopyMoveWork& work, Queue& queue)
        : m_work(work)
        , m_queue(queue)
        , m_jobs(work, queue)
        , m_desk(work.run().errorDesk())
    { }

    void work()
    {
        // The folders of the files handed out from one folder being built stay open from one file
        // to the next; the tree is only named (and its folders moved) once all its files are in.
        CopyFolders folders;
        std::shared_ptr<StagedFolder> foldersBelongTo;
        while (std::optional<CopyJob> job = m_jobs.next()) {
            if (auto* files = std::get_if<CopyJob::Files>(&job->job)) {
                if (files->folder != foldersBelongTo) {
                    folders.close();
                    foldersBelongTo = files->folder;
                }
                copyFiles(*files, folders);
                release(files->folder);
                m_jobs.filesEnded();
                continue;
            }
            folders.close();
            foldersBelongTo.reset();
            auto& item = std::get<CopyJob::Item>(job->job);
            runItem(item.index, item.element);
            m_jobs.itemEnded();
        }
    }

    CopyJobSource& jobs() { return m_jobs; }

private:
    void runItem(int index, Pair element)
    {
        if (!element.source || !element.destination) {
            m_queue.replace(index, element);
            return;
        }
        QUrl destination = *element.destination;
        if (destination == *element.source) {
            try {
                destination = uniqueDestinationURL(true, destination);
            } catch (const std::exception& error) {
                showError(error);
                m_queue.setStatus(index, QueueItemStatus::skipped);
                return;
            }
        }
        if (isDirectoryResource(*element.source)) {
            copyFolderJob(index, *element.source, destination);
            return;
        }
        const QString destinationPath = localFilePath(destination);
        if (const std::optional<QString> copied
            = copyFileJob(localFilePath(*element.source), destinationPath))
            m_queue.replace(
                index, {element.source, *copied == destinationPath ? destination : localFileURL(*copied)});
        else
            m_queue.setStatus(index, QueueItemStatus::skipped);
    }

    // Copies one file (or link or special item) by its local paths; the destination it ended at, or
    // none. `folders`, when given, are the worker's open folders for items of one folder, and `name`
    // the item's encoded name in both when the caller has it; `privateFolder` says that the
    // destination lies in a folder still built under a hidden name. URLs are made only where one is
    // needed: a question, or a large file followed in flight.
    std::optional<QString> copyFileJob(const QString& source, QString destination,
        bool replaceExisting = false, CopyFolders* folders = nullptr, const QByteArray& name = {},
        bool privateFolder = false, bool listedRegular = false,
        const std::function<void(uint64_t size)>* sizeSeen = nullptr)
    {
        FileInFlight file {m_work, source, 0, std::nullopt};
        CopyItemContext context;
        context.folders = folders;
        context.name = name;
        context.privateFolder = privateFolder;
        context.listedAsRegularFile = listedRegular;
        // Only a move needs what was copied: its source goes once the copy is complete.
        context.record = m_work.removesSourcesAsCopied();
        context.sizeKnown = [&file, sizeSeen](uint64_t known) {
            file.started(known);
            if (sizeSeen)
                (*sizeSeen)(known);
        };
        const std::function<void(uint64_t)> bytesCopied = [&file](uint64_t copied) { file.copied(copied); };
        std::optional<QString> result;
        // What was copied, as it was read: the staged source goes only while it still is that.
        std::optional<FileRoutines::CopiedEntry> copied;
        while (!m_work.run().isCancelled) {
            try {
                if (replaceExisting) {
                    const QString staging = FileRoutines::temporarySiblingPath(destination);
                    try {
                        CopyItemContext staged;
                        staged.sizeKnown = context.sizeKnown;
                        staged.record = context.record;
                        copied = m_work.copyLocalItem(source, staging, &bytesCopied, staged);
                        m_work.placeStaged(staging, localFileURL(destination), true);
                    } catch (...) {
                        copied.reset();
                        ::unlink(encodedFileName(staging).constData());
                        throw;
                    }
                } else {
                    copied = m_work.copyLocalItem(source, destination, &bytesCopied, context);
                }
                result = destination;
                break;
            } catch (const std::exception& error) {
                file.stopped();
                const CopyErrorResolution answer = m_desk.resolve(error, localFileURL(source),
                    localFileURL(destination), operationText("Error while copying"));
                if (answer.kind == CopyErrorResolution::Kind::retry) {
                    if (answer.newDestination) {
                        destination = localFilePath(*answer.newDestination);
                        // The new name is not the one both folders were given.
                        context.name.clear();
                    }
                    replaceExisting = false;
                    continue;
                }
                if (answer.kind == CopyErrorResolution::Kind::replace) {
                    replaceExisting = true;
                    continue;
                }
                if (answer.kind == CopyErrorResolution::Kind::handled)
                    result = destination;
                else if (answer.kind == CopyErrorResolution::Kind::cancelAll)
                    m_work.run().isCancelled = true;
                break;
            }
        }
        // The copy is complete under its final name by now; only then may its source go.
        if (copied && !copied->sourceBytes.isEmpty())
            m_work.unlinkStagedSource(*copied);
        file.stopped();
        // A skipped file's bytes were not copied: the progress does not count them as done.
        updateItemTitle(m_work.run().operationProgress().itemFinished(result ? file.size : 0));
        return result;
    }

    void copyFiles(CopyJob::Files& files, CopyFolders& folders)
    {
        const bool privateFolder = !files.folder->inPlace;
        qsizetype index = 0;
        std::vector<std::optional<uint64_t>> batched;
        qsizetype batchStart = 0;
        // Past the last file the current batch copied.
        qsizetype batchCopiedEnd = 0;
        // A large file keeps its worker a while: the job's other files go back out to the rest, but
        // for those its batch has copied already.
        const std::function<void(uint64_t)> shareTheRest = [&](uint64_t size) {
            const qsizetype rest = std::max(index + 1, batchCopiedEnd);
            if (size <= sharedAfterBytes || rest >= files.names.size())
                return;
            files.folder->pending.fetch_add(1);
            if (m_jobs.offerFiles({files.sourceFolder, files.targetFolder, files.names.mid(rest),
                    files.folder, files.listedRegular.mid(rest)})) {
                files.folder->pending.fetch_sub(1);
            } else {
                files.names.resize(rest);
                files.listedRegular.resize(std::min(files.listedRegular.size(), rest));
            }
        };
        for (; index < files.names.size(); ++index) {
            if (!m_jobs.waitWhileHeld())
                return;
            if (index >= batchStart + qsizetype(batched.size())) {
                batchStart = index;
                batched = copyBatch(files, index, folders);
                batchCopiedEnd = batchStart;
                for (size_t i = 0; i < batched.size(); ++i)
                    if (batched[i])
                        batchCopiedEnd = batchStart + qsizetype(i) + 1;
            }
            const QString& name = files.names[index];
            if (const std::optional<uint64_t>& size = batched[size_t(index - batchStart)]) {
                batchedFileCopied(itemPathIn(files.sourceFolder, name), *size);
                continue;
            }
            copyFileJob(itemPathIn(files.sourceFolder, name), itemPathIn(files.targetFolder, name), false,
                &folders, encodedFileName(name), privateFolder, files.listedRegular.value(index),
                &shareTheRest);
        }
    }

    // The files from `from` on that the batch copier takes, copied together: per file its size, or
    // none for one left to copyFileJob. At least one entry.
    std::vector<std::optional<uint64_t>> copyBatch(
        const CopyJob::Files& files, qsizetype from, CopyFolders& folders)
    {
        // Only into a folder nobody sees yet, where no name can be taken (no conflict to ask about),
        // and without a record of what was copied (a move's sources).
        FileRoutines::SmallFileBatchCopier* copier = files.folder->inPlace || m_work.removesSourcesAsCopied()
            ? nullptr
            : FileRoutines::SmallFileBatchCopier::forThisThread();
        std::vector<QByteArray> names;
        for (qsizetype i = from; copier && i < files.names.size() && names.size() < copier->batchSize
             && files.listedRegular.value(i);
             ++i)
            names.push_back(encodedFileName(files.names[i]));
        if (names.size() < 2 || !folders.prepare(files.sourceFolder, files.targetFolder)
            || folders.syncedWrites() || !folders.creation())
            return std::vector<std::optional<uint64_t>>(std::max<size_t>(names.size(), 1));
        return copier->copy(folders.source(), folders.destination(), names, *folders.creation());
    }

    // The progress of a file the batch copier copied, as copyFileJob gives it.
    void batchedFileCopied(const QString& source, uint64_t size)
    {
        FileInFlight file {m_work, source, 0, std::nullopt};
        file.started(size);
        if (size > 0)
            file.copied(size);
        file.stopped();
        updateItemTitle(m_work.run().operationProgress().itemFinished(size));
    }

    void updateItemTitle(uint64_t done)
    {
        m_work.run().operationProgress().scheduleCountedTitle(
            m_work.removesSourcesAsCopied() ? &movingTitle : &copyingTitle, done);
    }

    void countItem()
    {
        m_work.run().operationProgress().withCounters(
            [](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
    }

    void copyFolderJob(int index, const QUrl& source, QUrl destination)
    {
        bool replaceExisting = false;
        auto folder = std::make_shared<StagedFolder>();
        // Files leave their sources as they arrive: they must arrive where they stay.
        folder->inPlace = m_work.removesSourcesAsCopied();
        while (true) {
            if (m_work.run().isCancelled)
                return;
            try {
                // The name is tested first, so an existing folder is a conflict before anything is written.
                if (!replaceExisting && itemExists(localFilePath(destination)))
                    throw SystemError::file(EEXIST, localFilePath(destination), true);
                QString staging;
                if (folder->inPlace) {
                    if (replaceExisting && itemExists(localFilePath(destination)))
                        m_work.makeRoom(destination);
                    staging = QDir::cleanPath(localFilePath(destination));
                } else {
                    staging = FileRoutines::temporarySiblingPath(localFilePath(destination));
                }
                m_work.copyItemWithCopyfile(source, localFileURL(staging), false);
                folder->staging = staging;
                folder->folders.emplace_back(localFilePath(source), staging);
                break;
            } catch (const std::exception& error) {
                const CopyErrorResolution answer
                    = m_desk.resolve(error, source, destination, operationText("Error while copying"));
                switch (answer.kind) {
                case CopyErrorResolution::Kind::retry:
                    if (answer.newDestination)
                        destination = *answer.newDestination;
                    replaceExisting = false;
                    continue;
                case CopyErrorResolution::Kind::replace:
                    replaceExisting = true;
                    continue;
                case CopyErrorResolution::Kind::handled:
                    // The helper copied the whole folder: its entries and bytes count as done.
                    countItem();
                    m_work.run().countCompletedItem(source);
                    m_queue.replace(index, {source, destination});
                    return;
                case CopyErrorResolution::Kind::skip:
                    m_queue.setStatus(index, QueueItemStatus::skipped);
                    return;
                case CopyErrorResolution::Kind::merge:
                    mergeInto(index, source, destination);
                    return;
                case CopyErrorResolution::Kind::cancelAll:
                    m_work.run().isCancelled = true;
                    m_queue.setStatus(index, QueueItemStatus::skipped);
                    return;
                }
            }
        }
        countItem();
        folder->index = index;
        folder->source = source;
        folder->destination = destination;
        folder->replaceExisting = replaceExisting;
        walk(folder, localFilePath(source), folder->staging);
        release(folder);
    }

    void mergeInto(int index, const QUrl& source, const QUrl& destination)
    {
        try {
            DirectoryEnumerator entries(localFilePath(source));
            PairList children;
            for (const DirectoryEntry& entry : entries.readAll())
                children.append(
                    {childURL(source, entry.fileName()), childURL(destination, entry.fileName())});
            m_queue.skipAndAppend(index, children);
        } catch (const std::exception& error) {
            showError(error);
            m_queue.setStatus(index, QueueItemStatus::skipped);
        }
    }

    // Hands out the files of `folderPath`, then creates its subfolders under `target` and walks them.
    void walk(const std::shared_ptr<StagedFolder>& folder, const QString& folderPath, const QString& target)
    {
        std::vector<DirectoryEntry> entries;
        try {
            DirectoryEnumerator enumerator(folderPath);
            entries = enumerator.readAll();
        } catch (const std::exception&) {
            m_work.run().askToContinueAfterError(
                MyError(operationText("Could not enumerate directory contents")),
                operationText("Error while copying"));
            return;
        }
        const QString destinationPath = QDir::cleanPath(localFilePath(folder->destination));
        CopyFolders ownFolders;
        CopyJob::Files files {folderPath, target, {}, folder, {}};
        const auto handOut = [&] {
            if (files.names.isEmpty())
                return;
            folder->pending.fetch_add(1);
            if (auto back = m_jobs.offerFiles(std::exchange(files, {folderPath, target, {}, folder, {}}))) {
                copyFiles(*back, ownFolders);
                release(folder);
            }
        };
        std::vector<QString> subfolders;
        for (const DirectoryEntry& entry : entries) {
            if (m_work.run().isCancelled)
                return;
            const QString name = entry.fileName();
            // A copy into its own subfolder must not copy itself again, nor what it has built so far.
            if (isItemOrBelow(destinationPath, folderPath, name)
                || isItemOrBelow(folder->staging, folderPath, name))
                continue;
            bool isFolder = entry.type == DirectoryEntryType::Directory;
            if (entry.type == DirectoryEntryType::Unknown)
                isFolder = isDirectoryResource(localFileURL(itemPathIn(folderPath, name)));
            if (isFolder) {
                subfolders.push_back(name);
                continue;
            }
            files.names.append(name);
            files.listedRegular.append(entry.type == DirectoryEntryType::Regular);
            if (files.names.size() >= CopyJobSource::filesPerJob)
                handOut();
        }
        handOut();
        for (const QString& name : subfolders) {
            if (m_work.run().isCancelled)
                return;
            const QString itemPath = folderPath + u'/' + name;
            const QString targetPath = target + u'/' + name;
            if (makeSubfolder(localFileURL(itemPath), targetPath)) {
                countItem();
                folder->folders.emplace_back(itemPath, targetPath);
                walk(folder, itemPath, targetPath);
            }
        }
    }

    bool makeSubfolder(const QUrl& item, const QString& targetPath)
    {
        while (!m_work.run().isCancelled) {
            try {
                m_work.copyItemWithCopyfile(item, localFileURL(targetPath), false);
                return true;
            } catch (const std::exception& error) {
                const CopyErrorResolution answer = m_desk.resolve(
                    error, item, localFileURL(targetPath), operationText("Error while copying"));
                switch (answer.kind) {
                case CopyErrorResolution::Kind::retry:
                case CopyErrorResolution::Kind::replace:
                    // Everything below goes by its path under the top folder, so the subfolder cannot
                    // take another name: a new destination is taken as a plain retry.
                    continue;
                case CopyErrorResolution::Kind::handled:
                    countItem();
                    m_work.run().countCompletedItem(item);
                    return false;
                case CopyErrorResolution::Kind::merge:
                    if (const std::optional<FileAttributes> target = statAttributesIfAny(targetPath, false))
                        return target->isDirectory();
                    return false;
                case CopyErrorResolution::Kind::skip:
                    return false;
                case CopyErrorResolution::Kind::cancelAll:
                    m_work.run().isCancelled = true;
                    return false;
                }
            }
        }
        return false;
    }

    // Ends one piece of a staged folder's work; the last one names the folder.
    void release(const std::shared_ptr<StagedFolder>& folder)
    {
        if (!folder || folder->pending.fetch_sub(1) != 1)
            return;
        if (m_work.run().isCancelled || folder->inPlace) {
            endUnnamedFolder(m_work, m_queue, *folder);
            return;
        }
        for (auto made = folder->folders.rbegin(); made != folder->folders.rend(); ++made)
            m_work.finishFolder(made->first, made->second);
        QUrl destination = folder->destination;
        bool replaceExisting = folder->replaceExisting;
        while (true) {
            try {
                m_work.placeStaged(folder->staging, destination, replaceExisting);
                m_queue.replace(folder->index, {folder->source, destination});
                return;
            } catch (const std::exception& error) {
                const CopyErrorResolution answer = m_desk.resolve(
                    error, folder->source, destination, operationText("Error while copying"));
                if (answer.kind == CopyErrorResolution::Kind::retry) {
                    if (answer.newDestination)
                        destination = *answer.newDestination;
                    replaceExisting = false;
                    continue;
                }
                if (answer.kind == CopyErrorResolution::Kind::replace) {
                    replaceExisting = true;
                    continue;
                }
                // The folder itself was never named: what was built goes.
                discard(folder->staging);
                if (answer.kind == CopyErrorResolution::Kind::cancelAll)
                    m_work.run().isCancelled = true;
                m_queue.setStatus(folder->index, QueueItemStatus::skipped);
                return;
            }
        }
    }

    static void discard(const QString& staging) { discardStaging(staging); }

    CopyMoveWork& m_work;
    Queue& m_queue;
    CopyJobSource m_jobs;
    CopyErrorDesk& m_desk;
};

} // namespace

CopyJobSource::CopyJobSource(CopyMoveWork& work, Queue& queue)
    : m_work(work)
    , m_queue(queue)
{ }

bool CopyJobSource::waitWhileHeld()
{
    bool publishedPause = false;
    while (!m_work.run().isCancelled) {
        if (m_work.run().isUserPaused) {
            DispatchQueue::main().async(
                [run = m_work.run().shared_from_this()] { run->operationProgress().setIsUserPaused(true); });
            publishedPause = true;
            std::this_thread::sleep_for(100ms);
            continue;
        }
        if (publishedPause) {
            publishedPause = false;
            DispatchQueue::main().async(
                [run = m_work.run().shared_from_this()] { run->operationProgress().setIsUserPaused(false); });
        }
        if (m_work.run().isPaused) {
            m_work.run().waitForAnswer(100ms);
            continue;
        }
        return true;
    }
    return false;
}

std::optional<CopyJob> CopyJobSource::next()
{
    while (true) {
        if (!waitWhileHeld()) {
            std::deque<CopyJob::Files> dropped;
            {
                std::lock_guard guard(m_lock);
                dropped.swap(m_fileJobs);
                m_waitingFiles = 0;
            }
            // Dropped files still count against their folders, which then end.
            for (CopyJob::Files& files : dropped) {
                if (files.folder && files.folder->pending.fetch_sub(1) == 1)
                    endUnnamedFolder(m_work, m_queue, *files.folder);
            }
            return std::nullopt;
        }
        std::unique_lock guard(m_lock);
        if (!m_fileJobs.empty()) {
            CopyJob job {std::move(m_fileJobs.front())};
            m_fileJobs.pop_front();
            m_waitingFiles -= std::get<CopyJob::Files>(job.job).names.size();
            ++m_activeFileJobs;
            return job;
        }
        if (auto claimed = m_queue.claimNext()) {
            ++m_activeItems;
            return CopyJob {CopyJob::Item {claimed->first, claimed->second}};
        }
        // A job in progress may still give files back.
        if (m_activeItems == 0 && m_activeFileJobs == 0)
            return std::nullopt;
        // Woken by a new file job or an item's end; pause and cancel are looked at again at least
        // this often.
        m_changed.wait_for(guard, 50ms);
    }
}

std::optional<CopyJob::Files> CopyJobSource::offerFiles(CopyJob::Files job)
{
    if (m_work.run().isCancelled) {
        if (job.folder)
            job.folder->pending.fetch_sub(1);
        return std::nullopt;
    }
    {
        std::lock_guard guard(m_lock);
        if (m_waitingFiles > 0 && m_waitingFiles + job.names.size() > maximumWaitingFiles)
            return job;
        m_waitingFiles += job.names.size();
        m_fileJobs.push_back(std::move(job));
    }
    m_changed.notify_one();
    return std::nullopt;
}

void CopyJobSource::filesEnded()
{
    {
        std::lock_guard guard(m_lock);
        --m_activeFileJobs;
    }
    m_changed.notify_all();
}

void CopyJobSource::itemEnded()
{
    {
        std::lock_guard guard(m_lock);
        --m_activeItems;
    }
    // The last item's end lets every idle worker go.
    m_changed.notify_all();
}

void copyRun(CopyMoveWork& work, Queue& queue, int workerCount)
{
    CopyRunner runner(work, queue);
    std::vector<std::thread> workers;
    workers.reserve(size_t(workerCount));
    for (int worker = 0; worker < workerCount; ++worker)
        workers.emplace_back([&runner] { runner.work(); });
    for (std::thread& worker : workers)
        worker.join();
    if (work.run().isCancelled)
        queue.cancelPending();
}
