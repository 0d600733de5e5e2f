#include "BenchFolders.h"

#include <QColor>
#include <QDir>
#include <QImage>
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
