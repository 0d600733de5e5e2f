/*
 * Keeps thumbnails as PNG files under one cache folder and holds that folder to a byte budget.
 * Loading decodes on the calling thread and storing encodes there, while writes, deletions and
 * size accounting are queued on one serial queue, so the counters they share need no lock. The
 * claim counts and the set of known names are used from several threads and are guarded by a mutex
 * instead. Deletion by trimming, purging or releasing a claim looks at the claim counts first,
 * whereas forgetting a name removes its file regardless. A file's modification time stands for its
 * last use, which decides the order of trimming.
 */
#include "model/files/ThumbnailStore.h"

#include "model/files/FolderThumbnails.h"
#include "model/prefs/Preferences.h"
#include "platform/AppIdentity.h"
#include "platform/Diagnostics.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// More than 50 MiB written since the last pass starts a trim.
constexpr qint64 trimAfterBytes = 52428801;
// A file read many times a day gets its time moved at most about once a day, so loads cost few
// disk writes.
constexpr qint64 touchAfterSeconds = 86400;
// Far above any picture the store writes (1,024 points at twice the scale, as PNG).
constexpr qint64 maximumThumbnailFileSize = 64 * 1024 * 1024;

// Accepts 64 lowercase hex digits and nothing else. Uppercase digits fail too, so one name cannot
// lead to two files that differ only in case.
bool isThumbnailName(const QString& name)
{
    if (name.size() != 64)
        return false;
    return std::all_of(name.begin(), name.end(),
        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QByteArray encodedPath(const QString& path)
{
    return encodedFileName(path);
}

// Describes the entry itself, not what a link points to. A failure of whatever kind gives none,
// which callers treat as no file.
std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat status
    {
    };
    if (::lstat(encodedPath(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// Turns a path back into the name that the claims and the stored set are keyed by:
// "/c/ab/ab12.thumb" gives "ab12". Without a slash lastIndexOf gives -1, so the whole string is
// taken. A file with another ending keeps its full name.
QString nameOfFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    QString name = path.mid(slash + 1);
    if (name.endsWith(QLatin1String(".thumb")))
        name.chop(6);
    return name;
}

} // namespace

// Compares only the two ends: 8 bytes in front and 12 at the back, with at least one byte between
// them, so 20 bytes or fewer are refused. Damage in the middle passes here and is left to the
// image reader in load().
bool ThumbnailStore::isCompletePng(const QByteArray& data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray trailer("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return data.size() > signature.size() + trailer.size() && data.startsWith(signature)
        && data.endsWith(trailer);
}

ThumbnailStore& ThumbnailStore::shared()
{
    static ThumbnailStore store(defaultRoot(), defaultBudget, true);
    return store;
}

// The start-up pass is queued from the body, when all members are initialised, since it uses the
// counters declared after the queue.
ThumbnailStore::ThumbnailStore(std::optional<QString> root, qint64 budget, bool runStartupPass)
    : m_root(std::move(root))
    , m_budget(budget)
    , m_io(std::make_unique<DispatchQueue>(QStringLiteral("com.quenlith.arvenzo.thumbnail-store")))
{
    if (runStartupPass)
        m_io->async([this] { startupPass(); });
}

// Queued jobs hold a bare `this`, so they must finish before the members go.
ThumbnailStore::~ThumbnailStore()
{
    m_io->waitUntilIdle();
}

std::optional<QString> ThumbnailStore::defaultRoot()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return std::nullopt;
    return caches + u'/' + QLatin1String(AppIdentity::bundleIdentifier) + QStringLiteral("/Thumbnails/v1");
}

// A name beginning "ab12" lands in "<root>/ab/ab12….thumb". The two-digit subfolders spread the
// files over at most 256 folders.
std::optional<QString> ThumbnailStore::filePath(const QString& name) const
{
    // Only our own names become paths: nothing else can lead outside the cache.
    if (!m_root || !isThumbnailName(name))
        return std::nullopt;
    return *m_root + u'/' + name.left(2) + u'/' + name + QStringLiteral(".thumb");
}

bool ThumbnailStore::cacheThumbnails() const
{
    // The setting is read straight from the user defaults, which any thread may do.
    return Preferences::shared().cacheThumbnails();
}

// Reads and decodes on the calling thread; only the refresh of the file's time and the removal of
// a bad file are queued. A missing file is a plain miss and queues nothing.
std::optional<ThumbnailStore::Loaded> ThumbnailStore::load(const QString& name)
{
    const auto path = filePath(name);
    if (!path)
        return std::nullopt;
    // Whatever took the file's place (a FIFO, a link to a device) is read as damaged, never waited on.
    SmallFileLimits limits;
    limits.maxSize = maximumThumbnailFileSize;
    const SmallFileRead file = readSmallFile(*path, limits);
    if (file.outcome == SmallFileRead::Outcome::Missing)
        return std::nullopt;
    const QByteArray& data = file.bytes;
    QImage image;
    if (isCompletePng(data)) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, "png");
        image = reader.read();
    }
    // Everything but a missing file ends here when it gives no picture: an incomplete read, a file
    // over the limit or a PNG that does not decode. The removal is queued, so a new picture stored
    // after this call is written after it and stays.
    if (image.isNull()) {
        // Cut short or damaged: drop it, so the picture is made again.
        forget(name);
        return std::nullopt;
    }
    Loaded loaded {std::move(image), FolderThumbnails::readSources(*path)};
    {
        const std::lock_guard guard(m_lock);
        m_stored.insert(name);
    }
    m_io->async([this, path = *path] { touch(path); });
    return loaded;
}

// A bad name, a null image or a failed encoding returns before anything is queued. In the job,
// each early return skips the completion and leaves the counters and the stored set as they were.
void ThumbnailStore::store(
    const QString& name, const QImage& image, const std::optional<Sources>& sources, Completion completion)
{
    const auto path = filePath(name);
    if (!path || image.isNull())
        return;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // PNG loses nothing at either setting; the value only trades file size against encoding
        // time. The larger side decides: 128 pixels takes 60, 129 takes 80.
        writer.setQuality(std::max(image.width(), image.height()) < 129 ? 60 : 80);
        if (!writer.write(image))
            return;
    }
    std::optional<QByteArray> attribute;
    if (sources) {
        // A record that cannot be encoded is replaced by the one for an empty map, so the file is
        // not left looking as if no sources had been given.
        attribute = FolderThumbnails::encodeSources(*sources);
        if (!attribute)
            attribute = FolderThumbnails::encodeSources({});
    }

    // The job owns its path, bytes and attribute, so the caller's image and sources may go as soon
    // as store() returns.
    m_io->async([this, name, path = *path, bytes = std::move(bytes), attribute = std::move(attribute),
                    completion = std::move(completion)] {
        const QString folder = path.left(path.lastIndexOf(u'/'));
        std::error_code error;
        std::filesystem::create_directories(encodedPath(folder).toStdString(), error);
        if (error)
            return;
        // Written aside and moved into place with its attribute, so no reader sees a part of it; only
        // over a regular file, never over whatever else was put in its place.
        const AtomicSaveTarget place = atomicSaveTarget(path);
        if (place.refusal) {
            writeDiagnostic(
                QStringLiteral("ThumbnailStore.store: not writing %1: %2").arg(path, *place.refusal));
            return;
        }
        // Not waited onto the disk: a thumbnail cut short by a crash reads as damaged and is made
        // again, and a sync for each would hold every other write behind the journal's.
        bool attributeWritten = !attribute;
        // Runs on the open file before it is moved into place. The error is swallowed because the
        // picture is still worth keeping; the flag then leads to the second attempt by path.
        const auto setAttribute = [&attribute, &attributeWritten](int fd) {
            if (!attribute)
                return;
            try {
                ExtendedAttributes::set(fd, FolderThumbnails::sourcesAttributeName, *attribute);
                attributeWritten = true;
            } catch (const SystemError&) {
                // Written on the path below once the file is in place.
            }
        };
        if (!writeCacheFile(place.path, bytes, setAttribute))
            return;
        if (!attributeWritten) {
            try {
                ExtendedAttributes::set(path, FolderThumbnails::sourcesAttributeName, *attribute);
            } catch (const SystemError&) {
                // A folder picture without its record reads as stale and is made again.
            }
        }
        {
            const std::lock_guard guard(m_lock);
            m_stored.insert(name);
        }
        m_bytesSinceTrim += bytes.size();
        // Counts whole 4 KiB blocks, as the listing counts allocated blocks rather than length:
        // 5,000 bytes add 8,192. It is an estimate that lasts until trim() or a purge sets the
        // total from the disk.
        if (m_knownTotal)
            *m_knownTotal += (bytes.size() + 4095) / 4096 * 4096;
        // Past the budget by what is known to be there, not only every 50 MiB: the cache never
        // stays larger than its budget (less what open windows claim).
        if (cacheThumbnails()
            && (!m_knownTotal || m_bytesSinceTrim >= trimAfterBytes
                || (*m_knownTotal > m_budget && !m_claimsExceedBudget)))
            trim();
        if (completion)
            completion();
    });
}

