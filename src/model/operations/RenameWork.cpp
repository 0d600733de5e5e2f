#include "model/operations/RenameWork.h"

#include "model/operations/CopyMoveWork.h"
#include "model/operations/FileOperation.h"

#include "model/devices/DeviceFiles.h"
#include "model/devices/DevicePaths.h"

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/TreeSelectionAfterRename.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/Localization.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

namespace {

void recordRecentItems(const QString& oldPath, const QString& newPath)
{
    Preferences& preferences = Preferences::shared();
    QList<HistoryEntry> history = preferences.history();
    bool changed = false;
    for (HistoryEntry& entry : history) {
        if (entry.path == oldPath) {
            entry.name = QFileInfo(newPath).fileName();
            entry.path = newPath;
            changed = true;
        }
    }
    if (changed)
        preferences.setHistory(history);
}

// Renames run one after another on a queue of their own: a slow or dead volume never holds the
// interface thread.
DispatchQueue& renameQueue()
{
    static DispatchQueue* queue = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo-pro.rename"));
    return *queue;
}

MyForbiddenError workingFolderRenameError(const QString& path)
{
    return MyForbiddenError(operationText("Could not rename “%1”. This file was created by Arvenzo.")
                                .arg(QFileInfo(path).fileName()));
}

void withdrawUndo(const std::shared_ptr<UndoAction>& undo)
{
    if (undo)
        undo->withdraw();
}

// Runs `move` on the rename queue, then on the main thread either `succeeded` followed by the
// selection of `renamed` (with `select`), or, when the move failed, withdraws `undo` and shows why.
// `finish` gets the outcome.
void runRename(std::function<void()> move, std::function<void()> succeeded, std::shared_ptr<UndoAction> undo,
    QPointer<States> window, bool select, QUrl renamed, std::function<void(bool)> finish)
{
    renameQueue().async([=] {
        std::exception_ptr failure;
        try {
            move();
        } catch (...) {
            failure = std::current_exception();
        }
        DispatchQueue::main().async([=] {
            if (failure) {
                withdrawUndo(undo);
                showError(failure);
                finish(false);
                return;
            }
            succeeded();
            if (select && window) {
                window->pendingSelectURLs = QList<QUrl> {renamed};
                window->sendChange();
            }
            finish(true);
        });
    });
}

} // namespace

RenameWork::RenameWork(OperationRun& run)
    : m_run(run)
{ }

void RenameWork::rename(
    const QUrl& item, const QUrl& newURL, bool select, std::function<void(bool renamed)> done)
{
    if (item.scheme() != QLatin1String("idevice")) {
        performRename(urlPath(item), urlPath(newURL), select, std::move(done));
        return;
    }
    const auto finish = [done](bool renamed) {
        if (done)
            done(renamed);
    };
    if (devicePathOf(item).split(u'/', Qt::SkipEmptyParts).size() <= 1) {
        showError(MyError(standaloneString("Cannot rename top-level iOS device folders.",
            QStringLiteral("Cannot rename top-level iOS device folders."))));
        finish(false);
        return;
    }
    auto undo = UndoAction::create(undoActionName("Rename"), m_run.window());
    QPointer<States> window = m_run.window();
    // The device may answer slowly: the move runs on the rename queue, as local renames do.
    runRename([item, newURL] { deviceMoveItem(item, newURL); },
        [undo, window, item, newURL] {
            fireDeviceParents({{std::nullopt, newURL}});
            undo->action = [window, item, newURL] { FileOperation(window).rename(newURL, item, true); };
        },
        undo, window, select, newURL, finish);
}

