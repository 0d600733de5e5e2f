#include "model/operations/FileOperation.h"

#include "model/devices/DeviceFiles.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/CopyNames.h"
#include "model/files/FileItem.h"
#include "model/files/ItemOpening.h"
#include "model/files/MergedListings.h"
#include "model/operations/CopyRun.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/ProgressCenter.h"
#include "model/operations/RootHelper.h"
#include "model/operations/TrashState.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/OwnThreadShared.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

FileOperation::MinorErrorAlert& minorErrorAlert()
{
    static FileOperation::MinorErrorAlert alert;
    return alert;
}

std::mutex& hooksLock()
{
    static std::mutex lock;
    return lock;
}

FileOperation::RootPerformer& rootPerformer()
{
    static FileOperation::RootPerformer performer;
    return performer;
}

std::function<bool()>& helperSetupCheck()
{
    static std::function<bool()> check;
    return check;
}

bool isEmptyFolder(const QString& path)
{
    DirectoryEnumerator entries(path);
    return entries.nextBatch().empty();
}

QString fileNameOf(const QUrl& url)
{
    return QFileInfo(QDir::cleanPath(url.path())).fileName();
}

PairList toPairs(const QList<QPair<QUrl, QUrl>>& records)
{
    PairList pairs;
    for (const auto& [original, putAside] : records)
        pairs.append({original, putAside});
    return pairs;
}

// Folders still to count, shared by the threads counting one tree.
struct TreeCount
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<QString> folders;
    // Threads counting a folder now: while any is, more folders may come.
    int busy = 0;
    uint64_t items = 0;
    uint64_t bytes = 0;
    bool unreadable = false;
};

// Lists and counts one folder: its subfolders join the shared list.
void countFolder(TreeCount& count, const QString& folder)
{
    std::vector<DirectoryEntry> entries;
    try {
        DirectoryEnumerator enumerator(folder, DirectoryEnumerator::Option::StatEntries);
        entries = enumerator.readAll();
    } catch (const std::exception&) {
        // A folder that cannot be listed is passed over, as the walk's own errors are.
        return;
    }
    uint64_t items = 0;
    uint64_t bytes = 0;
    std::vector<QString> subfolders;
    for (const DirectoryEntry& entry : entries) {
        if (entry.vanished())
            continue;
        if (!entry.attributes) {
            printDiagnostic(QStringLiteral("FileOperation.copy: Counting directory bytes: ")
                + QString::fromLocal8Bit(std::strerror(entry.statError)));
            std::lock_guard guard(count.lock);
            count.unreadable = true;
            return;
        }
        ++items;
        if (entry.attributes->isRegularFile())
            bytes += entry.attributes->size;
        else if (entry.attributes->isDirectory())
            subfolders.push_back(folder + u'/' + entry.fileName());
    }
    std::lock_guard guard(count.lock);
    count.items += items;
    count.bytes += bytes;
    count.folders.insert(count.folders.end(), subfolders.begin(), subfolders.end());
}

// Counts folders from the shared list until none is left and no thread may add more.
void countFolders(TreeCount& count, const std::atomic<bool>& cancelled)
{
    std::unique_lock guard(count.lock);
    while (true) {
        if (cancelled || count.unreadable)
            break;
        if (count.folders.empty()) {
            if (count.busy == 0)
                break;
            count.changed.wait(guard);
            continue;
        }
        const QString folder = std::move(count.folders.back());
        count.folders.pop_back();
        ++count.busy;
        guard.unlock();
        countFolder(count, folder);
        guard.lock();
        --count.busy;
        count.changed.notify_all();
    }
    count.changed.notify_all();
}

// Items and bytes below a folder, the folder itself not counted; none when an entry cannot be read.
// A tree of several folders is counted by a few threads at once.
std::optional<std::pair<uint64_t, uint64_t>> countTree(
    const QString& path, const std::atomic<bool>& cancelled)
{
    constexpr int countingThreads = 4;
    TreeCount count;
    countFolder(count, path);
    if (count.folders.size() >= 2) {
        std::vector<std::thread> helpers;
        for (int helper = 1; helper < countingThreads; ++helper)
            helpers.emplace_back([&count, &cancelled] { countFolders(count, cancelled); });
        countFolders(count, cancelled);
        for (std::thread& helper : helpers)
            helper.join();
    } else {
        countFolders(count, cancelled);
    }
    if (cancelled)
        return std::pair<uint64_t, uint64_t> {0, 0};
    if (count.unreadable)
        return std::nullopt;
    return std::pair {count.items, count.bytes};
}

} // namespace

bool isAppWorkingDirectory(const QUrl& url)
{
    const WorkingFolders& folders = workingFolders();
    const QString path = QDir::cleanPath(localFilePath(url));
    for (const auto& folder :
        {folders.privateTrashFolderURL(), folders.appWorkFolderURL(), folders.favoritesFolderURL()})
        if (folder && QDir::cleanPath(localFilePath(*folder)) == path)
            return true;
    return false;
}

std::shared_ptr<FileOperation> FileOperation::create(States* global)
{
    // Workers and their closures share the operation; its progress timer must stop on the main thread.
    return shareOnOwnThread(new FileOperation(global));
}

FileOperation::FileOperation(States* global)
    : m_global(global)
    , m_operationProgress(std::make_unique<OperationProgress>())
    , m_desk(std::make_unique<CopyErrorDesk>(*this))
    , m_itemSettings(FileItemSettings::current())
{
    Progress& progress = m_operationProgress->progress;
    progress.setCancellable(true);
    progress.setPausable(false);
    QPointer<FileOperation> self(this);
    progress.setCancellationHandler([self] {
        if (!self)
            return;
        self->isCancelled = true;
        self->m_answered.notify_all();
    });
    progress.setPausingHandler([self] {
        if (self)
            self->isUserPaused = true;
    });
    progress.setResumingHandler([self] {
        if (self)
            self->isUserPaused = false;
    });
}

