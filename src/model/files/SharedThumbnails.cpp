/*
 * Finds, checks and writes PNG thumbnails in the shared cache. A path becomes a URI, the URI's MD5
 * the file name, and a picture read from disk counts only when its text keys match that URI and
 * the stamp passed in. Writing takes the opposite way: the pixels are encoded, the keys spliced in
 * after the header, the folders made and the bytes put in place. The caller supplies the stamp, so
 * one taken before the picture was made exposes a file that changed meanwhile. The set of known
 * files is the one member that changes after construction, and m_lock is taken for it alone, not
 * during disk work.
 */
#include "model/files/SharedThumbnails.h"

#include "model/files/ThumbnailStore.h"
#include "model/prefs/Preferences.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

// Far above any picture of 1,024 pixels.
constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

const char* const uriKey = "Thumb::URI";
const char* const mtimeKey = "Thumb::MTime";
const char* const sizeKey = "Thumb::Size";

// Without the persistent cache nothing made here stays on disk, in this cache either. The setting is
// read straight from the user defaults, which any thread may do.
bool keepsWhatIsMade()
{
    return Preferences::shared().cacheThumbnails();
}

QString md5Name(const QString& path)
{
    // The hash covers the encoded URI, not the path, so any change to the escaping in uriOf gives
    // other names and loses the pictures already there.
    return QString::fromLatin1(
               QCryptographicHash::hash(SharedThumbnails::uriOf(path), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

// Makes each missing folder of `folder` private to the user, as the standard asks of its own.
bool makePrivateFolders(const QString& folder)
{
    const QByteArray bytes = encodedFileName(folder);
    // The search starts at 1 to pass over the root slash. "/a/b" first gives "/a", then the whole
    // path once no slash is left, and that last pass breaks out. An empty path makes nothing and
    // fails at the stat below.
    for (qsizetype slash = bytes.indexOf('/', 1); slash != -1 || !bytes.isEmpty();
         slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash == -1 ? bytes : bytes.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == -1)
            break;
    }
    // EEXIST also comes back when a plain file bears the name, so the end result is checked to be
    // a folder. Folders that already existed keep their permissions.
    struct stat status
    {
    };
    return ::stat(bytes.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool keysDescribe(const QImage& image, const QByteArray& uri, const SharedThumbnails::Stamp& stamp)
{
    if (image.text(QLatin1String(uriKey)).toUtf8() != uri)
        return false;
    // Text that is missing or no number parses to 0, which would match a stamp of time 0, so ok
    // has to be tested too.
    bool ok = false;
    if (image.text(QLatin1String(mtimeKey)).toLongLong(&ok) != stamp.mtime || !ok)
        return false;
    const QString size = image.text(QLatin1String(sizeKey));
    // The size key is optional: a picture without it passes on URI and time alone, but one that
    // has it must match.
    return size.isEmpty() || (size.toLongLong(&ok) == stamp.size && ok);
}

// The CRC that ends each PNG chunk, worked out bit by bit without a table. The subtraction yields
// a mask of all ones when the low bit is set and zero otherwise, which saves a branch.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    // 300 becomes 00 00 01 2C. The array has no terminating zero, hence the explicit length.
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The keys as plain tEXt chunks right after the header: GLib checks a thumbnail by reading those
// alone, and Qt would compress a long URI into a zTXt chunk that GLib then takes for missing.
QByteArray withTextChunks(const QByteArray& png, const QList<QPair<QByteArray, QByteArray>>& keys)
{
    // Signature, then the header chunk's length, type, 13 data bytes and CRC: 33 bytes in all. The
    // type therefore starts at byte 12, where the next test looks for it.
    constexpr qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < afterHeader || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray chunks;
    for (const auto& [key, value] : keys) {
        const QByteArray body = QByteArrayLiteral("tEXt") + key + '\0' + value;
        // The length field leaves out the four type bytes while the CRC covers them. "Thumb::Size"
        // with "2048" makes a body of 4 + 11 + 1 + 4 = 20 bytes and a stored length of 16.
        chunks += bigEndian(quint32(body.size() - 4)) + body + bigEndian(crc32(body));
    }
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

std::optional<QImage> readPng(const QString& file)
{
    SmallFileLimits limits;
    limits.maxSize = maximumFileSize;
    limits.followLinks = true;
    const SmallFileRead read = readSmallFile(file, limits);
    if (read.outcome != SmallFileRead::Outcome::Read || !ThumbnailStore::isCompletePng(read.bytes))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(read.bytes);
    // The reader opens the buffer itself. Naming the format keeps it from being guessed.
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

SharedThumbnails& SharedThumbnails::shared()
{
    static SharedThumbnails store(defaultRoot());
    return store;
}

std::optional<QString> SharedThumbnails::defaultRoot()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return std::nullopt;
    return caches + QStringLiteral("/thumbnails");
}

SharedThumbnails::SharedThumbnails(std::optional<QString> root)
    : m_root(std::move(root))
{ }

int SharedThumbnails::standardSize(int pixels)
{
    // This relies on the sizes being in ascending order, as does load: 200 passes 128 and stops at
    // 256, while 3000 runs through to the last entry.
    for (const int size : standardSizes) {
        if (pixels <= size)
            return size;
    }
    return standardSizes[std::size(standardSizes) - 1];
}

QString SharedThumbnails::folderName(int standardSize)
{
    switch (standardSize) {
    case 128:
        return QStringLiteral("normal");
    case 256:
        return QStringLiteral("large");
    case 512:
        return QStringLiteral("x-large");
    // Any value other than the three above lands here, not just 1024, so pass a result of
    // standardSize.
    default:
        return QStringLiteral("xx-large");
    }
}

QByteArray SharedThumbnails::uriOf(const QString& path)
{
    // GLib's rule, which the other file managers and thumbnailers follow; QUrl leaves "[", "]" and
    // ";" as they are and so names another file.
    return QByteArrayLiteral("file://") + encodedFileName(path).toPercentEncoding("!$&'()*+,=:@/");
}

std::optional<SharedThumbnails::Stamp> SharedThumbnails::stampOf(const QString& path)
{
    struct stat status
    {
    };
    // stat follows symbolic links, so a link to a regular file gets the time and size of its
    // target.
    if (::stat(encodedFileName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return Stamp {qint64(status.st_mtim.tv_sec), qint64(status.st_size)};
}

std::optional<QString> SharedThumbnails::filePath(const QString& path, int standardSize) const
{
    if (!m_root)
        return std::nullopt;
    return *m_root + u'/' + folderName(standardSize) + u'/' + md5Name(path);
}

std::optional<QString> SharedThumbnails::failurePath(const QString& path) const
{
    if (!m_root)
        return std::nullopt;
    return *m_root + QStringLiteral("/fail/arvenzo-pro/") + md5Name(path);
}

std::optional<QImage> SharedThumbnails::load(const QString& path, int standardSize, const Stamp& stamp)
{
    const QByteArray uri = uriOf(path);
    // A request for 256 tries 256, 512 and 1024 in turn; a missing, damaged or stale picture just
    // moves on to the next. The result is not scaled down, so it can be larger than the size asked
    // for.
    for (const int size : standardSizes) {
        if (size < standardSize)
            continue;
        const std::optional<QString> file = filePath(path, size);
        if (!file)
            return std::nullopt;
        std::optional<QImage> image = readPng(*file);
        if (!image || !keysDescribe(*image, uri, stamp))
            continue;
        const std::lock_guard guard(m_lock);
        // Recorded under the size asked for, even when a larger folder supplied the picture,
        // because isKnown is asked with that same size.
        m_known.insert(*filePath(path, standardSize));
        return image;
    }
    return std::nullopt;
}

bool SharedThumbnails::hasFailed(const QString& path, const Stamp& stamp) const
{
    const std::optional<QString> file = failurePath(path);
    if (!file)
        return false;
    const std::optional<QImage> image = readPng(*file);
    return image && keysDescribe(*image, uriOf(path), stamp);
}

bool SharedThumbnails::store(const QString& path, int standardSize, const QImage& image, const Stamp& stamp)
{
    const std::optional<QString> file = filePath(path, standardSize);
    if (!file || image.isNull() || !keepsWhatIsMade())
        return false;
    // Pictures are shrunk but never enlarged: 1000 by 500 at size 256 is stored as 256 by 128.
    const QImage picture = image.width() > standardSize || image.height() > standardSize
        ? image.scaled(standardSize, standardSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    if (!write(*file, picture, path, stamp))
        return false;
    const std::lock_guard guard(m_lock);
    m_known.insert(*file);
    return true;
}

bool SharedThumbnails::storeFailure(const QString& path, const Stamp& stamp)
{
    const std::optional<QString> file = failurePath(path);
    if (!file || !keepsWhatIsMade())
        return false;
    // The keys carry the whole message; the single clear pixel is there because a PNG needs an
    // image. A failure is not entered in m_known.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return write(*file, mark, path, stamp);
}

bool SharedThumbnails::isKnown(const QString& path, int standardSize) const
{
    const std::optional<QString> file = filePath(path, standardSize);
    const std::lock_guard guard(m_lock);
    // Answers from memory without touching the disk, so a file deleted since then still counts as
    // known.
    return file && m_known.contains(*file);
}

bool SharedThumbnails::write(
    const QString& file, const QImage& image, const QString& path, const Stamp& stamp)
{
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Over the pixels alone: whatever text the picture came with (a thumbnailer's own keys) stays out.
        const QImage pixels
            = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // This image borrows the memory of `pixels` without copying it, so `pixels` must outlive
        // it.
        const QImage plain(
            pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
        if (!writer.write(plain))
            return false;
    }
    const QByteArray bytes = withTextChunks(encoded,
        {{uriKey, uriOf(path)}, {mtimeKey, QByteArray::number(stamp.mtime)},
            {sizeKey, QByteArray::number(stamp.size)}, {"Software", "Arvenzo Pro"}});
    // Nothing has touched the disk up to here, so a failed encoding leaves an older thumbnail as
    // it was.
    if (bytes.isEmpty())
        return false;
    const QString folder = file.left(file.lastIndexOf(u'/'));
    if (!makePrivateFolders(folder))
        return false;
    // Another program reading the cache sees the old file or the whole new one.
    return writeCacheFile(file, bytes);
}
