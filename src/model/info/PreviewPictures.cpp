/*
 * Chooses between a picture of an item's content and a theme icon, working from a PreviewSubject
 * copied out of the shared record. The three loading functions first sort out the kinds that only
 * get an icon, then ask thumbnail() or, for device items, deviceThumbnail(), and fall back to an
 * icon. The cancel flag is polled between steps, and a cancelled call may return an empty picture
 * or just an icon, so the caller has to check the flag itself. The remaining functions measure,
 * trim and scale pictures.
 */
#include "model/info/PreviewPictures.h"

#include "model/devices/DeviceTemporaryCopies.h"
#include "model/files/ExternalThumbnailers.h"
#include "model/files/FileIcons.h"
#include "model/files/FileItem.h"
#include "model/files/SharedThumbnails.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "platform/Thumbnailer.h"
#include "platform/UniformType.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <cmath>

namespace {

// A null pointer means the work cannot be cancelled. Relaxed order is enough because the flag
// announces no other data.
bool stopped(const std::atomic_bool* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

QImage themeImage(const QStringList& names, double scale, int points)
{
    // 512 points at scale 2 ask for 1024 pixels. The lower bound of 1 keeps a tiny scale from
    // asking for an image without pixels.
    const int pixels = std::max(1, int(std::lround(points * scale)));
    QImage image = ThemeIcons::image(names, pixels).value_or(QImage());
    if (image.isNull()) {
        // A theme without the names still gives a plain document, so the panel never stays empty.
        image = ThemeIcons::image(
            QStringList {QStringLiteral("text-x-generic"), QStringLiteral("unknown")}, pixels)
                    .value_or(QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied));
    }
    // With the ratio set, those 1024 pixels are drawn 512 points wide again.
    image.setDevicePixelRatio(scale);
    return image;
}

QStringList folderNames()
{
    return ThemeIcons::namesForMimeType(QStringLiteral("inode/directory"));
}

QStringList genericDataNames()
{
    return ThemeIcons::namesForMimeType(QStringLiteral("application/octet-stream"));
}

bool underDev(const QString& path)
{
    // The slash in the second test keeps a path such as "/development" from counting.
    return path == QLatin1String("/dev") || path.startsWith(QLatin1String("/dev/"));
}

std::optional<PreviewPicture> thumbnail(
    const QString& path, double scale, bool iconOnly, const std::atomic_bool* cancelled)
{
    if (stopped(cancelled))
        return std::nullopt;
    Thumbnailer::Request request;
    request.path = path;
    request.size = PreviewPictures::requestSize;
    request.scale = scale;
    request.representationTypes = iconOnly ? Thumbnailer::Icon : Thumbnailer::All;
    request.iconMode = iconOnly;
    Thumbnailer::QLBoundedResult result
        = Thumbnailer::shared().boundedRepresentation(request, PreviewPictures::thumbnailTimeout);
    // Any other outcome loses its representation here, so that it leads on to the external
    // thumbnailers below.
    if (result.kind != Thumbnailer::QLBoundedResult::Kind::Representation)
        result.representation.reset();
    QImage image = result.representation ? result.representation->image : QImage();
    bool isThumbnail = result.representation && result.representation->type != Thumbnailer::Icon;
    // What ours only draw as an icon (a font, a RAW photo, an e-book), or could not draw in time, an
    // installed thumbnailer may picture, or another program may have already.
    if (!isThumbnail && !iconOnly && !stopped(cancelled)) {
        // The longer side counts: 594 points at scale 2 make 1188 pixels, from which the standard
        // size is chosen.
        const int pixels = int(std::lround(
            std::max(PreviewPictures::requestSize.width(), PreviewPictures::requestSize.height()) * scale));
        if (std::optional<QImage> made
            = ExternalThumbnailers::sharedOrMade(path, QString(), SharedThumbnails::standardSize(pixels))) {
            // A standard size can exceed the request. At scale 2 the bounds are 820 by 1188, so a
            // 1024-pixel square shrinks to 820 by 820, while a smaller picture is never enlarged.
            const QSize bounds = (PreviewPictures::requestSize * scale).toSize();
            image = made->width() > bounds.width() || made->height() > bounds.height()
                ? made->scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : std::move(*made);
            isThumbnail = true;
        }
    }
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(scale);
    return PreviewPicture {image, isThumbnail};
}

// A thumbnail of a device file, made from a private copy that is removed again.
std::optional<PreviewPicture> deviceThumbnail(
    const PreviewSubject& item, double scale, const std::atomic_bool* cancelled)
{
    try {
        QString copy = prepareTmpFileFromAFC(item.url, [cancelled] { return stopped(cancelled); });
        std::optional<PreviewPicture> picture = thumbnail(copy, scale, false, cancelled);
        // Only when no picture came back at all is the copy decoded directly, and only for items
        // marked as images.
        if (!picture && item.isImage) {
            QImage image(copy);
            if (!image.isNull())
                picture = PreviewPicture {image, true};
        }
        // The copy may go only now, after both attempts to read it. The picture is already decoded
        // in memory and no longer needs the file.
        removeTemporaryCopy(copy);
        return picture;
    } catch (const std::exception&) {
        // A device that went away or a failed copy: the caller shows an icon.
        return std::nullopt;
    }
}

} // namespace

