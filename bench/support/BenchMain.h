#pragma once

// The Qt application a benchmark program's code needs.
enum class BenchApplication {
    Core, // QCoreApplication
    Gui, // QGuiApplication on the offscreen platform unless QT_QPA_PLATFORM says otherwise
    Widgets, // QApplication, on the same platform as Gui
};

// The whole of a benchmark program's main: makes the application, runs the benchmarks the command
// line names, and returns the exit status (1 for unrecognised arguments).
int runBenchmarks(int argc, char** argv, BenchApplication application);
