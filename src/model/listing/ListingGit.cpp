#include "model/listing/ListingGit.h"

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/listing/FolderListing.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/tools/Git.h"
#include "model/tools/GitRepo.h"
#include "model/utilities/Localization.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/ThreadPriority.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

// Status reads wait on git and the disk; they never take the interface thread nor the threads that
// list folders. Kept for the life of the process.
DispatchQueue& gitOverlayQueue()
{
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.git-status"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

// Work trees on removable and network volumes, one at a time: a share that stopped answering holds
// this queue alone, never the reads of the local work trees.
DispatchQueue& otherVolumesGitQueue()
{
    static DispatchQueue* queue
        = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.git-status-volumes"));
    return *queue;
}

constexpr std::chrono::milliseconds gitOverlayPause {500};

// A folder of this computer's own file system, which a work tree can hold: not an archive's, a
// search's or a tag's listing.
bool gitCanLieInWorkTree(const DirItem& dir)
{
    return dir.destinationUrl.isLocalFile() && !dir.isArchive && !dir.isNonEnumerable && !dir.isSearchNode
        && !dir.isTextTagNode;
}

} // namespace

ListingGit::ListingGit(FolderListing& listing, States* states)
    : m_listing(listing)
    , m_states(states)
{ }

void ListingGit::setDirOfListing(const DirItemPtr& dir)
{
    m_gitAnswerForListing.reset();
    m_gitDirOfListing = dir;
}

bool ListingGit::readsWithListing(const DirItem& dir) const
{
    return m_gitDirOfListing && *m_gitDirOfListing == dir;
}

void ListingGit::startGitOverlay()
{
    startGitOverlayFor(m_listing.listedLocation());
}

void ListingGit::startGitOverlayFor(const DirItemPtr& dir)
{
    if (!m_states || !dir)
        return;
    if (m_gitOverlayRunning && m_gitReadDir && *m_gitReadDir == *dir) {
        m_gitOverlayAgain = true;
        return;
    }
    // A read under way is for another folder (it may hang on a share that stopped answering): this
    // one starts now, and that one's answer is dropped by its number.
    const quint64 serial = ++m_gitReadSerial;
    m_gitOverlayRunning = false;
    m_gitOverlayAgain = false;
    m_gitReadDir = dir;
    if (!gitCanLieInWorkTree(*dir)) {
        applyGitOverlay(dir, {});
        return;
    }
    const QString folder = localFilePath(dir->destinationUrl);
    // The mount table is read from memory; no volume is asked.
    const bool otherVolume = gitFolderIsOnOtherVolume(folder);
    if (otherVolume && !Preferences::shared().gitStatusOnOtherVolumes()) {
        applyGitOverlay(dir, {});
        return;
    }
    m_gitOverlayRunning = true;
    m_gitLatestRead->store(serial);
    QPointer<ListingGit> self(this);
    DispatchQueue& queue = otherVolume ? otherVolumesGitQueue() : gitOverlayQueue();
    queue.async([self, dir, folder, serial, otherVolume, latest = m_gitLatestRead] {
        // Git and what it starts take this thread's share: a read begun while a folder is listed never
        // takes a processor from the rows being read or the window drawing them.
        ThreadPriority::lowerForBulkWork();
        FolderGitStatus status;
        // The Source Control button comes once the work tree is found, with the first rows, not
        // once its whole status has been read.
        const auto inWorkTree = [self, dir, serial] {
            DispatchQueue::main().async([self, dir, serial] {
                if (self && self->m_gitReadSerial == serial)
                    self->showGitWorkTree(dir);
            });
        };
        // Git is started on such a volume only once it answers a bounded probe: a dead share costs
        // the probe's two seconds, then nothing until it answers again.
        if (latest->load() == serial && (!otherVolume || volumeIsResponsive(folder)))
            status = readFolderGitStatus(folder, inWorkTree);
        DispatchQueue::main().async([self, dir, status, serial] {
            if (!self || self->m_gitReadSerial != serial)
                return;
            self->m_gitOverlayRunning = false;
            if (self->m_gitDirOfListing && *self->m_gitDirOfListing == *dir)
                self->m_gitAnswerForListing = status;
            self->applyGitOverlay(dir, status);
            emit self->m_listing.gitStatusApplied();
            if (!std::exchange(self->m_gitOverlayAgain, false))
                return;
            // A folder that keeps changing (a build writing into it) has its status read at most
            // twice a second; another folder's at once.
            if (self->m_listing.listedLocation() && *self->m_listing.listedLocation() == *dir) {
                self->m_gitOverlayRunning = true;
                QTimer::singleShot(gitOverlayPause, self, [self, serial] {
                    if (self->m_gitReadSerial != serial)
                        return;
                    self->m_gitOverlayRunning = false;
                    // This read covers what was asked during the pause.
                    self->m_gitOverlayAgain = false;
                    self->startGitOverlay();
                });
            } else {
                self->startGitOverlay();
            }
        });
    });
}

