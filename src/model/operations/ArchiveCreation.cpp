/*
 * Decides names before an archive is written: where a new archive goes, and under which entry path
 * an item is added to an existing one. Paths are cleaned and split into components first, so
 * trailing slashes and dots do not count. The addition planner reads the archive's entries into a
 * table, then works through a queue of items that grows when a folder is merged. Its result is a
 * plan of additions, replacements and skipped items; it writes nothing to the archive itself.
 */
#include "model/operations/ArchiveCreation.h"

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/SomeArchive.h"
#include "model/files/CopyNames.h"
#include "model/operations/OperationErrors.h"
#include "model/utilities/MyError.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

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

// Tar formats whose compression also works on a lone file map to that bare stream. A result of
// none means the chosen format is kept, as for zip.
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

// The next copy name of `name` (a file keeps its extension) that `taken` does not hold.
QString freeCopyName(const QString& name, bool folder, const QSet<QString>& taken)
{
    // Without a slash lastIndexOf gives -1, so the parent is empty and the stem is the whole name.
    // Just the last component is renumbered.
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString parent = name.left(slash + 1);
    QString stem = name.mid(slash + 1);
    QString extension;
    const qsizetype dot = stem.lastIndexOf(u'.');
    if (dot > 0 && !folder) {
        extension = stem.mid(dot);
        stem = stem.left(dot);
    }
    QString candidate = name;
    // Each round hands the previous stem back, so the number moves on until a candidate is free.
    // The loop does not run at all when the name itself is not taken.
    while (taken.contains(candidate)) {
        // Names in an archive are extracted later onto file systems that hold 255 bytes.
        stem = copyNameWithNumber(true, stem, extension, 255);
        candidate = parent + stem + extension;
    }
    return candidate;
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
        // The first URL sets the starting value; later ones can shorten it but not lengthen it.
        // /a/b/x and /a/c/y give a/b, then a, so the result is /a.
        if (!common) {
            common = parent;
            continue;
        }
        qsizetype shared = 0;
        while (shared < common->size() && shared < parent.size() && (*common)[shared] == parent[shared])
            ++shared;
        *common = common->mid(0, shared);
    }
    // No shared component leaves an empty list, which joins to the root folder /.
    return localFileURL(u'/' + common->join(u'/'));
}

CompressionTarget compressionTarget(const QList<QUrl>& items, bool singleIsFolder, const QUrl& shownFolder,
    ArchiveFormat format, const QString& severalName)
{
    QString base;
    if (items.size() == 1) {
        const QString name = lastComponentOf(items.first());
        // The file notes.txt as tarGz becomes a gz stream with the full name as its base; as a zip
        // it is based on notes.
        const std::optional<ArchiveFormat> stream
            = singleIsFolder ? std::nullopt : singleStreamFormat(format);
        if (stream) {
            format = *stream;
            base = name;
        } else {
            base = withoutExtension(name);
        }
    } else {
        base = severalName.isEmpty() ? lastComponentOf(shownFolder) : severalName;
    }
    // The root folder has no name to give.
    if (base.isEmpty())
        base = QStringLiteral("Archive");
    const QString folder = QDir::cleanPath(localFilePath(shownFolder));
    const QString path
        = (folder == u"/" ? folder : folder + u'/') + base + u'.' + ArchiveFormats::fileExtension(format);
    return {localFileURL(path), format};
}

