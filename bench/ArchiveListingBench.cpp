// Listing an archive of 20,000 files in 200 folders, step by step for our own zip: the back end's
// reading of the entries, the items with their tree and order (all off the interface thread), and
// what the interface thread does with the result (the visible tree and the outline). Then whole
// listings (entries, tree and order, read in place) beside `bsdtar -tvf` on the same archives: our
// zip, a zip written by `zip -r`, and a tar.gz of the same tree.
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/EntryList.h"
#include "model/archives/SomeArchive.h"
#include "views/archives/ArchiveDataSource.h"
#include "model/utilities/SharedObjects.h"
#include "model/operations/ArchiveCreation.h"
#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int folderCount = 200;
constexpr int filesPerFolder = 100;

const QString& benchRoot()
{
    static const QString root = benchFolder(QStringLiteral("archive-listing-bench"));
    return root;
}

const QString& benchArchive()
{
    static const QString path = [] {
        const QString root = benchRoot();
        const QString items = smallFileTree(root + QStringLiteral("/Project"), folderCount, filesPerFolder, "contents");
        const QString archive = root + QStringLiteral("/Project.zip");
        writeArchive({items}, root, archive, ArchiveFormat::zip, std::nullopt, {});
        const QString work = root + QStringLiteral("/work");
        QDir().mkpath(work);
        workingFolders().set(std::nullopt, localFileURL(work), std::nullopt);
        return archive;
    }();
    return path;
}

// The same tree as a zip written by the `zip` command and as a tar.gz of our own.
const QString& zipCommandArchive()
{
    static const QString path = [] {
        benchArchive();
        const QString archive = benchRoot() + QStringLiteral("/Project by zip.zip");
        QProcess zip;
        zip.setWorkingDirectory(benchRoot());
        zip.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral("Project")});
        zip.waitForFinished(-1);
        return archive;
    }();
    return path;
}

const QString& tarGzArchive()
{
    static const QString path = [] {
        benchArchive();
        const QString archive = benchRoot() + QStringLiteral("/Project.tar.gz");
        writeArchive({benchRoot() + QStringLiteral("/Project")}, benchRoot(), archive, ArchiveFormat::tarGz,
            std::nullopt, {});
        return archive;
    }();
    return path;
}

const QString& archiveOfCase(int index)
{
    switch (index) {
    case 1:
        return zipCommandArchive();
    case 2:
        return tarGzArchive();
    default:
        return benchArchive();
    }
}

const char* archiveLabel(int index)
{
    const char* labels[] = {"zip (ours)", "zip (zip -r)", "tar.gz"};
    return labels[index];
}

QList<SomeArchiveEntry> entriesOf(const QString& path)
{
    const QUrl url = localFileURL(path);
    SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
    return archive.entries();
}

QList<SomeArchiveEntry> benchEntries()
{
    return entriesOf(benchArchive());
}

ArchiveItemList sortedTree(const QList<SomeArchiveEntry>& entries, const QString& path = benchArchive())
{
    const QUrl url = localFileURL(path);
    ArchiveItemList items = archiveItemsOf(url, entries);
    EntryList::buildTree(items, url);
    const ArchiveSortOptions sort {ArchiveSortKey::name, true, true};
    sortArchiveItemsRecursively(items,
        [&sort](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, sort); });
    return items;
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
    ArchiveDataSource model(nullptr);
    for (auto _ : state) {
        model.setItems(EntryList::visibleItems(tree), false);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// A listing of the archive again with the same tree: the outline's rows take the new entries in a
// layout change, not a reset.
void ArchiveRelistSameTree(benchmark::State& state)
{
    const ArchiveItemList tree = sortedTree(benchEntries());
    ArchiveDataSource model(nullptr);
    model.setItems(EntryList::visibleItems(tree), false);
    for (auto _ : state) {
        const ArchiveItemList again = EntryList::visibleItems(tree);
        const bool same = archiveItemTreesMatch(model.items(), again);
        model.setItems(again, same);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The whole listing as the archive browser does it off the interface thread.
void ArchiveWholeListing(benchmark::State& state)
{
    const QString path = archiveOfCase(int(state.range(0)));
    const QUrl url = localFileURL(path);
    for (auto _ : state) {
        SomeArchive archive(archiveFileToRead(url), SomeArchive::AccessMode::read, std::nullopt, url);
        const ArchiveItemList tree = sortedTree(archive.entries(), path);
        if (tree.isEmpty())
            state.SkipWithError("nothing listed");
    }
    state.SetLabel(archiveLabel(int(state.range(0))));
}

void ArchiveBsdtarListing(benchmark::State& state)
{
    const QString path = archiveOfCase(int(state.range(0)));
    for (auto _ : state) {
        QProcess bsdtar;
        bsdtar.setStandardOutputFile(QProcess::nullDevice());
        bsdtar.start(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), path});
        bsdtar.waitForFinished(-1);
        if (bsdtar.exitCode() != 0)
            state.SkipWithError("bsdtar failed");
    }
    state.SetLabel(std::string("bsdtar -tvf, ") + archiveLabel(int(state.range(0))));
}

// Argument: 0 our zip, 1 a zip by `zip -r`, 2 a tar.gz.
BENCHMARK(ArchiveWholeListing)
    ->Unit(benchmark::kMillisecond)
    ->DenseRange(0, 2)
    ->Repetitions(5)
    ->DisplayAggregatesOnly()
    ->UseRealTime();
BENCHMARK(ArchiveBsdtarListing)
    ->Unit(benchmark::kMillisecond)
    ->DenseRange(0, 2)
    ->Repetitions(5)
    ->DisplayAggregatesOnly()
    ->UseRealTime();
BENCHMARK(ArchiveReadEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveItemsTreeAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveApplyOnInterfaceThread)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveRelistSameTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
