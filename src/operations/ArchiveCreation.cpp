#include "operations/ArchiveCreation.h"

#include "archives/ArchiveErrors.h"
#include "archives/LibzipArchive.h"
#include "model/files/CopyNames.h"
#include "model/utilities/MyError.h"
#include "operations/OperationErrors.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QStringList pathComponentsOf(const QUrl& url)
{
    return QDir::cleanPath(localFilePath(url)).split(u'/', Qt::SkipEmptyParts);
}

QString lastComponentOf(const QUrl& url)
{
    const QStringList components = pathComponentsOf(url);
    return components.isEmpty() ? QString() : components.last();
}

// The name without its last extension; a leading dot does not start one.
QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

std::optional<ArchiveFormat> singleStreamFormat(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::tarXz:
        return ArchiveFormat::xz;
    case ArchiveFormat::tarGz:
        return ArchiveFormat::gz;
    case ArchiveFormat::tarBz2:
        return ArchiveFormat::bz2;
    case ArchiveFormat::tarLz4:
        return ArchiveFormat::lz4;
    case ArchiveFormat::tarZlib:
        return ArchiveFormat::zlib;
    default:
        return std::nullopt;
    }
}

bool isBareStream(ArchiveFormat format)
{
    return format == ArchiveFormat::gz || format == ArchiveFormat::bz2 || format == ArchiveFormat::xz
        || format == ArchiveFormat::lz4;
}

// One item to store: where it is, its name in the archive, and what it is.
struct SourceEntry
{
    QString path;
    QByteArray name;
    FileAttributes attributes;
};

// The items and everything below them, parents first; links are not followed.
std::vector<SourceEntry> collectEntries(
    const QList<QString>& items, const QString& base, const std::function<bool()>& isCancelled)
{
    std::vector<SourceEntry> entries;
    const QString prefix = QDir::cleanPath(base) == u"/" ? QStringLiteral("/") : QDir::cleanPath(base) + u'/';
    for (const QString& item : items) {
        const QString clean = QDir::cleanPath(item);
        if (!clean.startsWith(prefix))
            throw MyError(operationText("“%1” is not inside the folder being compressed.").arg(clean));
        std::vector<std::pair<QString, QString>> pending {{clean, clean.mid(prefix.size())}};
        while (!pending.empty()) {
            if (isCancelled && isCancelled())
                throw SystemError::file(ECANCELED, clean, false);
            auto [path, name] = pending.back();
            pending.pop_back();
            const FileAttributes attributes = statAttributes(path, false);
            entries.push_back({path, encodedFileName(name), attributes});
            if (!attributes.isDirectory())
                continue;
            DirectoryEnumerator enumerator(path);
            std::vector<DirectoryEntry> children = enumerator.readAll();
            // Reversed onto the stack, so they come off in the order listed, after their folder.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                pending.push_back({path + u'/' + child->fileName(), name + u'/' + child->fileName()});
        }
    }
    return entries;
}

