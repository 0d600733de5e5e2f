#include "model/dirs/MonitorServices.h"

#include "platform/Volumes.h"

#include <QDir>
#include <QStandardPaths>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Name-only archive test: the extensions the application opens as archives.
bool defaultNamesArchive(const QUrl& url)
{
    static const QStringList suffixes = {
        QStringLiteral(".zip"),
        QStringLiteral(".7z"),
        QStringLiteral(".xz"),
        QStringLiteral(".tar"),
        QStringLiteral(".rar"),
        QStringLiteral(".gz"),
        QStringLiteral(".bz2"),
        QStringLiteral(".lz4"),
        QStringLiteral(".zlib"),
        QStringLiteral(".tgz"),
        QStringLiteral(".tbz2"),
        QStringLiteral(".txz"),
        QStringLiteral(".7z.001"),
    };
    const QString name = normalisedPath(url).section(QLatin1Char('/'), -1).toLower();
    for (const QString& suffix : suffixes) {
        if (name.size() > suffix.size() && name.endsWith(suffix))
            return true;
    }
    return false;
}

// The volume probe: `access` on the named volume's root on a thread of its own, waited for at most
// 2 s; a volume that missed the deadline is refused for 120 s without a new probe.
bool defaultVolumeIsResponsive(const QString& path)
{
    using Clock = std::chrono::steady_clock;
    static std::mutex failuresMutex;
    static std::map<QString, Clock::time_point> failures;

    const auto root = Volumes::namedVolumeRoot(path, Volumes::shared().mounts());
    if (!root)
        return true;
    {
        std::lock_guard lock(failuresMutex);
        const auto found = failures.find(*root);
        if (found != failures.end() && Clock::now() - found->second < std::chrono::seconds(120))
            return false;
    }
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe, target = root->toLocal8Bit()] {
        ::access(target.constData(), F_OK);
        std::lock_guard lock(probe->mutex);
        probe->finished = true;
        probe->done.notify_all();
    }).detach();
    bool answered = false;
    {
        std::unique_lock lock(probe->mutex);
        answered = probe->done.wait_for(lock, std::chrono::seconds(2), [&] { return probe->finished; });
    }
    std::lock_guard lock(failuresMutex);
    if (answered)
        failures.erase(*root);
    else
        failures[*root] = Clock::now();
    return answered;
}

std::optional<QString> defaultUserTrashPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(data + QStringLiteral("/Trash/files"));
}

bool defaultTrashFolderPathMatch(const QString& path)
{
    const auto trash = MonitorServices::shared().userTrashPath();
    if (!trash)
        return false;
    if (path == *trash)
        return true;
    return path.startsWith(*trash + QLatin1Char('/'))
        && !path.mid(trash->size() + 1).contains(QLatin1Char('/'));
}

MonitorServices defaults()
{
    MonitorServices services;
    services.repopulateNode = [](const QString&) {};
    services.requestRepopulation = [](const QString&) {};
    services.deviceNodeKeys = [](const QUrl&) { return QStringList(); };
    services.expandedItemIds = [] { return QStringList(); };
    services.ownerRule = [](QObject*) {};
    services.menuRule = [] {};
    services.namesArchive = defaultNamesArchive;
    services.volumeIsResponsive = defaultVolumeIsResponsive;
    services.trashFolderPathMatch = defaultTrashFolderPathMatch;
    services.userTrashPath = defaultUserTrashPath;
    return services;
}

} // namespace

MonitorServices& MonitorServices::shared()
{
    static MonitorServices services = defaults();
    return services;
}

void MonitorServices::reset()
{
    shared() = defaults();
}

QString normalisedPath(const QString& path)
{
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/')))
        return path.chopped(1);
    return path;
}

QString normalisedPath(const QUrl& url)
{
    return normalisedPath(url.path());
}

QString parentOfNormalisedPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QUrl urlByDeletingLastPathComponent(const QUrl& url)
{
    QUrl parent = url;
    QString path = parentOfNormalisedPath(normalisedPath(url));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    parent.setPath(path);
    return parent;
}
