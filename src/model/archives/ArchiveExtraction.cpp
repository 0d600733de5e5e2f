#include "model/archives/ArchiveExtraction.h"

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveLibraries.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/DescriptorIo.h"
#include "model/archives/GzipStreams.h"
#include "model/archives/LibarchiveReader.h"
#include "model/archives/LibzipArchive.h"
#include "model/archives/SevenZipCommand.h"
#include "model/archives/ThreadedFileWriter.h"
#include "platform/ConfinedFolder.h"
#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// The texts were the extract operation's before they moved here: their translations stay.
QString extractionText(const char* source)
{
    return QCoreApplication::translate("FileOperation", source);
}

QString extractionArchiveName(const QString& archivePath)
{
    return QFileInfo(archivePath).fileName();
}

[[noreturn]] void throwReadFailure(archive* reader, const QString& archivePath)
{
    // The library's own words ("Too small block encountered (0 bytes)") go to the diagnostics.
    throw MyError(extractionText("“%1” could not be extracted: %2")
                      .arg(extractionArchiveName(archivePath),
                          libarchiveFailureReason(
                              reader, QStringLiteral("FileOperation.extractArchive: ") + archivePath)));
}

[[noreturn]] void throwDamagedEntry(archive* reader, const QString& archivePath, const QByteArray& entryPath)
{
    const char* reason = archive_error_string(reader);
    writeDiagnostic(QStringLiteral("FileOperation.extractArchive: ") + archivePath + QStringLiteral(": ")
        + displayedFileName(decodedFileName(entryPath)) + QStringLiteral(": ")
        + QString::fromUtf8(reason ? reason : "failed check"));
    throw damagedEntryError(extractionArchiveName(archivePath), decodedFileName(entryPath));
}

[[noreturn]] void throwPasswordFailure(const QString& archivePath, bool wrong)
{
    const QString name = extractionArchiveName(archivePath);
    throw ArchivePasswordError(wrong ? extractionText("The password for “%1” is incorrect.").arg(name)
                                     : extractionText("“%1” is protected by a password.").arg(name),
        wrong);
}

void checkExtractionCancelled(const ExtractionHooks& hooks, const QString& archivePath)
{
    if (hooks.isCancelled && hooks.isCancelled())
        throw SystemError::file(ECANCELED, archivePath, false);
}

// Whether every gzip member of the file passes the CRC-32 and length its trailer keeps, which
// libarchive does not check. Bytes after the last member that start no other member are left, as
// gzip leaves them.
bool gzipMembersPassTheirChecks(const QString& archivePath, const ExtractionHooks& hooks)
{
    const FileDescriptor fd(::open(encodedFileName(archivePath).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        throw SystemError::file(errno, archivePath, false);
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, inflateEnd);
    std::vector<unsigned char> input(1 << 16);
    std::vector<unsigned char> output(1 << 16);
    bool inMember = false;
    for (;;) {
        checkExtractionCancelled(hooks, archivePath);
        const ssize_t read = readRetrying(fd.get(), input.data(), input.size());
        if (read < 0)
            throw SystemError::file(errno, archivePath, false);
        if (read == 0)
            return !inMember;
        stream.next_in = input.data();
        stream.avail_in = uInt(read);
        while (stream.avail_in > 0) {
            if (!inMember && stream.next_in[0] != 0x1f)
                return true;
            inMember = true;
            stream.next_out = output.data();
            stream.avail_out = uInt(output.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                inflateReset(&stream);
                inMember = false;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                return false;
            }
        }
    }
}

std::optional<FileTime> entryModified(archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry))
        return std::nullopt;
    return FileTime(std::chrono::seconds(archive_entry_mtime(entry))
        + std::chrono::nanoseconds(archive_entry_mtime_nsec(entry)));
}

constexpr uint64_t freeSpaceCheckInterval = 64ull << 20;

// How far into the archive file the reader is, for progress.
using ReadPosition = std::function<uint64_t()>;

// `name`: the entry's path in the archive, for messages; `path`: its place in the folder.
// `readsAlone`: whether this thread reads and decodes the archive by itself, no inflater beside it.
void writeEntryBlocks(archive* reader, archive_entry* entry, ConfinedFolder& folder, int fd,
    const QByteArray& path, const QByteArray& name, const QString& archivePath, uint64_t total,
    const ReadPosition& position, const ExtractionHooks& hooks, bool readsAlone);

