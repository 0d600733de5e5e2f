// The list on a folder of 100,000 entries: the first screen after the listing is published, scrolling
// from one end to the other a screen at a time (the longest interface-thread turn), and 1,000 files
// created in the folder coming in by an incremental update with the selection and the place kept; each
// beside a plain QListView in list mode (top-to-bottom flow, wrapping) over the same rows in the same
// run. Then a folder of 2,000 photos: whether the shown items' thumbnails arrive before any other's.
#include "model/dirs/DirItem.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchWait.h"
#include "support/LargeFolder.h"
#include "views/list/FilesList.h"
#include "views/area/FilesView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <time.h>

namespace {

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

qint64 threadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs the event loop one pass at a time until `done` holds: the longest pass on the clock and in
// the interface thread's own processor time (which a loaded machine does not stretch); none when
// `done` never held within `limitMs`.
std::optional<std::pair<double, double>> longestTurnUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 wall = 0;
    qint64 cpu = 0;
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return std::nullopt;
        const qint64 before = clock.nsecsElapsed();
        const qint64 cpuBefore = threadCpuNs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);

        wall = std::max(wall, clock.nsecsElapsed() - before);
        cpu = std::max(cpu, threadCpuNs() - cpuBefore);
    }
    return std::pair(double(wall) / 1e6, double(cpu) / 1e6);
}

struct ListWindow
{
    std::unique_ptr<States> states;
    std::unique_ptr<FilesView> view;

    bool open(const QString& folder, FileViewType type)
    {
        DirItem::Init init;
        init.path = folder;
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, DirItem::create(init));
        states->setViewType(type);
        view = std::make_unique<FilesView>(states.get());
        view->resize(1200, 800);
        view->show();
        return waitUntil([&] { return !view->isLoading() && view->fileList()->count() > 0; }, 120'000);
    }
    FilesList* list() const { return view->listView(); }
};

// The same rows in Qt's own list view, flowing top to bottom and wrapping into columns.
std::unique_ptr<QListView> plainListView(FileRowModel* rows)
{
    auto list = std::make_unique<QListView>();
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::SinglePass);
    list->resize(1200, 800);
    list->setModel(rows);
    return list;
}

// Every turn of scrolling the view's horizontal bar a page at a time from one end to the other.
QList<double> scrollTurns(QAbstractItemView* view)
{
    QScrollBar* bar = view->horizontalScrollBar();
    QList<double> turns;
    for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep())) {
        turns.append(millisecondsOf([&] {
            bar->setValue(value);
            view->viewport()->repaint();
        }));
        if (value == bar->maximum())
            break;
    }
    return turns;
}

