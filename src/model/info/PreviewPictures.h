#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>

class FileItem;

// What the info panel's pictures need to know of an item, copied on the interface thread so that
// the work behind them never reads the shared record.
struct PreviewSubject
{
    QUrl url;
    QString path;
    // The icon theme's names for the item and for its content type.
    QStringList iconNames;
    QStringList typeIconNames;
    bool isApp = false;
    bool isDirectory = false;
    bool isSymlink = false;
    bool isAlias = false;
    bool isPackage = false;
    bool isHidden = false;
    bool isUbiquitousItem = false;
    bool isDocumentContainer = false;
    bool isOnIDevice = false;
    bool isImage = false;
    bool isCloudPlaceholder = false;

    // Interface thread: reads the record.
    static PreviewSubject of(const FileItem& item);
    // A file at `path` seen from outside any list (an extracted archive entry). Any thread.
    static PreviewSubject ofLocalFile(const QString& path);
};

// A picture and whether it is the item's content (a thumbnail) rather than an icon.
struct PreviewPicture
{
    QImage image;
    bool isThumbnail = false;
};

namespace PreviewPictures {

// Points asked of the thumbnailer, and how long the panel waits for it.
inline constexpr QSizeF requestSize {410, 594};
inline constexpr double thumbnailTimeout = 3.0;

// The display scale of the panel's requests: the primary screen's, 2.0 without one. Interface thread.
double displayScale();

// The height the panel draws a picture of `size` at, given 293 points of width: 293 when either side
// is not positive or the height is no finite number, at most 8000. Pure.
double previewHeight(QSizeF size);
// The divisor that makes a picture's diagonal fit the pile's frame: √(w² + h²) / max(w, h); 1 when
// the sides are not positive or the quotient is no finite positive number. Pure.
double fitDivisor(QSizeF size);

// The smallest rectangle holding every pixel that is not fully transparent; empty when none is.
// Pure.
QRect visiblePixelBounds(const QImage& image);
// The image cut to its visible pixels; the image itself when nothing or everything is visible.
QImage trimmedToVisible(const QImage& image);

// Of an icon's representation sizes, those a large icon keeps: every one at least `minimum` wide or
// high, and the last one left when none is. Pure.
QList<QSize> keptRepresentations(const QList<QSize>& sizes, int minimum);

// The large icon of an item by the icon rules, `points` on a side at `scale`: an item on a named
// volume (neither application, package nor link) by its kind alone, without touching it; the
// system folder picture for a folder given in folder form; else the item's own icon. Any thread
// (off the interface thread it waits for it to draw the icon).
QImage largeIconForItem(const PreviewSubject& item, double scale, int points = 512);
// The quick generic icon: the folder type's for a folder, else the content type's.
QImage typeIconForItem(const PreviewSubject& item, double scale, int points = 512);

// The picture of the single item view: a thumbnail where one comes within 3 seconds, else (for an
// image the thumbnailer could not make) the image file read whole, else the large icon.
// Applications, links, hidden folders and items under "/dev" never reach the thumbnailer; folders
// ask it for their icon. Blocks: never on the interface thread. `cancelled` stops it early (the
// answer is then to be dropped).
PreviewPicture loadPreviewImage(
    double scale, const PreviewSubject& item, const std::atomic_bool* cancelled = nullptr);

// The preview image of an archive entry's copy (and any item): applications, folders and links by
// their 256-point icon, anything else by its thumbnail within 3 seconds, else that icon. Blocks.
QImage generatePreview(double scale, const PreviewSubject& item, const std::atomic_bool* cancelled = nullptr);

// One picture of the selection's pile: a thumbnail (folders in icon mode) where the item qualifies
// and one comes within 3 seconds, else its icon trimmed to its visible pixels. Blocks.
PreviewPicture pileImage(
    double scale, const PreviewSubject& item, const std::atomic_bool* cancelled = nullptr);

} // namespace PreviewPictures
