/*
 * Runs the git layer against real repositories in temporary folders and checks its answers against
 * what git itself reports. The two parsing tests feed literal codes and bytes to the parser. The
 * others commit a baseline, change files or the index, call the tested function, and compare the
 * status, index contents and file bytes. Some tests change state shared by the whole process, such
 * as environment variables and the cache folder. They read their results first and put that state
 * back around the checks, so these tests must not run at the same time within one process or one
 * cache folder.
 */
#include "model/tools/Git.h"
#include "model/tools/GitRepo.h"
#include "platform/AppIdentity.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "support/GitTestRepo.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// A repository with one commit of `files` (name, contents).
void commitFiles(const GitTestRepo& repo, const QList<std::pair<QString, QByteArray>>& files)
{
    // Names may hold folders, as in "a/b/c.txt"; callers rely on the write making them.
    for (const auto& [name, contents] : files)
        repo.temp.write(name, contents);
    // This stages everything in the work tree that is not ignored, not just `files`, so whatever a
    // test wrote earlier goes into this commit too.
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "first"});
}

// Commits "ours" and, on a branch "other", "theirs" to the committed file `name`, then merges "other":
// the file is in conflict. Whether the merge stopped on it.
bool mergeInConflict(const GitTestRepo& repo, const QString& name)
{
    // The branch starts at the current commit, so both sides change the same line of one common
    // ancestor, which git cannot merge by itself. This needs a branch called main and no "other"
    // yet, so it works once per repository.
    repo.git({"checkout", "-q", "-b", "other"});
    repo.temp.write(name, "theirs\n");
    // With -a every changed tracked file is committed, not only `name`. Changes a test wants to
    // keep uncommitted must therefore be made after this helper has run.
    repo.git({"commit", "-q", "-am", "theirs"});
    repo.git({"checkout", "-q", "main"});
    repo.temp.write(name, "ours\n");
    repo.git({"commit", "-q", "-am", "ours"});
    // The exit code is the answer here, and git ends with a non-zero one when a merge stops on a
    // conflict.
    QProcess merge;
    merge.setWorkingDirectory(repo.path());
    merge.start(
        QStringLiteral("git"), {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other")});
    // -1 waits without a time limit; the exit code means something only once the process has
    // finished.
    merge.waitForFinished(-1);
    return merge.exitCode() != 0;
}

// The names are relative to the top of the work tree and keep their order, so `urls[0]` belongs to
// the first name. The files need not exist: one test passes a missing one on purpose.
QList<QUrl> urlsOf(const GitTestRepo& repo, const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls << localFileURL(repo.temp.filePath(name));
    return urls;
}

} // namespace

TEST(GitStatus, parsesEveryKindOfRecord)
{
    // The literal is split after its NULs for a reason: "\0" followed by a digit in the same piece
    // would be read as one octal escape, so "\0" "1 .M" gives a NUL and then a 1.
    // QByteArrayLiteral takes the length from the literal, so the text does not end at its first
    // NUL.
    const QByteArray output
        = QByteArrayLiteral("# branch.oid 0123\0# branch.head feature/x\0"
                            "1 .M N... 100644 100644 100644 aa bb with space.txt\0"
                            "1 M. N... 100644 100644 100644 aa bb staged\0"
                            "1 MM N... 100644 100644 100644 aa bb both\0"
                            "1 A. N... 000000 100644 100644 00 bb sub/new\0"
                            "1 .D N... 100644 100644 000000 aa aa gone\0"
                            "2 R. N... 100644 100644 100644 aa aa R100 to\nname\0from name\0"
                            "u UU N... 100644 100644 100644 100644 a b c fight\0"
                            "? caf\xc3\xa9\0"
                            "! build/\0"
                            "1 short\0");
    const GitStatusSnapshot snapshot = parseGitStatus(output);
    EXPECT_EQ(snapshot.branch, u"feature/x");
    struct Row
    {
        QString path;
        GitItemStatus state;
    };
    // The flags follow the two status letters: "M." is {true, false}, ".M" is {false, true} and
    // "MM" sets both. A conflict counts as unstaged only, and an ignored item as neither. The
    // slash after "build/" is dropped from the path.
    const QList<Row> expected {
        {QStringLiteral("with space.txt"), {GitFileStatus::modified, false, true}},
        {QStringLiteral("staged"), {GitFileStatus::modified, true, false}},
        {QStringLiteral("both"), {GitFileStatus::modified, true, true}},
        {QStringLiteral("sub/new"), {GitFileStatus::added, true, false}},
        {QStringLiteral("gone"), {GitFileStatus::deleted, false, true}},
        {QStringLiteral("to\nname"), {GitFileStatus::renamed, true, false}},
        {QStringLiteral("fight"), {GitFileStatus::conflicted, false, true}},
        {QString::fromUtf8("caf\xc3\xa9"), {GitFileStatus::untracked, false, true}},
        {QStringLiteral("build"), {GitFileStatus::ignored, false, false}},
    };
    // Ten item records go in and nine come out: "1 short" lacks the fields of its kind and is
    // skipped. The sizes must match before the loop indexes both lists.
    ASSERT_EQ(snapshot.records.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(snapshot.records[i].path, expected[i].path) << i;
        EXPECT_EQ(snapshot.records[i].state, expected[i].state) << expected[i].path.toStdString();
    }
    // A rename gives its new path first and the old one as a field of its own after the NUL. The
    // parser has to take both, or "from name" would be read as the next record.
    EXPECT_EQ(snapshot.records[5].originalPath, QStringLiteral("from name"));
}

// The folder's place in its work tree, and no work tree outside one or inside the git folder.
TEST(GitRepo, findsTheWorkTreeOfAFolder)
{
    GitTestRepo repo;
    repo.temp.mkdir(QStringLiteral("deep/with space"));
    // Git prints the top folder with symbolic links resolved, so the expected path is resolved
    // too; the temporary folder may itself be reached through a link.
    const QString root = QDir(repo.path()).canonicalPath();
    EXPECT_EQ(gitTopLevel(repo.temp.filePath(QStringLiteral("deep/with space"))), root);
    // The prefix ends in a slash, so a name can be appended to it directly; at the top of the work
    // tree it is empty.
    EXPECT_EQ(gitFolderPrefix(repo.temp.filePath(QStringLiteral("deep/with space"))), u"deep/with space/");
    EXPECT_EQ(gitFolderPrefix(repo.path()), u"");
    EXPECT_FALSE(gitTopLevel(repo.temp.filePath(QStringLiteral(".git"))));
    TempDir outside;
    EXPECT_FALSE(gitTopLevel(outside.path()));
    // A folder that does not exist gives no value, just like one outside a repository.
    EXPECT_FALSE(gitTopLevel(outside.filePath(QStringLiteral("missing"))));

    // Both from one run, a name with a line break (which splits git's lines) too.
    repo.temp.mkdir(QStringLiteral("two\nlines/below"));
    const struct
    {
        QString folder;
        QString prefix;
    } places[] = {
        {repo.path(), QString()},
        {repo.temp.filePath(QStringLiteral("deep/with space")), QStringLiteral("deep/with space/")},
        {repo.temp.filePath(QStringLiteral("two\nlines/below")), QStringLiteral("two\nlines/below/")},
    };
    for (const auto& [folder, prefix] : places) {
        // The root is the same for all three places; just the prefix differs. The assertion comes
        // before `place` is dereferenced.
        const std::optional<GitFolderPlace> place = gitFolderPlace(folder);
        ASSERT_TRUE(place) << folder.toStdString();
        EXPECT_EQ(place->root, root);
        EXPECT_EQ(place->prefix, prefix);
    }
    EXPECT_FALSE(gitFolderPlace(repo.temp.filePath(QStringLiteral(".git"))));
    EXPECT_FALSE(gitFolderPlace(outside.path()));
}

// The guess made before git answers: a `.git` above the folder that git would take, and none in a
// git folder, beside a folder named .git that is no repository, or where the environment moves git.
TEST(GitRepo, aWorkTreeIsGuessedFromTheGitFolderAboveIt)
{
    GitTestRepo repo;
    repo.temp.mkdir(QStringLiteral("deep/with space"));
    TempDir outside;
    // An empty folder named .git is not a repository, so its name alone must not count.
    outside.mkdir(QStringLiteral("fake/.git"));
    outside.mkdir(QStringLiteral("fake/below"));
    // Here .git is a file with a "gitdir:" line pointing to the real git folder, the form git uses
    // for linked work trees and submodules.
    outside.mkdir(QStringLiteral("linked/sub"));
    outside.write(QStringLiteral("linked/.git"),
        "gitdir: " + encodedFileName(repo.temp.filePath(QStringLiteral(".git"))) + "\n");
    // The link stands outside the repository but leads into it. Its own path has no .git above it,
    // so the right answer comes only from following the link.
    ASSERT_EQ(::symlink(encodedFileName(repo.temp.filePath(QStringLiteral("deep"))).constData(),
                  encodedFileName(outside.filePath(QStringLiteral("to-deep"))).constData()),
        0);
    const struct
    {
        QString folder;
        bool marked;
    } cases[] = {
        {repo.path(), true},
        {repo.temp.filePath(QStringLiteral("deep/with space")), true},
        {repo.temp.filePath(QStringLiteral(".git")), false},
        {repo.temp.filePath(QStringLiteral(".git/refs")), false},
        {outside.path(), false},
        {outside.filePath(QStringLiteral("fake/below")), false},
        {outside.filePath(QStringLiteral("linked/sub")), true},
        {outside.filePath(QStringLiteral("to-deep")), true},
        {outside.filePath(QStringLiteral("missing")), false},
    };
    for (const auto& [folder, marked] : cases)
        EXPECT_EQ(gitWorkTreeMarkedAbove(folder), marked) << folder.toStdString();
    ::setenv("GIT_DIR", encodedFileName(repo.temp.filePath(QStringLiteral(".git"))).constData(), 1);
    // With GIT_DIR set, git takes the repository from the variable instead of searching upwards,
    // so a .git above the folder says nothing. The result is stored so that the variable is gone
    // again before anything is checked.
    const bool withGitDir = gitWorkTreeMarkedAbove(repo.path());
    ::unsetenv("GIT_DIR");
    EXPECT_FALSE(withGitDir);
    // Git goes no higher than a ceiling, as it would not either.
    const std::optional<QByteArray> ceilings = qEnvironmentVariableIsSet("GIT_CEILING_DIRECTORIES")
        ? std::optional(qgetenv("GIT_CEILING_DIRECTORIES"))
        : std::nullopt;
    ::setenv("GIT_CEILING_DIRECTORIES",
        (ceilings.value_or(QByteArray()) + ':' + encodedFileName(repo.path())).constData(), 1);
    // The ceiling is the repository's own folder. Starting from "deep", git would have to climb
    // into the ceiling to find .git, which it does not do; starting at the ceiling itself, it
    // looks there as its first step. The guess and git's own answer are both taken while the
    // variable is set, so they can be compared.
    const bool belowCeiling = gitWorkTreeMarkedAbove(repo.temp.filePath(QStringLiteral("deep")));
    const bool atCeiling = gitWorkTreeMarkedAbove(repo.path());
    const bool gitBelowCeiling = gitFolderPlace(repo.temp.filePath(QStringLiteral("deep"))).has_value();
    const bool gitAtCeiling = gitFolderPlace(repo.path()).has_value();
    // A variable that was unset must be unset again, not left as an empty string, hence the
    // optional.
    if (ceilings)
        ::setenv("GIT_CEILING_DIRECTORIES", ceilings->constData(), 1);
    else
        ::unsetenv("GIT_CEILING_DIRECTORIES");
    EXPECT_FALSE(belowCeiling);
    EXPECT_FALSE(gitBelowCeiling);
    EXPECT_TRUE(atCeiling);
    EXPECT_TRUE(gitAtCeiling);
}

TEST(GitRepo, loadsTheStateOfEveryChangedFileWithItsBranchAndRemote)
{
    GitTestRepo repo;
    commitFiles(repo,
        {{"tracked.txt", "1"}, {"both.txt", "1"}, {"gone.txt", "1"}, {".gitignore", "build/\n"},
            {QStringLiteral("sp ace/é.txt"), "1"}});
    repo.temp.write(QStringLiteral("tracked.txt"), "2");
    // "2" goes into the index and "3" stays in the file, so the index differs from the commit and
    // the file from the index: both flags are set.
    repo.temp.write(QStringLiteral("both.txt"), "2");
    repo.git({"add", "both.txt"});
    repo.temp.write(QStringLiteral("both.txt"), "3");
    QFile::remove(repo.temp.filePath(QStringLiteral("gone.txt")));
    repo.temp.write(QStringLiteral("sp ace/é.txt"), "2");
    repo.git({"add", "sp ace/é.txt"});
    // The folder "new" is untracked as a whole, yet the file inside must be listed by itself;
    // git's default output would give just "new/".
    repo.temp.write(QStringLiteral("new/line\nname"), "n");
    repo.temp.write(QStringLiteral("build/out.o"), "o");
    repo.git({"remote", "add", "origin", "https://example.org/none.git"});

    const std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->branch, u"main");
    EXPECT_TRUE(loaded->hasRemote);
    // Folders have entries as well: "sp ace" takes its state from the file in it and "new" from
    // its untracked file. Comparing the whole map also catches entries too many, such as one for
    // the unchanged .gitignore.
    const QHash<QString, GitItemStatus> expected {
        {QStringLiteral("tracked.txt"), {GitFileStatus::modified, false, true}},
        {QStringLiteral("both.txt"), {GitFileStatus::modified, true, true}},
        {QStringLiteral("gone.txt"), {GitFileStatus::deleted, false, true}},
        {QStringLiteral("sp ace/é.txt"), {GitFileStatus::modified, true, false}},
        {QStringLiteral("sp ace"), {GitFileStatus::modified, true, false}},
        {QStringLiteral("new/line\nname"), {GitFileStatus::untracked, false, true}},
        {QStringLiteral("new"), {GitFileStatus::untracked, false, true}},
        {QStringLiteral("build"), {GitFileStatus::ignored, false, false}},
    };
    EXPECT_EQ(loaded->statusByRelPath, expected);

    // `bare` means without any commit here, not a bare repository in git's sense: it has a work
    // tree, and loading it has to work before there is a HEAD commit.
    GitTestRepo bare;
    const std::shared_ptr<GitRepo> empty = loadGitRepo(bare.path());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasRemote);
    EXPECT_TRUE(empty->statusByRelPath.isEmpty());
    TempDir outside;
    EXPECT_FALSE(loadGitRepo(outside.path()));
}