PreviewSubject PreviewSubject::of(const FileItem& item)
{
    PreviewSubject subject;
    subject.url = item.url;
    // For an item that is not local this is just the path part of its URL and names nothing on
    // this machine, which is why device files are fetched through `url`.
    subject.path = item.url.isLocalFile() ? localFilePath(item.url) : item.url.path();
    subject.iconNames = FileIcons::themeNames(item);
    // A folder takes the folder names even if it has a content type. A missing type or one without
    // a MIME type ends at the generic data names.
    if (item.isDirectory)
        subject.typeIconNames = folderNames();
    else if (item.contentType && !item.contentType->preferredMimeType().isEmpty())
        subject.typeIconNames = ThemeIcons::namesForMimeType(item.contentType->preferredMimeType());
    else
        subject.typeIconNames = genericDataNames();
    subject.isApp = item.isApp;
    subject.isDirectory = item.isDirectory;
    subject.isSymlink = item.isSymlink;
    subject.isAlias = item.isAlias;
    subject.isPackage = item.isPackage;
    subject.isHidden = item.isHidden;
    subject.isUbiquitousItem = item.isUbiquitousItem;
    subject.isDocumentContainer = item.isDocumentContainer;
    subject.isOnIDevice = item.isOnIDevice;
    subject.isImage = item.isImage;
    subject.isCloudPlaceholder = item.isAwaitingDownload();
    return subject;
}

// The folder, link and application flags keep their false defaults whatever lies at `path`, so the
// loading functions treat it as a plain file.
PreviewSubject PreviewSubject::ofLocalFile(const QString& path)
{
    PreviewSubject subject;
    subject.url = localFileURL(path);
    subject.path = path;
    const UniformType type = UniformType::forPath(path);
    const QString mime = type.preferredMimeType();
    subject.typeIconNames = mime.isEmpty() ? genericDataNames() : ThemeIcons::namesForMimeType(mime);
    subject.iconNames = subject.typeIconNames;
    subject.isImage = mime.startsWith(QLatin1String("image/"));
    return subject;
}

