// The file operations engine against the system's own tools, side by side in one run on one file
// system: one 1 GiB file against cp, and 20,000 files of 4 KiB in 200 folders against cp -r and
// against four cp -r run side by side on a quarter of the folders each; each copy warm (its source
// read into the page cache first) and cold (the page cache dropped first, which needs root: without
// it the "cold" cases say so in their label and are warm; the virtual disk's own cache is primed
// first, see primeDiskCache). Then a move of 10,000 items within one file system (renames), and one
// copy with and without the progress record and its timer. The copy path
// the engine took is reported as a label. The sources are written once per run.

#include "model/operations/FileOperation.h"
#include "model/operations/OperationDecisions.h"
#include "platform/FileRoutines.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/CopyFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr qint64 bigFileSize = qint64(1) << 30;
constexpr int smallFolders = 200;
constexpr int smallFilesPerFolder = 100;
constexpr int smallFileSize = 4096;
constexpr int moveItemCount = 10000;

const QString& root()
{
    static const QString folder = benchFolder(QStringLiteral("file-operations"));
    return folder;
}

QString bigFile()
{
    const QString path = root() + QStringLiteral("/big.bin");
    writePatternFile(path, bigFileSize);
    return path;
}

QString smallTree()
{
    const QString path = root() + QStringLiteral("/small");
    if (!QFileInfo::exists(path)) {
        const QByteArray data(smallFileSize, 's');
        for (int folder = 0; folder < smallFolders; ++folder) {
            const QString sub = path + QStringLiteral("/folder %1").arg(folder);
            QDir().mkpath(sub);
            for (int file = 0; file < smallFilesPerFolder; ++file) {
                QFile out(sub + QStringLiteral("/file %1.txt").arg(file));
                out.open(QIODevice::WriteOnly);
                out.write(data);
            }
        }
    }
    return path;
}

// Writes out dirty pages and drops the clean page cache, so the next read comes from the disk. True
// when the kernel took the request (root only).
bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::write(fd, "1\n", 2) == 2;
    ::close(fd);
    return dropped;
}

// A virtual disk has a cache of its own below this system's: a file read lately comes at the speed
// of memory (1 GiB in about 0.4 s) even with the page cache dropped, one untouched for long at the
// disk's (2-3 s), and which one a cold copy met used to split its times into two groups. Each file is
// read once past the page cache (O_DIRECT) before the drop, so that a cold copy meets the disk's cache
// rather than chance; the speed of that read is reported per run, so that a disk slowed by others'
// work below (which no drop here reaches) shows beside the copy's time.
struct DiskPriming
{
    qint64 bytes = 0;
    qint64 ns = 0;
};

DiskPriming& diskPriming()
{
    static DiskPriming priming;
    return priming;
}

void primeDiskCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return;
    constexpr size_t chunk = 8 << 20;
    void* buffer = nullptr;
    if (::posix_memalign(&buffer, 4096, chunk) == 0) {
        QElapsedTimer clock;
        clock.start();
        ssize_t got;
        while ((got = ::read(fd, buffer, chunk)) > 0)
            diskPriming().bytes += got;
        diskPriming().ns += clock.nsecsElapsed();
        std::free(buffer);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void primeDiskCacheOf(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return primeDiskCache(path);
    QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        primeDiskCache(files.next());
}

// The label of a case: "cold" only where the cache really was dropped.
std::string cacheLabel(bool cold, bool dropped)
{
    if (!cold)
        return "warm";
    return dropped ? "cold (page cache dropped, the virtual disk's cache primed)"
                   : "cold asked, warm (page cache not dropped: not root)";
}

// The speed of the priming reads, beside a cold case's time.
void reportPriming(benchmark::State& state, bool cold)
{
    if (cold && diskPriming().ns > 0)
        state.counters["disk_read_MBps"]
            = double(diskPriming().bytes) / 1e6 / (double(diskPriming().ns) / 1e9);
    diskPriming() = {};
}

// Processor time of this process, or of its ended children, in milliseconds: user, then system.
std::pair<double, double> processorMilliseconds(int who)
{
    struct rusage usage
    {
    };
    ::getrusage(who, &usage);
    const auto ms
        = [](const timeval& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

// Sums the processor time the timed part of each iteration takes, for counters beside the clock: on
// a machine with few processors the copy with less work per file wins.
class ProcessorTime
{
public:
    explicit ProcessorTime(int who)
        : m_who(who)
    { }
    void start() { m_started = processorMilliseconds(m_who); }
    void stop()
    {
        const auto [user, system] = processorMilliseconds(m_who);
        m_user += user - m_started.first;
        m_system += system - m_started.second;
    }
    void report(benchmark::State& state) const
    {
        const double iterations = double(state.iterations());
        state.counters["cpu_ms"] = benchmark::Counter((m_user + m_system) / iterations);
        state.counters["user_ms"] = benchmark::Counter(m_user / iterations);
    }

private:
    int m_who;
    std::pair<double, double> m_started;
    double m_user = 0;
    double m_system = 0;
};

// Puts a source in the state the case asks for; true when a cold start really is cold.
bool prepareSource(const QString& source, bool cold)
{
    if (cold)
        primeDiskCacheOf(source);
    const bool dropped = dropCaches();
    if (!cold)
        warmCache(source);
    return dropped;
}

void copyBigFileEngine(benchmark::State& state)
{
    const QString source = bigFile();
    const QString target = root() + QStringLiteral("/big-engine.bin");
    const bool cold = state.range(0) != 0;
    bool dropped = false;
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        dropped = prepareSource(source, cold);
        state.ResumeTiming();
        engineCopy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target));
    }
    // The method the file routines chose on this file system, for the note (asked once per run).
    static const char* const method = [&] {
        clearItem(target);
        const auto result = FileRoutines::copyItem(source, target);
        const char* names[] = {"clone", "copy_file_range", "read/write"};
        return result.method ? names[int(*result.method)] : "none";
    }();
    state.SetLabel(std::string(method) + ", " + cacheLabel(cold, dropped));
    reportPriming(state, cold);
    state.SetBytesProcessed(state.iterations() * bigFileSize);
    clearItem(target);
}

