#pragma once

#include <QByteArray>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

// Runs the main thread's event loop until `condition` holds or `timeout` passes; returns whether it holds.
// The default bound only ends a wait for what never comes: a busy machine may take long to get there.
bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// With ARVENZO_SCREENSHOT_DIR set, keeps a picture there (as `name`.png) to be looked at.
void keepScreenshot(const QImage& image, const QString& name);

// How tall the leftmost column with ink in `area` of what `widget` draws is, as a share of the
// tallest one there (the corner pixel taken for the background): below 0.25 when a name begins with
// a dash on the left, above it when a letter stands there. The picture is kept as `name`.
double leftmostInkShare(QWidget* widget, const QRect& area, const QString& name);

// Runs the main thread's event loop for `duration`.
// Makes `palette` the application's and hands it to every widget, as a running application does: Qt
// passes a new application palette on to existing widgets only once exec() was entered, which a test
// never does.
void setApplicationPalette(const QPalette& palette);

void spinEventLoop(std::chrono::milliseconds duration);

// Runs `work` on a thread of its own while the main thread's event loop keeps running (for work
// that waits on the main thread); returns when it has ended.
void runOffMainThread(const std::function<void()>& work);

// Whether anything has the name (a dangling link counts).
bool pathExists(const QString& path);
// A file's contents, or "<missing>" when it cannot be read.
QByteArray fileContents(const QString& path);
// A folder's entries by name, hidden ones included.
QStringList folderEntries(const QString& folder);

// A FIFO made at `path` for a reader that must refuse it. Should the reader block on it instead, a
// watcher (after a grace long enough for any machine) opens it and writes `contents` to it, so that the
// reader ends with those contents and the test fails on what it read instead of hanging.
class FifoInPlace
{
public:
    FifoInPlace(const QString& path, QByteArray contents);
    ~FifoInPlace();
    FifoInPlace(const FifoInPlace&) = delete;
    FifoInPlace& operator=(const FifoInPlace&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};
