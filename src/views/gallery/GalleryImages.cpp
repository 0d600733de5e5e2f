/*
 * Makes the still picture that stands for a file item: the decoded image, the start of a text, a
 * thumbnail or, failing these, the icon. load() copies the item's facts into a Source and has
 * pictureOfFile() read the file on a global queue; the answer goes to the main queue, where text
 * is painted as a sheet and a missing picture is replaced by the icon. An empty optional therefore
 * means "use the icon" rather than an error to report. The caller's context object decides whether
 * the result is still delivered.
 */
#include "views/gallery/GalleryImages.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "platform/DispatchQueue.h"
#include "platform/MediaDecoding.h"
#include "platform/PreviewContent.h"
#include "platform/ThemeIcons.h"
#include "platform/Thumbnailer.h"
#include "views/quicklook/UniformWidthFont.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

namespace GalleryImages {

namespace {

bool galleryShowsText(const QString& mimeType)
{
    return PreviewLoading::kindFor(mimeType, false) == PreviewContent::Kind::Text;
}

} // namespace

Source sourceOf(const FileItem& item)
{
    Source source;
    source.url = item.url;
    source.path = item.path();
    // An item without a content type gets an empty MIME type, which decodesAsImage() turns down.
    source.mimeType = item.contentType ? item.contentType->preferredMimeType() : QString();
    source.isApp = item.isApp;
    source.isDirectory = item.isDirectory;
    source.isSymlink = item.isSymlink;
    source.isAlias = item.isAlias;
    source.isOnIDevice = item.isOnIDevice;
    return source;
}

bool decodesAsImage(const QString& mimeType)
{
    if (!mimeType.startsWith(QLatin1String("image/")))
        return false;
    // Asked for once and then kept; the language makes this first initialisation safe when several
    // threads arrive together.
    static const QList<QByteArray> supported = QImageReader::supportedMimeTypes();
    return supported.contains(mimeType.toLatin1());
}

std::optional<Picture> decodeImage(const QString& path, QSize bounds, const std::atomic_bool* cancelled)
{
    ItemImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || (cancelled && *cancelled))
        return std::nullopt;
    // The size comes from the header, before any pixels are decoded. The product below is taken in
    // 64 bits, because 50000 by 50000 is already more than an int holds.
    QSize full = reader.size();
    // A header that claims more pixels than any photograph is a bomb or a mistake, never decoded.
    if (!full.isValid() || qint64(full.width()) * full.height() > maximumPixels)
        return std::nullopt;
    // The header gives the stored size, while the image comes out upright: a photograph stored as
    // 4000 by 3000 with a quarter turn counts as 3000 by 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        full.transpose();
    QImage image
        = Thumbnailer::fittedImage(path, bounds, reinterpret_cast<const Thumbnailer::CancelFlag*>(cancelled));
    if (image.isNull())
        return std::nullopt;
    return Picture {std::move(image), full, true, std::nullopt};
}

