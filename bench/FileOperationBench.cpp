// The file operations engine against the system's own tools, side by side in one run on one file
// system: one 1 GiB file against cp, and 20,000 files of 4 KiB in 200 folders against cp -r and
// against four cp -r run side by side on a quarter of the folders each; each copy warm (its source
// read into the page cache first) and cold (the source's pages evicted first, see prepareSource; the
// virtual disk's own cache is primed first, see primeDiskCache), each on a settled cache (see
// settleWriteback). Then a move of 10,000 items within one file system (renames), and one
// copy with and without the progress record and its timer. The copy path
// the engine took is reported as a label. The sources are written once per run.

#include "model/operations/CopyMoveWork.h"
#include "model/operations/FileOperation.h"
#include "model/operations/OperationDecisions.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"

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
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// A virtual disk has a cache of its own below this system's: a file read lately comes at the speed
// of memory (1 GiB in about 0.4 s) even out of the page cache, one untouched for long at the
// disk's (2-3 s), and which one a cold copy met used to split its times into two groups. Each file is
// read once past the page cache (O_DIRECT) before its eviction, so that a cold copy meets the disk's cache
// rather than chance; the speed of that read is reported per run, so that a disk slowed by others'
// work below (which no eviction here reaches) shows beside the copy's time.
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

void primeFile(const QString& path, std::atomic<qint64>& bytes)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return;
    constexpr size_t chunk = 4 << 20;
    // One aligned buffer per thread: a map of its own per small file cost more than the read.
    thread_local std::unique_ptr<void, decltype(&std::free)> buffer(nullptr, &std::free);
    if (!buffer) {
        void* made = nullptr;
        if (::posix_memalign(&made, 4096, chunk) == 0)
            buffer.reset(made);
    }
    if (buffer) {
        ssize_t got;
        while ((got = ::read(fd, buffer.get(), chunk)) > 0)
            bytes += got;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Each file of `path`, or `path` itself when it is a file.
template <typename Each> void forEachFile(const QString& path, Each each)
{
    if (!QFileInfo(path).isDir())
        return each(path);
    QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        each(files.next());
}

// The files of `path` read past the page cache, many at once: one by one, 20,000 small files waited
// a minute per run on the disk's latency.
void primeDiskCache(const QString& path)
{
    QStringList files;
    forEachFile(path, [&](const QString& file) { files.append(file); });
    std::atomic<qint64> bytes = 0;
    QElapsedTimer clock;
    clock.start();
    QThreadPool pool;
    pool.setMaxThreadCount(16);
    QtConcurrent::blockingMap(&pool, files, [&](const QString& file) { primeFile(file, bytes); });
    diskPriming().bytes += bytes;
    diskPriming().ns += clock.nsecsElapsed();
}

// Drops a file's clean pages from the page cache (POSIX_FADV_DONTNEED), which needs no root.
void evictFile(const QString& path)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The source's bytes in the page cache, as mincore tells them: what "cold" has to bring to zero.
qint64 cachedBytesOfFile(const QString& path)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const qint64 size = QFileInfo(path).size();
    qint64 cached = 0;
    if (size > 0) {
        if (void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0); map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> resident(size_t((size + page - 1) / page));
            if (::mincore(map, size_t(size), resident.data()) == 0)
                cached = qint64(std::count_if(resident.begin(), resident.end(), [](unsigned char r) {
                    return r & 1;
                })) * page;
            ::munmap(map, size_t(size));
        }
    }
    ::close(fd);
    return std::min(cached, size);
}

// Dirty and Writeback of /proc/meminfo, in bytes: memory still to reach the disk.
qint64 unwrittenBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    qint64 kilobytes = 0;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("Dirty:") || line.startsWith("Writeback:"))
            kilobytes += line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    }
    return kilobytes * 1024;
}

// A copy that starts while much is still to be written (the last case's copy, another program's
// files) is held back by the kernel's writeback throttling; one that starts on a settled cache is
// not. Waits, up to ten seconds, until less than 32 MiB is left to write.
void settleWriteback()
{
    QElapsedTimer clock;
    clock.start();
    while (unwrittenBytes() > (qint64(32) << 20) && clock.elapsed() < 10'000) {
        ::sync();
        QThread::msleep(20);
    }
}

// What a case started with, reported beside its time (each repetition is one row with
// --benchmark_display_aggregates_only=false): the source's bytes in the page cache and what was
// still to be written, so that a slow repetition tells whether it met another state.
struct StartState
{
    qint64 sourceCached = 0;
    qint64 unwritten = 0;
};

