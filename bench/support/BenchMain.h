#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

// The Qt application a benchmark program's code needs.
enum class BenchApplication {
    Core, // QCoreApplication
    Gui, // QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM says otherwise
    Widgets, // QApplication, on the same platform as Gui
};

// The whole of a benchmark program's main: makes the application, runs the benchmarks the command
// line names, calls `beforeExit` while the application still exists (to end what the benchmarks
// started: processes, buses), and returns the exit status (1 for unrecognised arguments).
int runBenchmarks(
    int argc, char** argv, BenchApplication application, const std::function<void()>& beforeExit = {});

// Points the program's settings, data, cache and state folders below `folder`, so a run neither reads
// nor leaves anything in the user's own.
void useOwnSettingsIn(const QString& folder);

// Skips this repetition of the benchmark `key` names with `message`, and each later one of it as it
// begins (skippedEarlier). Google Benchmark 1.7 sums repetitions from the first one's statistics,
// which a skipped run lacks: it crashed there. With every repetition skipped it sums none.
void skipRepetitions(benchmark::State& state, const std::string& key, const std::string& message);
// Whether a repetition of `key` was skipped before; `state` is then skipped the same way.
bool skippedEarlier(benchmark::State& state, const std::string& key);

// The middle of `values` (the upper of the two middles of an even count); 0 for none.
inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
