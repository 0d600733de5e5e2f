// The table of a browser window on the generated folder of 100,000 entries, each case beside its
// reference, in one run:
// - opening the folder until the first screen of rows that stays is painted and until the complete
//   sorted listing,
//   beside one batched getdents64 + statx pass over the folder, beside `find -printf` listing it with
//   the values a row shows, and beside QFileSystemModel + QTableView loading it to its complete row
//   count, with the longest turn of the interface thread in both;
// - re-sorting on a click on the header, painting one screen of rows, 1,000 files created in the
//   shown folder until the incremental update shows them (selection and scroll position checked),
//   and the heap each row holds beyond its FileItem;
// - Select All and Deselect All through the table's commands, beside one QItemSelectionModel::select
//   of the whole range on a bare QStandardItemModel of the same size;
// - the opening in the list, the grid and the gallery until the complete sorted listing, with the
//   longest turn of the interface thread; each complete listing also as a ratio to the median of
//   `find -printf` in the same run;
// - an inline rename from the Return that commits it until the row shows the new name, beside a bare
//   renameat2 of the same file.

#include "app/BrowserWindow.h"
#include "app/ChangeMonitorStatus.h"
#include "app/ContentView.h"
#include "app/WindowGroup.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/files/FileList.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/LargeFolder.h"
#include "views/table/MyTableView.h"
#include "views/common/MyTextField.h"
#include "views/table/TableDataSource.h"
#include "views/area/FilesView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr int createdCount = 1'000;

// The longest single turn of the event loop during the last waitUntil: how long the interface
// thread was held at once, on the clock and in its own processor time (which a loaded machine does
// not stretch). A turn is one processEvents with a 5 ms budget, so it takes in several passes of the
// event loop when events keep coming; the longest pass is kept too: how long an input event waits
// at most for the interface thread.
struct LongestHold
{
    qint64 turnNs = 0;
    qint64 turnCpuNs = 0;
    qint64 passNs = 0;
    qint64 passCpuNs = 0;
};

LongestHold& lastWait()
{
    static LongestHold hold;
    return hold;
}

qint64 threadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool waitUntil(const std::function<bool()>& done, int limitMs = 60'000)
{
    QElapsedTimer clock;
    clock.start();
    LongestHold& hold = lastWait();
    hold = {};
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        const qint64 before = clock.nsecsElapsed();
        const qint64 cpuBefore = threadCpuNs();
        // What QCoreApplication::processEvents(QEventLoop::AllEvents, 5) does, pass by pass.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        QElapsedTimer turn;
        turn.start();
        for (;;) {
            const qint64 passBefore = clock.nsecsElapsed();
            const qint64 passCpuBefore = threadCpuNs();
            const bool more = dispatcher->processEvents(QEventLoop::AllEvents);
            hold.passNs = std::max(hold.passNs, clock.nsecsElapsed() - passBefore);
            hold.passCpuNs = std::max(hold.passCpuNs, threadCpuNs() - passCpuBefore);
            if (!more || turn.elapsed() > 5)
                break;
        }
        hold.turnNs = std::max(hold.turnNs, clock.nsecsElapsed() - before);
        hold.turnCpuNs = std::max(hold.turnCpuNs, threadCpuNs() - cpuBefore);
    }
    return true;
}

// The folder that holds the large folder; the window's home, so the sidebar reaches it as a child.
QString benchBase()
{
    return QFileInfo(largeFolder()).absolutePath();
}

// The longest turns and passes of the iterations so far, reported as counters.
struct TurnFigures
{
    double turnMs = 0;
    double turnCpuMs = 0;
    double passMs = 0;
    double passCpuMs = 0;
    // Takes in the last waitUntil.
    void take()
    {
        const LongestHold& hold = lastWait();
        turnMs = std::max(turnMs, double(hold.turnNs) / 1e6);
        turnCpuMs = std::max(turnCpuMs, double(hold.turnCpuNs) / 1e6);
        passMs = std::max(passMs, double(hold.passNs) / 1e6);
        passCpuMs = std::max(passCpuMs, double(hold.passCpuNs) / 1e6);
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_interface_turn_ms"] = turnMs;
        state.counters["longest_interface_turn_cpu_ms"] = turnCpuMs;
        state.counters["longest_loop_pass_ms"] = passMs;
        state.counters["longest_loop_pass_cpu_ms"] = passCpuMs;
    }
};