void copyBigFileCp(benchmark::State& state)
{
    const QString source = bigFile();
    const QString target = root() + QStringLiteral("/big-cp.bin");
    const bool cold = state.range(0) != 0;
    bool dropped = false;
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        dropped = prepareSource(source, cold);
        state.ResumeTiming();
        runCommand({QStringLiteral("cp"), source, target});
    }
    state.SetLabel("cp (reflink=auto), " + cacheLabel(cold, dropped));
    reportPriming(state, cold);
    state.SetBytesProcessed(state.iterations() * bigFileSize);
    clearItem(target);
}

void copySmallFilesEngine(benchmark::State& state)
{
    const QString source = smallTree();
    const QString target = root() + QStringLiteral("/small-engine");
    const bool cold = state.range(0) != 0;
    bool dropped = false;
    ProcessorTime processor(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        dropped = prepareSource(source, cold);
        state.ResumeTiming();
        processor.start();
        engineCopy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target));
        processor.stop();
    }
    processor.report(state);
    state.SetLabel(
        std::to_string(copyWorkerCount({{QUrl::fromLocalFile(source), QUrl::fromLocalFile(target)}}))
        + " workers, " + cacheLabel(cold, dropped));
    reportPriming(state, cold);
    state.SetItemsProcessed(state.iterations() * smallFolders * smallFilesPerFolder);
    clearItem(target);
}

void copySmallFilesCp(benchmark::State& state)
{
    const QString source = smallTree();
    const QString target = root() + QStringLiteral("/small-cp");
    const bool cold = state.range(0) != 0;
    bool dropped = false;
    ProcessorTime processor(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        dropped = prepareSource(source, cold);
        state.ResumeTiming();
        processor.start();
        runCommand({QStringLiteral("cp"), QStringLiteral("-r"), source, target});
        processor.stop();
    }
    processor.report(state);
    state.SetLabel(cacheLabel(cold, dropped));
    reportPriming(state, cold);
    state.SetItemsProcessed(state.iterations() * smallFolders * smallFilesPerFolder);
    clearItem(target);
}

// Four cp -r side by side, each on a quarter of the folders: what a person gets by hand from the
// system's tools with the same parallelism.
void copySmallFilesFourCp(benchmark::State& state)
{
    const QString source = smallTree();
    const QString target = root() + QStringLiteral("/small-4cp");
    const bool cold = state.range(0) != 0;
    bool dropped = false;
    constexpr int processes = 4;
    ProcessorTime processor(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        QDir().mkpath(target);
        dropped = prepareSource(source, cold);
        std::vector<QStringList> commands(processes, QStringList {QStringLiteral("-r")});
        for (int folder = 0; folder < smallFolders; ++folder)
            commands[folder % processes].append(source + QStringLiteral("/folder %1").arg(folder));
        state.ResumeTiming();
        processor.start();
        std::vector<std::unique_ptr<QProcess>> running;
        for (QStringList& arguments : commands) {
            arguments.append(target);
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(QStringLiteral("cp"), arguments);
        }
        for (auto& process : running)
            process->waitForFinished(-1);
        processor.stop();
    }
    processor.report(state);
    state.SetLabel(cacheLabel(cold, dropped));
    reportPriming(state, cold);
    state.SetItemsProcessed(state.iterations() * smallFolders * smallFilesPerFolder);
    clearItem(target);
}

