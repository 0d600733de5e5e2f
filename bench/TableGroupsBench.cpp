// The rows of a table over the 100,000 items of a large folder, grouped by size, each case beside its
// reference:
// - switching the grouping on and off (headers inserted and removed, items moved, selection kept),
//   beside grouping the items alone;
// - 100 files arriving and leaving again while grouped, beside the same change of plain rows.
#include "model/files/FileGrouping.h"
#include "model/files/FileList.h"
#include "model/prefs/States.h"
#include "support/BenchMain.h"
#include "support/LargeFolder.h"
#include "views/table/MyTableView.h"
#include "views/table/TableDataSource.h"

#include <QItemSelectionModel>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and kept for the process, so each table and each setFiltered(items())
// hands over the same item pointers.
const QList<FileItemPtr>& items()
{
    static const QList<FileItemPtr> list = largeFolderItems();
    return list;
}

// A table showing the items, with every tenth row selected.
struct Table
{
    // Declared first because the model, columns and view take its address; members are destroyed
    // in reverse order, so it outlives them.
    States states;
    std::shared_ptr<FileList> list = std::make_shared<FileList>();
    FileRowModel model {&states};
    TableDataSource columns {&states, &model};
    MyTableView view {&states};

    explicit Table(FileGroupType grouping)
    {
        // Set before the list reaches the model; a later change is followed by regroup(), as in
        // SwitchGroupingOnAndOff.
        states.applied.grouping = grouping;
        list->setFiltered(items());
        model.setFileList(list);
        view.setColumns(&columns);
        view.setModel(&model);
        view.resize(900, 700);
        // One range per row 0, 10, 20 and so on, gathered first so that the selection model gets
        // them in a single select() call.
        QItemSelection selection;
        for (int row = 0; row < model.rowCount(); row += 10)
            selection.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
        view.selectionModel()->select(selection, QItemSelectionModel::Select);
    }
};

void SwitchGroupingOnAndOff(benchmark::State& state)
{
    Table table(FileGroupType::None);
    // Each iteration ends ungrouped, so the next starts from the same state and the row count read
    // afterwards is the plain one.
    for (auto _ : state) {
        table.states.applied.grouping = FileGroupType::Size;
        table.model.regroup();
        table.states.applied.grouping = FileGroupType::None;
        table.model.regroup();
    }
    state.counters["rows"] = double(table.model.rowCount());
}

void GroupItemsAloneTwice(benchmark::State& state)
{
    // Builds the list before timing starts.
    items();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        // Two passes, against the two regroup() calls in an iteration of SwitchGroupingOnAndOff.
        for (int i = 0; i < 2; ++i) {
            const QList<FileGroup> groups
                = groupFileItems(items(), FileGroupType::Size, false, false, false, now);
            benchmark::DoNotOptimize(groups.data());
        }
    }
}

void ArriveAndLeave(benchmark::State& state, FileGroupType grouping)
{
    Table table(grouping);
    // The first insert detaches this copy, leaving the shared list unchanged.
    QList<FileItemPtr> more = items();
    for (int i = 0; i < 100; ++i) {
        // Sources are items 0, 7, 14 up to 693.
        const FileItem& model = *items()[i * 7];
        auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(model.path() + QStringLiteral(".new")));
        item->fileName = model.fileName + QStringLiteral(".new");
        item->fullFileName = item->fileName;
        // Having its source's size puts the newcomer in a size group that already exists.
        item->setFileSize(model.fileSize());
        // Ascending positions leave earlier newcomers in place: they end at 0, 900, 1800 up to
        // 89,100, spread over the whole list.
        more.insert(i * 900, item);
    }
    for (auto _ : state) {
        table.list->setFiltered(more);
        table.list->setFiltered(items());
    }
    state.counters["groups"] = double(table.model.groups().size());
}

void ArriveAndLeaveGrouped(benchmark::State& state)
{
    ArriveAndLeave(state, FileGroupType::Size);
}
void ArriveAndLeavePlain(benchmark::State& state)
{
    ArriveAndLeave(state, FileGroupType::None);
}

BENCHMARK(SwitchGroupingOnAndOff)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupItemsAloneTwice)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ArriveAndLeaveGrouped)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ArriveAndLeavePlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
