/*
 * Reads, extracts and changes zip archives through libzip, which holds the open archive and the
 * pending changes. Additions and deletions are only recorded in it; commit makes libzip write the
 * result, and the content of added files is read only then, through a callback. An archive opened
 * with a second path for its changed copy gets its own source, which reads the old file and writes
 * the new one side by side. Stored names are decoded in one code page found for the whole archive,
 * and lookups and duplicate checks compare the decoded names. Extraction goes through a
 * ConfinedFolder, entry by entry.
 */
#include "model/archives/LibzipArchive.h"

#include "model/archives/ArchiveLibraries.h"
#include "model/archives/LegacyNames.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How libzip is to take a name's bytes: as UTF-8 where they are, else stored as they are with no
// UTF-8 mark, as Info-ZIP stores such a name (a conversion to UTF-8 would replace each such byte).
zip_flags_t nameEncoding(const QByteArray& bytes)
{
    return LegacyCodePages::decodeUtf8Strictly(bytes) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
}

// 64 KiB, the unit in which entries are decompressed; extract checks for cancellation and for
// excess data once per block.
constexpr size_t blockSize = 1 << 16;

// Update passes no flag, so zip_open fails on a missing file instead of creating one. The
// constructor sends read mode through openForReading and does not ask here.
int openFlags(LibzipAccessMode mode)
{
    switch (mode) {
    case LibzipAccessMode::read:
        return ZIP_RDONLY;
    case LibzipAccessMode::create:
        return ZIP_CREATE | ZIP_TRUNCATE;
    case LibzipAccessMode::update:
        return 0;
    }
    return ZIP_RDONLY;
}

