// What every file operation shares: the progress display, the questions and answers, the counting,
// the hooks the interface installs and the one loop over a queue of pairs.
#include "model/operations/OperationRun.h"

#include "model/devices/DeviceFiles.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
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
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What the interface installed, under one lock: the hooks are set on the main thread and read by workers.
struct RunHooks
{
    std::mutex lock;
    OperationRun::MinorErrorAlert minorErrorAlert;
    OperationRun::RootPerformer rootPerformer;
    std::function<bool()> helperSetupCheck;
    OperationRun::TrashQuestion trashQuestion;
    OperationRun::PrivateTrashQuestion privateTrashQuestion;
};

// A function-local static is built on first use, and C++ makes that safe from several threads, so
// a hook can be installed or read at any time without regard to start-up order.
RunHooks& runHooks()
{
    static RunHooks hooks;
    return hooks;
}

// Returns a copy, so the hook is called after the lock is released: a question that stays open for
// long does not hold up other threads, and a hook replaced meanwhile lives on until its caller is
// done with it.
template <typename Hook> Hook installedHook(Hook RunHooks::*member)
{
    std::lock_guard guard(runHooks().lock);
    return runHooks().*member;
}

// Replaces whatever was installed before. An empty function uninstalls the hook, and the callers
// then take their fallback.
template <typename Hook> void installHook(Hook RunHooks::*member, Hook hook)
{
    std::lock_guard guard(runHooks().lock);
    runHooks().*member = std::move(hook);
}

// An item's name in a question.
QString questionItemName(const QUrl& url)
{
    // QUrl::fileName() is empty for a URL that ends in a slash, so the slash has to go first;
    // cleanPath does the same for local paths below.
    if (url.scheme() == QLatin1String("idevice"))
        return url.adjusted(QUrl::StripTrailingSlash).fileName();
    return QFileInfo(QDir::cleanPath(localFilePath(url))).fileName();
}

QUrl deviceParentURL(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFilename).adjusted(QUrl::StripTrailingSlash);
}

// Folders still to count, shared by the threads counting one tree.
struct TreeCount
{
    // Guards every other member. It is free while a folder is being listed, so the threads only
    // meet on it between folders.
    std::mutex lock;
    std::condition_variable changed;
    // Used as a stack: taken from the back, with new subfolders put there too.
    std::vector<QString> folders;
    // Threads counting a folder now: while any is, more folders may come.
    int busy = 0;
    uint64_t items = 0;
    uint64_t bytes = 0;
    // Set by the first entry whose attributes cannot be read; it ends the count for all threads,
    // since the totals would be wrong.
    bool unreadable = false;
};

// Lists and counts one folder: its subfolders join the shared list.
void countFolder(TreeCount& count, const QString& folder)
{
    // Called without the lock. The entries are tallied in locals and merged at the end, so the
    // lock is taken once per folder rather than once per entry.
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
        // An entry reported as vanished is merely left out, while one whose attributes failed for
        // another reason makes the whole count unusable.
        if (entry.vanished())
            continue;
        if (!entry.attributes) {
            printDiagnostic(QStringLiteral("FileOperation.copy: Counting directory bytes: ")
                + QString::fromLocal8Bit(std::strerror(entry.statError)));
            std::lock_guard guard(count.lock);
            count.unreadable = true;
            return;
        }
        // Each remaining entry is one item, subfolders included. One that is neither a regular
        // file nor a directory adds no bytes and is not descended into.
        ++items;
        if (entry.attributes->isRegularFile())
            bytes += entry.attributes->size;
        else if (entry.attributes->isDirectory())
            subfolders.push_back(folder + u'/' + entry.fileName());
    }
    // A folder with files of 10 and 20 bytes and one subfolder adds 3 items, 30 bytes and one
    // folder to the list; the subfolder's contents are added when its own turn comes.
    std::lock_guard guard(count.lock);
    count.items += items;
    count.bytes += bytes;
    count.folders.insert(count.folders.end(), subfolders.begin(), subfolders.end());
}