// Looking at a folder must not run programs its repository names: a content filter and a file-system
// monitor that would leave a mark.
TEST(GitRepo, readingTheStatusRunsNoProgramOfTheRepository)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}});
    // The marks lie outside the repository, so that they cannot appear as untracked files in it.
    TempDir marks;
    const QString filterMark = marks.filePath(QStringLiteral("filter"));
    const QString monitorMark = marks.filePath(QStringLiteral("monitor"));
    // The filter is set up after the commit, because `git add` runs clean filters and the setup
    // itself would leave the mark.
    repo.temp.write(QStringLiteral(".gitattributes"), "* filter=mark\n");
    // The command touches the mark and then passes the contents through, so a run of it would show
    // up as the mark and not as a changed file.
    repo.git(QStringList {"config", "filter.mark.clean", "touch '" + filterMark + "'; cat"});
    // A required filter that fails is an error for git rather than a step it leaves out, so the
    // status has to be read correctly under this setting too.
    repo.git(QStringList {"config", "filter.mark.required", "true"});
    repo.git(QStringList {"config", "core.fsmonitor", "touch '" + monitorMark + "'; false"});
    // Newer stat data than the index holds: git looks at the file's contents.
    repo.temp.write(QStringLiteral("a.txt"), "2");

    const std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    // The change is "1" to "2", of equal length, so this state can only come from comparing
    // contents. It shows that the file was really looked at while the filter stayed unused.
    EXPECT_EQ(loaded->statusByRelPath.value(QStringLiteral("a.txt")).status, GitFileStatus::modified);
    EXPECT_FALSE(pathExists(filterMark));
    EXPECT_FALSE(pathExists(monitorMark));
}