timespec creationTimeOf(const FileTime& time)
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
    const FileDescriptor file(
        ::open(encodedFileName(entry.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isValid())
        throw SystemError::file(errno, entry.path, false);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (hooks.isCancelled && hooks.isCancelled())
            throw SystemError::file(ECANCELED, entry.path, false);
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError::file(errno, entry.path, false);
        }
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
        if (hooks.isCancelled && hooks.isCancelled())
            throw SystemError::file(ECANCELED, archivePath, true);
        const FileAttributes& attributes = entry.attributes;
        if (!attributes.isDirectory() && !attributes.isSymbolicLink() && !attributes.isRegularFile()) {
            printDiagnostic(
                QStringLiteral("FileOperation.compress: not a file, folder or link: ") + entry.path);
            continue;
        }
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

void writeZip(const std::vector<SourceEntry>& entries, const QString& archivePath,
    const std::optional<QString>& password, const CompressionHooks& hooks, uint64_t total)
{
    LibzipArchive zip(archivePath, LibzipAccessMode::create);
    zip.setWritePassword(password);
    addZipEntries(zip, entries, archivePath, hooks);
    commitZip(zip, archivePath, hooks, total);
}

// tar, 7z and bare streams (libarchive) ----------------------------------------------------------

struct ArchiveWriteDeleter
{
    void operator()(archive* writer) const { archive_write_free(writer); }
};

void configureWriter(archive* writer, ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::sevenZ:
        archive_write_set_format_7zip(writer);
        return;
    case ArchiveFormat::gz:
    case ArchiveFormat::bz2:
    case ArchiveFormat::xz:
    case ArchiveFormat::lz4:
        archive_write_set_format_raw(writer);
        break;
    default:
        archive_write_set_format_pax_restricted(writer);
        break;
    }
    switch (format) {
    case ArchiveFormat::gz:
    case ArchiveFormat::tarGz:
        archive_write_add_filter_gzip(writer);
        break;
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
    throw MyError(operationText("The archive could not be written: %1")
                      .arg(QString::fromUtf8(reason ? reason : "unknown error")));
}

void writeLibarchiveEntries(
    archive* writer, const std::vector<SourceEntry>& entries, const CompressionHooks& hooks, uint64_t total)
{
    const auto fail = [&] { failWriting(writer); };
    uint64_t done = 0;
    for (const SourceEntry& entry : entries) {
        const FileAttributes& attributes = entry.attributes;
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> record(
            archive_entry_new(), archive_entry_free);
        archive_entry_update_pathname_utf8(record.get(), entry.name.constData());
        archive_entry_set_perm(record.get(), attributes.mode & 07777);
        const timespec modified = creationTimeOf(attributes.modified);
        archive_entry_set_mtime(record.get(), modified.tv_sec, modified.tv_nsec);
        if (attributes.isDirectory()) {
            archive_entry_set_filetype(record.get(), AE_IFDIR);
        } else if (attributes.isSymbolicLink()) {
            archive_entry_set_filetype(record.get(), AE_IFLNK);
            archive_entry_update_symlink_utf8(
                record.get(), readSymbolicLinkAt(AT_FDCWD, encodedFileName(entry.path)).constData());
        } else if (attributes.isRegularFile()) {
            archive_entry_set_filetype(record.get(), AE_IFREG);
            archive_entry_set_size(record.get(), la_int64_t(attributes.size));
        } else {
            printDiagnostic(
                QStringLiteral("FileOperation.compress: not a file, folder or link: ") + entry.path);
            continue;
        }
        if (archive_write_header(writer, record.get()) < ARCHIVE_WARN)
            fail();
        if (!attributes.isRegularFile())
            continue;
        uint64_t left = attributes.size;
        streamFile(entry, hooks, done, total, [&](const char* bytes, size_t size) {
            // A file that grew since it was counted keeps its counted size: the header said so.
            const size_t kept = size_t(std::min<uint64_t>(size, left));
            if (kept > 0 && archive_write_data(writer, bytes, kept) < 0)
                fail();
            left -= kept;
        });
    }
}

std::unique_ptr<archive, ArchiveWriteDeleter> openArchiveWriter(
    const QString& archivePath, ArchiveFormat format)
{
    std::unique_ptr<archive, ArchiveWriteDeleter> writer(archive_write_new());
    configureWriter(writer.get(), format);
    if (archive_write_open_filename(writer.get(), encodedFileName(archivePath).constData()) != ARCHIVE_OK)
        failWriting(writer.get());
    return writer;
}

void writeWithLibarchive(const std::vector<SourceEntry>& entries, const QString& archivePath,
    ArchiveFormat format, const CompressionHooks& hooks, uint64_t total)
{
    const auto writer = openArchiveWriter(archivePath, format);
    writeLibarchiveEntries(writer.get(), entries, hooks, total);
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        failWriting(writer.get());
}

// Adding to an existing archive --------------------------------------------------------------------

// An entry name without a trailing slash.
QByteArray plainEntryName(QByteArray name)
{
    while (name.endsWith('/'))
        name.chop(1);
    return name;
}

// Renames the items' top entries inside the archive folder `prefix` where the archive already has the
// name: the next copy name, keeping the extension of a file.
void placeBesideExisting(
    std::vector<SourceEntry>& entries, const QByteArray& prefix, const QSet<QByteArray>& taken)
{
    QHash<QByteArray, QByteArray> renamed;
    for (SourceEntry& entry : entries) {
        const qsizetype slash = entry.name.indexOf('/');
        const QByteArray top = slash < 0 ? entry.name : entry.name.left(slash);
        if (!renamed.contains(top)) {
            QString stem = decodedFileName(top);
            QString extension;
            const qsizetype dot = stem.lastIndexOf(u'.');
            if (slash < 0 && !entry.attributes.isDirectory() && dot > 0) {
                extension = stem.mid(dot);
                stem = stem.left(dot);
            }
            QByteArray name = top;
            while (taken.contains(prefix + name)) {
                stem = copyNameWithNumber(true, stem);
                name = encodedFileName(stem + extension);
            }
            renamed.insert(top, name);
        }
        entry.name = prefix + renamed.value(top) + (slash < 0 ? QByteArray() : entry.name.mid(slash));
    }
}

void updateZip(std::vector<SourceEntry> entries, const QByteArray& prefix, const QString& archivePath,
    const QString& updatedPath, const CompressionHooks& hooks, uint64_t total)
{
    FileRoutines::copyItem(archivePath, updatedPath);
    LibzipArchive zip(updatedPath, LibzipAccessMode::update);
    // Items added beside encrypted ones would be readable by anyone: never stored in the clear.
    if (zip.hasEncryptedEntries())
        throw MyError(operationText("Items cannot be added to “%1”: its items are protected by a password.")
                          .arg(QFileInfo(archivePath).fileName()));
    QSet<QByteArray> taken;
    QList<LibzipEntryInfo> infos = zip.entryInfos();
    for (const LibzipEntryInfo& info : infos)
        taken.insert(plainEntryName(encodedFileName(info.name)));
    placeBesideExisting(entries, prefix, taken);
    addZipEntries(zip, entries, updatedPath, hooks);
    commitZip(zip, updatedPath, hooks, total);
}

struct ArchiveReadFree
{
    void operator()(archive* reader) const { archive_read_free(reader); }
};

void updateWithLibarchive(std::vector<SourceEntry> entries, const QByteArray& prefix,
    const QString& archivePath, const QString& updatedPath, ArchiveFormat format,
    const CompressionHooks& hooks, uint64_t total)
{
    std::unique_ptr<archive, ArchiveReadFree> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    const auto failReading = [&] {
        const char* reason = archive_error_string(reader.get());
        throw MyError(operationText("The archive could not be read: %1")
                          .arg(QString::fromUtf8(reason ? reason : "unknown error")));
    };
    if (archive_read_open_filename(reader.get(), encodedFileName(archivePath).constData(), 1 << 16)
        != ARCHIVE_OK)
        failReading();
    const auto writer = openArchiveWriter(updatedPath, format);
    // The entries there are copied as they are, then the new ones follow.
    QSet<QByteArray> taken;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (hooks.isCancelled && hooks.isCancelled())
            throw SystemError::file(ECANCELED, updatedPath, true);
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            failReading();
        taken.insert(plainEntryName(archive_entry_pathname(entry)));
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            failWriting(writer.get());
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (read < 0)
                failReading();
            if (read == 0)
                break;
            if (archive_write_data(writer.get(), buffer.data(), size_t(read)) < 0)
                failWriting(writer.get());
        }
    }
    placeBesideExisting(entries, prefix, taken);
    writeLibarchiveEntries(writer.get(), entries, hooks, total);
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        failWriting(writer.get());
}

} // namespace

