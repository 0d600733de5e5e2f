/*
 * Opens archives for libarchive whatever they are wrapped in, and gives entry names back as UTF-8.
 * openLibarchiveArchive picks the route by format: a plain descriptor, a list of volumes, a zlib
 * stream inflated on the way, or a tar unpacked from inside a 7z. Except for volumes, which
 * libarchive opens by name, each route hands the reader a heap-allocated source, which the
 * reader's close callback deletes. Names that are not UTF-8 make EntryNameDecoder read the
 * archive's headers a second time, since the code page is judged from all the names together.
 */
#include "model/archives/LibarchiveReader.h"

#include "model/archives/ArchiveHeaders.h"
#include "model/archives/ArchiveLibraries.h"
#include "model/archives/DescriptorIo.h"
#include "model/archives/SomeArchive.h"
#include "model/utilities/MyError.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

void LibarchiveReadFree::operator()(archive* reader) const
{
    // Freeing also closes the reader, which runs the close callback and so deletes the source
    // behind it.
    archive_read_free(reader);
}

LibarchiveReader newLibarchiveReader(bool bareStream, const std::optional<QString>& password)
{
    LibarchiveReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_all(a);
    // The raw format presents any data as one entry, and archive_read_support_format_all does not
    // include it, so a bare compressed stream has to ask for it.
    if (bareStream)
        archive_read_support_format_raw(a);
    else
        archive_read_support_format_all(a);
    if (password)
        archive_read_add_passphrase(a, password->toUtf8().constData());
    return reader;
}

// The library's own wording goes to the diagnostics, and the caller gets a short text. A failed
// read that set EIO is told as that system error, while the EILSEQ set by readInflated for
// truncated data gives "the archive is damaged."
QString libarchiveFailureReason(archive* reader, const QString& context)
{
    const char* reason = archive_error_string(reader);
    writeDiagnostic(context + QStringLiteral(": ") + QString::fromUtf8(reason ? reason : "unknown error"));
    // libarchive marks damaged data with EILSEQ and its own misuse with EINVAL or -1.
    const int error = archive_errno(reader);
    if (error > 0 && error != EILSEQ && error != EINVAL)
        return errnoText(error);
    return QCoreApplication::translate("SomeArchive", "the archive is damaged.");
}

int openLibarchiveFiles(archive* reader, const QStringList& paths)
{
    // The encoded names are kept here until the call returns, and the list takes its pointers only
    // once this vector has stopped growing.
    std::vector<QByteArray> names;
    for (const QString& path : paths)
        names.push_back(encodedFileName(path));
    std::vector<const char*> list;
    for (const QByteArray& name : names)
        list.push_back(name.constData());
    // libarchive finds the end of the list by this null.
    list.push_back(nullptr);
    return archive_read_open_filenames(reader, list.data(), 1 << 16);
}

namespace {

// A file read through zlib's inflate, or passed on as it is when it holds no zlib stream.
struct InflatingSource
{
    FileDescriptor file;
    // zlib's state points back to this struct, so the source must stay at one address once
    // inflating has begun; it is made on the heap and passed by pointer.
    z_stream stream {};
    // Chooses the path in readInflated, and tells the destructor whether there is zlib state to
    // end.
    bool inflating = false;
    bool streamEnded = false;
    // Bytes read but not yet handed on (the first block, looked at to tell the data).
    size_t pending = 0;
    std::vector<unsigned char> input = std::vector<unsigned char>(1 << 16);
    std::vector<unsigned char> output = std::vector<unsigned char>(1 << 16);