// Counts folders from the shared list until none is left and no thread may add more.
void countFolders(TreeCount& count, const std::atomic<bool>& cancelled)
{
    // Held throughout except while countFolder runs, which takes the same lock itself and would
    // deadlock if it were still held here.
    std::unique_lock guard(count.lock);
    while (true) {
        // Tested between folders, so a cancelled count still finishes the folders being listed at
        // that moment.
        if (cancelled || count.unreadable)
            break;
        // An empty list alone does not mean the end: a thread still listing a folder may add
        // subfolders. Only an empty list with no busy thread does.
        if (count.folders.empty()) {
            if (count.busy == 0)
                break;
            count.changed.wait(guard);
            continue;
        }
        const QString folder = std::move(count.folders.back());
        count.folders.pop_back();
        // Raised under the same lock that took the folder off the list. Otherwise another thread
        // could see an empty list and nobody busy, and leave while this folder may still bring
        // more.
        ++count.busy;
        guard.unlock();
        countFolder(count, folder);
        guard.lock();
        --count.busy;
        // Wakes all waiting threads, as the folder may have brought several subfolders, or may
        // have been the last one, which lets them all leave.
        count.changed.notify_all();
    }
    count.changed.notify_all();
}

// Items and bytes below a folder, the folder itself not counted; none when an entry cannot be read.
// A tree of several folders is counted by a few threads at once.
std::optional<std::pair<uint64_t, uint64_t>> countTree(
    const QString& path, const std::atomic<bool>& cancelled)
{
    // The calling thread is one of the four, so the loop below starts at 1 and makes three
    // helpers.
    constexpr int countingThreads = 4;
    TreeCount count;
    // The top folder is counted on the calling thread first, to learn whether there is enough
    // below it to be worth starting threads.
    countFolder(count, path);
    if (count.folders.size() >= 2) {
        std::vector<std::thread> helpers;
        for (int helper = 1; helper < countingThreads; ++helper)
            helpers.emplace_back([&count, &cancelled] { countFolders(count, cancelled); });
        // The caller works along with the helpers, then joins them. The join must come before the
        // return, because the helpers use `count` on this stack frame.
        countFolders(count, cancelled);
        for (std::thread& helper : helpers)
            helper.join();
    } else {
        countFolders(count, cancelled);
    }
    // A cancelled count gives zeros, not nullopt, so callers that need to tell it from an empty
    // folder must look at the flag themselves.
    if (cancelled)
        return std::pair<uint64_t, uint64_t> {0, 0};
    if (count.unreadable)
        return std::nullopt;
    // With a file of 5 bytes and a subfolder holding a file of 7 bytes, the result is 3 items and
    // 12 bytes: the subfolder counts, the folder asked about does not.
    return std::pair {count.items, count.bytes};
}

} // namespace

// Matches these folders themselves, not what lies inside them. Both sides are cleaned, so a
// trailing slash or a `..` makes no difference, and a folder that is not set is skipped.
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
void fireDeviceParents(const PairList& pairs)
{
    // A set, so that many items from one device folder cause a single notice for it. Local sides
    // and absent sides of a pair add nothing.
    QSet<QUrl> folders;
    for (const Pair& pair : pairs) {
        for (const auto& side : {pair.source, pair.destination}) {
            if (side && side->scheme() == QLatin1String("idevice"))
                folders.insert(deviceParentURL(*side));
        }
    }
    if (!folders.isEmpty())
        fireFolderChanges(folders);
}

void fireFolderChanges(const QSet<QUrl>& folders)
{
    // Queued even when called on the main thread, so the notices go out after the caller has
    // returned; the block carries its own copy of the set.
    DispatchQueue::main().async([folders] {
        for (const QUrl& folder : folders)
            DirMonitor2::fireShared(folder);
    });
}

OperationRun::OperationRun(States* global)
    : m_global(global)
    , m_operationProgress(std::make_unique<OperationProgress>())
    , m_desk(std::make_unique<CopyErrorDesk>(*this))
    , m_itemSettings(FileItemSettings::current())
{
    Progress& progress = m_operationProgress->progress;
    progress.setCancellable(true);
    progress.setPausable(false);
    // The handlers are stored inside a progress object this run owns, so a shared pointer here
    // would keep the run alive for ever, and shared_from_this() cannot be used in a constructor.
    // The QPointer turns null when the run is destroyed.
    QPointer<OperationRun> self(this);
    progress.setCancellationHandler([self] {
        if (!self)
            return;
        // The flag goes up before the wake, so that a worker woken in waitForAnswer finds it set
        // and leaves.
        self->isCancelled = true;
        self->m_answered.notify_all();
    });
    // Pausing and resuming only change a flag. The worker notices it in waitWhileUserPaused and
    // publishes the paused state from there.
    progress.setPausingHandler([self] {
        if (self)
            self->isUserPaused = true;
    });
    progress.setResumingHandler([self] {
        if (self)
            self->isUserPaused = false;
    });
}