// The name leaves the set before the file goes, so isStored() stops reporting it at once.
void ThumbnailStore::forget(const QString& name)
{
    {
        const std::lock_guard guard(m_lock);
        m_stored.remove(name);
    }
    m_io->async([this, name] { remove(name); });
}

void ThumbnailStore::remove(const QString& name)
{
    const auto path = filePath(name);
    if (!path)
        return;
    // The size has to be read before the unlink, as afterwards there is nothing left to ask. The
    // total shrinks only when the file really went and a total is known.
    const auto status = linkStatus(*path);
    if (::unlink(encodedPath(*path).constData()) == 0 && status && m_knownTotal)
        *m_knownTotal -= qint64(status->st_blocks) * 512;
}

// A name not seen before starts at zero, so its first claim makes it 1. Each call needs its own
// release through updateReferences().
void ThumbnailStore::retainName(const QString& name)
{
    const std::lock_guard guard(m_lock);
    ++m_references[name];
}

void ThumbnailStore::reserveNames(qsizetype more)
{
    const std::lock_guard guard(m_lock);
    if (m_references.capacity() < m_references.size() + more)
        m_references.reserve(m_references.size() + more);
}

// Drops one claim for each name in the set; names without a claim are skipped. A count of 2
// becomes 1 and stays, while a count of 1 is erased rather than kept at zero, because the
// deletions test with contains(). The files are dealt with on io(), after the lock is released.
void ThumbnailStore::updateReferences(const QSet<QString>& names)
{
    QSet<QString> released;
    {
        const std::lock_guard guard(m_lock);
        for (const QString& name : names) {
            const auto found = m_references.find(name);
            if (found == m_references.end())
                continue;
            if (found.value() < 2) {
                m_references.erase(found);
                released.insert(name);
            } else {
                --found.value();
            }
        }
    }
    if (!released.isEmpty())
        m_io->async([this, released] { evictUnreferenced(released); });
}

