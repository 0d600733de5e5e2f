// The info panel's picture reader: readImageMetadata over 1,000 camera JPEGs (EXIF with GPS, IPTC
// and XMP, written with exiv2) against the `exiv2 -pa` command over the same files; and one read of
// a 2 GiB sparse file behind a real TIFF header, with its time and the growth of the peak resident
// memory (counter peak_kib).
#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataReaders.h"
#include "model/files/FileItem.h"

#include "support/BenchFolders.h"
#include "support/BenchMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtConcurrent>

#include <exiv2/exiv2.hpp>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// Compares an in-process metadata reader with a command-line tool on one shared set of generated
// photos, then checks that a huge file costs little memory to read. The photos are made on first
// use, before either timed loop begins, and both benchmarks report time per file in the same way
// so the counters can be set side by side. The sparse file benchmark stands apart: it makes its
// own picture and takes its memory figures from /proc while the timer is paused.
constexpr int photoCount = 1000;

QSet<QString> everyKey()
{
    return allAttributeKeys() + imagePropertyKeys();
}

// What a camera writes: make, model, exposure, lens, position, a keyword and a caption.
void writeCameraMetadata(const QString& path, int index)
{
    // Exiv2 releases differ in the smart pointer open() returns; release() exists on both kinds,
    // so this compiles with either.
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.toStdString()).release());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quenlith";
    exif["Exif.Image.Model"] = "QX-100";
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Image.Software"] = "QX firmware 1.2";
    // The index varies the values between files: 700 gives 1/325 s here and ISO 800 below.
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125 + index % 500);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(100 + index % 3200);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(2);
    exif["Exif.Photo.MeteringMode"] = uint16_t(5);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(52);
    exif["Exif.Photo.Flash"] = uint16_t(0x10);
    exif["Exif.Photo.WhiteBalance"] = uint16_t(0);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:17 14:30:05";
    // EXIF holds a coordinate as three unsigned rationals, here 48 degrees, 51 minutes, 30
    // seconds. The hemisphere is a separate tag, so the Ref entries are needed to give the
    // position its sign.
    Exiv2::URationalValue latitude;
    latitude.read("48/1 51/1 30/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue longitude;
    longitude.read("2/1 21/1 0/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(35, 1);
    Exiv2::StringValue keyword("harbour");
    image->iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
    image->xmpData()["Xmp.dc.title"] = "Harbour at dusk";
    image->writeMetadata();
}

const QStringList& photos()
{
    // Built once per process. Google Benchmark may call a benchmark function several times while
    // it looks for an iteration count, and the files are not written again for that.
    static const QStringList paths = [] {
        const QString dir = benchFolder(QStringLiteral("info-metadata-bench-photos"));
        QStringList list;
        for (int i = 0; i < photoCount; ++i)
            list.append(dir + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        // Each path is a file of its own, so the threads never write to the same one, and the call
        // returns only when all are written.
        QtConcurrent::blockingMap(list, [](const QString& path) {
            QImage image(1200, 900, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(qHash(path) % 360), 180, 200));
            image.save(path, "JPEG", 85);
            writeCameraMetadata(path, int(qHash(path) % 1000));
        });
        return list;
    }();
    return paths;
}

void BM_readImageMetadata(benchmark::State& state)
{
    const QStringList& paths = photos();
    const QSet<QString> keys = everyKey();
    qint64 values = 0;
    for (auto _ : state) {
        for (const QString& path : paths) {
            // A new item for each read, so nothing stored in an item by an earlier iteration can
            // shorten this one.
            FileItem item(QUrl::fromLocalFile(path));
            item.isImage = true;
            const QVariantMap read = MetadataReaders::readImageMetadata(item, keys);
            values += read.size();
            benchmark::DoNotOptimize(read);
        }
    }
    state.counters["values_per_file"] = double(values) / double(state.iterations() * photoCount);
    // The rate is photos per second, and inverting it gives seconds per photo: 4 iterations in 2 s
    // are 2000 photos per second, so 0.0005 s, printed as 500u.
    state.counters["us_per_file"] = benchmark::Counter(double(photoCount) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_readImageMetadata)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The exiv2 command printing every tag of the same files, in one process.
void BM_exiv2Command(benchmark::State& state)
{
    const QStringList& paths = photos();
    for (auto _ : state) {
        QProcess exiv2;
        exiv2.setStandardOutputFile(QProcess::nullDevice());
        exiv2.setStandardErrorFile(QProcess::nullDevice());
        exiv2.start(QStringLiteral("exiv2"), QStringList {QStringLiteral("-q"), QStringLiteral("-pa")} + paths);
        // False both when the command cannot be started and when it runs longer than two minutes.
        if (!exiv2.waitForFinished(120000)) {
            state.SkipWithError("exiv2 did not finish (is the exiv2 package installed?)");
            return;
        }
    }
    state.counters["us_per_file"] = benchmark::Counter(double(photoCount) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
// Real time matters here: the work happens in a child process, which this process's CPU time does
// not include.
BENCHMARK(BM_exiv2Command)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The field is given with its colon, and the number after it is in KiB: "VmRSS:    51200 kB" gives
// 51200. Returns 0 if the file cannot be opened or has no such line.
qint64 statusKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// A picture whose file says it is 2 GiB: only the header may be read.
void BM_sparseTiff(benchmark::State& state)
{
    const QString path = benchFolder(QStringLiteral("info-metadata-bench-sparse")) + QStringLiteral("/huge.tif");
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(path, "TIFF")) {
        state.SkipWithError("no TIFF writer (qt6-image-formats-plugins)");
        return;
    }
    // Extending leaves a hole after the real picture, so the header stays valid and the file takes
    // little disk space where sparse files are supported. The LL keeps the shift from overflowing
    // an int.
    if (::truncate(QFile::encodeName(path).constData(), 2LL << 30) != 0) {
        state.SkipWithError("cannot extend the file");
        return;
    }
    const QSet<QString> keys = everyKey();
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Resets the peak resident size (VmHWM) to the present one.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // QFile buffers the write, so closing is what delivers it. Without this the reset would
        // come only at the end of the iteration, after the peak was read.
        clear.close();
        const qint64 before = statusKib("VmRSS:");
        state.ResumeTiming();
        FileItem item(QUrl::fromLocalFile(path));
        item.isImage = true;
        const QVariantMap read = MetadataReaders::readImageMetadata(item, keys);
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        // Keeps the worst iteration: 80,000 KiB before and a peak of 83,500 count as 3,500.
        peak = std::max(peak, statusKib("VmHWM:") - before);
        // A read that gave up early would look fast and small, so the size from the header must
        // have come back.
        if (read.value(QStringLiteral("pixelSize")).toSize() != QSize(640, 480))
            state.SkipWithError("the header was not read");
        state.ResumeTiming();
    }
    state.counters["peak_kib"] = double(peak);
}
BENCHMARK(BM_sparseTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, BenchApplication::Gui);
}