    ~InflatingSource()
    {
        if (inflating)
            inflateEnd(&stream);
    }
};

la_ssize_t readInflated(archive* reader, void* data, const void** buffer)
{
    auto* source = static_cast<InflatingSource*>(data);
    if (!source->inflating) {
        *buffer = source->input.data();
        // The block read to recognise the data goes out first and only once: the exchange sets the
        // count to zero, so later calls read the file.
        if (source->pending > 0)
            return la_ssize_t(std::exchange(source->pending, 0));
        const ssize_t count = readRetrying(source->file.get(), source->input.data(), source->input.size());
        if (count < 0)
            archive_set_error(reader, errno, "read failed");
        return count;
    }
    // Whatever follows the end of the zlib stream in the file is ignored.
    if (source->streamEnded)
        return 0;
    z_stream& stream = source->stream;
    stream.next_out = source->output.data();
    stream.avail_out = uInt(source->output.size());
    // Runs until at least one byte comes out, because returning 0 would tell libarchive that the
    // data has ended. Inflate may well take in input, such as a header, without producing output.
    while (stream.avail_out == source->output.size()) {
        if (stream.avail_in == 0) {
            const ssize_t count
                = readRetrying(source->file.get(), source->input.data(), source->input.size());
            if (count < 0) {
                archive_set_error(reader, errno, "read failed");
                return -1;
            }
            // The file ended before zlib reported the end of its stream.
            if (count == 0) {
                archive_set_error(reader, EILSEQ, "truncated zlib data");
                return -1;
            }
            stream.next_in = source->input.data();
            stream.avail_in = uInt(count);
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Bytes produced together with the end are still returned below; the next call then
        // reports the end.
        if (status == Z_STREAM_END) {
            source->streamEnded = true;
            break;
        }
        // This also refuses a stream that asks for a preset dictionary, as there is none to give.
        if (status != Z_OK) {
            archive_set_error(reader, EILSEQ, "damaged zlib data");
            return -1;
        }
    }
    *buffer = source->output.data();
    // With 60000 of the 65536 bytes of output still free, 5536 are handed on.
    return la_ssize_t(source->output.size() - stream.avail_out);
}

int closeInflated(archive*, void* data)
{
    delete static_cast<InflatingSource*>(data);
    return ARCHIVE_OK;
}

// A zlib stream starts with a method byte of deflate and a check over the two first bytes.
bool startsZlibStream(const unsigned char* bytes, size_t size)
{
    // For the bytes 0x78 0x9c, the low half of the first is 8, the high half is 7, and 0x789c =
    // 30876 = 31 * 996, so they pass. The size is tested first, so an empty or one-byte file is
    // never read past its end.
    return size >= 2 && (bytes[0] & 0x0f) == 8 && (bytes[0] >> 4) <= 7
        && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
}

// The first item of a 7z archive, read as it is unpacked: the tar of a tar.7z.
struct NestedSource
{
    LibarchiveReader outer;
    std::vector<char> buffer = std::vector<char>(1 << 16);
};

la_ssize_t readNested(archive* reader, void* data, const void** buffer)
{
    auto* source = static_cast<NestedSource*>(data);
    // Returns 0 at the end of the item, which the reader above takes as the end of the tar.
    const la_ssize_t count
        = archive_read_data(source->outer.get(), source->buffer.data(), source->buffer.size());
    if (count < 0) {
        const char* reason = archive_error_string(source->outer.get());
        // The failure is carried over to the reader the caller holds, where
        // libarchiveFailureReason looks for it. The "%s" keeps a percent sign in the reason from
        // being read as a format.
        archive_set_error(
            reader, archive_errno(source->outer.get()), "%s", reason ? reason : "damaged 7z data");
        return -1;
    }
    *buffer = source->buffer.data();
    return count;
}

int closeNested(archive*, void* data)
{
    // Frees the outer 7z reader too, through its own deleter.
    delete static_cast<NestedSource*>(data);
    return ARCHIVE_OK;
}

// The archive file read through the descriptor opened for it, seeking where the format wants to
// (the directory at the end of a 7z or zip).
struct DescriptorSource
{
    FileDescriptor file;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(1 << 16);
};

la_ssize_t readDescriptor(archive* reader, void* data, const void** buffer)
{
    auto* source = static_cast<DescriptorSource*>(data);
    *buffer = source->buffer.data();
    // The buffer is reused at each call, so the bytes handed on last until the next read.
    const ssize_t count = readRetrying(source->file.get(), source->buffer.data(), source->buffer.size());
    if (count < 0)
        archive_set_error(reader, errno, "read failed");
    return count;
}

la_int64_t seekDescriptor(archive* reader, void* data, la_int64_t offset, int whence)
{
    const off_t position = ::lseek(static_cast<DescriptorSource*>(data)->file.get(), off_t(offset), whence);
    if (position < 0) {
        archive_set_error(reader, errno, "seek failed");
        return ARCHIVE_FATAL;
    }
    return la_int64_t(position);
}

la_int64_t skipDescriptor(archive*, void* data, la_int64_t request)
{
    const int fd = static_cast<DescriptorSource*>(data)->file.get();
    // The distance covered is taken from the two positions: from 1000 with a request of 5000 the
    // file stands at 6000, and 5000 is returned.
    const off_t from = ::lseek(fd, 0, SEEK_CUR);
    const off_t to = from < 0 ? -1 : ::lseek(fd, off_t(request), SEEK_CUR);
    // Nothing skipped: libarchive reads on instead.
    return to < 0 ? 0 : la_int64_t(to - from);
}

int closeDescriptor(archive*, void* data)
{
    delete static_cast<DescriptorSource*>(data);
    return ARCHIVE_OK;
}

int openDescriptor(archive* reader, FileDescriptor file)
{
    auto* source = new DescriptorSource;
    source->file = std::move(file);
    // The callbacks are set one by one because archive_read_open takes none for seeking; all must
    // be in place before archive_read_open1, which already starts reading.
    archive_read_set_read_callback(reader, readDescriptor);
    archive_read_set_seek_callback(reader, seekDescriptor);
    archive_read_set_skip_callback(reader, skipDescriptor);
    archive_read_set_close_callback(reader, closeDescriptor);
    archive_read_set_callback_data(reader, source);
    return archive_read_open1(reader);
}

QString readerText(const char* source)
{
    return QCoreApplication::translate("SomeArchive", source);
}

int openNestedTar(archive* reader, const QString& path)
{
    // Held by the unique_ptr until the last line, so each early return frees the outer reader,
    // after its error has been copied.
    auto source = std::make_unique<NestedSource>();
    archive* outer = archive_read_new();
    source->outer.reset(outer);
    archive_read_support_format_7zip(outer);
    if (archive_read_open_filename(outer, encodedFileName(path).constData(), 1 << 16) != ARCHIVE_OK) {
        archive_copy_error(reader, outer);
        return ARCHIVE_FATAL;
    }
    archive_entry* first = nullptr;
    // Moves the outer reader to its first item, whose data readNested then draws. A warning still
    // leaves a usable header.
    const int status = archive_read_next_header(outer, &first);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        if (status == ARCHIVE_EOF)
            archive_set_error(reader, EILSEQ, "the 7z archive holds no tar");
        else
            archive_copy_error(reader, outer);
        return ARCHIVE_FATAL;
    }
    // From here the source belongs to the reader, and closeNested deletes it.
    return archive_read_open(reader, source.release(), nullptr, readNested, closeNested);
}

} // namespace

