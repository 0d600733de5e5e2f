/*
 * Prepares the folders and files that benchmarks work on. A folder request takes a lock shared
 * between processes, empties the folder and notes its path in one mutex-guarded list, which a
 * single exit handler walks to remove the folders. Photos are painted from a seed, stored in a
 * separate cache that the handler leaves alone, and linked into a benchmark's folder under running
 * numbers.
 */
#include "BenchFolders.h"

#include "platform/FileSystem.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QStringList& madeFolders()
{
    static QStringList folders;
    return folders;
}

std::mutex& madeFoldersMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Two runs started from one folder would remove and refill each other's files and time each
// other's work: the second waits for the first. The lock lasts until the process ends.
void holdFolderLock(const QString& base, const QString& name)
{
    // The lock file lies beside the folder, not in it, because the folder itself is removed and
    // made again: for base /data and name x it is /data/.x.lock.
    const QByteArray lockPath = encodedFileName(base + QStringLiteral("/.") + name + QStringLiteral(".lock"));
    // The descriptor is left open on purpose, since closing it would release the lock. O_CLOEXEC
    // keeps programs the benchmark starts from inheriting it; one that outlived this process would
    // otherwise go on holding the lock.
    const int descriptor = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    // Tried first without blocking, so that the message appears only when there is something to
    // wait for.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return;
    std::fprintf(stderr, "waiting for another run that uses %s\n", lockPath.constData());
    ::flock(descriptor, LOCK_EX);
}

} // namespace

QString benchFolder(const QString& name)
{
    const QString base = qEnvironmentVariable("ARVENZO_BENCH_TMP", QDir::currentPath());
    const QString path = base + u'/' + name;
    std::lock_guard lock(madeFoldersMutex());
    // A second lock of our own would wait for ourselves.
    if (!madeFolders().contains(path))
        holdFolderLock(base, name);
    // Done on every call, so asking twice for one name within a process also empties the folder
    // again.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    // Only the first folder registers the handler, as the list never shrinks. The list and the
    // mutex are constructed before this registration, so at exit the handler runs before they are
    // destroyed.
    if (madeFolders().isEmpty()) {
        std::atexit([] {
            std::lock_guard lock(madeFoldersMutex());
            for (const QString& folder : madeFolders())
                QDir(folder).removeRecursively();
        });
    }
    if (!madeFolders().contains(path))
        madeFolders().append(path);
    return path;
}

namespace {

// Paints a gradient, then 120 soft ellipses, then noise, all drawn from `seed`. Width and height
// must be above zero, as both are used as divisors.
QImage cameraLikePicture(int seed, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width * 0.3, height);
    // Multiplying by 47 sets neighbouring seeds apart in hue: seed 8 gives 376 % 360 = 16 at the
    // top and 526 % 360 = 166 at the bottom.
    sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 150, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 47 + 150) % 360, 190, 70));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    quint32 state = 2463534242u ^ quint32(seed * 2654435761u);
    // A xorshift generator. Its state must not be 0, which would yield 0 for ever after.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < 120; ++i) {
        QRadialGradient blob(QPointF(next() % width, next() % height), 40 + next() % 400);
        blob.setColorAt(
            0, QColor::fromHsv(int(next() % 360), 120 + int(next() % 120), 80 + int(next() % 170), 220));
        blob.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setBrush(blob);
        painter.drawEllipse(blob.center(), blob.radius(), blob.radius() * (0.4 + (next() % 100) / 100.0));
    }
    // The painter has to let go of the image before its pixels are written directly.
    painter.end();
    // Sensor noise: what makes a photo's JPEG as large and as slow to decode as a camera's.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One draw serves all three channels, each taking five bits of it. That shifts a
            // channel by -16 to 15: 250 with the bits at 31 would be 265 and is held at 255.
            const quint32 noise = next();
            const auto jitter = [noise](int value, int shift) {
                return std::clamp(value + int((noise >> shift) & 31) - 16, 0, 255);
            };
            const QRgb pixel = line[x];
            line[x] = qRgb(jitter(qRed(pixel), 0), jitter(qGreen(pixel), 8), jitter(qBlue(pixel), 16));
        }
    }
    return image;
}

QString photoCacheFolder()
{
    const QString folder = qEnvironmentVariable(
        "ARVENZO_BENCH_PHOTOS", QDir::currentPath() + QStringLiteral("/bench-photo-cache"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString cachedPhoto(int seed, QSize size)
{
    // Size and seed make up the whole key, as in photo-2400x1600-3.jpg. A change to the painting
    // code therefore shows only after the cached files are deleted.
    const QString path = photoCacheFolder()
        + QStringLiteral("/photo-%1x%2-%3.jpg").arg(size.width()).arg(size.height()).arg(seed);
    if (QFileInfo::exists(path))
        return path;
    // Written whole or not at all: benchmarks run side by side share the cache.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && cameraLikePicture(seed, size).save(&file, "JPEG", 90))
        file.commit();
    return path;
}

QString photoBenchFolder(const QString& name, int count, int distinct, QSize size)
{
    // The seeds run from 0 to distinct - 1 without repeats, so no two workers make the same file.
    // The mapped results keep the order of the seeds.
    QList<int> seeds(distinct);
    std::iota(seeds.begin(), seeds.end(), 0);
    QStringList photos
        = QtConcurrent::blockingMapped(seeds, [size](int seed) { return cachedPhoto(seed, size); });
    const QString dir = benchFolder(name);
    for (int i = 0; i < count; ++i) {
        // With 16 distinct photos, number 17 is photo 1 again, named IMG_00017.jpg. `distinct`
        // must be at least 1 when `count` is above 0.
        const QString& photo = photos[i % distinct];
        const QString target = dir + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        // A hard link shares its data with the cache: a benchmark that writes into such a file in
        // place changes the cached photo too.
        if (::link(QFile::encodeName(photo).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(photo, target);
    }
    return dir;
}

QString smallFileTree(const QString& path, int folders, int files, const QByteArray& contents)
{
    for (int folder = 0; folder < folders; ++folder) {
        const QString dir = path + QStringLiteral("/folder %1").arg(folder);
        // Also makes `path` itself with the first folder. Files already there under other names
        // stay.
        QDir().mkpath(dir);
        for (int file = 0; file < files; ++file) {
            QFile out(dir + QStringLiteral("/file %1.txt").arg(file));
            if (out.open(QIODevice::WriteOnly))
                out.write(contents);
        }
    }
    return path;
}

bool runQuietly(const QString& folder, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // -1 sets no time limit.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
