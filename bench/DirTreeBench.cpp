/*
 * Times two steps behind a folder tree: reading the children of a folder with many subfolders, and
 * comparing two lists of ids of which the second lacks some of the first. The first case works on
 * real folders in a temporary directory, the second on ids in memory alone.
 */
#include "model/dirs/DirPopulation.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/Repopulation.h"

#include "support/BenchMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A folder with `count` subfolders, each holding one folder so that the probes find something.
QString makeFolders(QTemporaryDir& dir, int count)
{
    QDir root(dir.path());
    for (int i = 0; i < count; ++i)
        root.mkpath(QStringLiteral("folder %1/inner").arg(i));
    return dir.path();
}

void populateLargeFolder(benchmark::State& state)
{
    // Made below the working directory, so that directory must be writable. The folders are
    // removed when the function returns, after the timed loop.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    const QString path = makeFolders(dir, int(state.range(0)));
    const ChildOrderSettings settings;
    for (auto _ : state) {
        // A new node per iteration, so no load finds children left by the one before; creating it
        // is part of the time.
        const DirItemPtr node
            = DirItem::create({.path = path, .prefix = QStringLiteral("home:"), .children = DirItemList()});
        const auto children = loadChildren(node, settings);
        benchmark::DoNotOptimize(children);
        state.counters["children"] = double(children ? children->size() : 0);
    }
}
BENCHMARK(populateLargeFolder)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void diffLargeFolder(benchmark::State& state)
{
    std::vector<QUuid> before;
    std::vector<QUuid> after;
    // Ids 0, 100, 200 and so on are left out of the second list, the rest keep their order: 10,000
    // ids against 9,900, or 50,000 against 49,500.
    for (int i = 0; i < state.range(0); ++i) {
        const QUuid id = QUuid::createUuid();
        before.push_back(id);
        if (i % 100 != 0)
            after.push_back(id);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(childDifference(before, after));
}
BENCHMARK(diffLargeFolder)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
