// The info panel's slow half: the size line of twenty large folders against `du -s`, a click on a
// 24-megapixel photo to its preview, the pile of three pictures, and how long the interface thread
// is held while a 100 MiB archive entry is previewed.
#include "model/archives/ArchiveItem.h"
#include "model/archives/SomeArchive.h"
#include "model/info/PanelSizes.h"
#include "views/info/ArchiveEntryInfoViews.h"
#include "views/info/ItemPreview.h"
#include "views/info/MultiImage.h"
#include "views/info/SingleFileInfoView.h"
#include "model/files/FileItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Runs the event loop until `done` holds.
void spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (waited.elapsed() > 60000)
            qFatal("the benchmark's work did not finish within a minute");
    }
}

constexpr int folderCount = 20;
constexpr int filesPerFolder = 10000;

const QStringList& sizeFolders()
{
    static const QStringList folders = [] {
        const QString root = benchFolder(QStringLiteral("info-size-folders"));
        QStringList list;
        for (int f = 0; f < folderCount; ++f)
            list.append(root + QStringLiteral("/folder%1").arg(f, 2, 10, QLatin1Char('0')));
        QtConcurrent::blockingMap(list, [](const QString& folder) {
            for (int sub = 0; sub < 10; ++sub)
                QDir().mkpath(folder + QStringLiteral("/sub%1").arg(sub));
            const QByteArray bytes(1500, 'x');
            for (int i = 0; i < filesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/sub%1/file%2.txt").arg(i % 10).arg(i));
                if (file.open(QIODevice::WriteOnly))
                    file.write(bytes.constData(), 100 + (i % 1400));
            }
        });
        return list;
    }();
    return folders;
}

