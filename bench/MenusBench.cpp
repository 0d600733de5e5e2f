// The context menus and the action toolbar of a browser window on a folder of 1,000 files, all of
// them selected, each beside its bare Qt reference in the same run:
// - a right click in the table, the list, the icon grid, the gallery strip and the sidebar tree
//   (the tree's menu is for its one clicked node), sent as the window system sends it: the view's
//   own menu for the selection, built from the registry and validated until it shows, then until it
//   has painted (the view repaints too: its selection turns inactive and the affected items are
//   outlined), then until it has closed; beside a bare QMenu of the same number of QActions opened
//   with exec() at the same place and closed the same way;
// - the action toolbar following a change of the selection (1,000 files, then none, then 1,000
//   again): the whole turn until the bar shows the new items, and the bar's own rebuild laid out and
//   painted; beside a bare QToolBar refilled with as many QActions.
// Every figure is interface-thread time. Each timed stretch is fenced by access() calls on
// "/arvenzo-bench-mark/..." so that `strace -f -e trace=%file` shows which file calls the interface
// thread made inside it.

#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/WindowGroup.h"
#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchWait.h"
#include "views/grid/MyCollectionView.h"
#include "views/table/MyTableView.h"
#include "views/list/FilesList.h"
#include "views/area/FilesView.h"
#include "views/gallery/GalleryStripe.h"
#include "views/menus/ContextToolbar.h"
#include "views/sidebar/MyOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QToolBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int fileCount = 1'000;

// A call strace shows, marking where a timed stretch begins and ends.
void mark(const char* what)
{
    const QByteArray path = QByteArray("/arvenzo-bench-mark/") + what;
    (void)::access(path.constData(), F_OK);
}

