#include "model/archives/SomeArchive.h"

#include "model/archives/ArchiveHeaders.h"
#include "model/archives/ArchiveLibraries.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/GzipSkimmingSource.h"
#include "model/archives/GzipStreams.h"
#include "model/archives/LibarchiveReader.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SevenZipCommand.h"
#include "model/utilities/MyError.h"
#include "model/utilities/PathHelpers.h"
#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"
#include "platform/UniformType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <zip.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString archiveText(const char* source)
{
    return QCoreApplication::translate("SomeArchive", source);
}

[[noreturn]] void throwUnreadable(const QUrl& originalURL, const QString& reason)
{
    throw MyError(archiveText("\u201C%1\u201D could not be opened: %2")
                      .arg(QFileInfo(urlPath(originalURL)).fileName(), reason));
}

// Why libzip would not open a zip, in the words its extraction uses: a cut or spoilt file is damaged,
// whatever libzip's code for it; libzip's own words go to the diagnostics.
QString zipOpenFailureReason(const LibzipError& error)
{
    if (error.which != LibzipError::openFailed)
        return error.text();
    switch (error.libzipCode) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        writeDiagnostic(QStringLiteral("SomeArchive.libzipArchive: ") + error.text());
        return archiveText("the archive is damaged.");
    default:
        return error.text();
    }
}

// Opened here rather than by the libraries, so that a refusal keeps its errno; read in place, so
// only a regular file, never waiting on a FIFO in its place.
FileDescriptor openForReading(const QString& path)
{
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        throw SystemError::file(errno == EINVAL && pathIsFolder(path) ? EISDIR : errno, path, false);
    return FileDescriptor(fd);
}

QString withoutLeadingDotSlash(QString path)
{
    if (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    return path;
}

// A stored name in UTF-8, none when it is not: most are ASCII, read without a decoder.
std::optional<QString> utf8Name(const QByteArray& raw)
{
    for (const char byte : raw) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return LegacyCodePages::decodeUtf8Strictly(raw);
    }
    return QString::fromLatin1(raw);
}

// Small enough that the first batch is at work soon, large enough that handing one on costs little.
constexpr qsizetype entryBatchSize = 512;

QString rarEncryptionReason()
{
    return archiveText("it is encrypted, and encrypted RAR archives cannot be read here.");
}

} // namespace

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
    if (type->conforms(UniformType::application()))
        return ArchiveEntryType::app;
    if (type->conforms(UniformType::package()))
        return ArchiveEntryType::package;
    return ArchiveEntryType::directory;
}

// --- zip ------------------------------------------------------------------------------------------

namespace {

SomeArchiveEntry entryOfLibzipInfo(const LibzipEntryInfo& info)
{
    SomeArchiveEntry entry;
    entry.path = info.name;
    entry.libzipIndex = int64_t(info.index);
    entry.uncompressedSize = info.size;
    entry.compressedSize = info.compressedSize;
    entry.modificationDate = info.modificationDate;
    if (info.isSymlink)
        entry.type = ArchiveEntryType::symlink;
    else if (info.isDirectory)
        entry.type = archiveDirectoryType(entry.path);
    return entry;
}

} // namespace

// --- every other format (libarchive) --------------------------------------------------------------