bool ListingGit::isGitReadShown(const DirItemPtr& dir) const
{
    // The window moved on meanwhile: the read that follows covers the new folder.
    if (!m_states || !m_states->currDir() || !(*m_states->currDir() == *dir))
        return false;
    return (m_listing.listedLocation() && *m_listing.listedLocation() == *dir)
        || (m_gitDirOfListing && *m_gitDirOfListing == *dir);
}

bool ListingGit::gitWorkTreeGuessable(const DirItem& dir)
{
    return gitCanLieInWorkTree(dir) && !gitFolderIsOnOtherVolume(localFilePath(dir.destinationUrl));
}

void ListingGit::showGitWorkTree(const DirItemPtr& dir)
{
    if (isGitReadShown(dir))
        m_states->setInGitWorkTree(true);
}

void ListingGit::applyGitOverlay(const DirItemPtr& dir, const FolderGitStatus& status)
{
    if (!isGitReadShown(dir))
        return;
    const DirItemPtr& listedDir = m_listing.listedLocation();
    const bool listed = listedDir && *listedDir == *dir;
    const std::shared_ptr<GitRepo>& repo = status.repo;
    const QHash<QString, GitItemStatus>& children = status.children;
    m_states->setGitRepo(repo);
    m_states->setInGitWorkTree(repo != nullptr);
    // The rows shown may be another read's (one begun before this listing): this listing's items are
    // given theirs at its end.
    if (!listed && m_listing.m_firstItemsSerial != m_listing.m_loadSerial)
        return;
    m_gitStates.clear();
    // Outside a work tree there is nothing to take back unless a state was given: a folder of a
    // million items is not walked on the interface thread to find none.
    if (!repo && !m_statesGiven)
        return;
    bool changed = false;
    bool given = false;
    for (const FileItemPtr& item : std::as_const(m_listing.fileList()->data)) {
        std::optional<GitFileStatus> state;
        bool staged = false;
        if (repo) {
            // By the item's own name: the shown one is cleaned of colons and control characters.
            const auto found = children.constFind(item->url.name());
            if (found != children.constEnd()) {
                state = found->status;
                // Drawn as staged once nothing of the change is left to stage.
                staged = found->staged && !found->unstaged;
                m_gitStates.insert(item->url, *found);
            }
        }
        given = given || state || staged;
        if (item->gitStatus != state || item->gitStaged != staged) {
            item->gitStatus = state;
            item->gitStaged = staged;
            changed = true;
        }
    }
    // While a read is under way its records may still take the last read's states with them: only a
    // walk over a whole listing shows that none is left.
    if (given || !m_listing.isLoading())
        m_statesGiven = given;
    if (changed)
        m_listing.redraw(FileValue::GitState);
}

void ListingGit::gitOverlayAfterListing(const DirItemPtr& dir)
{
    const bool begunWithListing = m_gitDirOfListing && *m_gitDirOfListing == *dir;
    m_gitDirOfListing.reset();
    std::optional<FolderGitStatus> answer = std::exchange(m_gitAnswerForListing, std::nullopt);
    if (!begunWithListing) {
        startGitOverlay();
    } else if (answer) {
        // In before the listing: the items that came after it get their states now.
        applyGitOverlay(dir, *answer);
        emit m_listing.gitStatusApplied();
    } else if (!(m_gitOverlayRunning && m_gitReadDir && *m_gitReadDir == *dir)) {
        startGitOverlay();
    }
    // Otherwise the read under way answers for the whole listing.
}

