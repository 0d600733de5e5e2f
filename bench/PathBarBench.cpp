// The path bar under load. Suggestions for a folder of 100,000 entries (folders, archives, files):
// the plain bulk listing, then a run of keystrokes through the suggestions data source and the
// pop-up's rows once the folder is listed, beside the literal form that lists the folder again on
// every keystroke. And a row of 40 components: layout and paint into an image, first with measuring
// and then from the cached sizes, beside a plain drawText of the same 40 titles.

#include "model/utilities/BulkDirectoryEntries.h"
#include "views/pathbar/MyPathCell.h"
#include "views/pathbar/PathSuggestionsDataSource.h"

#include "support/BenchMain.h"
#include "support/LargeFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// What the user types into the large folder: "Report 1", one letter at a time, and back.
QStringList keystrokes()
{
    const QString folder = largeFolder() + QLatin1Char('/');
    const QString word = QStringLiteral("Report 12");
    QStringList texts;
    for (qsizetype i = 0; i <= word.size(); ++i)
        texts << folder + word.left(i);
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        texts << folder + word.left(i);
    return texts;
}

// What the pop-up reads after each change: the count, the width, and the rows that fit.
void readLikeThePopUp(const PathSuggestionsDataSource& source)
{
    benchmark::DoNotOptimize(source.maxLabelWidth());
    const int shown = std::min(source.suggestionCount(), 8);
    for (int row = 0; row < shown; ++row)
        benchmark::DoNotOptimize(source.suggestionAt(row));
}

void BM_BulkListing(benchmark::State& state)
{
    const QString folder = largeFolder();
    for (auto _ : state) {
        const auto entries = bulkDirectoryEntries(folder);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_BulkListing)->Unit(benchmark::kMillisecond);

void BM_SuggestionsListingOffTheGUIThread(benchmark::State& state)
{
    const QString folder = largeFolder() + QLatin1Char('/');
    for (auto _ : state)
        benchmark::DoNotOptimize(PathSuggestionsDataSource::listFolder(folder, QGuiApplication::font()));
}
BENCHMARK(BM_SuggestionsListingOffTheGUIThread)->Unit(benchmark::kMillisecond);

void BM_KeystrokeFiltersTheListing(benchmark::State& state)
{
    PathSuggestionsDataSource source;
    source.setLabelFont(QGuiApplication::font());
    const QStringList texts = keystrokes();
    source.setInputString(texts.first());
    while (source.isListing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    qsizetype next = 0;
    for (auto _ : state) {
        source.setInputString(texts[next]);
        readLikeThePopUp(source);
        next = (next + 1) % texts.size();
    }
    state.counters["rows"] = source.suggestionCount();
}
BENCHMARK(BM_KeystrokeFiltersTheListing)->Unit(benchmark::kMillisecond);

// The literal form: every keystroke lists the folder and builds the rows again.
void BM_KeystrokeListsTheFolderAgain(benchmark::State& state)
{
    const QStringList texts = keystrokes();
    const QFont font = QGuiApplication::font();
    qsizetype next = 0;
    for (auto _ : state) {
        const QString text = texts[next];
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        const auto listing = PathSuggestionsDataSource::listFolder(text.left(slash + 1), font);
        const QString prefix = text.mid(slash + 1).toLower();
        int rows = 0;
        for (const auto& entry : listing->entries)
            rows += entry.lowerName.startsWith(prefix) ? 1 : 0;
        benchmark::DoNotOptimize(rows);
        next = (next + 1) % texts.size();
    }
}
BENCHMARK(BM_KeystrokeListsTheFolderAgain)->Unit(benchmark::kMillisecond);

std::vector<std::unique_ptr<MyPathComponentCell>> fortyComponents()
{
    std::vector<std::unique_ptr<MyPathComponentCell>> cells;
    const QIcon none;
    for (int i = 0; i < 40; ++i) {
        const QString title = QStringLiteral("Folder number %1").arg(i);
        cells.push_back(std::make_unique<MyPathComponentCell>(
            QUrl::fromLocalFile(QLatin1Char('/') + title), title, none));
    }
    return cells;
}

PathDrawStyle benchStyle()
{
    PathDrawStyle style;
    style.font = QGuiApplication::font();
    style.textColor = Qt::black;
    style.highlightColor = QColor(0, 122, 255, 51);
    style.chevron = chevronImage(Qt::black, false, 1.0);
    return style;
}

void paintRow(MyPathCell& cell, QImage& image, const PathDrawStyle& style)
{
    QPainter painter(&image);
    const QRectF frame(0, 0, image.width(), image.height());
    cell.layout(frame, QRectF(), false, QFontMetricsF(style.font));
    cell.draw(painter, frame, style);
}

void BM_PathRowFirstPaintWithMeasuring(benchmark::State& state)
{
    QImage image(1400, 26, QImage::Format_ARGB32_Premultiplied);
    const PathDrawStyle style = benchStyle();
    for (auto _ : state) {
        state.PauseTiming();
        MyPathCell cell;
        cell.setComponents(fortyComponents());
        image.fill(Qt::white);
        state.ResumeTiming();
        paintRow(cell, image, style);
    }
}
BENCHMARK(BM_PathRowFirstPaintWithMeasuring)->Unit(benchmark::kMicrosecond);

void BM_PathRowPaintFromCachedSizes(benchmark::State& state)
{
    QImage image(1400, 26, QImage::Format_ARGB32_Premultiplied);
    const PathDrawStyle style = benchStyle();
    MyPathCell cell;
    cell.setComponents(fortyComponents());
    paintRow(cell, image, style);
    for (auto _ : state)
        paintRow(cell, image, style);
}
BENCHMARK(BM_PathRowPaintFromCachedSizes)->Unit(benchmark::kMicrosecond);

void BM_PlainDrawTextOfFortyTitles(benchmark::State& state)
{
    QImage image(1400, 26, QImage::Format_ARGB32_Premultiplied);
    const QFont font = QGuiApplication::font();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        qreal x = 0;
        for (int i = 0; i < 40; ++i) {
            const QString title = QStringLiteral("Folder number %1").arg(i);
            painter.drawText(QPointF(x, 18), title);
            x += 30;
        }
    }
}
BENCHMARK(BM_PlainDrawTextOfFortyTitles)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