// The entry is written under a hidden name and takes its own only once complete. `dataRead` is set
// once its data begins to be read: from then on it cannot be tried again.
void writeEntryData(archive* reader, archive_entry* entry, ConfinedFolder& folder, const QByteArray& path,
    const QByteArray& name, const QString& archivePath, uint64_t total, const ReadPosition& position,
    const ExtractionHooks& hooks, bool readsAlone, bool& dataRead)
{
    if (archive_entry_size_is_set(entry))
        checkFreeSpace(folder.path(), uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0)));
    ConfinedFolder::PendingFile file = folder.createPendingFile(path);
    try {
        dataRead = true;
        writeEntryBlocks(reader, entry, folder, file.fd.get(), path, name, archivePath, total, position,
            hooks, readsAlone);
        const unsigned mode = archive_entry_perm(entry) ? archive_entry_perm(entry) : 0644;
        folder.placeFile(file, mode, entryModified(entry));
    } catch (...) {
        folder.discardFile(file);
        throw;
    }
}

void writeEntryBlocks(archive* reader, archive_entry* entry, ConfinedFolder& folder, int fd,
    const QByteArray& path, const QByteArray& name, const QString& archivePath, uint64_t total,
    const ReadPosition& position, const ExtractionHooks& hooks, bool readsAlone)
{
    int64_t end = 0;
    uint64_t checkedChunks = 0;
    const auto writeFailed
        = [&] { return SystemError::file(errno, folder.path() + u'/' + decodedFileName(path), true); };
    // A large entry is written on a thread of its own while this one reads, decodes and checks on;
    // beside an inflater's thread a third would only take the copy's time from the other two.
    std::optional<ThreadedFileWriter> writer;
    if (readsAlone && archive_entry_size_is_set(entry)
        && uint64_t(archive_entry_size(entry)) >= ThreadedFileWriter::threadedBytes)
        writer.emplace(fd);
    for (;;) {
        checkExtractionCancelled(hooks, archivePath);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN && archive_entry_is_encrypted(entry))
            throwPasswordFailure(archivePath, true);
        // A warning on an entry's data is a failed check (a zip entry's CRC), a failure one of its
        // inflation or decoding: either way its bytes are not the ones stored.
        if (status <= ARCHIVE_WARN)
            throwDamagedEntry(reader, archivePath, name);
        // Blocks come with their offset: holes of sparse entries stay holes.
        const char* bytes = static_cast<const char*>(block);
        size_t written = 0;
        if (writer && !writer->write(bytes, size, offset))
            throw writeFailed();
        while (!writer && written < size) {
            const ssize_t step = ::pwrite(fd, bytes + written, size - written, offset + off_t(written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                throw writeFailed();
            }
            written += size_t(step);
        }
        end = std::max<int64_t>(end, offset + int64_t(size));
        if (archive_entry_size_is_set(entry) && end > archive_entry_size(entry))
            throw MyError(
                extractionText("“%1” could not be extracted: an item holds more data than it declares.")
                    .arg(extractionArchiveName(archivePath)));
        if (!archive_entry_size_is_set(entry) && uint64_t(end) / freeSpaceCheckInterval != checkedChunks) {
            checkedChunks = uint64_t(end) / freeSpaceCheckInterval;
            checkFreeSpace(folder.path(), freeSpaceCheckInterval);
        }
        if (hooks.progress)
            hooks.progress(position(), total);
    }
    if (writer && !writer->finish())
        throw writeFailed();
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > end
        && ::ftruncate(fd, archive_entry_size(entry)) != 0)
        throw writeFailed();
}

// The tar a tar.7z held, unpacked by the 7-Zip command into `work`, extracted into the folder.
ExtractionResult extractInnerTar(
    const QString& work, const QString& archivePath, const QString& folderPath, const ExtractionHooks& hooks)
{
    DirectoryEnumerator enumerator(work);
    const std::vector<DirectoryEntry> unpacked = enumerator.readAll();
    const QString inner = unpacked.size() == 1 ? work + u'/' + unpacked.front().fileName() : QString();
    if (inner.isEmpty() || !statAttributes(inner, false).isRegularFile())
        throw MyError(
            extractionText("“%1” could not be extracted: %2")
                .arg(extractionArchiveName(archivePath), extractionText("it holds no tar archive.")));
    // Named so that it is read as the tar it is, whatever the 7z called it.
    const QString tar = work + QStringLiteral("/inner.tar");
    if (inner != tar)
        FileRoutines::renameNoReplace(inner, tar);
    return extractArchiveInto(tar, folderPath, std::nullopt, std::nullopt, hooks);
}

