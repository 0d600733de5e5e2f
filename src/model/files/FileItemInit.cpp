// Building the record of a local file or folder.
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"

#include "model/files/FileResourceValues.h"
#include "model/files/PreviewDocuments.h"
#include "model/files/ShownNames.h"

#include "model/archives/ArchiveFormat.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "platform/KeyValueCache.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <sys/stat.h>

namespace {

// From the path, whose text keeps bytes that are no UTF-8.
QString lastComponentOf(const QString& path)
{
    // Trailing slashes go first, so "/home/a/" gives "a". A lone "/" is kept by the loop and then
    // gives an empty name; a text without any slash is returned whole.
    QString lastComponent = path;
    while (lastComponent.size() > 1 && lastComponent.endsWith(u'/'))
        lastComponent.chop(1);
    return lastComponent.mid(lastComponent.lastIndexOf(u'/') + 1);
}

} // namespace

QString fullFileNameOfPath(const QString& path)
{
    return visibleFileName(lastComponentOf(path));
}

namespace {

// One value per type: an editable image is an image too, and the switch in
// setMediaKindFromContentType sets both flags for it.
enum class MediaKind { None, Text, Video, Audio, Image, EditableImage };

// The first match wins, so the order decides for a type that conforms to several. RTF is kept out
// of the text kind even where it conforms to plain text.
MediaKind mediaKindOf(const UniformType& type)
{
    if (type.conforms(UniformType::plainText()) && !type.conforms(UniformType::rtf()))
        return MediaKind::Text;
    if (type.conforms(UniformType::movie()))
        return MediaKind::Video;
    if (type.conforms(UniformType::audio()))
        return MediaKind::Audio;
    if (!type.conforms(UniformType::image()))
        return MediaKind::None;
    static const QStringList editable {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/jp2"), QStringLiteral("image/bmp"), QStringLiteral("image/tiff"),
        QStringLiteral("image/gif")};
    // The list decides only between the two image kinds: an image type whose preferred MIME type
    // is not in it still counts as an image, just not an editable one.
    return editable.contains(type.preferredMimeType()) ? MediaKind::EditableImage : MediaKind::Image;
}

} // namespace

// Only switches flags on and never clears one, so it expects a fresh record whose contentType is
// already set. Both builders call it once, after choosing the type.
void FileItem::setMediaKindFromContentType()
{
    if (!contentType)
        return;
    // A folder's records are built on several threads at once, of a few types taken in turn: each
    // thread keeps the kinds of the types it met lately, past the types' tables.
    thread_local std::array<std::optional<std::pair<UniformType, MediaKind>>, 8> recent;
    thread_local size_t nextRecent = 0;
    MediaKind kind = MediaKind::None;
    // Unused slots are empty and are passed over by the first half of the test. No lock is needed,
    // as each thread searches its own array.
    const auto known = std::find_if(recent.begin(), recent.end(),
        [this](const auto& entry) { return entry && entry->first == *contentType; });
    if (known != recent.end()) {
        kind = (*known)->second;
    } else {
        kind = mediaKindOf(*contentType);
        // The slots are filled in a ring: the ninth different type overwrites the first one. A hit
        // does not move an entry, so what is dropped is the oldest stored, not the least used.
        recent[nextRecent] = std::pair {*contentType, kind};
        nextRecent = (nextRecent + 1) % recent.size();
    }
    switch (kind) {
    case MediaKind::Text:
        m_isText = true;
        break;
    case MediaKind::Video:
        isVideo = true;
        break;
    case MediaKind::Audio:
        isAudio = true;
        break;
    case MediaKind::EditableImage:
    case MediaKind::Image:
        isImage = true;
        isEditableImage = kind == MediaKind::EditableImage;
        break;
    case MediaKind::None:
        break;
    }
}

