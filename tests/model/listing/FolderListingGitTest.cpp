#include "ListingFixture.h"

#include "model/files/FileItem.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/GitTestRepo.h"
#include "support/TestArchives.h"
#include "model/tools/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <optional>

namespace {

struct GitMark
{
    std::optional<GitFileStatus> status;
    bool staged = false;
    friend bool operator==(const GitMark&, const GitMark&) = default;
};

std::ostream& operator<<(std::ostream& out, const GitMark& mark)
{
    return out << (mark.status ? int(*mark.status) : -1) << (mark.staged ? " staged" : "");
}

// A window's file area over a real git work tree.
class FolderListingGit : public ListingFixture
{
protected:
    void SetUp() override
    {
        repo.temp.write(QStringLiteral(".gitignore"), "build/\n");
        for (const char* name : {"changed.txt", "staged.txt", "both.txt", "clean.txt", "sub/deep.txt"})
            repo.temp.write(QString::fromUtf8(name), "1");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "first"});
        repo.temp.write(QStringLiteral("changed.txt"), "2");
        repo.temp.write(QStringLiteral("staged.txt"), "2");
        repo.temp.write(QStringLiteral("both.txt"), "2");
        repo.git({"add", "staged.txt", "both.txt"});
        repo.temp.write(QStringLiteral("both.txt"), "3");
        repo.temp.write(QStringLiteral("new file é.txt"), "n");
        repo.temp.write(QStringLiteral("sub/deep.txt"), "2");
        repo.temp.mkdir(QStringLiteral("build"));
    }

    // The listed record whose own name (the last component of its URL) is `name`.
    FileItemPtr itemNamed(const QString& name) const
    {
        for (const FileItemPtr& item : listing->fileList()->filtered())
            if (item->url.name() == name)
                return item;
        return nullptr;
    }
    GitMark markOf(const QString& name) const
    {
        const FileItemPtr item = itemNamed(name);
        return item ? GitMark {item->gitStatus, item->gitStaged} : GitMark {};
    }
    bool waitForMark(const QString& name, const GitMark& mark) const
    {
        return waitUntil([&] { return markOf(name) == mark; });
    }

    GitTestRepo repo;
};

} // namespace

// After a listing in a work tree, each item shows its git state: the window knows the repository,
// a subfolder's items are found by their path below the top, and a folder that is no longer in a
// work tree loses every state.
TEST_F(FolderListingGit, itemsShowTheirGitStateAndLoseItOutsideAWorkTree)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    const QList<std::pair<QString, GitMark>> expected {
        {QStringLiteral("changed.txt"), {GitFileStatus::modified, false}},
        {QStringLiteral("staged.txt"), {GitFileStatus::modified, true}},
        {QStringLiteral("both.txt"), {GitFileStatus::modified, false}},
        {QStringLiteral("new file é.txt"), {GitFileStatus::untracked, false}},
        {QStringLiteral("build"), {GitFileStatus::ignored, false}},
        {QStringLiteral("clean.txt"), {}},
        // A folder shows the change inside it.
        {QStringLiteral("sub"), {GitFileStatus::modified, false}},
    };
    for (const auto& [name, mark] : expected)
        EXPECT_EQ(markOf(name), mark) << name.toStdString();
    ASSERT_TRUE(states->gitRepo());
    EXPECT_EQ(states->gitRepo()->root, QDir(repo.path()).canonicalPath());
    EXPECT_EQ(states->gitRepo()->branch, u"main");

    navigate(repo.temp.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(waitForMark(QStringLiteral("deep.txt"), {GitFileStatus::modified, false}));

    navigate(repo.path());
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    // The records read again keep their state until git has answered; without a work tree it goes.
    QDir(repo.temp.filePath(QStringLiteral(".git"))).removeRecursively();
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(waitUntil([&] { return !states->gitRepo(); }));
    for (const auto& [name, mark] : expected)
        EXPECT_EQ(markOf(name), GitMark {}) << name.toStdString();
}

