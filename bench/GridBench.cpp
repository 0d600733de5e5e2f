// The icon grid on a folder of 100,000 entries: the first screen after the listing is published,
// scrolling from top to bottom a screen at a time (the longest interface-thread turn), and a zoom step
// that lays every item out again; each beside a plain QListView in icon mode over the same rows in
// the same run. Then a folder of 2,000 photos: whether the shown items' thumbnails arrive before any
// other item's, and how many pictures were made at once at most. Last, a folder of photos opened for
// the first time: how soon the first screen has its thumbnails when another program of the desktop
// already put them in the shared thumbnail cache, as a ratio to an empty cache.
#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/listing/FolderListing.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/AsyncSemaphore.h"
#include "model/utilities/SharedObjects.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchWait.h"
#include "support/LargeFolder.h"
#include "views/area/FilesView.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace {

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A window's file area on `folder` shown as icons, loaded.
struct GridWindow
{
    std::unique_ptr<States> states;
    std::unique_ptr<FilesView> view;

    bool open(const QString& folder, FileViewType type = FileViewType::Icons)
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
    MyCollectionView* grid() const { return view->gridHost()->collectionView(); }
};

// The items the grid shows at its scroll position.
QList<FileItemPtr> shownItems(MyCollectionView* grid)
{
    QList<FileItemPtr> shown;
    for (const GridLayout::Run& run : grid->layout().itemsIn(QRectF(
             0, grid->verticalScrollBar()->value(), grid->viewport()->width(), grid->viewport()->height()))) {
        for (int i = 0; i < run.count; ++i)
            if (const auto row = grid->dataSource().row({run.section, run.firstItem + i}))
                shown.append(grid->rows()->itemAtRow(*row));
    }
    return shown;
}

// The same rows in Qt's own icon view, for comparison.
std::unique_ptr<QListView> plainIconView(FileRowModel* rows)
{
    auto list = std::make_unique<QListView>();
    list->setViewMode(QListView::IconMode);
    list->setUniformItemSizes(true);
    list->setIconSize(QSize(64, 64));
    list->setGridSize(QSize(96 + 12, 113 + 12));
    list->setResizeMode(QListView::Adjust);
    list->setLayoutMode(QListView::SinglePass);
    list->resize(1200, 800);
    list->setModel(rows);
    return list;
}