// A program named git earlier on the search path is not the one run.
TEST(GitRepo, gitIsTheSystemsWhateverTheSearchPathPutsFirst)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}});
    TempDir bin;
    const QString mark = bin.filePath(QStringLiteral("ran"));
    bin.write(QStringLiteral("git"), ("#!/bin/sh\ntouch '" + mark + "'\nexit 1\n").toUtf8());
    // Without the execute bit a search of the path would pass over the file and the test would
    // prove nothing.
    ASSERT_EQ(::chmod(encodedFileName(bin.filePath(QStringLiteral("git"))).constData(), 0755), 0);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", encodedFileName(bin.path()) + ':' + path);
    // The guard restores the path on every way out of the test, including an early return from a
    // failed assertion.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    const GitResult result
        = runGitCommand({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, repo.path());
    EXPECT_TRUE(result.ok) << result.output.toStdString();
    EXPECT_FALSE(pathExists(mark));
}

TEST(Git, stagingTakesNamesLiterallyAndUnstagingUndoesIt)
{
    GitTestRepo repo;
    // Two of these names have a meaning to git as path patterns: "*.txt" would match a.txt as
    // well, and ":(top)b" would stand for a file "b" at the top.
    commitFiles(repo, {{"a.txt", "1"}, {"*.txt", "1"}, {":(top)b", "1"}});
    const QByteArray clean = repo.status();
    for (const char* name : {"a.txt", "*.txt", ":(top)b"})
        repo.temp.write(QString::fromUtf8(name), "2");
    const QByteArray changed = repo.status();

    const QList<QUrl> urls = urlsOf(repo, {QStringLiteral("*.txt"), QStringLiteral(":(top)b")});
    const GitResult staged = Git::stageURLs(urls, true, repo.path());
    ASSERT_TRUE(staged.ok) << staged.output.toStdString();
    // a.txt was changed too, so its absence shows that "*.txt" was not used as a pattern.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), QByteArray("*.txt\n:(top)b\n"));
    ASSERT_TRUE(Git::stageURLs(urls, false, repo.path()).ok);
    EXPECT_EQ(repo.status(), changed);
    // Makes sure the status did change at first; otherwise the comparison above could hold without
    // showing anything.
    EXPECT_NE(changed, clean);

    const GitResult missing
        = Git::stageURLs(urlsOf(repo, {QStringLiteral("nothing.txt")}), true, repo.path());
    // A missing file is reported as a failure that names it, not silently left out.
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.output.contains(u"nothing.txt")) << missing.output.toStdString();
}

