/*
 * Commits from the sheet into a real git repository in a temporary folder and checks the result
 * with the git command itself. The fixture builds the repository, then raises the window's
 * gitCommit flag and waits for the sheet to appear as a child of the window. One test makes a
 * commit and then provokes git's refusal; the other installs a hook that outlasts the time limit.
 * The repository has to exist and the window has to be in it before the sheet is opened.
 */
#include "WindowFixture.h"

#include "model/tools/GitRepo.h"
#include "sheets/GitCommitSheet.h"
#include "views/area/FilesView.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

namespace {

class GitCommitSheetTest : public WindowFixture
{
protected:
    // Runs git inside the work tree, which must exist by then. Only standard output is returned:
    // `git log` in a repository without commits complains on standard error, so the result is
    // empty, and the hook test relies on that.
    QString git(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(repoPath());
        process.start(QStringLiteral("git"), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString repoPath() const { return temp.filePath(QStringLiteral("Repo")); }

    // A work tree "Repo" with notes.txt staged and nothing committed yet.
    void makeRepoWithStagedNotes()
    {
        temp.mkdir(QStringLiteral("Repo"));
        // Naming the branch keeps the test independent of the default branch set on the machine.
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        // The identity goes into this repository's own configuration, as git refuses to commit
        // without one and the machine may have none.
        git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Ada")});
        git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("ada@example.org")});
        temp.write(QStringLiteral("Repo/notes.txt"), "first");
        git({QStringLiteral("add"), QStringLiteral("notes.txt")});
    }

    // Opens the sheet through the window's state, not through a menu. The pointer is null if no
    // sheet turned up within the wait, so callers assert it before use.
    GitCommitSheet* openSheet(BrowserWindow* window)
    {
        activate(window);
        statesOf(window)->setGitCommit(true);
        GitCommitSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<GitCommitSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }
};

// The trimmed message is committed with its inner lines; with nothing staged git's own words are
// shown. Either way the sheet closes and the window reads its git state again.
TEST_F(GitCommitSheetTest, commitsTheStagedChangesWithTheTrimmedMessage)
{
    makeRepoWithStagedNotes();

    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Repo")));
    auto repo = std::make_shared<GitRepo>();
    repo->root = repoPath();
    repo->branch = QStringLiteral("main");
    states->setGitRepo(repo);
    // The file view takes each refresh request at once (raising the flag and lowering it again), so
    // the changes are counted.
    int refreshChanges = 0;
    QObject::connect(states, &States::gitRefreshChanged, window, [&] { ++refreshChanges; });

    GitCommitSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->branchLabel()->text(), QStringLiteral("[main]"));
    EXPECT_FALSE(sheet->commitButton()->isEnabled());
    // Spaces and a line break trim to nothing, so this counts as no message.
    sheet->messageEditor()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(sheet->commitButton()->isEnabled());
    // Trims to "Keep the notes", an empty line and "They matter."; the empty line is what parts
    // git's subject from the body.
    sheet->messageEditor()->setPlainText(QStringLiteral("\n  Keep the notes\n\nThey matter.  \n"));
    ASSERT_TRUE(sheet->commitButton()->isEnabled());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("git-commit"));
    QTest::mouseClick(sheet->commitButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->commitButton()->isEnabled()) << "one commit at a time";
    // Waits for the sheet object to be gone as well as for the flag, because the next openSheet()
    // searches by type and could otherwise find the old sheet.
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<GitCommitSheet*>() && !states->gitCommit(); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntil([&] { return refreshChanges >= 1; }));
    // Kept so that the refresh after the refused commit can be told from those the first one
    // caused.
    const int afterFirst = refreshChanges;
    // The refresh reads the folder again; it ends before the test does.
    const auto listed = [&] { return !window->findChild<FilesView*>()->isLoading(); };
    EXPECT_TRUE(waitUntil(listed));
    // %B prints subject and body unwrapped; git's closing line break is trimmed off before
    // comparing.
    EXPECT_EQ(git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}).trimmed(),
        QStringLiteral("Keep the notes\n\nThey matter."));
    EXPECT_FALSE(states->showError());

    // Nothing is staged now: git refuses, and says why.
    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->messageEditor()->setPlainText(QStringLiteral("Again"));
    QTest::mouseClick(sheet->commitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(window->findChild<GitCommitSheet*>());
    EXPECT_TRUE(states->errorText.contains(QStringLiteral("nothing"), Qt::CaseInsensitive))
        << states->errorText.toStdString();
    EXPECT_TRUE(waitUntil([&] { return refreshChanges > afterFirst; }));
    EXPECT_TRUE(waitUntil(listed));
    // Return presses the message box's default button, and closing the box has to lower the
    // showError flag.
    QTest::keyClick(window->findChild<QMessageBox*>(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !states->showError(); }));
}

} // namespace

// A hook that never ends is stopped at the time limit: nothing is committed, the sheet says why and
// takes another try.
TEST_F(GitCommitSheetTest, aCommitWhoseHookNeverEndsGivesTheSheetBackWithTheReason)
{
    makeRepoWithStagedNotes();
    const QString hook
        = temp.write(QStringLiteral("Repo/.git/hooks/pre-commit"), "#!/bin/sh\nexec sleep 600\n");
    // Git passes over a hook that is not executable, and the commit would then go through. The
    // script uses exec, so sleep takes the shell's place and there is one process to stop.
    QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The limit is static and shared by all sheets. The guard puts it back even when an ASSERT
    // leaves the test early.
    const auto limit = GitCommitSheet::commitTimeLimit;
    GitCommitSheet::commitTimeLimit = std::chrono::seconds(1);
    const auto restore = qScopeGuard([limit] { GitCommitSheet::commitTimeLimit = limit; });

    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Repo")));
    auto repo = std::make_shared<GitRepo>();
    repo->root = repoPath();
    states->setGitRepo(repo);
    GitCommitSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->messageEditor()->setPlainText(QStringLiteral("Keep the notes"));
    QTest::mouseClick(sheet->commitButton(), Qt::LeftButton);
    // The limit of 1 second falls well inside this wait of 30, and the hook's 600 lie far beyond
    // both, so the label can't be showing because the hook ended.
    ASSERT_TRUE(waitUntil([&] { return sheet->problemLabel()->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(sheet->problemLabel()->text().contains(QStringLiteral("hook")));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("git-commit-stopped"));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->commitButton()->isEnabled());
    // Empty output means that no commit exists.
    EXPECT_TRUE(git({QStringLiteral("log"), QStringLiteral("--oneline")}).isEmpty());
    sheet->reject();
}
