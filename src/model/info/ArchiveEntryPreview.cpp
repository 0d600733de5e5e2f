/*
 * Extracts a single archive entry into its own temporary folder so that it can be previewed, and
 * reports the entry's date and sizes. A plain subject is made from the archive item, and its type,
 * size and names decide whether it qualifies. Extraction then clears the copy's place, lists the
 * archive to find the entry, checks the size again from that listing and writes the file.
 * Cancellation leaves as an exception, while a failed write is marked in the result.
 */
#include "model/info/ArchiveEntryPreview.h"

#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveItem.h"
#include "model/archives/SomeArchive.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveEntryPreview {

namespace {

// Opens the folder `name` inside `parent` (or the absolute `name`), making it owner-only when
// missing; a link or anything but a folder there is refused.
FileDescriptor openOwnFolder(int parent, const QByteArray& name, const QString& shownPath)
{
    // An entry that already exists is no error here; the open below decides whether it is a
    // folder.
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError::file(errno, shownPath, true);
    FileDescriptor folder(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // With these flags a link can be reported as ENOTDIR, so that code is turned into ELOOP, the
    // one for a refused link. A plain file in the folder's place gets the same code.
    if (!folder.isValid())
        throw SystemError::file(errno == ENOTDIR ? ELOOP : errno, shownPath, true);
    return folder;
}

// A path that cannot be confined becomes an empty string, which extract() takes as having nothing
// to compare.
QString cleanedPath(const QString& path)
{
    const std::optional<QByteArray> plain = ConfinedFolder::confinedPath(path.toUtf8());
    return plain ? QString::fromUtf8(*plain) : QString();
}

} // namespace

EntrySubject EntrySubject::of(const ArchiveItem& item)
{
    EntrySubject entry;
    entry.path = item.path;
    entry.fileName = item.fileName;
    entry.archiveUrl = item.archiveUrl;
    entry.tmpDirUrl = item.tmpDirUrl;
    entry.id = item.id();
    entry.mimeType = item.contentType.preferredMimeType();
    entry.isDirectory = item.isDirectory;
    entry.originalSize = item.originalSize;
    return entry;
}

// The name must be a single path component: "a/b" and ".." would lead elsewhere, and a NUL would
// cut the path short in system calls.
bool isAcceptableName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(QChar(0));
}

// "image/png" passes by its prefix and "application/pdf" by the exact list; "application/zip" and
// an empty type match neither.
bool isPreviewableType(const QString& mimeType)
{
    static const QStringList prefixes {QStringLiteral("image/"), QStringLiteral("video/"),
        QStringLiteral("audio/"), QStringLiteral("text/"),
        QStringLiteral("application/vnd.openxmlformats-officedocument."),
        QStringLiteral("application/vnd.oasis.opendocument.")};
    static const QStringList exact {QStringLiteral("application/pdf"), QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"), QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.ms-excel"), QStringLiteral("application/json"),
        QStringLiteral("application/xml")};
    if (exact.contains(mimeType))
        return true;
    return std::any_of(
        prefixes.begin(), prefixes.end(), [&](const QString& p) { return mimeType.startsWith(p); });
}

// A negative size is refused, zero and the cap itself are accepted. extract() asks again with the
// size from the archive's listing.
bool extractsForPreview(const EntrySubject& entry)
{
    return !entry.isDirectory && entry.tmpDirUrl && isPreviewableType(entry.mimeType)
        && entry.originalSize >= 0 && entry.originalSize <= sizeCap && copyPath(entry).has_value();
}

// Folder "/tmp/x/", id "7" and file name "a.png" give "/tmp/x/7/a.png". The id level keeps entries
// with equal file names but different ids apart.
std::optional<QString> copyPath(const EntrySubject& entry)
{
    if (!entry.tmpDirUrl || !entry.tmpDirUrl->isLocalFile() || !isAcceptableName(entry.fileName)
        || !isAcceptableName(entry.id))
        return std::nullopt;
    QString folder = localFilePath(*entry.tmpDirUrl);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return std::nullopt;
    return folder + u'/' + entry.id + u'/' + entry.fileName;
}

