/*
 * Stages, unstages and discards changes in a git work tree, and undoes those steps. Paths given as
 * URLs become bytes, are joined with NUL ends and reach runGit as standard input. stageURLs can
 * fill a GitIndexSnapshot, which restoreIndex writes back. discardChanges fills a DiscardBackup
 * before git touches the files, and restoreDiscarded moves those copies back, then ends in
 * restoreIndex for the index part. Commands that change the tree hold the lock from lockWorkTree
 * while they read, keep and write, so that what was kept still matches what git then changes.
 */
#include "model/tools/Git.h"

#include "model/utilities/Localization.h"
#include "platform/AppIdentity.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

namespace {

// Goes last, after a subcommand and its options. The paths travel on standard input, so a long
// selection cannot run into the system's limit on argument length.
const QStringList gitPathsFromInput {
    QStringLiteral("--pathspec-from-file=-"), QStringLiteral("--pathspec-file-nul"), QStringLiteral("--")};

// Paths come from a listing: no character of theirs is a pattern.
GitRunOptions literalGitPaths(const QByteArray& paths)
{
    GitRunOptions options;
    options.input = paths;
    options.environment.append({QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1")});
    return options;
}

// The last item gets its NUL too: "a" and "b" give "a\0b\0". Joined results can therefore be
// appended to one another and remain valid input for git's -z readers. An empty list gives no
// bytes.
QByteArray joinedGitPaths(const QList<QByteArray>& paths)
{
    QByteArray joined;
    for (const QByteArray& path : paths)
        joined += path + '\0';
    return joined;
}

GitResult gitResultOf(const GitRunResult& run)
{
    return {run.ok, (QString::fromUtf8(run.errors) + QString::fromUtf8(run.output)).trimmed()};
}

GitResult gitFailure(const QString& message)
{
    return {false, message};
}

// The path of `path` inside the work tree at `root`, as git names it in the index. A path reached
// through a symbolic link is resolved by its folder.
std::optional<QByteArray> gitIndexPath(const QString& path, const QString& root)
{
    const QByteArray rootBytes = encodedFileName(QDir::cleanPath(root));
    QByteArray bytes = encodedFileName(QDir::cleanPath(path));
    // The slash keeps a sibling out: with root "/w/repo", the path "/w/repo2/a" must not match.
    if (!bytes.startsWith(rootBytes + '/')) {
        // Just the folder part is resolved. The last name stays as given, because the item may
        // itself be a symbolic link that git tracks, or may be gone from the work tree, where
        // resolving the whole path would fail.
        const qsizetype slash = bytes.lastIndexOf('/');
        char resolved[PATH_MAX];
        if (slash <= 0 || !::realpath(bytes.left(slash).constData(), resolved))
            return std::nullopt;
        bytes = QByteArray(resolved) + bytes.mid(slash);
        if (!bytes.startsWith(rootBytes + '/'))
            return std::nullopt;
    }
    // Skips the root and its slash: root "/w/repo" and path "/w/repo/src/a" give "src/a".
    return bytes.mid(rootBytes.size() + 1);
}

// Every index entry of the paths, as `git ls-files -s -z` writes them ("mode sha stage\tpath").
QHash<QByteArray, QList<QByteArray>> gitIndexEntries(const QString& root, bool* ok)
{
    // The whole index is read and callers look their paths up in it. A path without entries is
    // simply absent, so `ok` is what tells a failed listing from an empty index.
    QHash<QByteArray, QList<QByteArray>> entries;
    const GitRunResult run
        = runGit({QStringLiteral("ls-files"), QStringLiteral("-s"), QStringLiteral("-z")}, root);
    *ok = run.ok;
    // The piece after the final NUL is empty, has no tab and is dropped. Records are kept without
    // their NUL; joinedGitPaths puts it back.
    for (const QByteArray& record : run.output.split('\0')) {
        const qsizetype tab = record.indexOf('\t');
        if (tab > 0)
            entries[record.mid(tab + 1)].append(record);
    }
    return entries;
}

// Whether the item at `path` is a folder; none when nothing has the name.
std::optional<bool> isFolderAt(const QString& path)
{
    // Callers compare the answer with false, which holds for an item that exists and is not a
    // folder; a missing item does not pass that test.
    try {
        return statAttributes(path, false).isDirectory();
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

// Backups left by a run of the application that has ended (it quit before they went) are reachable
// by no undo: each discard removes them. A backup's name starts with its process's number.
void removeBackupsOfEndedRuns(const QString& parent)
{
    const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        bool numbered = false;
        // "4711-Ab3xYz" gives 4711. A folder whose name does not start with a number is left
        // alone. Signal 0 below delivers nothing and just asks whether the process exists; a
        // refusal for lack of permission means that it does, so ESRCH alone counts as ended.
        const qint64 process = name.section(u'-', 0, 0).toLongLong(&numbered);
        // Only a process that no longer exists has ended.
        if (!numbered || process <= 0 || process == ::getpid() || ::kill(pid_t(process), 0) == 0
            || errno != ESRCH)
            continue;
        // A folder that cannot be removed is logged, and the rest still get their turn.
        try {
            FileRoutines::removeTree(parent + u'/' + name);
        } catch (const SystemError& error) {
            writeDiagnostic(QStringLiteral("Git.discardChanges: ") + error.description());
        }
    }
}

} // namespace

DiscardBackup::~DiscardBackup()
{
    if (folder.isEmpty())
        return;
    // An exception leaving a destructor would end the process, so a failure is only logged.
    try {
        FileRoutines::removeTree(folder);
    } catch (const SystemError& error) {
        writeDiagnostic(QStringLiteral("DiscardBackup: ") + error.description());
    }
}

namespace Git {

std::unique_lock<std::recursive_mutex> lockWorkTree(const QString& root)
{
    // One lock per work tree, kept for the life of the process (a session sees few).
    static std::mutex tableLock;
    static QHash<QString, std::shared_ptr<std::recursive_mutex>> locks;
    std::shared_ptr<std::recursive_mutex> lock;
    {
        // Guards the table just for the look-up. The wait for the work tree's own lock comes after
        // this block, so a long command on one tree does not hold up another.
        std::lock_guard guard(tableLock);
        // The cleaned path is the key, so "/w/repo" and "/w/repo/" share one lock.
        std::shared_ptr<std::recursive_mutex>& slot = locks[QDir::cleanPath(root)];
        if (!slot)
            slot = std::make_shared<std::recursive_mutex>();
        // `slot` refers into the hash, where another thread's insertion may move it once the table
        // is unlocked; the copied pointer stays valid.
        lock = slot;
    }
    // Recursive, so a function that holds the lock can call another that takes it. The lock
    // belongs to the calling thread and must be released there.
    return std::unique_lock<std::recursive_mutex>(*lock);
}

QList<GitChangedFile> changedFiles(const QString& root)
{
    QList<GitChangedFile> files;
    const std::optional<GitStatusRead> read = readGitStatus(root, false);
    if (!read)
        return files;
    // Status records hold paths relative to the root.
    const QString base = QDir::cleanPath(root) + u'/';
    for (const GitStatusRecord& record : read->snapshot.records) {
        files.append({localFileURL(base + record.path), record.state.staged, record.state.unstaged});
        // The index holds the former path's removal as part of the rename.
        if (record.originalPath)
            files.append({localFileURL(base + *record.originalPath), record.state.staged, false});
    }
    return files;
}

GitResult stageURLs(const QList<QUrl>& urls, bool stage, const QString& root, GitIndexSnapshot* before)
{
    const auto locked = lockWorkTree(root);
    QList<QByteArray> paths;
    for (const QUrl& url : urls)
        paths.append(encodedFileName(localFilePath(url)));
    if (before) {
        bool indexRead = true;
        const QHash<QByteArray, QList<QByteArray>> index = gitIndexEntries(root, &indexRead);
        if (!indexRead)
            return gitFailure(QStringLiteral("git ls-files failed"));
        *before = {};
        for (const QUrl& url : urls) {
            if (const std::optional<QByteArray> inIndex = gitIndexPath(localFilePath(url), root)) {
                // Recorded even when the index has no entry for it: restoreIndex then removes the
                // path, which undoes the staging of a new file.
                before->paths.append(*inIndex);
                before->entries += joinedGitPaths(index.value(*inIndex));
            }
        }
    }
    const GitRunOptions options = literalGitPaths(joinedGitPaths(paths));
    if (stage)
        return gitResultOf(runGit(QStringList {QStringLiteral("add")} + gitPathsFromInput, root, options));
    const GitRunResult restore
        = runGit(QStringList {QStringLiteral("restore"), QStringLiteral("--staged")} + gitPathsFromInput,
            root, options);
    if (restore.ok)
        return gitResultOf(restore);
    // Before the first commit there is nothing to restore from: the files leave the index.
    const GitRunResult head = runGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                         QStringLiteral("-q"), QStringLiteral("HEAD")},
        root);
    // If HEAD resolves, the restore failed for some other reason; a negative exit code means the
    // question got no answer. Both report the first failure.
    if (head.ok || head.exitCode < 0)
        return gitResultOf(restore);
    // The files stay on disk because of --cached, and --ignore-unmatch accepts paths the index
    // does not hold.
    return gitResultOf(runGit(QStringList {QStringLiteral("rm"), QStringLiteral("--cached"),
                                  QStringLiteral("-q"), QStringLiteral("--ignore-unmatch")}
            + gitPathsFromInput,
        root, options));
}

GitResult discardChanges(
    const QList<DiscardItem>& items, const QString& root, std::shared_ptr<DiscardBackup>* backup)
{
    // Cleared first, so the early returns below leave the caller with null.
    backup->reset();
    if (items.isEmpty())
        return {true, {}};
    const auto locked = lockWorkTree(root);
    const QString parent = AppIdentity::cacheDirectory() + QStringLiteral("/Discarded Changes");
    QDir().mkpath(parent);
    removeBackupsOfEndedRuns(parent);
    // The leading process number is what removeBackupsOfEndedRuns reads. Until
    // setAutoRemove(false) below, leaving this function removes the folder with the copies made so
    // far.
    QTemporaryDir folder(parent + u'/' + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    if (!folder.isValid())
        return gitFailure(standaloneString("No changes were discarded: no backup could be made.",
                              QStringLiteral("No changes were discarded: no backup could be made in “%1”."))
                              .arg(parent)
            + u'\n' + folder.errorString());
    auto kept = std::make_shared<DiscardBackup>();

    bool anyStaged = false;
    for (const DiscardItem& item : items)
        anyStaged = anyStaged || item.staged;
    bool indexRead = true;
    // The listing covers the whole index, so it is skipped when no item needs its entries.
    const QHash<QByteArray, QList<QByteArray>> index
        = anyStaged ? gitIndexEntries(root, &indexRead) : QHash<QByteArray, QList<QByteArray>>();
    if (!indexRead)
        return gitFailure(QStringLiteral("git ls-files failed"));

    QList<QByteArray> stagedPaths, treePaths;
    for (const DiscardItem& item : items) {
        const QString path = localFilePath(item.url);
        const std::optional<QByteArray> inIndex = gitIndexPath(path, root);
        if (!inIndex)
            continue;
        DiscardBackup::Entry entry;
        entry.path = path;
        entry.staged = item.staged;
        if (item.staged)
            entry.indexEntry = joinedGitPaths(index.value(*inIndex));
        // A folder (a submodule) keeps its contents: git does not rewrite them either.
        if (isFolderAt(path) == false) {
            // Copies are named by their place in `entries`, so "a/x" and "b/x" cannot collide. An
            // item without a copy still uses up a number: with a missing file first, the next copy
            // is "1".
            entry.copy = folder.path() + u'/' + QString::number(kept->entries.size());
            try {
                FileRoutines::copyItem(path, entry.copy);
            } catch (const SystemError& error) {
                // Nothing is discarded that could not be kept.
                return gitFailure(
                    standaloneString("No changes were discarded: “%1” could not be backed up.",
                        QStringLiteral("No changes were discarded: “%1” could not be backed up."))
                        .arg(displayedFileName(path.section(u'/', -1)))
                    + u'\n' + error.description());
            }
        }
        (item.staged ? stagedPaths : treePaths).append(*inIndex);
        kept->entries.append(entry);
    }
    if (kept->entries.isEmpty())
        return {true, {}};
    // The backup object owns the folder from here. It is handed out before git runs, because a run
    // that fails may already have changed some files and the caller needs the means to undo that.
    folder.setAutoRemove(false);
    kept->folder = folder.path();
    *backup = kept;

    GitResult result {true, {}};
    if (!stagedPaths.isEmpty()) {
        result = gitResultOf(runGit(QStringList {QStringLiteral("restore"), QStringLiteral("--source=HEAD"),
                                        QStringLiteral("--staged"), QStringLiteral("--worktree")}
                + gitPathsFromInput,
            root, literalGitPaths(joinedGitPaths(stagedPaths))));
    }
    // Without a source named, the work tree files are taken from the index, so what is staged
    // survives. Skipped once the first run has failed.
    if (result.ok && !treePaths.isEmpty()) {
        result = gitResultOf(
            runGit(QStringList {QStringLiteral("restore"), QStringLiteral("--worktree")} + gitPathsFromInput,
                root, literalGitPaths(joinedGitPaths(treePaths))));
    }
    return result;
}

GitResult restoreDiscarded(DiscardBackup& backup, const QString& root)
{
    const auto locked = lockWorkTree(root);
    // Failures are collected instead of ending the loop, so one bad item does not keep the others
    // from coming back.
    QStringList problems;
    // The work tree first: the index entries put back below then describe these files.
    for (const DiscardBackup::Entry& entry : backup.entries) {
        try {
            // No copy means the item was missing or a folder. A file there now was written by the
            // discard or later, and goes; a folder stays.
            if (entry.copy.isEmpty()) {
                if (isFolderAt(entry.path) == false)
                    FileRoutines::removeTree(entry.path);
                continue;
            }
            // The copy itself goes into place: replacing is one step, and nothing is lost on the way.
            if (::rename(encodedFileName(entry.copy).constData(), encodedFileName(entry.path).constData())
                == 0)
                continue;
            // EXDEV means that the copy lies on another file system, where a rename cannot reach;
            // other errors are final.
            if (errno != EXDEV)
                throw SystemError::file(errno, entry.path, true);
            // The copy is first made next to its target, on the same file system, so that the
            // second rename can replace the target in one step and a half-written file never
            // stands under the real name.
            const QString beside = FileRoutines::temporarySiblingPath(entry.path);
            FileRoutines::copyItem(entry.copy, beside);
            if (::rename(encodedFileName(beside).constData(), encodedFileName(entry.path).constData()) != 0) {
                // Saved because removing the temporary copy may change errno.
                const int error = errno;
                FileRoutines::removeTree(beside);
                throw SystemError::file(error, entry.path, true);
            }
            FileRoutines::removeTree(entry.copy);
        } catch (const SystemError& error) {
            problems.append(error.description());
        }
    }
    if (!problems.isEmpty() && !backup.folder.isEmpty()) {
        // What could not be put back is still in the copies: they stay for the user.
        problems.append(standaloneString(
            "The saved copies are kept in “%1”.", QStringLiteral("The saved copies are kept in “%1”."))
                            .arg(backup.folder));
        // An empty folder name makes the destructor leave the copies alone.
        backup.folder.clear();
    }
    GitIndexSnapshot index;
    for (const DiscardBackup::Entry& entry : backup.entries) {
        if (!entry.staged)
            continue;
        if (const std::optional<QByteArray> inIndex = gitIndexPath(entry.path, root))
            index.paths.append(*inIndex);
        // Entries end in NUL, so appending keeps the records apart.
        index.entries += entry.indexEntry;
    }
    // Takes the same lock again, which its being recursive allows. Without staged items the
    // snapshot is empty and this succeeds at once.
    const GitResult indexResult = restoreIndex(index, root);
    if (!indexResult.ok)
        return indexResult;
    if (!problems.isEmpty())
        return gitFailure(problems.join(u'\n'));
    return {true, {}};
}

GitResult restoreIndex(const GitIndexSnapshot& snapshot, const QString& root)
{
    if (snapshot.paths.isEmpty())
        return {true, {}};
    const auto locked = lockWorkTree(root);
    // Every entry of the paths goes, then those kept come back (a conflict's three included).
    GitRunOptions removal;
    // --force-remove drops the entries even though the files still exist in the work tree.
    removal.input = joinedGitPaths(snapshot.paths);
    const GitRunResult removed = runGit({QStringLiteral("update-index"), QStringLiteral("--force-remove"),
                                            QStringLiteral("-z"), QStringLiteral("--stdin")},
        root, removal);
    // No kept entries means the index lacked these files, so the removal alone is the whole undo.
    if (!removed.ok || snapshot.entries.isEmpty())
        return gitResultOf(removed);
    GitRunOptions put;
    // --index-info reads records in the very form ls-files -s wrote them, stage number included,
    // so they go back unchanged.
    put.input = snapshot.entries;
    return gitResultOf(runGit(
        {QStringLiteral("update-index"), QStringLiteral("-z"), QStringLiteral("--index-info")}, root, put));
}

} // namespace Git
