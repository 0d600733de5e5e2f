// The first 1,000 names of a folder of 100,000 in the order by name, found from the names alone as
// a start's read hands them over batch by batch: what the first rows of a large folder wait for once
// its names are read. Beside it, what a plain program does: a QCollator sort key for every name
// (numbers in names by value, case ignored), then the first 1,000 of them.

#include "model/files/SortOrder.h"
#include "platform/FileSystem.h"

#include "support/BenchMain.h"
#include "support/LargeFolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr qsizetype firstCount = 1000;

struct Batch
{
    std::vector<QByteArray> names;
    std::vector<QByteArrayView> views;
    std::vector<bool> folderLike;
};

// The folder's names as its enumeration gives them, in its batches.
const std::vector<Batch>& batches()
{
    static const std::vector<Batch> read = [] {
        std::vector<Batch> result;
        DirectoryEnumerator enumerator(largeFolder());
        for (auto entries = enumerator.nextBatch(); !entries.empty(); entries = enumerator.nextBatch()) {
            Batch batch;
            for (const DirectoryEntry& entry : entries) {
                batch.names.push_back(entry.name);
                batch.folderLike.push_back(entry.type == DirectoryEntryType::Directory);
            }
            for (const QByteArray& name : batch.names)
                batch.views.emplace_back(name);
            result.push_back(std::move(batch));
        }
        return result;
    }();
    return read;
}

qsizetype nameCount()
{
    qsizetype count = 0;
    for (const Batch& batch : batches())
        count += qsizetype(batch.names.size());
    return count;
}

void FirstItemsByName_batches(benchmark::State& state)
{
    const std::vector<Batch>& read = batches();
    for (auto _ : state) {
        FirstItemsByName first(SortOptions {}, firstCount);
        qsizetype offset = 0;
        for (const Batch& batch : read) {
            benchmark::DoNotOptimize(first.add(offset, std::span(batch.views), batch.folderLike));
            offset += qsizetype(batch.views.size());
        }
        const std::vector<qsizetype> positions = first.take();
        if (qsizetype(positions.size()) != firstCount)
            state.SkipWithError("wrong number of first items");
    }
    state.SetItemsProcessed(state.iterations() * nameCount());
}

void Reference_QCollatorKeysPartialSort(benchmark::State& state)
{
    const std::vector<Batch>& read = batches();
    for (auto _ : state) {
        QCollator collator;
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(size_t(nameCount()));
        qsizetype position = 0;
        for (const Batch& batch : read) {
            for (const QByteArray& name : batch.names)
                keys.emplace_back(collator.sortKey(QString::fromUtf8(name)), position++);
        }
        std::partial_sort(keys.begin(), keys.begin() + firstCount, keys.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        benchmark::DoNotOptimize(keys.front().second);
    }
    state.SetItemsProcessed(state.iterations() * nameCount());
}

} // namespace

BENCHMARK(FirstItemsByName_batches)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference_QCollatorKeysPartialSort)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