// Before the first commit, unstaging takes the files out of the index.
TEST(Git, unstagingWorksBeforeTheFirstCommit)
{
    GitTestRepo repo;
    repo.temp.write(QStringLiteral("first.txt"), "1");
    ASSERT_TRUE(Git::stageURLs(urlsOf(repo, {QStringLiteral("first.txt")}), true, repo.path()).ok);
    EXPECT_EQ(repo.git({"ls-files"}), QByteArray("first.txt\n"));
    const GitResult unstaged
        = Git::stageURLs(urlsOf(repo, {QStringLiteral("first.txt")}), false, repo.path());
    EXPECT_TRUE(unstaged.ok) << unstaged.output.toStdString();
    EXPECT_EQ(repo.git({"ls-files"}), QByteArray());
    // Unstaging changes just the index; the file on disk stays.
    EXPECT_TRUE(pathExists(repo.temp.filePath(QStringLiteral("first.txt"))));
}

TEST(Git, changedFilesGiveBothSidesOfEachFile)
{
    GitTestRepo repo;
    commitFiles(repo, {{"old.txt", "o"}, {"mod.txt", "1"}});
    // Git sees one rename here, but the result must list both names as staged: the new file and
    // the one that is gone.
    repo.git({"mv", "old.txt", "new.txt"});
    repo.temp.write(QStringLiteral("mod.txt"), "2");
    repo.git({"add", "mod.txt"});
    repo.temp.write(QStringLiteral("mod.txt"), "3");
    repo.temp.write(QStringLiteral("dir/untracked"), "u");
    struct Row
    {
        QString name;
        bool staged;
        bool unstaged;
    };
    const QList<Row> expected {
        {QStringLiteral("mod.txt"), true, true},
        {QStringLiteral("new.txt"), true, false},
        {QStringLiteral("old.txt"), true, false},
        {QStringLiteral("dir/untracked"), false, true},
    };
    const QList<GitChangedFile> files = Git::changedFiles(repo.path());
    ASSERT_EQ(files.size(), expected.size());
    // Files are looked up by URL, so their order does not matter. Equal sizes together with every
    // distinct row being found rule out extra entries.
    for (const Row& row : expected) {
        const auto found = std::find_if(files.cbegin(), files.cend(), [&](const GitChangedFile& file) {
            return file.url == localFileURL(repo.temp.filePath(row.name));
        });
        // The iterator must be checked before it is dereferenced below.
        ASSERT_NE(found, files.cend()) << row.name.toStdString();
        EXPECT_EQ(found->staged, row.staged) << row.name.toStdString();
        EXPECT_EQ(found->unstaged, row.unstaged) << row.name.toStdString();
    }
    TempDir outside;
    EXPECT_TRUE(Git::changedFiles(outside.path()).isEmpty());
}

