// Reading a folder of 100,000 files: our batched getdents64 enumeration against QDirIterator and
// std::filesystem::directory_iterator, each with and without the size and modification time of
// every entry (one stat per entry, never following links).

#include "platform/FileSystem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int fileCount = 100000;

// Returned by reference because main assigns the path through it; until then it is empty, so the
// assignment has to come before the benchmarks run.
QString& folder()
{
    static QString path;
    return path;
}

bool makeFiles(const QString& path)
{
    // The folder is encoded once, with its slash, and each name is appended as bytes.
    const QByteArray base = QFile::encodeName(path) + '/';
    for (int i = 0; i < fileCount; ++i) {
        // Names of varied lengths, as in a real folder.
        const QByteArray name = base + "document " + QByteArray::number(i) + QByteArray(i % 24, 'x') + ".txt";
        // O_EXCL refuses a name that is already there, so success means that this call made all
        // the files itself. The first failure ends the loop and main then gives up.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Guards every case: a reader that misses entries or returns extra ones is reported as an error
// rather than as a good time.
void checkCount(benchmark::State& state, int64_t count)
{
    if (count != fileCount)
        state.SkipWithError("wrong number of entries");
}

void finish(benchmark::State& state)
{
    // Turns the time into entries per second, with 100,000 entries for each pass over the folder.
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void DirectoryEnumerator_names(benchmark::State& state)
{
    for (auto _ : state) {
        DirectoryEnumerator enumerator(folder());
        int64_t count = 0;
        // An empty batch marks the end, so the next batch is fetched in the loop's step and tested
        // before it is used.
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch)
                count += entry.type == DirectoryEntryType::Regular;
        }
        checkCount(state, count);
    }
    finish(state);
}

void DirectoryEnumerator_stat(benchmark::State& state)
{
    for (auto _ : state) {
        DirectoryEnumerator enumerator(folder(), DirectoryEnumerator::Option::StatEntries);
        int64_t count = 0;
        uint64_t bytes = 0;
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch) {
                // An entry without attributes adds nothing to the count, so a single failed stat
                // makes the total 99,999 and checkCount reports it.
                if (entry.attributes) {
                    count += entry.attributes->isRegularFile();
                    // Size and time go into one sum handed to DoNotOptimize, so that the compiler
                    // cannot drop the reading of either. The sum itself has no meaning.
                    bytes += entry.attributes->size
                        + uint64_t(entry.attributes->modified.time_since_epoch().count());
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
        checkCount(state, count);
    }
    finish(state);
}

// Without NoDotAndDotDot the iterator would also return "." and "..", and the names case would
// count 100,002 entries. Hidden and System keep the filter from leaving out other entries.
constexpr QDir::Filters everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

void QDirIterator_names(benchmark::State& state)
{
    for (auto _ : state) {
        QDirIterator iterator(folder(), everything);
        int64_t count = 0;
        while (iterator.hasNext()) {
            iterator.next();
            // An entry's name is not empty, so this adds 1 each time; the test is there to have
            // the name made and used, as in the other names cases.
            count += !iterator.fileName().isEmpty();
        }
        checkCount(state, count);
    }
    finish(state);
}

void QDirIterator_stat(benchmark::State& state)
{
    for (auto _ : state) {
        QDirIterator iterator(folder(), everything);
        int64_t count = 0;
        qint64 bytes = 0;
        while (iterator.hasNext()) {
            iterator.next();
            // Asking for the size and the time makes QFileInfo fetch the metadata, which the names
            // case does without.
            const QFileInfo info = iterator.fileInfo();
            bytes += info.size() + info.lastModified().toMSecsSinceEpoch();
            count += info.isFile();
        }
        benchmark::DoNotOptimize(bytes);
        checkCount(state, count);
    }
    finish(state);
}

void StdFilesystem_names(benchmark::State& state)
{
    // Converted before the loop, so the change from QString to a native path is not timed.
    const std::filesystem::path path(QFile::encodeName(folder()).toStdString());
    for (auto _ : state) {
        int64_t count = 0;
        // directory_iterator skips "." and ".." by itself, so no filter is needed to reach the
        // same count.
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path))
            count += !entry.path().filename().empty();
        checkCount(state, count);
    }
    finish(state);
}

void StdFilesystem_stat(benchmark::State& state)
{
    // std::filesystem has no call that gives size and time in one stat without following links.
    const std::filesystem::path path(QFile::encodeName(folder()).toStdString());
    for (auto _ : state) {
        int64_t count = 0;
        uint64_t bytes = 0;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path)) {
            struct stat info;
            // Only an entry whose lstat succeeds is counted, so a failure shows up in checkCount
            // here too.
            if (::lstat(entry.path().c_str(), &info) == 0) {
                count += S_ISREG(info.st_mode);
                bytes += uint64_t(info.st_size) + uint64_t(info.st_mtim.tv_sec);
            }
        }
        benchmark::DoNotOptimize(bytes);
        checkCount(state, count);
    }
    finish(state);
}

} // namespace

// Registered in two groups, names first and then stat, so that rows to be compared stand next to
// each other in the output.
BENCHMARK(DirectoryEnumerator_names)->Unit(benchmark::kMillisecond);
BENCHMARK(QDirIterator_names)->Unit(benchmark::kMillisecond);
BENCHMARK(StdFilesystem_names)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectoryEnumerator_stat)->Unit(benchmark::kMillisecond);
BENCHMARK(QDirIterator_stat)->Unit(benchmark::kMillisecond);
BENCHMARK(StdFilesystem_stat)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The folder is made once for every benchmark and removed with everything in it at exit.
    folder() = benchFolder(QStringLiteral("enumeration-bench"));
    // A partly filled folder would fail the count in every case, so the program stops here with an
    // error.
    if (!makeFiles(folder())) {
        std::fprintf(stderr, "EnumerationBench: cannot make the test folder %s\n", qPrintable(folder()));
        return 1;
    }
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
