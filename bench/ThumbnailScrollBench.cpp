// Scrolling a table of 20,000 camera-like photos of 2400 × 1600 from top to bottom with thumbnails
// on, a screen at a time, each screen shown until its pictures are in: how many pictures the rows
// hold at the end and at most on the way, against what holding every picture would cost, how the
// heap grew, and what the shared thumbnail cache holds afterwards (files and bytes). Run twice:
// pausing for 300 ms after every tenth screen, as a person looking through them does (the far rows
// let their pictures go at each pause), and without a pause (nothing goes until the end).
#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/files/ThumbnailStore.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/BenchWait.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"
#include "views/table/TableDataSource.h"
#include "views/area/FilesTableView.h"
#include "views/area/FilesView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <functional>
#include <malloc.h>
#include <sys/stat.h>
#include <memory>

namespace {

constexpr int pictureCount = 20'000;

const QString& pictureFolder()
{
    // Camera-like photos, as a folder of a person's pictures holds (see cachedPhoto).
    static const QString folder = photoBenchFolder(QStringLiteral("thumbnail-scroll-bench"), pictureCount);
    return folder;
}

// The heap in use, mapped blocks included.
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

struct Held
{
    qint64 pictures = 0;
    qint64 bytes = 0;
};

// The files under the cache folder ($XDG_CACHE_HOME, the run's own) and their bytes on disk.
struct CacheFiles
{
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 diskBytes = 0;
};

CacheFiles cacheFiles(const QString& folder)
{
    CacheFiles total;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = encodedFileName(it.next());
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0)
            continue;
        ++total.files;
        total.bytes += info.st_size;
        total.diskBytes += qint64(info.st_blocks) * 512;
    }
    return total;
}

Held heldPictures(const QList<FileItemPtr>& items)
{
    Held held;
    for (const FileItemPtr& item : items) {
        if (item->thumbnail(16)) {
            ++held.pictures;
            held.bytes += item->thumbnail(16)->sizeInBytes();
        }
    }
    return held;
}

void ScrollThroughPictures(benchmark::State& state)
{
    const QString& folder = pictureFolder();
    const int pauseEvery = int(state.range(0));
    for (auto _ : state) {
        DirItem::Init init;
        init.path = folder;
        auto states = std::make_unique<States>(Preferences::shared());
        startAt(*states, DirItem::create(init));
        auto view = std::make_unique<FilesView>(states.get());
        view->resize(1000, 700);
        view->show();
        if (!waitUntil([&] { return !view->isLoading(); }, 60'000)) {
            state.SkipWithError("the folder did not load");
            return;
        }
        states->setShowThumbnails(true);
        TableController* controller = view->tableHost()->controller();
        MyTableView* table = controller->tableView();
        FileRowModel* rows = controller->rows();
        const qint64 heapBefore = heapBytes();
        qint64 heapPeak = heapBefore;
        Held peak;
        QScrollBar* bar = table->verticalScrollBar();
        int screens = 0;
        for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep())) {
            bar->setValue(value);
            if (pauseEvery > 0 && ++screens % pauseEvery == 0)
                waitUntil([] { return false; }, 300);
            const int first = std::max(0, table->rowAt(0));
            const int last = std::max(first, table->rowAt(table->viewport()->height() - 1));
            // The screen is painted and its pictures arrive.
            waitUntil(
                [&] {
                    table->viewport()->repaint();
                    for (int row = first; row <= last; ++row) {
                        const FileItemPtr item = rows->itemAtRow(row);
                        if (item && !item->thumbnail(16))
                            return false;
                    }
                    return true;
                },
                10'000);
            const Held now = heldPictures(rows->items());
            if (now.pictures > peak.pictures)
                peak = now;
            heapPeak = std::max(heapPeak, heapBytes());
            if (value == bar->maximum())
                break;
        }
        // Scrolling has stopped: once the cache has written every picture, the far rows let theirs go.
        ThumbnailStore::shared().io().waitUntilIdle();
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        waitUntil([] { return false; }, 400);
        const Held end = heldPictures(rows->items());
        const qint64 perPicture = end.pictures ? end.bytes / end.pictures : 0;
        state.counters["pictures_held_at_end"] = double(end.pictures);
        state.counters["pictures_held_at_most"] = double(peak.pictures);
        state.counters["held_KiB_at_end"] = double(end.bytes) / 1024.0;
        state.counters["all_pictures_KiB"] = double(perPicture * pictureCount) / 1024.0;
        state.counters["heap_growth_MiB_at_end"] = double(heapBytes() - heapBefore) / 1048576.0;
        state.counters["heap_growth_MiB_at_most"] = double(heapPeak - heapBefore) / 1048576.0;
        // What the pictures of 20,000 photos leave in the shared cache (every file manager's).
        const CacheFiles cache = cacheFiles(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails"));
        state.counters["cache_files"] = double(cache.files);
        state.counters["cache_MiB"] = double(cache.bytes) / 1048576.0;
        state.counters["cache_MiB_on_disk"] = double(cache.diskBytes) / 1048576.0;
        state.counters["other_cache_files"]
            = double(cacheFiles(qEnvironmentVariable("XDG_CACHE_HOME")).files - cache.files);
        view.reset();
        states.reset();
    }
}

} // namespace

BENCHMARK(ScrollThroughPictures)
    ->ArgName("pauseEveryScreens")
    ->Arg(10)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // Settings and the thumbnail cache of the run's own, removed with it.
    QTemporaryDir settings;
    useOwnSettingsIn(settings.path());
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
