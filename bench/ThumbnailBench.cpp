// Thumbnails of a folder of 500 camera-like JPEG photos of 2400 × 1600: made from scratch on every core
// and written to the cache, beside a bare scaled decode of the same photos; then read back from the
// cache.
#include "platform/Thumbnailer.h"

#include "model/files/ThumbnailStore.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

namespace {

constexpr int photoCount = 500;
// The gallery's slot: 96 points at a backing scale of 2.
constexpr double points = 96.0;
constexpr double scale = 2.0;

// Camera-like photos of 2400 × 1600 (see cachedPhoto), made once into the photo cache and linked
// into a folder of this run.
const QStringList& photos()
{
    static const QStringList paths = [] {
        const QString dir = photoBenchFolder(QStringLiteral("thumbnail-bench-photos"), photoCount);
        QStringList list;
        for (int i = 0; i < photoCount; ++i)
            list.append(dir + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        return list;
    }();
    return paths;
}

QString nameOf(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The cache, under a folder emptied at the start of the run and removed at exit.
QString cacheRoot()
{
    static const QString folder = benchFolder(QStringLiteral("thumbnail-bench-cache"));
    return folder + QStringLiteral("/v1");
}

// Decode, scale, encode and write every photo's thumbnail, one photo per task over every core.
void ColdGeneration(benchmark::State& state)
{
    const QStringList& paths = photos();
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    for (auto _ : state) {
        state.PauseTiming();
        QDir(cacheRoot()).removeRecursively();
        ThumbnailStore store(cacheRoot());
        state.ResumeTiming();
        std::atomic_int made {0};
        for (const QString& path : paths) {
            pool.start([&store, &made, path] {
                Thumbnailer::Request request;
                request.path = path;
                request.size = QSizeF(points, points);
                request.scale = scale;
                const auto result = Thumbnailer::shared().boundedRepresentation(request, 20.0);
                if (result.kind == Thumbnailer::QLBoundedResult::Kind::Representation) {
                    store.store(nameOf(path), result.representation->image, std::nullopt);
                    ++made;
                }
            });
        }
        pool.waitForDone();
        store.io().waitUntilIdle();
        if (made != photoCount)
            state.SkipWithError("a photo got no thumbnail");
    }
    state.counters["photos/s"]
        = benchmark::Counter(double(photoCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["threads"] = QThread::idealThreadCount();
}

// The peer of ColdGeneration: a bare QImageReader decode of every photo scaled to the same slot, one
// photo per task over every core, nothing encoded or written.
void Reference_BareScaledDecode(benchmark::State& state)
{
    const QStringList& paths = photos();
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    const int side = int(points * scale);
    for (auto _ : state) {
        std::atomic_int decoded {0};
        for (const QString& path : paths) {
            pool.start([&decoded, path, side] {
                QImageReader reader(path);
                reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatio));
                if (!reader.read().isNull())
                    ++decoded;
            });
        }
        pool.waitForDone();
        if (decoded != photoCount)
            state.SkipWithError("a photo did not decode");
    }
    state.counters["photos/s"]
        = benchmark::Counter(double(photoCount) * state.iterations(), benchmark::Counter::kIsRate);
}

// Read all 500 back from a warm cache on one thread, as a view's loading task does.
void WarmReads(benchmark::State& state)
{
    const QStringList& paths = photos();
    ThumbnailStore store(cacheRoot());
    if (store.listFiles().size() != photoCount) {
        state.SkipWithError("run ColdGeneration first");
        return;
    }
    for (auto _ : state) {
        int found = 0;
        for (const QString& path : paths)
            found += store.load(nameOf(path)) ? 1 : 0;
        if (found != photoCount)
            state.SkipWithError("a thumbnail was missing from the cache");
    }
    store.io().waitUntilIdle();
}

} // namespace

BENCHMARK(ColdGeneration)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Reference_BareScaledDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WarmReads)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
