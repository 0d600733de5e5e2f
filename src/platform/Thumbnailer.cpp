#include "platform/Thumbnailer.h"

#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"

#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <poppler-qt6.h>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

bool isCancelled(const Thumbnailer::CancelFlag* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// The largest size of `source`'s shape that fits in `bounds`, never larger than `source`.
QSize fitted(QSize source, QSize bounds)
{
    if (source.isEmpty() || bounds.isEmpty())
        return {};
    if (source.width() <= bounds.width() && source.height() <= bounds.height())
        return source;
    QSize size = source.scaled(bounds, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

QImage decodeImage(const QString& path, QSize bounds, const Thumbnailer::CancelFlag* cancelled)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || isCancelled(cancelled))
        return {};
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The stored picture is turned after decoding: fit the bounds of its stored orientation.
        QSize storedBounds = bounds;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            storedBounds.transpose();
        const QSize target = fitted(stored, storedBounds);
        if (target.isEmpty())
            return {};
        if (target != stored)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > bounds.width() || image.height() > bounds.height())
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool popplerShouldAbort(const QVariant& closure)
{
    const auto* cancelled = reinterpret_cast<const Thumbnailer::CancelFlag*>(closure.value<quintptr>());
    return isCancelled(cancelled);
}

QImage renderPdf(const QString& path, QSize bounds, bool iconMode, const Thumbnailer::CancelFlag* cancelled)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, {}); });

    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1 || isCancelled(cancelled))
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const QSize target = points.toSize().scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const double dpi = 72.0 * target.width() / points.width();
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
        popplerShouldAbort, QVariant::fromValue(reinterpret_cast<quintptr>(cancelled)));
    if (image.isNull() || isCancelled(cancelled))
        return {};
    if (iconMode) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setPen(QColor(0, 0, 0, 64));
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

struct InterruptState
{
    const Thumbnailer::CancelFlag* cancelled;
};

int interruptCallback(void* opaque)
{
    return isCancelled(static_cast<InterruptState*>(opaque)->cancelled) ? 1 : 0;
}

struct FormatCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleCloser
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Reads packets of `stream` until the decoder gives one frame; false at the end, on an error or on
// cancellation. A file that keeps giving packets without a picture is given up after a bound.
bool decodeOneFrame(AVFormatContext* format, AVCodecContext* codec, int stream, AVFrame* frame,
    const Thumbnailer::CancelFlag* cancelled)
{
    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    if (!packet)
        return false;
    for (int packets = 0; packets < 4000 && !isCancelled(cancelled); ++packets) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            avcodec_send_packet(codec, nullptr);
            return avcodec_receive_frame(codec, frame) == 0;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue;
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                return true;
            if (received != AVERROR(EAGAIN))
                return false;
        } else {
            av_packet_unref(packet.get());
        }
    }
    return false;
}

QImage videoFrame(const QString& path, QSize bounds, const Thumbnailer::CancelFlag* cancelled)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

    InterruptState interrupt {cancelled};
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return {};
    raw->interrupt_callback.callback = interruptCallback;
    raw->interrupt_callback.opaque = &interrupt;
    if (avformat_open_input(&raw, encodedFileName(path).constData(), nullptr, nullptr) < 0)
        return {};
    const std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return {};
    AVStream* video = format->streams[stream];
    const std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), video->codecpar) < 0)
        return {};
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return {};

    const std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!frame)
        return {};
    bool decoded = false;
    // A frame a little into the film says more than the first, which is often black.
    if (format->duration > 0 && !(video->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        const int64_t target = std::min<int64_t>(format->duration / 10, 10LL * AV_TIME_BASE);
        if (av_seek_frame(format.get(), -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(codec.get());
            decoded = decodeOneFrame(format.get(), codec.get(), stream, frame.get(), cancelled);
        }
    }
    if (!decoded) {
        if (av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0 && format->pb)
            avio_seek(format->pb, 0, SEEK_SET);
        avcodec_flush_buffers(codec.get());
        decoded = decodeOneFrame(format.get(), codec.get(), stream, frame.get(), cancelled);
    }
    if (!decoded || frame->width < 1 || frame->height < 1 || isCancelled(cancelled))
        return {};

    double width = frame->width;
    const AVRational aspect = frame->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0)
        width = width * aspect.num / aspect.den;
    const QSize shown(std::max(1, int(std::lround(width))), frame->height);
    const QSize target = fitted(shown, bounds);
    if (target.isEmpty())
        return {};
    const std::unique_ptr<SwsContext, ScaleCloser> scale(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), target.width(),
            target.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return {};
    return image;
}

bool isOfKind(const QMimeType& type, const QString& prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    const QStringList parents = type.allAncestors();
    return std::any_of(
        parents.begin(), parents.end(), [&](const QString& name) { return name.startsWith(prefix); });
}

} // namespace

Thumbnailer::Thumbnailer()
    : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

Thumbnailer::~Thumbnailer()
{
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
    const QSize bounds(int(std::lround(request.size.width() * request.scale)),
        int(std::lround(request.size.height() * request.scale)));
    if (bounds.width() < 1 || bounds.height() < 1 || isCancelled(cancelled))
        return std::nullopt;

    const QMimeDatabase database;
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
            ? database.mimeTypeForFile(request.path)
            : database.mimeTypeForFile(request.path, QMimeDatabase::MatchExtension);
    }
    const int contentTypes = request.representationTypes & (LowQualityThumbnail | Thumbnail);
    if (contentTypes && exists && S_ISREG(status.st_mode) && status.st_size > 0) {
        QImage image;
        if (isOfKind(type, QStringLiteral("image/")))
            image = decodeImage(request.path, bounds, cancelled);
        else if (type.inherits(QStringLiteral("application/pdf")))
            image = renderPdf(request.path, bounds, request.iconMode, cancelled);
        else if (isOfKind(type, QStringLiteral("video/")))
            image = videoFrame(request.path, bounds, cancelled);
        if (isCancelled(cancelled))
            return std::nullopt;
        if (!image.isNull())
            return Representation {
                (contentTypes & Thumbnail) ? Thumbnail : LowQualityThumbnail, std::move(image)};
    }

    if (!(request.representationTypes & Icon) || isCancelled(cancelled))
        return std::nullopt;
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
    auto shared = std::make_shared<Shared>();
    m_pool->start([this, shared, request] {
        if (shared->cancelled.load())
            return;
        std::optional<Representation> representation = bestRepresentation(request, &shared->cancelled);
        const std::lock_guard guard(shared->lock);
        if (shared->done)
            return;
        shared->done = true;
        shared->representation = std::move(representation);
        shared->ready.notify_all();
    });

    const auto limit = std::chrono::duration<double>(std::max(0.0, timeout));
    std::unique_lock guard(shared->lock);
    if (!shared->ready.wait_for(guard, limit, [&] { return shared->done; })) {
        shared->done = true;
        shared->cancelled.store(true);
        return {QLBoundedResult::Kind::TimedOut, std::nullopt};
    }
    if (!shared->representation)
        return {QLBoundedResult::Kind::Failed, std::nullopt};
    return {QLBoundedResult::Kind::Representation, std::move(shared->representation)};
}
