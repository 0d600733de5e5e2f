/*
 * Works out the folder that archive entry names are relative to, the destination and format of a
 * new archive, and the names of items added to an existing one. The path functions take URLs apart
 * into components and never open a file. Adding items first collects the names the archive holds,
 * then picks free names beside them, and only then hands the finished list to writeChangedArchive,
 * which writes to a separate path. No state is kept between calls.
 */
#include "operations/ArchiveCreation.h"

#include "archives/ArchiveErrors.h"
#include "archives/SomeArchive.h"
#include "model/files/CopyNames.h"
#include "model/utilities/MyError.h"
#include "operations/OperationErrors.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

namespace {

// Cleaning first resolves "." and ".." and doubled slashes, and skipping empty parts drops the
// piece before the leading slash: "/home//u/" gives [home, u], and the root gives an empty list,
// which callers must check for.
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

// A lone file needs no tar container, so each tar format maps to its bare compression; nothing
// means the chosen format stays as it is.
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

// The entry path below `prefix` for each item: its path below `base`, or for an item outside it its
// own name; a name the archive or an earlier item has takes the next copy name (a file keeps its
// extension).
QList<ArchiveAddition> additionsBesideExisting(
    const QList<QString>& items, const QString& base, const QString& prefix, QSet<QString> taken)
{
    const QString cleanBase = QDir::cleanPath(base);
    // The trailing slash makes the match stop at a component border: base "/a/b" must not claim
    // "/a/bc". The root already ends in one.
    const QString basePrefix = cleanBase == u"/" ? cleanBase : cleanBase + u'/';
    QList<ArchiveAddition> additions;
    for (const QString& item : items) {
        const QString clean = QDir::cleanPath(item);
        const QString relative = clean.startsWith(basePrefix) && clean.size() > basePrefix.size()
            ? clean.mid(basePrefix.size())
            : QFileInfo(clean).fileName();
        // For "docs/a.txt" the folder is "docs/" and the stem "a.txt"; without a slash the index
        // is -1, so the folder is just the prefix and the stem the whole name.
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString folder = prefix + relative.left(slash + 1);
        QString stem = relative.mid(slash + 1);
        QString extension;
        const qsizetype dot = stem.lastIndexOf(u'.');
        // A folder keeps its dots in the stem, so a copy of "v1.2" is numbered after the full
        // name.
        if (dot > 0 && !QFileInfo(clean).isDir()) {
            extension = stem.mid(dot);
            stem = stem.left(dot);
        }
        QString name = folder + stem + extension;
        while (taken.contains(name)) {
            stem = copyNameWithNumber(true, stem);
            name = folder + stem + extension;
        }
        // Recording the name here is what keeps two items of the same call apart, for example two
        // outside `base` that share a file name.
        taken.insert(name);
        additions.append({clean, name});
    }
    return additions;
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
        // Keeps the leading components both lists share: [home, u] and [home, u, docs] share 2,
        // giving "/home/u". With none shared the result is the root.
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
        // The returned format can differ from the one passed in, so the caller must write with the
        // returned one. "notes.txt" as tarGz becomes gz and keeps its full name as the base; as
        // zip the base is "notes".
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

QStringList writeArchiveWithAddedItems(const QList<QString>& items, const QString& base,
    const QString& archivePath, const QString& pathInside, const QString& updatedPath,
    const CompressionHooks& hooks)
{
    const ArchiveFormat format
        = ArchiveFormats::fromFileName(QFileInfo(archivePath).fileName()).value_or(ArchiveFormat::zip);
    if (ArchiveFormats::isReadOnly(format))
        throw MyError(operationText("Items cannot be added to “%1”.").arg(QFileInfo(archivePath).fileName()));
    QString prefix;
    // Both "" and "/" mean the top level and leave the prefix empty; any other folder must reduce
    // to a plain path.
    if (!pathInside.isEmpty() && pathInside != u"/") {
        const std::optional<QByteArray> folder = plainEntryPath(pathInside);
        if (!folder)
            throw MyError(operationText("“%1” is not a valid item path in an archive.").arg(pathInside));
        prefix = decodedFileName(*folder) + u'/';
    }
    QSet<QString> taken;
    {
        SomeArchive archive(localFileURL(archivePath), ArchiveAccessMode::read, std::nullopt, {});
        for (const SomeArchiveEntry& entry : archive.entries()) {
            // Names pass through the same two conversions as the prefix, so they compare in one
            // form. Entries without a plain path cannot collide and are left out.
            if (const std::optional<QByteArray> name = plainEntryPath(entry.path))
                taken.insert(decodedFileName(*name));
        }
    }
    const QList<ArchiveAddition> additions = additionsBesideExisting(items, base, prefix, taken);
    writeChangedArchive(archivePath, updatedPath, additions, {}, std::nullopt, hooks);
    QStringList names;
    for (const ArchiveAddition& addition : additions)
        names.append(addition.entryPath);
    return names;
}
