#include "FolderAfcClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A refusal of the file service other than a missing item.
constexpr int serviceError = 1;

QString nanoseconds(const struct statx_timestamp& time)
{
    return QString::number(qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
}

} // namespace

FolderAfcClient::FolderAfcClient(QString root)
    : m_root(std::move(root))
{ }

QString FolderAfcClient::localPath(const QString& devicePath) const
{
    return devicePath == QLatin1String("/") || devicePath.isEmpty() ? m_root : m_root + devicePath;
}

void FolderAfcClient::failPath(const QString& devicePath)
{
    std::lock_guard lock(m_mutex);
    m_failing.insert(devicePath);
}

void FolderAfcClient::clearFailures()
{
    std::lock_guard lock(m_mutex);
    m_failing.clear();
}

void FolderAfcClient::listAlso(const QString& folder, const QStringList& names)
{
    std::lock_guard lock(m_mutex);
    m_extraNames[folder] += names;
}

void FolderAfcClient::holdAttributeReadsUntil(int width)
{
    std::lock_guard lock(m_mutex);
    m_holdWidth = width;
}

void FolderAfcClient::check(const QString& operation, const QString& path) const
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        calledOnMainThread = true;
    if (disconnected)
        throw AfcError(deviceGone, operation, path);
    std::lock_guard lock(m_mutex);
    if (m_failing.contains(path))
        throw AfcError(serviceError, operation, path);
}

QStringList FolderAfcClient::contentsOfDirectory(const QString& path)
{
    check(QStringLiteral("Listing"), path);
    const QDir folder(localPath(path));
    if (!folder.exists())
        throw AfcError(AfcError::objectNotFound, QStringLiteral("Listing"), path);
    std::lock_guard lock(m_mutex);
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name)
        + m_extraNames.value(path);
}

AfcAttributes FolderAfcClient::fileInfo(const QString& path)
{
    {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight.load(), m_inFlight);
        m_changed.notify_all();
        if (m_holdWidth > 0)
            m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_mostInFlight >= m_holdWidth; });
        --m_inFlight;
    }
    check(QStringLiteral("Reading the attributes of"), path);
    struct statx info
    {
    };
    if (::statx(AT_FDCWD, QFile::encodeName(localPath(path)).constData(), AT_SYMLINK_NOFOLLOW,
            STATX_BASIC_STATS | STATX_BTIME, &info)
        != 0)
        throw AfcError(AfcError::objectNotFound, QStringLiteral("Reading the attributes of"), path);
    const QString kind = S_ISDIR(info.stx_mode) ? QStringLiteral("S_IFDIR")
        : S_ISLNK(info.stx_mode)                ? QStringLiteral("S_IFLNK")
                                                : QStringLiteral("S_IFREG");
    return {{QStringLiteral("st_ifmt"), kind}, {QStringLiteral("st_size"), QString::number(info.stx_size)},
        {QStringLiteral("st_mtime"), nanoseconds(info.stx_mtime)},
        {QStringLiteral("st_birthtime"),
            nanoseconds((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime)}};
}
