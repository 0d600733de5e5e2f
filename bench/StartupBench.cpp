// Start-up as a user meets it. The release application is started offscreen, on a private session
// bus, with settings, caches and a home folder of its own, on a generated folder of 1,000 files:
// from the process start to its first window shown with the folder's rows listed, beside a minimal
// Qt Widgets program showing an empty window and one showing the window's parts made of Qt's own
// widgets alone (menus, toolbar, sidebar, table, path bar) on the same empty folder. Then, with an instance running, a second start with
// another folder until the running instance shows it. The programs print a monotonic timestamp
// when their window shows (the application with ARVENZO_REPORT_WINDOWS set); 20 runs each, reported
// as mean, median and spread.

#include "SessionBus.h"
#include "app/AppBus.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchPrograms.h"
#include "support/LargeFolder.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int itemCount = 1'000;
constexpr int runs = 20;

qint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void makeFolderOfFiles(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < itemCount; ++i) {
        QFile file(folder + QStringLiteral("/file %1.txt").arg(i, 4, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
}

// The private bus, the generated home folder with its two folders of 1,000 files, and the
// environment every start gets.
struct StartupWorld
{
    StartupWorld()
        : home(benchFolder(QStringLiteral("startup-bench")))
        , first(home + QStringLiteral("/Thousand"))
        , second(home + QStringLiteral("/Another Thousand"))
        , environment(ownHomeEnvironment(home, bus.environment()))
        , watcher(bus.connect())
    {
        makeFolderOfFiles(first);
        makeFolderOfFiles(second);
        environment.insert(QStringLiteral("ARVENZO_REPORT_WINDOWS"), QStringLiteral("1"));
    }

    // No process owns the application's name: the next start is a first start.
    bool waitUntilNameIsFree()
    {
        QElapsedTimer clock;
        clock.start();
        while (watcher.interface()->isServiceRegistered(QLatin1String(AppBus::serviceName)).value()) {
            if (clock.elapsed() > 10'000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    SessionBus bus;
    QString home;
    QString first;
    QString second;
    QProcessEnvironment environment;
    QDBusConnection watcher;
};

// Made on first use, ended before the program exits: its bus daemon and its folders go with it.
std::unique_ptr<StartupWorld>& worldSlot()
{
    static std::unique_ptr<StartupWorld> shared;
    return shared;
}

StartupWorld& world()
{
    if (!worldSlot())
        worldSlot() = std::make_unique<StartupWorld>();
    return *worldSlot();
}

// Reads `process`'s output until it reports a window shown (listing `folder`, when given): the
// timestamp it printed, none when it did not within 30 s or reported a failure.
std::optional<qint64> waitForWindowShown(QProcess& process, QByteArray& output, const QString& folder = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30'000) {
        output += process.readAllStandardOutput();
        qsizetype end;
        while ((end = output.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(output.left(end));
            output.remove(0, end + 1);
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() < 2 || !parts[0].startsWith(QLatin1String("window-")))
                continue;
            if (parts[0] == QLatin1String("window-failed"))
                return std::nullopt;
            // The first frame and first rows are reported too, before the listing ends.
            if (parts[0] != QLatin1String("window-shown"))
                continue;
            if (folder.isEmpty() || line.section(QLatin1Char(' '), 2) == folder)
                return parts[1].toLongLong();
        }
        if (process.state() == QProcess::NotRunning)
            return std::nullopt;
        process.waitForReadyRead(100);
    }
    return std::nullopt;
}

// One start of `program` until its window shows; the seconds it took, none when it failed.
std::optional<double> timeOneStart(
    const QString& program, const QStringList& arguments, const QString& folder)
{
    StartupWorld& w = world();
    if (!w.waitUntilNameIsFree())
        return std::nullopt;
    QProcess process;
    process.setProcessEnvironment(w.environment);
    endWithThisProgram(process);
    QByteArray output;
    const qint64 started = monotonicNanoseconds();
    process.start(program, arguments);
    const std::optional<qint64> shown = waitForWindowShown(process, output, folder);
    stopProgram(process);
    if (!shown)
        return std::nullopt;
    return double(*shown - started) / 1e9;
}

void FirstStartUntilRowsListed(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    for (auto _ : state) {
        const std::optional<double> seconds
            = timeOneStart(QStringLiteral(ARVENZO_BINARY), {world().first}, world().first);
        if (!seconds) {
            skipRepetitions(state, __func__, "the application did not show the folder");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["rows"] = itemCount;
}

const QString& emptyFolder();

// The same first start on an empty folder: what the window itself costs beside the empty window.
void FirstStartOnAnEmptyFolder(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    for (auto _ : state) {
        const std::optional<double> seconds
            = timeOneStart(QStringLiteral(ARVENZO_BINARY), {emptyFolder()}, emptyFolder());
        if (!seconds) {
            skipRepetitions(state, __func__, "the application did not show the folder");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void EmptyQtWidgetsWindow(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    for (auto _ : state) {
        const std::optional<double> seconds = timeOneStart(QStringLiteral(EMPTY_WINDOW_BINARY), {}, {});
        if (!seconds) {
            skipRepetitions(state, __func__, "the empty window program did not show its window");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// Each repetition starts the instance the second starts hand their folder to and stops it when done,
// so that no later case finds the application's name taken.
void SecondStartUntilShownByTheRunningOne(benchmark::State& state)
{
    StartupWorld& w = world();
    if (skippedEarlier(state, __func__))
        return;
    if (!w.waitUntilNameIsFree()) {
        skipRepetitions(state, __func__, "an earlier instance did not end");
        return;
    }
    QProcess running;
    running.setProcessEnvironment(w.environment);
    endWithThisProgram(running);
    QByteArray runningOutput;
    running.start(QStringLiteral(ARVENZO_BINARY), {w.first});
    if (!waitForWindowShown(running, runningOutput, w.first)) {
        stopProgram(running);
        skipRepetitions(state, __func__, "the running instance did not start");
        return;
    }
    for (auto _ : state) {
        QProcess later;
        later.setProcessEnvironment(w.environment);
        endWithThisProgram(later);
        const qint64 started = monotonicNanoseconds();
        later.start(QStringLiteral(ARVENZO_BINARY), {w.second});
        const std::optional<qint64> shown = waitForWindowShown(running, runningOutput, w.second);
        if (!later.waitForFinished(10'000))
            stopProgram(later);
        if (!shown || later.exitCode() != 0) {
            skipRepetitions(state, __func__, "the running instance did not show the second start's folder");
            break;
        }
        state.SetIterationTime(double(*shown - started) / 1e9);
    }
    stopProgram(running);
}

// --- memory per listed item --------------------------------------------------------------------

// The peak resident size of `program` once its window showed `folder` and it has gone quiet (a
// second with at most a tick of processor time every quarter; the values read after the listing
// included); none when it did not show the folder.
std::optional<qint64> peakOnceQuiet(
    const QString& program, const QStringList& arguments, const QString& folder)
{
    StartupWorld& w = world();
    if (!w.waitUntilNameIsFree())
        return std::nullopt;
    QProcess process;
    process.setProcessEnvironment(w.environment);
    endWithThisProgram(process);
    QByteArray output;
    process.start(program, arguments);
    if (!waitForWindowShown(process, output, folder)) {
        stopProgram(process);
        return std::nullopt;
    }
    std::optional<qint64> ticks = processorTicks(process.processId());
    QElapsedTimer clock;
    clock.start();
    for (int quietReads = 0; quietReads < 4 && clock.elapsed() < 30'000;) {
        QThread::msleep(250);
        const std::optional<qint64> now = processorTicks(process.processId());
        quietReads = now && ticks && *now - *ticks <= 1 ? quietReads + 1 : 0;
        ticks = now;
    }
    const std::optional<qint64> peak = peakResidentBytes(process.processId());
    stopProgram(process);
    return peak;
}

const QString& emptyFolder()
{
    static const QString folder = [] {
        const QString path = world().home + QStringLiteral("/Empty");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

void peakBytesPerListedItem(
    benchmark::State& state, const QString& program, bool countArgument, const std::string& key)
{
    if (skippedEarlier(state, key))
        return;
    const QString& large = largeFolder();
    const auto arguments = [&](const QString& folder, int count) {
        QStringList list {folder};
        if (countArgument)
            list.append(QString::number(count));
        return list;
    };
    for (auto _ : state) {
        const std::optional<qint64> empty
            = peakOnceQuiet(program, arguments(emptyFolder(), 0), emptyFolder());
        const std::optional<qint64> listed
            = peakOnceQuiet(program, arguments(large, largeFolderEntryCount), large);
        if (!empty || !listed) {
            skipRepetitions(state, key, "the program did not show the folder");
            break;
        }
        state.counters["peak_empty_MiB"] = double(*empty) / (1024 * 1024);
        state.counters["peak_listed_MiB"] = double(*listed) / (1024 * 1024);
        state.counters["bytes_per_item"] = double(*listed - *empty) / largeFolderEntryCount;
    }
}

// The application in each view (the argument: icons, list, table, gallery), chosen beforehand as a
// user's saved setting does.
void PeakBytesPerListedItem(benchmark::State& state)
{
    const char* const view = applicationViews[state.range(0)];
    const std::optional<QString> settings = writeViewSetting(world().home, view);
    if (!settings) {
        state.SkipWithError("the settings could not be written");
        return;
    }
    peakBytesPerListedItem(state, QStringLiteral(ARVENZO_BINARY), false, std::string(__func__) + "/" + view);
    QFile::remove(*settings);
}

// What a window of the same parts costs a Qt program that builds them of Qt's own widgets, on the
// same empty folder: the start the application's own window is to be held against.
void PlainQtBrowserWindowOnAnEmptyFolder(benchmark::State& state)
{
    if (skippedEarlier(state, __func__))
        return;
    for (auto _ : state) {
        const std::optional<double> seconds
            = timeOneStart(QStringLiteral(PLAIN_BROWSER_BINARY), {emptyFolder()}, {});
        if (!seconds) {
            skipRepetitions(state, __func__, "the plain browser window program did not show its window");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

void Reference_QFileSystemModelPeakBytesPerListedItem(benchmark::State& state)
{
    peakBytesPerListedItem(state, QStringLiteral(FILE_SYSTEM_MODEL_BINARY), true, __func__);
}

BENCHMARK(FirstStartUntilRowsListed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(runs)
    ->ReportAggregatesOnly(true);
BENCHMARK(FirstStartOnAnEmptyFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(runs)
    ->ReportAggregatesOnly(true);
BENCHMARK(EmptyQtWidgetsWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(runs)
    ->ReportAggregatesOnly(true);
BENCHMARK(PlainQtBrowserWindowOnAnEmptyFolder)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(runs)
    ->ReportAggregatesOnly(true);
BENCHMARK(SecondStartUntilShownByTheRunningOne)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(runs)
    ->ReportAggregatesOnly(true);
BENCHMARK(PeakBytesPerListedItem)
    ->ArgName("view")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(Reference_QFileSystemModelPeakBytesPerListedItem)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core, [] { worldSlot().reset(); });
}
