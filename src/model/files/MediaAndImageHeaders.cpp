#include "model/files/MediaAndImageHeaders.h"

#include "model/files/FileItem.h"
#include "model/utilities/DeadlineWorkers.h"
#include "platform/FileSystem.h"
#include "platform/LoadableModule.h"
#include "platform/MediaDecoding.h"
#include "platform/SmallFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

using Clock = DeadlineWorkers::Clock;

// `read` with the decoder on the regular file at `path`, asked to give up at the deadline; none when
// there is no decoder or no such file.
template <typename Result>
std::optional<Result> readWithDecoder(const QString& path, const Clock::time_point& deadline,
    const std::function<std::optional<Result>(
        MediaDecoder&, const QByteArray&, const std::function<bool()>&)>& read)
{
    MediaDecoder* decoder = loadedModule<MediaDecoder>();
    if (!decoder)
        return std::nullopt;
    // Only a regular file goes to the demuxer: it would wait for good on a FIFO's writer.
    const int fd = openRegularFile(path, true);
    if (fd < 0)
        return std::nullopt;
    std::optional<Result> result = read(*decoder, "/proc/self/fd/" + QByteArray::number(fd),
        [&deadline] { return Clock::now() >= deadline; });
    ::close(fd);
    return result;
}

// Every duration read runs here. Never destroyed: at exit its threads may still be stuck on a dead
// share, and a destructor would wait for them.
DeadlineWorkers& durationWorkers()
{
    static DeadlineWorkers* const workers = new DeadlineWorkers(concurrentDurationLoads);
    return *workers;
}

Clock::time_point deadlineIn(double timeout)
{
    return Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::max(0.0, std::min(timeout, 86400.0))));
}

// Runs `read` off the caller's thread, so a read stuck on a dead share cannot hold the caller past
// the deadline; a bounded number at once, so reads cannot pile up threads either.
template <typename Result>
std::optional<Result> readBounded(const QUrl& url, double timeout,
    std::function<std::optional<Result>(MediaDecoder&, const QByteArray&, const std::function<bool()>&)> read)
{
    const Clock::time_point deadline = deadlineIn(timeout);
    auto result = std::make_shared<std::optional<Result>>();
    const bool inTime = durationWorkers().run(
        [result, deadline, read = std::move(read), path = localFilePath(url)] {
            *result = readWithDecoder<Result>(path, deadline, read);
        },
        deadline);
    return inTime ? *result : std::nullopt;
}

} // namespace

std::optional<double> FileItem::loadDuration(const QUrl& url, double timeout)
{
    return readBounded<double>(url, timeout,
        [](MediaDecoder& decoder, const QByteArray& path, const std::function<bool()>& interrupted) {
            return decoder.duration(path, interrupted);
        });
}

std::optional<MediaProperties> loadMediaProperties(const QUrl& url, double timeout)
{
    return readBounded<MediaProperties>(url, timeout,
        [](MediaDecoder& decoder, const QByteArray& path, const std::function<bool()>& interrupted) {
            return decoder.properties(path, interrupted);
        });
}

std::optional<QVariantMap> readImagePropertiesIncrementally(const QUrl& url)
{
    const int fd = openRegularFile(localFilePath(url), true);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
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