FileOperation::~FileOperation() = default;

States* FileOperation::global() const
{
    return m_global;
}

void FileOperation::downloadNow(const QList<QUrl>& urls)
{
    bool started = false;
    for (const QUrl& url : urls) {
        if (CloudDownloads::shared().isDownloaded(url))
            continue;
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

std::optional<OpKind> FileOperation::currentOpKind() const
{
    const int kind = m_currentOpKind.load();
    return kind < 0 ? std::nullopt : std::optional<OpKind>(OpKind(kind));
}

void FileOperation::setCurrentOpKind(std::optional<OpKind> kind)
{
    m_currentOpKind = kind ? int(*kind) : -1;
}

QList<QPair<QUrl, QUrl>> FileOperation::replacements() const
{
    std::lock_guard guard(m_replacementsLock);
    return m_replacements;
}

void FileOperation::addReplacement(const QUrl& original, const QUrl& putAside)
{
    std::lock_guard guard(m_replacementsLock);
    m_replacements.append({original, putAside});
}

void FileOperation::setMinorErrorAlert(MinorErrorAlert alert)
{
    std::lock_guard guard(hooksLock());
    minorErrorAlert() = std::move(alert);
}

void FileOperation::setRootPerformer(RootPerformer performer)
{
    std::lock_guard guard(hooksLock());
    rootPerformer() = std::move(performer);
}

bool FileOperation::hasRootPerformer()
{
    std::lock_guard guard(hooksLock());
    return bool(rootPerformer());
}

void FileOperation::setHelperSetupCheck(std::function<bool()> needsSetup)
{
    std::lock_guard guard(hooksLock());
    helperSetupCheck() = std::move(needsSetup);
}

// Answers ---------------------------------------------------------------------------------------

void FileOperation::answerFileConflict(FileAnswer answer, bool applyToAll)
{
    skipFile = answer == FileAnswer::skip;
    keepBothFiles = answer == FileAnswer::keepBoth;
    replaceFile = answer == FileAnswer::replace;
    replaceOlderFile = answer == FileAnswer::replaceOlder;
    if (answer == FileAnswer::stop)
        isCancelled = true;
    if (applyToAllFiles != applyToAll) {
        applyToAllFiles = applyToAll;
        emit applyToAllChanged();
    }
    m_operationProgress->setFileExists(false);
    {
        std::lock_guard guard(m_answerLock);
        isPaused = false;
    }
    m_answered.notify_all();
}

void FileOperation::answerDirConflict(DirAnswer answer, bool applyToAll)
{
    skipDir = answer == DirAnswer::skip;
    replaceDir = answer == DirAnswer::replace;
    mergeDirs = answer == DirAnswer::merge;
    if (answer == DirAnswer::stop)
        isCancelled = true;
    if (applyToAllDirs != applyToAll) {
        applyToAllDirs = applyToAll;
        emit applyToAllChanged();
    }
    m_operationProgress->setDirExists(false);
    {
        std::lock_guard guard(m_answerLock);
        isPaused = false;
    }
    m_answered.notify_all();
}

void FileOperation::answerError(ErrorAnswer answer)
{
    if (answer == ErrorAnswer::retry || answer == ErrorAnswer::skip
        || answer == ErrorAnswer::retryAsAdministrator) {
        retryOnError = answer == ErrorAnswer::retry;
        skipOnError = answer == ErrorAnswer::skip;
    }
    if (answer == ErrorAnswer::skipAll)
        skipAllOnError = true;
    if (answer == ErrorAnswer::retryAsAdministrator) {
        retryAsRootOnError = true;
        retryAsRootAllOnError = true;
    }
    if (answer == ErrorAnswer::cancel)
        isCancelled = true;
    m_operationProgress->setNoAccess(false);
    {
        std::lock_guard guard(m_answerLock);
        isPaused = false;
    }
    m_answered.notify_all();
}

void FileOperation::waitForAnswer(std::chrono::milliseconds interval)
{
    std::unique_lock guard(m_answerLock);
    while (isPaused && !isCancelled)
        m_answered.wait_for(guard, interval);
}

void FileOperation::waitWhileUserPaused()
{
    bool published = false;
    while (isUserPaused && !isCancelled) {
        if (!published) {
            DispatchQueue::main().async(
                [self = shared_from_this()] { self->operationProgress().setIsUserPaused(true); });
            published = true;
        }
        std::this_thread::sleep_for(100ms);
    }
}

void FileOperation::askConflict(const std::exception& error, const QString& title, const QUrl& source,
    const QUrl& destination, bool folder, std::chrono::milliseconds interval)
{
    isPaused = true;
    // The items the question shows are read here, off the interface thread.
    FileItem::Options options;
    options.settings = m_itemSettings;
    const FileItemPtr oldItem = FileItem::fromLocalUrl(destination, options);
    const FileItemPtr newItem = FileItem::fromLocalUrl(source, options);
    const QString description = failureDescription(error);
    DispatchQueue::main().async([self = shared_from_this(), title, description, oldItem, newItem, folder] {
        OperationProgress& progress = self->operationProgress();
        progress.setError(description);
        progress.setErrorTitle(title);
        progress.setOldItem(oldItem);
        progress.setNewItem(newItem);
        if (folder)
            progress.setDirExists(true);
        else
            progress.setFileExists(true);
        playQuestionSound();
    });
    waitForAnswer(interval);
}

void FileOperation::askError(
    const std::exception& error, const QString& title, bool escalatable, std::chrono::milliseconds interval)
{
    isPaused = true;
    const QString description = failureDescription(error);
    // Asked here rather than on the interface thread: it is a call on the bus.
    bool needsSetup = false;
    if (escalatable) {
        std::function<bool()> check;
        {
            std::lock_guard guard(hooksLock());
            check = helperSetupCheck();
        }
        needsSetup = check ? check() : !RootHelper::shared().isRegistered();
    }
    DispatchQueue::main().async([self = shared_from_this(), title, description, escalatable, needsSetup] {
        OperationProgress& progress = self->operationProgress();
        progress.setError(description);
        progress.setErrorTitle(title);
        progress.setEscalatable(escalatable);
        progress.setHelperNeedsSetup(needsSetup);
        progress.setNoAccess(true);
        playQuestionSound();
    });
    waitForAnswer(interval);
}

void FileOperation::askToContinueAfterError(const std::exception& error, const QString& title)
{
    switch (classifyFailure(error, isCancelled)) {
    case FailureClass::cancelled:
        return;
    case FailureClass::shownOnly:
        printDiagnostic(title + QStringLiteral(": ") + failureDescription(error));
        showError(error);
        return;
    case FailureClass::conflict:
    case FailureClass::error:
        break;
    }
    printDiagnostic(title + QStringLiteral(": ") + failureDescription(error));
    if (skipMinorErrors) {
        isPaused = false;
        return;
    }
    const QString description = failureDescription(error);
    std::atomic<int> answer {-1};
    DispatchQueue::main().async([self = shared_from_this(), title, description, &answer] {
        MinorErrorAlert alert;
        {
            std::lock_guard guard(hooksLock());
            alert = minorErrorAlert();
        }
        playQuestionSound();
        answer = alert ? alert(title, description, self->operationProgress().manyItems()) : 0;
        self->m_answered.notify_all();
    });
    {
        std::unique_lock guard(m_answerLock);
        while (answer < 0)
            m_answered.wait_for(guard, 100ms);
    }
    if (answer == 1)
        skipMinorErrors = true;
    else if (answer == 2)
        isCancelled = true;
    isPaused = false;
}

Success FileOperation::handleError(const std::exception& error, const QString& title, Queue* queue,
    const QUrl& source, const QUrl& destination, bool linking)
{
    Q_UNUSED(linking);
    const CopyErrorResolution answer = m_desk->resolve(error, source, destination, title);
    const auto settle = [queue](auto edit) {
        if (queue) {
            edit(*queue);
            queue->stepBack();
        }
    };
    switch (answer.kind) {
    case CopyErrorResolution::Kind::retry:
        settle([&](Queue& items) {
            items.replaceCurrent({source, answer.newDestination.value_or(destination)});
        });
        return Success::ignore;
    case CopyErrorResolution::Kind::replace:
        settle([&](Queue& items) { items.replaceCurrent({source, destination, true}); });
        return Success::ignore;
    case CopyErrorResolution::Kind::handled:
        if (currentOpKind() == OpKind::copy)
            countCompletedItem(source);
        return Success::success;
    case CopyErrorResolution::Kind::skip:
        settle([](Queue& items) { items.removeCurrent(); });
        return Success::fail;
    case CopyErrorResolution::Kind::merge: {
        PairList items {{std::nullopt, destination}};
        try {
            QStringList names;
            if (source.scheme() == QLatin1String("idevice")) {
                names = deviceFolderNames(source);
            } else {
                DirectoryEnumerator entries(localFilePath(source));
                for (const DirectoryEntry& entry : entries.readAll())
                    names.append(entry.fileName());
            }
            for (const QString& name : std::as_const(names))
                items.append({childURL(source, name), childURL(destination, name)});
        } catch (const std::exception& listing) {
            showError(listing);
            return Success::ignore;
        }
        items.append({source, std::nullopt});
        settle([&](Queue& queued) { queued.replaceCurrentWithItems(items); });
        return Success::ignore;
    }
    case CopyErrorResolution::Kind::cancelAll:
        isCancelled = true;
        if (queue)
            queue->stepBack();
        return Success::fail;
    }
    return Success::fail;
}

// Progress display -------------------------------------------------------------------------------

void FileOperation::run(const QString& title, const std::optional<QString>& icon)
{
    m_panelOpen = true;
    m_panelTitle = title;
    m_panelIcon = icon;
    if (m_global && m_global->currDir())
        m_panelTarget = localFileURL(m_global->currDir()->path);
    if (!m_panelTarget.isEmpty() && !m_holdsPanelTarget && isOnNamedVolume(localFilePath(m_panelTarget))) {
        for (const MonitorRegistration& entry : monitorRegistry()) {
            if (entry.owner.data() == static_cast<QObject*>(m_global.data()) && entry.monitor
                && !entry.monitor->suppressed
                && entry.url.adjusted(QUrl::StripTrailingSlash)
                    == m_panelTarget.adjusted(QUrl::StripTrailingSlash)) {
                entry.monitor->suppressed = true;
                m_suppressedMonitor = entry.monitor;
                break;
            }
        }
        DirMonitor2::suspendPath(m_panelTarget);
        m_holdsPanelTarget = true;
    }
    auto entry = std::make_shared<ProgressEntry>();
    entry->operation = shared_from_this();
    entry->iconSystemImage = icon;
    entry->global = m_global;
    ProgressCenter::shared().addEntry(entry);
}

void FileOperation::closeProgressPanel()
{
    if (!m_panelOpen)
        return;
    m_panelOpen = false;
    m_operationProgress->timer.suspend();
    // The entry may hold the last reference; keep this alive until the end of the step.
    const std::shared_ptr<FileOperation> self = shared_from_this();
    ProgressCenter::shared().removeEntry(this);
    if (m_suppressedMonitor)
        m_suppressedMonitor->suppressed = false;
    m_suppressedMonitor.clear();
    // The notices held meanwhile are passed on when the last hold on the folder ends.
    if (std::exchange(m_holdsPanelTarget, false))
        DirMonitor2::resumePath(m_panelTarget);
    if (!m_panelTarget.isEmpty())
        DirMonitor2::fireShared(m_panelTarget);
    // What was trashed, put back or emptied changes what Empty Trash has to do.
    TrashState::shared().refresh();
}

void FileOperation::startWork(std::function<void()> work)
{
    std::thread([self = shared_from_this(), work = std::move(work)]() mutable {
        work();
        // The operation and what the work captured (undo steps, completions) go back to the main thread.
        DispatchQueue::main().async([self = std::move(self), work = std::move(work)] {});
    }).detach();
}

void FileOperation::finishOnMain(std::function<void()> body)
{
    DispatchQueue::main().async([self = shared_from_this(), body = std::move(body)] {
        // Once more after the bytes are shown: workers that ended before could not publish theirs.
        self->operationProgress().updateCompletedBytes();
        self->closeProgressPanel();
        body();
        if (self->onFinished)
            self->onFinished();
        emit self->finished();
    });
}

void FileOperation::selectResultItems(const QList<QUrl>& urls, bool navigate)
{
    if (urls.isEmpty())
        return;
    auto apply = [global = m_global, urls, navigate] {
        if (!global)
            return;
        if (navigate) {
            const QString folder = QFileInfo(localFilePath(urls.first())).path();
            if (!global->currDir() || QDir::cleanPath(global->currDir()->path) != folder)
                global->setReplacePath(folder);
        }
        global->pendingSelectURLs = urls;
        global->sendChange();
    };
    // On the main thread the selection is set before the operation announces its end.
    if (QThread::currentThread() == qApp->thread())
        apply();
    else
        DispatchQueue::main().async(std::move(apply));
}

// Counting ----------------------------------------------------------------------------------------

void FileOperation::countTotals(const PairList& pairs, const char* routine, TransferVerb verb)
{
    uint64_t items = 0;
    uint64_t bytes = 0;
    for (const Pair& pair : pairs) {
        if (isCancelled)
            break;
        if (!pair.source || !pair.destination)
            continue;
        if (pair.source->scheme() == QLatin1String("idevice")) {
            if (!deviceItemIsDirectory(*pair.source)) {
                bytes += afcItemSize(*pair.source);
                ++items;
                continue;
            }
            try {
                const DeviceTreeSize tree
                    = afcDirectorySize(*pair.source, [this] { return isCancelled.load(); });
                items += tree.items + 1;
                bytes += tree.bytes;
            } catch (const std::exception& error) {
                printDiagnostic(QString::fromLatin1(routine) + QStringLiteral(": Counting device items: ")
                    + failureDescription(error));
            }
            continue;
        }
        const QString path = localFilePath(*pair.source);
        try {
            const FileAttributes attributes = statAttributes(path, false);
            if (!attributes.isDirectory()) {
                bytes += attributes.isRegularFile() ? attributes.size : 0;
                ++items;
                continue;
            }
        } catch (const std::exception& error) {
            printDiagnostic(QString::fromLatin1(routine) + QStringLiteral(": Counting file bytes: ")
                + failureDescription(error));
            continue;
        }
        if (const auto tree = countTree(path, isCancelled)) {
            items += tree->first + 1;
            bytes += tree->second;
        }
    }
    m_operationProgress->itemCount = int64_t(items);
    // Set here, not only on the main thread: files that end before the main thread gets to the block
    // below must count their bytes, or the finished progress falls short of its total.
    m_operationProgress->progress.setCountsBytes(true);
    DispatchQueue::main().async([self = shared_from_this(), items, bytes, verb] {
        OperationProgress& progress = self->operationProgress();
        progress.progress.setTotalUnitCount(int64_t(bytes));
        progress.setTitle(transferTitle(verb, items));
        progress.setShowBytes(true);
        progress.progress.setPausable(true);
        if (items >= 2)
            progress.setManyItems(true);
        progress.setUpdater(true);
    });
}

// Copy --------------------------------------------------------------------------------------------

void FileOperation::copy(const PairList& requested)
{
    const PairList pairs = uniqueDestinationURLs(requested);
    setCurrentOpKind(OpKind::copy);
    m_operationProgress->progress.setTotalUnitCount(0);
    m_operationProgress->setTitle(operationText("Preparing to copy..."));
    run(operationText("Copying..."), QStringLiteral("doc.on.doc"));
    if (pairs.size() >= 2)
        m_operationProgress->setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Copy"), m_global);
    startWork([this, pairs, undo] { runCopy(pairs, undo); });
}

void FileOperation::runCopy(PairList pairs, std::shared_ptr<UndoAction> undo)
{
    Queue queue(pairs);
    const int workers = copyWorkerCount(pairs);
    PairList results;
    if (workers >= 2) {
        // The totals are counted while the copy runs: on a cold disk the count's reads of the items
        // and the copy's reads of their data overlap, and the first files go at once.
        std::thread counting(
            [this, &pairs] { countTotals(pairs, "FileOperation.copy", TransferVerb::copying); });
        copyRun(*this, queue, workers);
        counting.join();
        // Files that ended before the totals were known count their bytes now.
        m_operationProgress->updateCompletedBytes();
        results = queue.doneElements();
    } else {
        countTotals(pairs, "FileOperation.copy", TransferVerb::copying);
        sequentialCopy(queue);
        results = queue.elements();
    }
    results.removeIf([](const Pair& pair) { return !pair.source || !pair.destination; });
    finishRun(
        results, undo,
        [global = m_global, results, replaced = replacements()] {
            auto fresh = FileOperation::create(global);
            // Once the copies are gone, what they had replaced comes back.
            fresh->undoCopy(results, [fresh, replaced] {
                if (!replaced.isEmpty())
                    fresh->move({}, std::nullopt, toPairs(replaced), true);
            });
        },
        true);
}

void FileOperation::sequentialCopy(Queue& queue)
{
    while (queue.count() > 0) {
        if (isCancelled) {
            queue.removeFromCurrent();
            break;
        }
        waitWhileUserPaused();
        if (isCancelled)
            continue;
        DispatchQueue::main().async(
            [self = shared_from_this()] { self->operationProgress().setIsUserPaused(false); });
        const Pair pair = queue.current();
        if (pair.source && pair.destination) {
            QUrl destination = *pair.destination;
            QString title = operationText("Error while copying");
            try {
                if (destination == *pair.source) {
                    destination = uniqueDestinationURL(true, destination);
                    queue.replaceCurrent({pair.source, destination});
                    title = operationText("Error while duplicating");
                }
                copyOrMove(*pair.source, destination, &queue, false, false, pair.replaceExisting);
                if (pair.replaceExisting)
                    queue.replaceCurrent({pair.source, destination});
            } catch (const std::exception& error) {
                handleError(error, title, &queue, *pair.source, destination, false);
            }
        }
        if (!queue.advance())
            break;
    }
}

void FileOperation::finishRun(
    const PairList& results, std::shared_ptr<UndoAction> undo, std::function<void()> undoBody, bool playSound)
{
    QList<QUrl> destinations;
    for (const Pair& pair : results)
        if (pair.destination)
            destinations.append(*pair.destination);
    fireDeviceParents(results);
    finishOnMain([this, results, undo, undoBody, playSound, destinations] {
        if (results.isEmpty()) {
            if (undo)
                undo->withdraw();
            return;
        }
        if (undo)
            undo->action = undoBody;
        if (playSound)
            playDoneSound();
        selectResultItems(destinations, false);
    });
}

std::function<void(uint64_t)> progressSizeReporter(
    OperationProgress& progress, const QUrl& source, uint64_t& size)
{
    return [&progress, &source, &size](uint64_t known) {
        size = known;
        if (known > followedInFlightAbove)
            progress.ongoingFilesBytes.setValue(source, 0);
        progress.fileStarted(source, known);
    };
}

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
    if (!source.isValid() || !destination.isValid())
        return false;
    m_source = std::move(source);
    m_destination = std::move(destination);
    m_sourcePath = sourceFolder.toString();
    m_destinationPath = destinationFolder.toString();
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
FileRoutines::CopiedEntry FileOperation::copyItemWithCopyfile(
    const QUrl& source, const QUrl& destination, bool reportProgress, const CopyItemContext& context)
{
    const std::function<void(uint64_t)> bytesCopied
        = [this, &source](uint64_t copied) { copyWithProgressQueue(source, copied); };
    return copyLocalItem(
        localFilePath(source), localFilePath(destination), reportProgress ? &bytesCopied : nullptr, context);
}

FileRoutines::CopiedEntry FileOperation::copyLocalItem(const QString& sourcePath,
    const QString& destinationPath, const std::function<void(uint64_t copied)>* bytesCopied,
    const CopyItemContext& context)
{
    FileRoutines::CopyOptions options;
    options.recordEntries = context.record;
    options.deferFolderMetadata = true;
    options.isCancelled = [this] { return isCancelled.load(); };
    options.sizeKnown = context.sizeKnown;
    options.privateFolder = context.privateFolder;
    options.listedAsRegularFile = context.listedAsRegularFile;
    uint64_t copied = 0;
    if (bytesCopied) {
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
    noteLeftMetadata(result, destinationPath);
    if (result.entries.empty())
        return {};
    return result.entries.front();
}

void FileOperation::finishFolder(const QString& source, const QString& target)
{
    try {
        noteLeftMetadata(FileRoutines::copyFolderMetadata(source, target), target);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.finishFolder: ") + failureDescription(error));
    }
}

void FileOperation::noteLeftMetadata(const FileRoutines::CopyResult& result, const QString& destination)
{
    if ((!result.metadataNotKept && !result.attributesDropped) || m_toldLeftMetadata.exchange(true))
        return;
    printDiagnostic(QStringLiteral("FileOperation.copyItemWithCopyfile: the volume of “%1” does not keep "
                                   "every mode, owner, time or extended attribute; the items there have "
                                   "their contents and what the volume gives them")
                        .arg(QFileInfo(destination).path()));
}

void FileOperation::copyWithProgressQueue(const QUrl& source, uint64_t bytesCopied)
{
    OperationProgress& progress = *m_operationProgress;
    if (!progress.showBytes())
        return;
    // A file not followed in flight (one block) changes the completed bytes only when it ends.
    if (progress.ongoingFilesBytes.updateValue(source, bytesCopied))
        progress.updateCompletedBytes();
    // Redraw pulses are one while one is queued: neither bytes nor small files flood the interface.
    progress.schedulePulse();
}

void FileOperation::copyWithProgressQueue()
{
    OperationProgress& progress = *m_operationProgress;
    if (progress.showBytes())
        progress.schedulePulse();
}

void FileOperation::finishItemAccounting(bool quiet, const QUrl& source, uint64_t size, bool completed)
{
    if (quiet)
        return;
    OperationProgress& progress = *m_operationProgress;
    progress.ongoingFilesBytes.removeValue(source);
    progress.fileEnded(source);
    if (progress.showBytes()) {
        if (completed)
            progress.withCounters(
                [size](OperationProgress::Counters& counters) { counters.completedFilesBytes += size; });
        progress.updateCompletedBytes();
    } else if (completed) {
        progress.progress.addCompletedUnitCount(1);
    }
}

void FileOperation::countCompletedItem(const QUrl& url)
{
    OperationProgress& progress = *m_operationProgress;
    const QString path = localFilePath(url);
    try {
        const FileAttributes attributes = statAttributes(path, false);
        if (!attributes.isDirectory()) {
            progress.withCounters([&](OperationProgress::Counters& counters) {
                counters.completedFilesBytes += attributes.isRegularFile() ? attributes.size : 0;
                ++counters.itemsCompleted;
            });
            return;
        }
    } catch (const std::exception&) {
        progress.withCounters([](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
        return;
    }
    countSkippedFolder(url, 0);
}

void FileOperation::countSkippedFolder(const QUrl& url, int extraItems)
{
    OperationProgress& progress = *m_operationProgress;
    if (const auto tree = countTree(localFilePath(url), isCancelled)) {
        progress.withCounters([&](OperationProgress::Counters& counters) {
            counters.completedFilesBytes += tree->second;
            counters.itemsCompleted += tree->first + uint64_t(extraItems);
        });
    }
    progress.updateCompletedBytes();
}

QUrl FileOperation::makeRoom(const QUrl& destination)
{
    const QString putAside = Trash::moveToTrash(localFilePath(destination));
    addReplacement(destination, localFileURL(putAside));
    return localFileURL(putAside);
}

void FileOperation::placeStaged(const QString& staging, const QUrl& destination, bool replaceExisting)
{
    const QString target = localFilePath(destination);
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

bool FileOperation::putReplacedItemAside(const QString& oldItem, const QUrl& destination, const char* routine)
{
    try {
        const QString putAside = Trash::moveToTrash(oldItem, localFilePath(destination));
        addReplacement(destination, localFileURL(putAside));
        return true;
    } catch (const std::exception& error) {
        printDiagnostic(QLatin1String(routine) + QStringLiteral(": ") + failureDescription(error));
        try {
            const QString kept = localFilePath(uniqueDestinationURL(true, destination));
            FileRoutines::renameNoReplace(oldItem, kept);
            // Undo puts the kept item back under its name, as it would bring it out of the Trash.
            addReplacement(destination, localFileURL(kept));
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

FileOperation::RootResult FileOperation::retryItemAsRoot(
    OpKind kind, const QUrl& source, const QUrl& destination)
{
    RootPerformer performer;
    {
        std::lock_guard guard(hooksLock());
        performer = rootPerformer();
    }
    if (performer)
        return performer(kind, source, destination);
    return RootHelper::shared().perform(kind, source, destination, [this] { return isCancelled.load(); });
}

// Copy or move of one item tree ---------------------------------------------------------------

namespace {

struct TreeCopy
{
    FileOperation& operation;
    bool quiet;
    QString destinationPath;
    QString stagingPath;
    std::vector<FileRoutines::CopiedEntry> entries;
};

// Copies the children of `source` into `target`; each child's failure is settled for that child.
Success copyChildren(TreeCopy& tree, const QUrl& source, const QString& target)
{
    FileOperation& operation = tree.operation;
    std::vector<DirectoryEntry> entries;
    try {
        DirectoryEnumerator enumerator(localFilePath(source));
        entries = enumerator.readAll();
    } catch (const std::exception&) {
        throw MyError(operationText("Could not enumerate directory contents"));
    }
    if (entries.empty())
        return Success::success;
    Success result = Success::ignore;
    const QString sourceFolder = QDir::cleanPath(localFilePath(source));
    // This folder's files are copied with it and its copy opened once; nothing renames either
    // while its entries are copied.
    CopyFolders folders;
    for (const DirectoryEntry& entry : entries) {
        const QString itemPath = sourceFolder + u'/' + entry.fileName();
        if (isSameOrInsidePath(tree.destinationPath, itemPath)
            || isSameOrInsidePath(tree.stagingPath, itemPath))
            continue;
        if (operation.isCancelled)
            return result == Success::fail || result == Success::ignore ? Success::fail
                                                                        : Success::someSuccess;
        operation.waitWhileUserPaused();
        const QUrl item = localFileURL(itemPath);
        QUrl itemTarget = localFileURL(target + u'/' + entry.fileName());
        const bool isFolder = entry.type == DirectoryEntryType::Unknown
            ? isDirectoryResource(item)
            : entry.type == DirectoryEntryType::Directory;
        Success childResult = Success::fail;
        bool merging = false;
        while (!operation.isCancelled) {
            uint64_t size = 0;
            CopyItemContext context;
            context.folders = &folders;
            if (!tree.quiet) {
                operation.operationProgress().withCounters(
                    [](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
                if (!isFolder)
                    context.sizeKnown = progressSizeReporter(operation.operationProgress(), item, size);
            }
            try {
                if (!merging)
                    tree.entries.push_back(
                        operation.copyItemWithCopyfile(item, itemTarget, !tree.quiet, context));
                if (!isFolder)
                    operation.finishItemAccounting(tree.quiet, item, size);
                if (isFolder) {
                    childResult = copyChildren(tree, item, localFilePath(itemTarget));
                    if (!merging)
                        operation.finishFolder(itemPath, localFilePath(itemTarget));
                } else {
                    childResult = Success::success;
                }
                break;
            } catch (const std::exception& error) {
                if (!isFolder)
                    operation.finishItemAccounting(tree.quiet, item, size, false);
                const CopyErrorResolution answer = operation.errorDesk().resolve(
                    error, item, itemTarget, operationText("Error while copying"));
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
                if (answer.kind == Kind::handled)
                    childResult = Success::success;
                else if (answer.kind == Kind::cancelAll)
                    operation.isCancelled = true;
                break;
            }
        }
        result = combined(result, childResult);
    }
    return result;
}

} // namespace

void FileOperation::announceItem(const QUrl& source, bool removeSource, bool quiet)
{
    if (quiet)
        return;
    OperationProgress& progress = *m_operationProgress;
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
    DispatchQueue::main().async([self = shared_from_this(), title, name = fileNameOf(source)] {
        self->operationProgress().setTitle(title);
        self->operationProgress().setFileName(name);
    });
}

bool FileOperation::refusesToRemoveWorkingFolder(const QUrl& source)
{
    if (!isAppWorkingDirectory(source))
        return false;
    askToContinueAfterError(
        MyForbiddenError(operationText("Could not remove “%1”. This file was created by Arvenzo "
                                       "and will be automatically deleted when Arvenzo quits.")
                             .arg(fileNameOf(source))),
        operationText("Error while deleting"));
    return true;
}

void FileOperation::reportKeptSources(const QStringList& kept)
{
    if (kept.isEmpty())
        return;
    askToContinueAfterError(
        MyError(operationText(
            "Some items stayed at their old place because they changed while they were moved: %1")
                    .arg(kept.join(QStringLiteral(", ")))),
        operationText("Error while deleting"));
}

Success FileOperation::copyOrMove(const QUrl& source, const QUrl& destination, Queue* queue,
    bool removeSource, bool quiet, bool replaceExisting)
{
    if (source.scheme() == QLatin1String("idevice") || destination.scheme() == QLatin1String("idevice"))
        return copyOrMoveDevice(source, destination, queue, removeSource, quiet, replaceExisting);
    waitWhileUserPaused();
    OperationProgress& progress = *m_operationProgress;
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
                const QString staging = FileRoutines::temporarySiblingPath(target);
                try {
                    entries.push_back(copyItemWithCopyfile(source, localFileURL(staging), !quiet, context));
                    placeStaged(staging, destination, true);
                } catch (...) {
                    ::unlink(encodedFileName(staging).constData());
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
        entries.push_back(copyItemWithCopyfile(source, localFileURL(staging), false));
        if (!quiet && !progress.showBytes())
            progress.progress.addCompletedUnitCount(1);
        TreeCopy tree {*this, quiet, QDir::cleanPath(target), staging, {}};
        try {
            result = copyChildren(tree, source, staging);
            if (isCancelled)
                throw SystemError::file(ECANCELED, target, true);
            finishFolder(localFilePath(source), staging);
            placeStaged(staging, destination, replaceExisting);
        } catch (...) {
            try {
                FileRoutines::removeTree(staging);
            } catch (const std::exception& error) {
                printDiagnostic(
                    QStringLiteral("copyOrMove: Removing an unfinished copy: ") + failureDescription(error));
            }
            throw;
        }
        entries.insert(entries.end(), tree.entries.begin(), tree.entries.end());
        if (result == Success::ignore)
            result = Success::success;
    }

    if (removeSource && (result == Success::success || result == Success::someSuccess)
        && !refusesToRemoveWorkingFolder(source)) {
        // Only what was copied goes, deepest first; a folder that still holds something stays.
        const QStringList kept = FileRoutines::removeCopiedSources(entries);
        if (result == Success::success)
            reportKeptSources(kept);
    }
    return result;
}

// Move ------------------------------------------------------------------------------------------

void FileOperation::move(
    const PairList& pairs, std::optional<bool> sameVolume, const PairList& reversing, bool isUndo)
{
    setCurrentOpKind(OpKind::move);
    PairList working = uniqueDestinationURLs(pairs);
    for (const Pair& pair : reversing)
        working.append({pair.destination, pair.source});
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
        bool failed = false;
        for (const Pair& pair : working) {
            if (!pair.source || !pair.destination)
                continue;
            try {
                // A folder's URL may end in "/": its parent is the folder above, not itself.
                const QString destination = QDir::cleanPath(localFilePath(*pair.destination));
                const uint64_t destinationDevice = statAttributes(QFileInfo(destination).path(), true).device;
                const uint64_t sourceDevice = statAttributes(localFilePath(*pair.source), false).device;
                if (destinationDevice != sourceDevice) {
                    acrossVolumes = true;
                    break;
                }
            } catch (const std::exception& error) {
                printDiagnostic(
                    QStringLiteral("FileOperation.move: Volume check: ") + failureDescription(error));
                failed = true;
            }
        }
        acrossVolumes = acrossVolumes || failed;
    }
    if (!acrossVolumes) {
        m_operationProgress->progress.setTotalUnitCount(working.size());
        if (working.size() >= 2
            || (working.size() == 1 && working.first().source
                && isDirectoryResource(*working.first().source)))
            m_operationProgress->setManyItems(true);
        const QString title = transferTitle(TransferVerb::moving, uint64_t(working.size()));
        m_operationProgress->setTitle(title);
        run(title, std::nullopt);
    } else {
        m_operationProgress->progress.setTotalUnitCount(0);
        m_operationProgress->setTitle(
            isUndo ? operationText("Preparing to undo...") : operationText("Preparing to move..."));
        run(isUndo ? operationText("Undoing...") : operationText("Moving..."),
            QStringLiteral("arrow.left.arrow.right"));
        if (working.size() >= 2)
            m_operationProgress->setManyItems(true);
    }
    auto undo = UndoAction::create(undoActionName("Move"), m_global);
    startWork(
        [this, working, acrossVolumes, isUndo, undo] { runMove(working, acrossVolumes, isUndo, undo); });
}

void FileOperation::runMove(PairList pairs, bool acrossVolumes, bool isUndo, std::shared_ptr<UndoAction> undo)
{
    Queue queue(pairs);
    if (acrossVolumes)
        countTotals(pairs, "FileOperation.move", TransferVerb::moving);
    const QString movingTitle = operationText("Error while moving");
    while (queue.count() > 0) {
        if (isCancelled) {
            queue.removeFromCurrent();
            break;
        }
        if (acrossVolumes) {
            waitWhileUserPaused();
            if (isCancelled)
                continue;
            DispatchQueue::main().async(
                [self = shared_from_this()] { self->operationProgress().setIsUserPaused(false); });
        }
        const Pair pair = queue.current();
        if (pair.source == pair.destination) {
            queue.removeCurrent();
            queue.stepBack();
        } else if (!pair.source && pair.destination->scheme() == QLatin1String("idevice")) {
            try {
                if (!deviceItemIsDirectory(*pair.destination))
                    makeDeviceFolder(*pair.destination);
            } catch (const std::exception& error) {
                handleError(error, operationText("Error while creating a folder"), &queue, *pair.destination,
                    pair.destination->adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename), false);
            }
        } else if (!pair.destination && pair.source->scheme() == QLatin1String("idevice")) {
            // A merged folder goes only when everything in it went.
            try {
                removeEmptyDeviceFolder(*pair.source);
            } catch (const std::exception& error) {
                handleError(error, operationText("Error while removing a folder"), &queue, *pair.source,
                    *pair.source, false);
            }
        } else if (!pair.source) {
            const QString folder = localFilePath(*pair.destination);
            if (!itemExists(folder)) {
                try {
                    FileRoutines::makeFolder(folder);
                } catch (const std::exception& error) {
                    handleError(error, operationText("Error while creating a folder"), &queue,
                        *pair.destination, localFileURL(QFileInfo(folder).path()), false);
                }
            }
        } else if (!pair.destination) {
            const QString folder = localFilePath(*pair.source);
            const QUrl parent = localFileURL(QFileInfo(folder).path());
            try {
                if (isEmptyFolder(folder)) {
                    if (isAppWorkingDirectory(*pair.source))
                        throw MyForbiddenError(
                            operationText("Could not remove “%1”. This file was created by Arvenzo and "
                                          "will be automatically deleted when Arvenzo quits.")
                                .arg(fileNameOf(*pair.source)));
                    if (::rmdir(encodedFileName(folder).constData()) != 0)
                        throw SystemError::file(errno, folder, true);
                }
            } catch (const std::exception& error) {
                handleError(error, operationText("Error while removing a folder"), &queue, *pair.source,
                    parent, false);
            }
        } else if (!acrossVolumes) {
            try {
                if (isAppWorkingDirectory(*pair.source))
                    throw MyForbiddenError(
                        operationText("Could not move “%1”. This file was created by Arvenzo and will be "
                                      "automatically deleted when Arvenzo quits.")
                            .arg(fileNameOf(*pair.source)));
                const QString from = localFilePath(*pair.source);
                const QString to = localFilePath(*pair.destination);
                if (pair.replaceExisting && itemExists(to)) {
                    replaceByExchange(pair, queue);
                } else {
                    FileRoutines::moveItem(from, to);
                }
                // An item pasted out of a Trash takes its record with it.
                removeTrashRecord(from);
                DispatchQueue::main().async([self = shared_from_this()] {
                    self->operationProgress().progress.addCompletedUnitCount(1);
                    self->operationProgress().setUpdater(true);
                });
            } catch (const std::exception& error) {
                handleError(error, movingTitle, &queue, *pair.source, *pair.destination, false);
            }
        } else {
            try {
                copyOrMove(*pair.source, *pair.destination, &queue, true, false, pair.replaceExisting);
                removeTrashRecord(localFilePath(*pair.source));
                if (pair.replaceExisting)
                    queue.replaceCurrent({pair.source, pair.destination});
            } catch (const std::exception& error) {
                handleError(error, movingTitle, &queue, *pair.source, *pair.destination, false);
            }
        }
        if (queue.count() == 0 || !queue.advance())
            break;
    }

    const PairList finalPairs = queue.elements();
    PairList undoPairs;
    for (auto pair = finalPairs.crbegin(); pair != finalPairs.crend(); ++pair)
        undoPairs.append({pair->destination, pair->source});
    finishRun(
        finalPairs, undo,
        [global = m_global, undoPairs, acrossVolumes, isUndo, replaced = toPairs(replacements())] {
            auto fresh = FileOperation::create(global);
            fresh->move(
                undoPairs, acrossVolumes ? std::optional<bool>(false) : std::nullopt, replaced, !isUndo);
        },
        true);
}

// Undo of a copy -------------------------------------------------------------------------------

void FileOperation::replaceByExchange(const Pair& pair, Queue& queue)
{
    const QString from = localFilePath(*pair.source);
    const QString to = localFilePath(*pair.destination);
    FileRoutines::exchange(from, to);
    // After the exchange the old item is at the source's place, under the moved item's name.
    if (!putReplacedItemAside(from, *pair.destination, "FileOperation.replaceByExchange")) {
        // Neither the Trash nor a copy name took it: both go back where they were, and this item
        // counts as not moved.
        FileRoutines::exchange(from, to);
        throw MyError(operationText("“%1” was not moved: the item it would replace could not be moved to the "
                                    "Trash or kept under another name.")
                          .arg(fileNameOf(*pair.source)));
    }
    queue.replaceCurrent({pair.source, pair.destination});
}

void FileOperation::undoCopy(const PairList& pairs, std::function<void()> completion)
{
    setCurrentOpKind(OpKind::deleteItem);
    m_operationProgress->progress.setTotalUnitCount(0);
    const QString title = operationText("Undoing copy...");
    m_operationProgress->setTitle(title);
    run(title, std::nullopt);
    if (pairs.size() >= 2)
        m_operationProgress->setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Copy"), m_global);
    startWork([this, pairs, completion, undo] {
        Queue queue(pairs);
        while (queue.count() > 0) {
            if (isCancelled) {
                queue.removeFromCurrent();
                break;
            }
            const Pair pair = queue.current();
            if (pair.source && pair.destination) {
                try {
                    // The copies go to the Trash rather than away: whatever changed in them since
                    // the copy stays within reach.
                    if (pair.destination->scheme() == QLatin1String("idevice"))
                        removeDeviceCopy(*pair.source, *pair.destination);
                    else
                        Trash::moveToTrash(localFilePath(*pair.destination));
                } catch (const std::exception& error) {
                    handleError(error, operationText("Error while deleting"), &queue, *pair.destination,
                        *pair.destination, false);
                }
            }
            if (queue.count() == 0 || !queue.advance())
                break;
        }
        const PairList done = queue.elements();
        fireDeviceParents(done);
        DispatchQueue::main().async([self = shared_from_this(), done, undo, completion] {
            self->closeProgressPanel();
            if (done.isEmpty()) {
                undo->withdraw();
            } else {
                undo->action = [global = self->global(), done] { FileOperation::create(global)->copy(done); };
                playDeleteSound();
                // The sidebar drops what it kept for copies reached through a link.
                for (const Pair& pair : done)
                    if (pair.destination)
                        DirTree::shared().forgetHashPrefix(*pair.destination);
            }
            completion();
            if (self->onFinished)
                self->onFinished();
            emit self->finished();
        });
    });
}

void FileOperation::restoreReplacedItems(const FileOperation& finished)
{
    move({}, std::nullopt, toPairs(finished.replacements()), true);
}
