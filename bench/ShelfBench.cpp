// The shelf's refresh over 1,000 shelved files: with nothing changed (every item still at its path),
// and after their folder was renamed, from the folder's change to the entries at their new paths
// (the event stream's own 0.7 s of latency not counted).

#include "platform/FileSystem.h"
#include "model/shelf/ShelfStore.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int itemCount = 1000;

ShelfStore::Options withoutVolumes()
{
    ShelfStore::Options options;
    options.followVolumes = false;
    return options;
}

struct ShelvedFolder
{
    QString root = benchFolder(QStringLiteral("shelf"));
    ShelfStore store {withoutVolumes()};
    QString folder = root + QStringLiteral("/a");

    ShelvedFolder()
    {
        QDir().mkpath(folder);
        QList<QUrl> urls;
        for (int i = 0; i < itemCount; ++i) {
            const QString path = folder + QStringLiteral("/item-%1.txt").arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            urls << localFileURL(path);
        }
        store.add(urls);
        store.waitUntilIdle();
    }
};

void BM_ShelfRefreshNothingChanged(benchmark::State& state)
{
    ShelvedFolder shelf;
    for (auto _ : state) {
        shelf.store.refresh();
        shelf.store.waitUntilIdle();
    }
    state.counters["entries"] = double(shelf.store.entries().size());
}
BENCHMARK(BM_ShelfRefreshNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShelfFollowsARenamedFolder(benchmark::State& state)
{
    ShelvedFolder shelf;
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        const QString from = shelf.root + (renamed ? QStringLiteral("/b") : QStringLiteral("/a"));
        const QString to = shelf.root + (renamed ? QStringLiteral("/a") : QStringLiteral("/b"));
        QDir().rename(from, to);
        renamed = !renamed;
        state.ResumeTiming();
        // What the event stream reports: the renamed folder and the folder that holds it.
        shelf.store.refresh({from, shelf.root});
        shelf.store.waitUntilIdle();
        if (!shelf.store.entries().front()->url().path().startsWith(to))
            state.SkipWithError("the shelf did not follow the folder");
    }
}
BENCHMARK(BM_ShelfFollowsARenamedFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
