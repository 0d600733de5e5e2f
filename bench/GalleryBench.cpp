// The gallery, each case beside its reference in the same run:
// - the strip over the generated folder of 100,000 entries: its first screen painted after the
//   listing was published, and scrolling it a screen at a time (the longest interface-thread turn);
// - a 6-megapixel camera-like JPEG selected until the fitted preview is shown, beside a bare scaled
//   QImageReader decode of the same file to the same size (also run after each preview:
//   ratioToBareDecode);
// - live text of a 1920 × 1080 screenshot of printed lines, beside the `tesseract` command on it.

#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/LoadableModule.h"
#include "platform/TextRecognition.h"
#include "support/BenchFolders.h"
#include "support/BenchMain.h"
#include "support/LargeFolder.h"
#include "views/area/FilesView.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/GalleryStripe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The longest single turn of the event loop during the last waitUntil.
qint64& longestTurnNs()
{
    static qint64 longest = 0;
    return longest;
}

// How waitUntil waits: turning the event loop without pause, or asleep between its turns as the
// application is (a busy loop takes a core from the threads that decode).
enum class Waiting { busy, idle };

bool waitUntil(const std::function<bool()>& done, int limitMs = 120'000, Waiting waiting = Waiting::busy)
{
    QElapsedTimer clock;
    clock.start();
    longestTurnNs() = 0;
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        const qint64 before = clock.nsecsElapsed();
        if (waiting == Waiting::busy)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        longestTurnNs() = std::max(longestTurnNs(), clock.nsecsElapsed() - before);
        if (waiting == Waiting::idle)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

DirItemPtr folderNode(const QString& path)
{
    DirItem::Init init;
    init.path = path;
    return DirItem::create(init);
}

// A window's file area in gallery view over `folder`, shown and loaded.
struct Gallery
{
    explicit Gallery(const QString& folder)
        : states(std::make_unique<States>(Preferences::shared()))
    {
        startAt(*states, folderNode(folder));
        states->setViewType(FileViewType::Gallery);
        states->setIsKeyWindow(true);
        view = std::make_unique<FilesView>(states.get());
        view->resize(1400, 900);
        view->show();
    }
    bool loaded() const
    {
        return !view->isLoading() && view->galleryHost()->strip()->model()->rowCount() > 0;
    }
    GalleryStripe* strip() const { return view->galleryHost()->strip(); }
    GalleryPreview* preview() const { return view->galleryHost()->preview(); }

    std::unique_ptr<States> states;
    std::unique_ptr<FilesView> view;
};

// --- the strip ----------------------------------------------------------------------------------------

// Notes the first paint of a viewport after it was armed.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_StripFirstScreenAfterPublish(benchmark::State& state)
{
    for (auto _ : state) {
        Gallery gallery(largeFolder());
        PaintWatch watch;
        QWidget* viewport = gallery.strip()->viewport();
        // From the moment the listing publishes its rows to the strip's first painted screen.
        QElapsedTimer clock;
        if (!waitUntil([&] {
                if (!clock.isValid() && gallery.loaded()) {
                    clock.start();
                    viewport->installEventFilter(&watch);
                    viewport->update();
                }
                return clock.isValid() && watch.painted;
            })) {
            state.SkipWithError("the folder did not load");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["rows"] = gallery.strip()->model()->rowCount();
    }
}
BENCHMARK(BM_StripFirstScreenAfterPublish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StripScrollingLongestTurn(benchmark::State& state)
{
    Gallery gallery(largeFolder());
    if (!waitUntil([&] { return gallery.loaded(); })) {
        state.SkipWithError("the folder did not load");
        return;
    }
    QScrollBar* bar = gallery.strip()->horizontalScrollBar();
    qint64 longest = 0;
    for (auto _ : state) {
        // A screen further, then every event it caused (paints, thumbnail requests) until idle.
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + bar->pageStep());
        gallery.strip()->viewport()->repaint();
        const qint64 scrolled = clock.nsecsElapsed();
        waitUntil([&] { return true; });
        QCoreApplication::processEvents();
        longest = std::max({longest, scrolled, longestTurnNs()});
        state.SetIterationTime(double(scrolled) / 1e9);
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
    }
    state.counters["longestTurnMs"] = double(longest) / 1e6;
}
BENCHMARK(BM_StripScrollingLongestTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// --- the preview of a large photograph ----------------------------------------------------------------

// A camera-like photo of 3000 × 2000 (see cachedPhoto) in a folder of its own.
const QString& photoFolder()
{
    static const QString folder = [] {
        const QString dir = benchFolder(QStringLiteral("gallery-bench-photo"));
        QFile::copy(cachedPhoto(0), dir + QStringLiteral("/photo.jpg"));
        return dir;
    }();
    return folder;
}

// The size the preview decoded the photograph to, for the bare decode beside it.
QSize& previewDecodedSize()
{
    static QSize size(1400, 900 - 148);
    return size;
}

// A bare QImageReader decode of the photograph scaled to `bounds`.
void bareScaledDecode(QSize bounds)
{
    QImageReader reader(photoFolder() + QStringLiteral("/photo.jpg"));
    reader.setAutoTransform(true);
    reader.setScaledSize(reader.size().scaled(bounds, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_PreviewFittedCameraJpeg(benchmark::State& state)
{
    Gallery gallery(photoFolder());
    if (!waitUntil([&] { return gallery.loaded(); })) {
        state.SkipWithError("the folder did not load");
        return;
    }
    FileRowModel* rows = static_cast<FileRowModel*>(gallery.strip()->model());
    qint64 longest = 0;
    qint64 previewTotal = 0;
    qint64 bareTotal = 0;
    for (auto _ : state) {
        rows->selectionModel()->clearSelection();
        waitUntil([&] { return gallery.preview()->mode() == GalleryPreview::Mode::None; });
        QElapsedTimer clock;
        clock.start();
        rows->selectionModel()->select(
            rows->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The selection reaches the preview on a later turn; the picture after that.
        if (!waitUntil(
                [&] {
                    return gallery.preview()->mode() == GalleryPreview::Mode::Single
                        && !gallery.preview()->isLoading() && !gallery.preview()->originalImage().isNull();
                },
                120'000, Waiting::idle)) {
            state.SkipWithError("no preview");
            return;
        }
        const qint64 shown = clock.nsecsElapsed();
        state.SetIterationTime(double(shown) / 1e9);
        previewTotal += shown;
        longest = std::max(longest, longestTurnNs());
        state.counters["decodedWidth"] = gallery.preview()->originalImage().width();
        previewDecodedSize() = gallery.preview()->originalImage().size();
        // The reference right beside each preview, so that both see the same load of the machine.
        clock.restart();
        bareScaledDecode(previewDecodedSize());
        bareTotal += clock.nsecsElapsed();
    }
    state.counters["longestTurnMs"] = double(longest) / 1e6;
    state.counters["bareDecodeMs"] = double(bareTotal) / 1e6 / double(state.iterations());
    state.counters["ratioToBareDecode"] = double(previewTotal) / double(std::max<qint64>(bareTotal, 1));
}
BENCHMARK(BM_PreviewFittedCameraJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareScaledDecodeCameraJpeg(benchmark::State& state)
{
    // The size the preview above decoded to.
    const QSize bounds = previewDecodedSize();
    for (auto _ : state)
        bareScaledDecode(bounds);
}
BENCHMARK(BM_BareScaledDecodeCameraJpeg)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- live text ----------------------------------------------------------------------------------------

const QString& screenshot()
{
    static const QString path = [] {
        const QString dir = benchFolder(QStringLiteral("gallery-bench-text"));
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString line
            = QStringLiteral("The quick brown fox jumps over the lazy dog while the harbour lights glow");
        for (int i = 0; i < 30; ++i)
            painter.drawText(QPoint(80, 60 + i * 33), QStringLiteral("%1. ").arg(i + 1) + line);
        painter.end();
        const QString file = dir + QStringLiteral("/screenshot.png");
        image.save(file);
        return file;
    }();
    return path;
}

void BM_LiveTextScreenshot(benchmark::State& state)
{
    TextRecognizer* recognizer = loadedModule<TextRecognizer>();
    if (!recognizer) {
        state.SkipWithError("no text recognition module");
        return;
    }
    const QImage image(screenshot());
    for (auto _ : state) {
        const auto analysis = recognizer->analyse(image, QStringLiteral("eng"), nullptr);
        state.counters["words"] = analysis ? double(analysis->words.size()) : 0;
    }
}
BENCHMARK(BM_LiveTextScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TesseractCommandScreenshot(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("tesseract"), {screenshot(), QStringLiteral("stdout")});
        if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
            state.SkipWithError("tesseract did not run");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_TesseractCommandScreenshot)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
