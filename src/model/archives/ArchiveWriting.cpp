#include "model/archives/ArchiveWriting.h"

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveLibraries.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/DescriptorIo.h"
#include "model/archives/GzipStreams.h"
#include "model/archives/LibarchiveReader.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SevenZipCommand.h"
#include "model/utilities/MyError.h"
#include "platform/ConfinedFolder.h"
#include "platform/Diagnostics.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileModes.h"
#include "platform/FileRoutines.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The texts were the compress operation's before they moved here: their translations stay.
QString writingText(const char* source)
{
    return QCoreApplication::translate("FileOperation", source);
}

bool isZlibFormat(ArchiveFormat format)
{
    return format == ArchiveFormat::zlib || format == ArchiveFormat::tarZlib;
}

bool isGzipFormat(ArchiveFormat format)
{
    return format == ArchiveFormat::gz || format == ArchiveFormat::tarGz;
}

// One item to store: where it is, its name in the archive, and what it is.
struct SourceEntry
{
    QString path;
    QByteArray name;
    FileAttributes attributes;
};

// The items and everything below them, parents first; links are not followed. An item that cannot be
// read is put to `hooks.itemFailed`; those left out are added to `skipped` (entry names).
std::vector<SourceEntry> collectEntries(
    const QList<ArchiveAddition>& items, const CompressionHooks& hooks, QStringList* skipped = nullptr)
{
    std::vector<SourceEntry> entries;
    for (const ArchiveAddition& item : items) {
        const QString clean = QDir::cleanPath(item.sourcePath);
        std::vector<std::pair<QString, QString>> pending {{clean, item.entryPath}};
        while (!pending.empty()) {
            if (hooks.isCancelled && hooks.isCancelled())
                throw SystemError::file(ECANCELED, clean, false);
            auto [path, name] = pending.back();
            pending.pop_back();
            std::optional<FileAttributes> attributes;
            std::vector<DirectoryEntry> children;
            while (!attributes) {
                try {
                    const FileAttributes read = statAttributes(path, false);
                    if (read.isDirectory())
                        children = DirectoryEnumerator(path).readAll();
                    else if (read.isRegularFile())
                        FileRoutines::openFileForReading(path);
                    attributes = read;
                } catch (const SystemError& error) {
                    if (!hooks.itemFailed || error.kind() == SystemError::Kind::Cancelled)
                        throw;
                    const ItemFailureAnswer answer = hooks.itemFailed(path, error);
                    if (answer == ItemFailureAnswer::stop)
                        throw SystemError::file(ECANCELED, path, false);
                    if (answer == ItemFailureAnswer::skip)
                        break;
                }
            }
            if (!attributes) {
                if (skipped)
                    skipped->append(name);
                if (hooks.leftOut)
                    hooks.leftOut(path);
                continue;
            }
            entries.push_back({path, encodedFileName(name), *attributes});
            // Reversed onto the stack, so they come off in the order listed, after their folder.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.push_back({path + u'/' + child->fileName(), name + u'/' + child->fileName()});
        }
    }
    return entries;
}

QList<ArchiveAddition> additionsBelow(const QList<QString>& items, const QString& base)
{
    const QString prefix = QDir::cleanPath(base) == u"/" ? QStringLiteral("/") : QDir::cleanPath(base) + u'/';
    QList<ArchiveAddition> additions;
    for (const QString& item : items) {
        const QString clean = QDir::cleanPath(item);
        if (!clean.startsWith(prefix))
            throw MyError(writingText("“%1” is not inside the folder being compressed.").arg(clean));
        additions.append({clean, clean.mid(prefix.size())});
    }
    return additions;
}

uint64_t countBytes(const std::vector<SourceEntry>& entries)
{
    uint64_t bytes = 0;
    for (const SourceEntry& entry : entries)
        bytes += entry.attributes.isRegularFile() ? entry.attributes.size : 0;
    return bytes;
}

bool isStorableKind(const FileAttributes& attributes)
{
    return attributes.isDirectory() || attributes.isSymbolicLink() || attributes.isRegularFile();
}

bool isStorable(const SourceEntry& entry)
{
    if (isStorableKind(entry.attributes))
        return true;
    writeDiagnostic(QStringLiteral("FileOperation.compress: not a file, folder or link: ") + entry.path);
    return false;
}

void checkCancelled(const CompressionHooks& hooks, const QString& path)
{
    if (hooks.isCancelled && hooks.isCancelled())
        throw SystemError::file(ECANCELED, path, true);
}

timespec timespecOf(const FileTime& time)
{
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {time_t(seconds.count()), long((since - seconds).count())};
}

// Reads a file in blocks for a writer that takes them one at a time.
template <typename Sink>
void streamFile(
    const SourceEntry& entry, const CompressionHooks& hooks, uint64_t& done, uint64_t total, Sink sink)
{
    const FileDescriptor file = FileRoutines::openFileForReading(entry.path);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        checkCancelled(hooks, entry.path);
        const ssize_t count = readRetrying(file.get(), buffer.data(), buffer.size());
        if (count < 0)
            throw SystemError::file(errno, entry.path, false);
        if (count == 0)
            break;
        sink(buffer.data(), size_t(count));
        done += uint64_t(count);
        if (hooks.progress)
            hooks.progress(done, total);
    }
}

