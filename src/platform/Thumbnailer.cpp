/*
 * Turns a file into a small picture: its own content where an image, PDF or video can be decoded,
 * else the theme's icon for its type if the request accepts one. bestRepresentation does the whole
 * job on the calling thread and picks the decoder by MIME type; boundedRepresentation runs it on
 * the pool while the caller waits against a time limit. PDF and video depend on modules that may
 * be absent, which gives a null picture like any failed decode. A cancel flag is handed down by
 * pointer and looked at between steps, and cancelled work gives no picture at all, not an icon.
 */
#include "platform/Thumbnailer.h"

#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/MediaDecoding.h"
#include "platform/PdfRendering.h"
#include "platform/SmallFiles.h"
#include "platform/ThemeIcons.h"
#include "platform/UniformType.h"

#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// A null flag means the work cannot be cancelled. Relaxed order is enough, since the flag only
// says "stop" and no other data is read on the strength of it.
bool isCancelled(const Thumbnailer::CancelFlag* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

} // namespace

ItemImageReader::ItemImageReader(const QString& path)
{
    const int fd = openRegularFile(path, true);
    if (fd < 0 || !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The file owns the descriptor only once open() has succeeded, so after a failed open it
        // is still ours to close.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    setDevice(&m_file);
    // The dot must come after the last slash: "/a.b/photo" has its dot in the folder's name and
    // sets no format, while "/a/photo.JPG" sets "jpg".
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > path.lastIndexOf(u'/'))
        setFormat(path.mid(dot + 1).toLower().toLatin1());
}

ItemImageReader::~ItemImageReader()
{
    // m_file is destroyed before the QImageReader base, so the reader must let go of it first or
    // its own destructor would be left with a dangling device.
    setDevice(nullptr);
}