// libarchive reads every backslash of a zip entry's name as a folder separator; the listing keeps
// it where the entry was not made on DOS or Windows. Gives back, for the names libarchive reads, the
// names the listing shows, in the archive's order.
class ZipNamesAsListed
{
public:
    explicit ZipNamesAsListed(const QString& archivePath)
    {
        try {
            const LibzipArchive zip(archivePath, LibzipAccessMode::read);
            for (const LibzipEntryInfo& info : zip.entryInfos()) {
                if (info.name.contains(u'\\'))
                    m_listed[encodedFileName(QString(info.name).replace(u'\\', u'/'))].append(
                        encodedFileName(info.name));
            }
        } catch (const std::exception&) {
            // A zip libzip cannot read keeps libarchive's names.
        }
    }
    QByteArray operator()(const QByteArray& read)
    {
        const auto listed = m_listed.find(read);
        return listed == m_listed.end() || listed->isEmpty() ? read : listed->takeFirst();
    }

private:
    QHash<QByteArray, QList<QByteArray>> m_listed;
};

enum class Placed { written, refused, special, failed };

// Places one entry, putting a failure to write it to the user (skip, retry, stop); a refusal of the
// confined folder counts as refused. `mayRetry` says whether the entry can still be read again.
Placed placeAsking(const std::function<Placed()>& place, const ExtractionHooks& hooks, const QString& entry,
    const QString& source, const std::function<bool()>& mayRetry)
{
    for (;;) {
        try {
            return place();
        } catch (const SystemError& error) {
            if (isConfinementRefusal(error))
                return Placed::refused;
            if (!hooks.entryFailed || error.kind() == SystemError::Kind::Cancelled)
                throw;
            const ItemFailureAnswer answer = hooks.entryFailed(entry, error);
            if (answer == ItemFailureAnswer::stop)
                throw SystemError::file(ECANCELED, source, false);
            if (answer == ItemFailureAnswer::skip)
                return Placed::failed;
            if (!mayRetry())
                throw;
        }
    }
}

// Copies one unpacked file into the folder under a hidden name that takes the entry's once complete.
void placeExtractedFile(const QString& source, ConfinedFolder& folder, const QByteArray& path,
    const FileAttributes& attributes, const ExtractionHooks& hooks)
{
    const FileDescriptor input(
        ::open(encodedFileName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input.isValid())
        throw SystemError::file(errno, source, false);
    checkFreeSpace(folder.path(), attributes.size);
    ConfinedFolder::PendingFile file = folder.createPendingFile(path);
    try {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            checkExtractionCancelled(hooks, source);
            const ssize_t count = readRetrying(input.get(), buffer.data(), buffer.size());
            if (count < 0)
                throw SystemError::file(errno, source, false);
            if (count == 0)
                break;
            if (!writeAll(file.fd.get(), buffer.data(), size_t(count)))
                throw SystemError::file(errno, folder.path() + u'/' + decodedFileName(path), true);
        }
        folder.placeFile(file, attributes.mode & 0777, attributes.modified);
    } catch (...) {
        folder.discardFile(file);
        throw;
    }
}