std::optional<Picture> pictureOfFile(const Source& source, QSize bounds, const std::atomic_bool* cancelled)
{
    if (source.isOnIDevice) {
        // Folders and links on a device are not copied at all; load() shows their icon.
        if (source.isDirectory || source.isSymlink)
            return std::nullopt;
        // A device that is gone or a copy that fails gives the icon.
        try {
            return withTmpFileFromAFC(source.url, [&](const QString& copy) {
                // The copy is handled as a local file. Clearing isOnIDevice is what ends the
                // recursion after one step, and the picture is made inside the callback, so no
                // path to the temporary copy leaves it.
                Source local = source;
                local.isOnIDevice = false;
                local.path = copy;
                return pictureOfFile(local, bounds, cancelled);
            });
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // A picture that cannot be decoded gets its icon: a thumbnail would only try the same decoder.
    if (!source.isDirectory && decodesAsImage(source.mimeType))
        return decodeImage(source.path, bounds, cancelled);
    // Comes after the image branch, so a local link whose type is a readable image is still
    // decoded. What stops here gets its icon.
    if (source.isApp || source.isDirectory || source.isSymlink || source.isAlias)
        return std::nullopt;
    // A text shows its start, read (bounded) as the info panel and the preview panel read it.
    if (galleryShowsText(source.mimeType)) {
        const PreviewContent content = PreviewLoading::load(source.path, bounds, cancelled);
        if (content.kind != PreviewContent::Kind::Text || (cancelled && *cancelled))
            return std::nullopt;
        // Only the text is returned; load() paints the sheet later, on the main queue.
        return Picture {QImage(), QSize(), false, content.text};
    }
    Thumbnailer::Request request;
    request.path = source.path;
    // A fixed size, whatever the bounds are.
    request.size = QSizeF(1536, 1024);
    request.scale = 1.0;
    // Icons are drawn on the interface thread, from the item's own icon.
    request.representationTypes = Thumbnailer::Thumbnail | Thumbnailer::LowQualityThumbnail;
    request.iconMode = false;
    request.mimeType = source.mimeType;
    const Thumbnailer::QLBoundedResult result
        = Thumbnailer::shared().boundedRepresentation(request, thumbnailTimeout);
    if (result.kind != Thumbnailer::QLBoundedResult::Kind::Representation || !result.representation
        || result.representation->image.isNull())
        return std::nullopt;
    QImage image = result.representation->image;
    // The file's own dimensions are not known here, so the thumbnail's size stands in as the full
    // size.
    const QSize size = image.size();
    return Picture {std::move(image), size, false, std::nullopt};
}

QImage textSheet(const QString& text, QSize bounds)
{
    // A letter-sized sheet, in points, drawn at most twice as large.
    const QSizeF sheet(850, 1100);
    const double margin = 56;
    // Bounds of 1275 by 1100 give min(1.5, 1) = 1. Tiny bounds still give a quarter-size sheet.
    const double scale
        = std::clamp(std::min(bounds.width() / sheet.width(), bounds.height() / sheet.height()), 0.25, 2.0);
    QImage image((sheet * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on coordinates are the sheet's points, so the same lines appear whatever the
    // bounds.
    painter.scale(scale, scale);
    QFont lettering = uniformWidthFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lettering.setPixelSize(16);
    painter.setFont(lettering);
    painter.setPen(QColor(34, 34, 34));
    const QFontMetricsF metrics(lettering);
    const double width = sheet.width() - 2 * margin;
    // drawText() with a point places the baseline there, so the first line starts one ascent below
    // the margin.
    double baseline = margin + metrics.ascent();
    // Line by line from the start, a long line cut well past what the sheet's width shows.
    for (qsizetype start = 0; start <= text.size() && baseline <= sheet.height() - margin;) {
        // The last line has no newline after it and ends with the text. start then becomes size +
        // 1, which ends the loop; an empty text passes through once and leaves a blank sheet.
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        // The cap keeps a file that is one enormous line from being measured whole.
        QString line = text.mid(start, std::min<qsizetype>(end - start, 400));
        line.replace(u'\t', QStringLiteral("    "));
        line.remove(u'\r');
        painter.drawText(QPointF(margin, baseline), metrics.elidedText(line, Qt::ElideRight, width));
        baseline += metrics.lineSpacing();
        start = end + 1;
    }
    return image;
}

QImage iconOf(const FileItem& item)
{
    const QSize size(iconSide, iconSide);
    QImage image = item.icon64().pixmap(size, 1.0).toImage();
    if (image.isNull()) {
        // Without an icon of its own the item gets the theme's icon for its type, and an item of
        // unknown type the one for plain binary data.
        const QString mime = item.isDirectory ? QStringLiteral("inode/directory")
            : item.contentType                ? item.contentType->preferredMimeType()
                                              : QStringLiteral("application/octet-stream");
        image = ThemeIcons::icon(ThemeIcons::namesForMimeType(mime)).pixmap(size, 1.0).toImage();
    }
    if (image.isNull()) {
        // Without any icon theme: a blank page, so that the preview never shows nothing.
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 90), 6));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(96, 32, 320, 448), 24, 24);
    }
    // An icon set may hold only smaller pictures; these are scaled up to the common size.
    if (image.size() != size)
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool hasAlpha(const QImage& image)
{
    // This goes by the pixel format: an image with an alpha channel counts even if all its pixels
    // are opaque.
    return !image.isNull() && image.hasAlphaChannel();
}

QImage imageOnBackground(const QImage& image, BackgroundColor color)
{
    QImage result(image.size(), QImage::Format_RGB32);
    // Set before painting, because the painter works in device-independent units. A 200 by 200
    // image with a ratio of 2 is drawn 100 units wide and then fills the result exactly.
    result.setDevicePixelRatio(image.devicePixelRatio());
    // Any colour but white gives black, BackgroundColor::transparent included.
    result.fill(color == BackgroundColor::white ? Qt::white : Qt::black);
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), image);
    return result;
}

namespace {

// The picture of an item that has none of its own: its icon; an item gone gives an empty picture.
Picture iconPicture(const FileItem* item)
{
    QImage icon = item ? iconOf(*item) : QImage();
    const QSize size = icon.isNull() ? QSize() : QSize(iconSide, iconSide);
    return Picture {std::move(icon), size, false, std::nullopt};
}

} // namespace

std::optional<Picture> pictureWithoutReading(const FileItem& item)
{
    // What pictureOfFile gives a folder: nothing of its own, so its icon.
    if (!item.isDirectory || item.isOnIDevice)
        return std::nullopt;
    return iconPicture(&item);
}

void load(const FileItemPtr& item, QSize bounds, QObject* context, std::function<void(Picture)> done)
{
    // The item is read here, on the caller's thread, and must not be null. The background work
    // uses only this copy.
    const Source source = sourceOf(*item);
    const QPointer<QObject> guard(context);
    // Held weakly, so that a slow read does not keep alive an item that has left the listing.
    const std::weak_ptr<FileItem> weak = item;
    DispatchQueue::global().async([source, bounds, guard, weak, done = std::move(done)] {
        // No cancel flag is passed, so a read once begun runs to its end even if the context goes
        // away meanwhile.
        std::optional<Picture> picture = pictureOfFile(source, bounds);
        // The context is tested on the main queue, just before its callback would run; if it is
        // gone, done is not called.
        DispatchQueue::main().async([picture = std::move(picture), bounds, guard, weak, done]() mutable {
            if (!guard)
                return;
            // The text is replaced by its painted sheet, so done receives an image and no text.
            if (picture && picture->text) {
                picture->image = textSheet(*picture->text, bounds);
                picture->fullSize = picture->image.size();
                picture->text.reset();
            }
            if (picture) {
                done(*picture);
                return;
            }
            // The icon of the item still listed.
            const FileItemPtr item = weak.lock();
            // If the item is gone too, done still gets its call, with a null image and an empty
            // size.
            done(iconPicture(item.get()));
        });
    });
}

} // namespace GalleryImages
