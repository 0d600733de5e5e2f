#pragma once

#include "tools/GitFileStatus.h"

#include <QHash>
#include <QString>
#include <QStringList>

// One file's state in a git work tree.
struct GitItemStatus
{
    GitFileStatus status = GitFileStatus::modified;
    bool staged = false;
};

// The git work tree that holds a window's folder, as the git support last read it.
class GitRepo
{
public:
    QString root;
    QString branch;
    bool hasRemote = false;
    // Relative path to state; files without changes are absent.
    QHash<QString, GitItemStatus> statusByRelPath;
};

// Whether git can be run here: `git --version` answers "git ...". Found once per process; the first
// call waits for the answer, which launch starts looking for in the background. Any thread.
bool gitAvailable();
// Starts the look-up off the calling thread; later calls of gitAvailable take its answer.
void findGitInBackground();

// What one git run gave: whether it exited 0, and its standard error followed by its standard output,
// trimmed (or the reason it could not start).
struct GitResult
{
    bool ok = false;
    QString output;
};

// Runs git with `arguments` (an argument vector, never a shell line) in `folder` and waits until it
// ends. Blocks: a worker thread only.
GitResult runGitCommand(const QStringList& arguments, const QString& folder);
