// A browser window on a generated folder of 1,000 files: a new tab on that folder until its table
// shows all rows, beside a bare QTableView over a QStandardItemModel of the same 1,000 names; and
// the heap that 20 tabs hold beyond their items (heap in use per tab, less the same 20 lists of the
// folder's items built without windows).

#include "app/BrowserWindow.h"
#include "app/ChangeMonitorStatus.h"
#include "app/ContentView.h"
#include "app/WindowGroup.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/files/FileList.h"
#include "model/files/FolderRead.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "views/table/MyTableView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

constexpr int itemCount = 1'000;
constexpr int tabCount = 20;

const QString& generatedHome()
{
    // The static initialiser runs once, so later calls return the path without writing the files
    // again.
    static const QString home = [] {
        const QString folder = benchFolder(QStringLiteral("window-bench"));
        QDir(folder).mkpath(QStringLiteral("Thousand"));
        for (int i = 0; i < itemCount; ++i) {
            // Numbers are padded to four digits, as in "file 0007.txt", so sorting by text and by
            // number gives the same order.
            QFile file(folder + QStringLiteral("/Thousand/file %1.txt").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        return folder;
    }();
    return home;
}

QString thousandPath()
{
    return generatedHome() + QStringLiteral("/Thousand");
}

// Runs the event loop in slices of up to 5 ms until the condition holds, and returns false after
// 30 seconds. The condition is tested before the clock, so one that already holds returns at once
// without handling events.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The rows of the tab's table; with `shown`, only while the table is on screen.
int tableRows(ContentView* content, bool shown = true)
{
    // A missing file area, table or model, or a hidden table when `shown` is set, counts as 0
    // rows. Callers can therefore poll from the moment a tab is added.
    auto* table = content->fileArea() ? content->fileArea()->findChild<MyTableView*>() : nullptr;
    return table && table->model() && (!shown || table->isVisible()) ? table->model()->rowCount() : 0;
}

// Looks the tab up by pointer at the moment of closing, because indexes shift as other tabs close.
// A tab that is not in the window is ignored.
void closeTabOf(BrowserWindow* window, ContentView* tab)
{
    for (int i = 0; i < window->tabCount(); ++i) {
        if (window->contentAt(i) == tab) {
            window->closeTab(i);
            return;
        }
    }
}

// One window whose first tab shows the generated folder; the tab spec opens more tabs there.
struct Window
{
    // The home path and the shared folder tree are set before the window is made. Each later step
    // needs the one before: the path is appended only once the tab has a current folder, and the
    // tab spec is taken only once all rows show, so that it describes the generated folder.
    Window()
    {
        Preferences::shared().setHomePath(generatedHome());
        DirTree::resetShared();
        ChangeMonitorStatus::shared().ensureStarted();
        window = group.newWindow({});
        window->resize(1200, 800);
        window->show();
        waitFor([&] { return statesOf(0)->currDir() != nullptr; });
        statesOf(0)->setAppendPath(thousandPath());
        waitFor([&] { return tableRows(window->contentAt(0)) == itemCount; });
        spec = window->contentAt(0)->tabSpec();
    }

    States* statesOf(int tab) const { return window->contentAt(tab)->states(); }

    WindowGroup group;
    BrowserWindow* window = nullptr;
    TabSpec spec;
};

Window& sharedWindow()
{
    // Made on first use, when the application object exists, and never deleted, so no widget is
    // destroyed by static cleanup after main has ended the application.
    static Window* window = new Window;
    return *window;
}

void NewTabUntilRowsShown(benchmark::State& state)
{
    Window& w = sharedWindow();
    for (auto _ : state) {
        ContentView* tab = w.window->addTab(w.spec, w.window->tabCount());
        if (!waitFor([&] { return tableRows(tab) == itemCount; }))
            state.SkipWithError("the new tab never showed the folder");
        // One more pass lets events still queued after the rows appear count towards the time.
        QCoreApplication::processEvents();
        // Closing the tab is not timed, and it brings the window back to the same number of tabs
        // for the next round.
        state.PauseTiming();
        closeTabOf(w.window, tab);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = itemCount;
}

void BareTableViewOfTheSameNames(benchmark::State& state)
{
    QStringList names;
    // The names are read before the loop, so the bare view's time holds no disk access.
    for (const QFileInfo& info : QDir(thousandPath()).entryInfoList(QDir::Files, QDir::Name))
        names << info.fileName();
    for (auto _ : state) {
        QStandardItemModel model(0, 1);
        for (const QString& name : names)
            model.appendRow(new QStandardItem(name));
        // Declared after the model, so it is destroyed first and never outlives the model it
        // shows.
        QTableView view;
        view.resize(1200, 800);
        view.setModel(&model);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.model()->rowCount());
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(names.size());
}

// The folder's items as a list, without a window.
std::shared_ptr<FileList> listWithoutWindow()
{
    // Reads the folder directly in the calling thread, so the list is complete on return and needs
    // no event loop.
    FolderReadRequest request;
    request.folder = QUrl::fromLocalFile(thousandPath() + QLatin1Char('/'));
    auto list = std::make_shared<FileList>();
    list->data = readLocalFolder(request, TaskHandle()).items;
    list->collectItems();
    return list;
}

void HeapPerTabBeyondItems(benchmark::State& state)
{
    Window& w = sharedWindow();
    for (auto _ : state) {
        const size_t beforeTabs = mallinfo2().uordblks;
        QList<ContentView*> tabs;
        for (int i = 0; i < tabCount; ++i)
            tabs << w.window->addTab(w.spec, w.window->tabCount());
        // Visibility is not asked for here: only the current tab's table is on screen, so waiting
        // for all 20 to be visible would run into the time limit.
        waitFor([&] {
            return std::all_of(tabs.begin(), tabs.end(), [](ContentView* tab) { return tableRows(tab, false) == itemCount; });
        });
        QCoreApplication::processEvents();
        const size_t withTabs = mallinfo2().uordblks;

        // A second baseline, taken while the tabs are still open, so their memory cancels out of
        // the lists' figure.
        const size_t beforeLists = mallinfo2().uordblks;
        QList<std::shared_ptr<FileList>> lists;
        for (int i = 0; i < tabCount; ++i)
            lists << listWithoutWindow();
        const size_t withLists = mallinfo2().uordblks;

        // No growth at all after 20 new tabs means that mallinfo2 does not see the program's
        // allocations.
        if (withTabs == beforeTabs)
            state.SkipWithError("the heap figures need the C library's allocator (not a sanitizer build)");
        const double perTab = double(withTabs - beforeTabs) / tabCount;
        const double perList = double(withLists - beforeLists) / tabCount;
        state.counters["heap_per_tab_kB"] = perTab / 1024;
        state.counters["heap_per_list_kB"] = perList / 1024;
        // If 20 tabs add 40 MiB and 20 lists 30 MiB, a tab holds 2048 kB and a list 1536 kB, which
        // leaves 512 kB for the tab itself.
        state.counters["heap_per_tab_beyond_items_kB"] = (perTab - perList) / 1024;

        state.PauseTiming();
        lists.clear();
        for (ContentView* tab : tabs)
            closeTabOf(w.window, tab);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Wall time is reported, since time spent waiting for events hardly shows as processor time.
BENCHMARK(NewTabUntilRowsShown)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BareTableViewOfTheSameNames)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(HeapPerTabBeyondItems)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
