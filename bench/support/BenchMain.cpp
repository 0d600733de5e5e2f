#include "BenchMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

int runBenchmarks(int argc, char** argv, BenchApplication application)
{
    std::unique_ptr<QCoreApplication> app;
    if (application != BenchApplication::Core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (application == BenchApplication::Widgets) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (application == BenchApplication::Gui) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