// Discarding puts files back to the index or the last commit; its backup puts every byte and the
// index back as they were, for staged, partly staged, deleted and conflicted files alike.
TEST(Git, discardedChangesComeBackFromTheBackup)
{
    GitTestRepo repo;
    commitFiles(repo, {{"mod.txt", "1"}, {"both.txt", "1"}, {"gone.txt", "1"}, {"fight.txt", "base\n"}});
    // The conflict has to come first: the helper commits all changes to tracked files, so the
    // edits made below would otherwise end up in its commits.
    ASSERT_TRUE(mergeInConflict(repo, QStringLiteral("fight.txt")));

    repo.temp.write(QStringLiteral("mod.txt"), "2");
    repo.temp.write(QStringLiteral("both.txt"), "2");
    repo.git({"add", "both.txt"});
    repo.temp.write(QStringLiteral("both.txt"), "3");
    QFile::remove(repo.temp.filePath(QStringLiteral("gone.txt")));
    repo.temp.write(QStringLiteral("added.txt"), "a");
    repo.git({"add", "added.txt"});
    const QByteArray before = repo.status();
    // The conflicted file holds git's conflict markers, which the undo has to bring back byte for
    // byte.
    const QByteArray fightBefore = fileContents(repo.temp.filePath(QStringLiteral("fight.txt")));

    // The flag says whether the staged change goes as well. both.txt with true falls from "3" past
    // the "2" in the index to the committed "1", while mod.txt with false goes back to what the
    // index holds.
    const auto item = [&](const char* name, bool staged) {
        return DiscardItem {localFileURL(repo.temp.filePath(QString::fromUtf8(name))), staged};
    };
    std::shared_ptr<DiscardBackup> backup;
    const GitResult discarded
        = Git::discardChanges({item("mod.txt", false), item("both.txt", true), item("gone.txt", false),
                                  item("added.txt", true), item("fight.txt", true)},
            repo.path(), &backup);
    ASSERT_TRUE(discarded.ok) << discarded.output.toStdString();
    ASSERT_TRUE(backup);
    EXPECT_EQ(repo.status(), QByteArray());
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("both.txt"))), QByteArray("1"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("gone.txt"))), QByteArray("1"));
    // The last commit does not contain this file, so discarding its staged addition means removing
    // it.
    EXPECT_FALSE(pathExists(repo.temp.filePath(QStringLiteral("added.txt"))));
    // Copied now, because `backup` is released before the last check.
    const QString backupFolder = backup->folder;
    EXPECT_TRUE(pathExists(backupFolder));

    const GitResult restored = Git::restoreDiscarded(*backup, repo.path());
    ASSERT_TRUE(restored.ok) << restored.output.toStdString();
    EXPECT_EQ(repo.status(), before);
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("mod.txt"))), QByteArray("2"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("both.txt"))), QByteArray("3"));
    // ":both.txt" names the version in the index. It must be "2" while the file is "3", so the
    // undo has to restore the two separately.
    EXPECT_EQ(repo.git({"show", ":both.txt"}), QByteArray("2"));
    // The deletion was itself one of the discarded changes, so undoing the discard removes the
    // file again.
    EXPECT_FALSE(pathExists(repo.temp.filePath(QStringLiteral("gone.txt"))));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("added.txt"))), QByteArray("a"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("fight.txt"))), fightBefore);
    // The copies live as long as the backup object: letting go of it removes the folder.
    backup.reset();
    EXPECT_FALSE(pathExists(backupFolder));
}

// The index kept before staging puts back exactly what was staged before: a file staged in part
// stays so, a new file leaves the index again.
TEST(Git, theIndexKeptBeforeStagingUndoesItExactly)
{
    GitTestRepo repo;
    commitFiles(repo, {{"part.txt", "1"}});
    repo.temp.write(QStringLiteral("part.txt"), "2");
    repo.git({"add", "part.txt"});
    repo.temp.write(QStringLiteral("part.txt"), "3");
    repo.temp.write(QStringLiteral("new.txt"), "n");
    const QByteArray before = repo.status();

    GitIndexSnapshot snapshot;
    const QList<QUrl> urls = urlsOf(repo, {QStringLiteral("part.txt"), QStringLiteral("new.txt")});
    // The optional last argument receives the index as it was before the staging.
    ASSERT_TRUE(Git::stageURLs(urls, true, repo.path(), &snapshot).ok);
    // Without a visible change here, the restored status would prove nothing.
    ASSERT_NE(repo.status(), before);
    const GitResult restored = Git::restoreIndex(snapshot, repo.path());
    ASSERT_TRUE(restored.ok) << restored.output.toStdString();
    EXPECT_EQ(repo.status(), before);
    // Ordinary unstaging would set this entry to the committed "1". Only the kept index can bring
    // back the "2" that was staged in part.
    EXPECT_EQ(repo.git({"show", ":part.txt"}), QByteArray("2"));
}