// The size line of a selection of twenty folders: every folder summed in the panel's bounded pool,
// each sum stored into its item on the interface thread.
void BM_SizeLineOfTwentyFolders(benchmark::State& state)
{
    const QStringList& folders = sizeFolders();
    for (auto _ : state) {
        QList<FileItemPtr> items;
        for (const QString& folder : folders)
            items.append(FileItem::fromLocalUrl(QUrl::fromLocalFile(folder)));
        int finished = 0;
        for (const FileItemPtr& item : items)
            PanelSizes::calculateSize(item, TaskHandle(), [&](bool) { ++finished; });
        spinUntil([&] { return finished == folderCount; });
        benchmark::DoNotOptimize(items.first()->fileSize());
    }
}
BENCHMARK(BM_SizeLineOfTwentyFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// `du -s` over the same folders, the same cache state (warm after the first run).
void BM_DuOfTwentyFolders(benchmark::State& state)
{
    const QStringList& folders = sizeFolders();
    for (auto _ : state) {
        QProcess du;
        du.start(QStringLiteral("du"), QStringList {QStringLiteral("-s")} + folders);
        du.waitForFinished(-1);
        benchmark::DoNotOptimize(du.readAllStandardOutput());
    }
}
BENCHMARK(BM_DuOfTwentyFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QString writePhoto(const QString& folder, const QString& name, QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv((hue + 120) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    for (int j = 0; j < 60; ++j) {
        painter.setBrush(QColor::fromHsv((hue + j * 37) % 360, 180, 200));
        painter.drawEllipse(QPointF((j * 997) % size.width(), (j * 631) % size.height()), 300.0 + j * 7, 200.0 + j * 5);
    }
    painter.end();
    const QString path = folder + u'/' + name;
    image.save(path, "JPEG", 90);
    return path;
}

struct Window
{
    Window()
        : states(std::make_unique<States>(Preferences::shared()))
    {
        // The stored view may be the gallery, which shows no preview of a single file.
        states->applied.view = FileViewType::Table;
        widget.resize(340, 900);
        widget.show();
    }
    std::unique_ptr<States> states;
    QWidget widget;
};

// A click on a 24-megapixel photo to its preview on screen: the single item view shows the item
// and the picture is made in the background and drawn.
void BM_ClickToPreviewOf24MegapixelPhoto(benchmark::State& state)
{
    const QString folder = benchFolder(QStringLiteral("info-photo"));
    const QString photo = writePhoto(folder, QStringLiteral("IMG_0001.jpg"), {6000, 4000}, 20);
    Window window;
    auto* view = new SingleFileInfoView(window.states.get(), false, &window.widget);
    view->resize(340, 900);
    view->show();
    ItemPreview* preview = view->section<ItemPreview>();
    for (auto _ : state) {
        view->setFile(nullptr);
        const FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(photo));
        const int before = preview->loadsFinished();
        view->setFile(item);
        spinUntil([&] { return preview->loadsFinished() > before; });
        preview->repaint();
    }
}
BENCHMARK(BM_ClickToPreviewOf24MegapixelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The pile of three pictures of a selection, each made and drawn.
void BM_StackedPreviewsOfThreePictures(benchmark::State& state)
{
    const QString folder = benchFolder(QStringLiteral("info-pile"));
    QList<QString> paths;
    for (int i = 0; i < 3; ++i)
        paths.append(writePhoto(folder, QStringLiteral("IMG_%1.jpg").arg(i), {4000, 3000}, 60 * i));
    Window window;
    for (auto _ : state) {
        auto* pile = new MultiImage(window.states.get(), &window.widget);
        pile->show();
        QList<FileItemPtr> selection;
        for (const QString& path : paths)
            selection.append(FileItem::fromLocalUrl(QUrl::fromLocalFile(path)));
        bool loaded = false;
        QObject::connect(pile, &MultiImage::loaded, [&] { loaded = true; });
        pile->setSelection(selection);
        spinUntil([&] { return loaded; });
        pile->repaint();
        delete pile;
    }
}
BENCHMARK(BM_StackedPreviewsOfThreePictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A 100 MiB entry of a zip previewed: the interface thread's longest turn while it runs, measured
// by a timer that fires on every free turn.
void BM_ArchiveEntryOf100MiBLongestTurn(benchmark::State& state)
{
    const QString folder = benchFolder(QStringLiteral("info-archive"));
    const QString archive = folder + QStringLiteral("/big.zip");
    {
        QByteArray text;
        text.reserve(100 << 20);
        quint32 seed = 1;
        while (text.size() < (100 << 20)) {
            seed = seed * 1103515245u + 12345u;
            text.append(QByteArray::number(seed, 36)).append(seed % 7 ? ' ' : '\n');
        }
        text.truncate(100 << 20);
        QDir().mkpath(folder + QStringLiteral("/notes"));
        QFile file(folder + QStringLiteral("/notes/big.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        QProcess zip;
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("big.zip"), QStringLiteral("notes/big.txt")});
        zip.waitForFinished(-1);
        QFile::remove(file.fileName());
    }
    SomeArchive listing(QUrl::fromLocalFile(archive), ArchiveAccessMode::read, std::nullopt, QUrl::fromLocalFile(archive));
    const QList<SomeArchiveEntry> entries = listing.entries();
    Window window;
    auto* view = new SingleArchiveEntryInfoView(&window.widget);
    view->resize(340, 900);
    view->show();
    double longest = 0;
    for (auto _ : state) {
        auto item = std::make_shared<ArchiveItem>(QUrl::fromLocalFile(archive), entries.first());
        item->tmpDirUrl = QUrl::fromLocalFile(folder + QStringLiteral("/tmp/"));
        window.states->setArchiveSelection({item});
        QElapsedTimer clock;
        QTimer probe;
        probe.setInterval(0);
        qint64 last = 0;
        double turn = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            turn = std::max(turn, double(now - last) / 1e6);
            last = now;
        });
        clock.start();
        probe.start();
        const int before = view->runsFinished();
        view->clearState();
        view->showState(*window.states);
        spinUntil([&] { return view->runsFinished() > before; });
        probe.stop();
        longest = std::max(longest, turn);
        state.counters["longest_turn_ms"] = turn;
    }
    state.counters["worst_turn_ms"] = longest;
}
BENCHMARK(BM_ArchiveEntryOf100MiBLongestTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Widgets);
}
