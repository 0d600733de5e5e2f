// Media durations and video frames with libav*, loaded on first use.

#include "platform/LoadableModule.h"
#include "platform/MediaDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A null flag means the work cannot be cancelled. Relaxed order is enough because the flag is only
// polled and no other data is read on the strength of it.
bool isCancelled(const std::atomic_bool* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// Adapts a std::function to libav's C callback, where a nonzero result aborts the blocking call.
// The function must hold a target, since calling an empty one throws.
int askInterrupted(void* opaque)
{
    return (*static_cast<const std::function<bool()>*>(opaque))() ? 1 : 0;
}

// These closers let unique_ptr release libav objects on every return path. The libav calls that
// take a pointer to a pointer set it to null, which here touches only the closer's own parameter.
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

// Opens `path` with `interrupted` asked during every blocking read; null when it cannot be opened.
std::unique_ptr<AVFormatContext, FormatCloser> openInput(
    const QByteArray& path, const std::function<bool()>* interrupted)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return nullptr;
    // Must be set before opening, since opening already reads from the file. Only the address of
    // the function is stored, so it has to outlive the context; callers declare or receive it
    // before they create the format.
    raw->interrupt_callback.callback = askInterrupted;
    raw->interrupt_callback.opaque = const_cast<std::function<bool()>*>(interrupted);
    // avformat_open_input frees the context itself when it fails.
    if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) < 0)
        return nullptr;
    return std::unique_ptr<AVFormatContext, FormatCloser>(raw);
}

// Reads packets of `stream` until the decoder gives one frame; false at the end, on an error or on
// cancellation. A file that keeps giving packets without a picture is given up after a bound.
bool decodeOneFrame(AVFormatContext* format, AVCodecContext* codec, int stream, AVFrame* frame,
    const std::atomic_bool* cancelled)
{
    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    if (!packet)
        return false;
    // The bound counts packets of every stream, so a file with long runs of audio also uses it up.
    // Cancellation is checked once per packet.
    for (int packets = 0; packets < 4000 && !isCancelled(cancelled); ++packets) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            // A null packet tells the decoder that no more input follows, so it releases pictures
            // it was still holding back. Without this a very short clip could give no frame. An
            // interrupted read also ends here, which is why videoFrame() checks for cancellation
            // again.
            avcodec_send_packet(codec, nullptr);
            return avcodec_receive_frame(codec, frame) == 0;
        }
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(codec, packet.get());
            // av_read_frame() hands over a new reference each time, so the packet is released on
            // both branches before the next read.
            av_packet_unref(packet.get());
            // A packet the decoder rejects is skipped, so one damaged packet does not end the
            // search; it still counts towards the bound.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue;
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                return true;
            // EAGAIN means the decoder needs more packets before it can give a picture, so the
            // loop reads on. Any other error ends the attempt.
            if (received != AVERROR(EAGAIN))
                return false;
        } else {
            av_packet_unref(packet.get());
        }
    }
    return false;
}

// Has no fields: each call opens the file anew and closes it on return, so calls share no state of
// this class.
class LibavMediaDecoder final : public MediaDecoder
{
public:
    // The log level is global to libav in this process, so it silences every user of the library
    // and not just this class.
    LibavMediaDecoder() { av_log_set_level(AV_LOG_QUIET); }

    std::optional<double> duration(const QByteArray& path, const std::function<bool()>& interrupted) override
    {
        const auto format = openInput(path, &interrupted);
        if (!format)
            return std::nullopt;
        // The container header often gives the length already. Only when it does not are packets
        // read to work it out, which is slower; the result of that call is not checked because the
        // next test decides.
        if (format->duration == AV_NOPTS_VALUE || format->duration <= 0)
            avformat_find_stream_info(format.get(), nullptr);
        if (format->duration == AV_NOPTS_VALUE || format->duration <= 0)
            return std::nullopt;
        // The length is counted in AV_TIME_BASE units, a million to the second: 90500000 gives
        // 90.5.
        return double(format->duration) / AV_TIME_BASE;
    }

