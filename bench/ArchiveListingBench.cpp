// Listing a zip archive of 20,000 files in 200 folders, step by step: the private working copy, the
// back end's reading of the entries, the items with their tree and order (all off the interface
// thread), and what the interface thread does with the result (the visible tree and the outline).
#include "archives/ArchiveWorkingCopy.h"
#include "archives/EntryList.h"
#include "archives/SomeArchive.h"
#include "archives/widgets/ArchiveOutlineModel.h"
#include "model/utilities/SharedObjects.h"
#include "operations/ArchiveCreation.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;

const QString& benchArchive()
{
    static const QString path = [] {
        const QString root = benchFolder(QStringLiteral("archive-listing-bench"));
        const QString items = root + QStringLiteral("/Project");
        for (int folder = 0; folder < folderCount; ++folder) {
            const QString dir = items + QStringLiteral("/folder %1").arg(folder);
            QDir().mkpath(dir);
            for (int file = 0; file < filesPerFolder; ++file) {
                QFile out(dir + QStringLiteral("/file %1.txt").arg(file));
                if (out.open(QIODevice::WriteOnly))
                    out.write("contents");
            }
        }
        const QString archive = root + QStringLiteral("/Project.zip");
        writeArchive({items}, root, archive, ArchiveFormat::zip, std::nullopt, {});
        const QString work = root + QStringLiteral("/work");
        QDir().mkpath(work);
        workingFolders().set(std::nullopt, localFileURL(work), std::nullopt);
        return archive;
    }();
    return path;
}

QList<SomeArchiveEntry> benchEntries()
{
    const QUrl url = localFileURL(benchArchive());
    SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
    return archive.entries();
}

ArchiveItemList sortedTree(const QList<SomeArchiveEntry>& entries)
{
    const QUrl url = localFileURL(benchArchive());
    ArchiveItemList items;
    items.reserve(entries.size());
    for (const SomeArchiveEntry& entry : entries)
        items.append(std::make_shared<ArchiveItem>(url, entry));
    EntryList::buildTree(items, url);
    const ArchiveSortOptions sort {ArchiveSortKey::name, true, true};
    sortArchiveItemsRecursively(items,
        [&sort](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, sort); });
    return items;
}

void ArchiveWorkingCopy(benchmark::State& state)
{
    const QUrl url = localFileURL(benchArchive());
    for (auto _ : state)
        withArchiveWorkingCopy(url, [](const QUrl& copy) { benchmark::DoNotOptimize(copy); });
    state.counters["bytes"] = double(QFileInfo(benchArchive()).size());
}

void ArchiveReadEntries(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<SomeArchiveEntry> entries = benchEntries();
        if (entries.size() < folderCount * filesPerFolder)
            state.SkipWithError("entries missing");
    }
    state.counters["entries"] = folderCount * filesPerFolder;
}

void ArchiveItemsTreeAndOrder(benchmark::State& state)
{
    const QList<SomeArchiveEntry> entries = benchEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(sortedTree(entries));
}

// The interface thread's part of a listing: the visible tree and the outline's rows.
void ArchiveApplyOnInterfaceThread(benchmark::State& state)
{
    const ArchiveItemList tree = sortedTree(benchEntries());
    ArchiveOutlineModel model;
    for (auto _ : state) {
        model.setItems(EntryList::visibleItems(tree));
        benchmark::DoNotOptimize(model.rowCount());
    }
}

BENCHMARK(ArchiveWorkingCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveReadEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveItemsTreeAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveApplyOnInterfaceThread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
