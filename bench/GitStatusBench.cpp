// The git status read of a shown folder, badges applied, against `git status --porcelain=v2 -z`
// alone, side by side in one run on one work tree: 50,000 committed files in 50 folders of 1,000,
// with 2,000 changes (1,500 files modified across the folders, 500 new ones). The folder shown is
// one of the 50; the read covers the whole work tree, as git's own status does.

#include "model/files/FileItem.h"
#include "platform/FileSystem.h"
#include "model/tools/GitRepo.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int folderCount = 50;
constexpr int filesPerFolder = 1000;
constexpr int modifiedCount = 1500;
constexpr int addedCount = 500;

void writeFile(const QString& path, const QByteArray& contents)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)::write(fd, contents.constData(), size_t(contents.size()));
        ::close(fd);
    }
}

bool runGitIn(const QString& folder, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    return git.waitForFinished(-1) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

// The work tree, made once per program run.
const QString& workTree()
{
    static const QString root = [] {
        const QString folder = benchFolder(QStringLiteral("git-status"));
        // Only this work tree's settings count: not the machine's, not the user's.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        runGitIn(folder,
            {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        runGitIn(folder, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Bench")});
        runGitIn(folder,
            {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("bench@example.org")});
        for (int f = 0; f < folderCount; ++f) {
            const QString sub = folder + QStringLiteral("/folder %1").arg(f, 2, 10, QLatin1Char('0'));
            QDir().mkpath(sub);
            for (int i = 0; i < filesPerFolder; ++i)
                writeFile(sub + QStringLiteral("/file %1.txt").arg(i, 4, 10, QLatin1Char('0')),
                    QByteArray::number(i) + '\n');
        }
        runGitIn(folder, {QStringLiteral("add"), QStringLiteral("-A")});
        runGitIn(folder,
            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("files")});
        for (int n = 0; n < modifiedCount; ++n) {
            const int f = n % folderCount;
            const int i = (n / folderCount) * 7 % filesPerFolder;
            writeFile(folder
                    + QStringLiteral("/folder %1/file %2.txt")
                          .arg(f, 2, 10, QLatin1Char('0'))
                          .arg(i, 4, 10, QLatin1Char('0')),
                "changed\n");
        }
        for (int n = 0; n < addedCount; ++n)
            writeFile(folder
                    + QStringLiteral("/folder %1/new %2.txt")
                          .arg(n % folderCount, 2, 10, QLatin1Char('0'))
                          .arg(n),
                "new\n");
        // A first status settles the index's stat data, as a work tree in use has it.
        runGitIn(folder, {QStringLiteral("status"), QStringLiteral("-s")});
        return folder;
    }();
    return root;
}

QString shownFolder()
{
    return workTree() + QStringLiteral("/folder 07");
}

// The items of the shown folder as a listing holds them.
const QList<FileItemPtr>& shownItems()
{
    static const QList<FileItemPtr> items = [] {
        QList<FileItemPtr> list;
        for (const QString& name : QDir(shownFolder()).entryList(QDir::Files, QDir::Name)) {
            auto item = std::make_shared<FileItem>(localFileURL(shownFolder() + u'/' + name));
            item->fullFileName = name;
            list.append(item);
        }
        return list;
    }();
    return items;
}

void BM_GitPorcelainAlone(benchmark::State& state)
{
    const QString root = workTree();
    for (auto _ : state) {
        QProcess git;
        git.setWorkingDirectory(root);
        git.start(QStringLiteral("git"),
            {QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z")});
        git.waitForFinished(-1);
        benchmark::DoNotOptimize(git.readAllStandardOutput());
    }
    state.SetLabel("git status --porcelain=v2 -z, 50,000 files, 2,000 changes");
}

void BM_StatusReadWithBadges(benchmark::State& state)
{
    const QString folder = shownFolder();
    int marked = 0;
    for (auto _ : state) {
        const FolderGitStatus status = readFolderGitStatus(folder);
        // What the listing does with it on the interface thread.
        marked = 0;
        for (const FileItemPtr& item : shownItems()) {
            const auto found = status.children.constFind(item->fullFileName);
            if (found == status.children.constEnd()) {
                item->gitStatus.reset();
                item->gitStaged = false;
                continue;
            }
            item->gitStatus = found->status;
            item->gitStaged = found->staged && !found->unstaged;
            ++marked;
        }
    }
    if (marked == 0)
        state.SkipWithError("no item of the shown folder got a badge");
    state.SetLabel(
        qPrintable(QStringLiteral("work tree, prefix, settings and status, %1 badges").arg(marked)));
}

} // namespace

BENCHMARK(BM_GitPorcelainAlone)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StatusReadWithBadges)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