// zip (libzip) ------------------------------------------------------------------------------------

// Adds the entries to an open zip: folders, files and links, each as what it is; device nodes, pipes
// and sockets are left out.
void addZipEntries(LibzipArchive& zip, const std::vector<SourceEntry>& entries, const QString& archivePath,
    const CompressionHooks& hooks)
{
    for (const SourceEntry& entry : entries) {
        checkCancelled(hooks, archivePath);
        if (isStorable(entry))
            zip.addFile(entry.path, decodedFileName(entry.name));
    }
}

// Writes the zip out; libzip builds it under a temporary name and renames it last.
void commitZip(LibzipArchive& zip, const QString& archivePath, const CompressionHooks& hooks, uint64_t total)
{
    zip.setCancelCallback(hooks.isCancelled);
    if (hooks.progress)
        zip.setProgressCallback(
            [&hooks, total](double fraction) { hooks.progress(uint64_t(fraction * double(total)), total); });
    try {
        zip.commit();
    } catch (const SomeArchiveError& error) {
        if (error.which != SomeArchiveError::cancelledOperation)
            throw;
        throw SystemError::file(ECANCELED, archivePath, true);
    }
}

// tar, 7z and bare streams (libarchive) ----------------------------------------------------------

struct ArchiveWriteFree
{
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;

void configureWriter(archive* writer, ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::sevenZ:
    case ArchiveFormat::sevenZVolume:
        archive_write_set_format_7zip(writer);
        return;
    default:
        if (ArchiveFormats::isBareStream(format))
            archive_write_set_format_raw(writer);
        else
            archive_write_set_format_pax_restricted(writer);
        break;
    }
    switch (format) {
    case ArchiveFormat::bz2:
    case ArchiveFormat::tarBz2:
        archive_write_add_filter_bzip2(writer);
        break;
    case ArchiveFormat::xz:
    case ArchiveFormat::tarXz:
        archive_write_add_filter_xz(writer);
        break;
    case ArchiveFormat::lz4:
    case ArchiveFormat::tarLz4:
        archive_write_add_filter_lz4(writer);
        break;
    default:
        break;
    }
}

[[noreturn]] void failWriting(archive* writer)
{
    const char* reason = archive_error_string(writer);
    throw MyError(writingText("The archive could not be written: %1")
                      .arg(QString::fromUtf8(reason ? reason : "unknown error")));
}

// A file written through zlib's deflate: libarchive has no zlib filter, and its gzip filter writes a
// time stamp and an operating system into every header.
struct DeflatingSink
{
    FileDescriptor file;
    z_stream stream {};
    // A gzip member's header: no name, comment, time or operating system (255, unknown).
    gz_header header {};
    bool started = false;
    std::vector<unsigned char> output = std::vector<unsigned char>(1 << 16);

    ~DeflatingSink()
    {
        if (started)
            deflateEnd(&stream);
    }

    bool drain(archive* writer, int flush)
    {
        do {
            stream.next_out = output.data();
            stream.avail_out = uInt(output.size());
            const int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) {
                archive_set_error(writer, EIO, "zlib compression failed");
                return false;
            }
            if (!writeAll(file.get(), output.data(), output.size() - stream.avail_out)) {
                archive_set_error(writer, errno, "write failed");
                return false;
            }
        } while (stream.avail_out == 0);
        return true;
    }
};

la_ssize_t writeDeflated(archive* writer, void* data, const void* buffer, size_t size)
{
    auto* sink = static_cast<DeflatingSink*>(data);
    sink->stream.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    sink->stream.avail_in = uInt(size);
    return sink->drain(writer, Z_NO_FLUSH) ? la_ssize_t(size) : -1;
}

int closeDeflated(archive* writer, void* data)
{
    auto* sink = static_cast<DeflatingSink*>(data);
    sink->stream.avail_in = 0;
    const bool finished = sink->drain(writer, Z_FINISH);
    const bool closed = ::close(sink->file.release()) == 0;
    if (finished && !closed)
        archive_set_error(writer, errno, "write failed");
    return finished && closed ? ARCHIVE_OK : ARCHIVE_FATAL;
}

int freeDeflated(archive*, void* data)
{
    delete static_cast<DeflatingSink*>(data);
    return ARCHIVE_OK;
}

