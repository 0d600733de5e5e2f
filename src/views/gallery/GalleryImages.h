#pragma once

#include "model/files/FileItem.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

// The background drawn behind pictures with transparent parts; the stored order is the raw value.
enum class BackgroundColor { transparent = 0, black = 1, white = 2 };

// How the gallery's preview gets its picture of an item: the picture itself for image files (decoded
// off the interface thread, only as large as it is shown, turned upright by its EXIF orientation), a
// thumbnail for other documents within a time limit, and the item's icon for everything else.
namespace GalleryImages {

// Larger pictures are refused outright: decoding even a scaled copy would take too long.
inline constexpr qint64 maximumPixels = 400'000'000;
// How long a document's thumbnail may take before its icon is used.
inline constexpr double thumbnailTimeout = 3.0;

// What the loader needs of an item, read on the interface thread.
struct Source
{
    QUrl url;
    QString path;
    QString mimeType;
    bool isApp = false;
    bool isDirectory = false;
    bool isSymlink = false;
    bool isAlias = false;
    bool isOnIDevice = false;
};
Source sourceOf(const FileItem& item);

struct Picture
{
    QImage image;
    // The picture's own size in pixels, upright: the size it has at a zoom of 1.
    QSize fullSize;
    // The decoded picture of an image file (zooming in may decode it again larger).
    bool isImageFile = false;
    // A text's start, read off the interface thread and drawn on it (fonts belong to that thread),
    // in place of `image`.
    std::optional<QString> text;
};

// Whether a file of this MIME type is read as a picture.
bool decodesAsImage(const QString& mimeType);
// The picture of an image file, fitted into `bounds` pixels (never enlarged, never above the pixel
// limit); none when it cannot be read, is too large, or once `cancelled` holds. Any thread.
std::optional<Picture> decodeImage(
    const QString& path, QSize bounds, const std::atomic_bool* cancelled = nullptr);
// The picture of the file: decoded for images, the start of a text (`text`), else a thumbnail of at most
// 1536 × 1024 points (not for applications, folders and links), else none; a file on an iOS device is read
// from a private copy that is removed afterwards. Any thread but the interface thread.
std::optional<Picture> pictureOfFile(
    const Source& source, QSize bounds, const std::atomic_bool* cancelled = nullptr);
// The start of a text drawn on a sheet, as the info panel shows it: the lines as they are, in a
// fixed-width font, as many as the sheet holds, fitted into `bounds` pixels. Interface thread.
QImage textSheet(const QString& text, QSize bounds);
// The side of the item's icon as a picture, in pixels.
constexpr int iconSide = 512;
// The item's icon at iconSide × iconSide. Interface thread.
QImage iconOf(const FileItem& item);

// Whether the picture has transparent parts to put a background behind.
bool hasAlpha(const QImage& image);
// The picture drawn over opaque white (`white`) or black (anything else).
QImage imageOnBackground(const QImage& image, BackgroundColor color);

// The picture of an item whose picture is its icon whatever its file holds (a folder on this
// computer), made at once; none for any other item. Interface thread.
std::optional<Picture> pictureWithoutReading(const FileItem& item);

// Loads the item's picture off the interface thread and hands it to `done` on the interface thread
// while `context` lives; never fails (the icon at worst).
void load(const FileItemPtr& item, QSize bounds, QObject* context, std::function<void(Picture)> done);

} // namespace GalleryImages