OperationRun::~OperationRun() = default;

States* OperationRun::global() const
{
    return m_global;
}

// The kind is kept as one atomic integer with -1 for none, so workers can read it without a lock.
std::optional<OpKind> OperationRun::currentOpKind() const
{
    const int kind = m_currentOpKind.load();
    return kind < 0 ? std::nullopt : std::optional<OpKind>(OpKind(kind));
}

void OperationRun::setCurrentOpKind(std::optional<OpKind> kind)
{
    m_currentOpKind = kind ? int(*kind) : -1;
}

// Returns a copy taken under the lock; replacements added later do not show in it.
QList<QPair<QUrl, QUrl>> OperationRun::replacements() const
{
    std::lock_guard guard(m_replacementsLock);
    return m_replacements;
}

void OperationRun::addReplacement(const QUrl& original, const QUrl& putAside)
{
    std::lock_guard guard(m_replacementsLock);
    m_replacements.append({original, putAside});
}

void OperationRun::setMinorErrorAlert(MinorErrorAlert alert)
{
    installHook(&RunHooks::minorErrorAlert, std::move(alert));
}

void OperationRun::setRootPerformer(RootPerformer performer)
{
    installHook(&RunHooks::rootPerformer, std::move(performer));
}

bool OperationRun::hasRootPerformer()
{
    return bool(installedHook(&RunHooks::rootPerformer));
}

// Once installed, its answer takes the place of the RootHelper registration test in askError.
void OperationRun::setHelperSetupCheck(std::function<bool()> needsSetup)
{
    installHook(&RunHooks::helperSetupCheck, std::move(needsSetup));
}

void OperationRun::setTrashQuestion(TrashQuestion question)
{
    installHook(&RunHooks::trashQuestion, std::move(question));
}

void OperationRun::setPrivateTrashQuestion(PrivateTrashQuestion question)
{
    installHook(&RunHooks::privateTrashQuestion, std::move(question));
}

// Answers ---------------------------------------------------------------------------------------

void OperationRun::answerFileConflict(FileAnswer answer, bool applyToAll)
{
    // All four flags are rewritten, so nothing of an earlier answer remains: exactly one is true,
    // or none for stop. They must be in place before releaseAnswer, which lets the waiting worker
    // read them.
    skipFile = answer == FileAnswer::skip;
    keepBothFiles = answer == FileAnswer::keepBoth;
    replaceFile = answer == FileAnswer::replace;
    replaceOlderFile = answer == FileAnswer::replaceOlder;
    settleConflict(answer == FileAnswer::stop, applyToAllFiles, applyToAll);
    // The question is taken down before the worker goes on, so that it cannot clear a new question
    // the worker might ask at once.
    m_operationProgress->setFileExists(false);
    releaseAnswer();
}

void OperationRun::answerDirConflict(DirAnswer answer, bool applyToAll)
{
    skipDir = answer == DirAnswer::skip;
    replaceDir = answer == DirAnswer::replace;
    mergeDirs = answer == DirAnswer::merge;
    settleConflict(answer == DirAnswer::stop, applyToAllDirs, applyToAll);
    m_operationProgress->setDirExists(false);
    releaseAnswer();
}

void OperationRun::answerError(ErrorAnswer answer)
{
    // A retry as administrator comes through here too and turns both flags false, so that an
    // earlier retry or skip is not mistaken for the present answer.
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
    releaseAnswer();
}

// `standing` is the apply-to-all flag of files or of folders, whichever was asked about. It is
// stored for stop as well, and the signal is sent only when the value changes.
void OperationRun::settleConflict(bool stop, std::atomic<bool>& standing, bool applyToAll)
{
    if (stop)
        isCancelled = true;
    if (standing != applyToAll) {
        standing = applyToAll;
        emit applyToAllChanged();
    }
}

void OperationRun::releaseAnswer()
{
    {
        // Cleared under the lock the waiter holds while it tests the flag. Without it the wake
        // could fall between the waiter's test and its sleep and be missed.
        std::lock_guard guard(m_answerLock);
        isPaused = false;
    }
    m_answered.notify_all();
}