std::optional<QUrl> commonParentURL(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return std::nullopt;
    std::optional<QStringList> common;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return std::nullopt;
        QStringList parent = pathComponentsOf(url);
        if (parent.isEmpty())
            return std::nullopt;
        parent.removeLast();
        if (!common) {
            common = parent;
            continue;
        }
        qsizetype shared = 0;
        while (shared < common->size() && shared < parent.size() && (*common)[shared] == parent[shared])
            ++shared;
        *common = common->mid(0, shared);
    }
    return localFileURL(u'/' + common->join(u'/'));
}

CompressionTarget compressionTarget(
    const QList<QUrl>& items, bool singleIsFolder, const QUrl& shownFolder, ArchiveFormat format)
{
    QString base;
    if (items.size() == 1) {
        const QString name = lastComponentOf(items.first());
        const std::optional<ArchiveFormat> stream
            = singleIsFolder ? std::nullopt : singleStreamFormat(format);
        if (stream) {
            format = *stream;
            base = name;
        } else {
            base = withoutExtension(name);
        }
    } else {
        base = lastComponentOf(shownFolder);
    }
    // The root folder has no name to give.
    if (base.isEmpty())
        base = QStringLiteral("Archive");
    const QString folder = QDir::cleanPath(localFilePath(shownFolder));
    const QString path
        = (folder == u"/" ? folder : folder + u'/') + base + u'.' + ArchiveFormats::fileExtension(format);
    return {localFileURL(path), format};
}

