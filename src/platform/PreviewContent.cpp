/*
 * Turns one path into the facts and sample contents a preview shows. load reads the attributes,
 * finds the MIME type from the name and first bytes, fills in the card's fields, then lets kindFor
 * choose whether a picture, text, PDF or media part is added. The content starts as Info and takes
 * another kind only when that part is available, so a failed decode leaves a usable card.
 * Cancellation is checked between steps and passed down to the image and PDF drawing.
 */
#include "platform/PreviewContent.h"

#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"
#include "platform/ThemeIcons.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"
#include "platform/Thumbnailer.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

bool previewCancelled(const std::atomic_bool* cancelled)
{
    // Relaxed order is enough, as the flag only asks for a stop and publishes no other data.
    // Without a flag the work is never cancelled.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

bool isImageMimeType(const QMimeType& type)
{
    // Asked of Qt once. Matching by inheritance also accepts subtypes of a readable format.
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QByteArray& name : readable) {
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

bool isTextMimeType(const QMimeType& type)
{
    // Scripts, sources and structured texts all descend from text/plain; an empty file does not.
    return type.inherits(QStringLiteral("text/plain"));
}

// An empty batch ends the count. After a cancel the count so far is returned, which is why load
// checks the flag again before using more time.
std::optional<qint64> countEntries(const QString& path, const std::atomic_bool* cancelled)
{
    // By the folder's own bytes, as every read of an item here.
    try {
        DirectoryEnumerator entries(path, DirectoryEnumerator::Option::NamesOnly);
        qint64 count = 0;
        for (auto batch = entries.nextBatch(); !batch.empty(); batch = entries.nextBatch()) {
            count += qint64(batch.size());
            if (previewCancelled(cancelled))
                break;
        }
        return count;
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

// The type by the name and the first bytes, read by the path's own bytes; special files by their kind.
QMimeType mimeTypeOf(const QMimeDatabase& database, const QString& path, const FileAttributes& attributes)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the name.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    switch (attributes.mode & S_IFMT) {
    case S_IFREG: {
        const SmallFileRead head
            = readSmallFile(path, SmallFileLimits {.maxSize = 16 * 1024, .followLinks = true, .prefixOnly = true});
        return database.mimeTypeForFileNameAndData(name, head.bytes);
    }
    // Special files are told by their mode alone; opening a FIFO, for one, can block until
    // something writes to it.
    case S_IFIFO:
        return database.mimeTypeForName(QStringLiteral("inode/fifo"));
    case S_IFSOCK:
        return database.mimeTypeForName(QStringLiteral("inode/socket"));
    case S_IFCHR:
        return database.mimeTypeForName(QStringLiteral("inode/chardevice"));
    case S_IFBLK:
        return database.mimeTypeForName(QStringLiteral("inode/blockdevice"));
    default:
        // Goes by the extension only, without opening anything.
        return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    }
}

} // namespace

namespace PreviewLoading {

// The order of the tests matters, since one type can pass several of them; the first match wins.
PreviewContent::Kind kindFor(const QString& mimeType, bool isDirectory)
{
    if (isDirectory)
        return PreviewContent::Kind::Info;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid())
        return PreviewContent::Kind::Info;
    // Comes before the image test, so that an image plugin that also reads PDF does not claim the
    // document.
    if (type.inherits(QStringLiteral("application/pdf")))
        return PreviewContent::Kind::Pdf;
    // Comes before the text test: SVG descends from text/plain by way of XML, and would otherwise
    // show as source where Qt can draw it.
    if (isImageMimeType(type))
        return PreviewContent::Kind::Image;
    const QString name = type.name();
    if (name.startsWith(u"audio/") || name.startsWith(u"video/"))
        return PreviewContent::Kind::Media;
    if (isTextMimeType(type))
        return PreviewContent::Kind::Text;
    return PreviewContent::Kind::Info;
}

QString decodeText(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked) {
        // A stateful decoder keeps a character cut by the end of the read to itself.
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    // Stateful, so that a character cut by the read limit is held back rather than an error.
    QStringDecoder utf8(QStringConverter::Utf8);
    // Must be stored as a QString: decode returns a lazy result, and hasError tells nothing until
    // the conversion has run.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Reached for bytes such as "caf\xE9 au", where 0xE9 is not followed by a continuation byte.
    // Latin-1 gives every byte a character, so this cannot fail.
    QStringDecoder latin1(QStringConverter::Latin1);
    return latin1.decode(bytes);
}

PreviewContent load(const QString& path, QSize bounds, const std::atomic_bool* cancelled)
{
    PreviewContent content;
    content.path = path;
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    // For "/" nothing follows the last slash, so the path itself is the name.
    content.name = fileName.isEmpty() ? path : fileName;
    const std::optional<FileAttributes> attributes = statAttributesIfAny(path);
    // A missing item still gets a name, a generic icon and a reason, so the card can be drawn.
    if (!attributes) {
        content.problem = QCoreApplication::translate("PreviewContent", "The item can no longer be found.");
        content.iconNames = ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
        return content;
    }
    const QMimeDatabase database;
    content.isDirectory = attributes->isDirectory();
    const QMimeType type = content.isDirectory ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                               : mimeTypeOf(database, path, *attributes);
    content.mimeType = type.name();
    content.kindDescription
        = content.isDirectory ? QCoreApplication::translate("PreviewContent", "Folder") : type.comment();
    content.iconNames = ThemeIcons::namesForMimeType(content.mimeType);
    content.modified = toDateTime(attributes->modified);
    if (content.isDirectory)
        content.itemCount = countEntries(path, cancelled);
    else
        content.size = qint64(attributes->size);
    // Counting a large folder may have been cut short, and reading contents is the costly part
    // still to come.
    if (previewCancelled(cancelled))
        return content;

    switch (kindFor(content.mimeType, content.isDirectory)) {
    case PreviewContent::Kind::Info:
        break;
    case PreviewContent::Kind::Image: {
        ItemImageReader reader(path);
        reader.setAutoTransform(true);
        QSize stored = reader.size();
        // size() gives the stored size before any turn. The Rotate90 bit is set in each
        // quarter-turn transformation, 270 degrees and the mirrored ones included, so a stored
        // 4000x3000 becomes 3000x4000.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        content.image = Thumbnailer::fittedImage(path, bounds, cancelled);
        if (!content.image.isNull()) {
            content.kind = PreviewContent::Kind::Image;
            // Not every format tells its size without decoding; the fitted picture's size then
            // stands in.
            content.pixelSize = stored.isValid() ? stored : content.image.size();
        }
        break;
    }
    case PreviewContent::Kind::Text: {
        // One byte more than is shown tells whether there is more.
        const SmallFileRead read = readSmallFile(
            path, SmallFileLimits {.maxSize = textLimit + 1, .followLinks = true, .prefixOnly = true});
        if (read.outcome != SmallFileRead::Outcome::Read) {
            content.problem = read.error;
            break;
        }
        // A file of exactly 262144 bytes is not truncated; with one byte more it is, and left()
        // drops that byte again. The cut may fall inside a character, which decodeText holds back.
        content.textTruncated = read.bytes.size() > textLimit;
        content.text = decodeText(read.bytes.left(textLimit));
        content.kind = PreviewContent::Kind::Text;
        break;
    }
    case PreviewContent::Kind::Pdf:
        // Without the module the document keeps its Info card.
        if (PdfRenderer* renderer = loadedModule<PdfRenderer>()) {
            const QByteArray file = encodedFileName(path);
            // The renderer keeps the document open after this, until close is called with the same
            // bytes. Asking for page 0 through page() uses that open document.
            content.pageSizes = renderer->pageSizes(file);
            // Each side is capped on its own: bounds of 2000x1200 become 1100x1200.
            if (!content.pageSizes.isEmpty())
                content.firstPage = renderer->page(file, 0, bounds.boundedTo(QSize(1100, 1560)), cancelled);
            if (!content.firstPage.isNull())
                content.kind = PreviewContent::Kind::Pdf;
        }
        break;
    // The file is not decoded here; the MIME type alone tells film from sound.
    case PreviewContent::Kind::Media:
        content.kind = PreviewContent::Kind::Media;
        content.isVideo = content.mimeType.startsWith(u"video/");
        break;
    }
    return content;
}

} // namespace PreviewLoading