// `expectedBytes`: about how much the writer will be given, which picks the gzip road.
ArchiveWriter openArchiveWriter(const QString& archivePath, ArchiveFormat format, uint64_t expectedBytes = 0)
{
    ArchiveWriter writer(archive_write_new());
    configureWriter(writer.get(), format);
    if (ArchiveFormats::isBareStream(format))
        // A bare stream holds the file's bytes alone, without tar's padding.
        archive_write_set_bytes_in_last_block(writer.get(), 1);
    const QByteArray name = encodedFileName(archivePath);
    if (!isZlibFormat(format) && !isGzipFormat(format)) {
        if (archive_write_open_filename(writer.get(), name.constData()) != ARCHIVE_OK)
            failWriting(writer.get());
        return writer;
    }
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.isValid())
        throw SystemError::file(errno, archivePath, true);
    const unsigned cores = std::thread::hardware_concurrency();
    if (isGzipFormat(format) && cores > 1 && expectedBytes >= ParallelGzipWriter::threadedBytes) {
        // No more threads than there will be blocks.
        const unsigned threads
            = unsigned(std::min<uint64_t>(cores, expectedBytes / ParallelGzipWriter::blockBytes + 1));
        if (ParallelGzipWriter::openArchive(writer.get(),
                std::make_unique<ParallelGzipWriter>(std::move(file), Z_DEFAULT_COMPRESSION, threads))
            != ARCHIVE_OK)
            failWriting(writer.get());
        return writer;
    }
    auto* sink = new DeflatingSink;
    sink->file = std::move(file);
    if (isGzipFormat(format)) {
        // 16 above the window size asks zlib for the gzip form.
        sink->started
            = deflateInit2(&sink->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
            == Z_OK;
        sink->header.os = 255;
        if (sink->started)
            deflateSetHeader(&sink->stream, &sink->header);
    } else {
        sink->started = deflateInit(&sink->stream, Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    if (archive_write_open2(writer.get(), sink, nullptr, writeDeflated, closeDeflated, freeDeflated)
        != ARCHIVE_OK)
        failWriting(writer.get());
    return writer;
}

void closeArchiveWriter(const ArchiveWriter& writer)
{
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        failWriting(writer.get());
}

// Where the libarchive writer of a format writes: the archive itself, or for a tar.7z a tar in a
// private folder beside it (same file system) that `finish` packs as the one item of the 7z. The tar
// is named after `namedAfter` ("Backup.tar.7z" holds "Backup.tar"); with a password, the 7-Zip command
// packs it, encrypted.
class WriteTarget
{
public:
    WriteTarget(const QString& archivePath, ArchiveFormat format, const std::optional<QString>& password = {},
        const QString& namedAfter = {})
        : m_archivePath(archivePath)
        , m_format(format)
        , m_password(password)
        , m_path(archivePath)
    {
        if (format != ArchiveFormat::tar7z)
            return;
        m_folder.emplace(PrivateFolder::beside(archivePath));
        QString inner = QFileInfo(namedAfter.isEmpty() ? archivePath : namedAfter).fileName();
        if (inner.endsWith(QLatin1String(".7z"), Qt::CaseInsensitive))
            inner.chop(3);
        if (inner.isEmpty() || inner.startsWith(u'.'))
            inner = QStringLiteral("archive.tar");
        m_path = m_folder->path() + u'/' + inner;
    }
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    const QString& path() const { return m_path; }
    ArchiveFormat format() const { return m_format == ArchiveFormat::tar7z ? ArchiveFormat::tar : m_format; }
    void finish(const CompressionHooks& hooks) const;

private:
    QString m_archivePath;
    ArchiveFormat m_format;
    std::optional<QString> m_password;
    QString m_path;
    std::optional<PrivateFolder> m_folder;
};

ArchiveWriter openArchiveWriter(const QString& archivePath, ArchiveFormat format, uint64_t expectedBytes);
void closeArchiveWriter(const ArchiveWriter& writer);

void WriteTarget::finish(const CompressionHooks& hooks) const
{
    if (m_path == m_archivePath)
        return;
    const FileAttributes attributes = statAttributes(m_path);
    if (m_password) {
        // The tar's bytes are already counted as written: the packing reports none of its own.
        CompressionHooks packing;
        packing.isCancelled = hooks.isCancelled;
        SevenZipCommand::create(m_folder->path(), {QFileInfo(m_path).fileName()}, {}, m_archivePath,
            m_password, packing, attributes.size);
        return;
    }
    const FileDescriptor tar(::open(encodedFileName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!tar.isValid())
        throw SystemError::file(errno, m_path, false);
    const ArchiveWriter writer = openArchiveWriter(m_archivePath, ArchiveFormat::sevenZ);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> record(archive_entry_new(), archive_entry_free);
    archive_entry_update_pathname_utf8(record.get(), QFileInfo(m_path).fileName().toUtf8().constData());
    archive_entry_set_filetype(record.get(), AE_IFREG);
    archive_entry_set_perm(record.get(), 0644);
    archive_entry_set_size(record.get(), la_int64_t(attributes.size));
    archive_entry_set_mtime(record.get(), ::time(nullptr), 0);
    if (archive_write_header(writer.get(), record.get()) < ARCHIVE_WARN)
        failWriting(writer.get());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        checkCancelled(hooks, m_archivePath);
        const ssize_t count = readRetrying(tar.get(), buffer.data(), buffer.size());
        if (count < 0)
            throw SystemError::file(errno, m_path, false);
        if (count == 0)
            break;
        if (archive_write_data(writer.get(), buffer.data(), size_t(count)) < 0)
            failWriting(writer.get());
    }
    closeArchiveWriter(writer);
}

void writeLibarchiveEntries(
    archive* writer, const std::vector<SourceEntry>& entries, const CompressionHooks& hooks, uint64_t total)
{
    uint64_t done = 0;
    for (const SourceEntry& entry : entries) {
        if (!isStorable(entry))
            continue;
        const FileAttributes& attributes = entry.attributes;
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> record(
            archive_entry_new(), archive_entry_free);
        // A name that is no UTF-8 is stored as its bytes (a tar marks it binary).
        if (!archive_entry_update_pathname_utf8(record.get(), entry.name.constData()))
            archive_entry_copy_pathname(record.get(), entry.name.constData());
        archive_entry_set_perm(record.get(), attributes.mode & 07777);
        const timespec modified = timespecOf(attributes.modified);
        archive_entry_set_mtime(record.get(), modified.tv_sec, modified.tv_nsec);
        if (attributes.isDirectory()) {
            archive_entry_set_filetype(record.get(), AE_IFDIR);
        } else if (attributes.isSymbolicLink()) {
            archive_entry_set_filetype(record.get(), AE_IFLNK);
            const QByteArray target = readSymbolicLinkAt(AT_FDCWD, encodedFileName(entry.path));
            if (!archive_entry_update_symlink_utf8(record.get(), target.constData()))
                archive_entry_copy_symlink(record.get(), target.constData());
        } else {
            archive_entry_set_filetype(record.get(), AE_IFREG);
            archive_entry_set_size(record.get(), la_int64_t(attributes.size));
        }
        if (archive_write_header(writer, record.get()) < ARCHIVE_WARN)
            failWriting(writer);
        if (!attributes.isRegularFile())
            continue;
        uint64_t left = attributes.size;
        streamFile(entry, hooks, done, total, [&](const char* bytes, size_t size) {
            // A file that grew since it was counted keeps its counted size: the header said so.
            const size_t kept = size_t(std::min<uint64_t>(size, left));
            if (kept > 0 && archive_write_data(writer, bytes, kept) < 0)
                failWriting(writer);
            left -= kept;
        });
    }
}

bool isStamped(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::sevenZ:
    case ArchiveFormat::sevenZVolume:
    case ArchiveFormat::xz:
    case ArchiveFormat::tar:
    case ArchiveFormat::tarXz:
    case ArchiveFormat::tar7z:
        return true;
    default:
        return false;
    }
}

// Changing an existing archive ---------------------------------------------------------------------

// The name as the comparisons see it: without "./" and slashes at either end.
QByteArray comparableName(QByteArray name)
{
    while (name.startsWith("./"))
        name.remove(0, 2);
    while (name.startsWith('/'))
        name.remove(0, 1);
    while (name.endsWith('/'))
        name.chop(1);
    return name;
}

bool isAtOrBelow(const QByteArray& name, const QSet<QByteArray>& places)
{
    for (qsizetype end = name.size(); end > 0; end = name.lastIndexOf('/', end - 1)) {
        if (places.contains(QByteArray::fromRawData(name.constData(), end)))
            return true;
        if (end == 0)
            break;
    }
    return false;
}

QSet<QByteArray> plainPaths(const QStringList& paths)
{
    QSet<QByteArray> plain;
    for (const QString& path : paths) {
        const std::optional<QByteArray> clean = plainEntryPath(path);
        if (!clean)
            throw MyError(writingText("“%1” is not a valid item path in an archive.").arg(path));
        plain.insert(*clean);
    }
    return plain;
}

QList<ArchiveAddition> plainAdditions(const QList<ArchiveAddition>& additions)
{
    QList<ArchiveAddition> plain;
    for (const ArchiveAddition& addition : additions) {
        const std::optional<QByteArray> clean = plainEntryPath(addition.entryPath);
        if (!clean)
            throw MyError(
                writingText("“%1” is not a valid item path in an archive.").arg(addition.entryPath));
        plain.append({addition.sourcePath, decodedFileName(*clean)});
    }
    return plain;
}

[[noreturn]] void failReading(archive* reader, const QString& archivePath)
{
    const char* reason = archive_error_string(reader);
    throw MyError(writingText("“%1” could not be read: %2")
                      .arg(QFileInfo(archivePath).fileName(),
                          reason ? QString::fromUtf8(reason) : writingText("the archive is damaged.")));
}

// Counts the entries a change removes as they are taken out, each of the removals once however many
// entries lie below it, for `CompressionHooks::entriesRemoved`.
class RemovalCount
{
public:
    RemovalCount(const QSet<QByteArray>& removals, const CompressionHooks& hooks)
        : m_removals(removals)
        , m_report(hooks.entriesRemoved)
    {
        if (m_report)
            m_report(0, uint64_t(m_removals.size()));
    }

    // An entry by this (comparable) name is left out.
    void taken(const QByteArray& name)
    {
        if (!m_report)
            return;
        for (qsizetype end = name.size(); end > 0; end = name.lastIndexOf('/', end - 1)) {
            const QByteArray place = name.left(end);
            if (m_removals.contains(place) && !m_taken.contains(place)) {
                m_taken.insert(place);
                m_report(uint64_t(m_taken.size()), uint64_t(m_removals.size()));
                return;
            }
        }
    }

    // Whatever was not found is out as well.
    void finish()
    {
        if (m_report && m_taken.size() < m_removals.size())
            m_report(uint64_t(m_removals.size()), uint64_t(m_removals.size()));
    }

private:
    const QSet<QByteArray>& m_removals;
    std::function<void(uint64_t, uint64_t)> m_report;
    QSet<QByteArray> m_taken;
};

void changeZip(const QString& archivePath, const QString& updatedPath, const std::vector<SourceEntry>& added,
    const QSet<QByteArray>& dropped, const std::optional<QString>& password, const CompressionHooks& hooks,
    uint64_t total, RemovalCount& removed)
{
    // Read in place and written at `updatedPath`: the archive itself is never written.
    LibzipArchive zip(archivePath, updatedPath);
    if (zip.hasEncryptedEntries() && !added.empty()) {
        // Items added beside encrypted ones are encrypted too, with the password that opens those.
        const std::optional<QString> secret = password && !password->isEmpty() ? password : std::nullopt;
        std::optional<LibzipEntryInfo> smallest;
        for (const LibzipEntryInfo& info : zip.entryInfos()) {
            if (info.isEncrypted && !info.isDirectory && (!smallest || info.size < smallest->size))
                smallest = info;
        }
        try {
            if (!secret)
                throw LibzipError(LibzipError::entryOpenFailed);
            if (smallest)
                zip.readData(int64_t(smallest->index), secret, smallest->size);
        } catch (const LibzipError&) {
            throw MyError(writingText("Items cannot be added to “%1”: its items are protected by a password.")
                              .arg(QFileInfo(archivePath).fileName()));
        }
        zip.setWritePassword(secret);
    }
    // Names only, by index: dates are not needed here, and a lookup by name reads every name again.
    if (!dropped.isEmpty()) {
        const QList<QByteArray> names = zip.encodedEntryNames();
        for (qsizetype index = names.size() - 1; index >= 0; --index) {
            const QByteArray name = comparableName(names[index]);
            if (isAtOrBelow(name, dropped)) {
                zip.deleteEntryAt(uint64_t(index));
                removed.taken(name);
            }
        }
    }
    addZipEntries(zip, added, updatedPath, hooks);
    commitZip(zip, updatedPath, hooks, total);
    // With nothing to change libzip writes nothing; the copy that takes the archive's place is then
    // the archive as it is.
    struct stat info;
    if (::lstat(encodedFileName(updatedPath).constData(), &info) != 0 && errno == ENOENT)
        FileRoutines::copyItem(archivePath, updatedPath);
}

// Copies the kept entries as they are, then writes the added ones. `archivePath` is read as `format`;
// the new archive is written as `format`, or for a tar read from inside an encrypted tar.7z, as that
// tar.7z (`packedAs`), again encrypted with the password.
void changeWithLibarchive(const QString& archivePath, ArchiveFormat format, const QString& updatedPath,
    const std::vector<SourceEntry>& added, const QSet<QByteArray>& dropped, const CompressionHooks& hooks,
    uint64_t total, RemovalCount& removed, const std::optional<QString>& password = {},
    const QString& packedAs = {})
{
    const LibarchiveReader reader = newLibarchiveReader(false, std::nullopt);
    if (openLibarchiveArchive(reader.get(), archivePath, format) != ARCHIVE_OK)
        failReading(reader.get(), archivePath);
    const WriteTarget target(updatedPath, packedAs.isEmpty() ? format : ArchiveFormat::tar7z,
        packedAs.isEmpty() ? std::nullopt : password, packedAs.isEmpty() ? archivePath : packedAs);
    const ArchiveWriter writer
        = openArchiveWriter(target.path(), target.format(), statAttributes(archivePath).size + total);
    QSet<QByteArray> droppedLinkTargets;
    std::vector<char> buffer(1 << 16);
    // Removals name entries as the listing shows them.
    EntryNameDecoder decoded(archivePath, format, std::nullopt);
    for (;;) {
        checkCancelled(hooks, updatedPath);
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY)
            continue;
        if (status < ARCHIVE_WARN)
            failReading(reader.get(), archivePath);
        const QByteArray name
            = comparableName(decoded(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry)));
        if (name.isEmpty())
            continue;
        // A hard link to a dropped entry would name nothing in the new archive.
        const char* hardLink = archive_entry_hardlink(entry);
        if (isAtOrBelow(name, dropped)
            || (hardLink
                && isAtOrBelow(
                    comparableName(decoded(hardLink, archive_entry_hardlink_utf8(entry))), dropped))) {
            removed.taken(name);
            continue;
        }
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            failWriting(writer.get());
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (read < 0)
                failReading(reader.get(), archivePath);
            if (read == 0)
                break;
            if (archive_write_data(writer.get(), buffer.data(), size_t(read)) < 0)
                failWriting(writer.get());
        }
    }
    writeLibarchiveEntries(writer.get(), added, hooks, total);
    closeArchiveWriter(writer);
    target.finish(hooks);
}

