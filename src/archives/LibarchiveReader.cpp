/*
 * Sets up libarchive readers and opens archives on them, inflating zlib streams itself before
 * libarchive sees the data. A reader comes from newLibarchiveReader with its formats and password
 * already set, and is then passed to one of the two open functions. For the two zlib formats,
 * openLibarchiveArchive attaches an InflatingSource, from which readInflated serves blocks until
 * closeInflated deletes it; for others libarchive gets the path. Both return libarchive's status,
 * but a failure to open or first read the file in openLibarchiveArchive is thrown.
 */
#include "archives/LibarchiveReader.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <archive.h>
#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

void LibarchiveReadFree::operator()(archive* reader) const
{
    archive_read_free(reader);
}

LibarchiveReader newLibarchiveReader(bool bareStream, const std::optional<QString>& password)
{
    LibarchiveReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_all(a);
    // The raw format presents the data as a single entry whatever it holds, so it is enabled only
    // for a bare stream; the other call does not include it.
    if (bareStream)
        archive_read_support_format_raw(a);
    else
        archive_read_support_format_all(a);
    if (password)
        archive_read_add_passphrase(a, password->toUtf8().constData());
    return reader;
}

int openLibarchiveFiles(archive* reader, const QStringList& paths)
{
    std::vector<QByteArray> names;
    for (const QString& path : paths)
        names.push_back(encodedFileName(path));
    std::vector<const char*> list;
    for (const QByteArray& name : names)
        list.push_back(name.constData());
    // libarchive finds the end of the list by this null pointer. `names` owns the characters and
    // has to live through the call.
    list.push_back(nullptr);
    return archive_read_open_filenames(reader, list.data(), 1 << 16);
}

namespace {

// A file read through zlib's inflate, or passed on as it is when it holds no zlib stream.
struct InflatingSource
{
    FileDescriptor file;
    z_stream stream {};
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

ssize_t readSome(int fd, unsigned char* buffer, size_t size)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        // A signal may interrupt the read before any byte arrives, which is no failure, so it is
        // tried again. A short count is returned as it is, and 0 means the end of the file.
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

la_ssize_t readInflated(archive* reader, void* data, const void** buffer)
{
    auto* source = static_cast<InflatingSource*>(data);
    if (!source->inflating) {
        *buffer = source->input.data();
        // Hands on the block openLibarchiveArchive read to examine the data, which the file
        // position has already passed. Setting the count to 0 makes later calls read from the
        // file.
        if (source->pending > 0)
            return la_ssize_t(std::exchange(source->pending, 0));
        const ssize_t count = readSome(source->file.get(), source->input.data(), source->input.size());
        if (count < 0)
            archive_set_error(reader, errno, "read failed");
        return count;
    }
    // Returning 0 tells libarchive that the data is over; bytes after the end of the stream are
    // not looked at.
    if (source->streamEnded)
        return 0;
    z_stream& stream = source->stream;
    stream.next_out = source->output.data();
    stream.avail_out = uInt(source->output.size());
    // Goes on until there is some output, because inflate can use up input, such as the stream's
    // header, without producing any, and a count of 0 would be taken for the end.
    while (stream.avail_out == source->output.size()) {
        if (stream.avail_in == 0) {
            const ssize_t count = readSome(source->file.get(), source->input.data(), source->input.size());
            if (count < 0) {
                archive_set_error(reader, errno, "read failed");
                return -1;
            }
            if (count == 0) {
                archive_set_error(reader, EILSEQ, "truncated zlib data");
                return -1;
            }
            stream.next_in = source->input.data();
            stream.avail_in = uInt(count);
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            source->streamEnded = true;
            break;
        }
        if (status != Z_OK) {
            archive_set_error(reader, EILSEQ, "damaged zlib data");
            return -1;
        }
    }
    *buffer = source->output.data();
    // With 1000 of the 65536 bytes still free, this returns 64536.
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
    // For example 0x78 0x9c passes: the low half of the first byte is 8, the high half is 7, and
    // 0x789c is 30876, which is 31 times 996.
    return size >= 2 && (bytes[0] & 0x0f) == 8 && (bytes[0] >> 4) <= 7
        && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
}

} // namespace

int openLibarchiveArchive(archive* reader, const QString& path, std::optional<ArchiveFormat> format)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SystemError::file(errno, path, false);
    if (format != ArchiveFormat::zlib && format != ArchiveFormat::tarZlib) {
        // Opened once here so that a refusal keeps its errno; libarchive opens it again to seek in it.
        ::close(fd);
        return archive_read_open_filename(reader, encodedFileName(path).constData(), 1 << 16);
    }
    auto* source = new InflatingSource;
    source->file = FileDescriptor(fd);
    const ssize_t count = readSome(fd, source->input.data(), source->input.size());
    if (count < 0) {
        // Saved first, because deleting the source closes the file and may change errno.
        const int error = errno;
        delete source;
        throw SystemError::file(error, path, false);
    }
    if (startsZlibStream(source->input.data(), size_t(count))) {
        source->inflating = inflateInit(&source->stream) == Z_OK;
        // The block read for the check becomes inflate's first input.
        source->stream.next_in = source->input.data();
        source->stream.avail_in = uInt(count);
    } else {
        source->pending = size_t(count);
    }
    return archive_read_open(reader, source, nullptr, readInflated, closeInflated);
}