void GridOf100000(benchmark::State& state)
{
    largeFolder();
    Preferences::shared().setIconSize(0);
    for (auto _ : state) {
        GridWindow window;
        if (!window.open(largeFolder(), FileViewType::Table)) {
            state.SkipWithError("the folder did not load");
            return;
        }
        MyCollectionView* grid = window.grid();
        FileRowModel* rows = grid->rows();
        // With the listing's rows published, the grid takes them, lays them out and paints its first
        // screen.
        const double firstScreen = millisecondsOf([&] {
            window.states->setViewType(FileViewType::Icons);
            waitUntil([&] { return grid->isVisible(); }, 10'000);
            grid->viewport()->repaint();
        });

        QScrollBar* bar = grid->verticalScrollBar();
        QList<double> turns;
        for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep())) {
            turns.append(millisecondsOf([&] {
                bar->setValue(value);
                grid->viewport()->repaint();
            }));
            if (value == bar->maximum())
                break;
        }
        const int screens = int(turns.size());
        const qsizetype over = std::count_if(turns.begin(), turns.end(), [](double ms) { return ms > 16; });
        std::sort(turns.begin(), turns.end());
        const double longestTurn = turns.last();
        const double zoom = millisecondsOf([&] {
            grid->zoomBy(4);
            grid->viewport()->repaint();
        });
        grid->zoomBy(-4);

        std::unique_ptr<QListView> plain;
        const double plainFirst = millisecondsOf([&] {
            plain = plainIconView(rows);
            plain->show();
            plain->doItemsLayout();
            // A window paints only once the platform has shown it.
            waitUntil([&] { return plain->windowHandle() && plain->windowHandle()->isExposed(); }, 10'000);
            plain->viewport()->repaint();
        });
        QScrollBar* plainBar = plain->verticalScrollBar();
        // Qt's view sets its scroll range on a later turn.
        waitUntil([&] { return plainBar->maximum() > 0; }, 10'000);
        double plainLongest = 0;
        qsizetype plainOver = 0;
        for (int value = 0;; value = std::min(plainBar->maximum(), value + plainBar->pageStep())) {
            const double turn = millisecondsOf([&] {
                plainBar->setValue(value);
                plain->viewport()->repaint();
            });
            plainLongest = std::max(plainLongest, turn);
            plainOver += turn > 16 ? 1 : 0;
            if (value == plainBar->maximum() || plainBar->maximum() == 0)
                break;
        }
        const double plainZoom = millisecondsOf([&] {
            plain->setIconSize(QSize(68, 68));
            plain->setGridSize(QSize(100 + 12, 117 + 12));
            plain->doItemsLayout();
            plain->viewport()->repaint();
        });

        state.counters["items"] = double(grid->dataSource().itemCount());
        state.counters["first_screen_ms"] = firstScreen;
        state.counters["scroll_screens"] = double(screens);
        state.counters["scroll_longest_turn_ms"] = longestTurn;
        state.counters["scroll_median_turn_ms"] = turns[turns.size() / 2];
        state.counters["scroll_turns_over_16ms"] = double(over);
        state.counters["zoom_step_ms"] = zoom;
        state.counters["qlistview_first_screen_ms"] = plainFirst;
        state.counters["qlistview_scroll_longest_turn_ms"] = plainLongest;
        state.counters["qlistview_scroll_turns_over_16ms"] = double(plainOver);
        state.counters["qlistview_zoom_step_ms"] = plainZoom;
    }
}

constexpr int pictureCount = 2'000;

const QString& pictureFolder()
{
    // Photos as a person's folder holds (see cachedPhoto): a picture of one colour decodes in no time
    // and tells nothing of the order thumbnails come in.
    static const QString folder = photoBenchFolder(QStringLiteral("grid-pictures-bench"), pictureCount);
    return folder;
}

void ThumbnailsOfTheShownItemsFirst(benchmark::State& state)
{
    const QString& folder = pictureFolder();
    Preferences::shared().setIconSize(0);
    for (auto _ : state) {
        GridWindow window;
        if (!window.open(folder)) {
            state.SkipWithError("the folder did not load");
            return;
        }
        window.states->setShowThumbnails(true);
        MyCollectionView* grid = window.grid();
        FileRowModel* rows = grid->rows();
        // The top screen, painted while the folder loaded, asked for its pictures already.
        QSet<const FileItem*> askedBefore;
        for (const FileItemPtr& item : rows->items()) {
            const std::lock_guard guard(thumbnailClaimLock());
            if (item->thumbnail(64) || item->thumbnailsClaimed.contains(64))
                askedBefore.insert(item.get());
        }
        // Scrolled half-way: the shown items are in the middle of the folder.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        const QList<FileItemPtr> shown = shownItems(grid);
        AsyncSemaphore& permits = fileViewWorkSemaphore();
        // Requests of earlier windows give their permits back first.
        waitUntil([&] { return permits.count() >= 6; }, 30'000);
        const int free = permits.count();
        int fewestFree = free;
        QElapsedTimer clock;
        clock.start();
        const bool arrived = waitUntil(
            [&] {
                grid->viewport()->repaint();
                fewestFree = std::min(fewestFree, permits.count());
                for (const FileItemPtr& item : std::as_const(shown))
                    if (!item->thumbnail(64))
                        return false;
                return true;
            },
            60'000);
        const double shownMs = double(clock.elapsed());
        int others = 0;
        for (const FileItemPtr& item : rows->items())
            others
                += item->thumbnail(64) && !shown.contains(item) && !askedBefore.contains(item.get()) ? 1 : 0;
        state.counters["shown_items"] = double(shown.size());
        state.counters["shown_thumbnails_arrived"] = arrived ? 1 : 0;
        state.counters["shown_thumbnails_ms"] = shownMs;
        state.counters["items_asked_before_the_scroll"] = double(askedBefore.size());
        state.counters["other_items_with_thumbnails_then"] = double(others);
        state.counters["most_pictures_made_at_once"] = double(free - fewestFree);
        state.counters["permits"] = double(free);
    }
}

constexpr int photoCount = 200;

// What a GLib program (Nautilus, Thunar) leaves in the shared cache for a photo: a picture of at most
// 256 pixels in large/, named by the MD5 of the file's URI, with the keys of the file. Written here
// without our own cache code.
QString placeInLarge(const QString& cache, const QString& photo)
{
    const QByteArray uri = QUrl::fromLocalFile(photo).toEncoded();
    return cache + QStringLiteral("/large/")
        + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

void thumbnailAsAnotherProgram(const QString& cache, const QString& photo)
{
    const QByteArray uri = QUrl::fromLocalFile(photo).toEncoded();
    QImage picture = QImage(photo).scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
    picture.setText(
        QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(photo).lastModified().toSecsSinceEpoch()));
    picture.save(placeInLarge(cache, photo), "PNG");
}

// From the start of the listing until every item of the first screen shows its thumbnail.
double firstScreenOfThumbnails(const QString& folder, bool& arrived, qsizetype& shownCount)
{
    QElapsedTimer clock;
    clock.start();
    GridWindow window;
    if (!window.open(folder)) {
        arrived = false;
        return 0;
    }
    window.states->setShowThumbnails(true);
    const QList<FileItemPtr> shown = shownItems(window.grid());
    shownCount = shown.size();
    arrived = !shown.isEmpty()
        && waitUntil(
            [&] {
                window.grid()->viewport()->repaint();
                return std::all_of(shown.cbegin(), shown.cend(),
                    [](const FileItemPtr& item) { return item->thumbnail(64).has_value(); });
            },
            120'000);
    return double(clock.nsecsElapsed()) / 1e6;
}

void FirstScreenOfPhotosWithTheSharedCacheFilled(benchmark::State& state)
{
    // Two folders of the same photos, each opened once: nothing of one is in memory for the other.
    const QString filled = photoBenchFolder(QStringLiteral("grid-photos-filled-cache"), photoCount);
    const QString empty = photoBenchFolder(QStringLiteral("grid-photos-empty-cache"), photoCount);
    QStringList filledPhotos;
    for (int i = 0; i < photoCount; ++i)
        filledPhotos.append(filled + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/thumbnails");
    Preferences::shared().setIconSize(0);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(cache).removeRecursively();
        QDir().mkpath(cache + QStringLiteral("/large"));
        QtConcurrent::blockingMap(
            filledPhotos, [&](const QString& photo) { thumbnailAsAnotherProgram(cache, photo); });
        state.ResumeTiming();
        bool emptyArrived = false;
        bool filledArrived = false;
        qsizetype shown = 0;
        const double emptyMs = firstScreenOfThumbnails(empty, emptyArrived, shown);
        const double filledMs = firstScreenOfThumbnails(filled, filledArrived, shown);
        if (!emptyArrived || !filledArrived) {
            state.SkipWithError("the first screen's thumbnails did not arrive");
            return;
        }
        // Pictures the filled run made again instead of reading the other program's.
        int madeAgain = 0;
        for (const QString& photo : filledPhotos)
            madeAgain
                += QImage(placeInLarge(cache, photo)).text(QStringLiteral("Thumb::Size")).isEmpty() ? 0 : 1;
        state.counters["photos"] = photoCount;
        state.counters["first_screen_items"] = double(shown);
        state.counters["filled_cache_pictures_made_again"] = madeAgain;
        state.counters["empty_cache_first_screen_ms"] = emptyMs;
        state.counters["filled_cache_first_screen_ms"] = filledMs;
        state.counters["filled_to_empty_ratio"] = filledMs / emptyMs;
    }
}

} // namespace

BENCHMARK(GridOf100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ThumbnailsOfTheShownItemsFirst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(FirstScreenOfPhotosWithTheSharedCacheFilled)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Settings and the thumbnail cache of the run's own, removed with it.
    QTemporaryDir settings;
    useOwnSettingsIn(settings.path());
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
