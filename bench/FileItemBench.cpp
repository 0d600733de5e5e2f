// Building items for a folder of 100,000 files and sorting them, against a plain batched
// enumeration with statx of the same folder.
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/SortOrder.h"

#include "platform/FileSystem.h"

#include "support/BenchMain.h"
#include "support/LargeFolder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

void PlainEnumerationWithStatx(benchmark::State& state)
{
    // The result is not used: the call keeps the work of a first use of the folder out of the
    // timed loop.
    largeFolder();
    for (auto _ : state) {
        DirectoryEnumerator enumerator(largeFolder(), DirectoryEnumerator::Option::StatEntries);
        size_t count = 0;
        uint64_t bytes = 0;
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch) {
                // An entry without attributes adds no bytes but is still counted as an item.
                bytes += entry.attributes ? entry.attributes->size : 0;
                ++count;
            }
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["items"] = double(count);
    }
}

void BuildFileItems(benchmark::State& state)
{
    largeFolder();
    for (auto _ : state) {
        const QList<FileItemPtr> items = largeFolderItems();
        benchmark::DoNotOptimize(items.data());
        state.counters["items"] = double(items.size());
    }
}

void MemoryPerItem(benchmark::State& state)
{
    largeFolder();
    for (auto _ : state) {
        // The bytes malloc has handed out, read before the items are built and again while the
        // list still holds them; the difference is what they occupy.
        const size_t before = mallinfo2().uordblks;
        const QList<FileItemPtr> items = largeFolderItems();
        const size_t after = mallinfo2().uordblks;
        size_t nameBytes = 0;
        for (const FileItemPtr& item : items)
            nameBytes += size_t(item->fullFileName.capacity()) * 2 + 32;
        state.counters["bytes_per_item"] = double(after - before) / double(items.size());
        state.counters["bytes_per_item_beyond_name"]
            = double(after - before - nameBytes) / double(items.size());
        state.counters["sizeof_FileItem"] = double(sizeof(FileItem));
    }
}

void SortInto(benchmark::State& state, FileSortType sorting)
{
    // One list for all three sort cases, built by whichever runs first, so they start from the
    // same items in the same order.
    static const QList<FileItemPtr> items = largeFolderItems();
    SortOptions options;
    options.sorting = sorting;
    options.foldersFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_shared<FileList>();
        // QList shares its data until one side is written to, so this assignment is cheap and the
        // sort works on a copy of its own. That leaves the static list in its first order for the
        // next iteration; the copying of the pointers falls in the timed part.
        list->data = items;
        state.ResumeTiming();
        sortFileItems(list->data, options);
        // The time covers the sort and this step together, up to the point where the filtered list
        // can be read.
        list->collectItems();
        benchmark::DoNotOptimize(list->filtered().data());
        state.PauseTiming();
        // The list is released with the clock stopped, so freeing it does not count as sorting.
        list.reset();
        state.ResumeTiming();
    }
}

void SortByName(benchmark::State& state)
{
    SortInto(state, FileSortType::Name);
}
void SortBySize(benchmark::State& state)
{
    SortInto(state, FileSortType::Size);
}
void SortByDate(benchmark::State& state)
{
    SortInto(state, FileSortType::DateModified);
}

// The iteration counts are fixed, so the library does not search for one by repeating these long
// passes; the memory case runs once.
BENCHMARK(PlainEnumerationWithStatx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildFileItems)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortBySize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortByDate)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