qint64 ThumbnailStore::referenceCount(const QString& name) const
{
    const std::lock_guard guard(m_lock);
    return m_references.value(name, 0);
}

// Looks at the claims when the job runs, not when it was queued, so a name claimed again in the
// meantime keeps its file.
void ThumbnailStore::deleteIfUnreferenced(const QString& name)
{
    const auto path = filePath(name);
    if (!path)
        return;
    {
        const std::lock_guard guard(m_lock);
        if (m_references.contains(name))
            return;
        m_stored.remove(name);
    }
    const auto status = linkStatus(*path);
    if (::unlink(encodedPath(*path).constData()) == 0 && status && m_knownTotal)
        *m_knownTotal -= qint64(status->st_blocks) * 512;
}

// The setting is also read when the job runs: if caching was switched on after the release, the
// files stay.
void ThumbnailStore::evictUnreferenced(const QSet<QString>& names)
{
    if (cacheThumbnails())
        return;
    for (const QString& name : names)
        deleteIfUnreferenced(name);
}

void ThumbnailStore::evictIfUncached(const QString& name)
{
    if (!cacheThumbnails())
        deleteIfUnreferenced(name);
}

// Lists the disk afresh, which also corrects the running total. Files go oldest first until the
// total is at or below the target; claimed files and those that cannot be deleted are passed over
// and still count.
void ThumbnailStore::trim()
{
    m_bytesSinceTrim = 0;
    QList<CacheEntry> entries = listFiles();
    qint64 total = 0;
    for (const CacheEntry& entry : std::as_const(entries))
        total += entry.size;
    if (total > m_budget) {
        std::stable_sort(entries.begin(), entries.end(),
            [](const CacheEntry& a, const CacheEntry& b) { return a.date < b.date; });
        // Stopping below the budget leaves room, so the next write does not start another trim.
        // The default budget of 1,073,741,824 gives 966,367,638, as the division comes first and
        // drops the remainder.
        const qint64 target = m_budget / 10 * 9;
        for (const CacheEntry& entry : std::as_const(entries)) {
            if (total <= target)
                break;
            const QString name = nameOfFile(entry.path);
            {
                // Asked now, not from a copy taken before the walk: a name claimed meanwhile stays.
                const std::lock_guard guard(m_lock);
                if (m_references.contains(name))
                    continue;
            }
            if (::unlink(encodedPath(entry.path).constData()) != 0)
                continue;
            total -= entry.size;
            const std::lock_guard guard(m_lock);
            m_stored.remove(name);
        }
    }
    m_knownTotal = total;
    // Claimed pictures alone hold it above the budget: wait for the next 50 MiB to list again.
    m_claimsExceedBudget = total > m_budget;
}