// Moves what the 7-Zip command unpacked in `work` (already checked: nothing in it leads outside) to
// the places `hooks.placeEntry` gives, confined to the folder. Links are checked again at their new
// place. The result's counts become those of the entries placed.
void placeExtractedEntries(
    const QString& work, const QString& folderPath, const ExtractionHooks& hooks, ExtractionResult& result)
{
    ConfinedFolder folder(folderPath);
    folder.setWritesInPlace(hooks.privateFolder);
    uint64_t placed = 0;
    std::vector<QByteArray> pending {QByteArray()};
    while (!pending.empty()) {
        const QByteArray relative = pending.back();
        pending.pop_back();
        DirectoryEnumerator enumerator(relative.isEmpty() ? work : work + u'/' + decodedFileName(relative));
        for (const DirectoryEntry& child : enumerator.readAll()) {
            checkExtractionCancelled(hooks, work);
            const QByteArray path = relative.isEmpty() ? child.name : relative + '/' + child.name;
            const QString source = work + u'/' + decodedFileName(path);
            const FileAttributes attributes = statAttributes(source, false);
            if (attributes.isDirectory())
                pending.push_back(path);
            std::optional<QByteArray> target = hooks.placeEntry(path);
            if (target)
                target = ConfinedFolder::confinedPath(*target);
            if (!target)
                continue;
            const auto place = [&]() -> Placed {
                if (attributes.isDirectory()) {
                    folder.makeFolder(*target, attributes.mode & 0777, attributes.modified);
                } else if (attributes.isSymbolicLink()) {
                    const QByteArray link = readSymbolicLinkAt(AT_FDCWD, encodedFileName(source));
                    if (!ConfinedFolder::linkStaysInside(*target, link))
                        return Placed::refused;
                    folder.makeSymbolicLink(*target, link, attributes.modified);
                } else if (attributes.isRegularFile()) {
                    placeExtractedFile(source, folder, *target, attributes, hooks);
                } else {
                    return Placed::special;
                }
                return Placed::written;
            };
            // The unpacked copy stays, so an entry can always be tried again.
            const std::optional<Placed> outcome
                = placeAsking(place, hooks, decodedFileName(path), work, [] { return true; });
            if (*outcome == Placed::refused)
                result.refusedEntries.append(decodedFileName(path));
            else if (*outcome == Placed::special)
                result.skippedSpecialEntries.append(decodedFileName(path));
            else if (*outcome == Placed::failed)
                result.failedEntries.append(decodedFileName(path));
            if (*outcome != Placed::written)
                continue;
            // Once placed, its unpacked copy goes: a whole archive never needs twice its room.
            if (attributes.isRegularFile())
                ::unlink(encodedFileName(source).constData());
            ++placed;
        }
    }
    folder.finishFolders();
    result.writtenItems = placed;
}

} // namespace

std::function<std::optional<QByteArray>(const QByteArray&)> placeSelectedEntries(
    const QList<QByteArray>& selected)
{
    return [selected](const QByteArray& path) -> std::optional<QByteArray> {
        for (qsizetype index = 0; index < selected.size(); ++index) {
            const QByteArray& chosen = selected[index];
            if (path != chosen && !path.startsWith(chosen + '/'))
                continue;
            const QByteArray name = chosen.mid(chosen.lastIndexOf('/') + 1);
            return QByteArray::number(index) + '/' + name + path.mid(chosen.size());
        }
        return std::nullopt;
    };
}

MyError damagedEntryError(const QString& archiveName, const QString& entryPath)
{
    return MyError(extractionText("“%1” could not be extracted: the item “%2” is damaged.")
                       .arg(archiveName, displayedFileName(entryPath)));
}

MyError missingEntryError(const QString& archiveName, const QString& entryPath)
{
    return MyError(extractionText("“%1” could not be extracted: it holds no item “%2”.")
                       .arg(archiveName, displayedFileName(entryPath)));
}

bool isConfinementRefusal(const SystemError& error)
{
    const int code = error.posixCode();
    return code == ELOOP || code == ENOTDIR || code == EXDEV || code == EEXIST;
}

void checkFreeSpace(const QString& folder, uint64_t bytes)
{
    struct statvfs info;
    if (::statvfs(encodedFileName(folder).constData(), &info) != 0)
        return;
    const uint64_t available = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    // Room is kept for the folders' own records and whatever else writes there meanwhile.
    constexpr uint64_t reserve = 1 << 20;
    if (bytes > available || available - bytes < reserve)
        throw SystemError::file(ENOSPC, folder, true);
}

