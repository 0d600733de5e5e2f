#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/tools/GitRepo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FolderListing;
class States;

// The git half of a window's listing, which owns it. When a large local folder opened afresh shows
// its first rows, or after a folder is listed or its entries read again, its work tree and status are
// read off the interface thread and each item gets its git state. One read of a folder runs at a
// time, a request meanwhile runs once it ends; a read for another folder starts at once, and the
// answer of every read but the newest is dropped. It also runs the commands the window's git request
// flags ask for. Main thread only.
class ListingGit : public QObject
{
    Q_OBJECT

public:
    ListingGit(FolderListing& listing, States* states);

    // Whether the listed folder's git status is being read; the listing's `gitStatusApplied` follows.
    bool isReadingGitStatus() const { return m_gitOverlayRunning; }
    // Asks the user before changes are discarded, given the items' names; `proceed` runs the
    // discard. Without one, a discard runs when it is asked for.
    using DiscardConfirmation = std::function<void(const QStringList& names, std::function<void()> proceed)>;
    void setDiscardConfirmation(DiscardConfirmation confirm) { m_discardConfirmation = std::move(confirm); }

    // The folder opened afresh whose listing is under way, and whose git read begins with its first
    // rows; none for any other listing, and after a failed one. An earlier listing's answer is dropped.
    void setDirOfListing(const DirItemPtr& dir);
    // Whether the git read of `dir` begins with the rows of the listing under way.
    bool readsWithListing(const DirItem& dir) const;
    void startGitOverlay();
    void startGitOverlayFor(const DirItemPtr& dir);
    // At the listing's end: the answer of the read begun with it, or a read of its own.
    void gitOverlayAfterListing(const DirItemPtr& dir);
    // A folder whose read may look for the `.git` above it (on this computer, outside a removable or
    // network volume, which are asked nothing before a probe).
    static bool gitWorkTreeGuessable(const DirItem& dir);
    void showGitWorkTree(const DirItemPtr& dir);
    // The commands the window's git request flags ask for. Git runs off the interface thread; stage,
    // unstage and discard register an undo step.
    void stageSelection(bool stage);
    void stageAll(bool stage);
    void discardSelection();
    void pullOrPush(bool pull);
    // An archive or a device folder is in no work tree: the window forgets the last one.
    void forgetGitState();

private:
    // Whether a git read's answer for `dir` is for what the window shows.
    bool isGitReadShown(const DirItemPtr& dir) const;
    void applyGitOverlay(const DirItemPtr& dir, const FolderGitStatus& status);
    // The state the last status read gave a listed item; none without a change.
    std::optional<GitItemStatus> gitStateOf(const FileItem& item) const;

    FolderListing& m_listing;
    QPointer<States> m_states;
    // The git state of each listed item with a change, by URL.
    QHash<QUrl, GitItemStatus> m_gitStates;
    // Whether a listed item may still carry a state given here.
    bool m_statesGiven = false;
    bool m_gitOverlayRunning = false;
    bool m_gitOverlayAgain = false;
    // The number of the newest status read; an answer carrying another is out of date.
    quint64 m_gitReadSerial = 0;
    // The newest read's number as the workers see it: a read replaced while it waited is not started.
    std::shared_ptr<std::atomic<quint64>> m_gitLatestRead = std::make_shared<std::atomic<quint64>>(0);
    DiscardConfirmation m_discardConfirmation;
    DirItemPtr m_gitReadDir;
    // The folder opened afresh whose listing is under way, its git read begun with its first rows, and
    // that read's answer once in: the window shows the work tree at once, the items get their states
    // as they come.
    DirItemPtr m_gitDirOfListing;
    std::optional<FolderGitStatus> m_gitAnswerForListing;
};
