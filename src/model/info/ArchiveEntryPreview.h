#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>

struct ArchiveItem;

// The copy of one archive entry that the info panel previews. The entry's name comes from the
// archive, a stranger: the copy lives only in the entry's own folder (the archive's temporary folder,
// then a folder named by the entry's hash), a name that could lead elsewhere is refused, and only a
// regular file is ever removed there.
namespace ArchiveEntryPreview {

// Entries larger than this are not extracted for a preview: they show their kind's icon.
inline constexpr qint64 sizeCap = qint64(512) << 20;

// What of an entry the work needs, copied on the interface thread.
struct EntrySubject
{
    QString path;
    QString fileName;
    QUrl archiveUrl;
    std::optional<QUrl> tmpDirUrl;
    QString id;
    QString mimeType;
    bool isDirectory = false;
    qint64 originalSize = 0;

    static EntrySubject of(const ArchiveItem& item);
};

// A name that may stand as the last part of a path: not empty, ".", "..", and without "/" or NUL.
// Pure.
bool isAcceptableName(const QString& name);

// Whether the panel can show more of an entry of this MIME type than its icon (pictures, PDFs,
// films, sounds, texts and the document types the panel previews live). Pure.
bool isPreviewableType(const QString& mimeType);

// Whether the entry is extracted for its preview: a file of a previewable type, not larger than the
// cap, with an acceptable name and a temporary folder. Pure.
bool extractsForPreview(const EntrySubject& entry);

// The copy's path: <temporary folder>/<entry hash>/<name>; none without a temporary folder or for a
// refused name or hash. Pure.
std::optional<QString> copyPath(const EntrySubject& entry);

// Makes the entry's folder (and the temporary folder) where missing, owner-only, refusing a link or
// anything but a folder on the way; then removes an earlier copy there when it is a regular file,
// without following a link. Throws SystemError when the place cannot be used. Blocks.
void prepareCopyFolder(const QString& copy);

// The entry as the archive holds it now.
struct EntryFacts
{
    std::optional<QDateTime> modificationDate;
    qint64 uncompressedSize = 0;
    qint64 compressedSize = 0;
};

struct Extraction
{
    // None when the archive no longer holds the entry (under its path or with a trailing "/").
    std::optional<EntryFacts> facts;
    // The written copy; none when nothing was extracted.
    std::optional<QString> copy;
    // The extraction itself failed after the entry was read (the facts stay good).
    bool failed = false;
};

// Opens the archive (with `password` when there is one), reads the entry afresh and, when it still
// qualifies, writes it to its copy path through the archive's confined extraction (a file that
// holds more than it declares stops it). Cancellation is asked between blocks. Throws the archive's
// or file system's error while the entry is looked up, ECANCELED when cancelled; a failure of the
// write itself sets `failed`. Blocks: never on the interface thread.
Extraction extract(
    const EntrySubject& entry, const std::optional<QString>& password, const std::atomic_bool* cancelled);

} // namespace ArchiveEntryPreview
