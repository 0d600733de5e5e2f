/*
 * Writes small real media files into a test's temporary folder: a video encoded with FFmpeg, a
 * JPEG with Exif data, a silent WAV file and a PDF of coloured pages. Each writer returns the path
 * of its file, and writeVideo gives an empty string when a step it checks fails. encodeFrame
 * serves writeVideo for the frames and the final flush, while addGpsPosition fits inside the
 * callback that writeJpeg runs on the image's Exif data.
 */
#include "support/MediaFixtures.h"

#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <tuple>

#include <exiv2/exiv2.hpp>

namespace {

// Sends one frame and writes whatever packets are ready, which may be none, as an encoder can hold
// frames back. A null frame ends the input and brings out the packets still held.
bool encodeFrame(AVCodecContext* codec, AVFrame* frame, AVFormatContext* output, AVStream* stream)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(codec, packet) == 0) {
        // The encoder counts in 1/25 s, but the muxer may have picked another unit for the stream.
        // With 1/12800 s, for example, time 5 becomes 2560.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        av_interleaved_write_frame(output, packet);
    }
    av_packet_free(&packet);
    return true;
}

} // namespace

// The container follows from the extension of the name; one that FFmpeg doesn't know gives an
// empty result. At 25 frames a second, 50 frames make two seconds.
QString writeVideo(const TempDir& dir, const QString& name, int frames, const QMap<QString, QString>& tags)
{
    const QString path = dir.filePath(name);
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, file.constData()) < 0)
        return {};
    // The tags must be set before the header is written, as containers may store them there.
    for (auto tag = tags.cbegin(); tag != tags.cend(); ++tag)
        av_dict_set(&output->metadata, tag.key().toUtf8().constData(), tag.value().toUtf8().constData(), 0);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = 320;
    codec->height = 240;
    codec->time_base = {1, 25};
    codec->framerate = {25, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = 5;
    // Some containers keep the codec's headers once for the file instead of in the stream. The
    // encoder has to know this before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The parameters are copied after opening, when the encoder has filled in its headers. From
    // here on the first failure skips the later steps but still reaches the clean-up.
    bool ok = avcodec_open2(codec, encoder, nullptr) >= 0
        && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = codec->time_base;
    ok = ok && avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(output, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still refer to the last frame's buffer; this gives the frame one of its
        // own if so.
        ok = av_frame_make_writable(frame) >= 0;
        // Red in the encoder's YUV.
        for (int plane = 0; plane < 3; ++plane) {
            // In 4:2:0 the two colour planes have half the height, here 120 rows against 240.
            const int rows = plane == 0 ? frame->height : frame->height / 2;
            const int value = plane == 0 ? 81 : plane == 1 ? 90 : 240;
            for (int y = 0; y < rows; ++y)
                memset(frame->data[plane] + y * frame->linesize[plane], value, frame->linesize[plane]);
        }
        frame->pts = i;
        ok = ok && encodeFrame(codec, frame, output, stream);
    }
    // Without this flush, frames the encoder held back would be missing from the file. It must
    // come before the trailer.
    ok = ok && encodeFrame(codec, nullptr, output, stream);
    if (ok)
        av_write_trailer(output);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // The file handle is reached through the context, so it is closed before the context is freed.
    avio_closep(&output->pb);
    avformat_free_context(output);
    return ok ? path : QString();
}

// The picture is encoded in memory and saved first, since Exiv2 edits an existing file. What
// `fill` changes reaches the file only through writeMetadata().
QString writeJpeg(const TempDir& dir, const QString& name, const std::function<void(Exiv2::ExifData&)>& fill)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(64, 48, QImage::Format_RGB32).save(&buffer, "JPEG");
    const QString path = dir.write(name, bytes);
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.toStdString()).release());
    image->readMetadata();
    fill(image->exifData());
    image->writeMetadata();
    return path;
}

// An angle is given as Exif rationals for degrees, minutes and seconds: "48/1 51/1 30/1" with "N"
// is about 48.8583 degrees north. The values are appended without a look for existing ones, so
// call this once per image.
void addGpsPosition(Exiv2::ExifData& exif, const char* latitude, const char* latitudeRef,
    const char* longitude, const char* longitudeRef)
{
    for (const auto& [name, value, refName, ref] :
        {std::tuple {"Exif.GPSInfo.GPSLatitude", latitude, "Exif.GPSInfo.GPSLatitudeRef", latitudeRef},
            std::tuple {
                "Exif.GPSInfo.GPSLongitude", longitude, "Exif.GPSInfo.GPSLongitudeRef", longitudeRef}}) {
        Exiv2::URationalValue angle;
        angle.read(value);
        exif.add(Exiv2::ExifKey(name), &angle);
        exif[refName] = ref;
    }
}

QString writeSound(const TempDir& dir, const QString& name, int seconds)
{
    // A RIFF chunk is a four-character id, a little-endian size, the body and a zero byte if the
    // body is odd. The size leaves out that byte: a body of 3 says 3 but takes 12 bytes in all.
    const auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray size(4, '\0');
        qToLittleEndian(quint32(body.size()), size.data());
        return QByteArray(id) + size + body + QByteArray(body.size() % 2, '\0');
    };
    QByteArray format(16, '\0');
    char* f = format.data();
    qToLittleEndian(quint16(1), f); // PCM
    qToLittleEndian(quint16(1), f + 2); // mono
    qToLittleEndian(quint32(8000), f + 4);
    // Bytes per second: 8000 samples of 2 bytes on one channel. The data size below relies on the
    // same figure, so two seconds give 32000 bytes of silence.
    qToLittleEndian(quint32(16000), f + 8);
    qToLittleEndian(quint16(2), f + 12);
    qToLittleEndian(quint16(16), f + 14);
    const QByteArray body
        = QByteArray("WAVE") + chunk("fmt ", format) + chunk("data", QByteArray(16000 * seconds, '\0'));
    return dir.write(name, chunk("RIFF", body));
}

QString writePdf(
    const TempDir& dir, const QString& name, const QList<QColor>& pages, QPageSize::PageSizeId size)
{
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    // Set before the painter starts, because that already opens the first page.
    writer.setPageSize(QPageSize(size));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        // The first page exists once painting begins, so only later ones are added. An empty list
        // therefore still gives one blank page.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), pages[page]);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter,
            QStringLiteral("Page %1").arg(page + 1));
    }
    painter.end();
    return path;
}
