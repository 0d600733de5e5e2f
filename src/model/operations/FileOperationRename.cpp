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
#include "model/utilities/UrlHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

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

PairList pairsOfReplacements(const QList<QPair<QUrl, QUrl>>& records)
{
    PairList pairs;
    for (const auto& [original, putAside] : records)
        pairs.append({original, putAside});
    return pairs;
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

void FileOperation::rename(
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
    auto undo = UndoAction::create(undoActionName("Rename"), m_global);
    QPointer<States> window = m_global;
    // The device may answer slowly: the move runs on the rename queue, as local renames do.
    runRename([item, newURL] { deviceMoveItem(item, newURL); },
        [undo, window, item, newURL] {
            fireDeviceParents({{std::nullopt, newURL}});
            undo->action = [window, item, newURL] { FileOperation(window).rename(newURL, item, true); };
        },
        undo, window, select, newURL, finish);
}

void FileOperation::performRename(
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
    auto undo = UndoAction::create(undoActionName("Rename"), m_global);
    QPointer<States> window = m_global;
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

void FileOperation::renameVolumeOrItem(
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
    auto undo = UndoAction::create(undoActionName("Rename"), m_global);
    QPointer<States> window = m_global;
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

namespace {

// Whether a batch of local renames gives an item a name that another item of the batch has now,
// compared without case: on a volume that folds case, a change of case alone meets its own name.
bool batchNeedsStaging(const PairList& pairs)
{
    QSet<QString> sources;
    for (const Pair& pair : pairs) {
        if (!pair.source || !pair.destination || !pair.source->isLocalFile()
            || !pair.destination->isLocalFile() || pair.replaceExisting)
            return false;
        // A source that is not there yet (a chain the caller ordered itself) frees no name.
        if (*pair.source != *pair.destination && itemExists(localFilePath(*pair.source)))
            sources.insert(localFilePath(*pair.source).toCaseFolded());
    }
    for (const Pair& pair : pairs)
        if (*pair.source != *pair.destination
            && sources.contains(localFilePath(*pair.destination).toCaseFolded()))
            return true;
    return false;
}

// Moves `path` to a fresh name beside it, never over anything; returns that name.
QString moveToTemporaryName(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    for (int attempt = 0;; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.arvenzo-rename-")
            + QString::number(QRandomGenerator::global()->generate64(), 36);
        try {
            FileRoutines::renameNoReplace(path, candidate);
            return candidate;
        } catch (const SystemError& error) {
            if (error.posixCode() != EEXIST || attempt >= 16)
                throw;
        }
    }
}

} // namespace

std::function<void()> FileOperation::completionCounter()
{
    // Renames outrun the interface: counts that pile up while one update is on its way go with it.
    auto pending = std::make_shared<std::atomic<qint64>>(0);
    return [self = shared_from_this(), pending] {
        if (pending->fetch_add(1) != 0)
            return;
        DispatchQueue::main().async([self, pending] {
            self->operationProgress().progress.addCompletedUnitCount(pending->exchange(0));
            self->operationProgress().setUpdater(true);
        });
    };
}

PairList FileOperation::stagedBatchRename(const PairList& batch)
{
    const auto countDone = completionCounter();
    // A pair that keeps its name needs no work.
    PairList pairs;
    QSet<QString> sources;
    for (const Pair& pair : batch) {
        if (*pair.source == *pair.destination)
            continue;
        pairs.append(pair);
        sources.insert(localFilePath(*pair.source).toCaseFolded());
    }
    // Every move made so far, as (from, to), so that a failure can walk them back.
    QList<std::pair<QString, QString>> moves;
    QStringList current;
    QString failedName;
    std::optional<QString> failure;
    const auto move = [&](const QString& from, const QString& to) {
        FileRoutines::renameNoReplace(from, to);
        moves.append({from, to});
    };
    try {
        for (const Pair& pair : pairs) {
            const QString source = localFilePath(*pair.source);
            failedName = QFileInfo(source).fileName();
            if (isAppWorkingDirectory(*pair.source))
                throw workingFolderRenameError(source);
            if (sources.contains(localFilePath(*pair.destination).toCaseFolded())) {
                const QString temporary = moveToTemporaryName(source);
                moves.append({source, temporary});
                current.append(temporary);
            } else {
                current.append(source);
            }
        }
        // Items going to free names first, so that every old name is free when the staged items
        // take theirs.
        QList<int> order;
        for (int i = 0; i < pairs.size(); ++i)
            if (current[i] == localFilePath(*pairs[i].source))
                order.append(i);
        for (int i = 0; i < pairs.size(); ++i)
            if (current[i] != localFilePath(*pairs[i].source))
                order.append(i);
        for (int i : order) {
            if (isCancelled)
                throw MyError(operationText("The operation was cancelled."));
            failedName = QFileInfo(localFilePath(*pairs[i].source)).fileName();
            move(current[i], localFilePath(*pairs[i].destination));
            countDone();
        }
        return pairs;
    } catch (const std::exception& error) {
        failure = failureDescription(error);
    }
    QStringList stranded;
    for (auto step = moves.crbegin(); step != moves.crend(); ++step) {
        try {
            FileRoutines::renameNoReplace(step->second, step->first);
        } catch (const std::exception&) {
            stranded.append(QFileInfo(step->second).fileName());
        }
    }
    if (isCancelled && stranded.isEmpty())
        return {};
    QString text = operationText("Could not rename “%1”: %2").arg(failedName, *failure) + QLatin1Char(' ');
    text += stranded.isEmpty() ? operationText("No item was renamed.")
                               : operationText("These items could not be given their old names back: %1")
                                     .arg(stranded.join(QStringLiteral(", ")));
    askToContinueAfterError(MyError(text), operationText("Error while renaming"));
    return {};
}

void FileOperation::batchRename(const PairList& pairs, std::function<void()> completion)
{
    if (pairs.isEmpty()) {
        DispatchQueue::main().async([completion] {
            if (completion)
                completion();
        });
        return;
    }
    setCurrentOpKind(OpKind::move);
    m_operationProgress->progress.setTotalUnitCount(pairs.size());
    if (pairs.size() > 1 || (pairs.first().source && isDirectoryResource(*pairs.first().source)))
        m_operationProgress->setManyItems(true);
    const QString title = operationText("Renaming %n items...", pairs.size());
    m_operationProgress->setTitle(title);
    run(title, std::nullopt);
    auto undo = UndoAction::create(undoActionName("Batch Rename"), m_global);
    startWork([this, pairs, undo, completion] { batchRenameRun(pairs, undo, completion); });
}

void FileOperation::batchRenameRun(
    PairList pairs, std::shared_ptr<UndoAction> undo, std::function<void()> completion)
{
    const bool staged = batchNeedsStaging(pairs);
    Queue queue(staged ? stagedBatchRename(pairs) : pairs);
    // The folders of items renamed on a device, told once at the end: no event reports them.
    PairList deviceFolders;
    const QString title = operationText("Error while renaming");
    const auto countDone = completionCounter();
    while (!staged && queue.count() > 0) {
        if (isCancelled) {
            queue.removeFromCurrent();
            break;
        }
        const Pair pair = queue.current();
        if ((!pair.source && !pair.destination)
            || (pair.source && pair.destination && *pair.source == *pair.destination)) {
            queue.removeCurrent();
            queue.stepBack();
        } else if (!pair.source || !pair.destination) {
            // A pair with one side has nothing to rename: it is dropped, never guessed at.
            queue.removeCurrent();
            queue.stepBack();
        } else {
            try {
                if (pair.source->scheme() == QLatin1String("idevice")
                    || pair.destination->scheme() == QLatin1String("idevice")) {
                    // A device has no Trash: an item replaced there is gone, as the user chose.
                    deviceMoveItem(*pair.source, *pair.destination, pair.replaceExisting);
                    deviceFolders.append({std::nullopt, *pair.destination});
                    if (pair.replaceExisting)
                        queue.replaceCurrent({pair.source, pair.destination});
                } else {
                    if (isAppWorkingDirectory(*pair.source))
                        throw workingFolderRenameError(localFilePath(*pair.source));
                    const QString from = localFilePath(*pair.source);
                    const QString to = localFilePath(*pair.destination);
                    if (pair.replaceExisting && itemExists(to))
                        replaceByExchange(pair, queue);
                    else
                        FileRoutines::renameNoReplace(from, to);
                }
            } catch (const std::exception& error) {
                handleError(error, title, &queue, *pair.source, *pair.destination, false);
            }
            countDone();
        }
        if (queue.count() == 0 || !queue.advance())
            break;
    }

    fireDeviceParents(deviceFolders);
    const PairList renamed = queue.elements();
    PairList undoPairs;
    for (auto pair = renamed.crbegin(); pair != renamed.crend(); ++pair)
        undoPairs.append({pair->destination, pair->source});
    QList<QUrl> newUrls;
    for (const Pair& pair : renamed)
        if (pair.destination)
            newUrls.append(*pair.destination);
    finishOnMain([this, renamed, undoPairs, newUrls, undo, completion, replaced = replacements()] {
        for (const Pair& pair : renamed)
            if (pair.source && pair.destination && pair.source->isLocalFile())
                updateTreeSelectionAfterRename(localFilePath(*pair.source), localFilePath(*pair.destination));
        if (renamed.isEmpty()) {
            withdrawUndo(undo);
        } else {
            undo->action = [global = m_global, undoPairs, replaced] {
                auto fresh = FileOperation::create(global);
                // Once the names are back, what the renames had replaced comes back too.
                fresh->batchRename(undoPairs, [global, replaced] {
                    if (!replaced.isEmpty())
                        FileOperation::create(global)->move(
                            {}, std::nullopt, pairsOfReplacements(replaced), true);
                });
            };
            playDoneSound();
            selectResultItems(newUrls, false);
        }
        if (completion)
            completion();
    });
}