// The folder at the plain path `below` in the staged folder (all of it when empty): the way to the
// staged folder, which may pass a linked folder of the user's, is taken as it is; below it, no link.
FileDescriptor openStagedFolder(const QString& staged, const QByteArray& below)
{
    FileDescriptor root(::open(encodedFileName(staged).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid() || below.isEmpty())
        return root;
    return FileRoutines::openFolderWithoutLinks(root.get(), below);
}

// Takes the item at the plain path out of the staged folder, resolving no link on the way; a path that
// names nothing is passed over.
void removeStaged(const QString& staged, const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const FileDescriptor parent = openStagedFolder(staged, slash < 0 ? QByteArray() : path.left(slash));
    if (!parent.isValid())
        return;
    const QByteArray name = path.mid(slash + 1);
    struct stat info;
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    FileRoutines::removeTreeAt({parent.get(), name, staged + u'/' + decodedFileName(path)});
}

// A 7z or tar.7z whose names or contents are encrypted, which libarchive reads neither of: the 7-Zip
// command unpacks it into a private folder beside the new archive, the folder (or the tar it held) is
// changed, and the command packs it again with the same password. When an entry could not be unpacked
// (a path leading outside, a device node), the change is refused rather than the entry lost.
void changeEncrypted7z(const QString& archivePath, ArchiveFormat format, const QString& updatedPath,
    const std::vector<SourceEntry>& added, const QSet<QByteArray>& dropped,
    const std::optional<QString>& password, const CompressionHooks& hooks, uint64_t total,
    RemovalCount& removed)
{
    const QString name = QFileInfo(archivePath).fileName();
    if (!password)
        throw ArchivePasswordError(writingText("“%1” is protected by a password.").arg(name), false);
    const PrivateFolder work = PrivateFolder::beside(updatedPath);
    const QString staged = work.path() + QStringLiteral("/extract");
    FileRoutines::makeFolder(staged, 0700);
    ExtractionHooks unpacking;
    unpacking.isCancelled = hooks.isCancelled;
    const ExtractionResult result
        = SevenZipCommand::extractAll(archivePath, staged, password, name, unpacking);
    if (!result.refusedEntries.isEmpty() || !result.skippedSpecialEntries.isEmpty())
        throw MyError(
            writingText("“%1” holds items that cannot be written back, so it cannot be changed here; "
                        "it was left as it is.")
                .arg(name));
    if (format == ArchiveFormat::tar7z) {
        DirectoryEnumerator enumerator(staged);
        const std::vector<DirectoryEntry> inner = enumerator.readAll();
        const QString tar = inner.size() == 1 ? staged + u'/' + inner.front().fileName() : QString();
        if (tar.isEmpty() || !statAttributes(tar, false).isRegularFile())
            throw MyError(
                writingText("“%1” could not be read: %2").arg(name, writingText("it holds no tar archive.")));
        changeWithLibarchive(tar, ArchiveFormat::tar, updatedPath, added, dropped, hooks, total, removed,
            password, archivePath);
        return;
    }
    for (const QByteArray& path : dropped) {
        removeStaged(staged, path);
        removed.taken(path);
    }
    // What the walk found, parents first: an item left out there (unreadable, skipped) stays out.
    ConfinedFolder folder(staged);
    // Added folders keep their own modes and times; only the folders above an addition are made plain.
    QSet<QByteArray> addedFolders;
    for (const SourceEntry& entry : added) {
        const QByteArray& path = entry.name;
        const qsizetype slash = path.lastIndexOf('/');
        if (slash > 0 && !addedFolders.contains(path.left(slash)))
            folder.makeFolder(path.left(slash), 0755, std::nullopt);
        if (entry.attributes.isDirectory()) {
            folder.makeFolder(path, entry.attributes.mode & 0777, entry.attributes.modified);
            addedFolders.insert(path);
            continue;
        }
        if (!isStorable(entry))
            continue;
        const QString target = staged + u'/' + decodedFileName(path);
        const FileDescriptor parent = openStagedFolder(staged, slash < 0 ? QByteArray() : path.left(slash));
        if (!parent.isValid())
            throw SystemError::file(errno, target, true);
        const QString source = QDir::cleanPath(entry.path);
        FileRoutines::CopyOptions options;
        options.isCancelled = hooks.isCancelled;
        options.sync = FileRoutines::SyncMode::Never;
        for (;;) {
            try {
                // The item the user named is copied as it is (a link as a link); the way to it is
                // the user's own, linked folders included.
                const FileDescriptor sourceParent(::open(
                    encodedFileName(QFileInfo(source).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!sourceParent.isValid())
                    throw SystemError::file(errno, source, false);
                FileRoutines::copyTreeAt(
                    {sourceParent.get(), encodedFileName(QFileInfo(source).fileName()), source},
                    {parent.get(), path.mid(slash + 1), target}, options);
                break;
            } catch (const SystemError& error) {
                if (!hooks.itemFailed || error.kind() == SystemError::Kind::Cancelled)
                    throw;
                // Whatever part of the copy was made goes before the item is tried again or left out.
                removeStaged(staged, path);
                const ItemFailureAnswer answer = hooks.itemFailed(source, error);
                if (answer == ItemFailureAnswer::stop)
                    throw SystemError::file(ECANCELED, source, false);
                if (answer == ItemFailureAnswer::skip) {
                    if (hooks.leftOut)
                        hooks.leftOut(source);
                    break;
                }
            }
        }
    }
    folder.finishFolders();
    QStringList excluded;
    for (const SourceEntry& entry : added) {
        if (!isStorable(entry))
            excluded.append(decodedFileName(entry.name));
    }
    DirectoryEnumerator enumerator(staged);
    QStringList top;
    for (const DirectoryEntry& entry : enumerator.readAll()) {
        if (!excluded.contains(entry.fileName()))
            top.append(entry.fileName());
    }
    if (top.isEmpty()) {
        // Nothing left to protect: an empty 7z.
        const ArchiveWriter writer = openArchiveWriter(updatedPath, ArchiveFormat::sevenZ);
        closeArchiveWriter(writer);
        return;
    }
    SevenZipCommand::create(staged, top, excluded, updatedPath, password, hooks, total);
}

// The 7-Zip command is there and can be given every name (its name lists are lines).
bool sevenZipCommandTakes(const std::vector<SourceEntry>& entries, const QStringList& skipped)
{
    if (SevenZipCommand::programPath().isEmpty())
        return false;
    return std::none_of(skipped.cbegin(), skipped.cend(), [](const QString& name) {
        return name.contains(u'\n') || name.contains(u'\r');
    }) && std::none_of(entries.cbegin(), entries.cend(), [](const SourceEntry& entry) {
        return entry.name.contains('\n') || entry.name.contains('\r');
    });
}

} // namespace

bool canCreateArchive(ArchiveFormat format)
{
    return format != ArchiveFormat::rar && format != ArchiveFormat::sevenZVolume
        && format != ArchiveFormat::iso;
}

void writeArchive(const QList<QString>& items, const QString& base, const QString& archivePath,
    ArchiveFormat format, const std::optional<QString>& password, const CompressionHooks& hooks)
{
    if (format == ArchiveFormat::rar)
        throw SomeArchiveError(SomeArchiveError::readOnlyFormat);
    if (!canCreateArchive(format) && format != ArchiveFormat::sevenZVolume)
        throw MyError(writingText("Arvenzo cannot create archives of the format “%1”.")
                          .arg(ArchiveFormats::displayName(format)));
    // An empty password is no password.
    const std::optional<QString> secret = password && !password->isEmpty() ? password : std::nullopt;
    if (secret && !canProtectArchive(format))
        throw MyError(writingText("Only zip, 7z and tar.7z archives can be protected by a password."));
    const QList<ArchiveAddition> tops = additionsBelow(items, base);
    QStringList skipped;
    const std::vector<SourceEntry> entries = collectEntries(tops, hooks, &skipped);
    const uint64_t bytes = countBytes(entries);
    if (hooks.counted)
        hooks.counted(entries.size(), bytes);
    if (ArchiveFormats::isBareStream(format)
        && (entries.size() != 1 || !entries.front().attributes.isRegularFile()))
        throw MyError(writingText("A “%1” file holds exactly one file; choose an archive format for folders "
                                  "and several items.")
                          .arg(ArchiveFormats::fileExtension(format)));
    if (format == ArchiveFormat::zip) {
        LibzipArchive zip(archivePath, LibzipAccessMode::create);
        zip.setWritePassword(secret);
        addZipEntries(zip, entries, archivePath, hooks);
        commitZip(zip, archivePath, hooks, bytes);
        return;
    }
    // The command's threads pay only once the bytes fill several of its blocks; below that
    // libarchive, in this process and on one thread, is the faster.
    constexpr uint64_t threadedSevenZipBytes = uint64_t(64) << 20;
    if (format == ArchiveFormat::sevenZ
        && (secret || (bytes >= threadedSevenZipBytes && sevenZipCommandTakes(entries, skipped)))) {
        // libarchive writes no encrypted 7z, and a plain one on one thread: the 7-Zip command packs
        // the items our walk found, leaving out what it left out.
        QSet<QByteArray> topNames;
        for (const ArchiveAddition& item : tops)
            topNames.insert(encodedFileName(item.entryPath));
        QSet<QByteArray> storedTops;
        QStringList excluded = skipped;
        for (const SourceEntry& entry : entries) {
            if (!isStorable(entry))
                excluded.append(decodedFileName(entry.name));
            else if (topNames.contains(entry.name))
                storedTops.insert(entry.name);
        }
        QStringList top;
        for (const ArchiveAddition& item : tops) {
            if (storedTops.contains(encodedFileName(item.entryPath)))
                top.append(item.entryPath);
        }
        // Nothing to store and nothing to protect: libarchive writes the empty archive.
        if (secret || !top.isEmpty()) {
            SevenZipCommand::create(QDir::cleanPath(base), top, excluded, archivePath, secret, hooks, bytes);
            stampNewArchive(archivePath);
            return;
        }
    }
    const WriteTarget target(archivePath, format, secret);
    // Each entry adds at least a header block to the tar stream.
    const ArchiveWriter writer
        = openArchiveWriter(target.path(), target.format(), bytes + uint64_t(entries.size()) * 512);
    writeLibarchiveEntries(writer.get(), entries, hooks, bytes);
    closeArchiveWriter(writer);
    target.finish(hooks);
    if (isStamped(format))
        stampNewArchive(archivePath);
}

bool canProtectArchive(ArchiveFormat format)
{
    return format == ArchiveFormat::zip || format == ArchiveFormat::sevenZ || format == ArchiveFormat::tar7z;
}

std::optional<QByteArray> plainEntryPath(const QString& entryPath)
{
    QByteArray path = encodedFileName(entryPath);
    while (path.startsWith('/'))
        path.remove(0, 1);
    while (path.endsWith('/'))
        path.chop(1);
    if (path.isEmpty())
        return std::nullopt;
    for (const QByteArray& component : path.split('/')) {
        if (component.isEmpty() || component == "." || component == ".." || component.contains('\0'))
            return std::nullopt;
    }
    return path;
}

void writeChangedArchive(const QString& archivePath, const QString& updatedPath,
    const QList<ArchiveAddition>& additions, const QStringList& removals,
    const std::optional<QString>& password, const CompressionHooks& hooks)
{
    const ArchiveFormat format
        = ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()).value_or(ArchiveFormat::zip);
    if (ArchiveFormats::isReadOnly(format))
        throw SomeArchiveError(SomeArchiveError::readOnlyFormat);
    // A ".Z" archive of Unix compress data is read through libarchive's own filter; changed, it would
    // come back as zlib data under a name other programs take for compress.
    if (isZlibFormat(format) && !holdsZlibStream(archivePath))
        throw SomeArchiveError(SomeArchiveError::readOnlyFormat);
    const QList<ArchiveAddition> plain = plainAdditions(additions);
    const QSet<QByteArray> removed = plainPaths(removals);
    QSet<QByteArray> dropped = removed;
    for (const ArchiveAddition& addition : plain)
        dropped.insert(encodedFileName(addition.entryPath));
    const std::vector<SourceEntry> added = collectEntries(plain, hooks);
    if (hooks.leftOut) {
        for (const SourceEntry& entry : added) {
            if (!isStorableKind(entry.attributes))
                hooks.leftOut(entry.path);
        }
    }
    const uint64_t bytes = countBytes(added);
    if (hooks.counted)
        hooks.counted(added.size(), bytes);
    // The entries added are whole once the bytes of those before them and their own are written.
    CompressionHooks changing = hooks;
    std::vector<uint64_t> addedEnds;
    uint64_t written = 0;
    for (const SourceEntry& entry : added) {
        if (!isStorableKind(entry.attributes))
            continue;
        if (entry.attributes.isRegularFile())
            written += entry.attributes.size;
        addedEnds.push_back(written);
    }
    uint64_t wholeAdded = 0;
    if (hooks.entriesAdded) {
        hooks.entriesAdded(0, addedEnds.size());
        changing.progress = [&](uint64_t done, uint64_t total) {
            if (hooks.progress)
                hooks.progress(done, total);
            const auto whole
                = uint64_t(std::upper_bound(addedEnds.cbegin(), addedEnds.cend(), done) - addedEnds.cbegin());
            if (whole != wholeAdded)
                hooks.entriesAdded(wholeAdded = whole, addedEnds.size());
        };
    }
    RemovalCount removing(removed, hooks);
    if (format == ArchiveFormat::zip)
        changeZip(archivePath, updatedPath, added, dropped, password, changing, bytes, removing);
    else if ((format == ArchiveFormat::sevenZ || format == ArchiveFormat::tar7z)
        && SevenZipCommand::isNeededFor(archivePath))
        changeEncrypted7z(archivePath, format, updatedPath, added, dropped,
            password && !password->isEmpty() ? password : std::nullopt, changing, bytes, removing);
    else
        changeWithLibarchive(archivePath, format, updatedPath, added, dropped, changing, bytes, removing);
    removing.finish();
    if (hooks.entriesAdded && wholeAdded < addedEnds.size())
        hooks.entriesAdded(addedEnds.size(), addedEnds.size());
    if (isStamped(format))
        stampNewArchive(updatedPath);
}

ArchiveFileIdentity archiveFileIdentity(const QString& path)
{
    const FileAttributes attributes = statAttributes(path);
    return {attributes.device, attributes.inode, attributes.size, attributes.modified};
}

void replaceArchiveFile(const QString& archivePath, const QString& updatedPath,
    const std::optional<ArchiveFileIdentity>& expected)
{
    {
        const FileDescriptor file(
            ::open(encodedFileName(updatedPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.isValid() || ::fsync(file.get()) != 0)
            throw SystemError::file(errno, updatedPath, true);
    }
    const FileAttributes current = statAttributes(archivePath);
    if (expected
        && ArchiveFileIdentity {current.device, current.inode, current.size, current.modified} != *expected)
        throw MyError(writingText("“%1” changed while it was being updated; it was left as it is now.")
                          .arg(QFileInfo(archivePath).fileName()));
    setPermissions(updatedPath, current.mode & 07777);
    if (::rename(encodedFileName(updatedPath).constData(), encodedFileName(archivePath).constData()) != 0)
        throw SystemError::file(errno, archivePath, true);
}

void stampNewArchive(const QString& path)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    try {
        setModificationTime(path);
        if (const std::optional<QByteArray> date = PropertyList::serialize(QVariant(now)))
            ExtendedAttributes::set(path, QStringLiteral("com.apple.lastuseddate#PS"), *date);
    } catch (const std::exception&) {
        // A file system without user attributes keeps the archive unmarked.
    }
}