void ListOf100000(benchmark::State& state)
{
    const QString& folder = largeFolder();
    for (auto _ : state) {
        ListWindow window;
        if (!window.open(folder, FileViewType::Table)) {
            state.SkipWithError("the folder did not load");
            return;
        }
        FilesList* list = window.list();
        FileRowModel* rows = list->rows();
        // With the listing's rows published, the list takes them, lays them out and paints.
        const double firstScreen = millisecondsOf([&] {
            window.states->setViewType(FileViewType::List);
            waitUntil([&] { return list->isVisible(); }, 10'000);
            list->viewport()->repaint();
        });
        // The rest is measured on later turns; what the first screen shows stays where it is.
        QList<QRect> shownRects;
        for (int row = 0; row < rows->rowCount() && shownRects.size() < 2000; ++row)
            if (const QRect rect = list->visualRect(rows->index(row, 0));
                rect.intersects(list->viewport()->rect()))
                shownRects.append(rect);
        QElapsedTimer measuring;
        measuring.start();
        const auto measuringTurns = longestTurnUntil([&] { return list->flow().isMeasured(); }, 60'000);
        const double measuredMs = double(measuring.nsecsElapsed()) / 1e6;
        qsizetype moved = 0;
        for (int row = 0; row < shownRects.size(); ++row)
            moved += list->visualRect(rows->index(row, 0)) != shownRects[row] ? 1 : 0;
        QList<double> turns = scrollTurns(list);
        const int screens = int(turns.size());
        const qsizetype over = std::count_if(turns.begin(), turns.end(), [](double ms) { return ms > 16; });
        std::sort(turns.begin(), turns.end());

        // Half-way along with an item selected, 1,000 files come in before it.
        QScrollBar* bar = list->horizontalScrollBar();
        bar->setValue(bar->maximum() / 2);
        list->viewport()->repaint();
        // The middle item of the first column in view.
        const int offset = list->horizontalScrollBar()->value();
        const auto [firstColumn, endColumn]
            = list->flow().columnsIn(offset, offset + list->viewport()->width());
        if (firstColumn >= endColumn) {
            state.SkipWithError("no column in view");
            return;
        }
        // The second column in view is wholly shown, so that selecting it scrolls nothing.
        const ColumnFlowLayout::Column& column
            = list->flow().columns()[size_t(std::min(firstColumn + 1, endColumn - 1))];
        const QModelIndex chosen = rows->index(
            list->dataSource().row({column.section, column.firstItem + column.count / 2}).value_or(0), 0);
        const FileItemPtr chosenItem = rows->itemAtRow(chosen.row());
        rows->selectionModel()->setCurrentIndex(
            chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const int chosenLeft = list->visualRect(chosen).left();
        const int before = rows->rowCount();
        QElapsedTimer clock;
        clock.start();
        QSet<QByteArray> created;
        for (int i = 0; i < 1000; ++i) {
            const QString name = QStringLiteral(" %1 created.txt").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(folder + u'/' + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
            created.insert(name.toUtf8());
        }
        const double writtenMs = double(clock.nsecsElapsed()) / 1e6;
        // The names as the monitor reports them.
        window.view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, created});
        double longestUpdateTurn = 0;
        const bool arrived = waitUntil(
            [&] {
                longestUpdateTurn = std::max(longestUpdateTurn, millisecondsOf([&] {
                    QCoreApplication::processEvents();
                    list->viewport()->repaint();
                }));
                return rows->rowCount() >= before + 1000;
            },
            60'000);
        const double arrivedMs = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<int> chosenRow = rows->rowForItem(*chosenItem);
        const bool selectionKept = chosenRow && rows->selectionModel()->isRowSelected(*chosenRow)
            && rows->selectionModel()->selectedRows().size() == 1;
        const bool placeKept = chosenRow && list->visualRect(rows->index(*chosenRow, 0)).left() == chosenLeft;
        for (const QByteArray& name : std::as_const(created))
            QFile::remove(folder + u'/' + QString::fromUtf8(name));
        window.view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, created});
        waitUntil([&] { return rows->rowCount() == before; }, 60'000);

        std::unique_ptr<QListView> plain;
        const double plainFirst = millisecondsOf([&] {
            plain = plainListView(rows);
            plain->show();
            plain->doItemsLayout();
            plain->viewport()->repaint();
        });
        QList<double> plainTurns = scrollTurns(plain.get());
        std::sort(plainTurns.begin(), plainTurns.end());

        state.counters["items"] = double(list->dataSource().itemCount());
        state.counters["first_screen_ms"] = firstScreen;
        state.counters["all_measured_ms"] = measuringTurns ? measuredMs : -1;
        state.counters["measuring_longest_turn_ms"] = measuringTurns ? measuringTurns->first : -1;
        state.counters["first_screen_items_moved"] = double(moved);
        state.counters["scroll_screens"] = double(screens);
        state.counters["scroll_longest_turn_ms"] = turns.last();
        state.counters["scroll_median_turn_ms"] = turns[turns.size() / 2];
        state.counters["scroll_turns_over_16ms"] = double(over);
        state.counters["created_1000_written_ms"] = writtenMs;
        state.counters["created_1000_shown_ms"] = arrived ? arrivedMs : -1;
        state.counters["created_1000_longest_turn_ms"] = longestUpdateTurn;
        state.counters["created_1000_selection_kept"] = selectionKept ? 1 : 0;
        state.counters["created_1000_place_kept"] = placeKept ? 1 : 0;
        state.counters["qlistview_first_screen_ms"] = plainFirst;
        state.counters["qlistview_scroll_screens"] = double(plainTurns.size());
        state.counters["qlistview_scroll_longest_turn_ms"] = plainTurns.last();
        state.counters["qlistview_scroll_median_turn_ms"] = plainTurns[plainTurns.size() / 2];
    }
}

// The folder opened in the list while it is read: it grows by insertions into its sorted listing,
// and the list takes every step. The longest turn of the interface thread until the whole listing
// is shown and measured, beside the same opening in the table (the listing's own share) and in the
// table with a plain QListView over the same rows.
void ListOpeningWhileTheFolderIsRead(benchmark::State& state)
{
    const QString& folder = largeFolder();
    for (auto _ : state) {
        std::map<int, std::pair<double, double>> longest;
        // The table alone, the list, and the table with a plain QListView over the same rows.
        for (const int pass : {0, 1, 2}) {
            const FileViewType type = pass == 1 ? FileViewType::List : FileViewType::Table;
            // The window is up on the folder's parent first: its own first showing is not the list's.
            ListWindow window;
            if (!window.open(QFileInfo(folder).absolutePath(), type)) {
                state.SkipWithError("the parent folder did not load");
                return;
            }
            DirItem::Init init;
            init.path = folder;
            setCurrentFolder(*window.states, DirItem::create(init));
            FileRowModel* rows = window.view->rows();
            std::unique_ptr<QListView> plain;
            if (pass == 2) {
                plain = plainListView(rows);
                plain->show();
            }
            const auto turns = longestTurnUntil(
                [&] {
                    const DirItemPtr dir = window.states->currDir();
                    return dir && QDir::cleanPath(dir->destinationUrl.toLocalFile()) == folder
                        && !window.view->isLoading() && rows->rowCount() == largeFolderEntryCount
                        && (type != FileViewType::List || window.list()->flow().isMeasured());
                },
                120'000);
            if (!turns) {
                state.SkipWithError("the folder did not load");
                return;
            }
            longest[pass] = *turns;
        }
        state.counters["table_longest_turn_ms"] = longest[0].first;
        state.counters["table_longest_turn_cpu_ms"] = longest[0].second;
        state.counters["list_longest_turn_ms"] = longest[1].first;
        state.counters["list_longest_turn_cpu_ms"] = longest[1].second;
        state.counters["table_and_qlistview_longest_turn_ms"] = longest[2].first;
        state.counters["table_and_qlistview_longest_turn_cpu_ms"] = longest[2].second;
    }
}

constexpr int pictureCount = 2'000;

const QString& pictureFolder()
{
    // Photos as a person's folder holds (see cachedPhoto): a picture of one colour decodes in no time
    // and tells nothing of the order thumbnails come in.
    static const QString folder = photoBenchFolder(QStringLiteral("list-pictures-bench"), pictureCount);
    return folder;
}

void ListThumbnailsOfTheShownItemsFirst(benchmark::State& state)
{
    const QString& folder = pictureFolder();
    for (auto _ : state) {
        ListWindow window;
        if (!window.open(folder, FileViewType::List)) {
            state.SkipWithError("the folder did not load");
            return;
        }
        FilesList* list = window.list();
        FileRowModel* rows = list->rows();
        // Half-way along: the shown items are in the middle of the folder.
        list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum() / 2);
        QList<FileItemPtr> shown;
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (list->visualRect(rows->index(row, 0)).intersects(list->viewport()->rect()))
                shown.append(rows->itemAtRow(row));
        }
        window.states->setShowThumbnails(true);
        QElapsedTimer clock;
        clock.start();
        int othersBeforeShown = -1;
        const bool arrived = waitUntil(
            [&] {
                list->viewport()->repaint();
                for (const FileItemPtr& item : std::as_const(shown))
                    if (!item->thumbnail(16))
                        return false;
                return true;
            },
            60'000);
        const double shownMs = double(clock.elapsed());
        othersBeforeShown = 0;
        for (const FileItemPtr& item : rows->items())
            othersBeforeShown += item->thumbnail(16) && !shown.contains(item) ? 1 : 0;
        state.counters["shown_items"] = double(shown.size());
        state.counters["shown_thumbnails_arrived"] = arrived ? 1 : 0;
        state.counters["shown_thumbnails_ms"] = shownMs;
        state.counters["other_items_with_thumbnails_then"] = double(othersBeforeShown);
    }
}

} // namespace

BENCHMARK(ListOf100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ListOpeningWhileTheFolderIsRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ListThumbnailsOfTheShownItemsFirst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // Settings and the thumbnail cache of the run's own, removed with it.
    QTemporaryDir settings;
    useOwnSettingsIn(settings.path());
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