namespace {

QStringList volumePathsOf(const QString& path, std::optional<ArchiveFormat> format,
    const std::optional<RarMainHeader>& rarHeader)
{
    if (format == ArchiveFormat::sevenZVolume)
        return sevenZipVolumePaths(path);
    // Only a first volume leads to the others. For a later one the path alone is returned, and
    // openLibarchiveArchive refuses it before getting this far.
    if (rarHeader && rarHeader->isVolume && rarHeader->isFirstVolume)
        return rarVolumePaths(path);
    return {path};
}

} // namespace

QStringList archiveVolumePaths(const QString& path, std::optional<ArchiveFormat> format)
{
    return volumePathsOf(
        path, format, format == ArchiveFormat::rar ? readRarMainHeader(path) : std::nullopt);
}

int openLibarchiveArchive(
    archive* reader, const QString& path, std::optional<ArchiveFormat> format, FileDescriptor opened)
{
    // The RAR checks read the file themselves, before it is opened here: a refusal leaves no
    // descriptor open behind it.
    std::optional<RarMainHeader> rarHeader;
    if (format == ArchiveFormat::rar) {
        rarHeader = readRarMainHeader(path);
        if (const std::optional<RarMainHeader>& header = rarHeader) {
            const QString name = QFileInfo(path).fileName();
            if (header->encryptedHeaders)
                throw MyError(readerText("\u201C%1\u201D could not be opened: %2")
                                  .arg(name,
                                      readerText("it is encrypted, and encrypted RAR archives cannot be "
                                                 "read here.")));
            if (header->isVolume && !header->isFirstVolume)
                throw MyError(readerText("\u201C%1\u201D is a later part of an archive split in parts: "
                                         "open its first part.")
                                  .arg(name));
        }
    }
    // Read in place: only a regular file, never waiting on a FIFO in its place.
    const int fd = opened.isValid() ? opened.release() : openRegularFile(path, true);
    if (fd < 0)
        throw SystemError::file(errno, path, false);
    // The outer reader opens the path by itself, so this descriptor has no further use.
    if (format == ArchiveFormat::tar7z) {
        ::close(fd);
        return openNestedTar(reader, path);
    }
    if (format != ArchiveFormat::zlib && format != ArchiveFormat::tarZlib) {
        const QStringList volumes = volumePathsOf(path, format, rarHeader);
        // Several volumes are opened by name, as one descriptor cannot stand for them all; a set
        // of a single file goes on through the descriptor.
        if (volumes.size() > 1) {
            ::close(fd);
            return openLibarchiveFiles(reader, volumes);
        }
        return openDescriptor(reader, FileDescriptor(fd));
    }
    auto* source = new InflatingSource;
    source->file = FileDescriptor(fd);
    const ssize_t count = readRetrying(fd, source->input.data(), source->input.size());
    if (count < 0) {
        // Kept before the delete, since closing the file may change errno.
        const int error = errno;
        delete source;
        throw SystemError::file(error, path, false);
    }
    if (startsZlibStream(source->input.data(), size_t(count))) {
        source->inflating = inflateInit(&source->stream) == Z_OK;
        // The block already read becomes inflate's first input, so nothing has to be read again or
        // sought back to.
        source->stream.next_in = source->input.data();
        source->stream.avail_in = uInt(count);
    } else {
        // Not zlib after all: readInflated passes this block and the rest of the file on
        // unchanged, and the reader's own filters and formats judge it.
        source->pending = size_t(count);
    }
    return archive_read_open(reader, source, nullptr, readInflated, closeInflated);
}

