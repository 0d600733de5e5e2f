// Building the record of an entry of a folder on a connected device.
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"

#include "model/archives/ArchiveFormat.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>

namespace {

// The extension after the last dot; a name that only starts with a dot has none.
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A trailing dot counts as no extension either: "a.tar.gz" gives 5, so the extension is "gz",
    // while ".profile" (dot at 0) and "notes." (nothing after the dot) both give -1.
    return dot > 0 && dot + 1 < name.size() ? dot : -1;
}

// A missing key and a text that is no decimal number, or too large for 64 bits, both come back as
// no value, so callers need only one check.
std::optional<qint64> decimalInteger(const QMap<QString, QString>& attributes, const QString& key)
{
    const auto found = attributes.constFind(key);
    if (found == attributes.constEnd())
        return std::nullopt;
    bool ok = false;
    const qint64 value = found->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QDateTime> dateFromNanoseconds(const QMap<QString, QString>& attributes, const QString& key)
{
    const std::optional<qint64> nanoseconds = decimalInteger(attributes, key);
    if (!nanoseconds)
        return std::nullopt;
    // The division goes through double, which drops the lowest digits of a present-day nanosecond
    // count, far below a millisecond. 1700000000123456789 becomes 1700000000123.
    const double milliseconds = std::round(double(*nanoseconds) / 1e9 * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

// Raises only the first character after white space and leaves the rest alone: "disk image"
// becomes "Disk Image".
QString capitalisedWords(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace

FileItemPtr FileItem::fromDeviceAttributes(const QMap<QString, QString>& deviceAttributes, const QUrl& url,
    std::weak_ptr<FileList> parent, std::optional<FileItemSettings> settings)
{
    auto item = std::make_shared<FileItem>(url);
    item->parent = std::move(parent);
    // The tag, rating and comment methods return early on this flag, so none of them looks for
    // extended attributes of a device entry.
    item->isOnIDevice = true;
    const FileItemSettings preferences = settings ? *settings : FileItemSettings::current();

    // Without this key the text is empty and both flags below stay false: the entry is then
    // handled as a plain file.
    const QString fileKind = deviceAttributes.value(QStringLiteral("st_ifmt"));
    item->isDirectory = fileKind == u"S_IFDIR";
    item->isSymlink = fileKind == u"S_IFLNK";

    QString lastComponent = url.fileName();
    // A folder's URL may end in a slash, which makes its file name empty: for ".../Photos/" the
    // name is taken again without the slash, as "Photos".
    if (lastComponent.isEmpty())
        lastComponent = url.adjusted(QUrl::StripTrailingSlash).fileName();
    item->fullFileName = lastComponent;
    const qsizetype dot = extensionDot(lastComponent);

    if (item->isDirectory)
        item->contentType = UniformType::folder();
    else if (dot >= 0)
        item->contentType = UniformType::fromExtension(lastComponent.mid(dot + 1), UniformType::data());

    if (const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(url)) {
        item->isArchive = true;
        item->isReadOnlyArchive = ArchiveFormats::isReadOnly(*format);
    }

    item->fileName = item->fullFileName;
    // "photo.jpg" shows as "photo", but a name of generic or dynamic type keeps its extension.
    // Folders pass through here too, so "a.b" may become "a".
    if (preferences.showExtension == ShowExtension::Hide && item->contentType) {
        const QString identifier = item->contentType->identifier();
        if (identifier != u"public.data" && !identifier.startsWith(u"dyn.")) {
            const QString stem = dot >= 0 ? lastComponent.left(dot) : lastComponent;
            item->fileName = stem.isEmpty() ? item->fullFileName : stem;
        }
    }
    // Has to follow the hiding above, since it puts back a folder's full name.
    if (item->isDirectory && preferences.showFolderExtension)
        item->fileName = item->fullFileName;

    if (item->isSymlink) {
        item->fileType = QCoreApplication::translate("FileItem", "Symbolic link");
    } else if (item->isDirectory) {
        // The type can be used unchecked here: each directory was given the folder type above.
        const QString description = item->contentType->localizedDescription();
        item->fileType = description.isEmpty() ? QCoreApplication::translate("FileItem", "Folder")
                                               : capitalisedWords(description);
    } else if (item->contentType) {
        item->fileType = item->contentType->localizedDescription();
    }

    item->setMediaKindFromContentType();

    // A folder's own st_size says nothing about its contents, so it is stored as -1, the mark for
    // an unknown size.
    if (const std::optional<qint64> size = decimalInteger(deviceAttributes, QStringLiteral("st_size")))
        item->m_fileSize = item->isDirectory ? -1 : *size;
    item->contentModificationDate = dateFromNanoseconds(deviceAttributes, QStringLiteral("st_mtime"));
    item->creationDate = dateFromNanoseconds(deviceAttributes, QStringLiteral("st_birthtime"));

    item->isHidden = item->fullFileName.startsWith(u'.');
    item->cloudState = std::nullopt;
    item->mayHaveExtendedAttributes = false;

    // Comes last because the icon is chosen from the record itself, whose kind and flags must be
    // set by then.
    item->icon16 = FileIcons::iconFor(*item);
    return item;
}
