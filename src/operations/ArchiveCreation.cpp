#include "operations/ArchiveCreation.h"

#include "model/utilities/MyError.h"
#include "operations/OperationErrors.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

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

struct ZipProgressState
{
    const CompressionHooks* hooks;
    uint64_t total;
};

void writeZip(const std::vector<SourceEntry>& entries, const QString& archivePath,
    const std::optional<QString>& password, const CompressionHooks& hooks, uint64_t total)
{
    int openError = 0;
    zip_t* zip = zip_open(encodedFileName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw MyError(operationText("The archive could not be created: %1").arg(reason));
    }
    const auto fail = [&](const QString& path) {
        const QString reason = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        throw MyError(operationText("“%1” could not be added to the archive: %2").arg(path, reason));
    };
    const QByteArray secret = password ? password->toUtf8() : QByteArray();
    for (const SourceEntry& entry : entries) {
        if (hooks.isCancelled && hooks.isCancelled()) {
            zip_discard(zip);
            throw SystemError::file(ECANCELED, archivePath, true);
        }
        const FileAttributes& attributes = entry.attributes;
        zip_int64_t index = -1;
        if (attributes.isDirectory()) {
            index = zip_dir_add(zip, (entry.name + '/').constData(), ZIP_FL_ENC_GUESS);
        } else if (attributes.isSymbolicLink()) {
            // A link is stored as its target's text, marked as a link by its Unix mode.
            const QByteArray target = readSymbolicLinkAt(AT_FDCWD, encodedFileName(entry.path));
            void* copy = ::malloc(size_t(std::max<qsizetype>(target.size(), 1)));
            ::memcpy(copy, target.constData(), size_t(target.size()));
            zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(target.size()), 1);
            index = source ? zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_GUESS) : -1;
            if (index < 0 && source)
                zip_source_free(source);
        } else if (attributes.isRegularFile()) {
            zip_source_t* source = zip_source_file(zip, encodedFileName(entry.path).constData(), 0, -1);
            index = source ? zip_file_add(zip, entry.name.constData(), source, ZIP_FL_ENC_GUESS) : -1;
            if (index < 0 && source)
                zip_source_free(source);
            if (index >= 0 && password
                && zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, secret.constData()) != 0)
                fail(entry.path);
        } else {
            // Device nodes, pipes and sockets have no contents to keep.
            printDiagnostic(
                QStringLiteral("FileOperation.compress: not a file, folder or link: ") + entry.path);
            continue;
        }
        if (index < 0)
            fail(entry.path);
        const auto item = zip_uint64_t(index);
        if (zip_file_set_external_attributes(
                zip, item, 0, ZIP_OPSYS_UNIX, zip_uint32_t(attributes.mode) << 16)
                != 0
            || zip_file_set_mtime(zip, item, creationTimeOf(attributes.modified).tv_sec, 0) != 0)
            fail(entry.path);
    }
    ZipProgressState state {&hooks, total};
    zip_register_progress_callback_with_state(
        zip, 0.001,
        [](zip_t*, double fraction, void* data) {
            const auto* state = static_cast<ZipProgressState*>(data);
            if (state->hooks->progress)
                state->hooks->progress(uint64_t(fraction * double(state->total)), state->total);
        },
        nullptr, &state);
    zip_register_cancel_callback_with_state(
        zip,
        [](zip_t*, void* data) -> int {
            const auto* state = static_cast<ZipProgressState*>(data);
            return state->hooks->isCancelled && state->hooks->isCancelled() ? 1 : 0;
        },
        nullptr, &state);
    if (zip_close(zip) != 0) {
        const bool cancelled = zip_error_code_zip(zip_get_error(zip)) == ZIP_ER_CANCELLED;
        const QString reason = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        if (cancelled)
            throw SystemError::file(ECANCELED, archivePath, true);
        throw MyError(operationText("The archive could not be written: %1").arg(reason));
    }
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

void writeWithLibarchive(const std::vector<SourceEntry>& entries, const QString& archivePath,
    ArchiveFormat format, const CompressionHooks& hooks, uint64_t total)
{
    std::unique_ptr<archive, ArchiveWriteDeleter> holder(archive_write_new());
    archive* writer = holder.get();
    configureWriter(writer, format);
    const auto fail = [&] {
        const char* reason = archive_error_string(writer);
        throw MyError(operationText("The archive could not be written: %1")
                          .arg(QString::fromUtf8(reason ? reason : "unknown error")));
    };
    if (archive_write_open_filename(writer, encodedFileName(archivePath).constData()) != ARCHIVE_OK)
        fail();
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
    if (archive_write_close(writer) != ARCHIVE_OK)
        fail();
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
    if (password && format != ArchiveFormat::zip)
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
        writeZip(entries, archivePath, password, hooks, bytes);
    else
        writeWithLibarchive(entries, archivePath, format, hooks, bytes);
}
