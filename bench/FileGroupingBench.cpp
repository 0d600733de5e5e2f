// Grouping the 100,000 items of a large folder into sections by date, kind, size and tags.
#include "model/files/FileGrouping.h"

#include "support/BenchMain.h"
#include "support/LargeFolder.h"

#include <benchmark/benchmark.h>

namespace {

// The large folder's items, every third with a tag (ones with colours, in other languages, plain).
const QList<FileItemPtr>& items()
{
    // Built on the first call and shared by the four cases, so they all group the same items with
    // the same tags.
    static const QList<FileItemPtr> list = [] {
        const QStringList tags {QStringLiteral("Red\n6"), QStringLiteral("Project"), QStringLiteral("Blau"),
            QStringLiteral("Work\n3")};
        QList<FileItemPtr> built = largeFolderItems();
        // i / 3 numbers the tagged items, and the remainder picks the tag: items 0, 3, 6 and 9 get
        // the four tags in turn, and item 12 starts again with the first.
        for (qsizetype i = 0; i < built.size(); i += 3)
            built[i]->setTags({tags[(i / 3) % tags.size()]});
        return built;
    }();
    return list;
}

void Group(benchmark::State& state, FileGroupType grouping)
{
    // Called for its effect alone: the list is built here, before the clock starts.
    items();
    // Taken once, so that every iteration groups by the same moment even if the run passes
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const QList<FileGroup> groups = groupFileItems(items(), grouping, true, false, false, now);
        benchmark::DoNotOptimize(groups.data());
        state.counters["groups"] = double(groups.size());
    }
}

void GroupByDate(benchmark::State& state)
{
    Group(state, FileGroupType::DateModified);
}
void GroupByKind(benchmark::State& state)
{
    Group(state, FileGroupType::Kind);
}
void GroupBySize(benchmark::State& state)
{
    Group(state, FileGroupType::Size);
}
void GroupByTags(benchmark::State& state)
{
    Group(state, FileGroupType::Tags);
}

// Each case runs for at least a second, and the library chooses the number of iterations.
BENCHMARK(GroupByDate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupByKind)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupBySize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupByTags)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
