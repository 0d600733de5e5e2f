// The sidebar with a folder of 10,000 subfolders: the plain listing, the expansion of its node in a
// real outline until every row is in the model (through the updater and, to compare, as a model
// reset), and a diff of 10,000 children applied as row changes and as a reset. The longest stall of
// the event loop during the expansion is the longest gap a 1 ms timer saw.

#include "model/utilities/PathHelpers.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/Repopulation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/BulkDirectoryEntries.h"
#include "model/utilities/StableHash.h"
#include "support/BenchFolders.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"
#include "views/sidebar/TreeViewUpdater.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

constexpr int subfolderCount = 10'000;

const QString& generatedHome()
{
    static const QString home = [] {
        const QString folder = benchFolder(QStringLiteral("sidebar-bench"));
        QDir root(folder);
        root.mkpath(QStringLiteral("Big"));
        QDir big(root.filePath(QStringLiteral("Big")));
        for (int i = 0; i < subfolderCount; ++i)
            big.mkdir(QStringLiteral("folder %1").arg(i, 5, 10, QLatin1Char('0')));
        return folder;
    }();
    return home;
}

// Runs the event loop until `done` holds, measuring the longest gap between ticks of a 1 ms timer.
double runUntil(const std::function<bool()>& done, double& longestGapMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapMs = std::max(longestGapMs, double(now - last) / 1e6);
        last = now;
    });
    ticker.start();
    while (!done() && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Sidebar
{
    Sidebar()
    {
        Preferences::shared().setHomePath(generatedHome());
        Preferences::shared().setExpandHome(false);
        DirTree::resetShared();
        host.resize(300, 800);
        controller = new TreeViewController(&states, &host);
        controller->outlineView()->resize(300, 800);
        host.show();
    }
    ~Sidebar()
    {
        delete controller;
        DirTree::resetShared();
    }
    DirItemPtr node(const QString& key) const
    {
        return findDirItem(DirTree::shared().allData, stableUUIDForString(key));
    }
    QString bigKey() const { return QStringLiteral("home:") + generatedHome() + QStringLiteral("/Big"); }

    States states;
    QWidget host;
    TreeViewController* controller = nullptr;
};

void plainListing(benchmark::State& state)
{
    const QString path = generatedHome() + QStringLiteral("/Big");
    for (auto _ : state) {
        const auto entries = bulkDirectoryEntries(path);
        benchmark::DoNotOptimize(entries);
        state.counters["entries"] = double(entries ? entries->size() : 0);
    }
}
BENCHMARK(plainListing)->Unit(benchmark::kMillisecond)->Iterations(5);

// Expanding the big folder's node until its 10,000 rows are in the model; `reset` shows them by
// replacing the model instead of inserting the rows.
void expandBigFolder(benchmark::State& state)
{
    const bool reset = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Sidebar> made(std::in_place);
        Sidebar& sidebar = *made;
        MyOutlineView* outline = sidebar.controller->outlineView();
        TreeViewDataSource* model = sidebar.controller->dataSource();
        const QString homeKey = QStringLiteral("home:") + generatedHome();
        double gap = 0;
        runUntil([&] { return sidebar.node(homeKey) && model->indexOf(sidebar.node(homeKey)).isValid(); }, gap);
        outline->expand(model->indexOf(sidebar.node(homeKey)));
        runUntil([&] { return sidebar.node(sidebar.bigKey()) != nullptr; }, gap);
        state.ResumeTiming();

        const DirItemPtr big = sidebar.node(sidebar.bigKey());
        QModelIndex row = model->indexOf(big);
        if (reset) {
            // The listing first, then a whole new model over the tree.
            DirTree::shared().populateNode(DirTree::shared().allData, big->key(), false, true, false);
            const double ms = runUntil([&] { return big->populated && big->children && big->children->size() >= subfolderCount; }, gap);
            QElapsedTimer swap;
            swap.start();
            TreeViewDataSource fresh(DirTree::shared().allData, &sidebar.states);
            outline->setModel(&fresh);
            outline->expand(fresh.indexOf(sidebar.node(homeKey)));
            outline->expand(fresh.indexOf(big));
            const int rows = fresh.rowCount(fresh.indexOf(big));
            QCoreApplication::processEvents();
            const double swapMs = double(swap.nsecsElapsed()) / 1e6;
            state.counters["rows"] = rows;
            state.counters["shown_ms"] = ms + swapMs;
            state.counters["reset_stall_ms"] = std::max(gap, swapMs);
            outline->setModel(model);
        } else {
            outline->expand(row);
            const double ms = runUntil([&] {
                row = model->indexOf(big);
                return row.isValid() && model->rowCount(row) >= subfolderCount;
            }, gap);
            state.counters["rows"] = model->rowCount(row);
            state.counters["shown_ms"] = ms;
            state.counters["longest_stall_ms"] = gap;
        }
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(expandBigFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 10,000 shown children of which 1 in 10 is renamed, 1 in 20 removed and 500 are new.
void diffChildren(benchmark::State& state)
{
    const int mode = int(state.range(0)); // 0 difference only, 1 through the updater, 2 as a reset
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Sidebar> made(std::in_place);
        Sidebar& sidebar = *made;
        TreeViewDataSource* model = sidebar.controller->dataSource();
        MyOutlineView* outline = sidebar.controller->outlineView();
        const DirItemPtr parentNode = DirItem::create(
            {.path = QStringLiteral("/bench"), .prefix = QStringLiteral("bench:"), .children = DirItemList()});
        DirItemList before;
        for (int i = 0; i < subfolderCount; ++i) {
            DirItemPtr child = DirItem::create({.path = QStringLiteral("/bench/f%1").arg(i),
                .prefix = QStringLiteral("bench:"), .children = DirItemList(), .parent = parentNode});
            before.push_back(child);
        }
        parentNode->children = before;
        DirTree::shared().allData.push_back(parentNode);
        sidebar.controller->refresh(true);
        const QModelIndex row = model->indexOf(parentNode);
        outline->expand(row);
        model->rowCount(row);
        DirItemList after;
        for (int i = 0; i < subfolderCount; ++i) {
            if (i % 20 == 0)
                continue;
            const QString name = i % 10 == 1 ? QStringLiteral("/bench/renamed%1").arg(i) : QStringLiteral("/bench/f%1").arg(i);
            after.push_back(i % 10 == 1 ? DirItem::create({.path = name, .prefix = QStringLiteral("bench:"),
                                              .children = DirItemList(), .parent = parentNode})
                                        : before[size_t(i)]);
            if (i % 20 == 3)
                after.push_back(DirItem::create({.path = QStringLiteral("/bench/new%1").arg(i),
                    .prefix = QStringLiteral("bench:"), .children = DirItemList(), .parent = parentNode}));
        }
        std::vector<QUuid> oldIds, newIds;
        for (const DirItemPtr& node : before)
            oldIds.push_back(node->id());
        for (const DirItemPtr& node : after)
            newIds.push_back(node->id());
        parentNode->children = after;
        state.ResumeTiming();

        if (mode == 0) {
            benchmark::DoNotOptimize(childDifference(oldIds, newIds));
        } else if (mode == 1) {
            const TreeViewUpdater::Counts counts = sidebar.controller->updater().update(*model, model->indexOf(parentNode));
            state.counters["removed"] = counts.removedRows;
            state.counters["inserted"] = counts.insertedRows;
        } else {
            TreeViewDataSource fresh(DirTree::shared().allData, &sidebar.states);
            outline->setModel(&fresh);
            outline->expand(fresh.indexOf(parentNode));
            benchmark::DoNotOptimize(fresh.rowCount(fresh.indexOf(parentNode)));
            state.PauseTiming();
            outline->setModel(model);
            state.ResumeTiming();
        }
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(diffChildren)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