// The label of a case: "cold" only where the source really left the page cache.
std::string cacheLabel(bool cold, const StartState& start)
{
    if (!cold)
        return "warm";
    if (start.sourceCached > 0)
        return "cold asked, source partly cached";
    return "cold (source evicted, the virtual disk's cache primed)";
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

// Puts a source in the state the case asks for on a settled cache, with the last copy's target
// removed. The time measured after it is what the user waits for, the progress window closing: the
// copy's data may still be on its way to the disk then, and the time until it is there is reported
// apart (see reportToDisk).
//
// This machine's memory balloon reports free memory to the host, which takes it back a few seconds
// later; a page used again after that is faulted in by the host, and the guest counts that as the
// copying task's processor time. A cold cp right after its source and the last target left the cache
// took 0.3-0.4 s, one started 6 s later 2-3 s, nearly every time each way. So the last target goes
// and the source leaves the cache last, right before the copy, as on a machine with its memory at
// hand. Only the source leaves: dropping the whole page cache had every other program read its files
// again during the copy.
StartState prepareSource(const QString& source, const QString& target, bool cold)
{
    StartState start;
    ::sync();
    if (cold)
        primeDiskCache(source);
    else
        warmCache(source);
    settleWriteback();
    clearItem(target);
    if (cold)
        forEachFile(source, evictFile);
    forEachFile(source, [&](const QString& file) { start.sourceCached += cachedBytesOfFile(file); });
    start.unwritten = unwrittenBytes();
    return start;
}

void reportStart(benchmark::State& state, const StartState& start)
{
    state.counters["source_cached_MB"] = double(start.sourceCached) / 1e6;
    state.counters["unwritten_before_MB"] = double(start.unwritten) / 1e6;
}

// What the whole system waited for and read while a copy ran: the stall totals of the kernel's
// pressure counts (any task, this run's or another's, held back for the disk or for memory) and the
// pages read in. A cold 1 GiB copy took either about 0.4 s or 2-3 s, ours and cp's alike, with the
// source out of the cache and nothing left to write at the start both times; these tell the slow
// repetitions' cause apart.
struct SystemCounters
{
    double ioStallMs = 0;
    double memoryStallMs = 0;
    double readMB = 0;
    // This process's and its ended children's processor time (the engine's workers, cp).
    double processorMs = 0;
};

double stallMsOf(const QString& path)
{
    QFile pressure(path);
    if (!pressure.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray some = pressure.readLine();
    const qsizetype total = some.indexOf("total=");
    return total < 0 ? 0 : double(some.mid(total + 6).trimmed().toLongLong()) / 1e3;
}

std::pair<double, double> processorMilliseconds(int who);

SystemCounters systemCounters()
{
    SystemCounters counters;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        const auto [user, system] = processorMilliseconds(who);
        counters.processorMs += user + system;
    }
    counters.ioStallMs = stallMsOf(QStringLiteral("/proc/pressure/io"));
    counters.memoryStallMs = stallMsOf(QStringLiteral("/proc/pressure/memory"));
    QFile vmstat(QStringLiteral("/proc/vmstat"));
    if (vmstat.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : vmstat.readAll().split('\n')) {
            if (line.startsWith("pgpgin "))
                counters.readMB = double(line.mid(7).toLongLong()) / 1024;
        }
    }
    return counters;
}

// The repetitions of each big copy, kept for the groups printed at the end of the run.
struct Repetition
{
    double ms = 0;
    SystemCounters during;
    double onDiskMs = 0;
};

std::map<std::string, std::vector<Repetition>>& repetitions()
{
    static std::map<std::string, std::vector<Repetition>> all;
    return all;
}

// Untimed, after the copy: what the system did during it, and how long the copy's data still took to
// reach the disk.
void reportToDisk(benchmark::State& state, const std::string& name, const SystemCounters& before,
    const QElapsedTimer& copyClock)
{
    const double ms = double(copyClock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    const SystemCounters after = systemCounters();
    Repetition repetition {ms,
        {after.ioStallMs - before.ioStallMs, after.memoryStallMs - before.memoryStallMs,
            after.readMB - before.readMB, after.processorMs - before.processorMs}};
    QElapsedTimer clock;
    clock.start();
    ::sync();
    repetition.onDiskMs = double(clock.nsecsElapsed()) / 1e6;
    state.counters["then_on_disk_ms"] = repetition.onDiskMs;
    state.counters["io_stall_ms"] = repetition.during.ioStallMs;
    state.counters["memory_stall_ms"] = repetition.during.memoryStallMs;
    state.counters["read_in_MB"] = repetition.during.readMB;
    state.counters["processor_ms"] = repetition.during.processorMs;
    repetitions()[name].push_back(repetition);
    state.ResumeTiming();
}

// The repetitions of each big copy in two groups, apart from the fastest at 1.6 times its time:
// how many fell in each, their median time and what the system did during them.
void printCopyGroups()
{
    for (const auto& [name, runs] : repetitions()) {
        if (runs.empty())
            continue;
        double fastest = runs.front().ms;
        for (const Repetition& run : runs)
            fastest = std::min(fastest, run.ms);
        for (const bool slow : {false, true}) {
            std::vector<double> ms, io, memory, read, processor, onDisk;
            for (const Repetition& run : runs) {
                if ((run.ms > 1.6 * fastest) != slow)
                    continue;
                ms.push_back(run.ms);
                io.push_back(run.during.ioStallMs);
                memory.push_back(run.during.memoryStallMs);
                read.push_back(run.during.readMB);
                processor.push_back(run.during.processorMs);
                onDisk.push_back(run.onDiskMs);
            }
            if (ms.empty())
                continue;
            std::printf("%s %s: %zu of %zu, median %.0f ms, io stall %.0f ms, memory stall %.0f ms, "
                        "read in %.0f MB, processor %.0f ms, then on disk %.0f ms\n",
                name.c_str(), slow ? "slow" : "fast", ms.size(), runs.size(), medianOf(ms), medianOf(io),
                medianOf(memory), medianOf(read), medianOf(processor), medianOf(onDisk));
        }
        std::printf("%s in order:", name.c_str());
        for (const Repetition& run : runs)
            std::printf(" %.0f", run.ms);
        std::printf(" ms\n");
    }
}

void copyBigFileEngine(benchmark::State& state)
{
    const QString source = bigFile();
    const QString target = root() + QStringLiteral("/big-engine.bin");
    const bool cold = state.range(0) != 0;
    StartState start;
    for (auto _ : state) {
        state.PauseTiming();
        start = prepareSource(source, target, cold);
        const SystemCounters before = systemCounters();
        QElapsedTimer copyClock;
        copyClock.start();
        state.ResumeTiming();
        engineCopy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target));
        reportToDisk(state, cold ? "engine, cold" : "engine, warm", before, copyClock);
    }
    reportStart(state, start);
    // The method the file routines chose on this file system, for the note (asked once per run).
    static const char* const method = [&] {
        clearItem(target);
        const auto result = FileRoutines::copyItem(source, target);
        const char* names[] = {"clone", "copy_file_range", "read/write"};
        return result.method ? names[int(*result.method)] : "none";
    }();
    state.SetLabel(std::string(method) + ", " + cacheLabel(cold, start));
    reportPriming(state, cold);
    state.SetBytesProcessed(state.iterations() * bigFileSize);
    clearItem(target);
}