// Blocks a worker until an answer or a cancellation. It must not run on the main thread, which has
// to show the question. The cancellation handler notifies without taking the lock, so a wake can
// slip by; the timed wait limits the delay to one `interval`.
void OperationRun::waitForAnswer(std::chrono::milliseconds interval)
{
    std::unique_lock guard(m_answerLock);
    while (isPaused && !isCancelled)
        m_answered.wait_for(guard, interval);
}

void OperationRun::waitWhileUserPaused()
{
    // The paused state is published once per pause, not on each turn of the polling loop.
    bool published = false;
    while (isUserPaused && !isCancelled) {
        if (!published) {
            DispatchQueue::main().async(
                [self = shared_from_this()] { self->operationProgress().setIsUserPaused(true); });
            published = true;
        }
        // Polled rather than waited for, so a resume or a cancellation is noticed within about 100
        // ms.
        std::this_thread::sleep_for(100ms);
    }
}

void OperationRun::askConflict(const std::exception& error, const QString& title, const QUrl& source,
    const QUrl& destination, bool folder, std::chrono::milliseconds interval)
{
    // Set before the question is queued. Set afterwards, it could overwrite the release of a quick
    // answer and leave the worker waiting with no question on screen.
    isPaused = true;
    // The items the question shows are read here, off the interface thread.
    FileItem::Options options;
    options.settings = m_itemSettings;
    const FileItemPtr oldItem = FileItem::fromLocalUrl(destination, options);
    const FileItemPtr newItem = FileItem::fromLocalUrl(source, options);
    // Turned into text here: the block may run after a cancellation has already ended the wait,
    // when the exception is gone. It captures everything by value for that reason.
    const QString description = failureDescription(error);
    DispatchQueue::main().async([self = shared_from_this(), title, description, oldItem, newItem, folder] {
        OperationProgress& progress = self->operationProgress();
        progress.setError(description);
        progress.setErrorTitle(title);
        progress.setOldItem(oldItem);
        progress.setNewItem(newItem);
        // Raised last, because this flag makes isAwaitingAnswer() true; by then the texts and both
        // items belong to the present question.
        if (folder)
            progress.setDirExists(true);
        else
            progress.setFileExists(true);
        playQuestionSound();
    });
    // On return the answer is in the flags that answerFileConflict or answerDirConflict set, or
    // the run is cancelled.
    waitForAnswer(interval);
}

void OperationRun::askError(
    const std::exception& error, const QString& title, bool escalatable, std::chrono::milliseconds interval)
{
    isPaused = true;
    const QString description = failureDescription(error);
    // Asked here rather than on the interface thread: it is a call on the bus.
    bool needsSetup = false;
    // Looked up only when an administrator retry is on offer; otherwise the interface is told that
    // no setup is needed.
    if (escalatable) {
        const std::function<bool()> check = installedHook(&RunHooks::helperSetupCheck);
        needsSetup = check ? check() : !RootHelper::shared().isRegistered();
    }
    DispatchQueue::main().async([self = shared_from_this(), title, description, escalatable, needsSetup] {
        OperationProgress& progress = self->operationProgress();
        progress.setError(description);
        progress.setErrorTitle(title);
        progress.setEscalatable(escalatable);
        progress.setHelperNeedsSetup(needsSetup);
        // Raised after the other fields, as in askConflict, so the question never appears with the
        // details of an earlier one.
        progress.setNoAccess(true);
        playQuestionSound();
    });
    waitForAnswer(interval);
}

void OperationRun::askToContinueAfterError(const std::exception& error, const QString& title)
{
    // Only conflicts and plain errors go on to the alert. A cancellation is passed over in
    // silence, and a failure that is merely to be shown does not hold up the worker.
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
    // Once the user has chosen to skip minor errors, later ones are written to the diagnostics but
    // not asked about.
    if (skipMinorErrors) {
        isPaused = false;
        return;
    }
    const QString description = failureDescription(error);
    // Lives on this stack frame and is written through a reference from the main thread. The wait
    // below therefore ends only on an answer, not on a cancellation: leaving early would let the
    // block write to a dead variable.
    std::atomic<int> answer {-1};
    DispatchQueue::main().async([self = shared_from_this(), title, description, &answer] {
        const MinorErrorAlert alert = installedHook(&RunHooks::minorErrorAlert);
        playQuestionSound();
        // Without an installed alert the answer is 0, which simply continues.
        answer = alert ? alert(title, description, self->operationProgress().manyItems()) : 0;
        self->m_answered.notify_all();
    });
    {
        std::unique_lock guard(m_answerLock);
        while (answer < 0)
            m_answered.wait_for(guard, 100ms);
    }
    // The alert's result: 1 skips this and later minor errors, 2 cancels the run, and any other
    // value from 0 up goes on and asks again next time. A negative value would keep the loop above
    // waiting.
    if (answer == 1)
        skipMinorErrors = true;
    else if (answer == 2)
        isCancelled = true;
    isPaused = false;
}

