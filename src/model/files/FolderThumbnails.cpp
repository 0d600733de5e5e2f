/*
 * Builds a folder's picture by drawing thumbnails of its newest files over the folder icon, and
 * keeps a record that later tells whether the picture still holds. makeFolderThumbnail drives the
 * work: selectChildren lists and ranks the files, childThumbnails asks the Thumbnailer for them in
 * that order, and compose places the results by gridPlacements or stackPlacements. The paths and
 * fingerprints of the drawn files become the record, which writeSources stores as an extended
 * attribute. To check a picture, readSources gets the record back and sourcesAreCurrent compares
 * it with the files on disk.
 */
#include "model/files/FolderThumbnails.h"

#include "model/files/FileResourceValues.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"
#include "platform/Thumbnailer.h"

#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace FolderThumbnails {

std::optional<QByteArray> encodeSources(const QMap<QString, QString>& sources)
{
    QVariantMap map;
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return PropertyList::serialize(map, PropertyList::Format::Binary);
}

std::optional<QMap<QString, QString>> decodeSources(const QByteArray& value)
{
    const std::optional<QVariant> parsed = PropertyList::parse(value);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = parsed->toMap();
    QMap<QString, QString> sources;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One value of another type rejects the whole record. Skipping just that entry would let
        // sourcesAreCurrent pass a picture without checking one of its files.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        sources.insert(it.key(), it.value().toString());
    }
    return sources;
}

std::optional<QMap<QString, QString>> readSources(const QString& path)
{
    try {
        const std::optional<QByteArray> value = ExtendedAttributes::get(path, sourcesAttributeName);
        if (!value)
            return std::nullopt;
        return decodeSources(*value);
    } catch (const SystemError&) {
        // A failed read counts as no record, just like a missing attribute, so callers have one
        // case to handle.
        return std::nullopt;
    }
}

void writeSources(const QMap<QString, QString>& sources, const QString& path)
{
    const std::optional<QByteArray> value = encodeSources(sources);
    if (!value)
        return;
    try {
        ExtendedAttributes::set(path, sourcesAttributeName, *value);
    } catch (const SystemError&) {
        // A folder picture without its record reads as stale and is made again.
    }
}

QString fingerprintOfValues(const FileResourceValues& values)
{
    // The generation identifier is preferred, and its prefix keeps the two kinds of fingerprint
    // apart. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    if (values.generationIdentifier)
        return QStringLiteral("g") + QString::fromLatin1(values.generationIdentifier->toBase64());
    // An unknown size is passed as -1, which no real file has, so it cannot be mistaken for an
    // empty file.
    return QString::fromLatin1(
        fileFingerprint(values.contentModificationDate, values.totalFileSize.value_or(-1)));
}

std::optional<QString> fingerprintOfFile(const QString& path)
{
    try {
        const FileResourceValues values = readFileResourceValues(path);
        return fingerprintOfValues(values);
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

// Examines the recorded files alone and does not list the folder. It stops at the first
// difference, so a stale record often costs less than a current one.
bool sourcesAreCurrent(const QMap<QString, QString>& sources)
{
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        const std::optional<QString> fingerprint = fingerprintOfFile(it.key());
        // A file that is gone or unreadable has no fingerprint and counts as changed.
        if (!fingerprint || *fingerprint != it.value())
            return false;
    }
    return true;
}

} // namespace FolderThumbnails

namespace {

constexpr double childRequestSeconds = 1.0;
constexpr double fetchSeconds = 3.0;
// More candidates than pictures, because a file that yields no content picture is passed over and
// the next newest is tried.
constexpr int candidateLimit = 24;
constexpr int pictureLimit = 4;

// The side of a stacked picture as a share of the content's height; it shrinks as more pictures
// have to fit. Counts above 4 are treated as 4.
double stackFactor(int count)
{
    switch (std::min(count, 4)) {
    case 1:
    case 2:
        return 0.96;
    case 3:
        return 0.90;
    default:
        return 0.86;
    }
}

int roundedPixels(double value)
{
    return int(std::lround(value));
}

// A soft shadow under a rectangle (y down): a few widening layers stand in for a blur.
void drawShadow(QPainter& painter, const QRectF& rect, double offset, double blur)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    constexpr int layers = 4;
    // Goes from the widest layer to the narrowest: with a blur of 8 they reach out 8, 6, 4 and 2.
    // Each has alpha int(255 * 0.3 / 4) = 19, so the outer rim is about 7% black and the middle,
    // where all four overlap, about 27%.
    for (int i = layers; i >= 1; --i) {
        const double grow = blur * i / layers;
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.3 / layers)));
        painter.drawRoundedRect(rect.translated(0, offset).adjusted(-grow, -grow, grow, grow), grow, grow);
    }
    painter.restore();
}

} // namespace

