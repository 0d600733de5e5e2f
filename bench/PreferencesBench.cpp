// Start-up read of every setting and the cost of one write, with 10,000 folders' remembered view
// options stored.
#include "model/prefs/Preferences.h"

#include "support/BenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int rememberedFolders = 10000;

QString settingsFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("settings.plist"));
        UserDefaults store(file);
        Preferences prefs(store);
        FolderSortingMap map;
        for (int i = 0; i < rememberedFolders; ++i) {
            FolderSorting entry;
            entry.sorting = FileSortType(i % 15);
            entry.tableSettings = ColumnSettingsMap {
                {QStringLiteral("name"), {220, false, 0}}, {QStringLiteral("size"), {90, false, 1}}};
            entry.grouping = FileGroupType::Kind;
            map.insert(QUrl::fromLocalFile(QStringLiteral("/home/user/projects/folder-%1").arg(i)), entry);
        }
        prefs.setFolderSorting(std::move(map));
        prefs.setHistory({{QStringLiteral("Documents"), QStringLiteral("/home/user/Documents")}});
        prefs.setShowTrash(true);
        store.synchronize();
        return file;
    }();
    return path;
}

// Reads every binding once, as the first window and the sidebar do at start.
qint64 readAll(const Preferences& p)
{
    qint64 sum = 0;
#define ARVENZO_READ_BINDING(Type, name, setter, key, defaultValue) sum += qHash(p.name());
    ARVENZO_PREFERENCE_BINDINGS(ARVENZO_READ_BINDING)
#undef ARVENZO_READ_BINDING
    // The remembered folder options are decoded at their first use, measured below.
    sum += p.treeOrder().size() + p.history().size() + p.customActions().size();
    return sum;
}

void BM_LoadSettingsFile(benchmark::State& state)
{
    const QString file = settingsFile();
    for (auto _ : state) {
        UserDefaults store(file);
        benchmark::DoNotOptimize(store.keys().size());
    }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_ReadAllSettingsAtStart(benchmark::State& state)
{
    UserDefaults store(settingsFile());
    for (auto _ : state) {
        Preferences prefs(store);
        benchmark::DoNotOptimize(readAll(prefs));
    }
}
BENCHMARK(BM_ReadAllSettingsAtStart)->Unit(benchmark::kMicrosecond);

void BM_DecodeRememberedFolders(benchmark::State& state)
{
    UserDefaults store(settingsFile());
    for (auto _ : state) {
        Preferences prefs(store);
        benchmark::DoNotOptimize(prefs.folderSorting().size());
    }
}
BENCHMARK(BM_DecodeRememberedFolders)->Unit(benchmark::kMillisecond);

void BM_WriteOneKey(benchmark::State& state)
{
    UserDefaults store(settingsFile());
    Preferences prefs(store);
    bool value = false;
    for (auto _ : state) {
        prefs.setShowRatings(value);
        value = !value;
    }
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);

void BM_WriteOneFolderEntry(benchmark::State& state)
{
    UserDefaults store(settingsFile());
    Preferences prefs(store);
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/user/projects/folder-17"));
    FolderSorting entry = prefs.folderSorting().value(folder);
    for (auto _ : state) {
        entry.showHiddenFiles = !entry.showHiddenFiles;
        prefs.setFolderSortingEntry(folder, entry);
    }
}
BENCHMARK(BM_WriteOneFolderEntry)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Core);
}