// Entries of the large folder a window lists (none is hidden).
int largeRowCount()
{
    static const int count = [] {
        int n = 0;
        DirectoryEnumerator enumerator(largeFolder());
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch)
                n += !entry.fileName().startsWith(u'.');
        }
        return n;
    }();
    return count;
}

// Notes each paint of a table's viewport: when it came and which items its first screen showed
// (none while the rows are not the large folder's).
class PaintWatch : public QObject
{
public:
    struct Paint
    {
        qint64 ns;
        QStringList screen;
    };
    QElapsedTimer clock;
    QList<Paint> paints;
    std::function<QStringList()> screen;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.append({clock.nsecsElapsed(), screen()});
        return QObject::eventFilter(watched, event);
    }
    // The first paint with rows, and the paint from which on every paint showed `final`.
    std::optional<qint64> firstRowsNs() const
    {
        for (const Paint& paint : paints)
            if (!paint.screen.isEmpty())
                return paint.ns;
        return std::nullopt;
    }
    std::optional<qint64> stayingScreenNs(const QStringList& final) const
    {
        std::optional<qint64> since;
        for (auto paint = paints.crbegin(); paint != paints.crend() && paint->screen == final; ++paint)
            since = paint->ns;
        return since;
    }
};

struct Window
{
    Window()
    {
        Preferences::shared().setHomePath(benchBase());
        DirTree::resetShared();
        ChangeMonitorStatus::shared().ensureStarted();
        window = group.newWindow({});
        window->resize(1200, 800);
        window->show();
        waitUntil([&] { return states()->currDir() != nullptr; });
        showLarge();
    }

    States* states() const { return window->contentAt(0)->states(); }
    MyTableView* table() const
    {
        QWidget* area = window->contentAt(0)->fileArea();
        return area ? area->findChild<MyTableView*>() : nullptr;
    }
    FilesView* filesView() const { return qobject_cast<FilesView*>(window->contentAt(0)->fileArea()); }
    FileRowModel* source() const { return table() ? qobject_cast<FileRowModel*>(table()->model()) : nullptr; }
    int rows() const
    {
        MyTableView* view = table();
        return view && view->model() && view->isVisible() ? view->model()->rowCount() : 0;
    }
    // The table lists `folder`: its load is over and the rows are that folder's items.
    bool lists(const QString& folder) const
    {
        const DirItemPtr dir = states()->currDir();
        if (!dir || QDir::cleanPath(dir->destinationUrl.toLocalFile()) != folder || filesView()->isLoading())
            return false;
        const FileItemPtr first = rows() > 0 ? source()->itemAtRow(0) : nullptr;
        return first && QFileInfo(first->url.localPath()).absolutePath() == folder;
    }
    bool showsLarge() const { return rows() == largeRowCount() && lists(largeFolder()); }
    // Rows of the large folder are on screen, its listing complete or not.
    bool showsLargeRows() const
    {
        const DirItemPtr dir = states()->currDir();
        if (!dir || QDir::cleanPath(dir->destinationUrl.toLocalFile()) != largeFolder() || rows() == 0)
            return false;
        const FileItemPtr first = source()->itemAtRow(0);
        return first && QFileInfo(first->url.localPath()).absolutePath() == largeFolder();
    }

    // Navigates as the path bar or Go to Folder does; true once the listing is shown.
    bool navigate(const QString& path, const std::function<bool()>& shown)
    {
        states()->setAppendPath(path);
        return waitUntil(shown);
    }
    bool showLarge()
    {
        if (showsLarge())
            return true;
        const bool ok = navigate(largeFolder(), [&] { return showsLarge(); });
        QCoreApplication::processEvents();
        return ok;
    }
    bool showHome()
    {
        return navigate(benchBase(), [&] { return lists(benchBase()); });
    }

    WindowGroup group;
    BrowserWindow* window = nullptr;
};

Window& sharedWindow()
{
    static Window* window = new Window;
    return *window;
}

// --- opening ---------------------------------------------------------------------------------------

// The items of the rows the table shows at its top, when they are the large folder's.
QStringList firstScreen(const Window& w)
{
    QStringList items;
    MyTableView* table = w.table();
    if (!table || !w.showsLargeRows())
        return items;
    const int top = std::max(0, table->rowAt(0));
    int bottom = table->rowAt(table->viewport()->height() - 1);
    if (bottom < 0)
        bottom = w.rows() - 1;
    for (int row = top; row <= bottom; ++row)
        if (const FileItemPtr item = w.source()->itemAtRow(row))
            items.append(item->path());
    return items;
}