void ListingGit::forgetGitState()
{
    m_gitStates.clear();
    if (m_states) {
        m_states->setGitRepo(nullptr);
        m_states->setInGitWorkTree(false);
    }
}

std::optional<GitItemStatus> ListingGit::gitStateOf(const FileItem& item) const
{
    const auto found = m_gitStates.constFind(item.url);
    if (found != m_gitStates.constEnd())
        return *found;
    // An item of another listing (a search result) has only what its record carries.
    if (!item.gitStatus)
        return std::nullopt;
    const bool untracked = *item.gitStatus == GitFileStatus::untracked;
    return GitItemStatus {*item.gitStatus, item.gitStaged && !untracked, !item.gitStaged || untracked};
}

namespace {

// Git commands wait on git, pull and push on the network: never on the interface thread.
DispatchQueue& gitCommandQueue()
{
    return DispatchQueue::global();
}

void runGitStaging(
    QPointer<States> states, const QList<QUrl>& urls, bool stage, const QString& root, const QString& name);

// Undoes a stage or unstage: the files get back the index entries they had before. Its redo runs
// the command again.
void undoGitStaging(QPointer<States> states, const QList<QUrl>& urls, bool stage, const QString& root,
    const QString& name, const GitIndexSnapshot& before)
{
    // Registered while the undo manager undoes: this is the redo step.
    const std::shared_ptr<UndoAction> step = UndoAction::create(name, states.data());
    gitCommandQueue().async([states, urls, stage, root, name, before, step] {
        const GitResult result = Git::restoreIndex(before, root);
        DispatchQueue::main().async([states, urls, stage, root, name, step, result] {
            if (result.ok) {
                step->action
                    = [states, urls, stage, root, name] { runGitStaging(states, urls, stage, root, name); };
            } else {
                step->withdraw();
                showErrorText(result.output);
            }
            if (states)
                states->setGitRefresh(true);
        });
    });
}

void runGitStaging(
    QPointer<States> states, const QList<QUrl>& urls, bool stage, const QString& root, const QString& name)
{
    const std::shared_ptr<UndoAction> step = UndoAction::create(name, states.data());
    gitCommandQueue().async([states, urls, stage, root, name, step] {
        GitIndexSnapshot before;
        const GitResult result = Git::stageURLs(urls, stage, root, &before);
        DispatchQueue::main().async([states, urls, stage, root, name, step, result, before] {
            if (result.ok) {
                step->action = [states, urls, stage, root, name, before] {
                    undoGitStaging(states, urls, stage, root, name, before);
                };
            } else {
                step->withdraw();
                showErrorText(result.output);
            }
            if (states)
                states->setGitRefresh(true);
        });
    });
}

void runGitDiscard(QPointer<States> states, const QList<DiscardItem>& items, const QString& root);

// Puts the discarded files back from their backup; its redo discards them again.
void undoGitDiscard(QPointer<States> states, const QList<DiscardItem>& items, const QString& root,
    const std::shared_ptr<DiscardBackup>& backup)
{
    const std::shared_ptr<UndoAction> step = UndoAction::create(
        standaloneString("Discard Changes", QStringLiteral("Discard Changes")), states.data());
    gitCommandQueue().async([states, items, root, backup, step] {
        const GitResult result = Git::restoreDiscarded(*backup, root);
        DispatchQueue::main().async([states, items, root, step, result] {
            step->action = [states, items, root] { runGitDiscard(states, items, root); };
            if (!result.ok)
                showErrorText(result.output);
            if (states)
                states->setGitRefresh(true);
        });
    });
}

void runGitDiscard(QPointer<States> states, const QList<DiscardItem>& items, const QString& root)
{
    const std::shared_ptr<UndoAction> step = UndoAction::create(
        standaloneString("Discard Changes", QStringLiteral("Discard Changes")), states.data());
    gitCommandQueue().async([states, items, root, step] {
        std::shared_ptr<DiscardBackup> backup;
        const GitResult result = Git::discardChanges(items, root, &backup);
        DispatchQueue::main().async([states, items, root, step, result, backup] {
            // Whatever git managed before a failure, the backup can put back.
            if (backup)
                step->action = [states, items, root, backup] { undoGitDiscard(states, items, root, backup); };
            else
                step->withdraw();
            if (!result.ok)
                showErrorText(result.output);
            if (states)
                states->setGitRefresh(true);
        });
    });
}

} // namespace

