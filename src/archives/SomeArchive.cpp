/*
 * Lists what an archive contains by one of two routes, chosen once in the SomeArchive constructor:
 * libzip for zip, libarchive for the other formats. Whether m_libzip is set decides the route of
 * later calls. The libzip route keeps the archive open and asks it by entry index; the libarchive
 * route reads forward only, so readEntries sets up a new reader over the volumes on each call. On
 * both routes a folder's path ends in a slash and archiveDirectoryType settles its type. A file
 * the system refuses to open throws SystemError, one the library cannot read throws MyError.
 */
#include "archives/SomeArchive.h"

#include "archives/LibarchiveReader.h"
#include "model/utilities/MyError.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/UniformType.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString archiveText(const char* source)
{
    return QCoreApplication::translate("SomeArchive", source);
}

[[noreturn]] void throwUnreadable(const QUrl& originalURL, const QString& reason)
{
    // Both values go into one arg call, which fills the two places together, so a file name that
    // itself contains "%2" is not filled in again.
    throw MyError(archiveText("\u201C%1\u201D could not be opened: %2")
                      .arg(QFileInfo(originalURL.path()).fileName(), reason));
}

// Opened here rather than by the libraries, so that a refusal keeps its errno.
FileDescriptor openForReading(const QString& path)
{
    // O_CLOEXEC keeps the descriptor from being inherited by programs started while it is open.
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SystemError::file(errno, path, false);
    return FileDescriptor(fd);
}

bool isUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs only when its result is converted to QString, so this conversion has to
    // come before hasError, though the text itself is not used.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Drops one leading "./", as tar archives often have it: "./docs/a.txt" becomes "docs/a.txt".
QString withoutLeadingDotSlash(QString path)
{
    if (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    return path;
}

// Formats that compress a single stream and carry no list of files; for these readEntries makes up
// the one entry itself.
bool isBareStream(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::xz:
    case ArchiveFormat::gz:
    case ArchiveFormat::bz2:
    case ArchiveFormat::lz4:
    case ArchiveFormat::zlib:
        return true;
    default:
        return false;
    }
}

} // namespace

// Judges a folder by the extension of its last path piece: "Tools/Foo.app/" splits into "Tools"
// and "Foo.app", and "app" is looked up. With no dot, a dot at the end, or an extension without a
// registered type, it is a plain directory.
ArchiveEntryType archiveDirectoryType(const QString& path)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? QString() : pieces.last();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return ArchiveEntryType::directory;
    const std::optional<UniformType> type = UniformType::fromExtension(name.mid(dot + 1));
    if (!type || type->isDynamic())
        return ArchiveEntryType::directory;
    // A type may conform to both, so the narrower answer, app, is tried before package.
    if (type->conforms(UniformType::application()))
        return ArchiveEntryType::app;
    if (type->conforms(UniformType::package()))
        return ArchiveEntryType::package;
    return ArchiveEntryType::directory;
}

// --- zip ------------------------------------------------------------------------------------------

LibzipArchive::LibzipArchive(const QString& path, const std::optional<QString>& password)
    : m_path(path)
{
    // Until libzip accepts the descriptor it belongs to this object, which closes it when the
    // constructor throws.
    FileDescriptor file = openForReading(path);
    int error = 0;
    m_archive = zip_fdopen(file.get(), ZIP_RDONLY, &error);
    if (!m_archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        // The text belongs to details, so it is copied into a QString before zip_error_fini frees
        // it.
        const QString reason = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        throwUnreadable(localFileURL(path), reason);
    }
    // libzip owns the descriptor from here on.
    file.release();
    // The password is only stored here, as libzip's own copy; a wrong one shows up when an
    // encrypted entry is opened, not now.
    if (password)
        zip_set_default_password(m_archive, password->toUtf8().constData());
}

LibzipArchive::~LibzipArchive()
{
    // zip_discard closes the archive without writing anything back.
    if (m_archive)
        zip_discard(m_archive);
}

bool LibzipArchive::hasEncryptedEntries() const
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
            continue;
        // A zip_stat_t field means something only when its bit in valid is set, so the bit is
        // tested before the method is compared. The first encrypted entry settles the answer.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return true;
    }
    return false;
}

