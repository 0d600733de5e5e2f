#pragma once

#include "model/tools/GitRepo.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

// A real git repository in a temporary folder, with a committer of its own. Git here reads no
// settings of the machine or the user (the user's file is replaced by an empty one, so HOME may
// stay), and never looks above the tests' temporary folders for a repository (the build folder lies
// inside the project's own work tree).
class GitTestRepo
{
public:
    GitTestRepo()
    {
        static const bool isolated = [] {
            // The program's look-up of git starts a process on a thread of its own, which takes the
            // environment as it stands: it ends before these tests change it.
            gitAvailable();
            ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
            ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
            ::setenv("GIT_CEILING_DIRECTORIES", TempDir::root().toLocal8Bit().constData(), 1);
            return true;
        }();
        Q_UNUSED(isolated)
        git({"init", "-q", "-b", "main"});
        git({"config", "user.name", "Test"});
        git({"config", "user.email", "test@example.org"});
    }

    const QString& path() const { return temp.path(); }

    // Runs git in the work tree (or `folder` below it) and gives its standard output; a failure fails
    // the test.
    QByteArray git(const QStringList& arguments, const QString& folder = {}) const
    {
        QProcess process;
        process.setWorkingDirectory(folder.isEmpty() ? temp.path() : temp.filePath(folder));
        process.start(QStringLiteral("git"), arguments);
        process.waitForFinished(-1);
        EXPECT_EQ(process.exitCode(), 0)
            << arguments.join(u' ').toStdString() << ": " << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    QByteArray git(std::initializer_list<const char*> arguments) const
    {
        QStringList list;
        for (const char* argument : arguments)
            list << QString::fromUtf8(argument);
        return git(list);
    }
    // The work tree's state as git reports it, to compare before and after.
    QByteArray status() const { return git({"status", "--porcelain=v2", "-z", "--untracked-files=all"}); }

    TempDir temp;
};