// Walks the whole tree and removes whatever is not a folder or a claimed ".thumb" file, stray
// files included. Folders are only collected on the way and removed afterwards, when they may have
// become empty.
void ThumbnailStore::purgeUnreferenced()
{
    if (!m_root)
        return;
    m_bytesSinceTrim = 0;
    namespace fs = std::filesystem;
    const fs::path root(encodedPath(*m_root).toStdString());
    std::error_code error;
    std::vector<fs::path> folders;
    qint64 kept = 0;
    // Links are removed, never followed.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError)
            continue;
        const QString path = decodedFileName(QByteArray::fromStdString(it->path().string()));
        if (fs::is_directory(status)) {
            folders.push_back(it->path());
            continue;
        }
        const QString name = nameOfFile(path);
        {
            const std::lock_guard guard(m_lock);
            if (path.endsWith(QLatin1String(".thumb")) && m_references.contains(name)) {
                // Claimed files stay, and their blocks become the new known total.
                if (const auto kept_ = linkStatus(path))
                    kept += qint64(kept_->st_blocks) * 512;
                continue;
            }
        }
        if (::unlink(it->path().c_str()) != 0)
            continue;
        const std::lock_guard guard(m_lock);
        m_stored.remove(name);
    }
    // Deepest first; a folder still holding a claimed thumbnail stays.
    std::sort(folders.begin(), folders.end(),
        [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    // A path is longer than that of any folder above it, so sorting by length puts children first.
    // rmdir fails on a folder that still holds something, and that failure is what keeps it.
    for (const fs::path& folder : folders)
        ::rmdir(folder.c_str());
    ::rmdir(root.c_str());
    m_knownTotal = kept;
}

void ThumbnailStore::startupPass()
{
    if (cacheThumbnails())
        trim();
    else
        purgeUnreferenced();
}

void ThumbnailStore::clear(Completion completion)
{
    m_io->async([this, completion = std::move(completion)] {
        purgeUnreferenced();
        if (completion)
            completion();
    });
}

// Adds up allocated blocks, so the result is the space taken on disk and can differ from the sum
// of the file lengths.
void ThumbnailStore::computeSize(std::function<void(qint64)> completion)
{
    m_io->async([this, completion = std::move(completion)] {
        qint64 total = 0;
        for (const CacheEntry& entry : listFiles())
            total += entry.size;
        if (completion)
            completion(total);
    });
}

// Knows only names loaded or written by this object. A file left by an earlier run reads as not
// stored until load() has read it.
bool ThumbnailStore::isStored(const QString& name) const
{
    const std::lock_guard guard(m_lock);
    return m_stored.contains(name);
}

// Takes only regular files ending in ".thumb". An error ends the walk, and what was found so far
// is returned.
QList<ThumbnailStore::CacheEntry> ThumbnailStore::listFiles() const
{
    QList<CacheEntry> entries;
    if (!m_root)
        return entries;
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(encodedPath(*m_root).toStdString()),
             fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        const std::string fileName = it->path().filename().string();
        if (!fileName.empty() && fileName.front() == '.') {
            // A hidden folder is passed over with all it holds, not just its own entry.
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".thumb")
            continue;
        const QString path = decodedFileName(QByteArray::fromStdString(it->path().string()));
        const auto status = linkStatus(path);
        if (!status || !S_ISREG(status->st_mode))
            continue;
        CacheEntry entry;
        entry.path = path;
        entry.date = QDateTime::fromMSecsSinceEpoch(
            qint64(status->st_mtim.tv_sec) * 1000 + status->st_mtim.tv_nsec / 1000000, Qt::UTC);
        // st_blocks counts units of 512 bytes whatever the file system's block size, so 16 blocks
        // are 8,192 bytes.
        entry.size = qint64(status->st_blocks) * 512;
        entries.append(entry);
    }
    return entries;
}

// At an age of exactly 86,400 seconds the file is left alone; one second more refreshes it.
void ThumbnailStore::touch(const QString& path)
{
    const auto status = linkStatus(path);
    if (!status)
        return;
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(status->st_mtim.tv_sec);
    if (age <= touchAfterSeconds)
        return;
    // The first slot is the access time, left as it is; the second is the modification time, which
    // trim() sorts by.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, encodedPath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}