ArchiveAdditionPlan planArchiveAdditions(const QList<QString>& items, const QString& base,
    const QString& archivePath, const QString& pathInside, const ArchiveConflictQuestion& question,
    const std::optional<QString>& password)
{
    // A file name that matches no format is handled as zip from here on.
    const ArchiveFormat format
        = ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()).value_or(ArchiveFormat::zip);
    if (ArchiveFormats::isReadOnly(format))
        throw MyError(operationText("Items cannot be added to “%1”.").arg(QFileInfo(archivePath).fileName()));
    QString prefix;
    if (!pathInside.isEmpty() && pathInside != u"/") {
        const std::optional<QByteArray> folder = plainEntryPath(pathInside);
        if (!folder)
            throw MyError(operationText("“%1” is not a valid item path in an archive.").arg(pathInside));
        prefix = decodedFileName(*folder) + u'/';
    }
    // The archive's entries by their plain path; folders the entries lie in count as taken too.
    QHash<QString, SomeArchiveEntry> existing;
    {
        // The inner block lets go of the archive as soon as its entries are in the table.
        SomeArchive archive(localFileURL(archivePath), ArchiveAccessMode::read, password, {});
        const QList<SomeArchiveEntry> entries = archive.entries();
        // Names that cannot be read cannot be compared: an addition could replace an entry unasked.
        if (entries.isEmpty() && archive.hasEncryptedEntries)
            throw ArchivePasswordError(
                operationText("“%1” is protected by a password.").arg(QFileInfo(archivePath).fileName()),
                false);
        for (const SomeArchiveEntry& entry : entries) {
            const std::optional<QByteArray> plain = plainEntryPath(entry.path);
            if (!plain)
                continue;
            const QString name = decodedFileName(*plain);
            existing.insert(name, entry);
            // An archive may hold a/b/c.txt with no entries for a or a/b. Both are added as
            // directories here, so an item named a meets a conflict instead of sitting beside
            // them.
            for (qsizetype slash = name.indexOf(u'/'); slash > 0; slash = name.indexOf(u'/', slash + 1)) {
                if (!existing.contains(name.left(slash))) {
                    SomeArchiveEntry folder;
                    folder.path = name.left(slash) + u'/';
                    folder.type = ArchiveEntryType::directory;
                    existing.insert(name.left(slash), folder);
                }
            }
        }
    }
    const QString cleanBase = QDir::cleanPath(base);
    // The slash keeps /home/ab from counting as below /home/a.
    const QString basePrefix = cleanBase == u"/" ? cleanBase : cleanBase + u'/';
    QList<QPair<QString, QString>> queue;
    for (const QString& item : items) {
        const QString clean = QDir::cleanPath(item);
        // Never a name that climbs: an item outside the base takes its own name.
        const QString relative = clean.startsWith(basePrefix) && clean.size() > basePrefix.size()
            ? clean.mid(basePrefix.size())
            : QFileInfo(clean).fileName();
        queue.append({clean, prefix + relative});
    }
    ArchiveAdditionPlan plan;
    QSet<QString> taken;
    for (const QString& name : existing.keys())
        taken.insert(name);
    // Names already given up to a Replace answer. A second item with the same name is no conflict
    // with the old entry any more and takes a copy name instead.
    QSet<QString> replaced;
    for (qsizetype index = 0; index < queue.size(); ++index) {
        // Copied, not referenced: the merge case appends to the queue, which may move its storage
        // while these names are in use.
        const auto [source, name] = queue[index];
        const FileAttributes attributes = statAttributes(source);
        const bool folder = attributes.isDirectory();
        const auto entryThere = existing.constFind(name);
        const bool inArchive = entryThere != existing.cend() && !replaced.contains(name);
        // A free name passes through freeCopyName unchanged, so new items and clashes among the
        // items share this path.
        if (!inArchive || !question) {
            const QString free = freeCopyName(name, folder, taken);
            taken.insert(free);
            plan.additions.append({source, free});
            continue;
        }
        const bool folderThere
            = entryThere->type != ArchiveEntryType::file && entryThere->type != ArchiveEntryType::symlink;
        ArchiveNameConflict answer = question(source, *entryThere, folder);
        // Only a folder merges, and only into a folder.
        if (answer == ArchiveNameConflict::merge && !(folder && folderThere))
            answer = ArchiveNameConflict::keepBoth;
        switch (answer) {
        case ArchiveNameConflict::stop:
            throw SystemError::file(ECANCELED, archivePath, true);
        case ArchiveNameConflict::skip:
            plan.skipped.append(source);
            break;
        case ArchiveNameConflict::keepBoth: {
            const QString free = freeCopyName(name, folder, taken);
            taken.insert(free);
            plan.additions.append({source, free});
            break;
        }
        case ArchiveNameConflict::replace:
            replaced.insert(name);
            plan.replaced.append(name);
            plan.additions.append({source, name});
            break;
        case ArchiveNameConflict::merge: {
            // By the names' own bytes: a child whose name is not UTF-8 is added as itself.
            QStringList children;
            try {
                for (const DirectoryEntry& entry : DirectoryEnumerator(source).readAll())
                    children.append(entry.fileName());
            } catch (const SystemError&) {
                // A folder that cannot be read adds nothing of its own.
            }
            // Sorted, so that questions and additions come in the same order whatever the
            // directory returns.
            std::sort(children.begin(), children.end());
            // The merged folder gets no addition of its own. Its children join the end of the
            // queue and are settled like the items themselves, so a merge can lead to further
            // questions deeper down.
            for (const QString& child : std::as_const(children))
                queue.append({source + u'/' + child, name + u'/' + child});
            break;
        }
        }
    }
    return plan;
}
