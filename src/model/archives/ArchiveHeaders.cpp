#include "model/archives/ArchiveHeaders.h"

#include "model/archives/LegacyNames.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readStart(const QString& path, qsizetype size)
{
    const FileDescriptor file(::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isValid())
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(file.get(), bytes.data() + filled, size_t(size - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

unsigned byteAt(const QByteArray& bytes, qsizetype at)
{
    return at < bytes.size() ? unsigned(uchar(bytes[at])) : 0;
}

// A name from outside that becomes a file name: its last piece only, never "." or "..", never a
// control character, and within what a file name may hold.
std::optional<QString> safeFileName(const QString& stored)
{
    const QString name = stored.mid(stored.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"." || name == u".." || encodedFileName(name).size() > 255)
        return std::nullopt;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return name;
}

// RAR 5's variable-length numbers: seven bits a byte, low bits first. False past the end or past 64 bits.
bool readVint(const QByteArray& bytes, qsizetype& at, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size())
            return false;
        const unsigned byte = byteAt(bytes, at++);
        value |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace

std::optional<GzipHeader> readGzipHeader(const QString& path)
{
    // The name field has no stated bound; a name longer than a file name may be is not used anyway.
    const QByteArray bytes = readStart(path, 1 << 16);
    if (bytes.size() < 10 || byteAt(bytes, 0) != 0x1f || byteAt(bytes, 1) != 0x8b || byteAt(bytes, 2) != 8)
        return std::nullopt;
    const unsigned flags = byteAt(bytes, 3);
    GzipHeader header;
    const uint32_t time = byteAt(bytes, 4) | byteAt(bytes, 5) << 8 | byteAt(bytes, 6) << 16
        | uint32_t(byteAt(bytes, 7)) << 24;
    if (time != 0)
        header.modified = QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC);
    qsizetype at = 10;
    if (flags & 0x04)
        at += 2 + qsizetype(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
    if (flags & 0x08 && at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\0', at);
        if (end > at) {
            const QByteArray stored = bytes.mid(at, end - at);
            // The format says Latin-1; tools write UTF-8 names as they are.
            const QString text
                = LegacyCodePages::decodeUtf8Strictly(stored).value_or(QString::fromLatin1(stored));
            header.name = safeFileName(text);
        }
    }
    return header;
}

std::optional<RarMainHeader> readRarMainHeader(const QString& path)
{
    const QByteArray bytes = readStart(path, 4096);
    RarMainHeader header;
    if (bytes.startsWith(QByteArrayLiteral("Rar!\x1a\x07\x00"))) {
        // Block: CRC (2), type (1), flags (2), size (2); the main header is type 0x73.
        header.version = 4;
        if (byteAt(bytes, 9) != 0x73)
            return header;
        const unsigned flags = byteAt(bytes, 10) | byteAt(bytes, 11) << 8;
        header.isVolume = flags & 0x0001;
        header.hasComment = flags & 0x0002;
        header.encryptedHeaders = flags & 0x0080;
        // Only archives with the new numbering mark their first volume.
        header.isFirstVolume = !header.isVolume || !(flags & 0x0010) || (flags & 0x0100);
        return header;
    }
    if (!bytes.startsWith(QByteArrayLiteral("Rar!\x1a\x07\x01\x00")))
        return std::nullopt;
    // Header: CRC32 (4), size, type, flags, [extra size], [data size], then the type's fields.
    qsizetype at = 12;
    uint64_t size = 0, type = 0, flags = 0, skipped = 0;
    if (!readVint(bytes, at, size) || !readVint(bytes, at, type) || !readVint(bytes, at, flags))
        return header;
    if (type == 4) {
        header.encryptedHeaders = true;
        return header;
    }
    if (type != 1)
        return header;
    if ((flags & 0x01 && !readVint(bytes, at, skipped)) || (flags & 0x02 && !readVint(bytes, at, skipped)))
        return header;
    uint64_t archiveFlags = 0;
    if (!readVint(bytes, at, archiveFlags))
        return header;
    header.isVolume = archiveFlags & 0x0001;
    uint64_t number = 0;
    // The volume number is stored for every volume but the first; an archive of one part is its own
    // first, whatever number it carries.
    if (header.isVolume && archiveFlags & 0x0002 && readVint(bytes, at, number))
        header.isFirstVolume = number == 0;
    return header;
}

QStringList rarVolumePaths(const QString& firstVolume)
{
    QStringList paths {firstVolume};
    const QFileInfo info(firstVolume);
    const QString folder = info.path() + u'/';
    static const QRegularExpression numbered(
        QStringLiteral("^(.*\\.part)(\\d+)\\.rar$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = numbered.match(info.fileName());
    constexpr int maximumVolumes = 1000;
    if (match.hasMatch()) {
        const QString digits = match.captured(2);
        const QString extension = info.fileName().right(3);
        // The number is the file name's: no real set counts its parts past a billion.
        bool counted = false;
        const qint64 first = digits.toLongLong(&counted);
        if (!counted || first > 1'000'000'000)
            return paths;
        for (qint64 number = first + 1; paths.size() < maximumVolumes; ++number) {
            const QString next = folder + match.captured(1)
                + QString::number(number).rightJustified(digits.size(), u'0') + u'.' + extension;
            if (!pathIsRegularFile(next))
                break;
            paths.append(next);
        }
        return paths;
    }
    if (!info.fileName().endsWith(QLatin1String(".rar"), Qt::CaseInsensitive))
        return paths;
    const QString stem = firstVolume.chopped(3);
    const QChar r = firstVolume.back().isUpper() ? u'R' : u'r';
    for (int number = 0; number < 100 && paths.size() < maximumVolumes; ++number) {
        const QString next = stem + r + QString::number(number).rightJustified(2, u'0');
        if (!pathIsRegularFile(next))
            break;
        paths.append(next);
    }
    return paths;
}
