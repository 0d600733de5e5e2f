// Move to Trash against `gio trash`, side by side in one run on fresh copies of the same 10,000 files
// on one file system, then the put back of the 10,000. The home Trash lives beside the files (its
// data folder is moved there), so both sides rename within one file system and write one record each.

#include "model/operations/FileOperation.h"
#include "platform/FileRoutines.h"
#include "platform/Trash.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int itemCount = 10000;
// Arguments per `gio trash` call: well under the command line's limit.
constexpr int gioBatch = 2500;

const QString& root()
{
    static const QString folder = benchFolder(QStringLiteral("trash"));
    return folder;
}

QString itemsFolder()
{
    return root() + QStringLiteral("/items");
}

void clearTrashAndItems()
{
    for (const QString& path : QStringList {Trash::homeTrashDirectory(), itemsFolder()}) {
        if (QFileInfo::exists(path))
            FileRoutines::removeTree(path);
    }
    QDir().mkpath(itemsFolder());
}

// Fresh items: small files with a little content each.
QList<QUrl> makeItems()
{
    clearTrashAndItems();
    QList<QUrl> urls;
    urls.reserve(itemCount);
    const QByteArray contents("trash me\n");
    for (int i = 0; i < itemCount; ++i) {
        const QString path = itemsFolder() + QStringLiteral("/item %1.txt").arg(i);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            (void)::write(fd, contents.constData(), size_t(contents.size()));
            ::close(fd);
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    ::sync();
    return urls;
}

void runToEnd(const std::function<void(FileOperation&)>& start)
{
    auto operation = FileOperation::create(nullptr);
    QEventLoop loop;
    QObject::connect(operation.get(), &FileOperation::finished, &loop, &QEventLoop::quit);
    start(*operation);
    loop.exec();
}

int entryCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).size());
}

void checkCount(benchmark::State& state, const QString& folder, int expected)
{
    if (entryCount(folder) != expected)
        state.SkipWithError(qPrintable(QStringLiteral("%1 holds %2 items, not %3")
                .arg(folder).arg(entryCount(folder)).arg(expected)));
}

void moveToTrashEngine(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QUrl> urls = makeItems();
        state.ResumeTiming();
        runToEnd([&](FileOperation& operation) { operation.moveToTrash(urls); });
    }
    checkCount(state, Trash::homeTrashFilesPath(), itemCount);
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void moveToTrashGio(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QUrl> urls = makeItems();
        state.ResumeTiming();
        for (int first = 0; first < urls.size(); first += gioBatch) {
            QStringList arguments {QStringLiteral("trash")};
            for (int i = first; i < std::min<int>(first + gioBatch, urls.size()); ++i)
                arguments.append(urls[i].toLocalFile());
            QProcess gio;
            gio.start(QStringLiteral("gio"), arguments);
            gio.waitForFinished(-1);
        }
    }
    checkCount(state, Trash::homeTrashFilesPath(), itemCount);
    state.SetLabel("gio trash, 2,500 items a call");
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void putBackEngine(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QUrl> urls = makeItems();
        runToEnd([&](FileOperation& operation) { operation.moveToTrash(urls); });
        // Each item kept its name in the emptied Trash.
        PairList pairs;
        for (const QUrl& url : urls)
            pairs.append({QUrl::fromLocalFile(Trash::homeTrashFilesPath() + u'/' + url.fileName()), url});
        state.ResumeTiming();
        runToEnd([&](FileOperation& operation) { operation.putBack(pairs); });
    }
    checkCount(state, itemsFolder(), itemCount);
    state.SetItemsProcessed(state.iterations() * itemCount);
}

} // namespace

// One trash per repetition, five repetitions: read the medians.
#define ARVENZO_TRASH_BENCH(name)                                                                            \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(1)                                                                                      \
        ->Repetitions(5)                                                                                     \
        ->UseRealTime()                                                                                      \
        ->DisplayAggregatesOnly()

ARVENZO_TRASH_BENCH(moveToTrashEngine);
ARVENZO_TRASH_BENCH(moveToTrashGio);
ARVENZO_TRASH_BENCH(putBackEngine);

int main(int argc, char** argv)
{
    // The home Trash on the items' file system, away from the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root() + QStringLiteral("/data")));
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