SomeArchive::SomeArchive(
    const QUrl& url, AccessMode accessMode, const std::optional<QString>& password, const QUrl& originalURL)
    : m_url(url)
    , m_originalURL(originalURL.isEmpty() ? url : originalURL)
    , m_accessMode(accessMode)
    // A name that gives no format is opened as a zip.
    , m_format(ArchiveFormats::fromUrl(m_originalURL).value_or(ArchiveFormat::zip))
    , m_password(password)
{
    const QString path = localFilePath(url);
    if (*m_format == ArchiveFormat::zip) {
        // Opened here first, so that a refusal keeps its errno.
        if (accessMode != AccessMode::create)
            openForReading(path);
        // Changes write a copy of their own: in update mode the archive is read when first listed.
        m_libzipStale = true;
        if (accessMode != AccessMode::update)
            libzipArchive();
        return;
    }
    if (accessMode == AccessMode::create)
        return;
    if (*m_format == ArchiveFormat::tar7z && SevenZipCommand::isNeededFor(path)) {
        if (!password) {
            // Its tar cannot be reached before the password is given.
            m_commandEntries.emplace();
            m_namesNeedPassword = true;
            return;
        }
        m_innerTarFolder = std::make_shared<PrivateFolder>(PrivateFolder::inWorkingFolder());
        SevenZipCommand::extractAll(
            path, m_innerTarFolder->path(), password, QFileInfo(urlPath(m_originalURL)).fileName(), {});
        DirectoryEnumerator enumerator(m_innerTarFolder->path());
        const std::vector<DirectoryEntry> inner = enumerator.readAll();
        if (inner.size() != 1)
            throwUnreadable(m_originalURL, archiveText("it holds no tar archive."));
        m_innerTar = m_innerTarFolder->path() + u'/' + inner.front().fileName();
        readEntries(true);
        hasEncryptedEntries = false;
        return;
    }
    const bool sevenZ = *m_format == ArchiveFormat::sevenZ || *m_format == ArchiveFormat::sevenZVolume;
    std::exception_ptr unreadable;
    if (sevenZ) {
        // Listed whole at once: each reading of a 7z decodes its header again. Encrypted names (a
        // failure) or contents send it to the 7-Zip command instead.
        try {
            m_firstListing = readEntries(false);
            m_firstListingEncrypted = hasEncryptedEntries;
        } catch (const MyError&) {
            unreadable = std::current_exception();
        }
        hasEncryptedEntries = false;
    }
    if (sevenZ && (unreadable || m_firstListingEncrypted) && SevenZipCommand::isNeededFor(path)) {
        m_firstListing.reset();
        const QString name = QFileInfo(urlPath(m_originalURL)).fileName();
        try {
            m_commandEntries = SevenZipCommand::list(path, password, name, &m_commandEncrypted);
        } catch (const ArchivePasswordError& error) {
            if (error.wrongPassword && password)
                throw;
            m_commandEntries.emplace();
            m_namesNeedPassword = true;
        }
        return;
    }
    if (unreadable)
        std::rethrow_exception(unreadable);
    if (sevenZ)
        return;
    // Reading the first header is what tells a damaged archive, or one with encrypted headers.
    readEntries(true);
    hasEncryptedEntries = false;
}

SomeArchive::~SomeArchive() = default;

QList<SomeArchiveEntry> SomeArchive::entries()
{
    QList<SomeArchiveEntry> result;
    entries([&result](QList<SomeArchiveEntry>&& batch) {
        if (result.isEmpty())
            result = std::move(batch);
        else
            result.append(std::move(batch));
    });
    // Zip entries come with their compressed sizes.
    if (!isZip())
        estimateCompressedSizes(result);
    return result;
}

void SomeArchive::entries(const ArchiveEntryBatches& batches)
{
    QList<SomeArchiveEntry> result;
    if (isZip()) {
        for (const LibzipEntryInfo& info : libzipArchive()->entryInfos())
            result.append(entryOfLibzipInfo(info));
    } else if (m_commandEntries) {
        // Encrypted names without the password: the caller is to ask for it.
        hasEncryptedEntries = m_namesNeedPassword || m_commandEncrypted;
        result = *m_commandEntries;
    } else if (m_firstListing) {
        result = *std::exchange(m_firstListing, std::nullopt);
        hasEncryptedEntries = m_firstListingEncrypted;
    } else {
        result = readEntries(false, batches);
    }
    if (!result.isEmpty())
        batches(std::move(result));
}

bool SomeArchive::entriesComeInManyBatches() const
{
    if (isZip() || m_commandEntries || m_firstListing || ArchiveFormats::isBareStream(*m_format))
        return false;
    if (*m_format != ArchiveFormat::tarGz || !m_innerTar.isEmpty())
        return true;
    // One that barely packs holds few entries, however large.
    const FileDescriptor file(openRegularFile(localFilePath(m_url), true));
    return file.isValid() && GzipInflatingSource::inflatesBy(file.get(), 4);
}

QHash<QString, SomeArchiveEntry> SomeArchive::entriesByPath()
{
    QHash<QString, SomeArchiveEntry> byPath;
    const QList<SomeArchiveEntry> listed = entries();
    byPath.reserve(listed.size());
    // The last entry of a path wins, as it does when the archive is extracted.
    for (const SomeArchiveEntry& entry : listed)
        byPath.insert(entry.path.normalized(QString::NormalizationForm_C), entry);
    return byPath;
}

