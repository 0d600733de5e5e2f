/*
 * Finds out once whether git runs, and executes git commands for callers that can wait. The
 * look-up is one shared future, started by whichever of findGitInBackground and gitAvailable is
 * called first. Each command gets its own process, with its two output streams joined into one
 * text.
 */
#include "tools/GitRepo.h"

#include <QProcess>

#include <future>

namespace {

bool runGitVersion()
{
    QProcess git;
    git.start(QStringLiteral("git"), {QStringLiteral("--version")});
    // False covers a git that could not start as well as one still running after 10 seconds; kill
    // and the short wait are there to end the latter before the QProcess is destroyed.
    if (!git.waitForFinished(10000)) {
        git.kill();
        git.waitForFinished(1000);
        return false;
    }
    return git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0
        && git.readAllStandardOutput().startsWith("git");
}

std::shared_future<bool>& gitLookUp()
{
    static std::shared_future<bool> lookUp = std::async(std::launch::async, runGitVersion).share();
    return lookUp;
}

} // namespace

bool gitAvailable()
{
    return gitLookUp().get();
}

void findGitInBackground()
{
    gitLookUp();
}

GitResult runGitCommand(const QStringList& arguments, const QString& folder)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    // Answers in the user's language are fine; a pager or a prompt for credentials would hang the run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GIT_PAGER"), QStringLiteral("cat"));
    git.setProcessEnvironment(environment);
    git.start(QStringLiteral("git"), arguments);
    if (!git.waitForStarted())
        return {false, git.errorString()};
    // Closing the input gives a git that reads it an end of file instead of an endless wait.
    git.closeWriteChannel();
    git.waitForFinished(-1);
    const QString output
        = (QString::fromUtf8(git.readAllStandardError()) + QString::fromUtf8(git.readAllStandardOutput())).trimmed();
    return {git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0, output};
}
