#include "model/archives/ArchiveItem.h"

#include "model/utilities/NameCollation.h"
#include "model/utilities/StableHash.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"

#include <QCoreApplication>

namespace {

QString itemText(const char* source)
{
    return QCoreApplication::translate("ArchiveItem", source);
}

QString lastPiece(const QString& path)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QStringList iconNamesOf(const UniformType& type, bool isDirectory)
{
    if (type == UniformType::application())
        return {QStringLiteral("application-x-executable"), QStringLiteral("unknown")};
    if (isDirectory)
        return ThemeIcons::namesForMimeType(QStringLiteral("inode/directory"));
    return ThemeIcons::namesForMimeType(type.preferredMimeType());
}

} // namespace

QString stableHashName(qint64 hash)
{
    return QString::number(quint32(quint64(hash) & 0xffffffffu), 16);
}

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
    fileName = lastPiece(path);
    isHidden = fileName.startsWith(u'.') || fileName == u"__MACOSX";
    setKind(entry.type);
    contentModificationDate = entry.modificationDate;
    originalSize = qint64(std::min<uint64_t>(entry.uncompressedSize, uint64_t(INT64_MAX)));
    compressedSize = qint64(std::min<uint64_t>(entry.compressedSize, uint64_t(INT64_MAX)));
}

ArchiveItem::ArchiveItem(const QString& folderPath, const QUrl& archiveUrl)
    : path(folderPath)
    , archiveUrl(archiveUrl)
{
    fileName = lastPiece(path);
    isHidden = fileName.startsWith(u'.') || fileName == u"__MACOSX";
    setKind(archiveDirectoryType(path));
}

MutableArchiveItemPtr ArchiveItem::copying(const ArchiveItem& other)
{
    MutableArchiveItemPtr copy(new ArchiveItem());
    *copy = other;
    copy->children.reset();
    return copy;
}

void ArchiveItem::setKind(ArchiveEntryType type)
{
    isDirectory = type == ArchiveEntryType::directory || type == ArchiveEntryType::app
        || type == ArchiveEntryType::package;
    const auto described = [this](const UniformType& kind, const char* fallback) {
        contentType = kind;
        const QString description = kind.localizedDescription();
        fileType = description.isEmpty() ? itemText(fallback) : capitalised(description);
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
        const QStringList pieces = fileName.split(u'.', Qt::SkipEmptyParts);
        const std::optional<UniformType> kind
            = pieces.isEmpty() ? std::nullopt : UniformType::fromExtension(pieces.last());
        contentType = kind.value_or(UniformType::item());
        const QString description = kind ? kind->localizedDescription() : QString();
        fileType = description.isEmpty() ? itemText("Document") : description;
        break;
    }
    }
    icon = ThemeIcons::icon(iconNamesOf(contentType, isDirectory));
    nameKey = NameCollation::sortKey(fileName.toLower());
}

QString ArchiveItem::id() const
{
    return stableHashName(stableHash(path));
}

std::optional<QUrl> ArchiveItem::tmpFileUrl() const
{
    if (!tmpDirUrl)
        return std::nullopt;
    return appendedURL(*tmpDirUrl, id() + u'/' + fileName + (isDirectory ? QStringLiteral("/") : QString()));
}

QList<ArchiveItemWithPath> archiveItemDescendants(const MutableArchiveItemPtr& item)
{
    QList<ArchiveItemWithPath> result;
    if (!item)
        return result;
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
            for (auto child = next->children->crbegin(); child != next->children->crend(); ++child)
                pending.append(*child);
        }
    }
    return result;
}