std::optional<SomeArchiveEntry> SomeArchive::entry(const QString& path)
{
    const auto trimmed = [](QString text) {
        text = text.normalized(QString::NormalizationForm_C);
        while (text.startsWith(u'/'))
            text.remove(0, 1);
        while (text.endsWith(u'/'))
            text.chop(1);
        return text;
    };
    const QString given = path.normalized(QString::NormalizationForm_C);
    const QString target = trimmed(path);
    try {
        for (const SomeArchiveEntry& candidate : entries()) {
            const QString name = candidate.path.normalized(QString::NormalizationForm_C);
            // Zip names are compared as they stand: "docs" is not the folder "docs/".
            if (name == given || (!isZip() && trimmed(name) == target))
                return candidate;
        }
    } catch (const std::exception&) {
        // A listing that fails finds nothing.
    }
    return std::nullopt;
}

void CompressedSizeEstimate::add(const SomeArchiveEntry& entry)
{
    if (entry.type == ArchiveEntryType::directory)
        return;
    needed = needed || (entry.compressedSize == 0 && entry.uncompressedSize != 0);
    total += entry.uncompressedSize;
}

std::optional<double> SomeArchive::compressedShare(const CompressedSizeEstimate& estimate) const
{
    if (!estimate.needed || estimate.total == 0)
        return std::nullopt;
    uint64_t archiveSize = 0;
    for (const QString& volume : volumePaths()) {
        try {
            archiveSize += statAttributes(volume).size;
        } catch (const std::exception&) {
            // An unreadable volume counts as nothing.
        }
    }
    if (archiveSize == 0)
        return std::nullopt;
    return double(archiveSize) / double(estimate.total);
}

void SomeArchive::estimateCompressedSizes(QList<SomeArchiveEntry>& entries) const
{
    CompressedSizeEstimate estimate;
    for (const SomeArchiveEntry& entry : std::as_const(entries))
        estimate.add(entry);
    const std::optional<double> share = compressedShare(estimate);
    if (!share)
        return;
    for (SomeArchiveEntry& entry : entries) {
        if (entry.type != ArchiveEntryType::directory)
            entry.compressedSize = uint64_t(double(entry.uncompressedSize) * *share);
    }
}

std::shared_ptr<const LegacyNames> SomeArchive::legacyNames() const
{
    if (!isZip())
        return m_legacyNames;
    const LibzipArchive* zip = libzipArchive();
    if (!zip->legacyNames())
        return nullptr;
    return std::make_shared<const LegacyNames>(*zip->legacyNames());
}

QStringList SomeArchive::volumePaths() const
{
    return archiveVolumePaths(localFilePath(m_url), m_format);
}

