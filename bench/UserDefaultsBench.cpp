/*
 * Measures a settings store on one large file: opening it and reading its biggest value, setting
 * one key, and setting one key with a forced write. The file is built on first use in a temporary
 * folder, and the three benchmarks share it. The setting benchmarks keep one store open for all
 * their rounds, while the loading one opens a new store each round.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// The settings file of a heavy user: 10,000 remembered per-folder view options (JSON text in one
// data value, as the settings store keeps them) and a hundred plain settings.
namespace {

QString settingsFile(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    if (QFile::exists(path))
        return path;
    // A flat list of pairs: folder i sits at index 2i and its options at 2i + 1, so 10,000 folders
    // make 20,000 elements.
    QJsonArray folderSorting;
    for (int i = 0; i < 10000; ++i) {
        folderSorting.append(QStringLiteral("file:///home/user/Projects/folder-%1/").arg(i));
        folderSorting.append(
            QJsonObject {{QStringLiteral("view"), 1}, {QStringLiteral("sorting"), QStringLiteral("Name")},
                {QStringLiteral("sortOrder"), QStringLiteral("Ascending")},
                {QStringLiteral("foldersFirst"), true}, {QStringLiteral("foldersLast"), false},
                {QStringLiteral("showFileInfo"), false}, {QStringLiteral("showHiddenFiles"), i % 7 == 0},
                {QStringLiteral("showThumbnails"), true}, {QStringLiteral("showSupplement"), false},
                {QStringLiteral("calcFolderSizes"), false}});
    }
    UserDefaults defaults(path);
    defaults.setJson(QStringLiteral("folderSorting"), folderSorting);
    // Even numbers store an integer, odd ones a flag: setting3 is true, setting5 false.
    for (int i = 0; i < 100; ++i)
        defaults.set(QStringLiteral("setting%1").arg(i), i % 2 == 0 ? QVariant(i) : QVariant(i % 3 == 0));
    // The benchmarks open the file by path in stores of their own, so it must be on disk before
    // the path is returned.
    defaults.synchronize();
    return path;
}

QTemporaryDir& folder()
{
    // Static, so the folder outlives every benchmark and is removed at exit.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/arvenzo-bench-XXXXXX"));
    return dir;
}

void BM_LoadSettingsFile(benchmark::State& state)
{
    const QString path = settingsFile(folder());
    for (auto _ : state) {
        UserDefaults defaults(path);
        benchmark::DoNotOptimize(defaults.data(QStringLiteral("folderSorting")).size());
    }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_SetOneKey(benchmark::State& state)
{
    UserDefaults defaults(settingsFile(folder()));
    bool flag = false;
    for (auto _ : state) {
        // Flipping the flag makes each round store a value different from the round before.
        flag = !flag;
        benchmark::DoNotOptimize(defaults.set(QStringLiteral("showHome"), flag));
    }
}
BENCHMARK(BM_SetOneKey)->Unit(benchmark::kMicrosecond);

// What the background write costs: lock, re-read, merge one key, write and replace the file.
void BM_WriteOneKeyToDisk(benchmark::State& state)
{
    UserDefaults defaults(settingsFile(folder()));
    bool flag = false;
    for (auto _ : state) {
        flag = !flag;
        defaults.set(QStringLiteral("showHome"), flag);
        benchmark::DoNotOptimize(defaults.synchronize());
    }
}
BENCHMARK(BM_WriteOneKeyToDisk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