void moveByRenames(benchmark::State& state)
{
    const QString from = root() + QStringLiteral("/move-from");
    const QString to = root() + QStringLiteral("/move-to");
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(from);
        clearItem(to);
        QDir().mkpath(from);
        QDir().mkpath(to);
        PairList pairs;
        for (int i = 0; i < moveItemCount; ++i) {
            const QString name = QStringLiteral("/item %1").arg(i);
            const int fd
                = ::open(QFile::encodeName(from + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ::close(fd);
            pairs.append({QUrl::fromLocalFile(from + name), QUrl::fromLocalFile(to + name)});
        }
        state.ResumeTiming();
        auto operation = FileOperation::create(nullptr);
        QEventLoop loop;
        QObject::connect(operation.get(), &FileOperation::finished, &loop, &QEventLoop::quit);
        operation->move(pairs);
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * moveItemCount);
    clearItem(from);
    clearItem(to);
}

// One tree copied item by item through the engine's copy routine, with its progress accounting
// (counters, in-flight bytes, titles) and quiet, to show what the progress record costs.
void copyTreeThroughEngine(benchmark::State& state, bool quiet)
{
    const QString source = smallTree();
    const QString target = root() + (quiet ? QStringLiteral("/quiet") : QStringLiteral("/with-progress"));
    auto operation = FileOperation::create(nullptr);
    operation->operationProgress().setShowBytes(true);
    for (auto _ : state) {
        state.PauseTiming();
        clearItem(target);
        state.ResumeTiming();
        operation->copyOrMove(
            QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), nullptr, false, quiet);
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations() * smallFolders * smallFilesPerFolder);
    clearItem(target);
}

void copyWithProgress(benchmark::State& state)
{
    copyTreeThroughEngine(state, false);
}

void copyWithoutProgress(benchmark::State& state)
{
    copyTreeThroughEngine(state, true);
}

// The same two copies in pairs, one right after the other and in alternating order, so the machine's
// drift falls on both: the median of the pairs' differences is what the progress record costs.
void progressRecordCost(benchmark::State& state)
{
    const QString source = smallTree();
    auto operation = FileOperation::create(nullptr);
    operation->operationProgress().setShowBytes(true);
    std::vector<double> withRecord;
    std::vector<double> differences;
    int pair = 0;
    for (auto _ : state) {
        double milliseconds[2] = {0, 0};
        for (int step = 0; step < 2; ++step) {
            const bool quiet = (step + pair) % 2 == 0;
            const QString target
                = root() + (quiet ? QStringLiteral("/paired-quiet") : QStringLiteral("/paired-record"));
            clearItem(target);
            const auto start = std::chrono::steady_clock::now();
            operation->copyOrMove(
                QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), nullptr, false, quiet);
            milliseconds[quiet ? 0 : 1]
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            clearItem(target);
        }
        withRecord.push_back(milliseconds[1]);
        differences.push_back((milliseconds[1] - milliseconds[0]) / milliseconds[0] * 100);
        ++pair;
    }
    QCoreApplication::processEvents();
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["with_record_ms"] = median(withRecord);
    state.counters["apart_percent"] = median(differences);
}

} // namespace

// Each case runs once per repetition and the repetitions of all cases are interleaved in a random
// order, so a drift in the machine's load or cache state falls on every case alike; read the medians.
#define ARVENZO_FILE_BENCH(name)                                                                             \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(1)                                                                                      \
        ->Repetitions(7)                                                                                     \
        ->UseRealTime()                                                                                      \
        ->DisplayAggregatesOnly()

// Argument 0: warm; 1: cold.
ARVENZO_FILE_BENCH(copyBigFileEngine)->ArgName("cold")->Arg(0)->Arg(1);
ARVENZO_FILE_BENCH(copyBigFileCp)->ArgName("cold")->Arg(0)->Arg(1);
ARVENZO_FILE_BENCH(copySmallFilesEngine)->ArgName("cold")->Arg(0)->Arg(1);
ARVENZO_FILE_BENCH(copySmallFilesCp)->ArgName("cold")->Arg(0)->Arg(1);
ARVENZO_FILE_BENCH(copySmallFilesFourCp)->ArgName("cold")->Arg(0)->Arg(1);
ARVENZO_FILE_BENCH(moveByRenames);
ARVENZO_FILE_BENCH(copyWithProgress);
ARVENZO_FILE_BENCH(copyWithoutProgress);
BENCHMARK(progressRecordCost)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

int main(int argc, char** argv)
{
    // Interleaving is the default here; a later --benchmark_enable_random_interleaving=false turns it off.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    arguments.push_back(nullptr);
    return runBenchmarks(int(arguments.size()) - 1, arguments.data(), BenchApplication::Gui);
}