// A name that is no UTF-8 keeps its bytes from git's status to git's index and back.
TEST(Git, aNameOfAnyBytesIsFoundAndStaged)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}});
    // The byte 0xff cannot occur in UTF-8, and the line break would split any output read line by
    // line.
    const QByteArray name("caf\xff\n.txt");
    // The path is joined as bytes and decoded afterwards, so the odd byte goes through the same
    // conversion that the tested code's names do.
    const QString path = decodedFileName(encodedFileName(repo.path()) + '/' + name);
    // QFile would pass the name through the locale: the bytes are written by the platform's calls.
    FileRoutines::writeNewFile(path, "x");
    const std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->statusByRelPath.value(decodedFileName(name)).status, GitFileStatus::untracked);
    const GitResult staged = Git::stageURLs({localFileURL(path)}, true, repo.path());
    ASSERT_TRUE(staged.ok) << staged.output.toStdString();
    // With -z git prints names as raw bytes ended by NUL; without it, this name would come quoted
    // and escaped.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), name + '\0');
}

// Backups of a run that has ended go with the next discard; those of running processes stay.
TEST(Git, aDiscardRemovesBackupsOfEndedRuns)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}});
    repo.temp.write(QStringLiteral("a.txt"), "2");
    // A short process supplies the id of a run that really existed and has ended.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    // The id has to be read before the wait for the end, since QProcess gives 0 once the process
    // is no longer running.
    const qint64 endedProcess = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString parent = AppIdentity::cacheDirectory() + QStringLiteral("/Discarded Changes");
    // Backup folders begin with the id of the process that made them, followed by a dash; that is
    // how a later discard tells which ones are left over.
    const QString left = parent + QStringLiteral("/%1-old").arg(endedProcess);
    // Process 1 runs as long as the system does, so this folder must be kept.
    const QString running = parent + QStringLiteral("/1-kept");
    QDir().mkpath(left);
    QDir().mkpath(running);

    std::shared_ptr<DiscardBackup> backup;
    ASSERT_TRUE(Git::discardChanges(
        {{localFileURL(repo.temp.filePath(QStringLiteral("a.txt"))), false}}, repo.path(), &backup)
                    .ok);
    EXPECT_FALSE(pathExists(left));
    EXPECT_TRUE(pathExists(running));
    // The discard rightly leaves this folder, so the test has to remove it.
    QDir(running).removeRecursively();
}

// A work tree that hides its untracked files (one over a home folder) is read without them, and
// Stage All finds none to add.
TEST(GitRepo, aWorkTreeThatHidesUntrackedFilesIsReadWithoutThem)
{
    GitTestRepo repo;
    commitFiles(repo, {{"tracked.txt", "1"}});
    repo.temp.write(QStringLiteral("tracked.txt"), "2");
    repo.temp.write(QStringLiteral("stray/file.txt"), "s");
    repo.git({"config", "status.showUntrackedFiles", "no"});
    const std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    // Comparing all keys shows that neither the stray file nor its folder "stray" has an entry.
    EXPECT_EQ(loaded->statusByRelPath.keys(), QStringList {QStringLiteral("tracked.txt")});
    const QList<GitChangedFile> files = Git::changedFiles(repo.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().url, localFileURL(repo.temp.filePath(QStringLiteral("tracked.txt"))));
}

