/*
 * Gives tests ways to wait without starving the main thread's event loop, to look at files as they
 * lie on disk and to judge what a widget draws. The waiting functions poll and process events in
 * short slices, so queued calls and timers keep running. The FIFO helper has a thread of its own,
 * which acts only if the test outlasts its grace.
 */
#include "TestUtils.h"

#include "platform/FileSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The condition is tried before any event is processed, so one that already holds returns at once,
// and once more after the deadline, so a late success still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void keepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void spinEventLoop(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The flag is set after the work returns, so the join hardly waits. An exception leaving the work
// would end the program, as it does on any std::thread.
void runOffMainThread(const std::function<void()>& work)
{
    std::atomic_bool done {false};
    std::thread thread([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread.join();
}

bool pathExists(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(encodedFileName(path).constData(), &info) == 0;
}

// An empty file gives empty bytes. A read that fails midway gives "<missing>" too, not the part
// read so far.
QByteArray fileContents(const QString& path)
{
    const int fd = ::open(encodedFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray contents;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        contents.append(buffer, got);
    ::close(fd);
    return got < 0 ? QByteArray("<missing>") : contents;
}

// The System filter brings in FIFOs, sockets and dangling links, which QDir otherwise leaves out.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct FifoInPlace::Watcher
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

FifoInPlace::FifoInPlace(const QString& path, QByteArray contents)
    : m_watcher(std::make_unique<Watcher>())
{
    const QByteArray bytes = encodedFileName(path);
    if (::mkfifo(bytes.constData(), 0600) != 0)
        throw std::runtime_error("FifoInPlace: cannot make " + path.toStdString());
    Watcher* watcher = m_watcher.get();
    watcher->thread = std::thread([watcher, bytes, contents = std::move(contents)] {
        std::unique_lock guard(watcher->lock);
        // True means the test ended within 30 seconds: the FIFO is then never opened here.
        if (watcher->ended.wait_for(guard, std::chrono::seconds(30), [watcher] { return watcher->done; }))
            return;
        // Read-write: opening never waits, whether or not a reader is there.
        const int fd = ::open(bytes.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        [[maybe_unused]] const auto written = ::write(fd, contents.constData(), size_t(contents.size()));
        ::close(fd);
    });
}

FifoInPlace::~FifoInPlace()
{
    {
        // Set under the lock, the flag cannot slip in between the watcher's check and its sleep,
        // where the notification would be lost and the join would last out the grace.
        const std::lock_guard guard(m_watcher->lock);
        m_watcher->done = true;
    }
    m_watcher->ended.notify_all();
    m_watcher->thread.join();
}

void setApplicationPalette(const QPalette& palette)
{
    QApplication::setPalette(palette);
    QEvent changed(QEvent::ApplicationPaletteChange);
    for (QWidget* widget : QApplication::allWidgets())
        QCoreApplication::sendEvent(widget, &changed);
}

// A column's height runs from its first to its last inked pixel, gaps included. A dash 2 pixels
// tall beside letters 12 tall gives 2 / 12, about 0.17; an area without ink gives -1. The top left
// pixel must be blank, since ink is what differs from it by more than 150 over the three channels:
// on white, a grey of 200 counts (165) and one of 210 does not (135).
double leftmostInkShare(QWidget* widget, const QRect& area, const QString& name)
{
    const QImage image = widget->grab(area).toImage();
    keepScreenshot(image, name);
    const QRect pixels = image.rect();
    const QColor background = image.pixelColor(pixels.topLeft());
    const auto inked = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
            + std::abs(c.blue() - background.blue())
            > 150;
    };
    int leftmost = -1, tallest = 0;
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
        int top = -1, bottom = -1;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            if (inked(x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0)
            continue;
        if (leftmost < 0)
            leftmost = bottom - top + 1;
        tallest = std::max(tallest, bottom - top + 1);
    }
    return tallest > 0 ? double(leftmost) / tallest : -1;
}