// Canonically equivalent spellings are one name: "é" as the single U+00E9 equals "e" followed by
// U+0301. The plain comparison comes first because it spares normalizing two strings that already
// match. Case still counts.
bool sameName(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// An empty password counts as none, so callers never hand libzip an empty string as a key.
std::optional<QByteArray> nonEmpty(const std::optional<QString>& password)
{
    if (!password || password->isEmpty())
        return std::nullopt;
    return password->toUtf8();
}

// A file of the file system as libzip reads it at writing time: opened then, without following a
// link and without waiting on a pipe, and refused unless it is a regular file.
struct FileSource
{
    QByteArray path;
    // The time reported to libzip; when absent, ZIP_SOURCE_STAT leaves the time unmarked.
    std::optional<time_t> modified;
    // -1 whenever no file is open; both CLOSE and FREE rely on this to close a descriptor just
    // once.
    int fd = -1;
    zip_error_t error;
};

// Serves one added file to libzip, command by command. addFile allocates the state; once the
// source exists, only ZIP_SOURCE_FREE deletes it. A failing command records its reason in `error`,
// which libzip then fetches with ZIP_SOURCE_ERROR.
zip_int64_t fileSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        source->fd = ::open(source->path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        // The kind is checked on the open descriptor rather than on the path, so the file checked
        // is the very file read, even if the path was replaced since addFile looked at it.
        if (source->fd < 0 || ::fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            // errno has a meaning here only if a call failed; a file that opened but is not
            // regular is reported as EINVAL.
            zip_error_set(&source->error, ZIP_ER_OPEN, source->fd < 0 ? errno : EINVAL);
            if (source->fd >= 0)
                ::close(source->fd);
            // Without this the later CLOSE or FREE would close the same number again, which may by
            // then belong to another file.
            source->fd = -1;
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_READ:
        for (;;) {
            // read() has no defined result for a count above SSIZE_MAX, so a larger request is
            // cut; libzip gets a short count.
            const ssize_t count = ::read(source->fd, data, size_t(std::min<zip_uint64_t>(length, SSIZE_MAX)));
            if (count >= 0)
                return count;
            if (errno != EINTR) {
                zip_error_set(&source->error, ZIP_ER_READ, errno);
                return -1;
            }
        }
    case ZIP_SOURCE_CLOSE:
        if (source->fd >= 0)
            ::close(source->fd);
        source->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        // Only the time is reported, not the size: the content ends where READ returns 0, however
        // long the file was when it was added.
        if (source->modified) {
            stat->mtime = *source->modified;
            stat->valid |= ZIP_STAT_MTIME;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        // A source can be freed while still open, when writing stops halfway.
        if (source->fd >= 0)
            ::close(source->fd);
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends with -1. As ZIP_SOURCE_SEEK is not in it, libzip has to read the file
        // once, from front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive as libzip reads it while changing it: through a window of the file, as libzip seeks
// back and forth for each entry's header and data (its own source asks the kernel every time), and
// a changed copy written, buffered, at a path of our choosing, leaving the archive itself alone.
struct ChangedArchiveSource
{
    // A read of this size or more bypasses the window, since copying through it would gain
    // nothing.
    static constexpr size_t windowSize = 256 * 1024;
    static constexpr size_t writeBufferSize = 1024 * 1024;

    FileDescriptor in;
    // The size and time are taken once, when the archive is opened; bytes appended to the file
    // later are not read.
    zip_uint64_t size = 0;
    time_t modified = 0;
    // The place of the next read. Writing has its own place, pendingStart + cursor, as libzip
    // copies from the old archive while it writes the new one.
    zip_uint64_t position = 0;
    std::vector<char> window;
    // The window holds the bytes of the file from windowStart up to windowStart + windowLength; a
    // length of 0 means nothing is loaded yet.
    zip_uint64_t windowStart = 0;
    size_t windowLength = 0;
    QByteArray changedPath;
    FileDescriptor out;
    std::vector<char> pending;
    zip_uint64_t pendingStart = 0;
    // The write position inside `pending`, never beyond its end; it is less than the end after
    // libzip has gone back to a header.
    size_t cursor = 0;
    // The furthest offset that flush has written. The end of the copy can lie beyond the buffer
    // after a seek back, so pendingStart alone would not tell it.
    zip_uint64_t writtenEnd = 0;
    zip_error_t error;

    // Returns false in every case, so that a caller can record the error and leave in one
    // statement.
    bool fail(int code, int systemError)
    {
        zip_error_set(&error, code, systemError);
        return false;
    }

    // Serves small reads from memory. With nothing loaded, 30 bytes asked at 100000 fill the
    // window from 100000 on, and a following read at 100030 needs no system call. A request that
    // runs past the window's end reloads the window from the current position.
    zip_int64_t read(void* data, zip_uint64_t length)
    {
        if (position >= size)
            return 0;
        // Cannot underflow, as position is below size here.
        length = std::min(length, size - position);
        if (length >= windowSize)
            return readDirectly(data, length);
        if (position < windowStart || position + length > windowStart + windowLength) {
            // readDirectly moves `position` by all it loaded, up to 256 KiB, while the caller
            // consumes only `length`; the place is therefore put back before the copy.
            const zip_uint64_t start = position;
            window.resize(windowSize);
            const zip_int64_t count = readDirectly(window.data(), windowSize);
            position = start;
            if (count < 0)
                return -1;
            windowStart = start;
            windowLength = size_t(count);
            // The load can be short, near the end of the file for example; only bytes that were
            // really read are handed out.
            length = std::min(length, zip_uint64_t(count));
        }
        ::memcpy(data, window.data() + (position - windowStart), size_t(length));
        position += length;
        return zip_int64_t(length);
    }

    // pread takes the offset from `position` and leaves the descriptor's own offset alone. The
    // count may be less than asked, and `position` moves by what was read.
    zip_int64_t readDirectly(void* data, zip_uint64_t length)
    {
        for (;;) {
            const ssize_t count
                = ::pread(in.get(), data, size_t(std::min<zip_uint64_t>(length, SSIZE_MAX)), off_t(position));
            if (count >= 0) {
                position += zip_uint64_t(count);
                return count;
            }
            if (errno != EINTR) {
                fail(ZIP_ER_READ, errno);
                return -1;
            }
        }
    }

    // `pending` holds the file from `pendingStart` on, written at `cursor`; libzip goes back to each
    // new entry's header once its data is written, which mostly stays inside the buffer.
    bool flush()
    {
        // Writes the whole buffer, including what lies after the cursor, in as many steps as
        // pwrite needs. With pendingStart 1000, 500 bytes pending and cursor 100, offsets 1000 to
        // 1499 are written, writtenEnd becomes 1500 and the empty buffer restarts at 1100, where
        // libzip was writing.
        for (size_t done = 0; done < pending.size();) {
            const ssize_t count = ::pwrite(
                out.get(), pending.data() + done, pending.size() - done, off_t(pendingStart + done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return fail(ZIP_ER_WRITE, errno);
            done += size_t(count);
        }
        // Must come before pendingStart moves and `pending` is cleared, as it is computed from
        // both.
        writtenEnd = std::max(writtenEnd, pendingStart + pending.size());
        pendingStart += cursor;
        cursor = 0;
        pending.clear();
        return true;
    }

    bool beginWrite()
    {
        // O_EXCL refuses a path that already exists, so the file that rollbackWrite later deletes
        // is one created here. Only the owner may read or write the copy.
        out = FileDescriptor(
            ::open(changedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.isValid())
            return fail(ZIP_ER_TMPOPEN, errno);
        pending.reserve(writeBufferSize);
        pendingStart = 0;
        cursor = 0;
        writtenEnd = 0;
        return true;
    }

    // Collects writes in the buffer and flushes when the next one would not fit: at cursor
    // 1000000, a block of 100000 would pass 1048576, so the buffer is written first and the block
    // starts a new one.
    zip_int64_t write(const void* data, zip_uint64_t length)
    {
        if (cursor + length > writeBufferSize && !flush())
            return -1;
        // The cursor is 0 here: either the flush above reset it, or the block is exactly one
        // buffer long and began at 0. The block can thus replace the buffer's content, and setting
        // the cursor to its end makes flush continue after it.
        if (length >= writeBufferSize) {
            const auto* bytes = static_cast<const char*>(data);
            pending.assign(bytes, bytes + length);
            cursor = pending.size();
            return flush() ? zip_int64_t(length) : -1;
        }
        // Grows the buffer only when the write passes its end; rewriting a header in the middle
        // keeps the data after it.
        if (cursor + length > pending.size())
            pending.resize(size_t(cursor + length));
        ::memcpy(pending.data() + cursor, data, size_t(length));
        cursor += size_t(length);
        return zip_int64_t(length);
    }

    zip_uint64_t tellWrite() const { return pendingStart + cursor; }

    // Moves the write position. A target inside the buffer, or right at its end, only moves the
    // cursor; with pendingStart 0 and 5000 bytes pending, going back to 30 costs no system call.
    // Another target flushes first and starts an empty buffer there.
    bool seekWrite(void* data, zip_uint64_t length)
    {
        // Both ends count: after a seek back, data already in the file may reach further than the
        // buffer does.
        const zip_uint64_t end = std::max(writtenEnd, pendingStart + pending.size());
        const zip_int64_t place = zip_source_seek_compute_offset(tellWrite(), end, data, length, &error);
        if (place < 0)
            return false;
        const auto target = zip_uint64_t(place);
        if (target >= pendingStart && target <= pendingStart + pending.size()) {
            cursor = size_t(target - pendingStart);
            return true;
        }
        if (!flush())
            return false;
        // flush has left the cursor at 0 and the buffer empty, so setting the start is enough to
        // be at the target.
        pendingStart = target;
        return true;
    }

    // Once this succeeds `out` no longer holds a descriptor, which is how rollbackWrite knows to
    // keep the finished copy.
    bool commitWrite()
    {
        if (!flush())
            return false;
        // The result of close is checked because some file systems report a failed write only
        // there. release() comes first so that the descriptor is not closed a second time.
        if (::close(out.release()) != 0)
            return fail(ZIP_ER_WRITE, errno);
        return true;
    }

    // Deletes the copy only while it is still open for writing, that is between beginWrite and a
    // successful commit; otherwise it just empties the buffer. It can be called repeatedly.
    void rollbackWrite()
    {
        if (out.isValid()) {
            out.reset();
            ::unlink(changedPath.constData());
        }
        pending.clear();
        cursor = 0;
    }

    // libzip removes an archive it leaves without entries; the changed copy is then an empty one.
    bool writeEmptyArchive()
    {
        if (!beginWrite())
            return false;
        // The initializer fills the remaining 18 bytes with zeros: a zip end record that counts no
        // entries.
        const char end[22] = {'P', 'K', 5, 6};
        // 22 bytes stay in the buffer, so it is commitWrite that puts them in the file.
        if (write(end, sizeof end) < 0 || !commitWrite()) {
            rollbackWrite();
            return false;
        }
        return true;
    }
};

// Connects libzip's commands to ChangedArchiveSource, whose state belongs to the source from its
// creation until ZIP_SOURCE_FREE.
zip_int64_t changedArchiveCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<ChangedArchiveSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Opening only rewinds: the constructor has already opened the descriptor, and it stays
        // open until FREE. CLOSE therefore has nothing to do, and the window stays usable across
        // reopenings.
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return source->read(data, length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Resolves offsets from the start, the current place or the end, and rejects a place
        // outside the file, setting `error` itself.
        const zip_int64_t place
            = zip_source_seek_compute_offset(source->position, source->size, data, length, &source->error);
        if (place < 0)
            return -1;
        source->position = zip_uint64_t(place);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->position);
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = source->size;
        stat->mtime = source->modified;
        stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        // Removes a copy left unfinished, by zip_discard for example; after a commit this leaves
        // the file alone.
        source->rollbackWrite();
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        return source->beginWrite() ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        return source->write(data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(source->tellWrite());
    case ZIP_SOURCE_SEEK_WRITE:
        return source->seekWrite(data, length) ? 0 : -1;
    case ZIP_SOURCE_COMMIT_WRITE:
        return source->commitWrite() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        source->rollbackWrite();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return source->writeEmptyArchive() ? 0 : -1;
    case ZIP_SOURCE_SUPPORTS:
        // The write commands have to be declared: libzip opens an archive read-only when its
        // source does not support them.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Closes an entry however its reading ends.
struct EntryFile
{
    // May be null when the entry could not be opened; the users test it after construction.
    zip_file_t* file;
    ~EntryFile()
    {
        if (file)
            zip_fclose(file);
    }
};

std::optional<FileTime> fileTimeOf(const std::optional<QDateTime>& date)
{
    if (!date)
        return std::nullopt;
    return FileTime(std::chrono::seconds(date->toSecsSinceEpoch()));
}

} // namespace

namespace {

// Takes the code out before zip_error_fini releases the error, then throws; callers free their own
// resources beforehand.
[[noreturn]] void throwOpenFailure(zip_error_t& error)
{
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    throw LibzipError(LibzipError::openFailed, code);
}

// The archive over `source`, which it then owns; the source is freed when it holds no archive.
zip_t* openFromSource(zip_source_t* source, int flags, zip_error_t& error)
{
    // libzip takes the source over only on success. Freeing it on failure also closes the FILE, or
    // runs ZIP_SOURCE_FREE and so deletes the ChangedArchiveSource.
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive) {
        zip_source_free(source);
        throwOpenFailure(error);
    }
    zip_error_fini(&error);
    return archive;
}

} // namespace

LibzipArchive::LibzipArchive(const QString& path, LibzipAccessMode mode)
    : m_name(QFileInfo(path).fileName())
    , m_mode(mode)
{
    if (mode == LibzipAccessMode::read) {
        openForReading(path);
        return;
    }
    int error = 0;
    m_archive = zip_open(encodedFileName(path).constData(), openFlags(mode), &error);
    if (!m_archive)
        throw LibzipError(LibzipError::openFailed, error);
}

// Through a descriptor of our own: never waiting on a FIFO put in the archive's place, and closed
// on exec (libzip's own opening would neither check the kind nor keep the flag on its copy).
void LibzipArchive::openForReading(const QString& path)
{
    const int fd = openRegularFile(path, true);
    // A missing file keeps its own code; every other refusal becomes the general open error.
    if (fd < 0)
        throw LibzipError(LibzipError::openFailed, errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
    // Ownership moves step by step: the descriptor to the FILE, the FILE to the source, the source
    // to the archive. Each failure below closes just what has not been handed on yet.
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        throw LibzipError(LibzipError::openFailed, ZIP_ER_OPEN);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (!source) {
        ::fclose(file);
        throwOpenFailure(error);
    }
    m_archive = openFromSource(source, ZIP_RDONLY, error);
}

// Opens the archive at `path` for reading only; commit writes the result to `changedPath`, which
// must not exist yet. Nothing here moves the copy over the archive.
LibzipArchive::LibzipArchive(const QString& path, const QString& changedPath)
    : m_name(QFileInfo(path).fileName())
    , m_mode(LibzipAccessMode::update)
{
    auto* state = new ChangedArchiveSource;
    zip_error_init(&state->error);
    state->changedPath = encodedFileName(changedPath);
    state->in = FileDescriptor(::open(encodedFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!state->in.isValid() || ::fstat(state->in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // errno is consulted only if open itself failed; a file that opened but is not regular
        // gives ZIP_ER_OPEN.
        const int code = state->in.isValid() || errno != ENOENT ? ZIP_ER_OPEN : ZIP_ER_NOENT;
        zip_error_fini(&state->error);
        delete state;
        throw LibzipError(LibzipError::openFailed, code);
    }
    state->size = zip_uint64_t(info.st_size);
    state->modified = info.st_mtim.tv_sec;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(changedArchiveCallback, state, &error);
    // Until the source exists the state is still ours to delete; after this point, deleting it
    // here as well would free it twice.
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
        throwOpenFailure(error);
    }
    m_archive = openFromSource(source, 0, error);
}

// Drops changes that were not committed. commit sets m_archive to null when libzip has already
// released it.
LibzipArchive::~LibzipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

void LibzipArchive::setDefaultPassword(const std::optional<QString>& password)
{
    const std::optional<QByteArray> secret = nonEmpty(password);
    zip_set_default_password(m_archive, secret ? secret->constData() : nullptr);
}

// Applied by addFile to each file as it is added, so it must be set before; files added earlier
// keep what they had.
void LibzipArchive::setWritePassword(const std::optional<QString>& password)
{
    m_writePassword = nonEmpty(password);
}

// Asked between entries and blocks during extraction, and by libzip while commit writes.
void LibzipArchive::setCancelCallback(std::function<bool()> isCancelled)
{
    m_isCancelled = std::move(isCancelled);
}

// Used only by commit, which registers it with libzip, so it must be set before that.
void LibzipArchive::setProgressCallback(std::function<void(double)> progress)
{
    m_progress = std::move(progress);
}

void LibzipArchive::cancelled() const
{
    throw SomeArchiveError(SomeArchiveError::cancelledOperation);
}

// The name's bytes with no conversion; none for an index libzip gives no name for, such as a
// deleted entry.
std::optional<QByteArray> LibzipArchive::rawName(int64_t index) const
{
    const char* name = zip_get_name(m_archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    if (!name)
        return std::nullopt;
    return QByteArray(name);
}

// The outer optional says whether the search was made, the inner one whether it found anything, so
// a result of "none" is kept too. All names are judged together and once; entries added later do
// not change the answer.
const std::optional<LegacyNames>& LibzipArchive::legacyNames() const
{
    if (!m_legacyNames) {
        QList<QByteArray> raw;
        const zip_int64_t count = zip_get_num_entries(m_archive, 0);
        for (zip_int64_t index = 0; index < count; ++index) {
            if (std::optional<QByteArray> name = rawName(index))
                raw.append(std::move(*name));
        }
        m_legacyNames = LegacyNames::fromRawNames(raw);
    }
    return *m_legacyNames;
}

std::optional<LibzipEntryInfo> LibzipArchive::entryInfo(int64_t index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        return std::nullopt;
    LibzipEntryInfo info;
    info.index = stat.index;
    if (stat.valid & ZIP_STAT_NAME)
        info.name = decodedName(index);
    if (stat.valid & ZIP_STAT_MTIME)
        info.modificationDate = QDateTime::fromSecsSinceEpoch(stat.mtime, Qt::UTC);
    if (stat.valid & ZIP_STAT_ENCRYPTION_METHOD)
        info.encryptionMethod = stat.encryption_method;
    info.isEncrypted = info.encryptionMethod != 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The result is not needed: on failure `system` stays 0, which is not Unix, and the entry
    // simply gets no Unix mode.
    zip_file_get_external_attributes(m_archive, zip_uint64_t(index), 0, &system, &attributes);
    if (system == ZIP_OPSYS_UNIX) {
        // The Unix mode sits in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type 0xA000 is a
        // symbolic link and whose permissions are 0777. The setuid, setgid and sticky bits are
        // masked off.
        const uint32_t mode = attributes >> 16;
        info.isSymlink = (mode & 0xF000) == 0xA000;
        info.unixPermissions = uint16_t(mode & 0777);
    }
    if (stat.valid & ZIP_STAT_SIZE)
        info.size = stat.size;
    if (stat.valid & ZIP_STAT_COMP_SIZE)
        info.compressedSize = stat.comp_size;
    // Judged on the decoded name, in which a separating backslash has already become a slash, so
    // "docs\" from a Windows tool counts as a folder.
    info.isDirectory = info.name.endsWith(u'/');
    return info;
}

// Entries that cannot be described are left out, so a place in this list may differ from the
// entry's index; use info.index to reach the entry.
QList<LibzipEntryInfo> LibzipArchive::entryInfos() const
{
    QList<LibzipEntryInfo> result;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    result.reserve(qsizetype(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        if (std::optional<LibzipEntryInfo> info = entryInfo(index))
            result.append(std::move(*info));
    }
    return result;
}

bool LibzipArchive::separatesWithBackslash(int64_t index) const
{
    zip_uint8_t system = ZIP_OPSYS_UNIX;
    zip_uint32_t attributes = 0;
    // When the origin is unknown, the backslash stays part of the name.
    if (zip_file_get_external_attributes(m_archive, zip_uint64_t(index), 0, &system, &attributes) != 0)
        return false;
    // MS-DOS and FAT, NTFS and VFAT: their zip tools may store their own separator. Elsewhere a
    // backslash is a character of the name, as Info-ZIP's zip stores one on Linux.
    return system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS || system == ZIP_OPSYS_VFAT;
}

// The name as the rest of the class compares and shows it: an entry "docs\a.txt" marked as made on
// NTFS gives "docs/a.txt", while the same bytes marked as Unix stay as they are.
QString LibzipArchive::decodedName(int64_t index) const
{
    const std::optional<QByteArray> raw = rawName(index);
    if (!raw)
        return QString();
    QString name = LegacyNames::decodeName(*raw, legacyNames());
    // Decoded first: in a legacy code page the byte of a backslash may be part of a character.
    if (name.contains(u'\\') && separatesWithBackslash(index))
        name.replace(u'\\', u'/');
    return name;
}

// One name for each index, an empty one where libzip gives none, so that a place in the list is
// the entry's index.
QList<QByteArray> LibzipArchive::encodedEntryNames() const
{
    QList<QByteArray> names;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    names.reserve(qsizetype(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* raw = zip_get_name(m_archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        const QByteArrayView name(raw ? raw : "");
        // Plain ASCII without a backslash reads the same in the decoded form, so the decoding and
        // the search for a code page are skipped.
        const bool plain
            = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80 && c != '\\'; });
        names.append(plain ? name.toByteArray() : encodedFileName(decodedName(index)));
    }
    return names;
}

// Looks at the headers only and stops at the first encrypted entry; no name is decoded.
bool LibzipArchive::hasEncryptedEntries() const
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) == 0
            && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return true;
    }
    return false;
}

std::optional<int64_t> LibzipArchive::indexOfEntry(const QString& name) const
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        // The rawName test passes over deleted entries, whose decoded name is empty and would
        // match an empty `name`. Of several entries with one name, the first wins.
        if (rawName(index) && sameName(decodedName(index), name))
            return index;
    }
    return std::nullopt;
}

// Without a password of its own, the call falls back on the one given to setDefaultPassword.
QByteArray LibzipArchive::readData(
    int64_t index, const std::optional<QString>& password, uint64_t limit) const
{
    const std::optional<QByteArray> secret = nonEmpty(password);
    const EntryFile entry {secret
            ? zip_fopen_index_encrypted(m_archive, zip_uint64_t(index), 0, secret->constData())
            : zip_fopen_index(m_archive, zip_uint64_t(index), 0)};
    if (!entry.file)
        throw LibzipError(LibzipError::entryOpenFailed);
    QByteArray content;
    std::vector<char> buffer(blockSize);
    for (;;) {
        const zip_int64_t count = zip_fread(entry.file, buffer.data(), buffer.size());
        // Checked before appending, so the content never outgrows the limit: with a limit of 10,
        // ten bytes are returned and an eleventh throws. A negative count is caught first, before
        // the cast could turn it into a huge number.
        if (count < 0 || uint64_t(content.size()) + uint64_t(count) > limit)
            throw LibzipError(LibzipError::readFailed);
        if (count == 0)
            break;
        content.append(buffer.data(), qsizetype(count));
    }
    return content;
}

// Returns false only for a link whose target leaves the folder; other failures throw. Encrypted
// entries are read with the default password.
bool LibzipArchive::extract(const LibzipEntryInfo& info, ConfinedFolder& folder, const QByteArray& path) const
{
    const std::optional<FileTime> modified = fileTimeOf(info.modificationDate);
    if (info.isDirectory) {
        folder.makeFolder(path, info.unixPermissions.value_or(0755), modified);
        return true;
    }
    if (info.isSymlink) {
        const QByteArray target = readData(int64_t(info.index), std::nullopt, PATH_MAX);
        // A NUL would cut the target short when passed as a C string, so the link made could
        // differ from the one checked.
        if (!LegacyCodePages::decodeUtf8Strictly(target) || target.contains('\0'))
            throw LibzipError(LibzipError::readFailed);
        if (!ConfinedFolder::linkStaysInside(path, target))
            return false;
        folder.makeSymbolicLink(path, target, std::nullopt);
        return true;
    }
    const EntryFile entry {zip_fopen_index(m_archive, info.index, 0)};
    if (!entry.file)
        throw LibzipError(LibzipError::entryOpenFailed);
    // The content goes into a pending file, and placeFile is reached only once the whole entry has
    // been read; any exception, cancellation included, discards it.
    ConfinedFolder::PendingFile file = folder.createPendingFile(path);
    try {
        std::vector<char> buffer(blockSize);
        uint64_t written = 0;
        for (;;) {
            if (isCancelled())
                cancelled();
            const zip_int64_t count = zip_fread(entry.file, buffer.data(), buffer.size());
            // libzip reports a checksum mismatch here as well, at the end of the data.
            if (count < 0)
                throw damagedEntryError(m_name, info.name);
            if (count == 0)
                break;
            // An entry that holds more than it declares is a bomb, or damaged: it stops here.
            written += uint64_t(count);
            if (written > info.size)
                throw LibzipError(LibzipError::readFailed);
            // write may take only part of the block; the rest is offered again from `done`.
            for (zip_int64_t done = 0; done < count;) {
                const ssize_t step = ::write(file.fd.get(), buffer.data() + done, size_t(count - done));
                if (step < 0 && errno == EINTR)
                    continue;
                if (step < 0)
                    throw SystemError::file(errno, folder.path() + u'/' + decodedFileName(path), true);
                done += step;
            }
        }
        folder.placeFile(file, info.unixPermissions.value_or(0644), modified);
    } catch (...) {
        folder.discardFile(file);
        throw;
    }
    return true;
}

// Extracts what it can and lists the refused entries; a damaged entry, a cancellation or a full
// disk ends the whole run.
ExtractionResult LibzipArchive::extractAll(const QString& folderPath) const
{
    const QList<LibzipEntryInfo> infos = entryInfos();
    uint64_t declared = 0;
    // The sizes are what the headers declare. extract stops a file that exceeds its own, so the
    // files' content cannot outgrow the sum checked here.
    for (const LibzipEntryInfo& info : infos)
        declared += info.isDirectory ? 0 : info.size;
    checkFreeSpace(folderPath, declared);
    ConfinedFolder folder(folderPath);
    ExtractionResult result;
    for (const LibzipEntryInfo& info : infos) {
        if (isCancelled())
            cancelled();
        const std::optional<QByteArray> path = ConfinedFolder::confinedPath(encodedFileName(info.name));
        if (!path) {
            // A name that means the target folder itself needs no work and is not reported as
            // refused.
            if (!ConfinedFolder::namesFolderItself(encodedFileName(info.name)))
                result.refusedEntries.append(info.name);
            continue;
        }
        try {
            if (!extract(info, folder, *path)) {
                result.refusedEntries.append(info.name);
                continue;
            }
        } catch (const SystemError& error) {
            // A refusal by the confinement concerns this entry alone; any other system error would
            // meet the next entries too, so it is passed on.
            if (!isConfinementRefusal(error))
                throw;
            result.refusedEntries.append(info.name);
            continue;
        }
        ++result.writtenItems;
    }
    // Comes after the loop, when no more entries are written into the folders.
    folder.finishFolders();
    return result;
}

// Records one item without its content: a regular file must still be there at commit, which reads
// it. A folder is added alone, without what it contains. lstat keeps a link from being followed.
void LibzipArchive::addFile(const QString& sourcePath, const QString& name)
{
    const QByteArray encodedPath = encodedFileName(sourcePath);
    struct stat info;
    if (::lstat(encodedPath.constData(), &info) != 0)
        throw LibzipError(LibzipError::addFailed);
    if (S_ISDIR(info.st_mode)) {
        addFolder(name);
        return;
    }
    const QByteArray entryName = encodedFileName(name);
    zip_source_t* source = nullptr;
    if (S_ISLNK(info.st_mode)) {
        // A link is stored as its target's text, marked as a link by its Unix mode.
        const QByteArray target = readSymbolicLinkAt(AT_FDCWD, encodedPath);
        // Allocated with malloc because libzip releases the buffer with free, as the last argument
        // 1 asks. At least one byte is requested, since malloc(0) may return null.
        void* copy = ::malloc(size_t(std::max<qsizetype>(target.size(), 1)));
        ::memcpy(copy, target.constData(), size_t(target.size()));
        source = zip_source_buffer(m_archive, copy, zip_uint64_t(target.size()), 1);
        if (!source)
            ::free(copy);
    } else if (S_ISREG(info.st_mode)) {
        auto* state = new FileSource {encodedPath, info.st_mtim.tv_sec, -1, {}};
        zip_error_init(&state->error);
        source = zip_source_function(m_archive, fileSourceCallback, state);
        if (!source) {
            zip_error_fini(&state->error);
            delete state;
        }
    }
    // Device nodes, pipes and sockets have no content to keep.
    if (!source)
        throw LibzipError(LibzipError::addFailed);
    // Replaces an entry that has the same name. The source passes to the archive only on success,
    // so the failure branch frees it, and with it the FileSource.
    const zip_int64_t index
        = zip_file_add(m_archive, entryName.constData(), source, ZIP_FL_OVERWRITE | nameEncoding(entryName));
    if (index < 0) {
        zip_source_free(source);
        throw LibzipError(LibzipError::addFailed);
    }
    // ZIP_FL_OVERWRITE does not find an old entry whose name is stored in another code page; it
    // would remain beside the new one under the same shown name.
    removeLegacyDuplicate(name);
    const auto item = zip_uint64_t(index);
    zip_set_file_compression(m_archive, item, ZIP_CM_DEFLATE, 0);
    // The counterpart of entryInfo's shift: a regular file with mode 0644 is 0x81A4 and is stored
    // as 0x81A40000.
    zip_file_set_external_attributes(m_archive, item, 0, ZIP_OPSYS_UNIX, zip_uint32_t(info.st_mode) << 16);
    // Link targets and folders are stored unencrypted.
    if (m_writePassword && S_ISREG(info.st_mode))
        zip_file_set_encryption(m_archive, item, ZIP_EM_AES_256, m_writePassword->constData());
    zip_file_set_mtime(m_archive, item, info.st_mtim.tv_sec, 0);
}

void LibzipArchive::addFolder(const QString& name)
{
    // The slash marks the folder in the zip, and removeLegacyDuplicate needs it to match an old
    // folder's decoded name.
    const QString folderName = name.endsWith(u'/') ? name : name + u'/';
    const QByteArray bytes = encodedFileName(folderName);
    // No overwrite flag is given: an entry that already has this name makes the call fail, and
    // addFolder throws.
    const zip_int64_t index = zip_dir_add(m_archive, bytes.constData(), nameEncoding(bytes));
    if (index < 0)
        throw LibzipError(LibzipError::addFailed);
    removeLegacyDuplicate(folderName);
}

// Accepts a folder with or without its slash: "docs" is looked up as given, then as "docs/". Only
// that one entry goes; what the folder contains stays.
void LibzipArchive::deleteEntry(const QString& name)
{
    const QString twin = name.endsWith(u'/') ? name.chopped(1) : name + u'/';
    std::optional<int64_t> index = indexOfEntry(name);
    if (!index)
        index = indexOfEntry(twin);
    if (!index || zip_delete(m_archive, zip_uint64_t(*index)) != 0)
        throw LibzipError(LibzipError::removeFailed);
}

// The deletion is only marked until commit, so the other entries keep their indexes meanwhile.
void LibzipArchive::deleteEntryAt(uint64_t index)
{
    if (zip_delete(m_archive, zip_uint64_t(index)) != 0)
        throw LibzipError(LibzipError::removeFailed);
}

// Deletes an old entry whose stored bytes are not UTF-8 but whose decoded name equals the one just
// added. A created archive has no old entries to search.
void LibzipArchive::removeLegacyDuplicate(const QString& name)
{
    if (m_mode == LibzipAccessMode::create)
        return;
    // Read once: a scan per added entry made adding many files quadratic.
    if (!m_legacyEntries) {
        // Set even if no such entry turns up, so that the scan is not repeated.
        m_legacyEntries.emplace();
        const zip_int64_t count = zip_get_num_entries(m_archive, 0);
        for (zip_int64_t index = 0; index < count; ++index) {
            const std::optional<QByteArray> raw = rawName(index);
            if (raw && !LegacyCodePages::decodeUtf8Strictly(*raw))
                m_legacyEntries->append({index, decodedName(index)});
        }
    }
    for (auto entry = m_legacyEntries->begin(); entry != m_legacyEntries->end(); ++entry) {
        if (sameName(entry->second, name)) {
            zip_delete(m_archive, zip_uint64_t(entry->first));
            // Forgotten once deleted, so it is not matched again; erasing invalidates the
            // iterator, hence the return at once.
            m_legacyEntries->erase(entry);
            return;
        }
    }
}

// Ends the use of the archive, whether writing succeeds or fails: m_archive is null afterwards,
// and other calls must not follow. In read mode it does nothing and the archive stays open.
void LibzipArchive::commit()
{
    if (m_mode == LibzipAccessMode::read)
        return;
    // The callbacks hold `this`, and run only within the zip_close below.
    zip_register_cancel_callback_with_state(
        m_archive,
        [](zip_t*, void* state) -> int { return static_cast<LibzipArchive*>(state)->isCancelled() ? 1 : 0; },
        nullptr, this);
    if (m_progress)
        zip_register_progress_callback_with_state(
            m_archive, 0.001,
            [](zip_t*, double fraction, void* state) {
                static_cast<LibzipArchive*>(state)->m_progress(fraction);
            },
            nullptr, this);
    // libzip writes a new file beside the archive and renames it over the archive only when complete.
    if (zip_close(m_archive) == 0) {
        m_archive = nullptr;
        return;
    }
    // The code has to be read before zip_discard, which frees the archive together with its error.
    const bool wasCancelled = zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_CANCELLED;
    // A failed zip_close leaves the archive open. Discarding it also frees the source, which
    // removes an unfinished changed copy.
    zip_discard(m_archive);
    m_archive = nullptr;
    if (wasCancelled)
        cancelled();
    throw LibzipError(LibzipError::closeFailed);
}
