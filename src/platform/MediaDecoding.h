#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// What a media file's container says of it. A zero or empty field is unknown.
struct MediaProperties
{
    double duration = 0; // seconds
    qint64 totalBitRate = 0; // bits per second
    // The container's and the first streams' tags, keys lower-cased ("title", "artist", "date").
    QMap<QString, QString> tags;
    QString audioCodec;
    qint64 audioBitRate = 0;
    int sampleRate = 0;
    int channels = 0;
    QString videoCodec;
    qint64 videoBitRate = 0;
    int width = 0;
    int height = 0;
    // The first video stream's pixel shape (width over height of one pixel; 0 unknown) and the
    // turn its display matrix asks for, in degrees counter-clockwise.
    double sampleAspect = 0;
    int rotation = 0;
};

// Media files read with libav* (module "media").
class MediaDecoder
{
public:
    static constexpr const char* moduleName = "media";
    static constexpr const char* interfaceName = "MediaDecoder 3";

    virtual ~MediaDecoder() = default;

    // How long the media file at `path` plays, in seconds; none when it tells no length or cannot
    // be read. `interrupted` is asked now and then while reading; true gives up.
    virtual std::optional<double> duration(const QByteArray& path, const std::function<bool()>& interrupted)
        = 0;

    // The container's properties and tags; none when the file cannot be read.
    virtual std::optional<MediaProperties> properties(
        const QByteArray& path, const std::function<bool()>& interrupted)
        = 0;

    // A frame of the video at `path`, a little into the film, fitted into `bounds` in its shown
    // shape; null when there is none or once `cancelled` is set.
    virtual QImage videoFrame(const QByteArray& path, QSize bounds, const std::atomic_bool* cancelled) = 0;
};

// The largest size of `source`'s shape that fits in `bounds`, never larger than `source`.
inline QSize fittedSize(QSize source, QSize bounds)
{
    if (source.isEmpty() || bounds.isEmpty())
        return {};
    if (source.width() <= bounds.width() && source.height() <= bounds.height())
        return source;
    return source.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
