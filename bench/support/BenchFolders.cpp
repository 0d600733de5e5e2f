#include "BenchFolders.h"

#include <QDir>
#include <QStringList>

#include <cstdlib>
#include <mutex>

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
