#include "FilesViewFixture.h"

#include "model/files/FileItem.h"
#include "platform/FileSystem.h"
#include "support/GitTestRepo.h"
#include "tools/GitRepo.h"

#include <QDir>
#include <QFile>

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
class FilesViewGit : public FilesViewFixture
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

    FileItemPtr record(const QString& name) const
    {
        const int row = rowOf(name);
        return row < 0 ? nullptr : model()->itemAtRow(row);
    }
    GitMark markOf(const QString& name) const
    {
        const FileItemPtr item = record(name);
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
TEST_F(FilesViewGit, itemsShowTheirGitStateAndLoseItOutsideAWorkTree)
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
        {QStringLiteral("sub"), {}},
    };
    for (const auto& [name, mark] : expected)
        EXPECT_EQ(markOf(name), mark) << name.toStdString();
    ASSERT_TRUE(states->gitRepo());
    EXPECT_EQ(states->gitRepo()->root, QDir(repo.path()).canonicalPath());
    EXPECT_EQ(states->gitRepo()->branch, u"main");
    keepScreenshot(view->grab().toImage(), QStringLiteral("table-git-badges"));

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

// A file changed while its folder is shown gets its new state.
TEST_F(FilesViewGit, aFileChangedWhileShownGetsItsNewState)
{
    showFolder(repo.path());
    ASSERT_TRUE(waitForMark(QStringLiteral("clean.txt"), {}));
    ASSERT_TRUE(waitForMark(QStringLiteral("changed.txt"), {GitFileStatus::modified, false}));
    repo.temp.write(QStringLiteral("clean.txt"), "changed");
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {"clean.txt"}});
    EXPECT_TRUE(waitForMark(QStringLiteral("clean.txt"), {GitFileStatus::modified, false}));
}