    std::optional<MediaProperties> properties(
        const QByteArray& path, const std::function<bool()>& interrupted) override
    {
        const auto format = openInput(path, &interrupted);
        if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
            return std::nullopt;
        MediaProperties result;
        // An unknown length leaves result.duration at its default and does not fail the call,
        // unlike in duration().
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            result.duration = double(format->duration) / AV_TIME_BASE;
        result.totalBitRate = std::max<int64_t>(0, format->bit_rate);
        // Collects tags under lower-case keys, and the first value found wins. The container is
        // taken first, then audio, then video, so a "title" there hides a "TITLE" on a stream.
        // Values are cut to 4096 QString units.
        const auto takeTags = [&result](const AVDictionary* tags) {
            const AVDictionaryEntry* entry = nullptr;
            // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last
            // entry back moves on to the next.
            while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
                const QString key = QString::fromUtf8(entry->key).toLower();
                if (!result.tags.contains(key))
                    result.tags.insert(key, QString::fromUtf8(entry->value).left(4096));
            }
        };
        takeTags(format->metadata);
        const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio >= 0) {
            const AVCodecParameters* codec = format->streams[audio]->codecpar;
            result.audioCodec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
            // Here and below, std::max turns a negative number from the file into 0; libav also
            // uses 0 for an unknown bit rate.
            result.audioBitRate = std::max<int64_t>(0, codec->bit_rate);
            result.sampleRate = std::max(0, codec->sample_rate);
            result.channels = std::max(0, codec->ch_layout.nb_channels);
            takeTags(format->streams[audio]->metadata);
        }
        const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // A cover picture in a music file is no film.
        if (video >= 0 && !(format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVStream* stream = format->streams[video];
            const AVCodecParameters* codec = stream->codecpar;
            result.videoCodec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
            result.videoBitRate = std::max<int64_t>(0, codec->bit_rate);
            result.width = std::max(0, codec->width);
            result.height = std::max(0, codec->height);
            const AVRational shape
                = av_guess_sample_aspect_ratio(format.get(), format->streams[video], nullptr);
            // An unknown pixel shape has a zero numerator, so sampleAspect keeps its default then.
            if (shape.num > 0 && shape.den > 0)
                result.sampleAspect = av_q2d(shape);
            // Phones store portrait films lying down with a matrix that turns them upright.
            if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
                const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
                // The angle is NaN when the matrix cannot be inverted, and rounding that to an
                // integer would have no defined result. libav counts the angle counterclockwise.
                if (std::isfinite(degrees))
                    result.rotation = int(std::lround(degrees));
            }
            takeTags(stream->metadata);
        }
        return result;
    }

    // Decodes one picture, corrects its pixel shape and scales it to fit bounds. Any failure or
    // cancellation gives a null QImage. The stored rotation is not applied here; properties()
    // reports it.
    QImage videoFrame(const QByteArray& path, QSize bounds, const std::atomic_bool* cancelled) override
    {
        const std::function<bool()> interrupted = [cancelled] { return isCancelled(cancelled); };
        const auto format = openInput(path, &interrupted);
        if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
            return {};
        const AVCodec* decoder = nullptr;
        const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            return {};
        AVStream* video = format->streams[stream];
        const std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), video->codecpar) < 0)
            return {};
        // Has to be set before avcodec_open2(). Decoding frames on several threads would hold back
        // the first picture until more packets are in.
        codec->thread_count = 1;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
            return {};

        const std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
        if (!frame)
            return {};
        bool decoded = false;
        // A frame a little into the film says more than the first, which is often black.
        if (format->duration > 0 && !(video->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // Aims at a tenth of the film, at most ten seconds in: 60 s gives 6 s, two hours give
            // 10 s. Stream -1 makes the target count in AV_TIME_BASE units, and the backward flag
            // lands on a key frame at or before it.
            const int64_t target = std::min<int64_t>(format->duration / 10, 10LL * AV_TIME_BASE);
            if (av_seek_frame(format.get(), -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
                avcodec_flush_buffers(codec.get());
                decoded = decodeOneFrame(format.get(), codec.get(), stream, frame.get(), cancelled);
            }
        }
        // Reached by cover pictures, by files of unknown length and when the first attempt gave
        // nothing. Formats that cannot seek by time are rewound by byte position.
        if (!decoded) {
            if (av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0 && format->pb)
                avio_seek(format->pb, 0, SEEK_SET);
            // The first attempt may have put the decoder into its end-of-stream state, in which it
            // takes no packets until it is flushed.
            avcodec_flush_buffers(codec.get());
            decoded = decodeOneFrame(format.get(), codec.get(), stream, frame.get(), cancelled);
        }
        if (!decoded || frame->width < 1 || frame->height < 1 || isCancelled(cancelled))
            return {};

        double width = frame->width;
        const AVRational aspect = frame->sample_aspect_ratio;
        // Pixels need not be square: 1440x1080 with a 4:3 pixel shape is shown as 1920x1080. Only
        // the width is changed, and an unknown shape leaves it alone.
        if (aspect.num > 0 && aspect.den > 0)
            width = width * aspect.num / aspect.den;
        const QSize shown(std::max(1, int(std::lround(width))), frame->height);
        const QSize target = fittedSize(shown, bounds);
        if (target.isEmpty())
            return {};
        // The source is the stored size and the target the shown shape, so one pass both corrects
        // the aspect and scales. AV_PIX_FMT_RGB32 has the same layout in memory as
        // QImage::Format_RGB32.
        const std::unique_ptr<SwsContext, ScaleCloser> scale(
            sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), target.width(),
                target.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scale)
            return {};
        QImage image(target, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        // RGB32 is packed, so only the first plane is used. The stride comes from the image
        // because its rows may be longer than the pixels need.
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
            return {};
        return image;
    }
};

// Constructed when the module is loaded, which is also when libav's log level is set.
LibavMediaDecoder decoder;

} // namespace

ARVENZO_MODULE_ENTRY(MediaDecoder, &decoder)
