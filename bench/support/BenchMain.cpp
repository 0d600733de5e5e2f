/*
 * Runs a program's benchmarks inside the kind of Qt application it needs, and remembers by key
 * which benchmarks were skipped. A benchmark asks skippedEarlier as it begins and calls
 * skipRepetitions when it finds it can't run; both use one map that lasts as long as the process.
 */
#include "BenchMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

std::map<std::string, std::string>& skippedRepetitions()
{
    static std::map<std::string, std::string> skipped;
    return skipped;
}

} // namespace

int runBenchmarks(
    int argc, char** argv, BenchApplication application, const std::function<void()>& beforeExit)
{
    std::unique_ptr<QCoreApplication> app;
    // Has to come before the application is constructed, which is when Qt chooses its platform. A
    // value the user set is kept.
    if (application != BenchApplication::Core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (application == BenchApplication::Widgets) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (application == BenchApplication::Gui) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt has already taken its own options out of argv; whatever is left after this call counts as
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    const bool unrecognised = benchmark::ReportUnrecognizedArguments(argc, argv);
    if (!unrecognised)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return unrecognised ? 1 : 0;
}

void useOwnSettingsIn(const QString& folder)
{
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = folder + u'/' + QString::fromLatin1(variable).toLower();
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
}

void skipRepetitions(benchmark::State& state, const std::string& key, const std::string& message)
{
    // emplace keeps the first message if the key is already there.
    skippedRepetitions().emplace(key, message);
    state.SkipWithError(message.c_str());
}

bool skippedEarlier(benchmark::State& state, const std::string& key)
{
    const auto skipped = skippedRepetitions().find(key);
    if (skipped == skippedRepetitions().end())
        return false;
    state.SkipWithError(skipped->second.c_str());
    return true;
}