// A large folder opened afresh has its work tree read from its first rows on, not after its whole
// listing: the window can show the work tree soon after the first rows. Every item ends with its
// state, whichever of git and the listing ends first, and a folder left for another keeps none of
// the first one's.
TEST_F(FolderListingGit, aFolderOpenedAfreshHasItsGitStatusReadWhileItIsListed)
{
    const QString large = repo.temp.mkdir(QStringLiteral("large"));
    for (int i = 0; i < 6000; ++i)
        repo.temp.write(QStringLiteral("large/Report %1").arg(i), "1");
    repo.git({"add", "large/Report 7"});
    repo.git({"commit", "-q", "-m", "second"});
    repo.temp.write(QStringLiteral("large/Report 7"), "2");

    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(large));
    states->setIsKeyWindow(true);
    listing = std::make_unique<FolderListing>(states.get());
    // Whether git is asked by the time the first rows show while the rest is read, and whether the
    // window knows of the work tree by then.
    std::optional<bool> readingAtFirstRows;
    std::optional<bool> workTreeAtFirstRows;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged, [&] {
        if (!readingAtFirstRows && listing->isLoading() && listing->fileList()->count() > 0) {
            readingAtFirstRows = listing->isReadingGitStatus();
            workTreeAtFirstRows = states->inGitWorkTree();
        }
    });
    // Whether the status had come when the window learnt the folder lies in a work tree.
    std::optional<bool> statusAtWorkTree;
    QObject::connect(states.get(), &States::inGitWorkTreeChanged, [&] {
        if (states->inGitWorkTree() && !statusAtWorkTree)
            statusAtWorkTree = states->gitRepo() != nullptr;
    });
    listing->start();
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(readingAtFirstRows.has_value());
    EXPECT_TRUE(*readingAtFirstRows);
    EXPECT_EQ(workTreeAtFirstRows, std::optional<bool>(true));
    ASSERT_TRUE(waitUntil([&] { return !listing->isReadingGitStatus(); }));
    ASSERT_TRUE(states->gitRepo());
    EXPECT_TRUE(states->inGitWorkTree());
    EXPECT_EQ(statusAtWorkTree, std::optional<bool>(false));
    EXPECT_EQ(states->gitRepo()->root, QDir(repo.path()).canonicalPath());
    const QList<FileItemPtr> items = listing->fileList()->filtered();
    ASSERT_EQ(items.size(), 6000);
    qsizetype untracked = 0;
    for (const FileItemPtr& item : items) {
        const GitMark expected = item->url.name() == u"Report 7"
            ? GitMark {GitFileStatus::modified, false}
            : GitMark {GitFileStatus::untracked, false};
        untracked += GitMark {item->gitStatus, item->gitStaged} == expected;
    }
    EXPECT_EQ(untracked, 6000);

    // Outside a work tree: the new folder's read says so, and its rows carry no state.
    TempDir outside;
    outside.write(QStringLiteral("plain.txt"), "1");
    navigate(outside.path());
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(waitUntil(
        [&] { return !states->gitRepo() && !states->inGitWorkTree() && !listing->isReadingGitStatus(); }));
    EXPECT_EQ(rowNames(), QStringList {QStringLiteral("plain.txt")});
    EXPECT_EQ(markOf(QStringLiteral("plain.txt")), GitMark {});
}

// A `.git` that git takes for no repository shows a work tree with the rows, until git's answer
// takes it back.
TEST_F(FolderListingGit, aWorkTreeGuessedWrongIsTakenBackWhenGitAnswers)
{
    TempDir outside;
    outside.write(QStringLiteral(".git"), "gitdir: missing\n");
    outside.write(QStringLiteral("plain.txt"), "1");
    ASSERT_TRUE(gitWorkTreeMarkedAbove(outside.path()));
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(outside.path()));
    listing = std::make_unique<FolderListing>(states.get());
    std::optional<bool> workTreeAtRows;
    QObject::connect(listing->fileList().get(), &FileList::filteredChanged, [&] {
        if (!workTreeAtRows && listing->fileList()->count() > 0)
            workTreeAtRows = states->inGitWorkTree();
    });
    listing->start();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(workTreeAtRows, std::optional<bool>(true));
    EXPECT_TRUE(waitUntil([&] { return !listing->isReadingGitStatus() && !states->inGitWorkTree(); }));
    EXPECT_FALSE(states->gitRepo());
}

// A file changed while its folder is shown gets its new state.
TEST_F(FolderListingGit, aFileChangedWhileShownGetsItsNewState)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("clean.txt"), {}));
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    repo.temp.write(QStringLiteral("clean.txt"), "changed");
    listing->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"clean.txt"}});
    EXPECT_TRUE(waitForMark(QStringLiteral("clean.txt"), {GitFileStatus::modified, false}));
}

namespace {

// Waits until the window's undo manager can undo (the step's git run has ended), then undoes.
bool undoWhenReady(States& states)
{
    if (!waitUntil([&] { return states.undoManager.canUndo(); }))
        return false;
    states.undoManager.undo();
    return true;
}

bool redoWhenReady(States& states)
{
    if (!waitUntil([&] { return states.undoManager.canRedo(); }))
        return false;
    states.undoManager.redo();
    return true;
}

} // namespace

