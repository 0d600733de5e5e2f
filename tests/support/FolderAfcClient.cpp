/*
 * Plays a connected device's file service on top of a local folder, so that code written for
 * devices can run without one. Each operation first passes through check(), which notes calls from
 * the main thread and throws the failures a test has asked for, and then does the real work with
 * system calls whose errors become AfcError codes. Open files share the client's byte budgets,
 * which can end a transfer halfway. ConnectedFolderDevice announces such a client to the device
 * manager for as long as it lives.
 */
#include "FolderAfcClient.h"

#include "model/devices/IDeviceManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A refusal of the file service other than a missing item.
constexpr int serviceError = 1;
// The file service's codes for a full device and for a folder that is not empty.
constexpr int noSpaceLeft = 15;
constexpr int directoryNotEmpty = 33;

// Reads errno, so it has to follow the system call directly; another call in between could replace
// the code.
void throwUnlessDone(int result, const QString& operation, const QString& path)
{
    if (result == 0)
        return;
    // Errors without a code of their own, such as a denied permission, all become the general
    // service error.
    const int code = errno == ENOENT ? AfcError::objectNotFound
        : errno == EEXIST            ? AfcError::objectExists
        : errno == ENOTEMPTY         ? directoryNotEmpty
                                     : serviceError;
    throw AfcError(code, operation, path);
}

QString nanoseconds(const struct statx_timestamp& time)
{
    // The seconds are widened to 64 bits before the multiplication. A time of 1 s and 500 ns gives
    // "1000000500".
    return QString::number(qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
}

} // namespace

FolderAfcClient::FolderAfcClient(QString root)
    : m_root(std::move(root))
{ }

QString FolderAfcClient::localPath(const QString& devicePath) const
{
    // A device path is appended as it is, so apart from the root it must begin with a slash:
    // "/DCIM" becomes the root folder followed by "/DCIM".
    return devicePath == QLatin1String("/") || devicePath.isEmpty() ? m_root : m_root + devicePath;
}

// Matches this exact path and nothing below it; failItemsNamed() matches a name in any folder.
void FolderAfcClient::failPath(const QString& devicePath)
{
    std::lock_guard lock(m_mutex);
    m_failing.insert(devicePath);
}

// Takes back the failures by path and by name only. Extra listed names, the hold width, the
// budgets and a lost connection stay as they are.
void FolderAfcClient::clearFailures()
{
    std::lock_guard lock(m_mutex);
    m_failing.clear();
    m_failingNames.clear();
}

void FolderAfcClient::failItemsNamed(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_failingNames.insert(name);
}

// The names appear in the listing with no file behind them, so asking for the attributes of one
// normally ends in objectNotFound. Repeated calls for a folder add to its list.
void FolderAfcClient::listAlso(const QString& folder, const QStringList& names)
{
    std::lock_guard lock(m_mutex);
    m_extraNames[folder] += names;
}

// Makes reads of attributes wait for each other so a test can see how many run at once. A width of
// 0 turns the waiting off.
void FolderAfcClient::holdAttributeReadsUntil(int width)
{
    std::lock_guard lock(m_mutex);
    m_holdWidth = width;
}

// Takes m_mutex itself, so it is called before the caller locks it and never while the lock is
// held.
void FolderAfcClient::check(const QString& operation, const QString& path) const
{
    // A call from the main thread is recorded but not refused, and this comes first so that a call
    // about to fail is recorded as well.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        calledOnMainThread = true;
    if (disconnected)
        throw AfcError(deviceGone, operation, path);
    std::lock_guard lock(m_mutex);
    // The last section of the path is the item's name: "/DCIM/a.jpg" is refused when either the
    // whole path or "a.jpg" has been set to fail.
    if (m_failing.contains(path) || m_failingNames.contains(path.section(u'/', -1)))
        throw AfcError(serviceError, operation, path);
}

AfcAttributes FolderAfcClient::deviceInfo()
{
    check(QStringLiteral("Reading the device information of"), QStringLiteral("/"));
    {
        // Figures set by the test take the place of the real ones. The inner block gives the lock
        // back before the file system is asked.
        std::lock_guard lock(m_mutex);
        if (m_deviceInfo)
            return *m_deviceInfo;
    }
    struct statvfs figures
    {
    };
    if (::statvfs(QFile::encodeName(m_root).constData(), &figures) != 0)
        throw AfcError(
            serviceError, QStringLiteral("Reading the device information of"), QStringLiteral("/"));
    // Sizes are a number of blocks times the fragment size, multiplied in 64 bits: 1000 blocks of
    // 4096 bytes give "4096000". The free figure uses f_bavail, the blocks open to ordinary users,
    // which can be fewer than all free blocks.
    return {{QStringLiteral("Model"), QStringLiteral("iPhone14,2")},
        {QStringLiteral("FSTotalBytes"), QString::number(quint64(figures.f_blocks) * figures.f_frsize)},
        {QStringLiteral("FSFreeBytes"), QString::number(quint64(figures.f_bavail) * figures.f_frsize)},
        {QStringLiteral("FSBlockSize"), QString::number(figures.f_frsize)}};
}

