#include "tools/GitRepo.h"

#include <QProcess>

#include <future>

namespace {

bool runGitVersion()
{
    QProcess git;
    git.start(QStringLiteral("git"), {QStringLiteral("--version")});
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