TEST(GitStatus, eachTwoLetterCodeGivesItsState)
{
    using S = GitFileStatus;
    // Both "." and a space stand for an unchanged side. A U on either side, or AA or DD, is a
    // conflict. A deletion in the work tree outweighs the first letter, so "MD" and "RD" are
    // deleted, whereas a mere modification does not, so "AM" stays added and "RM" renamed. Two
    // unchanged sides, an unknown letter or a length other than two give no state.
    const QList<std::pair<const char*, std::optional<S>>> cases {
        {"??", S::untracked},
        {"!!", S::ignored},
        {"UU", S::conflicted},
        {"AU", S::conflicted},
        {".U", S::conflicted},
        {"AA", S::conflicted},
        {"DD", S::conflicted},
        {".M", S::modified},
        {"M.", S::modified},
        {" M", S::modified},
        {"MM", S::modified},
        {"T.", S::modified},
        {"AM", S::added},
        {"MD", S::deleted},
        {"RM", S::renamed},
        {".D", S::deleted},
        {"C.", S::copied},
        {"RD", S::deleted},
        {"..", std::nullopt},
        {"  ", std::nullopt},
        {"X.", std::nullopt},
        {"M", std::nullopt},
        {"MMM", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(gitStatusForCode(QString::fromLatin1(code)), expected) << '"' << code << '"';
}

// A folder shows the strongest state of anything below it, staged when anything below is; ignored
// files leave their folders alone, and the top folder gets no entry.
TEST(GitRepo, foldersTakeTheStrongestStateBelowThem)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a/b/c.txt", "1"}, {"a/y.txt", "base\n"}, {"s/t.txt", "1"}, {".gitignore", "*.o\n"}});
    repo.temp.write(QStringLiteral("a/b/c.txt"), "2");
    // An untracked file next to a modified one: "a" must show the stronger of the two, which is
    // modified.
    repo.temp.write(QStringLiteral("a/x.txt"), "untracked");
    repo.temp.write(QStringLiteral("s/t.txt"), "2");
    repo.git({"add", "s/t.txt"});
    repo.temp.write(QStringLiteral("o/deep/out.o"), "ignored");
    std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    // This refers into the object held by `loaded` and is no longer valid once `loaded` is
    // replaced below, so the later checks go through `loaded` again.
    const auto& states = loaded->statusByRelPath;
    EXPECT_EQ(states.value(QStringLiteral("a/b")), (GitItemStatus {GitFileStatus::modified, false, true}));
    EXPECT_EQ(states.value(QStringLiteral("a")), (GitItemStatus {GitFileStatus::modified, false, true}));
    EXPECT_EQ(states.value(QStringLiteral("s")), (GitItemStatus {GitFileStatus::modified, true, false}));
    EXPECT_FALSE(states.contains(QStringLiteral("o")));
    // The empty path would be the top folder.
    EXPECT_FALSE(states.contains(QString()));

    // A conflict below wins over everything else.
    repo.git({"commit", "-q", "-am", "two"});
    // The commit just made leaves no tracked changes for the helper's own commits to pick up.
    // a/x.txt is still untracked, so "a" has an untracked and a conflicted file below it.
    ASSERT_TRUE(mergeInConflict(repo, QStringLiteral("a/y.txt")));
    loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->statusByRelPath.value(QStringLiteral("a")).status, GitFileStatus::conflicted);

    // The shown folder's items are its own entries: "b" inside "a", by name.
    const FolderGitStatus shown = readFolderGitStatus(repo.temp.filePath(QStringLiteral("a")));
    EXPECT_EQ(shown.children.value(QStringLiteral("b")).status, GitFileStatus::modified);
    EXPECT_EQ(shown.children.value(QStringLiteral("y.txt")).status, GitFileStatus::conflicted);
}

// A run that outlives its time is ended with everything it started, and fails.
TEST(GitRepo, aRunPastItsTimeIsEndedWithItsChildren)
{
    GitTestRepo repo;
    TempDir marks;
    const QString pidFile = marks.filePath(QStringLiteral("pid"));
    // Git runs an alias that begins with "!" in a shell. `$$` is that shell's id, and exec puts
    // sleep in its place under the same id, so the file names the process that must be ended.
    repo.git(QStringList {"config", "alias.hang", "!echo $$ > '" + pidFile + "'; exec sleep 30"});
    GitRunOptions options;
    // Far shorter than the 30 seconds of sleep, so the run can end in time only by being stopped.
    options.timeout = std::chrono::milliseconds(500);
    const GitRunResult run = runGit({QStringLiteral("hang")}, repo.path(), options);
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.errors.isEmpty());
    const qint64 child = fileContents(pidFile).trimmed().toLongLong();
    // A missing or empty file gives 0, which would make the check below look at no real process.
    ASSERT_GT(child, 0);
    // Gone, or a zombie about to be reaped by its new parent.
    bool ended = false;
    // The end may take a moment to show: at most 100 tries with 20 ms between them, about two
    // seconds.
    for (int i = 0; i < 100 && !ended; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // The state letter follows the closing bracket of the command name in /proc's stat file,
        // so ") Z " is a zombie. A file that cannot be opened means the process is gone.
        ended = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        if (!ended)
            QThread::msleep(20);
    }
    EXPECT_TRUE(ended);
}

// Git's own refusals stay: a repository it says belongs to someone else is in no work tree, and a
// locked index still reads while a command that needs the lock fails with git's message.
TEST(GitRepo, aRepositoryOfAnotherOwnerOrWithALockedIndexIsHandledAsGitSays)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}});
    repo.temp.write(QStringLiteral("a.txt"), "2");
    ::setenv("GIT_TEST_ASSUME_DIFFERENT_OWNER", "1", 1);
    // Git is made to treat the folder as owned by another user. The answer is stored so that the
    // variable is cleared before the check.
    const std::optional<QString> foreign = gitTopLevel(repo.path());
    ::unsetenv("GIT_TEST_ASSUME_DIFFERENT_OWNER");
    EXPECT_FALSE(foreign);

    // Git takes the lock by creating this file, so its mere presence keeps the index locked.
    repo.temp.write(QStringLiteral(".git/index.lock"), "");
    const std::shared_ptr<GitRepo> loaded = loadGitRepo(repo.path());
    ASSERT_TRUE(loaded);
    // Reading the status needs no lock, as git can leave out writing the refreshed index.
    EXPECT_EQ(loaded->statusByRelPath.value(QStringLiteral("a.txt")).status, GitFileStatus::modified);
    const GitResult staged = Git::stageURLs(urlsOf(repo, {QStringLiteral("a.txt")}), true, repo.path());
    EXPECT_FALSE(staged.ok);
    EXPECT_TRUE(staged.output.contains(u"index.lock")) << staged.output.toStdString();
}

