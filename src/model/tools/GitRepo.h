#pragma once

#include "model/tools/GitFileStatus.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One file's state in a git work tree. `staged`: the index holds a change against the last commit;
// `unstaged`: the work tree holds one against the index (an untracked or conflicted file counts
// here). A file changed, staged and changed again has both.
struct GitItemStatus
{
    GitFileStatus status = GitFileStatus::modified;
    bool staged = false;
    bool unstaged = false;

    friend bool operator==(const GitItemStatus&, const GitItemStatus&) = default;
};

// The git work tree that holds a window's folder, as the git support last read it.
class GitRepo
{
public:
    QString root;
    QString branch;
    bool hasRemote = false;
    // Relative path to state; files without changes are absent. An ignored folder is listed by its
    // own path, without a trailing "/". Every folder holding a change (at any depth) is listed with
    // the strongest state below it, staged or unstaged when any change below is; the top folder is not.
    QHash<QString, GitItemStatus> statusByRelPath;
};

// Whether git can be run here: `git --version` answers "git ...". Found once per process; the first
// call waits for the answer, which launch starts looking for in the background. Any thread.
bool gitAvailable();
// Starts the look-up off the calling thread; later calls of gitAvailable take its answer.
void findGitInBackground();
// The look-up's answer when it has come; none while it runs (a first call starts it). Never waits.
// Any thread.
std::optional<bool> gitAvailableIfKnown();

// What one git run gave: whether it exited 0, and its standard error followed by its standard output,
// trimmed (or the reason it could not start).
struct GitResult
{
    bool ok = false;
    QString output;
    // The run was ended at its time limit.
    bool timedOut = false;
};

// Runs git with `arguments` (an argument vector, never a shell line) in `folder` and waits until it
// ends. The repository's file-system monitor program is never started. Blocks: a worker thread only.
GitResult runGitCommand(
    const QStringList& arguments, const QString& folder, std::chrono::milliseconds timeout = {});

// What runGit may add to a run: bytes for git's standard input, settings that override the
// repository's (`name`, `value`), and environment variables.
struct GitRunOptions
{
    QByteArray input;
    QList<std::pair<QString, QString>> settings;
    QList<std::pair<QString, QString>> environment;
    // Past it git and every process it started are ended and the run fails; zero waits for ever.
    std::chrono::milliseconds timeout {0};
};
// A run's exit status (0 when it could not start is never reported: `ok` is false then) and its
// output as git wrote it.
struct GitRunResult
{
    bool ok = false;
    int exitCode = -1;
    bool timedOut = false;
    QByteArray output;
    QByteArray errors;
};

// How long a read for the file area (work tree, prefix, status) may take before it is given up: a
// work tree on a share that stopped answering must not keep the badges waiting for ever.
inline constexpr std::chrono::milliseconds gitReadTimeout {std::chrono::seconds(30)};

// The state of a status record's two letters XY (index, then work tree; "." or " " for no change):
// "??" untracked, "!!" ignored, a "U" or "AA"/"DD" conflicted, otherwise the later in the
// enumeration's order of the letters' states (A added, R renamed, C copied, D deleted, M or T
// modified). None for any other code, and for a code that is not two letters long.
std::optional<GitFileStatus> gitStatusForCode(QStringView code);
// The run under runGitCommand, with the raw output. `folder` may name any bytes (names need not be
// UTF-8); git never runs elsewhere when it cannot be entered. Blocks: a worker thread only.
GitRunResult runGit(const QStringList& arguments, const QString& folder, const GitRunOptions& options = {});

// The top folder of the work tree that holds `folder`; none outside a work tree, inside a git folder
// itself, or for a repository git refuses (one of another owner). Blocks: a worker thread only.
std::optional<QString> gitTopLevel(const QString& folder);
// The path of `folder` below the top of its work tree, "" at the top, else ending in "/".
std::optional<QString> gitFolderPrefix(const QString& folder);
// Both of the above from one run of git (two where a name holds a line break).
struct GitFolderPlace
{
    QString root;
    QString prefix;
};
std::optional<GitFolderPlace> gitFolderPlace(const QString& folder);
// Whether a `.git` in `folder` or a folder above it marks a work tree git's own search would find:
// one on the same file system, below git's ceiling folders, of this user, and not `folder` inside a
// git folder, nor where git is known to be missing. Asks no git and waits for none, a stat per
// folder, so that a window can tell before its rows show; only a guess, which a read of git's own
// corrects. Blocks on the volume: a worker thread only.
bool gitWorkTreeMarkedAbove(const QString& folder);

// The status of the work tree at `root` with its branch and whether it has a remote; null when git
// fails. Reading it never runs a program the repository's own settings name (a file-system monitor,
// a content filter): a folder the user merely looks at must not start code it brought along.
// Blocks: a worker thread only.
std::shared_ptr<GitRepo> loadGitRepo(const QString& root);

// One record of `git status --porcelain=v2 -z`: the path relative to the top of the work tree (and
// a rename's or copy's former path).
struct GitStatusRecord
{
    QString path;
    GitItemStatus state;
    std::optional<QString> originalPath;
};
struct GitStatusSnapshot
{
    QString branch;
    QList<GitStatusRecord> records;
};
// Parses the output of `git status --porcelain=v2 -z [--branch]`; malformed records are skipped.
GitStatusSnapshot parseGitStatus(const QByteArray& output);

// A status read of the work tree at `root` as loadGitRepo makes it, with whether the repository has
// a remote. Untracked files come one by one unless the repository hides them
// (status.showUntrackedFiles=no, as a work tree over a home folder sets); with `ignored`, ignored
// paths that match a pattern too. None when git fails. Blocks: a worker thread only.
struct GitStatusRead
{
    GitStatusSnapshot snapshot;
    bool hasRemote = false;
};
std::optional<GitStatusRead> readGitStatus(const QString& root, bool ignored);

// What the file area shows of a local folder in a work tree: the work tree's status, and the state
// of each of the folder's own items with a change, by name. Empty outside a work tree, without git,
// or when git fails.
struct FolderGitStatus
{
    std::shared_ptr<GitRepo> repo;
    QHash<QString, GitItemStatus> children;
};
// Whether `folder` lies on a removable or network volume, whose work trees are read only when the
// user asked for it (the setting "gitStatusOnOtherVolumes"): a read walks the whole work tree, and
// such a volume may stop answering. The mount table is read from memory; no volume is asked.
bool gitFolderIsOnOtherVolume(const QString& folder);
// Reads it; the children's states are picked here, so that the interface thread only looks names up.
// `inWorkTree` is called once the folder is known to lie in a work tree, before the status is read.
// Blocks: a worker thread only.
FolderGitStatus readFolderGitStatus(const QString& folder, const std::function<void()>& inWorkTree = {});