bool canCreateArchive(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::zip:
    case ArchiveFormat::sevenZ:
    case ArchiveFormat::tar:
    case ArchiveFormat::tarGz:
    case ArchiveFormat::tarBz2:
    case ArchiveFormat::tarXz:
    case ArchiveFormat::tarLz4:
        return true;
    default:
        return isBareStream(format);
    }
}

void writeArchive(const QList<QString>& items, const QString& base, const QString& archivePath,
    ArchiveFormat format, const std::optional<QString>& password, const CompressionHooks& hooks)
{
    if (!canCreateArchive(format))
        throw MyError(operationText("Arvenzo cannot create archives of the format “%1”.")
                          .arg(ArchiveFormats::displayName(format)));
    // An empty password is no password.
    const std::optional<QString> secret = password && !password->isEmpty() ? password : std::nullopt;
    if (secret && format != ArchiveFormat::zip)
        throw MyError(operationText("Only zip archives can be protected by a password here."));
    const std::vector<SourceEntry> entries = collectEntries(items, base, hooks.isCancelled);
    uint64_t bytes = 0;
    for (const SourceEntry& entry : entries)
        bytes += entry.attributes.isRegularFile() ? entry.attributes.size : 0;
    if (hooks.counted)
        hooks.counted(entries.size(), bytes);
    if (isBareStream(format) && (entries.size() != 1 || !entries.front().attributes.isRegularFile()))
        throw MyError(
            operationText("A “%1” file holds exactly one file; choose an archive format for folders "
                          "and several items.")
                .arg(ArchiveFormats::fileExtension(format)));
    if (format == ArchiveFormat::zip)
        writeZip(entries, archivePath, secret, hooks, bytes);
    else
        writeWithLibarchive(entries, archivePath, format, hooks, bytes);
}

void writeArchiveWithAddedItems(const QList<QString>& items, const QString& base, const QString& archivePath,
    const QString& pathInside, const QString& updatedPath, const CompressionHooks& hooks)
{
    const std::optional<ArchiveFormat> format
        = ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName());
    if (!format || ArchiveFormats::isReadOnly(*format) || !canCreateArchive(*format))
        throw MyError(operationText("Items cannot be added to “%1”.").arg(QFileInfo(archivePath).fileName()));
    std::vector<SourceEntry> entries = collectEntries(items, base, hooks.isCancelled);
    uint64_t bytes = 0;
    for (const SourceEntry& entry : entries)
        bytes += entry.attributes.isRegularFile() ? entry.attributes.size : 0;
    if (hooks.counted)
        hooks.counted(entries.size(), bytes);
    QByteArray prefix = encodedFileName(pathInside);
    while (prefix.startsWith('/'))
        prefix.remove(0, 1);
    prefix = plainEntryName(prefix);
    if (!prefix.isEmpty())
        prefix += '/';
    if (*format == ArchiveFormat::zip)
        updateZip(std::move(entries), prefix, archivePath, updatedPath, hooks, bytes);
    else
        updateWithLibarchive(std::move(entries), prefix, archivePath, updatedPath, *format, hooks, bytes);
}