const QString& benchHome()
{
    static const QString home = [] {
        const QString folder = benchFolder(QStringLiteral("menus-bench"));
        QDir(folder).mkpath(QStringLiteral("Files"));
        for (int i = 0; i < fileCount; ++i) {
            QFile file(folder + QStringLiteral("/Files/file %1.txt").arg(i, 4, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write("text");
        }
        return folder;
    }();
    return home;
}

struct Window
{
    Window()
    {
        Preferences::shared().setHomePath(benchHome());
        DirTree::resetShared();
        window = group.newWindow({});
        window->resize(1400, 900);
        window->show();
        waitUntil([&] { return states()->currDir() != nullptr; });
        states()->setAppendPath(files());
        waitUntil([&] { return lists(); });
    }

    static QString files() { return benchHome() + QStringLiteral("/Files"); }
    States* states() const { return window->contentAt(0)->states(); }
    FilesView* filesView() const { return qobject_cast<FilesView*>(window->contentAt(0)->fileArea()); }
    bool lists() const
    {
        const DirItemPtr dir = states()->currDir();
        return dir && QDir::cleanPath(dir->destinationUrl.toLocalFile()) == files() && filesView()
            && !filesView()->isLoading() && states()->itemCount() == fileCount;
    }
    ContextToolbar* toolbar() const { return window->findChild<ContextToolbar*>(); }

    WindowGroup group;
    BrowserWindow* window = nullptr;
};

Window* theWindow = nullptr;

Window& sharedWindow()
{
    if (!theWindow)
        theWindow = new Window;
    return *theWindow;
}

// Every action of a menu and its submenus.
int actionCount(const QMenu& menu)
{
    int count = 0;
    for (QAction* action : menu.actions()) {
        ++count;
        if (action->menu())
            count += actionCount(*action->menu());
    }
    return count;
}

// Closes a popup menu once it has painted, so that the exec() of a right click returns; notes when it
// showed and painted, and how many actions it held (its submenus' too).
class CloseAfterPaint : public QObject
{
public:
    explicit CloseAfterPaint(const QElapsedTimer& clock)
        : m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~CloseAfterPaint() override { qApp->removeEventFilter(this); }

    double shownMs = 0;
    double paintedMs = 0;
    int actions = 0;
    int topLevel = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isWindow())
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Show) {
            shownMs = double(m_clock.nsecsElapsed()) / 1e6;
        } else if (event->type() == QEvent::Paint) {
            // Once the menu has painted (this event's paint comes right after the filter).
            QMetaObject::invokeMethod(
                menu,
                [this, menu] {
                    paintedMs = double(m_clock.nsecsElapsed()) / 1e6;
                    actions = actionCount(*menu);
                    topLevel = int(menu->actions().size());
                    menu->close();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& m_clock;
};

// Interface-thread times of one right click: until the menu showed (its items made, validated and
// laid out), until it had painted, and until it had closed again with the view repainted.
struct MenuFigures
{
    double shownMs = 0;
    double paintedMs = 0;
    double closedMs = 0;
    int actions = 0;
    int topLevel = 0;
};

// A right click at `point` of the view's viewport, as the window system sends it: the view takes the
// items the menu acts on, builds, validates and opens its menu, which closes after its first paint.
MenuFigures timeRightClick(QAbstractItemView* view, QPoint point, const char* name)
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QElapsedTimer clock;
    CloseAfterPaint closer(clock);
    mark(name);
    clock.start();
    QApplication::sendEvent(view->viewport(), &click);
    const double closed = double(clock.nsecsElapsed()) / 1e6;
    mark("end");
    return {closer.shownMs, closer.paintedMs, closed, closer.actions, closer.topLevel};
}

// A bare QMenu of `count` plain items, opened with exec() at the same place and closed the same way.
MenuFigures timeBareMenu(int count, QAbstractItemView* view, QPoint point)
{
    QElapsedTimer clock;
    CloseAfterPaint closer(clock);
    mark("bareMenu");
    clock.start();
    {
        QMenu menu;
        for (int i = 0; i < count; ++i)
            menu.addAction(QStringLiteral("Item %1").arg(i));
        menu.exec(view->viewport()->mapToGlobal(point));
    }
    const double closed = double(clock.nsecsElapsed()) / 1e6;
    mark("end");
    return {closer.shownMs, closer.paintedMs, closed, count, count};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.value(values.size() / 2);
}

double maximum(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

// The right click of one surface: `surface` 0 table, 1 list, 2 icons, 3 gallery, 4 tree.
void contextMenu(benchmark::State& state)
{
    Window& w = sharedWindow();
    const int surface = int(state.range(0));
    const FileViewType types[] = {FileViewType::Table, FileViewType::List, FileViewType::Icons,
        FileViewType::Gallery, FileViewType::Table};
    w.states()->setViewType(types[surface]);
    waitUntil([&] { return w.lists(); });
    QCoreApplication::processEvents();

    QAbstractItemView* view = nullptr;
    FilesView* area = w.filesView();
    switch (surface) {
    case 0:
        view = area->findChild<MyTableView*>();
        break;
    case 1:
        view = area->findChild<FilesList*>();
        break;
    case 2:
        view = area->findChild<MyCollectionView*>();
        break;
    case 3:
        view = area->findChild<GalleryStripe*>();
        break;
    default:
        view = w.window->findChild<MyOutlineView*>();
        break;
    }
    if (!view || !waitUntil([&] { return view->isVisible(); }, 10'000)) {
        state.SkipWithError("the view did not show");
        return;
    }
    // Over the first file (for the tree: the first row that is a folder node).
    QModelIndex index;
    if (auto* outline = qobject_cast<MyOutlineView*>(view)) {
        for (int row = 0; row < outline->model()->rowCount() && !index.isValid(); ++row) {
            const QModelIndex at = outline->model()->index(row, 0);
            const DirItemPtr node = outline->nodeAt(at);
            index = node && !node->isCategory && !node->isNonEnumerable ? at : QModelIndex();
            if (!index.isValid() && outline->model()->rowCount(at) > 0) {
                const QModelIndex child = outline->model()->index(0, 0, at);
                const DirItemPtr inner = outline->nodeAt(child);
                if (inner && !inner->isCategory && !inner->isNonEnumerable)
                    index = child;
            }
        }
    } else {
        index = view->model()->index(0, 0);
    }
    if (!index.isValid()) {
        state.SkipWithError("no item to click");
        return;
    }
    if (surface != 4) {
        view->selectAll();
        if (!waitUntil([&] { return w.states()->selection().size() == fileCount; }, 10'000)) {
            state.SkipWithError("the files were not selected");
            return;
        }
    }
    view->scrollTo(index);
    QCoreApplication::processEvents();
    const QPoint point = view->visualRect(index).center();

    QList<MenuFigures> ours;
    QList<MenuFigures> bare;
    const char* names[] = {"menu-table", "menu-list", "menu-icons", "menu-gallery", "menu-tree"};
    for (auto _ : state) {
        ours.append(timeRightClick(view, point, names[surface]));
        bare.append(timeBareMenu(ours.last().actions, view, point));
        if (ours.last().actions == 0)
            state.SkipWithError("no menu");
    }
    const auto column = [](const QList<MenuFigures>& figures, double MenuFigures::*field) {
        QList<double> values;
        for (const MenuFigures& each : figures)
            values.append(each.*field);
        return values;
    };
    state.counters["selected"] = surface == 4 ? 1 : double(w.states()->selection().size());
    state.counters["actions"] = ours.isEmpty() ? 0 : ours.last().actions;
    state.counters["top_level"] = ours.isEmpty() ? 0 : ours.last().topLevel;
    for (const auto& [prefix, figures] : {std::pair {"ours", &ours}, std::pair {"bare_qmenu", &bare}}) {
        const std::string p(prefix);
        state.counters[p + "_shown_ms"] = median(column(*figures, &MenuFigures::shownMs));
        state.counters[p + "_painted_ms"] = median(column(*figures, &MenuFigures::paintedMs));
        state.counters[p + "_closed_ms"] = median(column(*figures, &MenuFigures::closedMs));
        state.counters[p + "_closed_max_ms"] = maximum(column(*figures, &MenuFigures::closedMs));
    }
}
BENCHMARK(contextMenu)
    ->ArgName("surface")
    ->DenseRange(0, 4)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The action toolbar after a change of the selection: the bar's own rebuild, and the whole turn from
// the change until the bar shows what the new selection offers; beside a bare QToolBar refilled with
// as many actions.
void contextToolbar(benchmark::State& state)
{
    Window& w = sharedWindow();
    w.states()->setViewType(FileViewType::Table);
    waitUntil([&] { return w.lists(); });
    auto* table = w.filesView()->findChild<MyTableView*>();
    ContextToolbar* bar = w.toolbar();
    if (!table || !bar || !waitUntil([&] { return bar->isVisible(); }, 10'000)) {
        state.SkipWithError("no table or action toolbar");
        return;
    }
    // From no selection, so that the first change shows.
    table->clearSelection();
    waitUntil([&] { return w.states()->selection().isEmpty() && bar->shownItems().isEmpty(); }, 10'000);
    QToolBar bareBar;
    bareBar.resize(1400, 40);
    bareBar.show();
    QList<double> rebuilds;
    QList<double> turns;
    QList<double> bare;
    bool all = false;
    int shown = 0;
    for (auto _ : state) {
        all = !all;
        const int wanted = all ? fileCount : 0;
        const QStringList before = bar->shownItems();
        QElapsedTimer clock;
        mark("toolbar-turn");
        clock.start();
        if (all)
            table->selectAll();
        else
            table->clearSelection();
        waitUntil(
            [&] { return w.states()->selection().size() == wanted && bar->shownItems() != before; }, 10'000);
        turns.append(double(clock.nsecsElapsed()) / 1e6);
        mark("end");

        shown = std::max(shown, int(bar->shownItems().size()));
        // The bar's own rebuild, laid out and painted, without the rest of the window: Alt swaps two of
        // its items, so pressing and releasing it rebuilds the bar twice.
        if (all) {
            mark("toolbar-refresh");
            clock.restart();
            bar->setOptPressed(true);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            bar->repaint();
            bar->setOptPressed(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            bar->repaint();
            rebuilds.append(double(clock.nsecsElapsed()) / 2e6);
            mark("end");
        }

        mark("bareToolbar");
        clock.restart();
        bareBar.clear();
        for (int i = 0; i < int(bar->shownItems().size()); ++i)
            bareBar.addAction(QStringLiteral("Item %1").arg(i));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bareBar.repaint();
        bare.append(double(clock.nsecsElapsed()) / 1e6);
        mark("end");
    }
    state.counters["items_shown"] = shown;
    state.counters["rebuild_median_ms"] = median(rebuilds);
    state.counters["rebuild_max_ms"] = maximum(rebuilds);
    state.counters["turn_median_ms"] = median(turns);
    state.counters["turn_max_ms"] = maximum(turns);
    state.counters["bare_qtoolbar_median_ms"] = median(bare);
    state.counters["bare_qtoolbar_max_ms"] = maximum(bare);
}
BENCHMARK(contextToolbar)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The window goes while the application still exists.
    return runBenchmarks(argc, argv, BenchApplication::Widgets, [] {
        delete theWindow;
        theWindow = nullptr;
    });
}