// Makes at most two folder levels, so the parent of the temporary folder must exist. The second is
// opened relative to the first one's descriptor, and the earlier copy is checked and removed
// relative to the second's.
void prepareCopyFolder(const QString& copy)
{
    const QFileInfo info(copy);
    const QString entryFolder = info.path();
    const QString temporaryFolder = QFileInfo(entryFolder).path();
    const FileDescriptor top = openOwnFolder(AT_FDCWD, encodedFileName(temporaryFolder), temporaryFolder);
    const FileDescriptor own
        = openOwnFolder(top.get(), encodedFileName(QFileInfo(entryFolder).fileName()), entryFolder);
    const QByteArray name = encodedFileName(info.fileName());
    struct stat status
    {
    };
    if (::fstatat(own.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        throw SystemError::file(errno, copy, true);
    }
    // Only an earlier copy goes: a link or a folder planted there is never followed or removed.
    if (!S_ISREG(status.st_mode))
        throw SystemError::file(EEXIST, copy, true);
    // ENOENT means the copy went between the check and the removal, which is the wanted state
    // anyway.
    if (::unlinkat(own.get(), name.constData(), 0) != 0 && errno != ENOENT)
        throw SystemError::file(errno, copy, true);
}

// An unusable copy path or an entry not found gives an empty result. An entry that does not
// qualify gives facts alone, and a failed write gives facts with `failed` set. Errors from
// preparing the folder or listing the archive pass to the caller. `cancelled` may be null, meaning
// the work cannot be stopped.
Extraction extract(
    const EntrySubject& entry, const std::optional<QString>& password, const std::atomic_bool* cancelled)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    Extraction result;
    const std::optional<QString> copy = copyPath(entry);
    if (!copy)
        return result;
    prepareCopyFolder(*copy);
    if (isCancelled())
        throw SystemError::file(ECANCELED, *copy, true);

    QList<SomeArchiveEntry> entries;
    {
        // The scope closes this archive before the extraction below opens it again.
        SomeArchive archive(entry.archiveUrl, ArchiveAccessMode::read, password, entry.archiveUrl);
        entries = archive.entries();
        archive.estimateCompressedSizes(entries);
    }
    const QString wanted = cleanedPath(entry.path);
    const SomeArchiveEntry* found = nullptr;
    for (const SomeArchiveEntry& candidate : std::as_const(entries)) {
        // Archives may store a folder with a trailing slash, so "docs" also matches "docs/".
        if (candidate.path == entry.path || candidate.path == entry.path + u'/') {
            found = &candidate;
            break;
        }
    }
    // Cleaned paths are compared only after the exact search failed, so a literal match wins.
    // `found` points into `entries`, which must stay unchanged from here on.
    if (!found && !wanted.isEmpty()) {
        for (const SomeArchiveEntry& candidate : std::as_const(entries)) {
            if (cleanedPath(candidate.path) == wanted) {
                found = &candidate;
                break;
            }
        }
    }
    if (!found)
        return result;
    // A size above INT64_MAX would turn negative in the conversion, so it is held at that maximum.
    const auto clamp = [](uint64_t value) { return qint64(std::min<uint64_t>(value, uint64_t(INT64_MAX))); };
    result.facts
        = EntryFacts {found->modificationDate, clamp(found->uncompressedSize), clamp(found->compressedSize)};

    EntrySubject fresh = entry;
    fresh.originalSize = result.facts->uncompressedSize;
    if (found->type != ArchiveEntryType::file || !extractsForPreview(fresh))
        return result;

    // Into the entry's own folder, under its name, through the archive's confined writer. The read
    // stops as soon as the entry is written rather than running on to the archive's end.
    bool written = false;
    ExtractionHooks hooks;
    // Stops the extraction for two reasons: the caller's cancellation, or the copy having
    // appeared. The handlers below tell them apart.
    hooks.isCancelled = [&] { return written || isCancelled(); };
    hooks.progress = [&](uint64_t, uint64_t) { written = written || statAttributesIfAny(*copy, false); };
    try {
        SomeArchive::extract(found->path, entry.archiveUrl, localFileURL(*copy), password, hooks);
    } catch (const SystemError& error) {
        if (isCancelled())
            throw;
        // ECANCELED after the copy appeared is the stop asked for by the hook, so it counts as
        // success.
        if (!(written && error.posixCode() == ECANCELED))
            result.failed = true;
    } catch (const std::exception&) {
        if (isCancelled())
            throw SystemError::file(ECANCELED, *copy, true);
        result.failed = true;
    }
    // Catches a cancellation that came too late for the extraction to notice, so no result is
    // returned for cancelled work.
    if (isCancelled())
        throw SystemError::file(ECANCELED, *copy, true);
    if (result.failed)
        return result;
    struct stat status
    {
    };
    // The copy is named only if a regular file is really there; otherwise the result holds facts
    // without a copy.
    if (::lstat(encodedFileName(*copy).constData(), &status) == 0 && S_ISREG(status.st_mode))
        result.copy = *copy;
    return result;
}

} // namespace ArchiveEntryPreview