namespace FolderThumbnails {

Style style()
{
    switch (Preferences::shared().folderThumbnails()) {
    case 2:
        return Style::Grid;
    case 3:
        return Style::Stack;
    default:
        return Style::None;
    }
}

QList<Child> selectChildren(const QUrl& folder, int limit)
{
    QString folderPath = localFilePath(folder);
    // Trailing slashes go so that the prefix below gets exactly one; the size test keeps the root
    // "/" itself.
    while (folderPath.size() > 1 && folderPath.endsWith(u'/'))
        folderPath.chop(1);
    std::vector<DirectoryEntry> entries;
    try {
        DirectoryEnumerator enumerator(folderPath, DirectoryEnumerator::Option::StatEntries);
        entries = enumerator.readAll();
    } catch (const SystemError&) {
        return {};
    }
    const QSet<QString> hiddenNames = hiddenNamesOfFolder(folderPath);
    const QString prefix = folderPath == u"/" ? folderPath : folderPath + u'/';

    QList<Child> children;
    for (const DirectoryEntry& entry : entries) {
        // An entry whose attributes could not be had is left out, as there is nothing to rank or
        // fingerprint it by.
        if (!entry.attributes)
            continue;
        const QString name = entry.fileName();
        const FileResourceValues values
            = fileResourceValues(prefix, name, *entry.attributes, hiddenNames.contains(name));
        if (values.isHidden.value_or(false) || !values.contentType)
            continue;
        // A package is a directory on disk but stands for a document, so it stays a candidate.
        if (values.isDirectory.value_or(false) && !values.isPackage.value_or(false))
            continue;
        Child child;
        child.url = localFileURL(prefix + name);
        child.contentType = *values.contentType;
        // The far past puts files without dates behind the dated ones in the newest-first order.
        child.modificationDate = values.contentModificationDate.value_or(
            values.creationDate.value_or(QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC)));
        // Taken here, before the picture is made. If the file changes in between, the record holds
        // the older fingerprint, so the folder picture reads as stale rather than wrongly current.
        child.fingerprint = fingerprintOfValues(values);
        children.append(std::move(child));
    }
    // The sort is stable, so files with equal dates keep the order in which the folder listed
    // them.
    std::stable_sort(children.begin(), children.end(),
        [](const Child& a, const Child& b) { return a.modificationDate > b.modificationDate; });
    // A negative limit passes this test too, and the clamp then gives an empty list.
    if (children.size() > limit)
        children.resize(std::max(0, limit));
    return children;
}

QList<ChildThumbnail> childThumbnails(const QUrl& folder, double pointSize)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(fetchSeconds);
    const double scale = thumbnailBackingScale().value();
    const QList<Child> children = selectChildren(folder, candidateLimit);
    // The side in pixels, with a floor of 96 for small icons. At scale 2, 128 points give 2 * 128
    // * 0.72 = 184.32, while 32 points give 46.08 and so 96.
    const double side = std::max(scale * pointSize * 0.72, 96.0);

    QList<ChildThumbnail> results;
    for (const Child& child : children) {
        // The clock is looked at between requests, not during one; a request already begun runs
        // under its own limit. Pictures obtained before the deadline are kept.
        if (results.size() >= pictureLimit || std::chrono::steady_clock::now() >= deadline)
            break;
        Thumbnailer::Request request;
        request.path = localFilePath(child.url);
        request.size = QSizeF(side, side);
        // The backing scale is already part of `side`; passing it here as well would apply it
        // twice.
        request.scale = 1.0;
        request.representationTypes = Thumbnailer::LowQualityThumbnail | Thumbnailer::Thumbnail;
        request.iconMode = true;
        request.mimeType = child.contentType.preferredMimeType();
        const auto result = Thumbnailer::shared().boundedRepresentation(request, childRequestSeconds);
        // A plain icon says nothing about the file's content, so it does not use up one of the
        // places. The kind is tested first because `representation` is read only for that kind.
        if (result.kind != Thumbnailer::QLBoundedResult::Kind::Representation
            || result.representation->type == Thumbnailer::Icon)
            continue;
        results.append(
            {trimTransparentMargins(result.representation->image), request.path, child.fingerprint});
    }
    return results;
}