// Carries out the desk's decision by editing the queue and tells the caller how the item ended:
// success when it was dealt with, fail when it was given up, ignore when it was left to the queue.
Success OperationRun::handleError(const std::exception& error, const QString& title, Queue* queue,
    const QUrl& source, const QUrl& destination)
{
    const CopyErrorResolution answer = m_desk->resolve(error, source, destination, title);
    // Edits the current entry and then steps back, because forEachPair advances after every step:
    // the advance then lands on the edited entry. Without a queue nothing is edited and only the
    // result tells the caller what was decided.
    const auto settle = [queue](auto edit) {
        if (queue) {
            edit(*queue);
            queue->stepBack();
        }
    };
    switch (answer.kind) {
    case CopyErrorResolution::Kind::retry:
        // The pair is tried again, towards the new destination if the answer brought one and the
        // same destination otherwise.
        settle([&](Queue& items) {
            items.replaceCurrent({source, answer.newDestination.value_or(destination)});
        });
        return Success::ignore;
    case CopyErrorResolution::Kind::replace:
        settle([&](Queue& items) { items.replaceCurrent({source, destination, true}); });
        return Success::ignore;
    case CopyErrorResolution::Kind::handled:
        // For a copy the item is counted here, since the step that failed did not get to count it.
        if (currentOpKind() == OpKind::copy)
            countCompletedItem(source);
        return Success::success;
    case CopyErrorResolution::Kind::skip:
        settle([](Queue& items) { items.removeCurrent(); });
        return Success::fail;
    // Opens a folder pair up into its children, between two half pairs. Merging `a` with children
    // x and y into `b` queues (none, b), (a/x, b/x), (a/y, b/y), (a, none): the destination folder
    // comes first, and the source folder only after all its children.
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
            // The queue is neither edited nor stepped back here, so the loop goes on with the pair
            // after this folder.
            showError(listing);
            return Success::ignore;
        }
        items.append({source, std::nullopt});
        settle([&](Queue& queued) { queued.replaceCurrentWithItems(items); });
        return Success::ignore;
    }
    case CopyErrorResolution::Kind::cancelAll:
        // The step back makes this unfinished pair current again, so that forEachPair drops it
        // together with the rest when it sees the flag.
        isCancelled = true;
        if (queue)
            queue->stepBack();
        return Success::fail;
    }
    return Success::fail;
}

// Progress display -------------------------------------------------------------------------------
int OperationRun::answerFromMain(std::function<int()> ask)
{
    // The main thread runs `ask` while this thread blocks, so this must be called from a worker.
    isPaused = true;
    std::atomic<int> answer {-1};
    DispatchQueue::main().async([self = shared_from_this(), ask = std::move(ask), &answer] {
        playQuestionSound();
        answer = ask();
        self->m_answered.notify_all();
    });
    {
        std::unique_lock guard(m_answerLock);
        // `answer` is a local the block writes to, so the wait lasts until it is written, even if
        // the run is cancelled meanwhile. `ask` must therefore return 0 or more.
        while (answer < 0)
            m_answered.wait_for(guard, 100ms);
    }
    isPaused = false;
    return answer.load();
}

OperationRun::TrashAnswer OperationRun::askTrashQuestion(const QUrl& url, bool protectedLocation)
{
    const QString name = questionItemName(url);
    const QString message = protectedLocation ? operationText("Permanently Delete “%1”?").arg(name)
                                              : operationText("Trash Is Unavailable for This Location");
    const QString informative = protectedLocation
        ? operationText(
            "“%1” is in a protected location and can’t be moved to the Trash. It can be deleted using "
            "administrator privileges, but this permanently removes it and cannot be undone.")
              .arg(name)
        : operationText(
            "“%1” could not be moved to Trash. You can permanently delete it instead, but this cannot "
            "be undone.")
              .arg(name);
    return TrashAnswer(answerFromMain([self = shared_from_this(), message, informative] {
        const TrashQuestion question = installedHook(&RunHooks::trashQuestion);
        // Without an interface to ask, nothing is deleted.
        return int(question ? question(message, informative, self->operationProgress().manyItems())
                            : TrashAnswer::skip);
    }));
}