void RenameWork::performRename(
    const QString& oldPath, const QString& newPath, bool select, std::function<void(bool renamed)> done)
{
    const auto finish = [done](bool renamed) {
        if (done)
            done(renamed);
    };
    if (isAppWorkingDirectory(localFileURL(oldPath))) {
        showError(workingFolderRenameError(oldPath));
        finish(false);
        return;
    }
    // The step is registered now, while an undo or redo that asked for this rename is still being
    // replayed, so it becomes that step's reverse; it is withdrawn again when the rename fails.
    auto undo = UndoAction::create(undoActionName("Rename"), m_run.window());
    QPointer<States> window = m_run.window();
    runRename([oldPath, newPath] { FileRoutines::renameNoReplace(oldPath, newPath); },
        [undo, window, oldPath, newPath] {
            updateTreeSelectionAfterRename(oldPath, newPath);
            // Only the two names are read again, not the whole folder.
            const QString oldParent = QFileInfo(oldPath).path();
            const QString newParent = QFileInfo(newPath).path();
            const QByteArray oldName = encodedFileName(QFileInfo(oldPath).fileName());
            const QByteArray newName = encodedFileName(QFileInfo(newPath).fileName());
            if (newParent == oldParent) {
                DirMonitor2::fireShared(localFileURL(oldParent), EntryChanges {false, {oldName, newName}});
            } else {
                DirMonitor2::fireShared(localFileURL(oldParent), EntryChanges {false, {oldName}});
                DirMonitor2::fireShared(localFileURL(newParent), EntryChanges {false, {newName}});
            }
            undo->action
                = [window, oldPath, newPath] { FileOperation(window).performRename(newPath, oldPath, true); };
            recordRecentItems(oldPath, newPath);
        },
        undo, window, select, localFileURL(newPath), finish);
}

void RenameWork::renameVolumeOrItem(
    const QUrl& volume, const QString& newName, std::function<void(bool renamed)> done)
{
    const auto finish = [done](bool renamed) {
        if (done)
            done(renamed);
    };
    const QString mountPoint = standardizedPath(urlPath(volume));
    Volumes& volumes = Volumes::shared();
    const std::optional<VolumeDeviceInfo> device = volumes.deviceInfo(mountPoint);
    if (device && device->label == newName) {
        finish(false);
        return;
    }
    if (!device || !device->canSetLabel()) {
        showError(MyError(
            operationText("The name of “%1” cannot be changed.").arg(QFileInfo(mountPoint).fileName())));
        finish(false);
        return;
    }
    auto undo = UndoAction::create(undoActionName("Rename"), m_run.window());
    QPointer<States> window = m_run.window();
    const QString oldName = device->label;
    const QString deviceObject = device->objectPath;
    volumes.setLabel(mountPoint, newName, [=](const QString& error) {
        if (!error.isEmpty()) {
            withdrawUndo(undo);
            showError(MyError(error));
            finish(false);
            return;
        }
        if (undo) {
            undo->action = [window, volume, mountPoint, deviceObject, oldName] {
                // Only the same device, still mounted where it was, takes its old name back.
                const std::optional<VolumeDeviceInfo> now = Volumes::shared().deviceInfo(mountPoint);
                if (now && now->objectPath == deviceObject)
                    FileOperation(window).renameVolumeOrItem(volume, oldName);
            };
        }
        finish(true);
    });
}

// A path of a batch, split once where its folder ends, with its name as the file system has it and a
// hash of it without case: a batch of thousands would otherwise split, encode and fold each path again
// at every step.
struct BatchPath
{
    QString path;
    QByteArray name;
    // Where the last slash is, or -1.
    qsizetype slash = -1;
    size_t foldedHash = 0;
    // The hash of the part before the last slash: the next path of the same folder starts from it.
    size_t folderHash = 0;
};

namespace {

// Continues `value` over `path`.
size_t foldedHashOf(QStringView path, size_t value = 0)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        char32_t c = path[i].unicode();
        if (c < 0x80) {
            value = value * 31 + (c >= u'A' && c <= u'Z' ? c + 32 : c);
            continue;
        }
        if (path[i].isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(path[i], path[i + 1]);
            ++i;
        }
        value = value * 31 + QChar::toCaseFolded(c);
    }
    return value;
}