ExtractionResult extractArchiveInto(const QString& archivePath, const QString& folderPath,
    const std::optional<QByteArray>& bareStreamName, const std::optional<QString>& password,
    const ExtractionHooks& hooks)
{
    // A large 7z that packs well is unpacked by the 7-Zip command on several threads, straight into
    // the private folder. The command ends its run at the first entry it cannot write, so then the
    // folder is emptied and the entries go again one by one, each failure asked about.
    // Its headers are read once for both choices.
    const std::optional<SevenZipCommand::Headers> sevenZipHeaders
        = bareStreamName ? std::nullopt : SevenZipCommand::readHeaders(archivePath);
    if (sevenZipHeaders && hooks.privateFolder && !hooks.placeEntry
        && ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()) != ArchiveFormat::tar7z
        && SevenZipCommand::unpacksSooner(*sevenZipHeaders)) {
        try {
            return SevenZipCommand::extractAll(archivePath, folderPath, password,
                extractionArchiveName(archivePath), hooks, &*sevenZipHeaders);
        } catch (const SomeArchiveError& error) {
            if (error.which == SomeArchiveError::cancelledOperation)
                throw SystemError::file(ECANCELED, archivePath, false);
            writeDiagnostic(QStringLiteral("FileOperation.extractArchive: ") + archivePath
                + QStringLiteral(": the 7-Zip command failed: ") + error.text());
        } catch (const SystemError& error) {
            if (error.kind() == SystemError::Kind::Cancelled)
                throw;
        } catch (const ArchivePasswordError&) {
            throw;
        } catch (const MyError& error) {
            writeDiagnostic(QStringLiteral("FileOperation.extractArchive: ") + archivePath
                + QStringLiteral(": the 7-Zip command failed: ") + error.text());
        }
        DirectoryEnumerator enumerator(folderPath);
        for (const DirectoryEntry& child : enumerator.readAll())
            FileRoutines::removeTree(folderPath + u'/' + child.fileName(), hooks.isCancelled);
    }
    // libarchive reads neither encrypted 7z names nor encrypted 7z contents: the 7-Zip command does.
    if (sevenZipHeaders && !sevenZipHeaders->readable) {
        try {
            const bool tarInside
                = ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()) == ArchiveFormat::tar7z;
            if (!tarInside && !hooks.placeEntry && !hooks.entryFailed)
                return SevenZipCommand::extractAll(
                    archivePath, folderPath, password, extractionArchiveName(archivePath), hooks);
            // Unpacked whole into a private folder beside the destination first (7-Zip ends its run
            // at the first entry it cannot write); the entries, the chosen ones, or the entries of
            // the tar inside, go on from there, each failure asked about.
            const PrivateFolder work = PrivateFolder::beside(folderPath);
            ExtractionHooks unpacking = hooks;
            unpacking.placeEntry = {};
            ExtractionResult result = SevenZipCommand::extractAll(
                archivePath, work.path(), password, extractionArchiveName(archivePath), unpacking);
            if (tarInside)
                return extractInnerTar(work.path(), archivePath, folderPath, hooks);
            ExtractionHooks placing = hooks;
            if (!placing.placeEntry)
                placing.placeEntry = [](const QByteArray& path) { return std::optional<QByteArray>(path); };
            placeExtractedEntries(work.path(), folderPath, placing, result);
            return result;
        } catch (const SomeArchiveError& error) {
            if (error.which != SomeArchiveError::cancelledOperation)
                throw;
            throw SystemError::file(ECANCELED, archivePath, false);
        }
    }
    // Into a private folder, which takes its place only once complete, a gzip file is inflated and
    // checked on a thread of its own while this one writes; it outlives the reader that reads it.
    std::unique_ptr<GzipInflatingSource> inflater;
    FileDescriptor file;
    if (hooks.privateFolder) {
        file = FileDescriptor(openRegularFile(archivePath, true));
        if (!file.isValid())
            throw SystemError::file(errno, archivePath, false);
        if (GzipInflatingSource::startsGzip(file.get()))
            inflater = std::make_unique<GzipInflatingSource>(std::move(file));
    }
    const auto damaged = [&] {
        if (bareStreamName)
            return damagedEntryError(extractionArchiveName(archivePath), decodedFileName(*bareStreamName));
        return MyError(
            extractionText("“%1” could not be extracted: %2")
                .arg(extractionArchiveName(archivePath), extractionText("the archive is damaged.")));
    };
    const LibarchiveReader reader = newLibarchiveReader(bareStreamName.has_value(), password);
    archive* a = reader.get();
    const uint64_t total = statAttributes(archivePath).size;
    if ((inflater ? inflater->openArchive(a)
                  : openLibarchiveArchive(a, archivePath,
                      ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()), std::move(file)))
        != ARCHIVE_OK) {
        // A small stream fails its check before the reader has seen any of it.
        if (inflater && inflater->isDamaged())
            throw damaged();
        throwReadFailure(a, archivePath);
    }
    const ReadPosition position = [a, &inflater] {
        return inflater ? inflater->compressedBytesRead()
                        : uint64_t(std::max<la_int64_t>(archive_filter_bytes(a, -1), 0));
    };

    // Elsewhere checked before anything is written, so that no damaged file is left under its name.
    if (!inflater && archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP
        && !gzipMembersPassTheirChecks(archivePath, hooks))
        throw damaged();
    ConfinedFolder folder(folderPath);
    folder.setWritesInPlace(hooks.privateFolder);
    ExtractionResult result;
    // Names in an old code page become the names the listing shows.
    EntryNameDecoder decoded(
        archivePath, ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()), password);
    std::optional<ZipNamesAsListed> zipNames;
    if (!bareStreamName
        && ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()) == ArchiveFormat::zip)
        zipNames.emplace(archivePath);
    for (;;) {
        checkExtractionCancelled(hooks, archivePath);
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY)
            continue;
        if (status < ARCHIVE_WARN)
            throwReadFailure(a, archivePath);
        QByteArray entryPath = bareStreamName
            ? *bareStreamName
            : decoded(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
        if (zipNames)
            entryPath = (*zipNames)(entryPath);
        if (archive_entry_is_encrypted(entry)
            && (archive_format(a) == ARCHIVE_FORMAT_RAR || archive_format(a) == ARCHIVE_FORMAT_RAR_V5))
            throw MyError(
                extractionText("“%1” could not be extracted: %2")
                    .arg(extractionArchiveName(archivePath),
                        extractionText("it is encrypted, and encrypted RAR archives cannot be read here.")));
        if (archive_entry_is_encrypted(entry) && !password)
            throwPasswordFailure(archivePath, false);
        std::optional<QByteArray> path = ConfinedFolder::confinedPath(entryPath);
        if (!path) {
            if (!ConfinedFolder::namesFolderItself(entryPath))
                result.refusedEntries.append(decodedFileName(entryPath));
            continue;
        }
        if (hooks.placeEntry) {
            const std::optional<QByteArray> placed = hooks.placeEntry(*path);
            if (!placed)
                continue;
            path = ConfinedFolder::confinedPath(*placed);
            if (!path) {
                if (!ConfinedFolder::namesFolderItself(*placed))
                    result.refusedEntries.append(decodedFileName(entryPath));
                continue;
            }
        }
        const char* hardLink = archive_entry_hardlink(entry);
        bool dataRead = false;
        const auto place = [&]() -> Placed {
            if (hardLink) {
                auto existing
                    = ConfinedFolder::confinedPath(decoded(hardLink, archive_entry_hardlink_utf8(entry)));
                if (existing && hooks.placeEntry)
                    existing = hooks.placeEntry(*existing);
                if (!existing)
                    return Placed::refused;
                folder.makeHardLink(*path, *existing);
                return Placed::written;
            }
            switch (archive_entry_filetype(entry)) {
            case AE_IFDIR:
                folder.makeFolder(*path, archive_entry_perm(entry) ? archive_entry_perm(entry) : 0755,
                    entryModified(entry));
                return Placed::written;
            case AE_IFLNK: {
                const QByteArray target
                    = decoded(archive_entry_symlink(entry), archive_entry_symlink_utf8(entry));
                if (!ConfinedFolder::linkStaysInside(*path, target))
                    return Placed::refused;
                folder.makeSymbolicLink(*path, target, entryModified(entry));
                return Placed::written;
            }
            case AE_IFREG:
                writeEntryData(a, entry, folder, *path, entryPath, archivePath, total, position, hooks,
                    !inflater, dataRead);
                return Placed::written;
            default:
                // Device nodes, pipes and sockets from an archive are never made.
                return Placed::special;
            }
        };
        // Retried only while none of the entry was read.
        const std::optional<Placed> placed
            = placeAsking(place, hooks, decodedFileName(entryPath), archivePath, [&] { return !dataRead; });
        if (*placed == Placed::refused)
            result.refusedEntries.append(decodedFileName(entryPath));
        else if (*placed == Placed::special)
            result.skippedSpecialEntries.append(decodedFileName(entryPath));
        else if (*placed == Placed::failed)
            result.failedEntries.append(decodedFileName(entryPath));
        if (*placed != Placed::written)
            continue;
        ++result.writtenItems;
        if (hooks.progress)
            hooks.progress(position(), total);
    }
    folder.finishFolders();
    // The members' checks come with their ends, after the tar's last entry has been read.
    if (inflater && !inflater->finish())
        throw damaged();
    return result;
}