void copyBigFileCp(benchmark::State& state)
{
    const QString source = bigFile();
    const QString target = root() + QStringLiteral("/big-cp.bin");
    const bool cold = state.range(0) != 0;
    StartState start;
    for (auto _ : state) {
        state.PauseTiming();
        start = prepareSource(source, target, cold);
        const SystemCounters before = systemCounters();
        QElapsedTimer copyClock;
        copyClock.start();
        state.ResumeTiming();
        runCommand({QStringLiteral("cp"), source, target});
        reportToDisk(state, cold ? "cp, cold" : "cp, warm", before, copyClock);
    }
    reportStart(state, start);
    state.SetLabel("cp (reflink=auto), " + cacheLabel(cold, start));
    reportPriming(state, cold);
    state.SetBytesProcessed(state.iterations() * bigFileSize);
    clearItem(target);
}

void copySmallFilesEngine(benchmark::State& state)
{
    const QString source = smallTree();
    const QString target = root() + QStringLiteral("/small-engine");
    const bool cold = state.range(0) != 0;
    StartState start;
    ProcessorTime processor(RUSAGE_SELF);
    for (auto _ : state) {
        state.PauseTiming();
        start = prepareSource(source, target, cold);
        state.ResumeTiming();
        processor.start();
        engineCopy(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target));
        processor.stop();
    }
    processor.report(state);
    reportStart(state, start);
    state.SetLabel(
        std::to_string(copyWorkerCount({{QUrl::fromLocalFile(source), QUrl::fromLocalFile(target)}}))
        + " workers, " + cacheLabel(cold, start));
    reportPriming(state, cold);
    state.SetItemsProcessed(state.iterations() * smallFolders * smallFilesPerFolder);
    clearItem(target);
}

void copySmallFilesCp(benchmark::State& state)
{
    const QString source = smallTree();
    const QString target = root() + QStringLiteral("/small-cp");
    const bool cold = state.range(0) != 0;
    StartState start;
    ProcessorTime processor(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        start = prepareSource(source, target, cold);
        state.ResumeTiming();
        processor.start();
        runCommand({QStringLiteral("cp"), QStringLiteral("-r"), source, target});
        processor.stop();
    }
    processor.report(state);
    reportStart(state, start);
    state.SetLabel(cacheLabel(cold, start));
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
    StartState start;
    constexpr int processes = 4;
    ProcessorTime processor(RUSAGE_CHILDREN);
    for (auto _ : state) {
        state.PauseTiming();
        start = prepareSource(source, target, cold);
        QDir().mkpath(target);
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
    reportStart(state, start);
    state.SetLabel(cacheLabel(cold, start));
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
                = ::open(encodedFileName(from + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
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
        CopyMoveWork(*operation)
            .copyOrMove(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), nullptr, false, quiet);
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
            CopyMoveWork(*operation)
                .copyOrMove(QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), nullptr, false, quiet);
            milliseconds[quiet ? 0 : 1]
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            clearItem(target);
        }
        withRecord.push_back(milliseconds[1]);
        differences.push_back((milliseconds[1] - milliseconds[0]) / milliseconds[0] * 100);
        ++pair;
    }
    QCoreApplication::processEvents();
    state.counters["with_record_ms"] = medianOf(withRecord);
    state.counters["apart_percent"] = medianOf(differences);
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
    return runBenchmarks(int(arguments.size()) - 1, arguments.data(), BenchApplication::Gui, printCopyGroups);
}