// `before`, when given, is a path read just before: a batch's paths are mostly in one folder, whose part
// of the hash is then made once.
BatchPath batchPath(const QString& path, const BatchPath* before = nullptr)
{
    BatchPath split;
    split.path = path;
    while (split.path.size() > 1 && split.path.endsWith(u'/'))
        split.path.chop(1);
    split.slash = split.path.lastIndexOf(u'/');
    const qsizetype nameStart = split.slash + 1;
    split.name = encodedFileName(
        QString::fromRawData(split.path.constData() + nameStart, split.path.size() - nameStart));
    const QStringView folder = QStringView(split.path).left(std::max<qsizetype>(split.slash, 0));
    split.folderHash
        = before && before->slash == split.slash && QStringView(before->path).left(folder.size()) == folder
        ? before->folderHash
        : foldedHashOf(folder);
    split.foldedHash = foldedHashOf(QStringView(split.path).mid(folder.size()), split.folderHash);
    return split;
}

} // namespace

// The pairs of a batch of local renames that change a name, with their paths: read once, as a batch of
// thousands would otherwise turn each URL into a path several times.
struct LocalRenameBatch
{
    PairList pairs;
    std::vector<BatchPath> sources;
    std::vector<BatchPath> destinations;
};

namespace {

// The batch's local pairs, or nothing when one is not a plain local rename: only those are staged.
std::optional<LocalRenameBatch> localRenameBatch(const PairList& pairs)
{
    LocalRenameBatch batch;
    batch.pairs.reserve(pairs.size());
    batch.sources.reserve(size_t(pairs.size()));
    batch.destinations.reserve(size_t(pairs.size()));
    for (const Pair& pair : pairs) {
        if (!pair.source || !pair.destination || !pair.source->isLocalFile()
            || !pair.destination->isLocalFile() || pair.replaceExisting)
            return std::nullopt;
        if (*pair.source == *pair.destination)
            continue;
        batch.pairs.append(pair);
        batch.sources.push_back(
            batchPath(localFilePath(*pair.source), batch.sources.empty() ? nullptr : &batch.sources.back()));
        batch.destinations.push_back(batchPath(localFilePath(*pair.destination), &batch.sources.back()));
    }
    return batch;
}

// Whether a batch gives an item a name that another item of the batch has now, compared without case:
// on a volume that folds case, a change of case alone meets its own name.
bool batchNeedsStaging(const LocalRenameBatch& batch)
{
    // The paths were hashed without case as they were read; they are compared in place.
    const auto hash = [](const BatchPath* path) { return path->foldedHash; };
    const auto same = [](const BatchPath* a, const BatchPath* b) {
        return a->path.compare(b->path, Qt::CaseInsensitive) == 0;
    };
    std::unordered_set<const BatchPath*, decltype(hash), decltype(same)> destinations(
        batch.destinations.size(), hash, same);
    for (const BatchPath& destination : batch.destinations)
        destinations.insert(&destination);
    // Only a name that is also a destination is looked for on the disk: a source that is not there
    // yet (a chain the caller ordered itself) frees no name.
    for (const BatchPath& source : batch.sources)
        if (destinations.contains(&source) && itemExists(source.path))
            return true;
    return false;
}

// The renames of one batch: each folder is opened once, not once per item. A folder's handle is let
// go when the batch moves that folder or something onto its path, so every later path means what it
// says then, as it would for a rename by path.
class BatchRenamer
{
public:
    void rename(const BatchPath& from, const BatchPath& to)
    {
        FileRoutines::renameNoReplaceAt(itemAt(from), itemAt(to));
        forget(from.path);
        forget(to.path);
    }

    void rename(const QString& from, const QString& to) { rename(batchPath(from), batchPath(to)); }