namespace PreviewPictures {

double displayScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The offscreen platform counts as having no screen, whatever ratio it reports.
    if (!screen || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return 2.0;
    return screen->devicePixelRatio();
}

double previewHeight(QSizeF size)
{
    constexpr double width = 293;
    // Written as negated comparisons so that a NaN side is caught too, which `<= 0` would let
    // through.
    if (!(size.width() > 0) || !(size.height() > 0))
        return width;
    // A 586 by 400 picture gets 293 / 586 * 400 = 200. One of 10 by 1000 would get 29300 and is
    // held to 8000.
    const double height = width / size.width() * size.height();
    // Tested before the cap, or an infinite height would come out as 8000 instead of 293.
    if (!std::isfinite(height))
        return width;
    return std::min(height, 8000.0);
}

double fitDivisor(QSizeF size)
{
    const double longest = std::max(size.width(), size.height());
    if (!(longest > 0))
        return 1.0;
    // Sides of 3 and 4 give 5 / 4 = 1.25. A square gives about 1.41, the largest value, and a long
    // strip comes close to 1.
    const double divisor = std::hypot(size.width(), size.height()) / longest;
    return std::isfinite(divisor) && divisor > 0 ? divisor : 1.0;
}

QRect visiblePixelBounds(const QImage& source)
{
    if (source.isNull())
        return {};
    // Converted to one 32-bit format so that each scan line can be read as QRgb values, whatever
    // the source's depth.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The limits start inside out, so the first visible pixel sets all four. If `right` is still
    // -1 afterwards, nothing was visible.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // This constructor counts both corners as inside: a single visible pixel at (3, 5) gives a
    // rectangle one pixel wide and high.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage trimmedToVisible(const QImage& image)
{
    const QRect bounds = visiblePixelBounds(image);
    // A fully transparent image is returned as it is, because cutting it to empty bounds would not
    // leave a usable picture.
    if (bounds.isEmpty() || bounds == image.rect())
        return image;
    QImage trimmed = image.copy(bounds);
    trimmed.setDevicePixelRatio(image.devicePixelRatio());
    return trimmed;
}

QList<QSize> keptRepresentations(const QList<QSize>& sizes, int minimum)
{
    QList<QSize> kept = sizes;
    // Walks the list passed in while removing from the copy, so removals do not disturb the loop.
    // With a minimum of 128, sizes 16, 256, 32 leave 256, but 32, 16 leave 16: the last in order
    // stays, not the largest.
    for (const QSize& size : sizes) {
        if (kept.size() < 2)
            break;
        if (size.width() < minimum && size.height() < minimum)
            kept.removeOne(size);
    }
    return kept;
}

QImage largeIconForItem(const PreviewSubject& item, double scale, int points)
{
    // Linux has no aliases and no cloud containers: those rules never apply here.
    const bool plainItem = !item.isApp && !item.isPackage && !item.isSymlink && !item.isAlias;
    if (plainItem && item.url.isLocalFile() && isOnNamedVolume(item.path)) {
        // Another volume may be slow or gone: its items are drawn by their kind alone.
        return themeImage(item.url.path().endsWith(u'/') ? folderNames() : genericDataNames(), scale, points);
    }
    // The names are tried from the particular to the general: the item's own, then its type's, and
    // themeImage has a plain document after that.
    return themeImage(item.iconNames.isEmpty() ? item.typeIconNames : item.iconNames, scale, points);
}

QImage typeIconForItem(const PreviewSubject& item, double scale, int points)
{
    return themeImage(item.isDirectory ? folderNames() : item.typeIconNames, scale, points);
}

PreviewPicture loadPreviewImage(double scale, const PreviewSubject& item, const std::atomic_bool* cancelled)
{
    const auto icon = [&] { return PreviewPicture {largeIconForItem(item, scale), false}; };
    if (item.isApp || item.isSymlink || item.isAlias)
        return icon();
    if (item.isDirectory && (item.isHidden || item.isUbiquitousItem))
        return icon();
    if (underDev(item.path))
        return icon();
    // This has to come before the code below, which opens `path` as a local file.
    if (item.isOnIDevice) {
        if (item.isDirectory)
            return {typeIconForItem(item, scale), false};
        if (std::optional<PreviewPicture> picture = deviceThumbnail(item, scale, cancelled))
            return *picture;
        return {typeIconForItem(item, scale), false};
    }
    // Icon mode also keeps thumbnail() from turning to the external thumbnailers, so neither
    // folders nor placeholders reach them.
    const bool iconOnly = item.isDirectory || item.isCloudPlaceholder;
    if (std::optional<PreviewPicture> picture = thumbnail(item.path, scale, iconOnly, cancelled))
        return *picture;
    // Asked before the full read below, which can take long for a big image.
    if (stopped(cancelled))
        return {};
    // Reached only if thumbnail() gave nothing. An icon from it has already been returned above,
    // with `isThumbnail` false.
    if (item.isImage) {
        ItemImageReader reader(item.path);
        // Applies the orientation stored in the file, so a photo taken sideways is shown upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (!image.isNull())
            return {image, true};
    }
    return icon();
}

QImage generatePreview(double scale, const PreviewSubject& item, const std::atomic_bool* cancelled)
{
    const auto icon = [&] { return largeIconForItem(item, scale, 256); };
    // Stricter than loadPreviewImage: every folder and placeholder stops here and does not ask the
    // thumbnailer even for an icon.
    if (item.isApp || item.isDirectory || item.isSymlink || item.isAlias || item.isCloudPlaceholder)
        return icon();
    if (item.isOnIDevice) {
        if (std::optional<PreviewPicture> picture = deviceThumbnail(item, scale, cancelled))
            return picture->image;
        return icon();
    }
    if (std::optional<PreviewPicture> picture = thumbnail(item.path, scale, false, cancelled))
        return picture->image;
    return icon();
}

PreviewPicture pileImage(double scale, const PreviewSubject& item, const std::atomic_bool* cancelled)
{
    // Being hidden or ubiquitous rules out folders only. A hidden file still qualifies for a
    // thumbnail.
    const bool qualifies = !item.isApp && !item.isSymlink && !item.isAlias
        && (!item.isDirectory || (!item.isHidden && !item.isUbiquitousItem)) && !underDev(item.path);
    if (qualifies) {
        std::optional<PreviewPicture> picture;
        if (item.isOnIDevice)
            picture = deviceThumbnail(item, scale, cancelled);
        else
            picture = thumbnail(item.path, scale, item.isDirectory || item.isCloudPlaceholder, cancelled);
        // Whatever the thumbnailer gives (a folder's icon-mode picture too) is drawn with a shadow.
        if (picture)
            return {picture->image, true};
    }
    if (stopped(cancelled))
        return {};
    // An icon's transparent margin would otherwise count as part of the picture when it is sized
    // for the pile.
    return {trimmedToVisible(largeIconForItem(item, scale, 256)), false};
}

} // namespace PreviewPictures