// Builds the record in one pass from the resource values, either the caller's or ones read here.
// Later steps lean on earlier ones: names use isDirectory before packages lose it, the attribute
// readers use isSymlink, and the icon uses the nearly finished record.
FileItemPtr FileItem::fromLocalUrl(const ItemLocation& url, const Options& options)
{
    auto item = std::make_shared<FileItem>(url);
    item->parent = ParentList::onThisThread(options.parent);

    // Only a few records need their whole path: made once, when one does.
    std::optional<QString> madePath;
    const auto path = [&]() -> const QString& {
        if (!madePath)
            madePath = url.localPath();
        return *madePath;
    };
    // Declared outside the block below because values may point to it until the end. Values handed
    // in by the caller are used in place, so they must outlive the call.
    FileResourceValues readValues;
    const FileResourceValues* values = options.resourceValues;
    if (!values) {
        try {
            readValues = readFileResourceValues(path());
        } catch (const SystemError& error) {
            writeDiagnostic(QStringLiteral("FileItem init: ") + error.description());
            // A failed read still gives a record, not null: it has its location and parent, but no
            // name, type or size from here.
            return item;
        }
        values = &readValues;
    }
    const FileItemSettings settings = options.settings ? *options.settings : FileItemSettings::current();

    // An empty localized name counts as none, so the fallbacks below never show a blank name.
    const std::optional<QString> localizedName
        = values->localizedName && !values->localizedName->isEmpty() ? values->localizedName : std::nullopt;
    item->isDirectory = values->isDirectory.value_or(false);
    item->contentType = values->contentType;

    const std::optional<ArchiveFormat> format
        = url.isLocalPath() ? ArchiveFormats::fromFileName(url.name()) : ArchiveFormats::fromUrl(url);
    if (format) {
        item->isArchive = true;
        item->isReadOnlyArchive = ArchiveFormats::isReadOnly(*format);
    }

    // Names show as they are, a character that would not show as a visible mark.
    const QString lastComponent = url.isLocalPath() ? url.name() : lastComponentOf(path());
    item->fullFileName = visibleFileName(lastComponent);
    // Cloud-drive application containers do not exist on this system: isDocumentContainer stays false.

    switch (settings.showExtension) {
    case ShowExtension::Show:
        // Only a folder shows its localized name here; a file keeps its full name on disk.
        item->fileName
            = item->isDirectory && localizedName ? visibleFileName(*localizedName) : item->fullFileName;
        break;
    case ShowExtension::Hide: {
        const QString identifier = item->contentType ? item->contentType->identifier() : QString();
        // Unlike in fromDeviceAttributes, folders never lose a part of their name here; they take
        // the branch below.
        if (!item->isDirectory && item->contentType && identifier != u"public.data"
            && !identifier.startsWith(u"dyn.")) {
            const qsizetype dot = lastComponent.lastIndexOf(u'.');
            // The dot's index counts in the raw name, so the name is cut first and made visible
            // after. "report.pdf" gives "report"; ".bashrc" has its dot at 0 and stays whole.
            item->fileName = visibleFileName(dot > 0 ? lastComponent.left(dot) : lastComponent);
        } else {
            item->fileName = localizedName ? visibleFileName(*localizedName) : item->fullFileName;
        }
        break;
    }
    case ShowExtension::Finder:
        item->fileName = visibleFileName(localizedName.value_or(lastComponent));
        break;
    }
    // Overrides the choice of the switch. Applications and packages that are folders on disk still
    // count as directories at this point, so they show their extension too.
    if (item->isDirectory && settings.showFolderExtension)
        item->fileName = item->fullFileName;

    if (values->localizedTypeDescription)
        item->fileType = *values->localizedTypeDescription;
    else if (item->contentType)
        item->fileType = item->contentType->localizedDescription();
    // A file whose type nothing tells still has a kind: its MIME comment, else "Document".
    if (item->fileType.isEmpty() && !item->isDirectory) {
        // Matches by name alone, without opening the file. The default type says nothing about the
        // file, so it ends as "Document" as well.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(path(), QMimeDatabase::MatchExtension);
        item->fileType = mime.isValid() && !mime.isDefault() && !mime.comment().isEmpty()
            ? mime.comment()
            : QCoreApplication::translate("FileItem", "Document");
    }

    item->isHidden = values->isHidden.value_or(false);

    item->isApp = values->isApplication.value_or(false);
    item->isPackage = values->isPackage.value_or(false);

    item->setMediaKindFromContentType();

    // From here on a package is handled as a single item rather than a folder. Moving this up
    // would change the names and the type text chosen above.
    if (item->isApp || item->isPackage)
        item->isDirectory = false;

    item->isUbiquitousItem = options.isUbiquitous.value_or(false);
    if (!item->isUbiquitousItem)
        item->cloudState = std::nullopt;

    // -1 stands for an unknown size and starts the search in the cache below; if that finds
    // nothing, the size stays -1.
    item->m_fileSize = values->totalFileSize.value_or(-1);
    if (item->m_fileSize == -1) {
        // Folders and applications: the size computed earlier, if any.
        QString itemPath = path();
        // The key must be the same with or without a trailing slash: "/opt/app/" with version
        // "2.1" looks up "/opt/app 2.1". Without a version the key ends in the space.
        while (itemPath.size() > 1 && itemPath.endsWith(u'/'))
            itemPath.chop(1);
        const QString key = itemPath + u' ' + item->rare().version.value_or(QString());
        KeyValueCache& sizes = directorySizeCache();
        if (const std::optional<qint64> cached = sizes.integer(key)) {
            // The entry holds the disk use; its bytes beside it where an entry has them.
            const std::optional<qint64> bytes = sizes.integer(key + QStringLiteral(".bytes"));
            // With 8192 under the key and 5000 under ".bytes", the size is 5000 and the allocated
            // size 8192. Without the second entry the size falls back to 8192 and the allocated
            // size is left alone.
            item->m_fileSize = bytes.value_or(*cached);
            if (bytes)
                item->editRare().allocatedSize = *cached;
            // A missing entry compares unequal to 1, so the size then counts as exact.
            item->isSizeApproximate = sizes.integer(key + QStringLiteral(".appr")) == 1;
        }
    }

    item->labelNumber = values->labelNumber;

    item->isSymlink = values->isSymbolicLink.value_or(false);
    if (item->isSymlink) {
        struct stat target
        {
        };
        // stat follows the link, so ENOENT means that its target is gone. Other failures, such as
        // a denied folder on the way, do not mark the link as broken. errno is read only after
        // stat has failed.
        item->isBrokenSymlink = ::stat(encodedFileName(path()).constData(), &target) != 0 && errno == ENOENT;
        item->fileType = item->isBrokenSymlink
            ? QCoreApplication::translate("FileItem", "Broken symbolic link")
            : QCoreApplication::translate("FileItem", "Symbolic link");
        // The attribute readers go through attributePath(), which leads to the link's target, so a
        // link that is not broken is assumed to have attributes worth reading.
        item->mayHaveExtendedAttributes = !item->isBrokenSymlink;
    } else {
        item->isAlias = values->isAliasFile.value_or(false);
        item->mayHaveExtendedAttributes = values->mayHaveExtendedAttributes.value_or(false);
    }

    // Each reader opens the file's attributes again, so they run only for the columns asked for.
    // isSymlink must be set before this, as attributePath() depends on it.
    if (item->mayHaveExtendedAttributes) {
        if (options.extras.contains(FileSortType::Tags))
            item->readTags();
        if (options.extras.contains(FileSortType::Rating))
            item->readStarRating();
        if (options.extras.contains(FileSortType::FinderComment))
            item->readFinderComment();
    }

    item->fileID = values->fileIdentifier;
    if (values->generationIdentifier)
        item->editRare().generation = values->generationIdentifier;
    item->creationDate = values->creationDate;
    item->addedToDirectoryDate = values->addedToDirectoryDate;
    item->contentModificationDate = values->contentModificationDate;
    item->attributeModificationDate = values->attributeModificationDate;
    item->contentAccessDate = values->contentAccessDate;

    if (options.extras.contains(FileSortType::Folder)) {
        // For "/home/a/b.txt" this is "/home/a", and the folder name becomes "a". For an item
        // directly under the root the name is empty, and "/" is used instead.
        const QUrl parentUrl = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        const QString parentPath = localFilePath(parentUrl);
        try {
            statAttributes(parentPath.isEmpty() ? QStringLiteral("/") : parentPath, true);
        } catch (const SystemError& error) {
            writeDiagnostic(QStringLiteral("FileItem init: ") + error.description());
            // When the parent cannot be read the record is returned as it stands: names, size and
            // dates are set, but the icon, cloud state, pixel size and preview steps below are
            // skipped.
            return item;
        }
        item->containingFolderName
            = parentUrl.fileName().isEmpty() ? QStringLiteral("/") : parentUrl.fileName();
    }

    item->icon16 = FileIcons::iconFor(*item);

    if (options.loadCloudState) {
        // Replaces the state cleared above. If the item can no longer be read, the state is empty
        // and cloudStateActualized is false, which tells a failed attempt from a finished one.
        const auto [state, actualized] = item->computeCloudState();
        item->cloudState = state;
        item->cloudStateActualized = actualized;
    }
    // Sorting or grouping by pixel size needs it before the rows show: from the image's header.
    if (options.extras.contains(FileSortType::PixelSize))
        item->loadPixelSize();
    if (options.loadQLPreview)
        item->storeNeedsQLPreview(isPreviewableDocumentOnLocalVolume(url, item->contentType));
    return item;
}
