// Change monitoring at scale: 10,000 registered folders, and a burst of 100,000 file events.
//
// - MonitorPathIndex_register: registering the monitors of 10,000 shown folders one by one (each
//   registration updates the path index), then closing them.
// - MonitorPathIndex_filter: the stream queue's filter of 100,000 event paths (one in ten under a
//   registered folder) against the path index of 10,000 registrations.
// - Monitor_burstToMarked: real folders watched through inotify; 100,000 files are created across
//   them, and the time runs from the last creation to the moment every monitor has been marked
//   (the stream's 0.7 s latency included). Counters: the inotify watches in use. The argument is the
//   number of those folders also drawn as sidebar nodes, which every change batch and every fired
//   folder is matched against.

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/MonitorPathIndex.h"
#include "model/dirs/MonitorServices.h"
#include "platform/DispatchQueue.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr int folderCount = 10000;
constexpr int eventCount = 100000;

QString& root()
{
    static QString path;
    return path;
}

QString folderPath(int i)
{
    return root() + QStringLiteral("/group%1/folder%2").arg(i / 100).arg(i);
}

struct Registrations
{
    std::vector<std::unique_ptr<FolderMonitor2>> monitors;

    Registrations()
    {
        monitors.reserve(folderCount);
        for (int i = 0; i < folderCount; ++i) {
            auto monitor = std::make_unique<FolderMonitor2>();
            monitor->url = QUrl::fromLocalFile(folderPath(i) + QLatin1Char('/'));
            monitor->registerMonitor(nullptr);
            monitors.push_back(std::move(monitor));
        }
    }
    ~Registrations()
    {
        monitors.clear();
        monitorRegistry().clear();
        MonitorPathIndex::shared().clear();
    }
};

void MonitorPathIndex_register(benchmark::State& state)
{
    for (auto _ : state) {
        {
            Registrations registrations;
            benchmark::DoNotOptimize(registrations.monitors.data());
        }
        if (!monitorRegistry().empty())
            state.SkipWithError("registrations left behind");
    }
    state.SetItemsProcessed(state.iterations() * folderCount);
}

void MonitorPathIndex_filter(benchmark::State& state)
{
    Registrations registrations;
    QStringList paths;
    paths.reserve(eventCount);
    for (int i = 0; i < eventCount; ++i) {
        if (i % 10 == 0)
            paths.append(folderPath(i % folderCount) + QStringLiteral("/sub%1").arg(i % 7));
        else
            paths.append(QStringLiteral("/usr/share/unrelated/%1/%2").arg(i % 977).arg(i));
    }
    const auto& index = MonitorPathIndex::shared();
    for (auto _ : state) {
        int accepted = 0;
        for (const QString& path : paths)
            accepted += index.accepts(normalisedPath(path)) ? 1 : 0;
        benchmark::DoNotOptimize(accepted);
        if (accepted != eventCount / 10)
            state.SkipWithError("wrong number of accepted paths");
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}

void Monitor_burstToMarked(benchmark::State& state)
{
    for (int i = 0; i < folderCount; ++i)
        QDir().mkpath(folderPath(i));
    MonitorServices::shared().menuRule = [] {};
    Registrations registrations;
    const int drawnCount = int(state.range(0));
    for (int i = 0; i < drawnCount; ++i)
        recordTreeNode(
            QStringLiteral("home:") + folderPath(i), QUrl::fromLocalFile(folderPath(i) + QLatin1Char('/')));
    // Room for every registered folder, its parent and its subfolders, whatever default budget the
    // user's inotify limit gives the stream on this machine.
    FileEventStream::Options options;
    options.maxWatches = 4 * folderCount;
    auto& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")), options);
    if (auto error = monitor.start()) {
        state.SkipWithError(qPrintable(*error));
        return;
    }
    // Wait until the stream watches every registered folder.
    QElapsedTimer setup;
    setup.start();
    while (monitor.stream()->watchCount() < folderCount && setup.elapsed() < 120000) {
        QCoreApplication::processEvents();
        monitor.stream()->waitUntilApplied();
    }
    static int round = 0; // file names stay new across runs
    for (auto _ : state) {
        ++round;
        int marked = 0;
        std::vector<QMetaObject::Connection> connections;
        for (auto& folder : registrations.monitors) {
            const int start = folder->folderDidChange();
            connections.push_back(QObject::connect(
                folder.get(), &FolderMonitor2::folderDidChangeChanged, [&marked, start](int value) {
                    if (value == start + 1)
                        ++marked;
                }));
        }
        for (int i = 0; i < eventCount; ++i) {
            const QByteArray name = QFile::encodeName(folderPath(i % folderCount))
                + QStringLiteral("/r%1-%2").arg(round).arg(i).toUtf8();
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        QElapsedTimer sinceLastEvent;
        sinceLastEvent.start();
        while (marked < folderCount && sinceLastEvent.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(sinceLastEvent.nsecsElapsed()) / 1e9);
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        if (marked < folderCount)
            state.SkipWithError("not every monitor was marked");
    }
    state.counters["inotify_watches"] = monitor.stream()->watchCount();
    state.counters["folders"] = folderCount;
    state.counters["events"] = eventCount;
    state.counters["drawn"] = drawnCount;
    DirMonitor2::destroySharedForTesting();
    treeNodeURLs().clear();
}

} // namespace

BENCHMARK(MonitorPathIndex_register)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorPathIndex_filter)->Unit(benchmark::kMillisecond);
BENCHMARK(Monitor_burstToMarked)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    root() = benchFolder(QStringLiteral("monitor-bench"));
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
