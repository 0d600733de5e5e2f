#pragma once

#include "model/files/FileItem.h"
#include "model/operations/OperationProgress.h"
#include "model/operations/Queue.h"
#include "platform/FileRoutines.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

enum class TransferVerb;

class CopyErrorDesk;
class FolderMonitor2;
class States;

// What a failed pair's question names: its title and the two items. A step changes it before work
// whose failure names other items than the pair's own (a folder's parent, a renamed link).
struct PairFailure
{
    QString title;
    QUrl source;
    QUrl destination;
};

// One pass over a queue of pairs (see OperationRun::forEachPair).
struct PairLoop
{
    // The question's title when a step names none.
    QString errorTitle;
    // Before each pair: waits while the user pauses, then shows the run going again.
    bool pausable = false;
    // The pair's work. Throws to have the failure settled by handleError, whose answer (retry,
    // replace, skip, merge, stop) edits the queue; `failure` starts as the loop's title and the pair's
    // source and destination. False: the pair was passed over and `afterEach` is not called.
    std::function<bool(const Pair& pair, Queue& queue, PairFailure& failure)> step;
    // After each pair that was tried, failed or not.
    std::function<void()> afterEach;
};

// What every file operation shares: its progress display, the questions its workers ask and the
// answers the progress views give, its counting, the hooks the interface installs, and the one loop
// over a queue of pairs that each family of operations runs its steps in.
//
// The work of an operation runs on threads of its own. Questions go through the fields of
// `operationProgress`: the working thread raises a question flag and waits; the progress views show
// the matching question and answer it through the answer methods below.
class OperationRun : public QObject, public std::enable_shared_from_this<OperationRun>
{
    Q_OBJECT

public:
    ~OperationRun() override;

    // Opens the progress display: a progress-centre entry, shown after 0.4 s as a panel or a stripe.
    void run(const QString& title, const std::optional<QString>& icon);
    // The end of the display (the panel's close): stops the progress timer, removes the entry and
    // refreshes the window's folder. Main thread; once.
    void closeProgressPanel();
    bool isPanelOpen() const { return m_panelOpen; }
    const QString& panelTitle() const { return m_panelTitle; }
    const std::optional<QString>& panelIcon() const { return m_panelIcon; }

    States* global() const;
    // The window, for closures that outlive it.
    QPointer<States> window() const { return m_global; }
    OperationProgress& operationProgress() { return *m_operationProgress; }

    // Control flags: written on the main thread (progress handlers, answers), read by the work.
    std::atomic<bool> isCancelled {false};
    std::atomic<bool> isUserPaused {false};
    std::atomic<bool> isPaused {false};
    std::function<void()> onFinished;

    // Answers. A question's answer is written together, then the question flag and `isPaused` drop.
    std::atomic<bool> skipFile {false}, keepBothFiles {false}, replaceFile {false}, replaceOlderFile {false};
    std::atomic<bool> skipDir {false}, replaceDir {false}, mergeDirs {false};
    std::atomic<bool> applyToAllFiles {false}, applyToAllDirs {false};
    std::atomic<bool> retryOnError {false}, skipOnError {false}, skipAllOnError {false};
    std::atomic<bool> retryAsRootOnError {false}, retryAsRootAllOnError {false};
    std::atomic<bool> skipMinorErrors {false};

    std::optional<OpKind> currentOpKind() const;
    void setCurrentOpKind(std::optional<OpKind> kind);

    // The items a conflict answer put aside to replace them: (where it was, where it went).
    QList<QPair<QUrl, QUrl>> replacements() const;
    void addReplacement(const QUrl& original, const QUrl& putAside);

    enum class FileAnswer { skip, keepBoth, replace, replaceOlder, stop };
    enum class DirAnswer { skip, replace, merge, stop };
    enum class ErrorAnswer { retry, skip, skipAll, retryAsAdministrator, cancel };
    // The views' answers to the open question. Main thread.
    void answerFileConflict(FileAnswer answer, bool applyToAll);
    void answerDirConflict(DirAnswer answer, bool applyToAll);
    void answerError(ErrorAnswer answer);

    // The hooks the interface installs; without one an operation goes on as the hook says.
    // How the minor-error alert is put to the user: gives 0 Continue, 1 Don't show again, 2 Cancel.
    // Without one the operation goes on. Main thread.
    using MinorErrorAlert = std::function<int(const QString& title, const QString& text, bool manyItems)>;
    static void setMinorErrorAlert(MinorErrorAlert alert);
    // Runs a privileged step: success, cancelled, or a failure text. The helper client by default;
    // tests put in their own. Blocks the calling worker; never called on the main thread.
    struct RootResult
    {
        enum class Kind { success, cancelled, failure } kind = Kind::failure;
        QString message;
    };
    using RootPerformer = std::function<RootResult(OpKind kind, const QUrl& source, const QUrl& destination)>;
    static void setRootPerformer(RootPerformer performer);
    static bool hasRootPerformer();
    // Whether the privileged helper must first be set up; the helper client's answer by default.
    static void setHelperSetupCheck(std::function<bool()> needsSetup);
    // The question when an item can go to no trash: the answer's order is the buttons' order.
    enum class TrashAnswer { deletePermanently, deleteAll, skip, cancel };
    using TrashQuestion
        = std::function<TrashAnswer(const QString& message, const QString& informative, bool manyItems)>;
    static void setTrashQuestion(TrashQuestion question);
    // The question before an item of a network share leaves its server for the private trash on this
    // computer; without an interface to ask, the answer is cancel and nothing leaves the server.
    enum class PrivateTrashAnswer { moveToPrivateTrash, deleteImmediately, cancel };
    using PrivateTrashQuestion
        = std::function<PrivateTrashAnswer(const QString& message, const QString& informative)>;
    static void setPrivateTrashQuestion(PrivateTrashQuestion question);