// The median of `find -printf` over the large folder in this run; zero until that case ran.
double& findMedianMs()
{
    static double ms = 0;
    return ms;
}

// A complete listing's median as a ratio to find's, when find ran first.
void reportAgainstFind(benchmark::State& state, const std::vector<double>& completeMs)
{
    const double median = medianOf(completeMs);
    state.counters["complete_median_ms"] = median;
    if (findMedianMs() > 0)
        state.counters["ratio_to_find"] = median / findMedianMs();
}

// Navigates from the home to the large folder until the complete sorted listing, or, with
// `firstScreen`, until the first screen of rows that stays: the paint from which on the table's top
// rows are those of the complete listing (a first batch that the rest of the listing pushes off the
// screen does not count). The first paint with any rows is reported beside it.
void openLarge(benchmark::State& state, bool untilFirstScreen)
{
    Window& w = sharedWindow();
    PaintWatch watch;
    watch.screen = [&w] { return firstScreen(w); };
    TurnFigures turns;
    std::vector<double> firstRowsMs;
    std::vector<double> completeMs;
    for (auto _ : state) {
        if (!w.showHome())
            state.SkipWithError("the home folder never showed");
        QCoreApplication::processEvents();
        MyTableView* table = w.table();
        table->viewport()->installEventFilter(&watch);
        watch.paints.clear();
        watch.clock.start();
        w.states()->setAppendPath(largeFolder());
        bool ok = waitUntil([&] { return w.showsLarge(); });
        const qint64 completeNs = watch.clock.nsecsElapsed();
        turns.take();
        QStringList final;
        if (ok && untilFirstScreen) {
            final = firstScreen(w);
            // The complete listing's first screen may be painted a little after the listing is complete.
            ok = waitUntil(
                [&] { return !watch.paints.isEmpty() && watch.paints.last().screen == final; }, 10'000);
        }
        if (w.table())
            w.table()->viewport()->removeEventFilter(&watch);
        const std::optional<qint64> stays = watch.stayingScreenNs(final);
        if (!ok || (untilFirstScreen && !stays)) {
            state.SkipWithError("the table never showed the folder");
            break;
        }
        state.SetIterationTime(double(untilFirstScreen ? *stays : completeNs) / 1e9);
        completeMs.push_back(double(completeNs) / 1e6);
        if (const std::optional<qint64> first = watch.firstRowsNs())
            firstRowsMs.push_back(double(*first) / 1e6);
    }
    state.counters["rows"] = largeRowCount();
    if (!firstRowsMs.empty())
        state.counters["first_rows_painted_median_ms"] = medianOf(firstRowsMs);
    if (!untilFirstScreen)
        reportAgainstFind(state, completeMs);
    // The rest of the time the listing is read off the interface thread.
    turns.report(state);
}

void Table_OpenUntilFirstScreenThatStays(benchmark::State& state)
{
    openLarge(state, true);
}

void Table_OpenUntilCompleteSortedListing(benchmark::State& state)
{
    openLarge(state, false);
}

// The same opening in the list, the grid and the gallery until the complete sorted listing: each view
// takes the rows as they grow, and the longest turn of the interface thread says how well.
void View_OpenUntilCompleteSortedListing(benchmark::State& state)
{
    Window& w = sharedWindow();
    const auto view = FileViewType(state.range(0));
    // The rows every view shows list `folder`, complete (`count`) or not.
    const auto lists = [&](const QString& folder, std::optional<int> count) {
        const DirItemPtr dir = w.states()->currDir();
        FilesView* files = w.filesView();
        if (!dir || QDir::cleanPath(dir->destinationUrl.toLocalFile()) != folder || !files
            || files->isLoading())
            return false;
        const FileItemPtr first = files->rows()->itemAtRow(0);
        return first && QFileInfo(first->url.localPath()).absolutePath() == folder
            && (!count || files->rows()->rowCount() == *count);
    };
    TurnFigures turns;
    std::vector<double> completeMs;
    for (auto _ : state) {
        state.PauseTiming();
        w.states()->setViewType(view);
        w.states()->setAppendPath(benchBase());
        if (!waitUntil([&] { return lists(benchBase(), std::nullopt); })) {
            state.SkipWithError("the home folder never showed");
            break;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        w.states()->setAppendPath(largeFolder());
        const bool ok = waitUntil([&] { return lists(largeFolder(), largeRowCount()); });
        completeMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        turns.take();
        if (!ok) {
            state.SkipWithError("the view never showed the folder");
            break;
        }
        state.ResumeTiming();
    }
    w.states()->setViewType(FileViewType::Table);
    w.showLarge();
    state.SetLabel(view == FileViewType::List ? "list" : view == FileViewType::Icons ? "grid" : "gallery");
    reportAgainstFind(state, completeMs);
    turns.report(state);
}

// One batched getdents64 + statx pass over the folder, the platform's enumeration.
void Reference_GetdentsStatxPass(benchmark::State& state)
{
    const QString& folder = largeFolder();
    for (auto _ : state) {
        DirectoryEnumerator enumerator(folder, DirectoryEnumerator::Option::StatEntries);
        int count = 0;
        uint64_t sum = 0;
        for (auto batch = enumerator.nextBatch(); !batch.empty(); batch = enumerator.nextBatch()) {
            for (const DirectoryEntry& entry : batch) {
                if (entry.attributes) {
                    ++count;
                    sum += entry.attributes->size;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        if (count != largeFolderEntryCount)
            state.SkipWithError("wrong number of entries");
    }
    state.counters["rows"] = largeFolderEntryCount;
}

// find listing the folder with what a row shows of each entry (name, kind, size, modification
// time), its output read to the end as it comes.
void Reference_FindPrintf(benchmark::State& state)
{
    const QString& folder = largeFolder();
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess find;
        find.start(QStringLiteral("find"),
            {folder, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f\\t%y\\t%s\\t%T@\\n"});
        qint64 lines = 0;
        while (find.waitForReadyRead(-1))
            lines += find.readAllStandardOutput().count('\n');
        find.waitForFinished(-1);
        lines += find.readAllStandardOutput().count('\n');
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (find.exitStatus() != QProcess::NormalExit || lines != largeFolderEntryCount) {
            state.SkipWithError("find did not list the folder");
            break;
        }
    }
    findMedianMs() = medianOf(ms);
    state.counters["rows"] = largeFolderEntryCount;
}

void Reference_QFileSystemModelTableView(benchmark::State& state)
{
    const QString& folder = largeFolder();
    TurnFigures turns;
    for (auto _ : state) {
        QFileSystemModel model;
        QTableView view;
        view.resize(1200, 800);
        view.setModel(&model);
        view.setSortingEnabled(true);
        view.sortByColumn(0, Qt::AscendingOrder);
        const QModelIndex root = model.setRootPath(folder);
        view.setRootIndex(root);
        view.show();
        if (!waitUntil([&] { return model.rowCount(root) == largeFolderEntryCount; }, 120'000))
            state.SkipWithError("QFileSystemModel never listed the folder");
        turns.take();
        QCoreApplication::processEvents();
        state.PauseTiming();
        view.hide();
        view.setModel(nullptr);
        state.ResumeTiming();
    }
    state.counters["rows"] = largeFolderEntryCount;
    turns.report(state);
}

// --- sorting, painting, incremental update, heap ---------------------------------------------------

void Table_ResortOnHeaderClick(benchmark::State& state)
{
    Window& w = sharedWindow();
    if (!w.showLarge()) {
        state.SkipWithError("the table never showed the folder");
        return;
    }
    for (auto _ : state) {
        MyTableView* table = w.table();
        QHeaderView* header = table->horizontalHeader();
        int section = header->sortIndicatorSection();
        if (section < 0 || header->isSectionHidden(section))
            section = TableDataSource::columnOfId(QStringLiteral("fileName"));
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
            header->height() / 2);
        const FileItemPtr firstBefore = w.source()->itemAtRow(0);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        QApplication::sendEvent(header->viewport(), &release);
        if (!waitUntil([&] { return w.source()->itemAtRow(0) != firstBefore; }, 20'000))
            state.SkipWithError("the click did not re-sort the rows");
        // The re-sorted screen drawn.
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = w.rows();
}

void Table_PaintOneScreen(benchmark::State& state)
{
    Window& w = sharedWindow();
    if (!w.showLarge()) {
        state.SkipWithError("the table never showed the folder");
        return;
    }
    MyTableView* table = w.table();
    table->scrollTo(table->model()->index(largeRowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    QImage image(table->viewport()->size() * table->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(table->devicePixelRatioF());
    table->viewport()->render(&image);
    for (auto _ : state) {
        table->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows_on_screen"] = table->viewport()->height() / std::max(1, table->rowHeight(0));
}

QList<QUrl> selectedURLs(MyTableView* table)
{
    QList<QUrl> urls;
    for (const FileItemPtr& item : table->selectedItems())
        urls << item->url;
    return urls;
}

QUrl topItemURL(Window& w)
{
    const FileItemPtr item = w.source()->itemAtRow(w.table()->rowAt(0));
    return item ? item->url.toUrl() : QUrl();
}

void Table_IncrementalUpdateOf1000NewFiles(benchmark::State& state)
{
    Window& w = sharedWindow();
    if (!w.showLarge()) {
        state.SkipWithError("the table never showed the folder");
        return;
    }
    const QByteArray prefix = QFile::encodeName(largeFolder()) + "/zz new ";
    const int base = largeRowCount();
    double fireToRows = 0;
    double createdToRows = 0;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MyTableView* table = w.table();
        table->clearSelection();
        for (int row = 40'000; row < 40'010; ++row)
            table->selectionModel()->select(
                table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->scrollTo(table->model()->index(30'000, 0), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const QList<QUrl> selectedBefore = selectedURLs(table);
        const QUrl topBefore = topItemURL(w);
        const int scrollBefore = table->verticalScrollBar()->value();
        QElapsedTimer clock;
        qint64 lastFire = -1;
        FolderMonitor2* monitor = w.filesView()->folderMonitor();
        const QMetaObject::Connection fired = QObject::connect(
            monitor, &FolderMonitor2::folderDidChangeChanged, [&] { lastFire = clock.nsecsElapsed(); });
        state.ResumeTiming();

        clock.start();
        for (int i = 0; i < createdCount; ++i) {
            const QByteArray name = prefix + QByteArray::number(i) + ".txt";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        const qint64 created = clock.nsecsElapsed();
        const bool ok = waitUntil([&] { return w.rows() == base + createdCount; }, 30'000);
        const qint64 shown = clock.nsecsElapsed();
        QCoreApplication::processEvents();

        state.PauseTiming();
        QObject::disconnect(fired);
        if (!ok || lastFire < 0)
            state.SkipWithError("the new files never appeared");
        fireToRows += double(shown - lastFire) / 1e6;
        createdToRows += double(shown - created) / 1e6;
        kept += selectedURLs(table) == selectedBefore && topItemURL(w) == topBefore
            && table->verticalScrollBar()->value() == scrollBefore;
        for (int i = 0; i < createdCount; ++i)
            ::unlink((prefix + QByteArray::number(i) + ".txt").constData());
        waitUntil([&] { return w.rows() == base; }, 30'000);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["last_monitor_fire_to_rows_ms"] = fireToRows / n;
    state.counters["files_created_to_rows_ms"] = createdToRows / n;
    state.counters["selection_and_scroll_kept"] = kept / n;
}

void Table_HeapPerRowBeyondFileItem(benchmark::State& state)
{
    Window& w = sharedWindow();
    for (auto _ : state) {
        w.showHome();
        QCoreApplication::processEvents();
        // The large folder's records are let go on a worker: the figure starts once they are.
        DispatchQueue::global().waitUntilIdle();
        malloc_trim(0);
        const size_t beforeTable = mallinfo2().uordblks;
        w.showLarge();
        QCoreApplication::processEvents();
        const size_t withTable = mallinfo2().uordblks;

        const size_t beforeItems = mallinfo2().uordblks;
        QList<FileItemPtr> items = largeFolderItems();
        const size_t withItems = mallinfo2().uordblks;

        if (withTable == beforeTable)
            state.SkipWithError("the heap figures need the C library's allocator (not a sanitizer build)");
        const double rows = largeRowCount();
        const double perRowShown = double(withTable - beforeTable) / rows;
        const double perItem = double(withItems - beforeItems) / rows;
        state.counters["heap_per_row_shown_B"] = perRowShown;
        state.counters["heap_per_FileItem_B"] = perItem;
        state.counters["heap_per_row_beyond_FileItem_B"] = perRowShown - perItem;
        state.PauseTiming();
        items.clear();
        state.ResumeTiming();
    }
}

// --- selection -------------------------------------------------------------------------------------

// A table command as the menu or its shortcut sends it; the posted work (the window's selection,
// the repaint) included.
void selectionCommand(benchmark::State& state, Command command, Command undo)
{
    Window& w = sharedWindow();
    if (!w.showLarge()) {
        state.SkipWithError("the table never showed the folder");
        return;
    }
    MyTableView* table = w.table();
    double commandMs = 0;
    double postedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table->performAction(undo, {});
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        table->performAction(command, {});
        const qint64 commanded = clock.nsecsElapsed();
        QCoreApplication::processEvents();
        const qint64 done = clock.nsecsElapsed();
        state.PauseTiming();
        commandMs += double(commanded) / 1e6;
        postedMs += double(done - commanded) / 1e6;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    // Where the time goes: the command itself, and what it posted (the window's selection, the repaint).
    state.counters["command_ms"] = commandMs / n;
    state.counters["posted_work_ms"] = postedMs / n;
    state.counters["selected_rows"] = double(table->selectionModel()->selectedRows().size());
}

void Table_SelectAllCommand(benchmark::State& state)
{
    selectionCommand(state, Command::selectAll, Command::deselAll);
}

void Table_DeselectAllCommand(benchmark::State& state)
{
    selectionCommand(state, Command::deselAll, Command::selectAll);
}

QStandardItemModel& bareModel()
{
    static QStandardItemModel* model = [] {
        const int columns = sharedWindow().source()->columnCount();
        auto* m = new QStandardItemModel(largeRowCount(), columns);
        return m;
    }();
    return *model;
}

void bareSelection(benchmark::State& state, bool select)
{
    QStandardItemModel& model = bareModel();
    QItemSelectionModel selection(&model);
    const QItemSelection whole(model.index(0, 0), model.index(model.rowCount() - 1, model.columnCount() - 1));
    for (auto _ : state) {
        state.PauseTiming();
        selection.select(whole, select ? QItemSelectionModel::Clear : QItemSelectionModel::Select);
        state.ResumeTiming();
        selection.select(whole, select ? QItemSelectionModel::Select : QItemSelectionModel::Clear);
    }
    state.counters["rows"] = model.rowCount();
}

void Reference_BareSelectWholeRange(benchmark::State& state)
{
    bareSelection(state, true);
}

void Reference_BareClearWholeRange(benchmark::State& state)
{
    bareSelection(state, false);
}

// --- rename ----------------------------------------------------------------------------------------

// The file renamed to and fro: the first file from the middle of the listing, and its new name.
const QStringList& renamedNames()
{
    static const QStringList names = [] {
        FileRowModel* source = sharedWindow().source();
        for (int row = largeRowCount() / 2; row < source->rowCount(); ++row) {
            const FileItemPtr item = source->itemAtRow(row);
            if (item && !item->isDirectory) {
                const QString name = item->fullFileName;
                const qsizetype dot = name.lastIndexOf(u'.');
                return QStringList {name,
                    dot > 0 ? name.left(dot) + QStringLiteral(" renamed") + name.mid(dot)
                            : name + QStringLiteral(" renamed")};
            }
        }
        return QStringList {QString(), QString()};
    }();
    return names;
}

void Table_InlineRenameCommitToRow(benchmark::State& state)
{
    Window& w = sharedWindow();
    if (!w.showLarge()) {
        state.SkipWithError("the table never showed the folder");
        return;
    }
    const QString folder = largeFolder() + u'/';
    const QStringList& names = renamedNames();
    int from = QFileInfo::exists(folder + names[0]) ? 0 : 1;
    // Where the time goes: from the commit to the monitor's last firing, and from there to the row.
    int fires = 0;
    double commitToFireMs = 0;
    double fireToRowMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MyTableView* table = w.table();
        const QUrl oldURL = QUrl::fromLocalFile(folder + names[from]);
        const QUrl newURL = QUrl::fromLocalFile(folder + names[1 - from]);
        const std::optional<int> row = w.source()->rowForURL(oldURL);
        MyTextField* field = nullptr;
        if (row && table->beginRename(*row)) {
            const QModelIndex index
                = table->model()->index(*row, TableDataSource::columnOfId(QStringLiteral("fileName")));
            field = qobject_cast<MyTextField*>(table->indexWidget(index));
        }
        if (!field) {
            state.SkipWithError("the rename field did not open");
            break;
        }
        field->setText(names[1 - from]);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        qint64 lastFire = -1;
        const QMetaObject::Connection fired = QObject::connect(w.filesView()->folderMonitor(),
            &FolderMonitor2::folderDidChangeChanged, [&] { lastFire = clock.nsecsElapsed(); });
        state.ResumeTiming();

        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        const bool ok = waitUntil(
            [&] {
                const std::optional<int> shown = w.source()->rowForURL(newURL);
                return shown && !w.source()->rowForURL(oldURL);
            },
            20'000);
        const qint64 shown = clock.nsecsElapsed();
        QCoreApplication::processEvents();

        state.PauseTiming();
        QObject::disconnect(fired);
        if (lastFire >= 0) {
            ++fires;
            commitToFireMs += double(lastFire) / 1e6;
            fireToRowMs += double(shown - lastFire) / 1e6;
        }
        if (!ok) {
            state.SkipWithError("the row never showed the new name");
            break;
        }
        from = 1 - from;
        state.ResumeTiming();
    }
    if (fires > 0) {
        state.counters["commit_to_last_monitor_fire_ms"] = commitToFireMs / fires;
        state.counters["last_monitor_fire_to_row_ms"] = fireToRowMs / fires;
    }
    state.counters["renames_seen_by_monitor"] = fires;
}

void Reference_BareRenameat2(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(largeFolder()) + '/';
    const QByteArray names[2]
        = {folder + QFile::encodeName(renamedNames()[0]), folder + QFile::encodeName(renamedNames()[1])};
    int from = ::access(names[0].constData(), F_OK) == 0 ? 0 : 1;
    for (auto _ : state) {
        if (::renameat2(
                AT_FDCWD, names[from].constData(), AT_FDCWD, names[1 - from].constData(), RENAME_NOREPLACE)
            != 0) {
            state.SkipWithError("renameat2 failed");
            break;
        }
        from = 1 - from;
    }
    // The window's table follows the renames by the monitor; let it settle for the cases after.
    waitUntil([&] { return sharedWindow().showsLarge(); }, 10'000);
}

BENCHMARK(Reference_GetdentsStatxPass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Reference_FindPrintf)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(Table_OpenUntilFirstScreenThatStays)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(Table_OpenUntilCompleteSortedListing)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK(Reference_QFileSystemModelTableView)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Table_ResortOnHeaderClick)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Table_PaintOneScreen)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
BENCHMARK(Table_IncrementalUpdateOf1000NewFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Table_HeapPerRowBeyondFileItem)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Table_SelectAllCommand)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Reference_BareSelectWholeRange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Table_DeselectAllCommand)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Reference_BareClearWholeRange)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(View_OpenUntilCompleteSortedListing)
    ->Arg(int(FileViewType::List))
    ->Arg(int(FileViewType::Icons))
    ->Arg(int(FileViewType::Gallery))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(Table_InlineRenameCommitToRow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Reference_BareRenameat2)->Unit(benchmark::kMicrosecond)->Iterations(100)->UseRealTime();

// Settings, data and caches go to a private folder, so the user's own are never touched; so does
// the window's home (the folder that holds the large folder) unless $ARVENZO_BENCH_TMP names one.
QStringList& privateFolders()
{
    static QStringList folders;
    return folders;
}

std::optional<QString> makePrivateFolder(const QByteArray& pattern)
{
    QByteArray path = pattern + "-XXXXXX";
    if (!::mkdtemp(path.data()))
        return std::nullopt;
    privateFolders() << QFile::decodeName(path);
    return privateFolders().last();
}

} // namespace

int main(int argc, char** argv)
{
    // The list is made before the handler is registered, so it outlives the handler.
    privateFolders();
    std::atexit([] {
        for (const QString& folder : privateFolders())
            QDir(folder).removeRecursively();
    });
    const std::optional<QString> settings = makePrivateFolder("/tmp/arvenzo-tablebench");
    if (!settings) {
        std::fprintf(stderr, "TableBench: cannot make a private settings folder\n");
        return 1;
    }
    useOwnSettingsIn(*settings);
    if (qEnvironmentVariableIsEmpty("ARVENZO_BENCH_TMP")) {
        // On the disk of the current folder, as the other benchmarks' folders (/tmp may be tmpfs).
        const std::optional<QString> home
            = makePrivateFolder(QFile::encodeName(QDir::currentPath()) + "/table-bench");
        if (!home) {
            std::fprintf(stderr, "TableBench: cannot make a folder in the current folder\n");
            return 1;
        }
        qputenv("ARVENZO_BENCH_TMP", QFile::encodeName(*home));
    }
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
