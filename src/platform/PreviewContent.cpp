#include "platform/PreviewContent.h"

#include "platform/LoadableModule.h"
#include "platform/PdfRendering.h"
#include "platform/ThemeIcons.h"
#include "platform/Thumbnailer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace {

bool previewCancelled(const std::atomic_bool* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

bool isImageMimeType(const QMimeType& type)
{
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

std::optional<qint64> countEntries(const QString& path, const std::atomic_bool* cancelled)
{
    if (!QFileInfo(path).isReadable())
        return std::nullopt;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    qint64 count = 0;
    while (entries.hasNext()) {
        entries.next();
        ++count;
        if ((count & 1023) == 0 && previewCancelled(cancelled))
            break;
    }
    return count;
}

} // namespace

namespace PreviewLoading {

PreviewContent::Kind kindFor(const QString& mimeType, bool isDirectory)
{
    if (isDirectory)
        return PreviewContent::Kind::Info;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid())
        return PreviewContent::Kind::Info;
    if (type.inherits(QStringLiteral("application/pdf")))
        return PreviewContent::Kind::Pdf;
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
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder latin1(QStringConverter::Latin1);
    return latin1.decode(bytes);
}

PreviewContent load(const QString& path, QSize bounds, const std::atomic_bool* cancelled)
{
    PreviewContent content;
    content.path = path;
    const QFileInfo info(path);
    content.name = info.fileName().isEmpty() ? path : info.fileName();
    if (!info.exists()) {
        content.problem = QCoreApplication::translate("PreviewContent", "The item can no longer be found.");
        content.iconNames = ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
        return content;
    }
    const QMimeDatabase database;
    content.isDirectory = info.isDir();
    const QMimeType type = content.isDirectory ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                               : database.mimeTypeForFile(info);
    content.mimeType = type.name();
    content.kindDescription
        = content.isDirectory ? QCoreApplication::translate("PreviewContent", "Folder") : type.comment();
    content.iconNames = ThemeIcons::namesForMimeType(content.mimeType);
    content.modified = info.lastModified();
    if (content.isDirectory)
        content.itemCount = countEntries(path, cancelled);
    else
        content.size = info.size();
    if (previewCancelled(cancelled))
        return content;

    switch (kindFor(content.mimeType, content.isDirectory)) {
    case PreviewContent::Kind::Info:
        break;
    case PreviewContent::Kind::Image: {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QSize stored = reader.size();
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        content.image = Thumbnailer::fittedImage(path, bounds, cancelled);
        if (!content.image.isNull()) {
            content.kind = PreviewContent::Kind::Image;
            content.pixelSize = stored.isValid() ? stored : content.image.size();
        }
        break;
    }
    case PreviewContent::Kind::Text: {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            content.problem = file.errorString();
            break;
        }
        const QByteArray bytes = file.read(textLimit);
        content.textTruncated = file.size() > bytes.size() || !file.atEnd();
        content.text = decodeText(bytes);
        content.kind = PreviewContent::Kind::Text;
        break;
    }
    case PreviewContent::Kind::Pdf:
        if (PdfRenderer* renderer = loadedModule<PdfRenderer>()) {
            content.pageSizes = renderer->pageSizes(path);
            if (!content.pageSizes.isEmpty())
                content.firstPage = renderer->page(path, 0, bounds.boundedTo(QSize(1100, 1560)), cancelled);
            if (!content.firstPage.isNull())
                content.kind = PreviewContent::Kind::Pdf;
        }
        break;
    case PreviewContent::Kind::Media:
        content.kind = PreviewContent::Kind::Media;
        content.isVideo = content.mimeType.startsWith(u"video/");
        break;
    }
    return content;
}

} // namespace PreviewLoading