OperationRun::PrivateTrashAnswer OperationRun::askPrivateTrashQuestion(const QUrl& url, const QString& share)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a file name that
    // itself contains `%2` stays as it is.
    const QString message
        = operationText("“%1” can’t be moved to the Trash of “%2”.").arg(questionItemName(url), share);
    const QString informative
        = operationText("Keep it in Arvenzo’s own Trash on this computer, or delete it immediately?");
    return PrivateTrashAnswer(answerFromMain([message, informative] {
        const PrivateTrashQuestion question = installedHook(&RunHooks::privateTrashQuestion);
        // Without an interface the answer is cancel, so the item is neither moved to the private
        // Trash nor deleted.
        return int(question ? question(message, informative) : PrivateTrashAnswer::cancel);
    }));
}

void OperationRun::run(const QString& title, const std::optional<QString>& icon)
{
    m_panelOpen = true;
    m_panelTitle = title;
    m_panelIcon = icon;
    if (m_global && m_global->currDir())
        m_panelTarget = localFileURL(m_global->currDir()->path);
    // The hold is taken at most once, even if the panel is opened again, because
    // closeProgressPanel gives back exactly one.
    if (!m_panelTarget.isEmpty() && !m_holdsPanelTarget && isOnNamedVolume(localFilePath(m_panelTarget))) {
        for (const MonitorRegistration& entry : monitorRegistry()) {
            if (entry.owner.data() == static_cast<QObject*>(m_global.data()) && entry.monitor
                && !entry.monitor->suppressed
                && entry.url.adjusted(QUrl::StripTrailingSlash)
                    == m_panelTarget.adjusted(QUrl::StripTrailingSlash)) {
                // Only a monitor that was not suppressed yet is taken and remembered. Closing the
                // panel then lifts this run's own suppression and not one set by somebody else.
                entry.monitor->suppressed = true;
                m_suppressedMonitor = entry.monitor;
                break;
            }
        }
        DirMonitor2::suspendPath(m_panelTarget);
        m_holdsPanelTarget = true;
    }
    // The entry holds a shared reference to the run, which keeps it alive while the panel is
    // listed; closeProgressPanel removes it.
    auto entry = std::make_shared<ProgressEntry>();
    entry->operation = shared_from_this();
    entry->iconSystemImage = icon;
    entry->global = m_global;
    ProgressCenter::shared().addEntry(entry);
}

void OperationRun::closeProgressPanel()
{
    // A second call does nothing, so the hold on the folder and the monitor are not released
    // twice.
    if (!m_panelOpen)
        return;
    m_panelOpen = false;
    m_operationProgress->timer.suspend();
    // The entry may hold the last reference; keep this alive until the end of the step.
    const std::shared_ptr<OperationRun> self = shared_from_this();
    ProgressCenter::shared().removeEntry(this);
    // The monitor may have gone since run(), hence the test. It listens again before the path is
    // resumed, so it does not miss the notices let through then.
    if (m_suppressedMonitor)
        m_suppressedMonitor->suppressed = false;
    m_suppressedMonitor.clear();
    // The notices held meanwhile are passed on when the last hold on the folder ends.
    if (std::exchange(m_holdsPanelTarget, false))
        DirMonitor2::resumePath(m_panelTarget);
    // Sent whether or not the folder was held, so the folder shown when the panel opened is
    // refreshed after every operation.
    if (!m_panelTarget.isEmpty())
        DirMonitor2::fireShared(m_panelTarget);
    // What was trashed, put back or emptied changes what Empty Trash has to do.
    TrashState::shared().refresh();
}

void OperationRun::startWork(std::function<void()> work)
{
    // The detached thread owns a reference to the run, so the run cannot be destroyed under its
    // own work. The lambda is mutable because it moves its captures out at the end.
    std::thread([self = shared_from_this(), work = std::move(work)]() mutable {
        work();
        // The operation and what the work captured (undo steps, completions) go back to the main thread.
        DispatchQueue::main().async([self = std::move(self), work = std::move(work)] {});
    }).detach();
}