QList<SomeArchiveEntry> SomeArchive::readEntries(bool firstHeaderOnly, const ArchiveEntryBatches& batches)
{
    const bool bare = ArchiveFormats::isBareStream(*m_format);
    const QStringList volumes = m_innerTar.isEmpty() ? volumePaths() : QStringList {m_innerTar};
    // Every volume is opened once first, so that a refusal is reported with its errno.
    std::vector<FileDescriptor> files;
    for (const QString& volume : volumes)
        files.push_back(openForReading(volume));
    // A whole tar.gz that packs well (many small files, text) is inflated on a thread of its own
    // while this one reads its many headers; one that barely packs holds few and is read on this
    // thread alone, sooner, the stored blocks of what it skips passed over unread. Either outlives
    // the reader.
    std::unique_ptr<GzipInflatingSource> inflater;
    std::unique_ptr<GzipSkimmingSource> skimmer;
    if (!firstHeaderOnly && m_innerTar.isEmpty() && *m_format == ArchiveFormat::tarGz
        && GzipInflatingSource::startsGzip(files.front().get())) {
        if (GzipInflatingSource::inflatesBy(files.front().get(), 4))
            inflater = std::make_unique<GzipInflatingSource>(std::move(files.front()), false);
        else
            skimmer = std::make_unique<GzipSkimmingSource>(std::move(files.front()));
    }
    const LibarchiveReader reader = newLibarchiveReader(bare, m_password);
    archive* a = reader.get();
    int status = ARCHIVE_OK;
    try {
        if (inflater)
            status = inflater->openArchive(a);
        else if (skimmer)
            status = skimmer->openArchive(a);
        else
            status = openLibarchiveArchive(a, volumes.front(),
                m_innerTar.isEmpty() ? m_format : std::optional(ArchiveFormat::tar),
                std::move(files.front()));
    } catch (const SystemError&) {
        throw;
    } catch (const MyError& error) {
        // Named after the archive the user sees, not the copy it may be read from.
        throw MyError(QString(error.text())
                          .replace(QFileInfo(volumes.front()).fileName(),
                              QFileInfo(urlPath(m_originalURL)).fileName()));
    }
    const auto failure = [&] {
        // No library in Debian main decrypts RAR: a password would not help, so none is asked for.
        if (*m_format == ArchiveFormat::rar && QByteArray(archive_error_string(a)).contains("ncryption"))
            return rarEncryptionReason();
        return libarchiveFailureReason(a, QStringLiteral("SomeArchive: ") + urlPath(m_originalURL));
    };
    if (status != ARCHIVE_OK)
        throwUnreadable(m_originalURL, failure());

    QList<SomeArchiveEntry> result;
    // The entries whose names are not UTF-8, and those names as stored.
    QList<qsizetype> legacyEntries;
    QList<QByteArray> legacyNames;
    for (;;) {
        archive_entry* header = nullptr;
        status = archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY)
            continue;
        if (status < ARCHIVE_WARN)
            throwUnreadable(m_originalURL, failure());
        SomeArchiveEntry entry;
        if (bare) {
            // A compressed file holds one nameless file: the archive's name without its extension,
            // unless a gzip header names it.
            entry.path = QFileInfo(urlPath(m_originalURL)).completeBaseName();
            if (*m_format == ArchiveFormat::gz) {
                if (const std::optional<GzipHeader> gzip = readGzipHeader(volumes.front())) {
                    entry.path = gzip->name.value_or(entry.path);
                    entry.modificationDate = gzip->modified;
                }
            }
            la_int64_t total = 0;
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
            entry.compressedSize = uint64_t(std::max<la_int64_t>(archive_filter_bytes(a, -1), 0));
            result.append(std::move(entry));
            break;
        }
        const QByteArray raw = libarchiveRawName(header);
        if (std::optional<QString> decoded = utf8Name(raw)) {
            entry.path = withoutLeadingDotSlash(std::move(*decoded));
        } else {
            legacyEntries.append(result.size());
            legacyNames.append(raw);
        }
        switch (archive_entry_filetype(header)) {
        case AE_IFDIR:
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
        if (archive_entry_size_is_set(header) && archive_entry_size(header) > 0)
            entry.uncompressedSize = uint64_t(archive_entry_size(header));
        if (archive_entry_mtime_is_set(header) && archive_entry_mtime(header) > 0)
            entry.modificationDate = QDateTime::fromSecsSinceEpoch(archive_entry_mtime(header), Qt::UTC);
        if (archive_entry_is_encrypted(header)) {
            if (*m_format == ArchiveFormat::rar)
                throwUnreadable(m_originalURL, rarEncryptionReason());
            hasEncryptedEntries = true;
        }
        result.append(std::move(entry));
        if (firstHeaderOnly)
            break;
        // Once a name is not UTF-8 the rest wait: its code page is chosen from all of them.
        if (batches && result.size() == entryBatchSize && legacyEntries.isEmpty())
            batches(std::exchange(result, {}));
        archive_read_data_skip(a);
    }
    // Names in an old code page are read in the one their set suggests, as the extraction reads them.
    m_legacyNames.reset();
    if (!legacyEntries.isEmpty()) {
        // Only the names that are not UTF-8 choose the code page.
        const std::optional<LegacyNames> legacy = LegacyNames::fromRawNames(legacyNames);
        if (legacy)
            m_legacyNames = std::make_shared<const LegacyNames>(*legacy);
        for (qsizetype i = 0; i < legacyEntries.size(); ++i) {
            SomeArchiveEntry& entry = result[legacyEntries[i]];
            const bool folder = entry.path.endsWith(u'/');
            entry.path = withoutLeadingDotSlash(QString::fromUtf8(decodedEntryName(legacyNames[i], legacy)));
            if (folder && !entry.path.endsWith(u'/'))
                entry.path += u'/';
            if (folder)
                entry.type = archiveDirectoryType(entry.path);
        }
    }
    return result;
}

void SomeArchive::addItem(const QString& entryPath, const QString& sourcePath, const CompressionHooks& hooks)
{
    change({{sourcePath, entryPath}}, {}, hooks);
}

void SomeArchive::removeEntries(const QStringList& paths, const CompressionHooks& hooks)
{
    change({}, paths, hooks);
}

