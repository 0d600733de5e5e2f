// Round trips to the privileged helper, started by activation on a private bus whose polkit
// authority (the tests' own) answers at once:
//
// - Helper_roundTrips: per call, a plain org.freedesktop.DBus.Peer.Ping to the helper, Version, and
//   an authorized CreateDirectory followed by Remove in a temporary folder (counted as one pair).
//   Counters give the median and 99th percentile of each in microseconds over `calls` calls.

#include "helper/HelperProtocol.h"

#include "support/BenchMain.h"
#include "support/HelperBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times calls to the helper beside a bare ping in the same run, so the cost of the bus can be told
// from the helper's own work. One version call and one ping must succeed before sampling starts.
// The loop then interleaves the three kinds of call, so that a slow spell of the machine touches
// all the series, and the sorted samples become counters.
constexpr int calls = 3000;

struct Percentiles
{
    double median = 0;
    double p99 = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. Both results are real samples, not
// interpolated: of 3000, the median is at index 1500 and the 99th percentile at 3000 * 99 / 100 =
// 2970. The vector must not be empty.
Percentiles percentiles(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

double timed(const std::function<void()>& call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return double(timer.nsecsElapsed()) / 1000.0;
}

void Helper_roundTrips(benchmark::State& state)
{
    HelperBus::Options options;
    options.extraPolicy = QStringLiteral(
        R"(<allow send_destination="com.quenlith.arvenzo-pro.Helper" send_interface="org.freedesktop.DBus.Peer"/>)");
    HelperBus bus(options);
    QTemporaryDir folder;
    if (!bus.isRunning() || !folder.isValid()) {
        state.SkipWithError("the private bus did not start");
        return;
    }
    const QDBusConnection connection = bus.connection();
    const QDBusMessage ping = QDBusMessage::createMethodCall(ArvenzoHelperProtocol::serviceName,
        ArvenzoHelperProtocol::objectPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QByteArray made = QFile::encodeName(folder.filePath(QStringLiteral("made")));
    // Made before any sample is taken, so an activation these calls cause stays out of the
    // figures.
    if (bus.call(ArvenzoHelperProtocol::versionMethod).type() != QDBusMessage::ReplyMessage
        || connection.call(ping).type() != QDBusMessage::ReplyMessage) {
        state.SkipWithError("the helper did not answer");
        return;
    }
    // A reply with text in its first argument counts as a failure. SkipWithError only marks the
    // run; the calls after it still go out.
    const auto fileCall = [&](QLatin1String method) {
        const QDBusMessage reply = bus.call(method, {made});
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toString().isEmpty())
            state.SkipWithError("a file request failed");
    };

    std::vector<double> pings;
    std::vector<double> versions;
    std::vector<double> pairs;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            pings.push_back(timed([&] { connection.call(ping); }));
            versions.push_back(timed([&] { bus.call(ArvenzoHelperProtocol::versionMethod); }));
            // Both requests name the same path, so the removal must end each pair, or the next
            // creation would meet the directory left behind.
            pairs.push_back(timed([&] {
                fileCall(ArvenzoHelperProtocol::createDirectoryMethod);
                fileCall(ArvenzoHelperProtocol::removeMethod);
            }));
        }
    }
    const auto report = [&](const char* name, const std::vector<double>& samples) {
        const Percentiles p = percentiles(samples);
        state.counters[std::string(name) + "_median_us"] = p.median;
        state.counters[std::string(name) + "_p99_us"] = p.p99;
    };
    report("ping", pings);
    report("version", versions);
    report("mkdir_remove", pairs);
}

} // namespace

// The loop body takes all 3000 samples of each kind itself.
BENCHMARK(Helper_roundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
