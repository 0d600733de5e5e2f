// A folder of 1,000,000 entries as a user meets it: the release application started as a whole
// process, offscreen, on a private session bus with a home folder of its own, on a generated folder
// of a million entries (one in fifty a folder, the files of a dozen kinds). Reported: when its window
// first painted, when it painted the folder's first rows, when it listed the whole folder, its peak
// resident size once quiet, and the longest turn of its interface thread between its first frame and
// the complete listing (the program prints every turn over 16 ms, ARVENZO_REPORT_TURNS), with the
// thread's own processor time in it and how often it waited or was preempted meanwhile; beside it,
// in the same repetition, `find -printf` with each entry's type, size and modification time, the
// complete listing as a share of find's time. Then, on a start of its own, Page Down held from the
// top of the listing to its bottom (ARVENZO_HOLD_PAGE_DOWN), with the longest turn meanwhile.
// The folder is made on the file system of the current folder (or $ARVENZO_BENCH_TMP), never tmpfs
// where /tmp is one, and removed at exit.

#include "SessionBus.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int entryCount = 1'000'000;
constexpr qint64 longTurnNs = 16'000'000;

qint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The entries of `folder`, as the large folder of the other benchmarks has them, a hundred times over:
// names made by a stride through the counts, a dozen extensions, one in three files not empty.
void makeMillionEntries(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const char* extensions[]
        = {".txt", ".jpg", ".pdf", ".mp3", ".png", ".tar.gz", ".cpp", "", ".mp4", ".json", ".blend", ".psd"};
    for (int i = 0; i < entryCount; ++i) {
        const QByteArray name = QByteArray(i % 10 == 0 ? "Report " : "file")
            + QByteArray::number(qint64(i) * 7919 % entryCount);
        if (i % 50 == 0) {
            ::mkdirat(fd, name.constData(), 0755);
            continue;
        }
        const int file = ::openat(fd, (name + extensions[i % std::size(extensions)]).constData(),
            O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0)
            continue;
        if (i % 3 == 0)
            (void)!::ftruncate(file, off_t(i % 200'000));
        ::close(file);
    }
    ::close(fd);
}

struct MillionWorld
{
    MillionWorld()
        : home(benchFolder(QStringLiteral("million-files-bench")))
        , folder(home + QStringLiteral("/Million"))
        , environment(ownHomeEnvironment(home, bus.environment()))
    {
        QDir().mkpath(folder);
        makeMillionEntries(folder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ARVENZO_REPORT_WINDOWS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ARVENZO_REPORT_TURNS"), QString::number(longTurnNs / 1'000'000));
    }

    SessionBus bus;
    QString home;
    QString folder;
    QProcessEnvironment environment;
};

std::unique_ptr<MillionWorld>& worldSlot()
{
    static std::unique_ptr<MillionWorld> shared;
    return shared;
}

MillionWorld& world()
{
    if (!worldSlot())
        worldSlot() = std::make_unique<MillionWorld>();
    return *worldSlot();
}

// What the program printed: the first time of each report, and its long turns.
struct Reports
{
    // A long turn of the interface thread: when it began and how long it took, how much of it the
    // thread spent on a processor, and how often it waited or had its processor taken meanwhile.
    struct Turn
    {
        qint64 start = 0;
        qint64 length = 0;
        qint64 processor = 0;
        qint64 waits = 0;
        qint64 preemptions = 0;
    };
    std::map<std::string, qint64> first;
    std::map<std::string, qint64> number;
    std::vector<Turn> turns;
    bool failed = false;

    struct Longest
    {
        Turn turn;
        int count = 0; // over 16 ms
    };
    // The longest turn that began between `from` and `to`, and how many were over 16 ms.
    Longest longestTurnBetween(qint64 from, qint64 to) const
    {
        Longest longest;
        for (const Turn& turn : turns) {
            if (turn.start + turn.length < from || turn.start > to)
                continue;
            if (turn.length > longest.turn.length)
                longest.turn = turn;
            longest.count += turn.length > longTurnNs;
        }
        return longest;
    }
};

// The counters of the longest turn, named after `what`: its length, its own processor time, and its
// waits and preemptions, which tell a turn kept from its processor from one at work.
void countLongestTurn(benchmark::State& state, const std::string& what, const Reports::Longest& longest)
{
    state.counters[what + "_longest_turn_ms"] = double(longest.turn.length) / 1e6;
    state.counters[what + "_longest_turn_processor_ms"] = double(longest.turn.processor) / 1e6;
    state.counters[what + "_longest_turn_waits"] = double(longest.turn.waits);
    state.counters[what + "_longest_turn_preemptions"] = double(longest.turn.preemptions);
    state.counters[what + "_turns_over_16ms"] = longest.count;
}

// Reads `process`'s lines into `reports` until `until` was printed (true), it failed, ended, or
// `timeoutMs` passed.
bool readUntil(
    QProcess& process, QByteArray& output, Reports& reports, const std::string& until, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        output += process.readAllStandardOutput();
        qsizetype end;
        while ((end = output.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = output.left(end).split(' ');
            output.remove(0, end + 1);
            if (parts.size() < 2)
                continue;
            const std::string word = parts[0].toStdString();
            if (word == "turn" && parts.size() >= 3) {
                Reports::Turn turn {parts[1].toLongLong(), parts[2].toLongLong()};
                if (parts.size() >= 6) {
                    turn.processor = parts[3].toLongLong();
                    turn.waits = parts[4].toLongLong();
                    turn.preemptions = parts[5].toLongLong();
                }
                reports.turns.push_back(turn);
                continue;
            }
            if (word == "window-failed")
                reports.failed = true;
            reports.first.try_emplace(word, parts[1].toLongLong());
            if (parts.size() >= 3)
                reports.number.try_emplace(word, parts[2].toLongLong());
        }
        if (reports.failed)
            return false;
        if (reports.first.count(until))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(20);
    }
    return false;
}

// Waits until `process` has used at most a tick of processor time in each of four quarters of a second.
void waitUntilQuiet(QProcess& process, QByteArray& output, Reports& reports)
{
    std::optional<qint64> ticks = processorTicks(process.processId());
    QElapsedTimer clock;
    clock.start();
    for (int quietReads = 0; quietReads < 4 && clock.elapsed() < 30'000;) {
        readUntil(process, output, reports, "never", 250);
        const std::optional<qint64> now = processorTicks(process.processId());
        quietReads = now && ticks && *now - *ticks <= 1 ? quietReads + 1 : 0;
        ticks = now;
    }
}

// `find -printf` over the folder, what a listing shows of each entry; its seconds, none when it failed.
std::optional<double> timeFind(const QString& folder)
{
    QProcess find;
    endWithThisProgram(find);
    find.setStandardOutputFile(QProcess::nullDevice());
    const qint64 started = monotonicNanoseconds();
    find.start(
        QStringLiteral("find"), {folder, QStringLiteral("-printf"), QStringLiteral("%y %s %T@ %p\\n")});
    if (!find.waitForFinished(120'000) || find.exitCode() != 0) {
        stopProgram(find);
        return std::nullopt;
    }
    return double(monotonicNanoseconds() - started) / 1e9;
}

void MillionEntries(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    MillionWorld& w = world();
    for (auto _ : state) {
        const std::optional<double> find = timeFind(w.folder);
        QProcess process;
        process.setProcessEnvironment(w.environment);
        endWithThisProgram(process);
        QByteArray output;
        Reports reports;
        const qint64 started = monotonicNanoseconds();
        process.start(QStringLiteral(ARVENZO_BINARY), {w.folder});
        const bool listed = readUntil(process, output, reports, "window-shown", 60'000);
        if (!find || !listed || !reports.first.count("window-painted")
            || !reports.first.count("window-rows")) {
            stopProgram(process);
            skipRepetitions(
                state, __func__, !find ? "find failed" : "the application did not list the folder");
            break;
        }
        waitUntilQuiet(process, output, reports);
        const std::optional<qint64> peak = peakResidentBytes(process.processId());
        stopProgram(process);
        const double listedSeconds = double(reports.first["window-shown"] - started) / 1e9;
        state.SetIterationTime(listedSeconds);
        state.counters["window_ms"] = double(reports.first["window-painted"] - started) / 1e6;
        state.counters["first_rows_ms"] = double(reports.first["window-rows"] - started) / 1e6;
        state.counters["listed_ms"] = listedSeconds * 1e3;
        state.counters["find_ms"] = *find * 1e3;
        state.counters["listed_to_find"] = listedSeconds / *find;
        state.counters["peak_MB"] = double(peak.value_or(0)) / 1e6;
        countLongestTurn(state, "loading",
            reports.longestTurnBetween(reports.first["window-painted"], reports.first["window-shown"]));
    }
}

void PageDownHeldToTheBottom(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    MillionWorld& w = world();
    for (auto _ : state) {
        QProcessEnvironment environment = w.environment;
        environment.insert(QStringLiteral("ARVENZO_HOLD_PAGE_DOWN"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        endWithThisProgram(process);
        QByteArray output;
        Reports reports;
        process.start(QStringLiteral(ARVENZO_BINARY), {w.folder});
        const bool scrolled = readUntil(process, output, reports, "scroll-end", 900'000);
        const std::optional<qint64> peak = peakResidentBytes(process.processId());
        stopProgram(process);
        if (!scrolled || !reports.first.count("scroll-start")) {
            skipRepetitions(state, __func__, "the application did not scroll to the bottom");
            break;
        }
        const qint64 from = reports.first["scroll-start"];
        const qint64 to = reports.first["scroll-end"];
        state.SetIterationTime(double(to - from) / 1e9);
        state.counters["rows"] = double(reports.number["scroll-start"]);
        state.counters["pages"] = double(reports.number["scroll-end"]);
        countLongestTurn(state, "scroll", reports.longestTurnBetween(from, to));
        state.counters["peak_MB"] = double(peak.value_or(0)) / 1e6;
    }
}

BENCHMARK(MillionEntries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
BENCHMARK(PageDownHeldToTheBottom)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core, [] { worldSlot().reset(); });
}
