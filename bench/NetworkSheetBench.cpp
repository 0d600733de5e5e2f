// The connect sheet opening while one mounted share hangs: a guest share of a Samba server of our
// own, mounted through gvfs on a private bus, whose server is then stopped (SIGSTOP) so that it
// never answers again. Measured: the longest turn of the interface thread from the sheet's creation
// until its scan of the mounted volumes has filled its lists ("longest_turn_ms", aim under 50 ms),
// and how long that scan took ("scan_ms").

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/network/NetworkMounter.h"
#include "views/network/NetworkSheet.h"
#include "platform/NetworkMount.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/SambaServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Mounts the guest share once, then stops its server for good; why not, when it could not.
QString hangOneShare()
{
    static const QString failure = [] {
        const QString started = SambaServer::start(benchFolder(QStringLiteral("network-sheet-bench")));
        if (!started.isEmpty())
            return started;
        NetworkMount::shared().setAskers(
            [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
                MountCredentials answer;
                answer.anonymous = true;
                reply(answer);
            },
            {});
        std::optional<MountOutcome> outcome;
        NetworkMounter::shared().mount(SambaServer::share(QStringLiteral("guest")), std::nullopt, nullptr,
            [&](const MountOutcome& o) { outcome = o; });
        if (!waitFor([&] { return outcome.has_value(); }, 30000)
            || outcome->kind != MountOutcome::Kind::mounted)
            return QStringLiteral("the guest share did not mount");
        // The share stays in the sheet's history, so that its row asks about it.
        Preferences::shared().setNetHistory({NetworkEntry2 {
            "Guest", SambaServer::share(QStringLiteral("guest")), false, std::nullopt, std::nullopt}});
        SambaServer::setPaused(true);
        return QString();
    }();
    return failure;
}

void ConnectSheet_openWithOneHungShare(benchmark::State& state)
{
    if (const QString failure = hangOneShare(); !failure.isEmpty()) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    double longestTotal = 0;
    double scanTotal = 0;
    for (auto _ : state) {
        States states(Preferences::shared());
        // A tick every millisecond: the longest gap between two is the longest turn.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        ticker.start();
        QCoreApplication::processEvents();
        lastTick = clock.nsecsElapsed();
        longest = 0;
        const qint64 start = lastTick;
        auto sheet = std::make_unique<NetworkSheet>(&states, nullptr);
        sheet->show();
        while (!sheet->hasScannedVolumes() && clock.nsecsElapsed() - start < 60'000'000'000LL)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 scanned = clock.nsecsElapsed() - start;
        // The turn that filled the lists counts too.
        QCoreApplication::processEvents();
        ticker.stop();
        if (!sheet->hasScannedVolumes())
            state.SkipWithError("the scan of the mounted volumes did not end");
        scanTotal += scanned / 1e6;
        longestTotal += longest / 1e6;
    }
    state.counters["longest_turn_ms"] = benchmark::Counter(longestTotal / double(state.iterations()));
    state.counters["scan_ms"] = benchmark::Counter(scanTotal / double(state.iterations()));
}

} // namespace

BENCHMARK(ConnectSheet_openWithOneHungShare)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets, [] {
        // The server goes on again so that it, gvfs and the bus can be stopped by their ids.
        SambaServer::setPaused(false);
        NetworkMount::shared().setAskers({}, {});
        SambaServer::stop();
    });
}
