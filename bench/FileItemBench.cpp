// Building items for a folder of 100,000 files and sorting them, against a plain batched
// enumeration with statx of the same folder.
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/FileResourceValues.h"
#include "model/files/SortOrder.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int fileCount = 100'000;

// The generated folder, made once per run on a disk file system (not tmpfs) and removed at exit.
const QString& folder()
{
    static const QString path = [] {
        const QString base = qEnvironmentVariable("ARVENZO_BENCH_TMP", QDir::currentPath());
        const QString dir = base + QStringLiteral("/file-item-bench");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const char* extensions[] = {".txt", ".jpg", ".pdf", ".mp3", ".png", ".tar.gz", ".cpp", ""};
        const QByteArray prefix = QFile::encodeName(dir) + "/";
        for (int i = 0; i < fileCount; ++i) {
            const QByteArray name = prefix + (i % 10 == 0 ? "Report " : "file")
                + QByteArray::number(i * 7919 % fileCount) + extensions[i % 8];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                if (i % 3 == 0)
                    (void)!::write(fd, "some bytes", size_t(i % 10));
                ::close(fd);
            }
        }
        std::atexit([] { QDir(path).removeRecursively(); });
        return dir;
    }();
    return path;
}

QList<FileItemPtr> buildItems()
{
    DirectoryEnumerator enumerator(folder(), DirectoryEnumerator::Option::StatEntries);
    const QSet<QString> hidden = hiddenNamesOfFolder(folder());
    FileItem::Options options;
    options.settings = FileItemSettings {};
    QList<FileItemPtr> items;
    items.reserve(fileCount);
    const QString prefix = folder() + u'/';
    for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
        for (const DirectoryEntry& entry : batch) {
            if (!entry.attributes)
                continue;
            const QString name = entry.fileName();
            const QString path = prefix + name;
            const FileResourceValues values
                = fileResourceValues(path, name, *entry.attributes, hidden.contains(name));
            options.resourceValues = &values;
            items.append(FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options));
        }
    }
    return items;
}

void PlainEnumerationWithStatx(benchmark::State& state)
{
    folder();
    for (auto _ : state) {
        DirectoryEnumerator enumerator(folder(), DirectoryEnumerator::Option::StatEntries);
        size_t count = 0;
        uint64_t bytes = 0;
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch) {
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
    folder();
    for (auto _ : state) {
        const QList<FileItemPtr> items = buildItems();
        benchmark::DoNotOptimize(items.data());
        state.counters["items"] = double(items.size());
    }
}

void MemoryPerItem(benchmark::State& state)
{
    folder();
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        const QList<FileItemPtr> items = buildItems();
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
    static const QList<FileItemPtr> items = buildItems();
    SortOptions options;
    options.sorting = sorting;
    options.foldersFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_shared<FileList>();
        list->data = items;
        state.ResumeTiming();
        sortFileItems(list->data, options);
        list->collectItems();
        benchmark::DoNotOptimize(list->filtered.data());
        state.PauseTiming();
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

BENCHMARK(PlainEnumerationWithStatx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildFileItems)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortByName)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortBySize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SortByDate)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