QList<SomeArchiveEntry> LibzipArchive::entries() const
{
    QList<SomeArchiveEntry> result;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    result.reserve(qsizetype(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        // ZIP_FL_ENC_GUESS has libzip hand out names as UTF-8, converting those that are not. An
        // entry without a readable name is left out of the list.
        if (zip_stat_index(m_archive, zip_uint64_t(index), ZIP_FL_ENC_GUESS, &stat) != 0 || !stat.name)
            continue;
        SomeArchiveEntry entry;
        entry.path = QString::fromUtf8(stat.name);
        // Since entries can be skipped, the position in the result may differ from the index in
        // the archive; libzip calls need this one.
        entry.libzipIndex = index;
        if (stat.valid & ZIP_STAT_SIZE)
            entry.uncompressedSize = stat.size;
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            entry.compressedSize = stat.comp_size;
        if (stat.valid & ZIP_STAT_MTIME)
            entry.modificationDate = QDateTime::fromSecsSinceEpoch(stat.mtime);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits of the attributes. For
        // 0xA1FF0000 the shift gives 0xA1FF, and masking with S_IFMT leaves 0xA000, which is
        // S_IFLNK.
        const bool isLink
            = zip_file_get_external_attributes(m_archive, zip_uint64_t(index), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
        if (isLink)
            entry.type = ArchiveEntryType::symlink;
        else if (entry.path.endsWith(u'/'))
            entry.type = archiveDirectoryType(entry.path);
        result.append(std::move(entry));
    }
    return result;
}

// Collects the undecoded bytes of names that are not valid UTF-8, keyed by the same index as
// libzipIndex. "Caf" followed by the byte 0x82 is collected, plain ASCII is not. Null means that
// no name depends on a legacy encoding.
std::shared_ptr<LibzipLegacyNames> LibzipArchive::legacyNames() const
{
    auto names = std::make_shared<LibzipLegacyNames>();
    // What libzip assumes for names without the UTF-8 mark that are not UTF-8.
    names->encoding = QStringLiteral("IBM437");
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* raw = zip_get_name(m_archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        if (raw && !isUtf8(QByteArray(raw)))
            names->rawNames.insert(index, QByteArray(raw));
    }
    if (names->rawNames.isEmpty())
        return nullptr;
    return names;
}

// --- every other format (libarchive) --------------------------------------------------------------

SomeArchive::SomeArchive(
    const QUrl& url, AccessMode accessMode, const std::optional<QString>& password, const QUrl& originalURL)
    : m_url(url)
    , m_originalURL(originalURL)
    , m_format(ArchiveFormats::fromUrl(originalURL.isEmpty() ? url : originalURL))
    , m_password(password)
{
    Q_UNUSED(accessMode)
    if (!m_format)
        throwUnreadable(m_originalURL, archiveText("the format is not known."));
    // Zip needs no trial read, because opening it already makes libzip read the central directory.
    if (*m_format == ArchiveFormat::zip) {
        m_libzip = std::make_unique<LibzipArchive>(localFilePath(url), password);
        return;
    }
    // Reading the first header is what tells a damaged archive, or one with encrypted headers.
    readEntries(true);
    // The trial read sees one header at most, so what it found about encryption is dropped;
    // entries() sets the flag while it goes through all headers.
    hasEncryptedEntries = false;
}

SomeArchive::~SomeArchive() = default;

QList<SomeArchiveEntry> SomeArchive::entries()
{
    if (m_libzip)
        return m_libzip->entries();
    return readEntries(false);
}

std::shared_ptr<LibzipLegacyNames> SomeArchive::legacyNames() const
{
    return m_libzip ? m_libzip->legacyNames() : nullptr;
}

QStringList SomeArchive::volumePaths() const
{
    const QString path = localFilePath(m_url);
    if (m_format == ArchiveFormat::sevenZVolume)
        return sevenZipVolumePaths(path);
    return {path};
}

// Reads headers from the start of the archive. With firstHeaderOnly it stops after one entry,
// which is enough to prove that the archive opens; an archive without entries gives an empty list
// and no error.
QList<SomeArchiveEntry> SomeArchive::readEntries(bool firstHeaderOnly)
{
    const bool bare = isBareStream(*m_format);
    const LibarchiveReader reader = newLibarchiveReader(bare, m_password);
    archive* a = reader.get();

    const QStringList volumes = volumePaths();
    // Every volume is opened once first, so that a refusal is reported with its errno.
    std::vector<FileDescriptor> files;
    for (const QString& volume : volumes)
        files.push_back(openForReading(volume));
    int status = ARCHIVE_OK;
    if (files.size() == 1) {
        status = archive_read_open_fd(a, files.front().get(), 1 << 16);
    } else {
        std::vector<QByteArray> names;
        for (const QString& volume : volumes)
            names.push_back(encodedFileName(volume));
        // These pointers borrow from names, and the null at the end tells libarchive where the
        // list stops.
        std::vector<const char*> list;
        for (const QByteArray& name : names)
            list.push_back(name.constData());
        list.push_back(nullptr);
        status = archive_read_open_filenames(a, list.data(), 1 << 16);
    }
    // libarchive may have no text for an error, so a general one stands in.
    const auto failure = [&] {
        const char* reason = archive_error_string(a);
        return reason ? QString::fromUtf8(reason) : archiveText("the archive is damaged.");
    };
    if (status != ARCHIVE_OK)
        throwUnreadable(m_originalURL, failure());

    QList<SomeArchiveEntry> result;
    for (;;) {
        archive_entry* header = nullptr;
        status = archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY)
            continue;
        // A warning still comes with a usable header; only statuses below ARCHIVE_WARN, such as
        // ARCHIVE_FAILED and ARCHIVE_FATAL, end the reading.
        if (status < ARCHIVE_WARN)
            throwUnreadable(m_originalURL, failure());
        SomeArchiveEntry entry;
        if (bare) {
            // A compressed file holds one nameless file: the archive's name without its extension.
            entry.path = QFileInfo(m_originalURL.path()).completeBaseName();
            la_int64_t total = 0;
            // The unpacked size is found by decompressing the whole stream, in the constructor's
            // trial read too, so damage anywhere in it is thrown there. Each block reports its
            // offset: one of 1000 bytes at 65536 makes the total 66536.
            for (;;) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int read = archive_read_data_block(a, &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    throwUnreadable(m_originalURL, failure());
                total = std::max<la_int64_t>(total, offset + la_int64_t(size));
            }
            entry.uncompressedSize = uint64_t(total);
            // Filter -1 is the one nearest the file, so this counts the compressed bytes taken in.
            // It is complete only after the loop has reached the end of the data.
            entry.compressedSize = uint64_t(std::max<la_int64_t>(archive_filter_bytes(a, -1), 0));
            result.append(std::move(entry));
            break;
        }
        // Null when the name cannot be expressed in UTF-8; the stored bytes are then decoded like
        // a local file name.
        const char* utf8 = archive_entry_pathname_utf8(header);
        entry.path = withoutLeadingDotSlash(
            utf8 ? QString::fromUtf8(utf8) : decodedFileName(QByteArray(archive_entry_pathname(header))));
        switch (archive_entry_filetype(header)) {
        case AE_IFDIR:
            // Some formats store folders without the slash; adding it gives the same form as zip
            // paths.
            if (!entry.path.endsWith(u'/'))
                entry.path += u'/';
            entry.type = archiveDirectoryType(entry.path);
            break;
        case AE_IFLNK:
            entry.type = ArchiveEntryType::symlink;
            break;
        default:
            break;
        }
        // A size of zero is left unset, just like a missing one; the same goes for a time at or
        // before the epoch.
        if (archive_entry_size_is_set(header) && archive_entry_size(header) > 0)
            entry.uncompressedSize = uint64_t(archive_entry_size(header));
        if (archive_entry_mtime_is_set(header) && archive_entry_mtime(header) > 0)
            entry.modificationDate = QDateTime::fromSecsSinceEpoch(archive_entry_mtime(header));
        if (archive_entry_is_encrypted(header))
            hasEncryptedEntries = true;
        result.append(std::move(entry));
        if (firstHeaderOnly)
            break;
        archive_read_data_skip(a);
    }
    return result;
}

// Lists the volumes that exist beside the first. "a.7z.001" loses its last three characters, then
// "a.7z.002", "a.7z.003" and so on are tried up to 999. The first gap ends the list, so a later
// volume behind it is not included. A name without ".001" stands alone.
QStringList sevenZipVolumePaths(const QString& firstVolume)
{
    QStringList paths {firstVolume};
    if (!firstVolume.endsWith(QLatin1String(".001")))
        return paths;
    const QString stem = firstVolume.chopped(3);
    for (int number = 2; number <= 999; ++number) {
        const QString next = stem + QString::number(number).rightJustified(3, u'0');
        if (!QFileInfo(next).isFile())
            break;
        paths.append(next);
    }
    return paths;
}