// An empty optional brings back the figures of the local file system.
void FolderAfcClient::setDeviceInfo(std::optional<AfcAttributes> information)
{
    std::lock_guard lock(m_mutex);
    m_deviceInfo = std::move(information);
}

QStringList FolderAfcClient::contentsOfDirectory(const QString& path)
{
    check(QStringLiteral("Listing"), path);
    const QDir folder(localPath(path));
    // Needed because QDir lists a missing folder as empty, which would hide the error.
    if (!folder.exists())
        throw AfcError(AfcError::objectNotFound, QStringLiteral("Listing"), path);
    std::lock_guard lock(m_mutex);
    // The filter does not leave out "." and "..", so callers get both and have to skip them.
    // System entries are included so that broken links are listed too. The extra names follow at
    // the end, unsorted.
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name)
        + m_extraNames.value(path);
}

AfcAttributes FolderAfcClient::fileInfo(const QString& path)
{
    {
        // Counted before check(), so reads that are going to fail are part of the figures. The
        // wait releases the lock and lets other reads in. With a width of 4, three reads wait
        // until the fourth raises the peak to 4 and wakes them.
        std::unique_lock lock(m_mutex);
        ++m_reads;
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight.load(), m_inFlight);
        m_changed.notify_all();
        // The condition looks at the highest number reached so far, so once the width has been
        // met, later reads pass without waiting. The limit of one second keeps a caller that reads
        // one item at a time from hanging.
        if (m_holdWidth > 0)
            m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_mostInFlight >= m_holdWidth; });
        --m_inFlight;
    }
    check(QStringLiteral("Reading the attributes of"), path);
    struct statx info
    {
    };
    // Links are not followed: a link is reported as a link, even when its target is gone.
    if (::statx(AT_FDCWD, QFile::encodeName(localPath(path)).constData(), AT_SYMLINK_NOFOLLOW,
            STATX_BASIC_STATS | STATX_BTIME, &info)
        != 0)
        throw AfcError(AfcError::objectNotFound, QStringLiteral("Reading the attributes of"), path);
    const QString kind = S_ISDIR(info.stx_mode) ? QStringLiteral("S_IFDIR")
        : S_ISLNK(info.stx_mode)                ? QStringLiteral("S_IFLNK")
                                                : QStringLiteral("S_IFREG");
    // A file system that records no creation time leaves STATX_BTIME out of the mask, and the
    // modification time is given instead.
    return {{QStringLiteral("st_ifmt"), kind}, {QStringLiteral("st_size"), QString::number(info.stx_size)},
        {QStringLiteral("st_mtime"), nanoseconds(info.stx_mtime)},
        {QStringLiteral("st_birthtime"),
            nanoseconds((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime)}};
}

void FolderAfcClient::makeDirectory(const QString& path)
{
    check(QStringLiteral("Making the folder"), path);
    // Makes one level only. A missing parent folder ends in objectNotFound and an existing item in
    // objectExists.
    throwUnlessDone(::mkdir(QFile::encodeName(localPath(path)).constData(), 0755),
        QStringLiteral("Making the folder"), path);
}

void FolderAfcClient::removePath(const QString& path)
{
    check(QStringLiteral("Removing"), path);
    // Removes a file or an empty folder; a folder with something in it is refused with
    // directoryNotEmpty.
    throwUnlessDone(
        ::remove(QFile::encodeName(localPath(path)).constData()), QStringLiteral("Removing"), path);
}

void FolderAfcClient::removePathAndContents(const QString& path)
{
    check(QStringLiteral("Removing"), path);
    std::error_code error;
    // Links are removed, never followed.
    if (std::filesystem::remove_all(QFile::encodeName(localPath(path)).toStdString(), error) == 0 || error)
        throw AfcError(error ? serviceError : AfcError::objectNotFound, QStringLiteral("Removing"), path);
}

// Both ends are checked, so a failure set for either path stops the move before anything changes.
// An error from the system call itself names the source path.
void FolderAfcClient::renamePath(const QString& from, const QString& to)
{
    check(QStringLiteral("Moving"), from);
    check(QStringLiteral("Moving"), to);
    throwUnlessDone(::rename(QFile::encodeName(localPath(from)).constData(),
                        QFile::encodeName(localPath(to)).constData()),
        QStringLiteral("Moving"), from);
}

