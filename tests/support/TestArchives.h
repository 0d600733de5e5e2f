#pragma once

// Archives written by the real libraries for tests that list them.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <zlib.h>

#include <optional>
#include <stdexcept>

struct TestArchiveEntry
{
    QByteArray path;
    QByteArray data;
    // A folder entry (its path should end with "/" in a zip).
    bool folder = false;
    // Zip only: AES-256 with the archive's password.
    bool encrypted = false;
    long long modified = 1'600'000'000;
    // Zip only: stored as it is rather than deflated.
    bool stored = false;
    // Zip only: the system the entry says it was made on (its "version made by" host byte), when not
    // libzip's own (Unix).
    std::optional<zip_uint8_t> madeOn = std::nullopt;
};

// Bytes deflate cannot shrink (a fixed series for each seed): entries that span buffers or fill a
// small volume.
inline QByteArray incompressibleBytes(qsizetype size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// A zip written through libzip; entries marked encrypted use `password`. Names are stored as given
// (raw bytes, no UTF-8 mark when they are not ASCII).
inline void writeTestZip(const QString& path, const QList<TestArchiveEntry>& entries,
    const QByteArray& password = QByteArrayLiteral("pw"))
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    for (const TestArchiveEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.path.constData(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source
                = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = zip_file_add(archive, entry.path.constData(), source, ZIP_FL_ENC_RAW);
            if (index >= 0 && entry.encrypted)
                zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, password.constData());
            if (index >= 0 && entry.stored)
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        if (entry.madeOn)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, *entry.madeOn, 0);
        zip_file_set_mtime(archive, zip_uint64_t(index), time_t(entry.modified), 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");
}

// Flips one byte in the middle of the stored data of the entry `name` of a zip (found through its
// central directory), leaving every header as it was: the entry then fails its CRC. With
// `breakInflation`, the first block of a deflated entry gets the reserved block type instead, which
// no inflation gets past.
inline void damageZipEntry(const QString& path, const QByteArray& name, bool breakInflation = false)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the zip");
    QByteArray bytes = file.readAll();
    const auto u16
        = [&](qsizetype at) { return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const qsizetype end = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (end < 0)
        throw std::runtime_error("no end of central directory");
    qsizetype at = qsizetype(u32(end + 16));
    for (quint32 index = 0; index < u16(end + 10); ++index) {
        const quint32 nameLength = u16(at + 28);
        if (bytes.mid(at + 46, nameLength) == name) {
            const qsizetype local = qsizetype(u32(at + 42));
            const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
            const qsizetype damaged = breakInflation ? data : data + qsizetype(u32(at + 20)) / 2;
            bytes[damaged] = char(breakInflation ? bytes[damaged] | 0x06 : bytes[damaged] ^ 0x55);
            file.seek(0);
            file.write(bytes);
            return;
        }
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    throw std::runtime_error("no such entry");
}

// An archive written through libarchive in `format` (ARCHIVE_FORMAT_*) with `filter`
// (ARCHIVE_FILTER_*); `options` as archive_write_set_options takes them.
inline void writeTestArchive(const QString& path, int format, int filter,
    const QList<TestArchiveEntry>& entries, const char* options = nullptr, const char* passphrase = nullptr)
{
    archive* writer = archive_write_new();
    archive_write_set_format(writer, format);
    archive_write_add_filter(writer, filter);
    if (passphrase)
        archive_write_set_passphrase(writer, passphrase);
    if (options && archive_write_set_options(writer, options) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    if (archive_write_open_filename(writer, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const TestArchiveEntry& entry : entries) {
        archive_entry* header = archive_entry_new();
        archive_entry_set_pathname(header, entry.path.constData());
        archive_entry_set_filetype(header, entry.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(header, entry.folder ? 0755 : 0644);
        archive_entry_set_mtime(header, time_t(entry.modified), 0);
        archive_entry_set_size(header, entry.folder ? 0 : entry.data.size());
        if (archive_write_header(writer, header) < ARCHIVE_WARN)
            throw std::runtime_error(archive_error_string(writer));
        if (!entry.data.isEmpty())
            archive_write_data(writer, entry.data.constData(), size_t(entry.data.size()));
        archive_entry_free(header);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// A gzip file whose header carries `name` (raw bytes, none when empty) and `time`.
inline void writeTestGzip(const QString& path, const QByteArray& name, uint32_t time, const QByteArray& data)
{
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    gz_header header {};
    QByteArray storedName = name;
    header.name = name.isEmpty() ? nullptr : reinterpret_cast<Bytef*>(storedName.data());
    header.time = time;
    header.os = 3;
    deflateSetHeader(&stream, &header);
    QByteArray out(int(deflateBound(&stream, uLong(data.size())) + 1024), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the gzip file");
    file.write(out);
}

// The entry names of an archive and the contents of its files, as libarchive reads them.
inline QMap<QString, QByteArray> archiveListing(const QString& path)
{
    QMap<QString, QByteArray> listing;
    archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            QByteArray data;
            char buffer[4096];
            la_ssize_t read = 0;
            while ((read = archive_read_data(reader, buffer, sizeof buffer)) > 0)
                data.append(buffer, read);
            listing.insert(QString::fromUtf8(archive_entry_pathname(entry)), data);
        }
    }
    archive_read_free(reader);
    return listing;
}