// Finds the bounding box of the nearly opaque pixels, widens it a little and cuts the image to it.
// When there is nothing to measure or the cut fails, the image comes back as it was.
QImage trimTransparentMargins(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1)
        return image;
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull())
        return image;
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = alpha.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // 250 rather than 255 still accepts almost opaque pixels, while soft shadows and faint
            // edges do not widen the box.
            if (row[x] >= 250) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return image;
    // For pixels 20 to 79 both ways in a 100 by 100 image, the margin is 0.06 * 59 = 3.54. The box
    // runs from 16.46 to 83.54 and rounds outwards to pixels 16 to 83, 68 a side.
    const double margin = 0.06 * std::max(maxX - minX, maxY - minY);
    QRectF box(minX, minY, maxX - minX + 1, maxY - minY + 1);
    box.adjust(-margin, -margin, margin, margin);
    box = box.intersected(QRectF(0, 0, width, height));
    // The second corner of a QRect made from two points is inclusive, hence the -1.
    const QRect pixels(QPoint(int(std::floor(box.left())), int(std::floor(box.top()))),
        QPoint(int(std::ceil(box.right())) - 1, int(std::ceil(box.bottom())) - 1));
    const QImage cropped = image.copy(pixels);
    return cropped.isNull() ? image : cropped;
}

// Divides the content into one cell, two side by side, or two rows of two. Counts outside 1 to 3
// get four cells; compose uses only as many as it has images.
QList<Placement> gridPlacements(int count, const QRectF& content)
{
    const double gap = 0.02 * content.width();
    // With content 100 by 80 and three pictures, the gap is 2, a cell is (100 - 2) / 2 = 49 wide
    // and (80 - 2) / 2 = 39 high.
    const double cellWidth = (content.width() - gap * (count == 1 ? 0 : 1)) / (count == 1 ? 1 : 2);
    const double cellHeight = (content.height() - gap * (count > 2 ? 1 : 0)) / (count < 3 ? 1 : 2);
    // y grows upwards: the top of the content is at its largest y.
    const double maxY = content.y() + content.height();
    // Row 0 is the upper one: since y grows upwards, rows are counted down from maxY.
    const auto cell = [&](int column, int row) {
        return QRectF(content.x() + column * (cellWidth + gap), maxY - cellHeight - row * (cellHeight + gap),
            cellWidth, cellHeight);
    };
    switch (count) {
    case 1: {
        const QRectF only = cell(0, 0);
        // A lone picture is inset by 7% on each side, so it covers 86% of the content's width and
        // height.
        const double dx = only.width() * 0.07;
        const double dy = only.height() * 0.07;
        return {{only.adjusted(dx, dy, -dx, -dy), 0.0}};
    }
    case 2:
        return {{cell(0, 0), 0.0}, {cell(1, 0), 0.0}};
    case 3:
        // The third picture is moved half a column to the right to sit centred below the other
        // two: with cells 49 wide and a gap of 2, by 25.5.
        return {{cell(0, 0), 0.0}, {cell(1, 0), 0.0}, {cell(0, 1).translated((cellWidth + gap) / 2, 0), 0.0}};
    default:
        return {{cell(0, 0), 0.0}, {cell(1, 0), 0.0}, {cell(0, 1), 0.0}, {cell(1, 1), 0.0}};
    }
}

QList<Placement> stackPlacements(int count, const QRectF& content)
{
    if (count < 1)
        return {};
    const double side = stackFactor(count) * content.height();
    const QPointF centre = content.center();
    // Returns before the divisions by count - 1 below.
    if (count == 1)
        return {{QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), 0.0}};
    // Neighbours are at most 0.62 of a side apart, and closer when the row would outgrow the
    // content. With content 80 by 50.5 and four pictures, the side is 43.43, and the step is 36.57
    // / 3 = 12.19 instead of 26.93.
    const double step = std::min(0.62 * side, (content.width() - side) / (count - 1));
    QList<Placement> placements;
    for (int i = 0; i < count; ++i) {
        // The first child gets the rightmost place; as compose draws it last, the later ones show
        // from behind it on the left.
        const int j = count - 1 - i;
        const double t = double(j) / (count - 1);
        const double x = centre.x() - step * (count - 1) * 0.5 + step * j - side / 2;
        // The fan's ends sit 4% of a side lower than its middle, where t is 0.5.
        const double y = centre.y() - side / 2 - side * std::abs(t - 0.5) * 0.08;
        // The turn runs from 13 degrees counter-clockwise at the left end (t = 0) to 13 degrees
        // clockwise at the right end (t = 1).
        placements.append({QRectF(x, y, side, side), 0.22689280275926285 - 0.4537856055185257 * t});
    }
    return placements;
}

