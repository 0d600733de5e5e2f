#include "BenchFolders.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdlib>
#include <mutex>
#include <numeric>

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

} // namespace

QString benchFolder(const QString& name)
{
    const QString base = qEnvironmentVariable("ARVENZO_BENCH_TMP", QDir::currentPath());
    const QString path = base + u'/' + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    std::lock_guard lock(madeFoldersMutex());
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

QString pictureBenchFolder(const QString& name, int count, QSize size, const QString& suffix)
{
    const QString dir = benchFolder(name);
    QList<int> indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&](int i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i % 360, 120 + i % 100, 140 + i % 100));
        image.save(dir + QStringLiteral("/pic%1.").arg(i, 5, 10, QLatin1Char('0')) + suffix);
    });
    return dir;
}

QStringList photoBenchFolder(const QString& name, int count)
{
    const QString dir = benchFolder(name);
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(dir + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    QtConcurrent::blockingMap(list, [](const QString& path) {
        QImage image(3000, 2000, QImage::Format_RGB32);
        const uint seed = qHash(path.mid(path.lastIndexOf(u'/')));
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 3000, 2000);
        gradient.setColorAt(0, QColor::fromHsv(int(seed % 360), 200, 220));
        gradient.setColorAt(1, QColor::fromHsv(int((seed / 7) % 360), 160, 90));
        painter.fillRect(image.rect(), gradient);
        for (int j = 0; j < 40; ++j) {
            painter.setBrush(QColor::fromHsv(int((seed + j * 37) % 360), 180, 200));
            painter.drawEllipse(
                QPointF((seed * (j + 3)) % 3000, (seed / (j + 1)) % 2000), 150.0 + j * 5, 90.0 + j * 3);
        }
        painter.end();
        image.save(path, "JPEG", 90);
    });
    return list;
}