void ListingGit::stageSelection(bool stage)
{
    const GitRepoPtr repo = m_states->gitRepo();
    if (!repo)
        return;
    // Only what the command changes: an ignored file is never staged, a file without a staged change
    // never unstaged (its undo would stage what the user never staged).
    QList<QUrl> urls;
    for (const FileItemPtr& item : m_states->selection()) {
        const std::optional<GitItemStatus> state = gitStateOf(*item);
        if (state && state->status != GitFileStatus::ignored && (stage ? state->unstaged : state->staged))
            urls.append(item->url);
    }
    if (urls.isEmpty())
        return;
    runGitStaging(m_states, urls, stage, repo->root,
        stage ? standaloneString("Stage 1", QStringLiteral("Stage"))
              : standaloneString("Unstage 1", QStringLiteral("Unstage")));
}

void ListingGit::stageAll(bool stage)
{
    const GitRepoPtr repo = m_states->gitRepo();
    if (!repo)
        return;
    const QString name = stage ? standaloneString("Stage All", QStringLiteral("Stage All"))
                               : standaloneString("Unstage All", QStringLiteral("Unstage All"));
    QPointer<States> states = m_states;
    gitCommandQueue().async([states, stage, root = repo->root, name] {
        QList<QUrl> urls;
        for (const GitChangedFile& file : Git::changedFiles(root)) {
            if (stage ? file.unstaged : file.staged)
                urls.append(file.url);
        }
        DispatchQueue::main().async([states, urls, stage, root, name] {
            if (!urls.isEmpty() && states)
                runGitStaging(states, urls, stage, root, name);
        });
    });
}

void ListingGit::discardSelection()
{
    const GitRepoPtr repo = m_states->gitRepo();
    if (!repo)
        return;
    QList<DiscardItem> items;
    for (const FileItemPtr& item : m_states->selection()) {
        const std::optional<GitItemStatus> state = gitStateOf(*item);
        if (!state || state->status == GitFileStatus::ignored || state->status == GitFileStatus::untracked)
            continue;
        // A conflict is settled in the index as well: it goes back to the last commit.
        items.append({item->url, state->staged || state->status == GitFileStatus::conflicted});
    }
    if (items.isEmpty())
        return;
    QPointer<States> states = m_states;
    auto discard = [states, items, root = repo->root] {
        if (states)
            runGitDiscard(states, items, root);
    };
    if (!m_discardConfirmation) {
        discard();
        return;
    }
    QStringList names;
    for (const DiscardItem& item : std::as_const(items))
        names.append(displayedFileName(localFilePath(item.url).section(u'/', -1)));
    m_discardConfirmation(names, discard);
}

void ListingGit::pullOrPush(bool pull)
{
    const GitRepoPtr repo = m_states->gitRepo();
    if (!repo)
        return;
    QPointer<ListingGit> self(this);
    gitCommandQueue().async([self, pull, root = repo->root] {
        const auto locked = Git::lockWorkTree(root);
        const GitResult result
            = runGitCommand({pull ? QStringLiteral("pull") : QStringLiteral("push")}, root);
        DispatchQueue::main().async([self, result] {
            if (!result.ok)
                showErrorText(result.output);
            if (self && self->m_states)
                self->m_listing.updateFiles(self->m_states->currDir(), false);
        });
    });
}