// Commands on one work tree from several threads at once all succeed: they take turns on the index.
TEST(Git, commandsOnOneWorkTreeTakeTurns)
{
    GitTestRepo repo;
    QList<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 12; ++i)
        files.append({QStringLiteral("f%1.txt").arg(i), "1"});
    commitFiles(repo, files);
    for (const auto& [name, contents] : std::as_const(files))
        repo.temp.write(name, "2");
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (const auto& [name, contents] : std::as_const(files)) {
        // The name is copied into the thread because the loop moves on while the thread runs.
        // `repo` and `failures` can be taken by reference, since all threads are joined before
        // either goes away.
        threads.emplace_back([&, name = name] {
            if (!Git::stageURLs(urlsOf(repo, {name}), true, repo.path()).ok)
                ++failures;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // One line for each of the 12 files: no thread's entry was lost to another one writing the
    // index at the same time. Without turns, some commands would fail on the lock.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).count('\n'), 12);
}

// Names that look like options are files like any other, staged and discarded as such.
TEST(Git, optionLikeNamesAreStagedAndDiscardedAsFiles)
{
    GitTestRepo repo;
    commitFiles(repo, {{"-rf", "1"}, {"--force", "1"}, {"-", "1"}});
    for (const char* name : {"-rf", "--force", "-"})
        repo.temp.write(QString::fromLatin1(name), "2");
    // "-" is changed as well but left out here, so that the last check can show it was not
    // touched.
    const QList<QUrl> urls = urlsOf(repo, {QStringLiteral("-rf"), QStringLiteral("--force")});
    ASSERT_TRUE(Git::stageURLs(urls, true, repo.path()).ok);
    // Git lists names in byte order, and "-" sorts before "r", so "--force" comes first although
    // it was passed second.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), QByteArray("--force\n-rf\n"));
    std::shared_ptr<DiscardBackup> backup;
    const GitResult discarded = Git::discardChanges({{urls[0], true}, {urls[1], true}}, repo.path(), &backup);
    ASSERT_TRUE(discarded.ok) << discarded.output.toStdString();
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("-rf"))), QByteArray("1"));
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("-"))), QByteArray("2"));
}

// A discard that cannot keep a copy stops before git changes anything and says why; an undo that
// cannot put a file back keeps the saved copies and says where.
TEST(Git, aDiscardOrUndoThatCannotKeepTheFilesSafeStops)
{
    GitTestRepo repo;
    commitFiles(repo, {{"a.txt", "1"}, {"sub/inner.txt", "1"}});
    repo.temp.write(QStringLiteral("a.txt"), "2");
    // No folder can be made for the copies.
    const QString parent = AppIdentity::cacheDirectory() + QStringLiteral("/Discarded Changes");
    // The real folder has to go so that a plain file can take its name. This clears all backups
    // under this cache folder, so no other test may depend on one at this moment.
    QDir(parent).removeRecursively();
    QDir().mkpath(AppIdentity::cacheDirectory());
    FileRoutines::writeNewFile(parent, "in the way");
    std::shared_ptr<DiscardBackup> backup;
    const GitResult refused = Git::discardChanges(
        {{localFileURL(repo.temp.filePath(QStringLiteral("a.txt"))), false}}, repo.path(), &backup);
    // Removed before the checks, so that the file does not block later discards even if one of
    // them fails.
    QFile::remove(parent);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.output.startsWith(u"No changes were discarded")) << refused.output.toStdString();
    // A refused discard hands out no backup, since there is nothing to undo.
    EXPECT_FALSE(backup);
    EXPECT_EQ(fileContents(repo.temp.filePath(QStringLiteral("a.txt"))), QByteArray("2"));

    repo.temp.write(QStringLiteral("sub/inner.txt"), "2");
    ASSERT_TRUE(Git::discardChanges(
        {{localFileURL(repo.temp.filePath(QStringLiteral("sub/inner.txt"))), false}}, repo.path(), &backup)
                    .ok);
    ASSERT_TRUE(backup);
    const QString folder = backup->folder;
    // A folder now stands where the file goes back.
    QFile::remove(repo.temp.filePath(QStringLiteral("sub/inner.txt")));
    // Writing "other" below it makes sub/inner.txt a folder, so the saved file cannot be put back
    // under its name.
    repo.temp.write(QStringLiteral("sub/inner.txt/other"), "x");
    const GitResult undone = Git::restoreDiscarded(*backup, repo.path());
    EXPECT_FALSE(undone.ok);
    EXPECT_TRUE(undone.output.contains(folder)) << undone.output.toStdString();
    // After a successful undo this would remove the folder. After a failed one the copies must
    // outlive the object, as they are the only ones left of the discarded contents.
    backup.reset();
    ASSERT_TRUE(pathExists(folder));
    // The copy of the first item is called "0" and holds the discarded "2", not the committed "1".
    EXPECT_EQ(fileContents(folder + QStringLiteral("/0")), QByteArray("2"));
    QDir(folder).removeRecursively();
}
