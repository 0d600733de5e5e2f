#pragma once

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

// An image reader of the regular file at `path`, opened by the path's own bytes: QImageReader given
// the path would read a look-alike of a name that is not UTF-8. Reads nothing (canRead() is false)
// when the file cannot be opened or is no regular file. The name's extension is the first format tried.
class ItemImageReader : public QImageReader
{
public:
    explicit ItemImageReader(const QString& path);
    ~ItemImageReader();
    ItemImageReader(const ItemImageReader&) = delete;
    ItemImageReader& operator=(const ItemImageReader&) = delete;

private:
    QFile m_file;
};

// Pictures of files for thumbnails: images by scaled decode, the first page of a PDF, a frame of a
// video, and for anything else (or when the content cannot be read) the icon theme's icon of the
// file's type, reported as an icon rather than a thumbnail.
class Thumbnailer
{
public:
    // Kinds of picture a request accepts; a mask of these.
    enum RepresentationType : int {
        Icon = 0x1,
        LowQualityThumbnail = 0x2,
        Thumbnail = 0x4,
        All = Icon | LowQualityThumbnail | Thumbnail,
    };

    struct Request
    {
        QString path;
        // Points; the picture fits in size × scale pixels, keeping its aspect ratio.
        QSizeF size;
        double scale = 1.0;
        int representationTypes = All;
        // Documents and video frames are drawn as an icon: on a page with a thin frame.
        bool iconMode = true;
        // The file's MIME type; found from the file when empty.
        QString mimeType;
    };

    struct Representation
    {
        RepresentationType type = Thumbnail;
        QImage image;
    };

    // The outcome of a request with a time limit.
    struct QLBoundedResult
    {
        enum class Kind { Representation, Failed, TimedOut };
        Kind kind = Kind::Failed;
        std::optional<Representation> representation;
    };

    using CancelFlag = std::atomic_bool;

    // One worker per core.
    Thumbnailer();
    ~Thumbnailer();
    Thumbnailer(const Thumbnailer&) = delete;
    Thumbnailer& operator=(const Thumbnailer&) = delete;

    // The shared generator; it lives for the rest of the process.
    static Thumbnailer& shared();

    // Whether the files of a MIME type get a picture of their content here (images, PDF, video).
    static bool rendersType(const QString& mimeType);

    // The image file at `path` decoded to fit `bounds` (in pixels, never enlarged), turned upright as
    // its EXIF orientation says; null when it cannot be read or once `cancelled` holds. Any thread.
    static QImage fittedImage(const QString& path, QSize bounds, const CancelFlag* cancelled = nullptr);

    // The best picture of the request, made on the calling thread, or none. Stops early, with none,
    // once `cancelled` holds. Any thread; it reads the file and, for icons off the GUI thread, waits
    // for the GUI thread to draw them.
    std::optional<Representation> bestRepresentation(
        const Request& request, const CancelFlag* cancelled = nullptr) const;

    // The request run by one of the generator's workers while the caller waits at most `timeout`
    // seconds. When time is up the request is cancelled and the answer is TimedOut; a picture that
    // comes later is dropped. Any thread but the GUI thread.
    QLBoundedResult boundedRepresentation(const Request& request, double timeout);

private:
    std::unique_ptr<QThreadPool> m_pool;
};
