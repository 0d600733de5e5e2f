#include "model/files/MediaAndImageHeaders.h"

#include "model/files/FileItem.h"
#include "platform/DispatchQueue.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <chrono>
#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the caller and the loading thread; whichever finishes first decides the answer.
struct DurationLoad
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<double> seconds;
    Clock::time_point deadline;
};

int interruptAtDeadline(void* opaque)
{
    const auto* load = static_cast<const DurationLoad*>(opaque);
    return Clock::now() >= load->deadline ? 1 : 0;
}

std::optional<double> readDuration(const QString& path, DurationLoad& load)
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return std::nullopt;
    context->interrupt_callback.callback = interruptAtDeadline;
    context->interrupt_callback.opaque = &load;
    // avformat_open_input frees the context itself when it fails.
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0)
        avformat_find_stream_info(context, nullptr);
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    avformat_close_input(&context);
    return seconds;
}

// Every duration read runs here. Never destroyed: at exit its threads may still be stuck on a dead
// share, and a destructor would wait for them.
DispatchQueue& durationQueue()
{
    static DispatchQueue* const queue
        = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo-pro.durations"),
            DispatchQueue::Kind::Concurrent, concurrentDurationLoads);
    return *queue;
}

} // namespace

std::optional<double> FileItem::loadDuration(const QUrl& url, double timeout)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    auto load = std::make_shared<DurationLoad>();
    load->deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.0, std::min(timeout, 86400.0))));
    const QString path = url.toLocalFile();
    // Off the caller's thread, so a read stuck on a dead share cannot hold the caller past the
    // deadline; on a queue of bounded width, so stuck reads cannot pile up threads either.
    durationQueue().async([load, path] {
        {
            // Waited in line past its deadline: the caller has its answer already.
            const std::lock_guard guard(load->lock);
            if (load->done)
                return;
        }
        const std::optional<double> seconds = readDuration(path, *load);
        const std::lock_guard guard(load->lock);
        if (!load->done) {
            load->done = true;
            load->seconds = seconds;
            load->finished.notify_all();
        }
    });

    std::unique_lock guard(load->lock);
    load->finished.wait_until(guard, load->deadline, [&] { return load->done; });
    // The loser of the race changes nothing: a load that ends after the deadline finds done set.
    load->done = true;
    return load->seconds;
}

std::optional<QVariantMap> readImagePropertiesIncrementally(const QUrl& url)
{
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return std::nullopt;

    constexpr qint64 limit = 8 * 1024 * 1024;
    constexpr qint64 largestRead = 2 * 1024 * 1024;
    qint64 readSize = 64 * 1024;
    QByteArray data;
    while (data.size() < limit) {
        const QByteArray chunk = file.read(readSize);
        if (chunk.isEmpty())
            break;
        data.append(chunk);

        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.width() > 0 || size.height() > 0) {
            QVariantMap properties;
            if (size.width() > 0)
                properties.insert(imagePropertyPixelWidth, qint64(size.width()));
            if (size.height() > 0)
                properties.insert(imagePropertyPixelHeight, qint64(size.height()));
            return properties;
        }
        if (data.size() >= fileSize)
            return std::nullopt;
        readSize = std::min(readSize * 2, largestRead);
    }
    return std::nullopt;
}