void OperationRun::finishOnMain(std::function<void()> body)
{
    DispatchQueue::main().async([self = shared_from_this(), body = std::move(body)] {
        // Once more after the bytes are shown: workers that ended before could not publish theirs.
        self->operationProgress().updateCompletedBytes();
        // The order is fixed: the panel closes, `body` runs, then the callback, then the signal.
        // Listeners to `finished` thus find the results of `body` in place, and `self` keeps the
        // run alive through all of it.
        self->closeProgressPanel();
        body();
        if (self->onFinished)
            self->onFinished();
        emit self->finished();
    });
}

// Runs the step on each pair, with errors settled by handleError, which may rewrite the queue
// meanwhile. The list returned is the queue as it stands at the end: merged folders appear as
// their parts, and skipped pairs are gone.
PairList OperationRun::forEachPair(Queue& queue, const PairLoop& loop)
{
    while (queue.count() > 0) {
        if (isCancelled) {
            // Drops the current pair and those after it, so a cancelled run returns only the pairs
            // it got through.
            queue.removeFromCurrent();
            break;
        }
        if (loop.pausable) {
            waitWhileUserPaused();
            // Goes back to the top of the loop, where the cancelled branch trims the queue before
            // leaving.
            if (isCancelled)
                continue;
            DispatchQueue::main().async(
                [self = shared_from_this()] { self->operationProgress().setIsUserPaused(false); });
        }
        // A copy, because the step and handleError may change the queue while the pair is still in
        // use.
        const Pair pair = queue.current();
        // Each side stands in for a missing other one, so that the half pairs of a merge still
        // have an item to name in an error. The step may change these details before it throws.
        PairFailure failure {loop.errorTitle, pair.source.value_or(pair.destination.value_or(QUrl())),
            pair.destination.value_or(pair.source.value_or(QUrl()))};
        // Stays true when the step throws, because the assignment is then never made: afterEach
        // runs for a failed pair too, but not for one the step reports as not tried.
        bool tried = true;
        try {
            tried = loop.step(pair, queue, failure);
        } catch (const std::exception& error) {
            // The result is not needed here: what was decided is already in the queue and in the
            // flags.
            handleError(error, failure.title, &queue, failure.source, failure.destination);
        }
        if (tried && loop.afterEach)
            loop.afterEach();
        if (!queue.advance())
            break;
    }
    return queue.elements();
}

void OperationRun::finishPairs(const PairList& done, std::function<void()> body)
{
    // The notices for device folders are queued before the block that ends the run.
    fireDeviceParents(done);
    finishOnMain(std::move(body));
}