    void forget(const QString& path)
    {
        for (auto open = m_folders.begin(); open != m_folders.end();) {
            const QString& folder = open->first;
            if (folder.startsWith(path) && (folder.size() == path.size() || folder[path.size()] == u'/'))
                open = m_folders.erase(open);
            else
                ++open;
        }
    }

private:
    FileRoutines::ItemAt itemAt(const BatchPath& item)
    {
        // Looked up as a view: the batch asks for the same folder twice per item.
        const QStringView folder = item.slash < 0 ? QStringView(u".")
            : item.slash == 0                     ? QStringView(u"/")
                                                  : QStringView(item.path).left(item.slash);
        auto open = m_folders.find(folder);
        if (open == m_folders.end()) {
            FileDescriptor handle(
                ::open(encodedFileName(folder.toString()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!handle.isValid())
                throw SystemError::file(errno, item.path, true);
            open = m_folders.emplace(folder.toString(), std::move(handle)).first;
        }
        return {open->second.get(), item.name, item.path};
    }

    std::map<QString, FileDescriptor, std::less<>> m_folders;
};

// The application's own folders, read once per batch.
class WorkingFolderPaths
{
public:
    WorkingFolderPaths()
    {
        const WorkingFolders& folders = workingFolders();
        for (const auto& folder :
            {folders.privateTrashFolderURL(), folders.appWorkFolderURL(), folders.favoritesFolderURL()})
            if (folder)
                m_paths.append(QDir::cleanPath(localFilePath(*folder)));
    }
    bool contains(const QString& path) const
    {
        if (m_paths.isEmpty())
            return false;
        // A batch's paths are nearly always clean already: only one that cleaning could change is
        // cleaned before it is compared.
        const bool mayChange
            = path.startsWith(u'.') || path.endsWith(u'/') || path.contains(u"//") || path.contains(u"/.");
        return m_paths.contains(mayChange ? QDir::cleanPath(path) : path);
    }

private:
    QStringList m_paths;
};

// Moves `path` to a fresh name beside it, never over anything; returns that name.
QString moveToTemporaryName(BatchRenamer& renamer, const QString& path)
{
    const QString folder = QFileInfo(path).path();
    for (int attempt = 0;; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.arvenzo-rename-")
            + QString::number(QRandomGenerator::global()->generate64(), 36);
        try {
            renamer.rename(path, candidate);
            return candidate;
        } catch (const SystemError& error) {
            if (error.posixCode() != EEXIST || attempt >= 16)
                throw;
        }
    }
}

// One step of a staged batch: the pair at `index`, from its own name or from the temporary name a
// cycle put it at.
struct StagedStep
{
    int index;
    bool fromTemporary;
};

// The order of a staged batch. A pair whose new name another pair holds now waits for that pair; in a
// cycle of such pairs one moves to a temporary name first, which frees the name the cycle waits for.
// Every other pair goes straight to its new name: a rotation of n names takes n + 1 renames.
std::vector<StagedStep> stagedOrder(
    const std::vector<BatchPath>& sources, const std::vector<BatchPath>& destinations)
{
    const int count = int(sources.size());
    // The sources chained by their hash without case, the last of a chain first, so that a name found
    // twice is held by the later pair.
    size_t buckets = 1;
    while (buckets < size_t(count) * 2)
        buckets *= 2;
    std::vector<int> first(buckets, -1);
    std::vector<int> next(size_t(count), -1);
    for (int j = 0; j < count; ++j) {
        int& head = first[sources[size_t(j)].foldedHash & (buckets - 1)];
        next[size_t(j)] = head;
        head = j;
    }
    // The pair that holds the new name of each pair, or -1: the pair whose item has that name now, or
    // else one whose name differs from it in case alone.
    std::vector<int> waitsFor(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const BatchPath& destination = destinations[size_t(i)];
        int withoutCase = -1;
        int exact = -1;
        for (int j = first[destination.foldedHash & (buckets - 1)]; j >= 0 && exact < 0;
             j = next[size_t(j)]) {
            const BatchPath& source = sources[size_t(j)];
            if (source.foldedHash != destination.foldedHash)
                continue;
            if (source.path == destination.path)
                exact = j;
            else if (withoutCase < 0 && source.path.toCaseFolded() == destination.path.toCaseFolded())
                withoutCase = j;
        }
        waitsFor[size_t(i)] = exact >= 0 ? exact : withoutCase;
    }
    enum class Mark { unseen, onPath, placed };
    std::vector<Mark> marks(size_t(count), Mark::unseen);
    std::vector<StagedStep> order;
    order.reserve(size_t(count) + 1);
    std::vector<int> path;
    for (int start = 0; start < count; ++start) {
        path.clear();
        int at = start;
        while (at >= 0 && marks[size_t(at)] == Mark::unseen) {
            marks[size_t(at)] = Mark::onPath;
            path.push_back(at);
            at = waitsFor[size_t(at)];
        }
        size_t chainEnd = path.size();
        if (at >= 0 && marks[size_t(at)] == Mark::onPath) {
            // `at` starts a cycle: it steps aside, the others follow it round, it takes its name last.
            const size_t first = size_t(std::find(path.begin(), path.end(), at) - path.begin());
            order.push_back({at, true});
            for (size_t i = path.size(); i-- > first + 1;)
                order.push_back({path[i], false});
            order.push_back({at, false});
            for (size_t i = first; i < path.size(); ++i)
                marks[size_t(path[i])] = Mark::placed;
            chainEnd = first;
        }
        for (size_t i = chainEnd; i-- > 0;) {
            order.push_back({path[i], false});
            marks[size_t(path[i])] = Mark::placed;
        }
    }
    return order;
}

} // namespace

namespace {

// Counts the items of a batch, handing them to the progress a few times a second rather than one by
// one: a rename takes microseconds, and a wake of the interface thread for each would cost more.
class RenameCount
{
public:
    explicit RenameCount(std::function<void(qint64)> count)
        : m_count(std::move(count))
    {
        m_clock.start();
    }
    ~RenameCount() { flush(); }
    void one()
    {
        ++m_pending;
        if (m_clock.elapsed() >= 20)
            flush();
    }
    void flush()
    {
        if (m_pending > 0)
            m_count(m_pending);
        m_pending = 0;
        m_clock.restart();
    }

private:
    std::function<void(qint64)> m_count;
    qint64 m_pending = 0;
    QElapsedTimer m_clock;
};

} // namespace

PairList RenameWork::stagedBatchRename(const LocalRenameBatch& batch)
{
    RenameCount countDone(m_run.completionCounter());
    const std::vector<BatchPath>& sources = batch.sources;
    const std::vector<BatchPath>& destinations = batch.destinations;
    BatchRenamer renamer;
    // Every move made so far, as (from, to), so that a failure can walk them back: the batch's own paths
    // or those in `aside`, none of which moves in memory.
    std::vector<std::pair<const BatchPath*, const BatchPath*>> moves;
    // The temporary names that cycles put items at, by item.
    std::unordered_map<size_t, BatchPath> aside;
    // The item being renamed, named only when something failed.
    size_t failedIndex = 0;
    std::optional<QString> failure;
    try {
        const WorkingFolderPaths working;
        for (failedIndex = 0; failedIndex < sources.size(); ++failedIndex)
            if (working.contains(sources[failedIndex].path))
                throw workingFolderRenameError(sources[failedIndex].path);
        moves.reserve(sources.size() + 1);
        for (const StagedStep& step : stagedOrder(sources, destinations)) {
            const size_t i = size_t(step.index);
            if (m_run.isCancelled)
                throw MyError(operationText("The operation was cancelled."));
            failedIndex = i;
            if (step.fromTemporary) {
                const BatchPath& temporary = aside[i]
                    = batchPath(moveToTemporaryName(renamer, sources[i].path));
                moves.emplace_back(&sources[i], &temporary);
                continue;
            }
            // The item is at its own name, or at the temporary name a cycle put it at.
            const auto put = aside.find(i);
            const BatchPath& from = put == aside.end() ? sources[i] : put->second;
            renamer.rename(from, destinations[i]);
            moves.emplace_back(&from, &destinations[i]);
            countDone.one();
        }
        return batch.pairs;
    } catch (const std::exception& error) {
        failure = failureDescription(error);
    }
    QStringList stranded;
    for (auto step = moves.crbegin(); step != moves.crend(); ++step) {
        try {
            renamer.rename(*step->second, *step->first);
        } catch (const std::exception&) {
            stranded.append(QFileInfo(step->second->path).fileName());
        }
    }
    if (m_run.isCancelled && stranded.isEmpty())
        return {};
    const QString failedName
        = failedIndex < sources.size() ? QFileInfo(sources[failedIndex].path).fileName() : QString();
    QString text = operationText("Could not rename “%1”: %2").arg(failedName, *failure) + QLatin1Char(' ');
    text += stranded.isEmpty() ? operationText("No item was renamed.")
                               : operationText("These items could not be given their old names back: %1")
                                     .arg(stranded.join(QStringLiteral(", ")));
    m_run.askToContinueAfterError(MyError(text), operationText("Error while renaming"));
    return {};
}

void RenameWork::batchRename(const PairList& pairs, std::function<void()> completion)
{
    if (pairs.isEmpty()) {
        DispatchQueue::main().async([completion] {
            if (completion)
                completion();
        });
        return;
    }
    m_run.setCurrentOpKind(OpKind::move);
    m_run.operationProgress().progress.setTotalUnitCount(pairs.size());
    if (pairs.size() > 1 || (pairs.first().source && isDirectoryResource(*pairs.first().source)))
        m_run.operationProgress().setManyItems(true);
    const QString title = operationText("Renaming %n items...", pairs.size());
    m_run.operationProgress().setTitle(title);
    m_run.run(title, std::nullopt);
    auto undo = UndoAction::create(undoActionName("Batch Rename"), m_run.window());
    m_run.startWork(
        [&run = m_run, pairs, undo, completion] { RenameWork(run).batchRenameRun(pairs, undo, completion); });
}

void RenameWork::batchRenameRun(
    PairList pairs, std::shared_ptr<UndoAction> undo, std::function<void()> completion)
{
    const std::optional<LocalRenameBatch> local = localRenameBatch(pairs);
    const bool staged = local && batchNeedsStaging(*local);
    // A local batch's queue holds only its pairs that change a name: the others would be dropped anyway.
    Queue queue(staged ? stagedBatchRename(*local) : local ? local->pairs : pairs);
    // The folders of items renamed on a device, told once at the end: no event reports them.
    PairList deviceFolders;
    const QString title = operationText("Error while renaming");
    RenameCount countDone(m_run.completionCounter());
    std::optional<WorkingFolderPaths> working;
    BatchRenamer renamer;
    // The paths read for the batch serve the pairs that are still the batch's own, in order; a pair an
    // answer to an error put in their place is read anew.
    qsizetype nextLocal = 0;
    const auto pathsOf = [&local, &nextLocal](const Pair& pair) {
        if (local && nextLocal < local->pairs.size() && local->pairs[nextLocal] == pair) {
            const size_t at = size_t(nextLocal++);
            return std::pair {local->sources[at], local->destinations[at]};
        }
        return std::pair {
            batchPath(localFilePath(*pair.source)), batchPath(localFilePath(*pair.destination))};
    };
    bool queued = !staged;
    if (local && !staged) {
        // The batch's pairs go straight through the paths read for them; the queue takes over at the first
        // item that needs an answer, or when the user cancels.
        working.emplace();
        const qsizetype count = local->pairs.size();
        qsizetype at = 0;
        bool answered = false;
        for (; at < count && !m_run.isCancelled && !answered; ++at) {
            const BatchPath& from = local->sources[size_t(at)];
            try {
                if (working->contains(from.path))
                    throw workingFolderRenameError(from.path);
                renamer.rename(from, local->destinations[size_t(at)]);
            } catch (const std::exception& error) {
                queue.setCurrentIndex(int(at));
                nextLocal = at + 1;
                const Pair& pair = local->pairs[at];
                m_run.handleError(error, title, &queue, *pair.source, *pair.destination);
                answered = true;
            }
            countDone.one();
        }
        if (answered) {
            queued = queue.count() > 0 && queue.advance();
        } else {
            queue.setCurrentIndex(int(at));
            nextLocal = at;
            queued = at < count;
        }
    }
    if (queued) {
        PairLoop loop;
        loop.errorTitle = title;
        loop.step = [&](const Pair& pair, Queue& queue, PairFailure&) {
            if ((!pair.source && !pair.destination)
                || (pair.source && pair.destination && *pair.source == *pair.destination)) {
                queue.removeCurrent();
                queue.stepBack();
                return false;
            }
            if (!pair.source || !pair.destination) {
                // A pair with one side has nothing to rename: it is dropped, never guessed at.
                queue.removeCurrent();
                queue.stepBack();
                return false;
            }
            if (pair.source->scheme() == QLatin1String("idevice")
                || pair.destination->scheme() == QLatin1String("idevice")) {
                // A device has no Trash: an item replaced there is gone, as the user chose.
                deviceMoveItem(*pair.source, *pair.destination, pair.replaceExisting);
                deviceFolders.append({std::nullopt, *pair.destination});
                if (pair.replaceExisting)
                    queue.replaceCurrent({pair.source, pair.destination});
            } else {
                const auto [from, to] = pathsOf(pair);
                if (!working)
                    working.emplace();
                if (working->contains(from.path))
                    throw workingFolderRenameError(from.path);
                if (pair.replaceExisting && itemExists(to.path)) {
                    CopyMoveWork(m_run).replaceByExchange(pair, queue);
                    renamer.forget(QDir::cleanPath(from.path));
                    renamer.forget(QDir::cleanPath(to.path));
                } else {
                    renamer.rename(from, to);
                }
            }
            return true;
        };
        loop.afterEach = [&countDone] { countDone.one(); };
        m_run.forEachPair(queue, loop);
    }

    countDone.flush();
    fireDeviceParents(deviceFolders);
    const PairList renamed = queue.elements();
    QList<QUrl> newUrls;
    newUrls.reserve(renamed.size());
    for (const Pair& pair : renamed)
        if (pair.destination)
            newUrls.append(*pair.destination);
    m_run.finishOnMain([&run = m_run, renamed, newUrls, undo, completion, replaced = m_run.replacements()] {
        const SidebarSelections sidebars;
        if (!sidebars.isEmpty()) {
            for (const Pair& pair : renamed)
                if (pair.source && pair.destination && pair.source->isLocalFile())
                    sidebars.renamed(localFilePath(*pair.source), localFilePath(*pair.destination));
        }
        if (renamed.isEmpty()) {
            withdrawUndo(undo);
        } else {
            // The reverse pairs are made when they are asked for: the user does not wait for them.
            undo->action = [global = run.window(), renamed, replaced] {
                PairList undoPairs;
                undoPairs.reserve(renamed.size());
                for (auto pair = renamed.crbegin(); pair != renamed.crend(); ++pair)
                    undoPairs.append({pair->destination, pair->source});
                auto fresh = FileOperation::create(global);
                // Once the names are back, what the renames had replaced comes back too.
                fresh->batchRename(undoPairs, [global, replaced] {
                    if (!replaced.isEmpty())
                        FileOperation::create(global)->move(
                            {}, std::nullopt, pairsOfReplacements(replaced), true);
                });
            };
            playDoneSound();
            run.selectResultItems(newUrls, false);
        }
        if (completion)
            completion();
    });
}