// Staging the selection stages only its files with something to stage; undo puts the index back
// as it was, redo stages again. A selection with nothing staged unstages nothing and leaves no step.
TEST_F(FolderListingGit, stagingTheSelectionAndItsUndo)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    const QByteArray before = repo.status();
    states->setSelection({record(QStringLiteral("changed.txt")), record(QStringLiteral("clean.txt"))});
    states->setGitUnstage(true);
    EXPECT_FALSE(states->gitUnstage());
    EXPECT_FALSE(states->undoManager.canUndo());

    states->setSelection({record(QStringLiteral("changed.txt")), record(QStringLiteral("staged.txt")),
        record(QStringLiteral("clean.txt")), record(QStringLiteral("build"))});
    states->setGitStage(true);
    EXPECT_FALSE(states->gitStage());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, true}));
    EXPECT_EQ(
        repo.git({"diff", "--cached", "--name-only"}), QByteArray("both.txt\nchanged.txt\nstaged.txt\n"));
    EXPECT_EQ(markOf(QStringLiteral("both.txt")), (GitMark {GitFileStatus::modified, false}));
    EXPECT_EQ(states->undoManager.undoActionName(), u"Stage");

    ASSERT_TRUE(undoWhenReady(*states));
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    EXPECT_EQ(repo.status(), before);
    ASSERT_TRUE(redoWhenReady(*states));
    EXPECT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, true}));
}

// Names with a colon, a control character or bytes that are not UTF-8 get their git state, and
// Stage stages them.
TEST_F(FolderListingGit, namesThatAreShownCleanedHaveTheirStateAndStage)
{
    const QStringList names {QStringLiteral("10:00 log.txt"), QStringLiteral("bell\a.txt"),
        QStringLiteral("tab\there.txt"), decodedFileName("caf\xe9.txt")};
    for (const QString& name : names)
        repo.temp.write(name, "n");
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    QList<FileItemPtr> selection;
    for (const QString& name : names) {
        EXPECT_EQ(markOf(name), (GitMark {GitFileStatus::untracked, false})) << name.toStdString();
        if (const FileItemPtr item = itemNamed(name))
            selection.append(item);
    }
    ASSERT_EQ(selection.size(), names.size());
    states->setSelection(selection);
    states->setGitStage(true);
    for (const QString& name : names)
        EXPECT_TRUE(waitForMark(name, {GitFileStatus::added, true})) << name.toStdString();
    QByteArrayList staged = repo.git({"diff", "--cached", "--name-only", "-z"}).split('\0');
    staged.removeAll(QByteArray());
    for (const QString& name : names)
        EXPECT_TRUE(staged.contains(encodedFileName(name))) << name.toStdString();
}

// Unstage All unstages every staged change; its undo stages exactly those again (a file staged in
// part stays so), and redo unstages them again.
TEST_F(FolderListingGit, unstageAllAndItsUndo)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("staged.txt"), {GitFileStatus::modified, true}));
    const QByteArray before = repo.status();
    states->setGitUnstageAll(true);
    ASSERT_TRUE(waitForMark(QStringLiteral("staged.txt"), {GitFileStatus::modified, false}));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), QByteArray());
    EXPECT_EQ(states->undoManager.undoActionName(), u"Unstage All");
    const QByteArray unstaged = repo.status();

    ASSERT_TRUE(undoWhenReady(*states));
    ASSERT_TRUE(waitForMark(QStringLiteral("staged.txt"), {GitFileStatus::modified, true}));
    EXPECT_EQ(repo.status(), before);
    EXPECT_EQ(repo.git({"show", ":both.txt"}), QByteArray("2"));
    ASSERT_TRUE(redoWhenReady(*states));
    ASSERT_TRUE(waitForMark(QStringLiteral("staged.txt"), {GitFileStatus::modified, false}));
    EXPECT_EQ(repo.status(), unstaged);

    states->setGitStageAll(true);
    EXPECT_TRUE(waitForMark(QStringLiteral("new file é.txt"), {GitFileStatus::added, true}));
    EXPECT_EQ(markOf(QStringLiteral("both.txt")), (GitMark {GitFileStatus::modified, true}));
}

