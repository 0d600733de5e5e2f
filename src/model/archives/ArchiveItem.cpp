/*
 * Turns the entries read from an archive into items for display, each with its name, kind, icon,
 * sizes and sort key. Each constructor sets the path first and derives the rest from it, and
 * setKind asks an ArchiveItemKinds cache for the type, description and icon, which archiveItemsOf
 * shares across a whole archive. Other functions build on a finished item: id() hashes its path,
 * tmpFileUrl() builds a location from that id, and archiveItemDescendants walks the children.
 */
#include "model/archives/ArchiveItem.h"

#include "model/utilities/NameCollation.h"
#include "model/utilities/StableHash.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"

#include <QCoreApplication>

namespace {

// Looks the text up in the "ArchiveItem" translation context; Qt returns the source text itself
// when there is no translation.
QString itemText(const char* source)
{
    return QCoreApplication::translate("ArchiveItem", source);
}

// The last non-empty piece of `text` between `separator`s; empty when there is none.
QString lastPiece(const QString& text, char16_t separator = u'/')
{
    // Trailing separators are skipped first, so a folder path works like a file path: "a/b//"
    // gives "b".
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == separator)
        --end;
    if (end == 0)
        return QString();
    const qsizetype start = text.lastIndexOf(separator, end - 1) + 1;
    return text.mid(start, end - start);
}

// Raises the first character alone and keeps the rest, so capitals later in a description survive.
QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QStringList iconNamesOf(const UniformType& type, bool isDirectory)
{
    // Must come before the folder test: an application is a directory here as well and would
    // otherwise get the folder icon.
    if (type == UniformType::application())
        return {QStringLiteral("application-x-executable"), QStringLiteral("unknown")};
    if (isDirectory)
        return ThemeIcons::namesForMimeType(QStringLiteral("inode/directory"));
    return ThemeIcons::namesForMimeType(type.preferredMimeType());
}

} // namespace

QString stableHashName(qint64 hash)
{
    // Keeps the low 32 bits as lower-case hex without padding: 255 gives "ff", -1 gives
    // "ffffffff". Going through quint64 makes the mask well defined for negative hashes.
    return QString::number(quint32(quint64(hash) & 0xffffffffu), 16);
}

// Joins on the decoded path, so `relative` is passed as plain text, not percent-encoded. One slash
// is added if the folder lacks it: "/t/x" and "a/b" give "/t/x/a/b".
QUrl appendedURL(const QUrl& folder, const QString& relative)
{
    QString base = decodedURLPath(folder);
    if (!base.endsWith(u'/'))
        base += u'/';
    QUrl url = folder;
    setDecodedURLPath(url, base + relative);
    return url;
}

ArchiveItem::ArchiveItem(const QUrl& archiveUrl, const SomeArchiveEntry& entry)
    : path(entry.path)
    , archiveUrl(archiveUrl)
{
    // This cache lives for one item only; to build many, use archiveItemsOf, which shares one.
    ArchiveItemKinds kinds;
    takeEntry(entry, kinds);
}

ArchiveItem::ArchiveItem(const QUrl& archiveUrl, const SomeArchiveEntry& entry, ArchiveItemKinds& kinds)
    : path(entry.path)
    , archiveUrl(archiveUrl)
{
    takeEntry(entry, kinds);
}

void ArchiveItem::takeEntry(const SomeArchiveEntry& entry, ArchiveItemKinds& kinds)
{
    // The name must be set before setKind, which reads it for the extension and the sort key.
    fileName = lastPiece(path);
    // Judged by the item's own name: a file "a" inside "__MACOSX" is not marked hidden by its
    // parent.
    isHidden = fileName.startsWith(u'.') || fileName == u"__MACOSX";
    setKind(entry.type, kinds);
    contentModificationDate = entry.modificationDate;
    // The entry's size is unsigned; without the limit a value of 2^63 or more would become
    // negative.
    originalSize = qint64(std::min<uint64_t>(entry.uncompressedSize, uint64_t(INT64_MAX)));
    compressedSize = qint64(std::min<uint64_t>(entry.compressedSize, uint64_t(INT64_MAX)));
}

// Makes a folder from its path alone, with no entry to read: the type comes from the path, and
// dates and sizes keep their defaults.
ArchiveItem::ArchiveItem(const QString& folderPath, const QUrl& archiveUrl)
    : path(folderPath)
    , archiveUrl(archiveUrl)
{
    fileName = lastPiece(path);
    isHidden = fileName.startsWith(u'.') || fileName == u"__MACOSX";
    ArchiveItemKinds kinds;
    setKind(archiveDirectoryType(path), kinds);
}

MutableArchiveItemPtr ArchiveItem::copying(const ArchiveItem& other)
{
    MutableArchiveItemPtr copy(new ArchiveItem());
    *copy = other;
    // The assignment brought the children along; the copy starts without any, while `other` keeps
    // its own.
    copy->children.reset();
    return copy;
}

