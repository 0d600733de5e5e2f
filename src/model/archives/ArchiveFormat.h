#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

// The archive formats the application opens, recognised from a file name alone.
enum class ArchiveFormat {
    zip,
    sevenZ,
    xz,
    tar,
    tarXz,
    tar7z,
    rar,
    sevenZVolume,
    gz,
    bz2,
    lz4,
    zlib,
    tarGz,
    tarBz2,
    tarLz4,
    tarZlib,
    // A CD or DVD image (ISO 9660), read by libarchive; never written.
    iso,
};

namespace ArchiveFormats {

// The format a URL's name carries (the last extension, and the one before it for compound forms such
// as tar.gz), or none. Never touches the file system. Any thread.
std::optional<ArchiveFormat> fromUrl(const QUrl& url);
// The same for a bare file name.
std::optional<ArchiveFormat> fromFileName(QStringView name);
// The same for a bare file name as the file system keeps it, without decoding it.
std::optional<ArchiveFormat> fromEncodedFileName(QByteArrayView name);
std::optional<ArchiveFormat> fromRawValue(QStringView rawValue);

QString rawValue(ArchiveFormat format);
QString fileExtension(ArchiveFormat format);
QString displayName(ArchiveFormat format);
// An existing archive of these formats cannot be changed.
bool isReadOnly(ArchiveFormat format);
// A compressed single file (gz, bz2, xz, lz4, zlib): one nameless file, no folders.
bool isBareStream(ArchiveFormat format);

} // namespace ArchiveFormats