std::optional<QImage> compose(const QImage& baseIcon, const QList<QImage>& images, bool stacked, QSizeF size)
{
    const double scale = thumbnailBackingScale().value();
    const int pixelWidth = roundedPixels(size.width() * scale);
    const int pixelHeight = roundedPixels(size.height() * scale);
    if (pixelWidth < 1 || pixelHeight < 1)
        return std::nullopt;
    QImage canvas(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    const double width = size.width();
    const double height = size.height();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on drawing is in points; the canvas keeps a pixel ratio of 1 until painting ends,
    // so the scale is applied once.
    painter.scale(scale, scale);
    painter.drawImage(QRectF(0, 0, width, height), baseIcon);

    // These rectangles have y growing upwards too: 0.19 * height is the space left below the
    // stack, not above it.
    const QList<Placement> placements = stacked
        ? stackPlacements(int(images.size()), QRectF(0.1 * width, 0.19 * height, 0.8 * width, 0.505 * height))
        : gridPlacements(
            int(images.size()), QRectF(0.155 * width, 0.172 * height, 0.69 * width, 0.54 * height));
    const qsizetype pairs = std::min(placements.size(), images.size());
    // The first child is drawn last, on top.
    for (qsizetype index = pairs - 1; index >= 0; --index) {
        const Placement& placement = placements[index];
        const QImage& image = images[index];
        QRectF drawn = placement.frame;
        if (image.width() >= 1 && image.height() >= 1) {
            // Fits the image into its frame without distortion, by width first and by height if
            // that is too tall. In a 50 by 50 frame, a 200 by 100 image becomes 50 by 25 and a 100
            // by 200 one 25 by 50.
            const double aspect = double(image.width()) / image.height();
            double drawnWidth = placement.frame.width();
            double drawnHeight = placement.frame.width() / aspect;
            if (placement.frame.height() < drawnHeight) {
                drawnWidth = aspect * placement.frame.height();
                drawnHeight = placement.frame.height();
            }
            drawn = QRectF(0, 0, drawnWidth, drawnHeight);
            drawn.moveCenter(placement.frame.center());
        }
        // Placements have y growing upwards; the painter's y grows downwards.
        const QRectF onCanvas(drawn.x(), height - drawn.y() - drawn.height(), drawn.width(), drawn.height());
        painter.save();
        // Moving the origin to the picture's centre makes the rotation turn it in place; the
        // shadow, drawn in the same coordinates, turns with it.
        painter.translate(onCanvas.center());
        // Counter-clockwise with y up is a negative turn for the painter.
        painter.rotate(-placement.rotation * 180.0 / M_PI);
        const QRectF local(
            -onCanvas.width() / 2, -onCanvas.height() / 2, onCanvas.width(), onCanvas.height());
        drawShadow(painter, local, 0.02 * drawn.width(), 0.05 * drawn.width());
        painter.drawImage(local, image);
        painter.restore();
    }
    // Painting must end before the canvas is changed and handed out.
    painter.end();
    canvas.setDevicePixelRatio(scale);
    return canvas;
}

QImage rasterize(const QImage& image, QSizeF size)
{
    const double scale = thumbnailBackingScale().value();
    const QSize pixels(roundedPixels(size.width() * scale), roundedPixels(size.height() * scale));
    if (image.isNull() || pixels.isEmpty())
        return {};
    // The proportions are not kept, so the image should already have those of `size`.
    QImage result = image.size() == pixels
        ? image
        : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The result counts as plain pixels, unlike compose's, which carries the scale. QImage shares
    // its data implicitly, so the caller's image keeps its own ratio.
    result.setDevicePixelRatio(1.0);
    return result;
}

std::pair<std::optional<QImage>, std::optional<QMap<QString, QString>>> makeFolderThumbnail(
    const QUrl& folder, const QImage& baseIcon, QSizeF size, bool stacked)
{
    const QList<ChildThumbnail> results = childThumbnails(folder, size.width());
    if (results.isEmpty())
        return {};
    QList<QImage> images;
    for (const ChildThumbnail& result : results)
        images.append(result.image);
    std::optional<QImage> image = compose(baseIcon, images, stacked, size);
    if (!image)
        return {};
    QMap<QString, QString> sources;
    for (const ChildThumbnail& result : results) {
        // Only files that were drawn are recorded, and for a repeated path the first fingerprint
        // stays.
        if (!sources.contains(result.path))
            sources.insert(result.path, result.fingerprint);
    }
    return {std::move(image), std::move(sources)};
}

} // namespace FolderThumbnails