QImage Thumbnailer::fittedImage(const QString& path, QSize bounds, const CancelFlag* cancelled)
{
    ItemImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || isCancelled(cancelled))
        return {};
    // Formats that cannot tell their size without decoding give an invalid one: they are read
    // whole and scaled after the read.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The stored picture is turned after decoding: fit the bounds of its stored orientation.
        QSize storedBounds = bounds;
        // Every quarter turn has this bit set, Rotate270 and the mirrored ones included. Bounds of
        // 100×200 become 200×100 for a picture stored on its side.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            storedBounds.transpose();
        const QSize target = fittedSize(stored, storedBounds);
        if (target.isEmpty())
            return {};
        // A decode scaled by the image plug-in loses the palette of one-bit pictures (they come out as
        // dithered grey): those are read whole and scaled in colour.
        const QImage::Format format = reader.imageFormat();
        const bool paletted = format == QImage::Format_Mono || format == QImage::Format_MonoLSB
            || format == QImage::Format_Indexed8;
        if (target != stored && !paletted)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Smooth scaling mixes neighbouring pixels, which needs real colours instead of palette
    // indexes. Small paletted pictures that need no scaling are converted too, so callers get a
    // 32-bit image either way.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Catches what the plug-in did not scale: paletted pictures and those of unknown size. read()
    // has already turned the picture upright, so the untransposed bounds are the right ones here.
    if (image.width() > bounds.width() || image.height() > bounds.height())
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {

QImage renderPdf(const QString& path, QSize bounds, bool iconMode, const Thumbnailer::CancelFlag* cancelled)
{
    PdfRenderer* renderer = loadedModule<PdfRenderer>();
    QImage image = renderer ? renderer->firstPage(encodedFileName(path), bounds, cancelled) : QImage();
    if (image.isNull() || isCancelled(cancelled))
        return {};
    if (iconMode) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setPen(QColor(0, 0, 0, 64));
        // A one-pixel pen draws one pixel beyond the rectangle's width and height, so a 200×100
        // image takes a 199×99 rectangle to keep the right and bottom edges visible.
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

QImage videoFrame(const QString& path, QSize bounds, const Thumbnailer::CancelFlag* cancelled)
{
    MediaDecoder* decoder = loadedModule<MediaDecoder>();
    return decoder ? decoder->videoFrame(encodedFileName(path), bounds, cancelled) : QImage();
}

// QMimeType::inherits() takes a whole type name; matching a family such as "image/" needs this
// walk over the type and all its ancestors.
bool isOfKind(const QMimeType& type, const QString& prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    const QStringList parents = type.allAncestors();
    return std::any_of(
        parents.begin(), parents.end(), [&](const QString& name) { return name.startsWith(prefix); });
}

} // namespace

// Judges the type alone, with the same three tests bestRepresentation uses to choose a decoder: a
// kind added to one must be added to the other. A name the database does not know gives false.
bool Thumbnailer::rendersType(const QString& mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    return type.isValid()
        && (isOfKind(type, QStringLiteral("image/")) || type.inherits(QStringLiteral("application/pdf"))
            || isOfKind(type, QStringLiteral("video/")));
}

Thumbnailer::Thumbnailer()
    : m_pool(std::make_unique<QThreadPool>())
{
    // At least two workers, so that on a single core one blocked read does not hold up all other
    // requests.
    m_pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

Thumbnailer::~Thumbnailer()
{
    // Running work calls members through `this`, so the object must outlive it.
    m_pool->waitForDone();
}

Thumbnailer& Thumbnailer::shared()
{
    // Never destroyed: a worker stuck on a dead volume must not hold up the end of the process.
    static Thumbnailer* const instance = new Thumbnailer;
    return *instance;
}

std::optional<Thumbnailer::Representation> Thumbnailer::bestRepresentation(
    const Request& request, const CancelFlag* cancelled) const
{
    // 33 points at scale 1.5 are 49.5 pixels, rounded to 50. A side that rounds to 0 ends the
    // request below.
    const QSize bounds(int(std::lround(request.size.width() * request.scale)),
        int(std::lround(request.size.height() * request.scale)));
    if (bounds.width() < 1 || bounds.height() < 1 || isCancelled(cancelled))
        return std::nullopt;

    const QMimeDatabase database;
    // A name the database does not know gives an invalid type, as an empty one does, and the type
    // is then found from the file.
    QMimeType type = request.mimeType.isEmpty() ? QMimeType() : database.mimeTypeForName(request.mimeType);

    // Only regular files are read: a pipe or a device could block a worker for good.
    struct stat status
    {
    };
    const bool exists = ::stat(encodedFileName(request.path).constData(), &status) == 0;
    const bool isDirectory = exists && S_ISDIR(status.st_mode);
    if (!type.isValid()) {
        // Sniffing the content of anything but a regular file could block.
        type = exists && S_ISREG(status.st_mode)
            ? mimeTypeOfFile(request.path)
            : mimeTypeOfFile(request.path, QMimeDatabase::MatchExtension);
    }
    const int contentTypes = request.representationTypes & (LowQualityThumbnail | Thumbnail);
    // Empty files and requests for an icon only skip the decoders.
    if (contentTypes && exists && S_ISREG(status.st_mode) && status.st_size > 0) {
        QImage image;
        if (isOfKind(type, QStringLiteral("image/")))
            image = Thumbnailer::fittedImage(request.path, bounds, cancelled);
        else if (type.inherits(QStringLiteral("application/pdf")))
            image = renderPdf(request.path, bounds, request.iconMode, cancelled);
        else if (isOfKind(type, QStringLiteral("video/")))
            image = videoFrame(request.path, bounds, cancelled);
        if (isCancelled(cancelled))
            return std::nullopt;
        // The decode is the same for both qualities; the label only follows the request, with
        // Thumbnail preferred when both are accepted.
        if (!image.isNull())
            return Representation {
                (contentTypes & Thumbnail) ? Thumbnail : LowQualityThumbnail, std::move(image)};
    }

    if (!(request.representationTypes & Icon) || isCancelled(cancelled))
        return std::nullopt;
    // For a folder this wins even over a MIME type given in the request.
    const QString mimeName = isDirectory ? QStringLiteral("inode/directory") : type.name();
    const auto icon = ThemeIcons::image(
        ThemeIcons::namesForMimeType(mimeName), std::max(bounds.width(), bounds.height()));
    if (!icon || isCancelled(cancelled))
        return std::nullopt;
    return Representation {Icon, *icon};
}

Thumbnailer::QLBoundedResult Thumbnailer::boundedRepresentation(const Request& request, double timeout)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        std::optional<Representation> representation;
        CancelFlag cancelled {false};
    };
    // Shared by caller and worker, because after a timeout the caller returns while the worker may
    // still be running and using it.
    auto shared = std::make_shared<Shared>();
    // Held from before the work starts, so a worker that finishes at once cannot answer ahead of the
    // time limit: with no time at all, the answer is "timed out" whatever the worker managed.
    std::unique_lock guard(shared->lock);
    m_pool->start([this, shared, request] {
        // A request that timed out while still queued costs no decoding.
        if (shared->cancelled.load())
            return;
        std::optional<Representation> representation = bestRepresentation(request, &shared->cancelled);
        const std::lock_guard guard(shared->lock);
        // `done` is set once, under the lock, by whichever side comes first; a worker that finds
        // it set drops its picture.
        if (shared->done)
            return;
        shared->done = true;
        shared->representation = std::move(representation);
        shared->ready.notify_all();
    });

    const auto limit = std::chrono::duration<double>(std::max(0.0, timeout));
    // Waiting releases the lock, which is what lets the worker store its answer. The predicate
    // covers spurious wake-ups and an answer that comes just as time runs out.
    if (limit.count() <= 0 || !shared->ready.wait_for(guard, limit, [&] { return shared->done; })) {
        shared->done = true;
        shared->cancelled.store(true);
        return {QLBoundedResult::Kind::TimedOut, std::nullopt};
    }
    if (!shared->representation)
        return {QLBoundedResult::Kind::Failed, std::nullopt};
    return {QLBoundedResult::Kind::Representation, std::move(shared->representation)};
}