void FolderAfcClient::setModificationTime(const QString& path, uint64_t nanoseconds)
{
    check(QStringLiteral("Setting the time of"), path);
    // The first entry is the access time, which is left alone. The second splits the value into
    // seconds and the rest: 1500000000 becomes 1 s and 500000000 ns.
    const timespec times[2]
        = {{0, UTIME_OMIT}, {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)}};
    throwUnlessDone(::utimensat(AT_FDCWD, QFile::encodeName(localPath(path)).constData(), times, 0),
        QStringLiteral("Setting the time of"), path);
}

// A local file standing for a file open on the device.
class FolderAfcFile final : public AfcFile
{
public:
    // Opening happens in the constructor and throws on failure, so a file object that exists is
    // open. Writing empties a file that is already there.
    FolderAfcFile(FolderAfcClient& client, const QString& path, AfcFileMode mode)
        : m_client(client)
        , m_path(path)
        , m_file(client.localPath(path))
    {
        if (!m_file.open(
                mode == AfcFileMode::read ? QIODevice::ReadOnly : QIODevice::WriteOnly | QIODevice::Truncate))
            throw AfcError(
                m_file.exists() || mode == AfcFileMode::write ? serviceError : AfcError::objectNotFound,
                QStringLiteral("Opening"), path);
    }

    QByteArray read(qint64 maxBytes) override
    {
        m_client.check(QStringLiteral("Reading"), m_path);
        // A negative budget means no limit. Otherwise it is the number of bytes the device still
        // hands out, over all files of this client together.
        const qint64 budget = m_client.readBudget.load();
        if (budget < 0)
            return m_file.read(maxBytes);
        if (budget == 0) {
            // Marks the whole client as disconnected, so every later operation that goes through
            // check() fails too, not just this file.
            m_client.disconnected = true;
            throw AfcError(FolderAfcClient::deviceGone, QStringLiteral("Reading"), m_path);
        }
        // With a budget of 10 and reads of 8, the first returns 8 bytes, the second 2, and the
        // third finds 0 left and loses the device. The short read comes back as ordinary data.
        const QByteArray bytes = m_file.read(std::min(budget, maxBytes));
        m_client.readBudget = budget - bytes.size();
        return bytes;
    }

    void write(const QByteArray& bytes) override
    {
        m_client.check(QStringLiteral("Writing"), m_path);
        const qint64 budget = m_client.writeBudget.load();
        if (budget >= 0) {
            // The part that still fits is written before the error, as on a device that fills up:
            // with 10 bytes left, a second write of 8 stores 2 and throws. The connection stays
            // up, and the partial file remains for the caller to deal with.
            const qint64 taken = std::min<qint64>(budget, bytes.size());
            m_file.write(bytes.constData(), taken);
            m_client.writeBudget = budget - taken;
            if (taken < bytes.size())
                throw AfcError(noSpaceLeft, QStringLiteral("Writing"), m_path);
            return;
        }
        if (m_file.write(bytes) != bytes.size())
            throw AfcError(serviceError, QStringLiteral("Writing"), m_path);
    }

private:
    // A plain reference, so the client has to outlive the files it has opened.
    FolderAfcClient& m_client;
    QString m_path;
    QFile m_file;
};

std::unique_ptr<AfcFile> FolderAfcClient::openFile(const QString& path, AfcFileMode mode)
{
    check(QStringLiteral("Opening"), path);
    // Runs after the checks and before the file is opened, so a test can change the file or the
    // client's state at exactly this point.
    if (onOpen)
        onOpen(path);
    return std::make_unique<FolderAfcFile>(*this, path, mode);
}

ConnectedFolderDevice::ConnectedFolderDevice(QString udid, const QString& root)
    : afc(std::make_shared<FolderAfcClient>(root))
    , m_udid(std::move(udid))
{
    auto device = std::make_shared<ConnectedIDevice>();
    // Takes the member, since the parameter has been moved from by now.
    device->udid = m_udid;
    device->afc = afc;
    // Comes last, when the device is complete, because the manager is shared by the whole program
    // and may hand it on from here.
    IDeviceManager::shared().deviceConnected(device);
}

ConnectedFolderDevice::~ConnectedFolderDevice()
{
    IDeviceManager::shared().deviceDisconnected(m_udid);
}

QUrl ConnectedFolderDevice::url(const QString& devicePath) const
{
    // The udid takes the host's place in the address, so devicePath must begin with a slash;
    // without one it would run into the udid.
    return QUrl(QStringLiteral("idevice://") + m_udid + devicePath);
}