// Resolves each pair of type and extension once and then answers from m_kinds. The result refers
// into that container, so take what you need before the next call, as setKind does.
const ArchiveItemKinds::Kind& ArchiveItemKinds::of(ArchiveEntryType type, const QString& fileName)
{
    // A file's kind follows its last dotted piece (the whole name when it has no dot).
    const QString extension = type == ArchiveEntryType::file ? lastPiece(fileName, u'.') : QString();
    // Types other than file have an empty extension and so share one kind each. Case counts: "TXT"
    // and "txt" are stored separately.
    const std::pair<int, QString> key {int(type), extension};
    if (const auto found = m_kinds.constFind(key); found != m_kinds.cend())
        return *found;
    Kind kind;
    const auto described = [&kind](const UniformType& type, const char* fallback) {
        kind.contentType = type;
        const QString description = type.localizedDescription();
        kind.fileType = description.isEmpty() ? itemText(fallback) : capitalised(description);
    };
    switch (type) {
    case ArchiveEntryType::package:
        described(UniformType::package(), "Package");
        break;
    case ArchiveEntryType::app:
        described(UniformType::application(), "Application");
        break;
    case ArchiveEntryType::symlink:
        described(UniformType::symbolicLink(), "Symbolic link");
        break;
    case ArchiveEntryType::directory:
        described(UniformType::folder(), "Folder");
        break;
    case ArchiveEntryType::file: {
        // The extension is empty only for a name that is empty or all dots. An unknown one falls
        // back to the general item type and the text "Document".
        const std::optional<UniformType> found
            = extension.isEmpty() ? std::nullopt : UniformType::fromExtension(extension);
        kind.contentType = found.value_or(UniformType::item());
        const QString description = found ? found->localizedDescription() : QString();
        kind.fileType = description.isEmpty() ? itemText("Document") : description;
        break;
    }
    }
    const bool isDirectory = type == ArchiveEntryType::directory || type == ArchiveEntryType::app
        || type == ArchiveEntryType::package;
    // Needs contentType, so it follows the switch.
    kind.icon = ThemeIcons::icon(iconNamesOf(kind.contentType, isDirectory));
    return *m_kinds.insert(key, kind);
}

// Expects fileName to be set already. Its directory test is the same as the one in
// ArchiveItemKinds::of and the two have to agree, or icon and flag would differ.
void ArchiveItem::setKind(ArchiveEntryType type, ArchiveItemKinds& kinds)
{
    isDirectory = type == ArchiveEntryType::directory || type == ArchiveEntryType::app
        || type == ArchiveEntryType::package;
    const ArchiveItemKinds::Kind& kind = kinds.of(type, fileName);
    contentType = kind.contentType;
    fileType = kind.fileType;
    icon = kind.icon;
    // Built from the lower-case name so that sorting ignores case; it goes stale if fileName
    // changes later.
    nameKey = NameCollation::sortKey(fileName.toLower());
}

ArchiveItemList archiveItemsOf(const QUrl& archiveUrl, const QList<SomeArchiveEntry>& entries)
{
    // One cache for the whole list: a thousand "txt" files cost one type and icon lookup. The
    // items come out flat, one for each entry and in the same order.
    ArchiveItemKinds kinds;
    ArchiveItemList items;
    items.reserve(entries.size());
    for (const SomeArchiveEntry& entry : entries)
        items.append(std::make_shared<ArchiveItem>(archiveUrl, entry, kinds));
    return items;
}

// Hashes the full path, not the name, so "a/x.txt" and "b/x.txt" are told apart; entries with an
// identical path share an id.
QString ArchiveItem::id() const
{
    return stableHashName(stableHash(path));
}

std::optional<QUrl> ArchiveItem::tmpFileUrl() const
{
    if (!tmpDirUrl)
        return std::nullopt;
    // The id forms a folder of its own, which keeps files of the same name apart:
    // "<tmpDirUrl>/<id>/x.txt". Directories get a trailing slash.
    return appendedURL(*tmpDirUrl, id() + u'/' + fileName + (isDirectory ? QStringLiteral("/") : QString()));
}

// Lists the item itself first, then everything below it, parents before their children; a null
// item gives an empty list.
QList<ArchiveItemWithPath> archiveItemDescendants(const MutableArchiveItemPtr& item)
{
    QList<ArchiveItemWithPath> result;
    if (!item)
        return result;
    // The part to cut from every path, so that results start at the item's own name: for
    // "docs/sub" it is "docs/", and "docs/sub/a.txt" becomes "sub/a.txt". A path that does not
    // start with it is kept whole.
    const QString parentPart = item->path.endsWith(item->fileName)
        ? item->path.left(item->path.size() - item->fileName.size())
        : item->path;
    // An explicit stack: crafted archives nest deeply.
    QList<MutableArchiveItemPtr> pending {item};
    while (!pending.isEmpty()) {
        const MutableArchiveItemPtr next = pending.takeLast();
        result.append(
            {next, next->path.startsWith(parentPart) ? next->path.mid(parentPart.size()) : next->path});
        if (next->children) {
            // Pushed in reverse because the stack is taken from its end: children a, b go in as b,
            // a, so a and all below it come out before b.
            for (auto child = next->children->crbegin(); child != next->children->crend(); ++child)
                pending.append(*child);
        }
    }
    return result;
}