void OperationRun::selectResultItems(const QList<QUrl>& urls, bool navigate)
{
    if (urls.isEmpty())
        return;
    // Carries its own copies, as it may run after this call has returned; the window may be gone
    // by then, so it is tested first.
    auto apply = [global = m_global, urls, navigate] {
        if (!global)
            return;
        if (navigate) {
            const QString folder = QFileInfo(localFilePath(urls.first())).path();
            // The folder of the first item decides where to go. It is opened only when it differs
            // from the one shown, and the selection is set after that.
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

void OperationRun::countTotals(const PairList& pairs, const char* routine, TransferVerb verb)
{
    // Adds up the work before it starts. A folder holding three files of 10 bytes plus a single
    // file of 5 bytes gives 5 items, as the folder itself counts, and 35 bytes.
    uint64_t items = 0;
    uint64_t bytes = 0;
    for (const Pair& pair : pairs) {
        if (isCancelled)
            break;
        // Half pairs carry nothing to transfer and add nothing to the totals.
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
                // A device folder that cannot be measured is logged and left out; the operation
                // goes on with a lower total.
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
        // A folder with an unreadable entry adds nothing at all, not even itself. Otherwise 1 is
        // added for the folder, which countTree leaves out.
        if (const auto tree = countTree(path, isCancelled)) {
            items += tree->first + 1;
            bytes += tree->second;
        }
    }
    m_operationProgress->itemCount = int64_t(items);
    // Set here, not only on the main thread: files that end before the main thread gets to the block
    // below must count their bytes, or the finished progress falls short of its total.
    m_operationProgress->progress.setCountsBytes(true);
    // The total, the title and the other published fields belong to the main thread, so they are
    // set in one block there.
    DispatchQueue::main().async([self = shared_from_this(), items, bytes, verb] {
        OperationProgress& progress = self->operationProgress();
        progress.progress.setTotalUnitCount(int64_t(bytes));
        progress.setTitle(transferTitle(verb, items));
        progress.setShowBytes(true);
        // The constructor turned pausing off; it is offered only from here on, once the totals are
        // known.
        progress.progress.setPausable(true);
        if (items >= 2)
            progress.setManyItems(true);
        progress.setUpdater(true);
    });
}

// Copy --------------------------------------------------------------------------------------------
void OperationRun::countCompletedItem(const QUrl& url)
{
    OperationProgress& progress = *m_operationProgress;
    const QString path = localFilePath(url);
    try {
        const FileAttributes attributes = statAttributes(path, false);
        if (!attributes.isDirectory()) {
            // Only the counters change here. The shown count follows with the next
            // updateCompletedBytes, which finishOnMain calls at the latest.
            progress.withCounters([&](OperationProgress::Counters& counters) {
                counters.completedFilesBytes += attributes.isRegularFile() ? attributes.size : 0;
                ++counters.itemsCompleted;
            });
            return;
        }
    } catch (const std::exception&) {
        // An item whose attributes cannot be read, such as one already moved away, still counts as
        // done, but without bytes.
        progress.withCounters([](OperationProgress::Counters& counters) { ++counters.itemsCompleted; });
        return;
    }
    // With 0 extra items only what lies below the folder is added, not the folder itself.
    countSkippedFolder(url, 0);
}

void OperationRun::countSkippedFolder(const QUrl& url, int extraItems)
{
    OperationProgress& progress = *m_operationProgress;
    // A tree of 4 items with 1 extra item adds 5 to the items done. One that cannot be read adds
    // nothing, but the shown count is still brought up to date.
    if (const auto tree = countTree(localFilePath(url), isCancelled)) {
        progress.withCounters([&](OperationProgress::Counters& counters) {
            counters.completedFilesBytes += tree->second;
            counters.itemsCompleted += tree->first + uint64_t(extraItems);
        });
    }
    // Called after withCounters has returned, because the sum is made under the same lock, which a
    // thread cannot take twice.
    progress.updateCompletedBytes();
}

void OperationRun::noteLeftMetadata(const FileRoutines::CopyResult& result, const QString& destination)
{
    // The exchange comes last in the test, so the flag is used up only by a result that really
    // lost something. The first such item prints the message, and all later ones return here,
    // whichever thread they come from.
    if ((!result.metadataNotKept && !result.attributesDropped) || m_toldLeftMetadata.exchange(true))
        return;
    printDiagnostic(QStringLiteral("FileOperation.copyItemWithCopyfile: the volume of “%1” does not keep "
                                   "every mode, owner, time or extended attribute; the items there have "
                                   "their contents and what the volume gives them")
                        .arg(QFileInfo(destination).path()));
}

OperationRun::RootResult OperationRun::retryItemAsRoot(
    OpKind kind, const QUrl& source, const QUrl& destination)
{
    // An installed performer takes over entirely; it is not handed the cancellation test that the
    // helper gets.
    const RootPerformer performer = installedHook(&RunHooks::rootPerformer);
    if (performer)
        return performer(kind, source, destination);
    return RootHelper::shared().perform(kind, source, destination, [this] { return isCancelled.load(); });
}

void OperationRun::advanceProgressByOne()
{
    // Queues one block per call, which suits operations with few items; completionCounter gathers
    // the counts of fast ones.
    DispatchQueue::main().async([self = shared_from_this()] {
        self->operationProgress().progress.addCompletedUnitCount(1);
        self->operationProgress().setUpdater(true);
    });
}

std::function<void(qint64)> OperationRun::completionCounter()
{
    // Renames outrun the interface: counts that pile up while one update is on its way go with it.
    auto pending = std::make_shared<std::atomic<qint64>>(0);
    return [self = shared_from_this(), pending](qint64 items) {
        // A non-zero earlier value means an update is already queued and will take this count
        // along. Calls with 3, 2 and 4 before the main thread gets to it find 0, 3 and 5, so only
        // the first queues a block, and that block adds 9.
        if (pending->fetch_add(items) != 0)
            return;
        DispatchQueue::main().async([self, pending] {
            // Reads and zeroes the count in one step. A count that arrives just after finds 0 and
            // queues an update of its own, so none is lost or added twice.
            self->operationProgress().progress.addCompletedUnitCount(pending->exchange(0));
            self->operationProgress().setUpdater(true);
        });
    };
}