// Discarding puts the selected files back (staged ones to the last commit) and leaves untracked and
// ignored ones alone; undo brings back every discarded byte and the index.
TEST_F(FolderListingGit, discardingChangesAndItsUndo)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    const QByteArray before = repo.status();
    states->setSelection({record(QStringLiteral("new file é.txt")), record(QStringLiteral("build"))});
    states->setGitDiscard(true);
    EXPECT_FALSE(states->gitDiscard());
    EXPECT_FALSE(states->undoManager.canUndo());

    states->setSelection({record(QStringLiteral("changed.txt")), record(QStringLiteral("both.txt")),
        record(QStringLiteral("new file é.txt"))});
    states->setGitDiscard(true);
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {}));
    EXPECT_EQ(markOf(QStringLiteral("both.txt")), GitMark {});
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("changed.txt"))), QByteArray("1"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("both.txt"))), QByteArray("1"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("new file é.txt"))), QByteArray("n"));
    EXPECT_EQ(states->undoManager.undoActionName(), u"Discard Changes");

    ASSERT_TRUE(undoWhenReady(*states));
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    EXPECT_EQ(repo.status(), before);
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("both.txt"))), QByteArray("3"));
    EXPECT_EQ(repo.git({"show", ":both.txt"}), QByteArray("2"));
}

// A pull that fails shows git's message and still reads the folder again.
TEST_F(FolderListingGit, aFailedPullShowsGitsMessageAndReloads)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitUntil([&] { return states->gitRepo() != nullptr; }));
    keyWindowStates() = states.get();
    QSignalSpy loads(listing.get(), &FolderListing::loadFinished);
    states->setGitPull(true);
    EXPECT_FALSE(states->gitPull());
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
    EXPECT_FALSE(states->errorText.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return loads.count() > 0; }));
    keyWindowStates() = nullptr;
}

// An archive in a work tree is in no work tree itself: the window forgets the repository.
TEST_F(FolderListingGit, anArchiveInAWorkTreeHasNoRepository)
{
    const std::optional<QUrl> savedWork = workingFolders().appWorkFolderURL();
    const auto setWork = [](const std::optional<QUrl>& url) {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), url, workingFolders().favoritesFolderURL());
    };
    setWork(QUrl::fromLocalFile(temp.mkdir(QStringLiteral("work"))));
    const auto restore = qScopeGuard([&] { setWork(savedWork); });
    const QString archive = repo.temp.filePath(QStringLiteral("box.zip"));
    writeTestZip(archive, {{"inside.txt", "i"}});
    showFolder(repo.path());
    ASSERT_TRUE(waitUntil([&] { return states->gitRepo() != nullptr; }));
    navigate(archive);
    EXPECT_TRUE(waitUntil([&] { return !listing->isLoading() && !states->gitRepo(); }));
}

// A work tree on a network volume is read only when the user asks: a status read would walk the
// whole share. Asked, every listing follows at once.
TEST_F(FolderListingGit, aWorkTreeOnANetworkVolumeIsReadOnlyWhenAsked)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    TempDir tables;
    const QString table = tables.write(QStringLiteral("mountinfo"),
        QStringLiteral("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n100 1 0:50 / %1 rw - cifs //server/share rw\n")
            .arg(repo.path())
            .toUtf8());
    Volumes volumes(table, std::chrono::hours(1));
    Volumes::setShared(&volumes);
    const auto restore = qScopeGuard([] { Volumes::setShared(nullptr); });
    states->setRefreshFolder(true);
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(waitUntil([&] { return !states->gitRepo(); }));
    EXPECT_EQ(markOf(QStringLiteral("changed.txt")), GitMark {});

    Preferences::shared().setGitStatusOnOtherVolumes(true);
    const auto forget = qScopeGuard([] { Preferences::shared().setGitStatusOnOtherVolumes(false); });
    EXPECT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    EXPECT_TRUE(states->gitRepo() != nullptr);
}

// A discard asks first, naming the items it would change (never an untracked one); declined, git is
// not run and no step is left to undo. A folder shows the state of what changed inside it.
TEST_F(FolderListingGit, aDiscardAsksFirstAndAFolderShowsTheChangesInside)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    EXPECT_EQ(markOf(QStringLiteral("sub")), (GitMark {GitFileStatus::modified, false}));
    QStringList asked;
    std::function<void()> proceed;
    listing->setDiscardConfirmation([&](const QStringList& names, std::function<void()> go) {
        asked = names;
        proceed = std::move(go);
    });
    states->setSelection({record(QStringLiteral("changed.txt")), record(QStringLiteral("new file é.txt")),
        record(QStringLiteral("sub"))});
    states->setGitDiscard(true);
    EXPECT_EQ(asked, (QStringList {QStringLiteral("changed.txt"), QStringLiteral("sub")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("changed.txt"))), QByteArray("2"));
    EXPECT_FALSE(states->undoManager.canUndo());

    ASSERT_TRUE(proceed);
    proceed();
    ASSERT_TRUE(waitForMark(QStringLiteral("sub"), {}));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("sub/deep.txt"))), QByteArray("1"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("changed.txt"))), QByteArray("1"));
}