void SomeArchive::change(
    const QList<ArchiveAddition>& additions, const QStringList& removals, const CompressionHooks& hooks)
{
    if (ArchiveFormats::isReadOnly(*m_format))
        throw SomeArchiveError(SomeArchiveError::readOnlyFormat);
    if (m_accessMode != AccessMode::update)
        throw SomeArchiveError(SomeArchiveError::unreadableArchive);
    const QString path = localFilePath(m_url);
    const ArchiveFileIdentity identity = archiveFileIdentity(path);
    const QString updated = FileRoutines::temporarySiblingPath(path);
    try {
        writeChangedArchive(path, updated, additions, removals, m_password, hooks);
        replaceArchiveFile(path, updated, identity);
        m_firstListing.reset();
    } catch (...) {
        ::unlink(encodedFileName(updated).constData());
        throw;
    }
    m_libzipStale = true;
}

LibzipArchive* SomeArchive::libzipArchive() const
{
    if (isZip() && m_libzipStale) {
        try {
            m_libzip = std::make_unique<LibzipArchive>(localFilePath(m_url), m_accessMode);
        } catch (const LibzipError& error) {
            throwUnreadable(m_originalURL, zipOpenFailureReason(error));
        }
        m_libzip->setDefaultPassword(m_password);
        m_libzipStale = false;
    }
    return m_libzip.get();
}

namespace {

// The folder and those above it that are missing, by the path's own bytes: QDir::mkpath would make
// a look-alike of a folder whose name is not UTF-8.
void makeMissingFolders(const QString& path)
{
    const QByteArray bytes = encodedFileName(path);
    for (qsizetype slash = bytes.indexOf('/', 1);; slash = bytes.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? bytes : bytes.left(slash);
        struct stat info;
        if (::mkdir(part.constData(), 0777) != 0
            && !(errno == EEXIST && ::stat(part.constData(), &info) == 0 && S_ISDIR(info.st_mode)))
            throw SystemError::file(errno == EEXIST ? ENOTDIR : errno, decodedFileName(part), true);
        if (slash < 0)
            return;
    }
}

} // namespace

void SomeArchive::extract(const QString& path, const QUrl& archive, const QUrl& destination,
    const std::optional<QString>& password, const ExtractionHooks& hooks)
{
    const std::optional<QByteArray> entryPath = plainEntryPath(path);
    if (!entryPath)
        throw MyError(archiveText("“%1” is not a valid item path in an archive.").arg(path));
    const QString target = QDir::cleanPath(localFilePath(destination));
    const QFileInfo place(target);
    const QByteArray name = encodedFileName(place.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        throw MyError(archiveText("“%1” cannot be written there.").arg(path));
    const QString archivePath = localFilePath(archive);
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
    makeMissingFolders(place.path());
    if (format && ArchiveFormats::isBareStream(*format)) {
        // Its one file, whatever the path calls it.
        extractArchiveInto(archivePath, place.path(), name, password, hooks);
        return;
    }
    ExtractionHooks placing = hooks;
    const QString wanted = decodedFileName(*entryPath).normalized(QString::NormalizationForm_C);
    placing.placeEntry = [wanted, name](const QByteArray& entry) -> std::optional<QByteArray> {
        const QString decoded = decodedFileName(entry).normalized(QString::NormalizationForm_C);
        if (decoded == wanted)
            return name;
        if (decoded.startsWith(wanted) && decoded.at(wanted.size()) == u'/')
            return name + encodedFileName(decoded.mid(wanted.size()));
        return std::nullopt;
    };
    extractArchiveInto(archivePath, place.path(), std::nullopt, password, placing);
    // Asked for by name, the entry must have been written.
    struct stat info;
    if (::lstat(encodedFileName(target).constData(), &info) != 0)
        throw missingEntryError(QFileInfo(archivePath).fileName(), path);
}

bool holdsSevenZipData(const QString& path)
{
    const SmallFileRead header
        = readSmallFile(path, SmallFileLimits {.maxSize = 6, .followLinks = true, .prefixOnly = true});
    return header.outcome == SmallFileRead::Outcome::Read
        && header.bytes == QByteArray("7z\xBC\xAF\x27\x1C", 6);
}

QStringList sevenZipVolumePaths(const QString& firstVolume)
{
    QStringList paths {firstVolume};
    if (!firstVolume.endsWith(QLatin1String(".001")) || !holdsSevenZipData(firstVolume))
        return paths;
    const QString stem = firstVolume.chopped(3);
    for (int number = 2; number <= 999; ++number) {
        const QString next = stem + QString::number(number).rightJustified(3, u'0');
        if (!pathIsRegularFile(next))
            break;
        paths.append(next);
    }
    return paths;
}