    // Worker side (any thread but the main one).
    Success handleError(const std::exception& error, const QString& title, Queue* queue, const QUrl& source,
        const QUrl& destination);
    void askToContinueAfterError(const std::exception& error, const QString& title);
    // Waits while a question is open (and the operation not cancelled).
    void waitForAnswer(std::chrono::milliseconds interval);
    void waitWhileUserPaused();
    RootResult retryItemAsRoot(OpKind kind, const QUrl& source, const QUrl& destination);
    void countCompletedItem(const QUrl& url);
    void countSkippedFolder(const QUrl& url, int extraItems);
    // Counts the pairs' items and bytes as the totals of a run that shows bytes.
    void countTotals(const PairList& pairs, const char* routine, TransferVerb verb);
    // One more item done in the progress, from any thread.
    void advanceProgressByOne();
    // Counts finished items towards the progress; any thread.
    std::function<void(qint64 items)> completionCounter();
    // Notes, once per operation in the diagnostics, that the volume of `destination` did not keep
    // what the copy's result says it left (modes, owners, times, user attributes).
    void noteLeftMetadata(const FileRoutines::CopyResult& result, const QString& destination);

    // Questions, from the worker: raise the flag on the main thread and wait for the answer.
    void askConflict(const std::exception& error, const QString& title, const QUrl& source,
        const QUrl& destination, bool folder, std::chrono::milliseconds interval);
    void askError(const std::exception& error, const QString& title, bool escalatable,
        std::chrono::milliseconds interval);
    TrashAnswer askTrashQuestion(const QUrl& url, bool protectedLocation);
    PrivateTrashAnswer askPrivateTrashQuestion(const QUrl& url, const QString& share);
    // Runs `ask` on the main thread while this worker waits, the operation paused, and gives its answer.
    int answerFromMain(std::function<int()> ask);

    // Puts the failures of this operation's steps to the user, one question at a time.
    CopyErrorDesk& errorDesk() { return *m_desk; }

    // Asks the window to select the URLs (navigating to their folder first when `navigate`).
    void selectResultItems(const QList<QUrl>& urls, bool navigate);

    // Runs `work` on a thread of its own, which keeps the operation alive. Main thread.
    void startWork(std::function<void()> work);
    // The end of the work, from its worker: on the main thread the progress closes, `body` runs and
    // the end is announced.
    void finishOnMain(std::function<void()> body);
    // Takes the queue's pairs in turn until none is left or the run is cancelled (the rest is then
    // removed from the queue) and gives what the queue holds at the end. Worker thread.
    PairList forEachPair(Queue& queue, const PairLoop& loop);
    // The end of a run over pairs: the device folders of `done` are told, then finishOnMain.
    void finishPairs(const PairList& done, std::function<void()> body);

signals:
    void applyToAllChanged();
    // The operation's work has ended (after its undo step is set and its results selected).
    void finished();

protected:
    // Only an operation is a run (FileOperation::create).
    explicit OperationRun(States* global);

    QPointer<States> m_global;
    std::unique_ptr<OperationProgress> m_operationProgress;
    std::unique_ptr<CopyErrorDesk> m_desk;
    // How conflict questions show items, read where the operation is made (the main thread).
    FileItemSettings m_itemSettings;
    bool m_panelOpen = false;
    QString m_panelTitle;
    std::optional<QString> m_panelIcon;
    QUrl m_panelTarget;
    // On a named volume the run holds the folder's notices (and its window's monitor) until its
    // panel closes, so a slow removable disk is not listed again after every item.
    bool m_holdsPanelTarget = false;
    QPointer<FolderMonitor2> m_suppressedMonitor;
    std::atomic<int> m_currentOpKind {-1};
    mutable std::mutex m_replacementsLock;
    QList<QPair<QUrl, QUrl>> m_replacements;
    std::atomic<bool> m_toldLeftMetadata {false};

private:
    // A conflict answer's stop and its standing for the rest (`standing`, announced when it changes).
    void settleConflict(bool stop, std::atomic<bool>& standing, bool applyToAll);
    // The end of an answer: the worker waiting for it goes on.
    void releaseAnswer();

    std::mutex m_answerLock;
    std::condition_variable m_answered;
};

// The paths of the application's working folders, which operations never move or remove.
bool isAppWorkingDirectory(const QUrl& url);

// Tells the directory monitor that these folders changed, on the main queue. Any thread.
void fireFolderChanges(const QSet<QUrl>& folders);
// The same for the folders of the pairs' items on devices, which no file-system event reports.
void fireDeviceParents(const PairList& pairs);