bool holdsZlibStream(const QString& path)
{
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        throw SystemError::file(errno, path, false);
    const FileDescriptor file(fd);
    unsigned char start[2];
    const ssize_t count = readRetrying(fd, start, sizeof start);
    if (count < 0)
        throw SystemError::file(errno, path, false);
    return startsZlibStream(start, size_t(count));
}

namespace {

bool isAscii(const char* text)
{
    for (; *text; ++text) {
        // Plain char may be signed, where a byte from 0x80 up would be negative and never pass the
        // comparison.
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    }
    return true;
}

QByteArray storedName(const char* raw, const char* utf8)
{
    // Bytes that are not UTF-8 are kept just as stored, ahead of any converted form, because the
    // code page can only be guessed from the originals.
    if (raw && !LegacyCodePages::decodeUtf8Strictly(QByteArray(raw)))
        return QByteArray(raw);
    // Where both exist, the UTF-8 form is the archive's own (a pax name read under another locale).
    return QByteArray(utf8 ? utf8 : raw ? raw : "");
}

} // namespace

QByteArray libarchiveRawName(archive_entry* entry)
{
    // An ASCII name is its UTF-8 form: libarchive gives none for a name it cannot convert.
    const char* raw = archive_entry_pathname(entry);
    if (raw && isAscii(raw))
        return QByteArray(raw);
    return storedName(raw, archive_entry_pathname_utf8(entry));
}

QByteArray EntryNameDecoder::operator()(const char* raw, const char* utf8)
{
    const QByteArray stored = storedName(raw, utf8);
    if (LegacyCodePages::decodeUtf8Strictly(stored))
        return stored;
    // Reading all the headers again is costly, so it waits for the first name that needs it, and
    // the result serves the names after it.
    if (!m_legacy)
        m_legacy = libarchiveLegacyNames(m_path, m_format, m_password);
    return decodedEntryName(stored, *m_legacy);
}

std::optional<LegacyNames> libarchiveLegacyNames(
    const QString& path, std::optional<ArchiveFormat> format, const std::optional<QString>& password)
{
    try {
        const LibarchiveReader reader = newLibarchiveReader(false, password);
        archive* a = reader.get();
        if (openLibarchiveArchive(a, path, format) != ARCHIVE_OK)
            return std::nullopt;
        QList<QByteArray> names;
        for (;;) {
            archive_entry* header = nullptr;
            const int status = archive_read_next_header(a, &header);
            if (status == ARCHIVE_EOF)
                break;
            // A retry concerns this one header and the reader can go on; anything worse than a
            // warning ends the attempt, so no guess is made from part of the names.
            if (status == ARCHIVE_RETRY)
                continue;
            if (status < ARCHIVE_WARN)
                return std::nullopt;
            names.append(libarchiveRawName(header));
        }
        return LegacyNames::fromRawNames(names);
    } catch (const std::exception&) {
        // Failing to open the archive again is no error to the caller: without legacy names,
        // decoding falls back to the default code page.
        return std::nullopt;
    }
}

QByteArray decodedEntryName(const QByteArray& raw, const std::optional<LegacyNames>& legacy)
{
    if (LegacyCodePages::decodeUtf8Strictly(raw))
        return raw;
    // With no legacy names, the single byte 0x80 is not UTF-8, reads as "Ç" in CP437, and comes
    // back as the two bytes 0xc3 0x87.
    return LegacyNames::decodeName(raw, legacy).toUtf8();
}
